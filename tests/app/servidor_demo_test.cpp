// The demo attendance server, run as a program: a port that another demo server holds is
// refused, with the reason on the console and a non-zero exit, and the first one keeps it; an
// attendance record it already holds is not stored again, not even after a restart.
#include "CarpetasPrueba.h"
#include "PuertoLibre.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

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

    // A demo server on `puerto` with a folder of its own, or the given one.
    QProcess& iniciar(int puerto, QString carpeta = {}) {
        auto& p = *procesos.emplace_back(std::make_unique<QProcess>());
        if (carpeta.isEmpty()) carpeta = QStringLiteral("demo-%1").arg(procesos.size());
        p.setWorkingDirectory(dir.path());
        p.start(qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/demo-server"),
                {QStringLiteral("--dir"), carpeta, QStringLiteral("--port"), QString::number(puerto)});
        return p;
    }

    // A demo server on `carpeta` that listens on a port that was free; 0 when none would.
    int iniciarEscuchando(const QString& carpeta, QByteArray& salida) {
        // Another program may take the free port before the server binds it: try another.
        for (int intento = 0; intento < 3; ++intento) {
            const int puerto = puertoLibre();
            salida.clear();
            if (puerto != 0 && escucha(iniciar(puerto, carpeta), salida)) return puerto;
        }
        return 0;
    }

    // Waits until the server's console has printed `texto`.
    static bool imprimio(QProcess& p, QByteArray& salida, const QByteArray& texto) {
        const QDeadlineTimer limite(30000);
        while (!salida.contains(texto)) {
            if (limite.hasExpired() || p.state() == QProcess::NotRunning) return false;
            p.waitForReadyRead(100);
            salida += p.readAllStandardOutput();
        }
        return true;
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

// The terminal sends each record at once and again with the next stamp send (type 0 then):
// the server keeps the first line of each employee code and date-time.
TEST_F(ServidorDemo, UnRegistroQueYaTieneNoSeGuardaOtraVez) {
    QByteArray salida;
    int puerto = iniciarEscuchando(QStringLiteral("demo"), salida);
    ASSERT_NE(puerto, 0) << salida.toStdString();
    const auto subir = [&puerto](const char* stamp, const std::string& cuerpo) {
        httplib::Client cliente("127.0.0.1", puerto);
        cliente.set_read_timeout(60, 0);
        const auto r = cliente.Post(std::string("/iclock/cdata?SN=SN1&table=ATTLOG&Stamp=") + stamp, cuerpo,
                                    "text/plain; charset=UTF-8");
        return r ? r->status : -1;
    };

    ASSERT_EQ(subir("100", "5\t2026-12-18 10:00:00\t1\t1"), 200);
    EXPECT_TRUE(imprimio(*procesos.back(), salida, "SN1: 1 ATTLOG line(s), 1 new, 0 already held"))
        << salida.toStdString();
    ASSERT_EQ(subir("101",
                    "5\t2026-12-18 10:00:00\t0\t1\n"    // the same record, from the stamp send
                    "7\t2026-12-18 10:00:00\t0\t1\n"    // another employee at that time
                    "5\t2026-12-18 10:00:01\t0\t1\n"    // the same employee a second later
                    "7\t2026-12-18 10:00:00\t2\t1\n"),  // twice in one upload
              200);
    EXPECT_TRUE(imprimio(*procesos.back(), salida, "SN1: 4 ATTLOG line(s), 2 new, 2 already held"))
        << salida.toStdString();

    const QByteArray guardadas =
        "5\t2026-12-18 10:00:00\t1\t1\n7\t2026-12-18 10:00:00\t0\t1\n5\t2026-12-18 10:00:01\t0\t1\n";
    const auto archivo = [this] {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("demo/ATTLOG.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(not readable)");
    };
    EXPECT_EQ(archivo().toStdString(), guardadas.toStdString());

    // A server started again on that folder knows what the file holds.
    procesos.back()->terminate();
    ASSERT_TRUE(procesos.back()->waitForFinished(30000));
    puerto = iniciarEscuchando(QStringLiteral("demo"), salida);
    ASSERT_NE(puerto, 0) << salida.toStdString();
    ASSERT_EQ(subir("102", "7\t2026-12-18 10:00:00\t0\t1\n"), 200);
    EXPECT_TRUE(imprimio(*procesos.back(), salida, "SN1: 1 ATTLOG line(s), 0 new, 1 already held"))
        << salida.toStdString();
    EXPECT_EQ(archivo().toStdString(), guardadas.toStdString());
}

}  // namespace
