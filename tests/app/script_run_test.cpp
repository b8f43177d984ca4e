// scripts/run itself, copied into a folder laid out like the repository, where installing and
// building do nothing and the terminal is a stand-in: the real initdb makes and reads the
// installation, the real demo server is started, and the stand-in asks for the handshake where
// the installation dials, as the terminal would.
#include "CarpetasPrueba.h"
#include "PuertoLibre.h"
#include "util/Instalacion.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

bool escribir(const QString& ruta, const QByteArray& texto, bool ejecutable = false) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size()) return false;
    f.close();
    return !ejecutable || f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A socket of this process listening on 127.0.0.1:`puerto`; -1 when the port is taken.
int escuchar(int puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = htons(static_cast<uint16_t>(puerto));
    const int si = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &si, sizeof(si));
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) != 0 ||
        ::listen(s, 4) != 0) {
        if (s >= 0) ::close(s);
        return -1;
    }
    return s;
}

// No TERMINAL_DEMO_PUERTO in the run's environment.
constexpr int kSinPuertoDemo = 0;

struct Resultado {
    int codigo = -1;
    QString error;
};

class ScriptRun : public testing::Test {
protected:
    void SetUp() override {
        const QDir raiz(dir.path());
        ASSERT_TRUE(raiz.mkpath(QStringLiteral("scripts")));
        ASSERT_TRUE(raiz.mkpath(QStringLiteral("build/bin")));
        ASSERT_TRUE(raiz.mkpath(QStringLiteral("herramientas")));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TERMINAL_SOURCE_DIR") + QStringLiteral("/scripts/run"),
                                ruta(QStringLiteral("scripts/run"))));
        ASSERT_TRUE(escribir(ruta(QStringLiteral("scripts/install-deps")), "exit 0\n"));
        ASSERT_TRUE(escribir(ruta(QStringLiteral("herramientas/cmake")), "#!/bin/sh\nexit 0\n", true));
        const QString binarios = qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/");
        for (const QString& programa : {QStringLiteral("initdb"), QStringLiteral("demo-server")}) {
            ASSERT_TRUE(QFile::link(binarios + programa, ruta(QStringLiteral("build/bin/") + programa)));
        }
    }

    QString ruta(const QString& relativa) const { return QDir(dir.path()).filePath(relativa); }

    // An installation of this folder that dials `direccion`:`puerto`, made as scripts/run makes it.
    void instalar(const QString& direccion, int puerto) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(ruta(QStringLiteral("build/bin/initdb")),
                {QStringLiteral("--serial"), QStringLiteral("SN1"), QStringLiteral("--pais"),
                 QStringLiteral("152"), QStringLiteral("--servidor"), direccion, QStringLiteral("--puerto"),
                 QString::number(puerto)});
        ASSERT_TRUE(p.waitForFinished(60000)) << "initdb did not end within 60 s";
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Shell lines that wait (at most 60 s) until the test writes the file `seguir`.
    static QByteArray hastaSeguir() {
        return "i=0; while [ ! -e seguir ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n";
    }

    // The stand-in terminal asks for the handshake on 127.0.0.1:`puerto` and keeps the reply;
    // with `retener` it then writes `ejecutando` and runs until the test says `seguir`. Like the
    // terminal it holds the installation's lock while it runs.
    void terminalQueLlamaA(int puerto, bool retener = false) {
        QByteArray guion =
            "#!/bin/bash\n"
            "exec 8>>data/terminal.lock; flock -n 8 || exit 2\n"
            "exec 3<>/dev/tcp/127.0.0.1/" +
            QByteArray::number(puerto) +
            " || exit 0\n"
            "printf 'GET /iclock/cdata?SN=SN1 HTTP/1.0\\r\\n\\r\\n' >&3\n"
            "timeout 60 cat <&3 >terminal.txt\n";
        if (retener) guion += ": >ejecutando\n" + hastaSeguir();
        ASSERT_TRUE(escribir(ruta(QStringLiteral("build/bin/terminal")), guion, true));
    }

    // The stand-in cmake writes each call into cmake.log; with `retener` the first build that
    // any run asks for writes `construyendo` and waits until the test says `seguir`.
    void cmakeQueRetiene(bool retener) {
        QByteArray guion = "#!/bin/bash\necho \"$*\" >>cmake.log\n";
        if (retener) {
            guion += "case \"$*\" in *--build*) if mkdir retenida 2>/dev/null; then : >construyendo; " +
                     hastaSeguir().trimmed() + "; fi;; esac\n";
        }
        guion += "exit 0\n";
        ASSERT_TRUE(escribir(ruta(QStringLiteral("herramientas/cmake")), guion, true));
    }

    // scripts/run with TERMINAL_DEMO_PUERTO as given (left out when kSinPuertoDemo).
    Resultado correr(int puertoDemo) {
        std::unique_ptr<QProcess> p = empezar(puertoDemo);
        return p ? esperarFin(*p) : Resultado{-1, QStringLiteral("bash did not start")};
    }

    // scripts/run started in a session of its own; null when bash did not start.
    std::unique_ptr<QProcess> empezar(int puertoDemo) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const QString& k : entorno.keys()) {
            if (k.startsWith(QLatin1String("TERMINAL_")) || k.startsWith(QLatin1String("LHD_")))
                entorno.remove(k);
        }
        entorno.insert(QStringLiteral("PATH"), ruta(QStringLiteral("herramientas")) + QLatin1Char(':') +
                                                   entorno.value(QStringLiteral("PATH")));
        if (puertoDemo != kSinPuertoDemo)
            entorno.insert(QStringLiteral("TERMINAL_DEMO_PUERTO"), QString::number(puertoDemo));
        p->setProcessEnvironment(entorno);
        p->setWorkingDirectory(dir.path());
        p->setChildProcessModifier([] { ::setsid(); });
        p->start(QStringLiteral("bash"), {ruta(QStringLiteral("scripts/run"))});
        if (!p->waitForStarted(30000)) return nullptr;
        return p;
    }

    // Waits for a run started with empezar; whatever it left running goes with it.
    Resultado esperarFin(QProcess& p) {
        const auto grupo = static_cast<pid_t>(p.processId());
        const bool termino = p.waitForFinished(120000);
        // The script ran in a session of its own: whatever it left running goes with it.
        ::kill(-grupo, termino ? SIGTERM : SIGKILL);
        if (!termino) {
            p.waitForFinished(10000);
            return {-1, QStringLiteral("scripts/run did not end within 120 s")};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Forgets the installation and what a run left.
    void vaciar() {
        for (const char* carpeta : {"data", "config", "demo-server", "spool", "retenida"})
            QDir(ruta(QString::fromLatin1(carpeta))).removeRecursively();
        for (const char* archivo :
             {"terminal.txt", "cmake.log", "construyendo", "ejecutando", "seguir", "instalando"})
            QFile::remove(ruta(QString::fromLatin1(archivo)));
    }

    // Waits (at most `ms`) for the file to appear.
    bool esperarArchivo(const QString& relativa, int ms = 60000) const {
        QElapsedTimer reloj;
        reloj.start();
        while (!QFileInfo::exists(ruta(relativa))) {
            if (reloj.elapsed() > ms) return false;
            QThread::msleep(20);
        }
        return true;
    }

    QTemporaryDir dir{CarpetasPrueba::plantilla()};
};

TEST_F(ScriptRun, ElServidorDeDemostracionEscuchaDondeLlamaLaInstalacion) {
    struct Caso {
        const char* nombre;
        bool instalada;                 // else scripts/run makes the installation
        std::optional<int> puertoDemo;  // TERMINAL_DEMO_PUERTO: the installation's port when 0
    };
    const Caso casos[] = {
        {"existing installation, no TERMINAL_DEMO_PUERTO", true, std::nullopt},
        {"existing installation, TERMINAL_DEMO_PUERTO its own port", true, 0},
        {"new installation on TERMINAL_DEMO_PUERTO", false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Resultado r;
        QByteArray respuesta;
        // Another program may take the free port before the demo server binds it: try another.
        for (int intento = 0; intento < 3; ++intento) {
            vaciar();
            const int puerto = puertoLibre();
            ASSERT_NE(puerto, 0);
            if (c.instalada) {
                ASSERT_NO_FATAL_FAILURE(instalar(QStringLiteral("http://127.0.0.1"), puerto));
            }
            ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(puerto));
            r = correr(c.puertoDemo ? puerto : kSinPuertoDemo);
            respuesta = leer(ruta(QStringLiteral("terminal.txt")));
            if (r.codigo == 0 || !r.error.contains(QStringLiteral("cannot listen"))) break;
        }
        EXPECT_EQ(r.codigo, 0) << r.error.toStdString();
        EXPECT_TRUE(respuesta.contains("GET OPTION FROM: SN1"))
            << "the terminal got no handshake where its installation dials: " << respuesta.toStdString()
            << "\n"
            << r.error.toStdString();
    }
}

TEST_F(ScriptRun, NoArrancaElServidorDeDemostracionDondeLaInstalacionNoLlama) {
    struct Caso {
        const char* nombre;
        QString direccion;
        bool otroPuertoDemo;  // TERMINAL_DEMO_PUERTO another port than the installation's
        QString aviso;        // what the message names (%1 the installation's port)
    };
    const Caso casos[] = {
        {"TERMINAL_DEMO_PUERTO another port", QStringLiteral("http://127.0.0.1"), true,
         QStringLiteral("this installation dials port %1")},
        {"an address the demo server does not serve", QStringLiteral("http://192.0.2.1"), false,
         QStringLiteral("dials its server at http://192.0.2.1:%1/")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        vaciar();
        const int puerto = puertoLibre();
        int otro = puertoLibre();
        for (int i = 0; i < 10 && otro == puerto; ++i) otro = puertoLibre();
        ASSERT_NE(puerto, 0);
        ASSERT_NE(otro, puerto);
        ASSERT_NO_FATAL_FAILURE(instalar(c.direccion, puerto));
        ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(c.otroPuertoDemo ? otro : puerto));

        const Resultado r = correr(c.otroPuertoDemo ? otro : kSinPuertoDemo);
        EXPECT_NE(r.codigo, 0);
        EXPECT_TRUE(r.error.contains(c.aviso.arg(puerto))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("Moving the demo server's port")))
            << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ruta(QStringLiteral("demo-server")))) << "a demo server was started";
        EXPECT_FALSE(QFileInfo::exists(ruta(QStringLiteral("terminal.txt")))) << "the terminal was started";
    }
}

