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
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <unistd.h>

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
    // with `retener` it then writes `ejecutando` and runs until the test says `seguir`.
    void terminalQueLlamaA(int puerto, bool retener = false) {
        QByteArray guion =
            "#!/bin/bash\n"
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

    // scripts/run with TERMINAL_DEMO_PUERTO as given (left out when absent).
    Resultado correr(std::optional<int> puertoDemo) {
        std::unique_ptr<QProcess> p = empezar(puertoDemo);
        return p ? esperarFin(*p) : Resultado{-1, QStringLiteral("bash did not start")};
    }

    // scripts/run started in a session of its own; null when bash did not start.
    std::unique_ptr<QProcess> empezar(std::optional<int> puertoDemo) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const QString& k : entorno.keys()) {
            if (k.startsWith(QLatin1String("TERMINAL_")) || k.startsWith(QLatin1String("LHD_")))
                entorno.remove(k);
        }
        entorno.insert(QStringLiteral("PATH"), ruta(QStringLiteral("herramientas")) + QLatin1Char(':') +
                                                   entorno.value(QStringLiteral("PATH")));
        if (puertoDemo) entorno.insert(QStringLiteral("TERMINAL_DEMO_PUERTO"), QString::number(*puertoDemo));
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
        for (const char* archivo : {"terminal.txt", "cmake.log", "construyendo", "ejecutando", "seguir"})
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
            r = correr(c.puertoDemo ? std::optional<int>(puerto) : std::nullopt);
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

        const Resultado r = correr(c.otroPuertoDemo ? std::optional<int>(otro) : std::nullopt);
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

    const Resultado r = correr(std::nullopt);
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("Ya hay una terminal en ejecución en esta carpeta")))
        << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ruta(QStringLiteral("demo-server")))) << "a demo server was started";
    EXPECT_FALSE(QFileInfo::exists(ruta(QStringLiteral("terminal.txt")))) << "the terminal was started";

    // Once that terminal has ended, its lock file left behind stops nothing.
    terminal.reset();
    ASSERT_TRUE(QFileInfo::exists(Instalacion::rutaBloqueo(dir.path())));
    const Resultado otra = correr(std::nullopt);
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
        if (!c.construyendo) ASSERT_NO_FATAL_FAILURE(instalar(QStringLiteral("http://127.0.0.1"), puerto));
        const std::optional<int> puertoDemo = c.construyendo ? std::optional<int>(puerto) : std::nullopt;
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

}  // namespace
