// The signals a service manager, a shutdown or a user send end the real program as closing its
// window does: status 0, the clocking kept, the database whole. A second signal while it ends
// changes nothing.
#include "TerminalConServidor.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/Lectura.h"

#include <signal.h>

#include <chrono>

namespace {

struct CasoSenal {
    const char* nombre;
    int senal;
    int segunda;   // sent right after the first, while the program ends
    bool enRonda;  // while a round sends a clocking, else during a clocking's display
};

class Senales : public TerminalConServidor, public ::testing::WithParamInterface<CasoSenal> {};

TEST_P(Senales, TerminaComoAlCerrarLaVentanaYGuardaLaMarcacion) {
    const CasoSenal& caso = GetParam();
    // A round every second.
    const RespuestaGuion handshake =
        RespuestaGuion::ok(
            "GET OPTION FROM: TERMINAL-E2E\nATTLOGStamp=0\nOPERLOGStamp=0\nDelay=1\nTimeZone=0\n")
            .conFecha(ServidorAsistenciaPrueba::fechaHttp(kHoraServidor));
    servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake);
    instalar(bibliotecaLector());
    const auto ana = instalacion->insertarEmpleado(7, QStringLiteral("ANA"));
    if (!caso.enRonda) {
        const QByteArray plantilla = plantillaDe(
            QStringLiteral("ana-indice"), QDir(carpeta.path()).filePath(QStringLiteral("enrolamiento")));
        ASSERT_FALSE(plantilla.isEmpty());
        instalacion->insertarHuella(ana, 0, plantilla);
    }
    const auto subidas = [&] {
        return servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")).size();
    };

    arrancar(QString());
    ASSERT_TRUE(esperarHasta([&] { return handshakes() >= 2; }, 60000)) << proceso.readAll().toStdString();
    bool listo = false;
    if (caso.enRonda) {
        // A clocking made meanwhile: a round sends it, and the server holds that upload until
        // the signal.
        const size_t antes = subidas();
        servidor.encolar(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"),
                         RespuestaGuion::ok().conDemora(std::chrono::seconds(100)));
        instalacion->insertarRegistro(ana, kHoraServidor.addSecs(30));
        listo = esperarHasta([&] { return subidas() > antes; }, 60000);
    } else {
        // The clocking reached the server: its record is saved and its display runs for 4 s.
        listo = marcarConLaHerramienta(QStringLiteral("ana-indice"));
    }
    const auto pid = static_cast<pid_t>(proceso.processId());
    ::kill(pid, caso.senal);
    ::kill(pid, caso.segunda);
    const bool termino = proceso.waitForFinished(30000);
    if (!termino) {
        proceso.kill();
        proceso.waitForFinished(5000);
    }
    servidor.soltarDemoras();
    const QString consola = QString::fromUtf8(proceso.readAll());
    ASSERT_TRUE(listo) << (caso.enRonda ? "no round sent the clocking: " : "no clocking: ")
                       << consola.toStdString();
    ASSERT_TRUE(termino) << "the program did not end: " << consola.toStdString();

    EXPECT_EQ(proceso.exitStatus(), QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(proceso.exitCode(), 0) << consola.toStdString();
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocal().size(), 1);
    const QString integridad = lectura::leer([](Session& s) {
        Statement st = s.prepare("PRAGMA integrity_check");
        return st.step() ? st.optText(0).value_or(QString()) : QString();
    });
    EXPECT_EQ(integridad, QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(DuranteLaMarcacionYDuranteUnaRonda, Senales,
                         ::testing::Values(CasoSenal{"SIGTERM_durante_la_marcacion", SIGTERM, SIGTERM, false},
                                           CasoSenal{"SIGINT_durante_la_marcacion", SIGINT, SIGTERM, false},
                                           CasoSenal{"SIGHUP_durante_la_marcacion", SIGHUP, SIGINT, false},
                                           CasoSenal{"SIGTERM_durante_una_ronda", SIGTERM, SIGHUP, true},
                                           CasoSenal{"SIGINT_durante_una_ronda", SIGINT, SIGINT, true},
                                           CasoSenal{"SIGHUP_durante_una_ronda", SIGHUP, SIGHUP, true}),
                         [](const ::testing::TestParamInfo<CasoSenal>& info) {
                             return std::string(info.param.nombre);
                         });

}  // namespace