TEST_F(ScriptRun, ConUnaTerminalEnEjecucionEnLaCarpetaNoArrancaNada) {
    vaciar();
    const int puerto = puertoLibre();
    ASSERT_NE(puerto, 0);
    ASSERT_NO_FATAL_FAILURE(instalar(QStringLiteral("http://127.0.0.1"), puerto));
    ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(puerto));
    // The claim a running terminal holds on its installation.
    auto terminal = std::make_unique<Instalacion::Ocupacion>(dir.path());
    ASSERT_EQ(terminal->estado(), Instalacion::Ocupacion::Estado::Propia);

    const Resultado r = correr(kSinPuertoDemo);
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("Ya hay una terminal en ejecución en esta carpeta")))
        << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ruta(QStringLiteral("demo-server")))) << "a demo server was started";
    EXPECT_FALSE(QFileInfo::exists(ruta(QStringLiteral("terminal.txt")))) << "the terminal was started";

    // Once that terminal has ended, its lock file left behind stops nothing.
    terminal.reset();
    ASSERT_TRUE(QFileInfo::exists(Instalacion::rutaBloqueo(dir.path())));
    const Resultado otra = correr(kSinPuertoDemo);
    EXPECT_EQ(otra.codigo, 0) << otra.error.toStdString();
    EXPECT_TRUE(leer(ruta(QStringLiteral("terminal.txt"))).contains("GET OPTION FROM: SN1"))
        << otra.error.toStdString();
}

