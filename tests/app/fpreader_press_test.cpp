// fpreader-press, run as a program: a press goes only into a spool folder that exists, the one
// the terminal reads; a missing folder is reported and nothing is created. A press lasts only
// while a reader can take it: one nobody read is withdrawn and reported.
#include "CarpetasPrueba.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// codigo is -1 when the program crashed or had to be killed, so neither can pass for a success.
struct Salida {
    int codigo = -1;
    QString error;
    QString salida;
};

// The reader library loaded in this process, its device open on one spool folder: a terminal
// reading the reader, as far as the spool can tell.
class LectorAbierto {
public:
    // A constructor cannot return a failure, so each early exit leaves dispositivo at 0 and
    // abierto() then answers false. Tests must check it before calling tomar.
    explicit LectorAbierto(const QString& spool) {
        h = dlopen(
            (qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/lib/libfpreader.so")).toUtf8(),
            RTLD_NOW | RTLD_LOCAL);
        if (!h) return;
        // The three functions needed only for opening stay local; the ones that tomar and the
        // destructor use are kept as members.
        auto* configurar = reinterpret_cast<int32_t (*)(const char*, const char*)>(dlsym(h, "lhd_Configure"));
        auto* iniciar = reinterpret_cast<int32_t (*)()>(dlsym(h, "lhd_Init"));
        auto* abrir = reinterpret_cast<int64_t (*)(int32_t)>(dlsym(h, "lhd_OpenDevice"));
        adquirir = reinterpret_cast<Adquirir>(dlsym(h, "lhd_AcquireFingerprint"));
        cerrar = reinterpret_cast<int32_t (*)(int64_t)>(dlsym(h, "lhd_CloseDevice"));
        terminar = reinterpret_cast<int32_t (*)()>(dlsym(h, "lhd_Terminate"));
        // Nothing is called unless all six functions were found.
        if (!configurar || !iniciar || !abrir || !adquirir || !cerrar || !terminar) return;
        configurar("spool", spool.toUtf8().constData());
        configurar("noDevice", "0");
        configurar("readFailureEvery", "0");
        configurar("debug", "1");  // names each press it reads on stderr
        if (iniciar() == 0) dispositivo = abrir(0);
    }
    // dispositivo is non-zero only after every function was found, so cerrar needs no check of its
    // own. The library is unloaded last because the other two calls run code inside it.
    ~LectorAbierto() {
        if (dispositivo != 0) cerrar(dispositivo);
        if (terminar) terminar();
        if (h) dlclose(h);
    }
    bool abierto() const { return dispositivo != 0; }
    // One poll of the reader, as the terminal's capture thread makes them.
    bool tomar() {
        // The image buffer has 1048576 bytes, since the call takes no length for it. What is read
        // is thrown away: only whether a press was taken matters here.
        std::vector<uint8_t> imagen(1 << 20), plantilla(2048);
        int32_t largo[1] = {2048};
        return adquirir(dispositivo, imagen.data(), plantilla.data(), largo) == 0;
    }

private:
    using Adquirir = int32_t (*)(int64_t, uint8_t*, uint8_t*, int32_t*);
    void* h = nullptr;
    Adquirir adquirir = nullptr;
    int32_t (*cerrar)(int64_t) = nullptr;
    int32_t (*terminar)() = nullptr;
    int64_t dispositivo = 0;
};

// Every path below `carpeta`, folders included.
QStringList contenido(const QString& carpeta) {
    // Hidden entries are included so that a temporary dot file left by a press would be noticed.
    QStringList rutas;
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) rutas << it.next();
    // The order of a directory listing is not fixed; sorting lets two listings be compared
    // directly.
    rutas.sort();
    return rutas;
}

class FpreaderPress : public testing::Test {
protected:
    QString ruta(const QString& relativa) const { return QDir(dir.path()).filePath(relativa); }

