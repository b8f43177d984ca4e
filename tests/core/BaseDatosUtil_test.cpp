/*
 * Tests how BaseDatosUtil opens the encrypted database and how the sessions it hands out behave.
 * getSessionFactory() builds one shared factory on first use and keeps it, so a test that changes
 * the key or damages the installation calls reiniciar() before it opens again. Failed openings are
 * checked both by the DatabaseError and by the text written to the error stream. The later tests
 * cover concurrent first use, plain text left in the files, isolation of uncommitted writes and
 * the return of connections to the pool. Each works on a temporary installation of its own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>
#include <atomic>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "persistence/Lectura.h"
#include "util/BaseDatosUtil.h"
#include "util/DatabaseError.h"
#include "util/Instalacion.h"

namespace {

// What the code under test writes to the console's error stream.
class CapturaError {
public:
    // Redirects the file descriptor itself, which catches output from C stdio, C++ streams and
    // libraries alike. The flush comes first so that older buffered text does not land in the
    // capture.
    CapturaError() {
        m_archivo.open();
        std::fflush(stderr);
        // Keeps a copy of the real stderr, which terminar() needs to put it back.
        m_anterior = ::dup(STDERR_FILENO);
        ::dup2(m_archivo.handle(), STDERR_FILENO);
    }
    // Call it once for each capture: it restores stderr, and nothing else in the class does.
    QString terminar() {
        // Pushes buffered text into the temporary file while stderr still points there.
        std::fflush(stderr);
        ::dup2(m_anterior, STDERR_FILENO);
        ::close(m_anterior);
        // The duplicated descriptor shares its file position with the original, so the position
        // stands behind the text written and has to go back to the start.
        m_archivo.seek(0);
        return QString::fromUtf8(m_archivo.readAll());
    }

private:
    QTemporaryFile m_archivo;
    int m_anterior = -1;
};

class BaseDatosUtilTest : public ::testing::Test {
protected:
    // Reopens with the changed installation and returns the console text of the failure.
    QString abrirDebeFallar() {
        // Without this the factory already built would be returned and the changed settings would
        // not be read.
        BaseDatosUtil::reiniciar();
        CapturaError captura;
        // EXPECT, not ASSERT: the function returns a value, which ASSERT does not allow, and the
        // capture must still be ended.
        EXPECT_THROW(BaseDatosUtil::getSessionFactory(), DatabaseError);
        return captura.terminar();
    }
    // QSettings writes the file at the latest when s is destroyed, so the new key is on disk when
    // this returns.
    void cambiarClave(const QString& clave) {
        QSettings s(inst.rutaAjustes(), QSettings::IniFormat);
        s.setValue(QStringLiteral("database/key"), clave);
    }

    // As tools/initdb makes it: the program opens the key phrase of the settings file.
    InstalacionTemporal inst{InstalacionTemporal::opcionesPorDefecto(), InstalacionTemporal::Origen::Initdb};
};

TEST_F(BaseDatosUtilTest, AbreLaInstalacionConLaClaveDelArchivoDeAjustes) {
    auto f = BaseDatosUtil::getSessionFactory();
    ASSERT_TRUE(f);
    EXPECT_EQ(f, BaseDatosUtil::getSessionFactory());
    Session s = f->openSession();
    Statement modo = s.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(modo.step());
    // In WAL mode readers go on while another connection writes, which the isolation test below
    // depends on.
    EXPECT_EQ(modo.optText(0), QStringLiteral("wal"));
    Statement sincronia = s.prepare("PRAGMA synchronous");
    ASSERT_TRUE(sincronia.step());
    EXPECT_EQ(sincronia.int64(0), 2);  // FULL: a confirmed clocking survives a power cut
}

TEST_F(BaseDatosUtilTest, UnaClaveEquivocadaSeDetectaAlConstruirYNoSeImprime) {
    const QString otra = Instalacion::generarClave();
    cambiarClave(otra);
    const QString consola = abrirDebeFallar();
    EXPECT_TRUE(consola.contains(QStringLiteral("base de datos"))) << consola.toStdString();
    // The key is looked for in two parts, so that printing just one of them is noticed too; the
    // character at index 32 belongs to neither.
    EXPECT_FALSE(consola.contains(otra.left(32)));
    EXPECT_FALSE(consola.contains(otra.mid(33)));
}

TEST(BaseDatosUtil, FallosDeAperturaSeInformanComoDatabaseError) {
    struct Caso {
        const char* nombre;
        std::function<void(InstalacionTemporal&)> romper;
    };
    // The last two cases leave a database that can be opened with its key but lacks the settings
    // row or table, so opening has to look at the content as well.
    const Caso casos[] = {
        {"sin archivo", [](InstalacionTemporal& i) { QFile::remove(i.rutaBase()); }},
        {"no es una base",
         [](InstalacionTemporal& i) {
             QFile f(i.rutaBase());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(8192, 'x'));
         }},
        {"sin clave en los ajustes", [](InstalacionTemporal& i) { QFile::remove(i.rutaAjustes()); }},
        {"sin fila de ajustes", [](InstalacionTemporal& i) { i.ejecutarSql("DELETE FROM system_data"); }},
        {"sin tabla de ajustes", [](InstalacionTemporal& i) { i.ejecutarSql("DROP TABLE system_data"); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A new installation for each case keeps the damage of one from reaching the next.
        InstalacionTemporal inst;
        caso.romper(inst);
        // Drops any factory left from before, so that the call below has to open the damaged
        // installation.
        BaseDatosUtil::reiniciar();
        CapturaError captura;
        EXPECT_THROW(BaseDatosUtil::getSessionFactory(), DatabaseError);
        EXPECT_TRUE(captura.terminar().contains(QStringLiteral("Error al abrir la base de datos")));
    }
}

TEST_F(BaseDatosUtilTest, UnFalloNoQuedaGuardado) {
    const QString buena = inst.clave();
    cambiarClave(Instalacion::generarClave());
    abrirDebeFallar();
    cambiarClave(buena);
    // There is deliberately no reiniciar() before this call: a failed attempt must leave nothing
    // behind, so the next call tries again by itself.
    EXPECT_TRUE(BaseDatosUtil::getSessionFactory());
}

TEST_F(BaseDatosUtilTest, LosPrimerosUsuariosConcurrentesEsperanUnaSolaFabrica) {
    // Makes the race real: with no factory in place, all eight threads ask for the first one.
    BaseDatosUtil::reiniciar();
    constexpr int kHilos = 8;
    std::vector<std::shared_ptr<SessionFactory>> vistas(kHilos);
    std::atomic<bool> salida{false};
    std::vector<std::thread> hilos;
    for (int i = 0; i < kHilos; ++i) {
        hilos.emplace_back([&, i] {
            while (!salida.load()) std::this_thread::yield();
            // Each thread writes its own element of a vector sized beforehand, so no lock is
            // needed.
            vistas[i] = BaseDatosUtil::getSessionFactory();
        });
    }
    // The threads spin until this moment, which brings their calls as close together as possible.
    salida = true;
    for (auto& h : hilos) h.join();
    for (const auto& f : vistas) EXPECT_EQ(f, vistas.front());
    // Eight null pointers would also be equal, so the factory itself is checked too.
    EXPECT_TRUE(vistas.front());
}

TEST_F(BaseDatosUtilTest, ElArchivoNoGuardaTextoEnClaro) {
    const QString nombre = QStringLiteral("Zacarías");
    const QString apellido = QStringLiteral("Quintanilla Ybarra");
    inst.insertarEmpleado(4242, nombre, apellido, QStringLiteral("12.345.678-5"));
    BaseDatosUtil::reiniciar();  // closes the connections; the log is folded into the file
    inst.insertarEmpleado(4343, nombre, apellido);  // and this one stays in the log
    for (const char* sufijo : {"", "-wal"}) {
        QFile f(inst.rutaBase() + QLatin1String(sufijo));
        // The -wal file exists only while SQLite keeps a log, so its absence is no failure.
        if (!f.exists()) continue;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // An unencrypted SQLite file begins with this text.
        EXPECT_FALSE(bytes.startsWith("SQLite format 3")) << sufijo;
        // "empleado" is a table name, so the schema is searched as well as the stored rows.
        for (const QString& texto : {nombre, apellido, QStringLiteral("12.345.678-5"), QStringLiteral("empleado")}) {
            EXPECT_FALSE(bytes.contains(texto.toUtf8())) << sufijo << " " << texto.toStdString();
            // SQLite can also store text as UTF-16, so the same words are searched as two-byte
            // units in the machine's byte order.
            const QByteArray utf16(reinterpret_cast<const char*>(texto.utf16()), texto.size() * 2);
            EXPECT_FALSE(bytes.contains(utf16)) << sufijo;
        }
    }
}

TEST_F(BaseDatosUtilTest, LasLecturasNoEsperanNiVenUnaEscrituraSinConfirmar) {
    inst.insertarEmpleado(1);
    Session escritura = BaseDatosUtil::getSessionFactory()->openSession();
    // Takes the write lock at once instead of at the first INSERT, so the read below runs while a
    // writer is active.
    escritura.beginImmediate();
    escritura.exec("INSERT INTO empleado (codigo) VALUES (2)");
    // Another connection of the pool reads the committed state meanwhile.
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 1);
    escritura.commit();
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 2);
}

TEST_F(BaseDatosUtilTest, UnaSesionCerradaTerminaSuTransaccionSinConfirmar) {
    {
        // The inner block destroys the session with its transaction still open, and the count of 0
        // afterwards shows that the row was rolled back.
        Session s = BaseDatosUtil::getSessionFactory()->openSession();
        s.begin();
        s.exec("INSERT INTO empleado (codigo) VALUES (9)");
        EXPECT_TRUE(s.inTransaction());
    }
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 0);
    // The connection went back to the pool clean.
    Session s = BaseDatosUtil::getSessionFactory()->openSession();
    EXPECT_FALSE(s.inTransaction());
}

TEST_F(BaseDatosUtilTest, MasUsuariosQueConexionesEsperanSuTurno) {
    inst.insertarEmpleado(1);
    EmpleadoDAO dao;  // one object shared by every thread
    // Has to stay above the number of connections in the pool, or no thread would have to wait.
    constexpr int kHilos = 12;
    std::atomic<int> errores{0};
    std::vector<std::thread> hilos;
    for (int i = 0; i < kHilos; ++i) {
        hilos.emplace_back([&] {
            for (int j = 0; j < 40; ++j) {
                auto e = dao.obtenerEmpleadoPorCodigo(1);
                // Failures are counted in an atomic and checked once after the join. A full run
                // makes 12 x 40 = 480 rounds of two queries.
                if (!e || e->getCodigo() != 1 || dao.obtenerCantidadEmpleados() != 1) ++errores;
            }
        });
    }
    for (auto& h : hilos) h.join();
    EXPECT_EQ(errores.load(), 0);
}

}  // namespace