// A second scripts/run while the first one still builds (before it has made the installation),
// or while the first one's terminal runs with its demo server: it says that a terminal runs in
// the folder and builds, starts, makes and empties nothing, and the first one goes on.
TEST_F(ScriptRun, UnaSegundaCorridaMientrasLaPrimeraConstruyeOEjecutaNoTocaNada) {
    struct Caso {
        const char* nombre;
        bool construyendo;  // else the first run's terminal is running
        const char* marca;  // the first run is held there
    };
    const Caso casos[] = {{"while the first one builds", true, "construyendo"},
                          {"while the first one's terminal runs", false, "ejecutando"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        vaciar();
        const int puerto = puertoLibre();
        ASSERT_NE(puerto, 0);
        // While it builds the first run has no installation yet; it makes one on its port.
        if (!c.construyendo) {
            ASSERT_NO_FATAL_FAILURE(instalar(QStringLiteral("http://127.0.0.1"), puerto));
        }
        const int puertoDemo = c.construyendo ? puerto : kSinPuertoDemo;
        ASSERT_NO_FATAL_FAILURE(cmakeQueRetiene(c.construyendo));
        ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(puerto, !c.construyendo));

        std::unique_ptr<QProcess> primera = empezar(puertoDemo);
        ASSERT_NE(primera, nullptr);
        const bool retenida = esperarArchivo(QString::fromLatin1(c.marca));
        const QByteArray cmakeAntes = leer(ruta(QStringLiteral("cmake.log")));
        const QByteArray registroAntes = leer(ruta(QStringLiteral("demo-server/servidor.log")));
        const bool instalada = QFileInfo::exists(ruta(QStringLiteral("data")));

        const Resultado segunda = retenida ? correr(puertoDemo) : Resultado{};
        const QByteArray cmakeTrasSegunda = leer(ruta(QStringLiteral("cmake.log")));
        escribir(ruta(QStringLiteral("seguir")), "");
        const Resultado r = esperarFin(*primera);
        ASSERT_TRUE(retenida) << "the first run did not get there: " << r.error.toStdString();

        EXPECT_NE(segunda.codigo, 0);
        EXPECT_TRUE(
            segunda.error.contains(QStringLiteral("Ya hay una terminal en ejecución en esta carpeta")))
            << segunda.error.toStdString();
        EXPECT_EQ(cmakeTrasSegunda.toStdString(), cmakeAntes.toStdString()) << "the second run built";
        EXPECT_FALSE(segunda.error.contains(QStringLiteral("demo attendance server")))
            << "the second run started a demo server: " << segunda.error.toStdString();
        if (c.construyendo) {
            EXPECT_FALSE(instalada) << "the first run was to be held before it made the installation";
        } else {
            EXPECT_TRUE(registroAntes.contains("listening on")) << registroAntes.toStdString();
        }
        // The first run went on: its demo server answered its terminal, and it ended well.
        EXPECT_EQ(r.codigo, 0) << r.error.toStdString();
        EXPECT_TRUE(leer(ruta(QStringLiteral("terminal.txt"))).contains("GET OPTION FROM: SN1"))
            << r.error.toStdString();
        if (!c.construyendo) {
            EXPECT_TRUE(leer(ruta(QStringLiteral("demo-server/servidor.log"))).startsWith(registroAntes))
                << "the running demo server's log was emptied";
        }
    }
}

