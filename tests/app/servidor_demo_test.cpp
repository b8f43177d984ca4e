// The demo attendance server, run as a program: a port that another demo server holds is
// refused, with the reason on the console and a non-zero exit, and the first one keeps it.
#include "CarpetasPrueba.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A port of the loopback address that was free a moment ago.
int puertoLibre() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof(direccion);
    int puerto = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo) == 0) {
        puerto = ntohs(direccion.sin_port);
    }
    close(s);
    return puerto;
}

class ServidorDemo : public testing::Test {
protected:
    void TearDown() override {
        for (auto& p : procesos) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // A demo server on `puerto` with a folder of its own.
    QProcess& iniciar(int puerto) {
        auto& p = *procesos.emplace_back(std::make_unique<QProcess>());
        const QString carpeta = QStringLiteral("demo-%1").arg(procesos.size());
        p.setWorkingDirectory(dir.path());
        p.start(qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/demo-server"),
                {QStringLiteral("--dir"), carpeta, QStringLiteral("--port"), QString::number(puerto)});
        return p;
    }

    // Waits until the server says it listens (true) or has ended (false).
    static bool escucha(QProcess& p, QByteArray& salida) {
        const QDeadlineTimer limite(30000);
        while (!limite.hasExpired()) {
            salida += p.readAllStandardOutput();
            if (salida.contains("listening on")) return true;
            if (p.state() == QProcess::NotRunning) return false;
            p.waitForReadyRead(100);
        }
        ADD_FAILURE() << "the demo server neither listened nor ended within 30 s";
        return false;
    }

    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    std::vector<std::unique_ptr<QProcess>> procesos;
};

TEST_F(ServidorDemo, UnPuertoOcupadoPorOtroServidorSeRechaza) {
    int puerto = 0;
    QByteArray salida;
    bool primeroEscucha = false;
    // Another program may take the free port before the first server binds it: try another.
    for (int intento = 0; intento < 3 && !primeroEscucha; ++intento) {
        puerto = puertoLibre();
        ASSERT_NE(puerto, 0);
        salida.clear();
        primeroEscucha = escucha(iniciar(puerto), salida);
    }
    ASSERT_TRUE(primeroEscucha) << salida.toStdString();
    QProcess& primero = *procesos.back();

    QProcess& segundo = iniciar(puerto);
    QByteArray salidaSegundo;
    ASSERT_FALSE(escucha(segundo, salidaSegundo)) << "a second server listens on the taken port " << puerto;
    ASSERT_EQ(segundo.state(), QProcess::NotRunning);
    EXPECT_EQ(segundo.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(segundo.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(segundo.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(puerto)))
        << error.toStdString();

    EXPECT_EQ(primero.state(), QProcess::Running) << "the first server keeps its port";
}

}  // namespace