    // A settings file in config/terminal.ini of the working folder, as an installation has.
    void ajustes(const QByteArray& texto) {
        // These ASSERTs leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("config")));
        QFile f(ruta(QStringLiteral("config/terminal.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A short write would leave a truncated settings file and test something else.
        ASSERT_EQ(f.write(texto), texto.size());
    }

    // `mientras` runs again and again while the program runs.
    Salida pulsar(const QStringList& args, const QString& spoolEntorno = {},
                  const std::function<void()>& mientras = {}) {
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // A spool or settings path from the tester's shell would override the case under test, so
        // both are removed and LHD_SPOOL is set again only when the case asks for it.
        entorno.remove(QStringLiteral("LHD_SPOOL"));
        entorno.remove(QStringLiteral("TERMINAL_CONFIG"));
        if (!spoolEntorno.isEmpty()) entorno.insert(QStringLiteral("LHD_SPOOL"), spoolEntorno);
        p.setProcessEnvironment(entorno);
        // The program looks for config/terminal.ini from here, and a relative --spool is resolved
        // from here too.
        p.setWorkingDirectory(dir.path());
        p.start(qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/fpreader-press"), args);
        QElapsedTimer reloj;
        reloj.start();
        // With a callback the wait is cut into slices of 20 ms so that it can act while the
        // program runs; without one, a single wait covers the 30 s.
        while (!p.waitForFinished(mientras ? 20 : 30000)) {
            if (reloj.elapsed() > 30000) {
                p.kill();
                p.waitForFinished();
                return {-1, QStringLiteral("fpreader-press did not end within 30 s"), QString()};
            }
            if (mientras) mientras();
        }
        // The exit code is used only after a normal exit. The two streams stay apart because the
        // tests look for failures in one and the success message in the other.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
    }

    QTemporaryDir dir{CarpetasPrueba::plantilla()};
};

TEST_F(FpreaderPress, UnaCarpetaDePulsacionesQueNoExisteSeInformaYNoSeCrea) {
    // Each case names the spool folder in a different way, and falta is the folder the error must
    // then mention. Where a case gives neither a setting, a variable nor an argument, that is
    // "spool" in the working folder.
    struct Caso {
        const char* nombre;
        QByteArray ajustes;  // config/terminal.ini of the working folder; none when empty
        QStringList args;
        QString entorno;  // LHD_SPOOL
        QString falta;    // the folder named as missing, below the working folder
    };
    // A second folder outside the working one, so that an absolute path can be told from a
    // relative one. lejana is only named, never created.
    const QTemporaryDir otra{CarpetasPrueba::plantilla()};
    const QString lejana = QDir(otra.path()).filePath(QStringLiteral("lector/spool"));
    const Caso casos[] = {
        {"outside the installation: no settings file",
         {},
         {QStringLiteral("ana")},
         {},
         QStringLiteral("spool")},
        {"settings without reader/spool",
         "[database]\nkey=x\n",
         {QStringLiteral("ana")},
         {},
         QStringLiteral("spool")},
        {"reader/spool of the settings file",
         "[reader]\nspool=" + lejana.toUtf8() + "\n",
         {QStringLiteral("ana")},
         {},
         lejana},
        {"LHD_SPOOL", {}, {QStringLiteral("ana")}, lejana, lejana},
        {"--spool",
         {},
         {QStringLiteral("ana"), QStringLiteral("--spool"), QStringLiteral("otro/spool")},
         {},
         QStringLiteral("otro/spool")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts from an empty folder. Otherwise the LHD_SPOOL case would still find the
        // settings file of the case before it, and the result would no longer show which source
        // was used.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        if (!c.ajustes.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(ajustes(c.ajustes));
        }
        // Taken after the settings file is written, so that file does not count as something the
        // program created.
        const QStringList antes = contenido(dir.path());

        const Salida s = pulsar(c.args, c.entorno);
        EXPECT_NE(s.codigo, 0) << s.error.toStdString();
        // A relative name is completed with the working folder, so "spool" becomes its spool
        // subfolder; an absolute path such as lejana stays as it is.
        const QString falta = QDir(dir.path()).absoluteFilePath(c.falta);
        EXPECT_TRUE(
            s.error.contains(QStringLiteral("No existe la carpeta de pulsaciones ") + QDir::cleanPath(falta)))
            << s.error.toStdString();
        EXPECT_TRUE(s.error.contains(QStringLiteral("config/terminal.ini"))) << "where to run it";
        // Both folders are compared, so creating just a parent such as "lector" would fail too.
        EXPECT_EQ(contenido(dir.path()), antes);
        EXPECT_TRUE(contenido(otra.path()).isEmpty());
    }
}

// Runs the same command twice on one folder, first without a reader and then with one, so the only
// difference between failure and success is whether somebody takes the press.
TEST_F(FpreaderPress, LaPulsacionDeLaCarpetaDeLaInstalacionValeSoloSiElLectorLaLee) {
    const QString spool = ruta(QStringLiteral("spool"));
    ASSERT_TRUE(QDir().mkpath(spool));
    ASSERT_NO_FATAL_FAILURE(ajustes("[reader]\nspool=" + spool.toUtf8() + "\n"));
    {
        SCOPED_TRACE("nobody reads the reader");
        // Without a callback nothing polls the spool, so the program has to give up by itself
        // within the 30 s limit.
        const Salida s = pulsar({QStringLiteral("ana-indice")});
        EXPECT_NE(s.codigo, 0) << s.salida.toStdString();
        EXPECT_TRUE(s.error.contains(QStringLiteral("Nadie leyó la pulsación de \"ana-indice\"")))
            << s.error.toStdString();
        EXPECT_TRUE(contenido(spool).isEmpty())
            << "the press was withdrawn: " << contenido(spool).join(u' ').toStdString();
    }
    {
        SCOPED_TRACE("a reader reads the folder of the installation");
        // Opened before the press is made and closed at the end of this block.
        LectorAbierto lector(spool);
        ASSERT_TRUE(lector.abierto());
        bool leida = false;
        ::testing::internal::CaptureStderr();
        // Once leida is true the || skips tomar, so the reader is polled only until it takes the
        // first press.
        const Salida s = pulsar({QStringLiteral("ana-indice")}, {}, [&] { leida = leida || lector.tomar(); });
        // The library runs in this process, so its debug text lands in the captured stream; the
        // program's own errors arrive through its pipe in s.error and do not mix with it.
        const std::string registro = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(leida);
        EXPECT_EQ(s.codigo, 0) << s.error.toStdString();
        EXPECT_TRUE(s.salida.contains(QStringLiteral("El lector leyó la pulsación de \"ana-indice\"")))
            << s.salida.toStdString();
        // The name in the library's log shows that the press read was this one, not just any
        // press.
        EXPECT_NE(registro.find("de \"ana-indice\""), std::string::npos) << registro;
        // After a successful read the spool must be empty again, so the same press cannot be taken
        // twice.
        EXPECT_TRUE(contenido(spool).isEmpty()) << contenido(spool).join(u' ').toStdString();
    }
}

}  // namespace
