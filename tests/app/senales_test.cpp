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
    bool enRonda;  // else during the clocking's display
};

class Senales : public TerminalConServidor, public ::testing::WithParamInterface<CasoSenal> {};

TEST_P(Senales, TerminaComoAlCerrarLaVentanaYGuardaLaMarcacion) {
    const CasoSenal& caso = GetParam();
    const QByteArray ana = plantillaDe(QStringLiteral("ana-indice"),
                                       QDir(carpeta.path()).filePath(QStringLiteral("enrolamiento")));
    ASSERT_FALSE(ana.isEmpty());
    // A round every second.
    const RespuestaGuion handshake =
        RespuestaGuion::ok(
            "GET OPTION FROM: TERMINAL-E2E\nATTLOGStamp=0\nOPERLOGStamp=0\nDelay=1\nTimeZone=0\n")
            .conFecha(ServidorAsistenciaPrueba::fechaHttp(kHoraServidor));
    servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake);
    instalar(bibliotecaLector());
    instalacion->insertarHuella(instalacion->insertarEmpleado(7, QStringLiteral("ANA")), 0, ana);

    arrancar(QString());
    ASSERT_TRUE(esperarHasta([&] { return handshakes() >= 2; }, 60000)) << proceso.readAll().toStdString();
    // The clocking reached the server: its record is saved and its display runs for 4 s.
    const bool marcado = marcarConLaHerramienta(QStringLiteral("ana-indice"));
    bool enCurso = true;
    if (marcado && caso.enRonda) {
        // The next handshake is held: the round waits for it until the signal.
        const size_t antes = handshakes();
        servidor.encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
                         RespuestaGuion(handshake).conDemora(std::chrono::seconds(100)));
        enCurso = esperarHasta([&] { return handshakes() > antes; }, 60000);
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
    ASSERT_TRUE(marcado) << consola.toStdString();
    ASSERT_TRUE(enCurso) << "no round began";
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