// Ctrl-C while the first scripts/run makes the installation, at moments spread over the time
// initdb takes: whatever it left, the next scripts/run starts the terminal.
TEST_F(ScriptRun, UnaInstalacionInterrumpidaNoImpideLaSiguienteCorrida) {
    const QString initdb = qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/initdb");
    // initdb says when it begins to make the installation.
    ASSERT_TRUE(QFile::remove(ruta(QStringLiteral("build/bin/initdb"))));
    ASSERT_TRUE(escribir(ruta(QStringLiteral("build/bin/initdb")),
                         "#!/bin/sh\n[ \"$1\" = --mostrar-servidor ] || : >instalando\nexec " +
                             QFile::encodeName(initdb) + " \"$@\"\n",
                         true));
    // How long one takes here and now.
    QTemporaryDir aparte{CarpetasPrueba::plantilla()};
    QElapsedTimer reloj;
    reloj.start();
    {
        QProcess p;
        p.setWorkingDirectory(aparte.path());
        p.start(initdb,
                {QStringLiteral("--serial"), QStringLiteral("SN1"), QStringLiteral("--pais"),
                 QStringLiteral("152"), QStringLiteral("--servidor"), QStringLiteral("http://127.0.0.1"),
                 QStringLiteral("--puerto"), QStringLiteral("1")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const qint64 duracionMs = std::max<qint64>(reloj.elapsed(), 10);

    constexpr int kMomentos = 12;
    for (int k = 0; k < kMomentos; ++k) {
        // A random moment within the k-th of kMomentos parts of that time.
        const qint64 momentoUs =
            (k * duracionMs * 1000 + QRandomGenerator::global()->bounded(duracionMs * 1000)) / kMomentos;
        SCOPED_TRACE(QStringLiteral("Ctrl-C %1 ms into initdb").arg(momentoUs / 1000.0).toStdString());
        Resultado siguiente;
        bool listo = false;
        // Another program may take the free port before the demo server binds it: try another.
        for (int intento = 0; intento < 3 && !listo; ++intento) {
            vaciar();
            const int puerto = puertoLibre();
            ASSERT_NE(puerto, 0);
            ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(puerto));
            std::unique_ptr<QProcess> primera = empezar(puerto);
            ASSERT_NE(primera, nullptr);
            ASSERT_TRUE(esperarArchivo(QStringLiteral("instalando"))) << "initdb did not begin";
            QThread::usleep(static_cast<unsigned long>(momentoUs));
            // Ctrl-C reaches every process of the run.
            const auto grupo = static_cast<pid_t>(primera->processId());
            ::kill(-grupo, SIGINT);
            esperarFin(*primera);
            // A demo server caught starting may outlive the signals; this test is about the
            // installation, so nothing of the run cut short outlives it.
            ::kill(-grupo, SIGKILL);
            QFile::remove(ruta(QStringLiteral("terminal.txt")));

            siguiente = correr(puerto);
            listo = siguiente.codigo == 0 || !siguiente.error.contains(QStringLiteral("cannot listen"));
        }
        EXPECT_EQ(siguiente.codigo, 0) << siguiente.error.toStdString();
        EXPECT_TRUE(leer(ruta(QStringLiteral("terminal.txt"))).contains("GET OPTION FROM: SN1"))
            << "the terminal got no handshake: " << siguiente.error.toStdString();
    }
}

// The shell of a scripts/run killed while its terminal runs leaves its demo server behind:
// once that terminal has ended, a new run ends it and starts its own. Whatever else holds the
// port stops the run as before, and a process that is not the folder's demo server is never
// ended.
TEST_F(ScriptRun, UnServidorDeDemostracionQueQuedoDeUnaCorridaMatadaNoImpideLaSiguiente) {
    vaciar();
    const int puerto = puertoLibre();
    ASSERT_NE(puerto, 0);
    ASSERT_NO_FATAL_FAILURE(instalar(QStringLiteral("http://127.0.0.1"), puerto));
    ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(puerto, true));
    std::unique_ptr<QProcess> primera = empezar(kSinPuertoDemo);
    ASSERT_NE(primera, nullptr);
    const auto grupo = static_cast<pid_t>(primera->processId());
    // Whatever the run left goes with the test.
    const std::unique_ptr<void, std::function<void(void*)>> limpiar(
        reinterpret_cast<void*>(1), [grupo](void*) { ::kill(-grupo, SIGKILL); });
    ASSERT_TRUE(esperarArchivo(QStringLiteral("ejecutando"))) << "the first run's terminal did not start";
    ::kill(grupo, SIGKILL);
    ASSERT_TRUE(primera->waitForFinished(30000));

    // Its terminal goes on: a new run touches nothing.
    const Resultado mientras = correr(kSinPuertoDemo);
    EXPECT_NE(mientras.codigo, 0);
    EXPECT_TRUE(mientras.error.contains(QStringLiteral("Ya hay una terminal en ejecución en esta carpeta")))
        << mientras.error.toStdString();

    // That terminal ends; its demo server still holds the port.
    escribir(ruta(QStringLiteral("seguir")), "");
    QElapsedTimer reloj;
    reloj.start();
    while (Instalacion::Ocupacion(dir.path()).estado() != Instalacion::Ocupacion::Estado::Propia) {
        ASSERT_LT(reloj.elapsed(), 60000) << "the first run's terminal did not end";
        QThread::msleep(20);
    }
    const int libre = escuchar(puerto);
    if (libre >= 0) ::close(libre);
    ASSERT_LT(libre, 0) << "the demo server left behind does not hold the port";

    ASSERT_NO_FATAL_FAILURE(terminalQueLlamaA(puerto));
    QFile::remove(ruta(QStringLiteral("terminal.txt")));
    const Resultado siguiente = correr(kSinPuertoDemo);
    EXPECT_EQ(siguiente.codigo, 0) << siguiente.error.toStdString();
    EXPECT_TRUE(leer(ruta(QStringLiteral("terminal.txt"))).contains("GET OPTION FROM: SN1"))
        << siguiente.error.toStdString();
    EXPECT_TRUE(leer(ruta(QStringLiteral("demo-server/servidor.log"))).contains("listening on"))
        << "the run did not start its own demo server";

    // The port held by another program, and the recorded demo server's pid now another
    // program's (this test's): the run stops with its message and ends nobody.
    const int otro = escuchar(puerto);
    ASSERT_GE(otro, 0) << "the port stayed taken after the run";
    ASSERT_TRUE(
        escribir(ruta(QStringLiteral("demo-server/servidor.pid")), QByteArray::number(::getpid()) + "\n"));
    const Resultado ocupado = correr(kSinPuertoDemo);
    ::close(otro);
    EXPECT_NE(ocupado.codigo, 0);
    EXPECT_TRUE(ocupado.error.contains(QStringLiteral("did not start on port %1").arg(puerto)))
        << ocupado.error.toStdString();
    EXPECT_TRUE(ocupado.error.contains(QStringLiteral("Moving the demo server's port")))
        << ocupado.error.toStdString();
}

}  // namespace
