/*
 * Checks how an installation is made in a folder: its key, the rows a new database starts with,
 * the file modes, and the cases in which the making must refuse. The first tests call Instalacion
 * directly and look at the result through DAOs, the settings file or raw bytes. The later ones run
 * the initdb program as a child process and judge it by its exit code, its output and the files it
 * leaves. To open a finished installation in this process, a test enters its folder and calls
 * BaseDatosUtil::reiniciar before and after reading.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "CarpetasPrueba.h"
#include "InstalacionTemporal.h"
#include "bean/AdmsDAO.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "bean/FichajeDuplicadoDAO.h"
#include "bean/SystemDataDAO.h"
#include "persistence/Lectura.h"
#include "util/Ajustes.h"
#include "util/BaseDatosUtil.h"
#include "util/Instalacion.h"

namespace {

// Gives the permission bits with the file type masked off, so the result compares directly with an
// octal mode. A failed stat gives 0, which is none of the modes expected here, so a missing file
// fails the check.
mode_t modo(const QString& ruta) {
    struct stat st {};
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(Instalacion, LaClaveTieneDosPalabrasYCambiaCadaVez) {
    // 32 hex digits, a space and 11 letters make 44 characters, the length that the settings file
    // test expects of the stored key.
    const QRegularExpression forma(QStringLiteral("^[0-9a-f]{32} [A-Za-z]{11}$"));
    QSet<QString> vistas;
    for (int i = 0; i < 20; ++i) {
        const QString clave = Instalacion::generarClave();
        // On a mismatch the message carries the length of the key and not the key.
        EXPECT_TRUE(forma.match(clave).hasMatch()) << clave.size();
        vistas.insert(clave);
    }
    // The set keeps equal keys once, so a repeat among the 20 would lower its size.
    EXPECT_EQ(vistas.size(), 20);
}

TEST(Instalacion, UnaInstalacionNuevaTraeSusFilas) {
    OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
    o.serial = QStringLiteral("SN-42");
    o.pais = 604;
    o.servidor = QStringLiteral("https://asistencia.example");
    o.puerto = 4443;
    o.inicioOffline = true;
    InstalacionTemporal inst(o, InstalacionTemporal::Origen::Initdb);

    auto sd = SystemDataDAO().obtenerSystemData();
    ASSERT_TRUE(sd);
    EXPECT_EQ(sd->getSerialNumber(), QStringLiteral("SN-42"));
    EXPECT_TRUE(sd->isUsaMayus());
    EXPECT_TRUE(sd->isInicioOffline());
    EXPECT_FALSE(sd->getStamp().has_value());
    ASSERT_TRUE(sd->getPais());
    EXPECT_EQ(sd->getPais()->getIdPais(), 604);
    EXPECT_EQ(sd->getPais()->getNombre(), QStringLiteral("Perú"));
    EXPECT_EQ(sd->getPais()->getIdentificador(), QStringLiteral("DNI"));

    auto adms = AdmsDAO().obtenerListaAdms();
    // The optional is tested before its size, so a failed read stops the test here instead of
    // being dereferenced below.
    ASSERT_TRUE(adms && adms->size() == 1);
    EXPECT_EQ(adms->first()->getDireccion(), QStringLiteral("https://asistencia.example"));
    EXPECT_EQ(adms->first()->getPuerto(), 4443);

    EstadoAutomaticoRegistroDAO estados;
    // Seven days for each of types 0 and 1 make the 14 rows. The general list is empty all the
    // same, while the query by type finds them, deactivated and without periods.
    EXPECT_EQ(estados.obtenerCantidadEstadosNoNulos(), 14);
    EXPECT_TRUE(estados.obtenerListaEstadoAutomaticoRegistro().isEmpty());
    for (int tipo : {0, 1}) {
        const auto lista = estados.obtenerListaEstadoAutomaticoRegistroPorTipo(tipo);
        ASSERT_EQ(lista.size(), 7);
        // Days count from 1 and the list comes in day order, so day 7 is at index 6.
        for (int dia = 1; dia <= 7; ++dia) {
            const auto& e = lista[dia - 1];
            EXPECT_EQ(e->getDia(), dia);
            EXPECT_EQ(e->getActivado(), false);
            EXPECT_FALSE(e->getPeriodo1() || e->getPeriodo2() || e->getPeriodo3());
        }
    }
    auto fichajes = FichajeDuplicadoDAO().obtenerListaFichajeDuplicado();
    // An empty list shows that the read succeeded and found no rows; a failed read would stop the
    // test here.
    ASSERT_TRUE(fichajes);
    EXPECT_TRUE(fichajes->isEmpty());

    // Reads the whole table in a fixed order, so an extra or missing country fails the comparison
    // as well as a wrong one.
    const auto paises = lectura::leer([](Session& s) {
        Statement st = s.prepare("SELECT id_pais, nombre, identificador FROM pais ORDER BY id_pais");
        QStringList filas;
        while (st.step()) filas << QStringLiteral("%1 %2 %3").arg(st.int64(0)).arg(*st.optText(1), *st.optText(2));
        return filas;
    });
    EXPECT_EQ(paises, (QStringList{QStringLiteral("152 Chile RUT"), QStringLiteral("214 República Dominicana Cédula"),
                                  QStringLiteral("604 Perú DNI")}));
}

TEST(Instalacion, ArchivosPrivadosYAjustesAdicionales) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
    // The comma matters: in an INI file QSettings reads an unquoted comma as a list separator, and
    // the value would no longer come back as this one string.
    o.ajustes = {{QStringLiteral("reader/spool"), QStringLiteral("/var/spool/a, b")}};
    Instalacion::crear(dir.path(), o);
    const QString ini = dir.filePath(QStringLiteral("config/terminal.ini"));
    EXPECT_EQ(modo(ini), 0600);
    EXPECT_EQ(modo(dir.filePath(QStringLiteral("data/data.db"))), 0600);
    // The owner needs the execute bit to enter a folder, hence 0700 here and 0600 for the files.
    EXPECT_EQ(modo(dir.filePath(QStringLiteral("config"))), 0700);
    QSettings s(ini, QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("reader/spool")).toString(), QStringLiteral("/var/spool/a, b"));
    EXPECT_EQ(s.value(QStringLiteral("database/key")).toString().size(), 44);
}

TEST(Instalacion, NoSobrescribeUnaBaseExistente) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    Instalacion::crear(dir.path(), InstalacionTemporal::opcionesPorDefecto());
    // The bytes and the key are kept from before the second attempt. Both must stay: a new key
    // beside the old database would no longer match it.
    QFile base(dir.filePath(QStringLiteral("data/data.db")));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    const QByteArray antes = base.readAll();
    base.close();
    const QString claveAntes = QSettings(dir.filePath(QStringLiteral("config/terminal.ini")), QSettings::IniFormat)
                                   .value(QStringLiteral("database/key"))
                                   .toString();

    // An existing database gives a runtime_error, whereas bad options give an invalid_argument.
    EXPECT_THROW(Instalacion::crear(dir.path(), InstalacionTemporal::opcionesPorDefecto()), std::runtime_error);
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    EXPECT_EQ(base.readAll(), antes);
    EXPECT_EQ(QSettings(dir.filePath(QStringLiteral("config/terminal.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("database/key"))
                  .toString(),
              claveAntes);
}

// Without data/data.db there is no installation, whatever an interrupted making left beside it:
// a settings file with another key, files made aside. A new one is made whole over them.
TEST(Instalacion, LoQueDejoUnaInstalacionInterrumpidaNoEsUnaInstalacion) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    const QDir raiz(dir.path());
    ASSERT_TRUE(raiz.mkpath(QStringLiteral("data")) && raiz.mkpath(QStringLiteral("config")));
    // data/data.db is absent from this list on purpose of the case: its presence would make the
    // folder an installation and the making would refuse.
    for (const char* archivo :
         {"config/terminal.ini", "config/terminal.ini.nuevo", "config/terminal.ini.nuevo.aB3xYz",
          "data/data.db.nueva", "data/data.db.nueva-wal"}) {
        QFile f(raiz.filePath(QString::fromLatin1(archivo)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This key does not belong to the database made below, so the installation can open at the
        // end only if the settings file was replaced.
        f.write("[database]\nkey=otra\n");
    }

    Instalacion::crear(dir.path(), InstalacionTemporal::opcionesPorDefecto());

    for (const char* carpeta : {"data", "config"}) {
        // The pattern matches both .nuevo and .nueva, and whatever follows them, such as a random
        // suffix or -wal.
        EXPECT_TRUE(QDir(raiz.filePath(QString::fromLatin1(carpeta)))
                        .entryList({QStringLiteral("*.nuev*")})
                        .isEmpty())
            << "files made aside were left in " << carpeta;
    }
    EXPECT_EQ(modo(raiz.filePath(QStringLiteral("config/terminal.ini"))), 0600);
    const QString anterior = QDir::currentPath();
    // The database is looked for from the current folder, which belongs to the whole process. The
    // first reiniciar drops what an earlier test left behind, the second lets go of this
    // installation before its folder is removed. The old folder is restored before the ASSERT,
    // because a failure there returns at once and would leave later tests in a removed folder.
    QDir::setCurrent(dir.path());
    BaseDatosUtil::reiniciar();
    const auto sd = SystemDataDAO().obtenerSystemData();
    BaseDatosUtil::reiniciar();
    QDir::setCurrent(anterior);
    ASSERT_TRUE(sd) << "the new installation does not open with its settings file";
    EXPECT_EQ(sd->getSerialNumber(), QStringLiteral("TEST-0001"));
}

// A running terminal (or another making) holds the installation's lock: nothing is made.
TEST(Instalacion, NoSeHaceMientrasOtroTieneLaCarpeta) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    // Named so that it lives to the end of the test; a temporary would be destroyed before crear
    // is tried.
    const Instalacion::Ocupacion otro(dir.path());
    ASSERT_EQ(otro.estado(), Instalacion::Ocupacion::Estado::Propia);
    EXPECT_THROW(Instalacion::crear(dir.path(), InstalacionTemporal::opcionesPorDefecto()),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data/data.db"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("config/terminal.ini"))));
}

TEST(Instalacion, OpcionesNoValidasNoDejanNada) {
    // Starts from valid defaults and applies one change, so a refusal can be put down to that
    // option alone.
    auto con = [](auto cambio) {
        OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
        cambio(o);
        return o;
    };
    // Blanks do not count as a serial, 999 is not among the countries of a new database (152, 214
    // and 604), and ports 0 and 70000 fall on either side of 1 to 65535. The remaining cases try
    // to set the database key through the additional settings, which must not replace the
    // generated one.
    const OpcionesInstalacion casos[] = {
        con([](auto& o) { o.serial = QStringLiteral("  "); }),
        con([](auto& o) { o.pais = 999; }),
        con([](auto& o) { o.servidor.clear(); }),
        con([](auto& o) { o.puerto = 0; }),
        con([](auto& o) { o.puerto = 70000; }),
        con([](auto& o) { o.ajustes = {{QStringLiteral("database/key"), QStringLiteral("x")}}; }),
        // Spellings that the settings file reads as the same key.
        con([](auto& o) { o.ajustes = {{QStringLiteral("/database/key"), QStringLiteral("x")}}; }),
        con([](auto& o) { o.ajustes = {{QStringLiteral("database//key"), QStringLiteral("x")}}; }),
        con([](auto& o) { o.ajustes = {{QStringLiteral("database\\key"), QStringLiteral("x")}}; }),
        con([](auto& o) { o.ajustes = {{QStringLiteral("database/key/"), QStringLiteral("x")}}; }),
    };
    for (const auto& o : casos) {
        // Each case gets its own folder, so a database left by one could not make the next fail
        // for another reason. The exception type guards this too, since the refusal for an
        // existing database is not an invalid_argument.
        QTemporaryDir dir{CarpetasPrueba::plantilla()};
        EXPECT_THROW(Instalacion::crear(dir.path(), o), std::invalid_argument);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data/data.db"))));
    }
}

// The command-line tool, as scripts/run calls it.
class InitdbTest : public ::testing::Test {
protected:
    // codigo is the exit code, or -1 if the program crashed or did not finish in time.
    struct Salida {
        int codigo;
        QString error;
        QString salida;
    };
    // Runs initdb inside the test's folder, which is where it makes the installation, and waits up
    // to 30 seconds. On a timeout the QProcess destructor kills the child. Since -1 is nonzero as
    // well, it is the error text that tells a refusal from a crash.
    Salida correr(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // TERMINAL_BINARY_DIR has to name the folder that holds bin/initdb before the tests run.
        p.start(QDir(qEnvironmentVariable("TERMINAL_BINARY_DIR")).filePath(QStringLiteral("bin/initdb")), args);
        if (!p.waitForFinished(30000)) return {-1, QStringLiteral("sin respuesta"), {}};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
    }
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    // A complete and valid command line in pairs of option and value. The tests add to it, change
    // one word of it, or cut the port off with mid(0, 6).
    const QStringList buenos{QStringLiteral("--serial"),   QStringLiteral("SN1"),   QStringLiteral("--pais"),
                             QStringLiteral("214"),        QStringLiteral("--servidor"), QStringLiteral("http://h"),
                             QStringLiteral("--puerto"),   QStringLiteral("8081")};
};

TEST_F(InitdbTest, CreaUnaInstalacionQueElProgramaAbre) {
    ASSERT_EQ(correr(buenos + QStringList{QStringLiteral("--offline"), QStringLiteral("--ajuste"),
                                          QStringLiteral("reader/library=/opt/lib.so")})
                  .codigo,
              0);
    // The child ran in its own working directory, so this process must enter the folder itself to
    // open what the child made.
    const QString anterior = QDir::currentPath();
    QDir::setCurrent(dir.path());
    BaseDatosUtil::reiniciar();
    auto sd = SystemDataDAO().obtenerSystemData();
    BaseDatosUtil::reiniciar();
    QDir::setCurrent(anterior);
    ASSERT_TRUE(sd);
    EXPECT_EQ(sd->getSerialNumber(), QStringLiteral("SN1"));
    EXPECT_EQ(sd->getPais()->getIdPais(), 214);
    EXPECT_TRUE(sd->isInicioOffline());
    EXPECT_EQ(QSettings(dir.filePath(QStringLiteral("config/terminal.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("reader/library"))
                  .toString(),
              QStringLiteral("/opt/lib.so"));

    // A second run refuses to touch it.
    const auto otra = correr(buenos);
    EXPECT_NE(otra.codigo, 0);
    // The text shows that the refusal is about the existing database and not about the arguments,
    // which are the same valid ones.
    EXPECT_TRUE(otra.error.contains(QStringLiteral("no se sobrescribe")));
}

// scripts/run starts the demo server where this says the terminal dials.
TEST_F(InitdbTest, MuestraLaDireccionConQueLlamaLaInstalacionSinCambiarla) {
    const auto sinInstalacion = correr({QStringLiteral("--mostrar-servidor")});
    EXPECT_NE(sinInstalacion.codigo, 0);
    EXPECT_TRUE(sinInstalacion.error.contains(QStringLiteral("no hay una instalación")))
        << sinInstalacion.error.toStdString();
    // Standard output is kept for the address, so on a failure a calling script must find nothing
    // there. Asking must not create the data folder either.
    EXPECT_TRUE(sinInstalacion.salida.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data"))));

    ASSERT_EQ(correr(buenos).codigo, 0);
    const QString clave = QSettings(dir.filePath(QStringLiteral("config/terminal.ini")), QSettings::IniFormat)
                              .value(QString::fromLatin1(Ajustes::kClaveBaseDatos))
                              .toString();
    // A copy of the bytes, to show that asking for the address writes nothing to the database.
    QFile base(dir.filePath(QStringLiteral("data/data.db")));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    const QByteArray antes = base.readAll();
    base.close();

    const auto s = correr({QStringLiteral("--mostrar-servidor")});
    EXPECT_EQ(s.codigo, 0) << s.error.toStdString();
    // The output is the server, a colon, the port, a slash and one newline, with nothing else
    // around it for a script to strip.
    EXPECT_EQ(s.salida, QStringLiteral("http://h:8081/\n"));
    EXPECT_FALSE(clave.isEmpty());
    // section takes the first word of the key, its 32 hex digits, so printing that part alone on
    // either stream is caught too.
    EXPECT_FALSE((s.salida + s.error).contains(clave.section(u' ', 0, 0))) << "the database key was printed";
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    EXPECT_EQ(base.readAll(), antes) << "the database changed";

    // Only on its own: anything else would ask for a new installation at the same time.
    EXPECT_NE(correr(buenos + QStringList{QStringLiteral("--mostrar-servidor")}).codigo, 0);
}

TEST_F(InitdbTest, ArgumentosMalosDanUsoYFallan) {
    // In each case one thing is wrong. 152x starts with a valid country, so it would pass if the
    // number were read only up to the first bad character. The last case repeats --puerto with no
    // value after it. replaceInStrings changes the list it is called on, hence the copies of
    // buenos.
    const QStringList casos[] = {
        {},
        buenos.mid(0, 6),
        QStringList(buenos).replaceInStrings(QStringLiteral("214"), QStringLiteral("152x")),
        QStringList(buenos).replaceInStrings(QStringLiteral("214"), QStringLiteral("999")),
        QStringList(buenos).replaceInStrings(QStringLiteral("8081"), QStringLiteral("0")),
        buenos + QStringList{QStringLiteral("--desconocido"), QStringLiteral("x")},
        buenos + QStringList{QStringLiteral("--ajuste"), QStringLiteral("sin-igual")},
        buenos + QStringList{QStringLiteral("--puerto")},
    };
    // The cases share one folder, so a database made by one of them would also fail the check of
    // those that follow.
    for (const auto& args : casos) {
        const auto s = correr(args);
        EXPECT_NE(s.codigo, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(s.error.contains(QStringLiteral("Uso: initdb"))) << args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data/data.db"))));
    }
}

}  // namespace
