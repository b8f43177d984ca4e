// The start-up with a big backlog of pending records: its uploads get a bounded share, so the
// clocking screen comes soon after the first handshake, and the periodic rounds send the rest.

#include "SincronizacionPrueba.h"

namespace {

using Cronometro = std::chrono::steady_clock;

class VistaDeArranque : public TareaConexionInicial::Vista {
public:
    void pedirMensaje(const QString&) override {}
    void pedirAlertaErrorBD() override { ++alertasBD; }
    void pedirAlertaSinConexion() override {}
    void pedirAlertaAvisoSinConexion() override {}
    void pedirPantallasPrincipales() override { pantallas = Cronometro::now(); }
    std::optional<Cronometro::time_point> pantallas;
    int alertasBD = 0;
};

}  // namespace

// The server takes 1.5 s over each upload (well inside the client's time-out), so that the 18
// bodies of 40,000 records alone would hold a start-up that sent them all for 27 s, however
// fast the machine; the time with 100,000 records and a server answering at once is measured by
// bench/ConexionInicial_bench.
TEST_F(Sincronizacion, UnGranAtrasoDeRegistrosNoRetieneLaPantallaDeMarcacion) {
    constexpr int kRegistros = 40000;
    MilesDeFilas::insertar(*instalacion, MilesDeFilas::Seccion::Registros, kRegistros);
    std::atomic<bool> lento{true};
    std::optional<Cronometro::time_point> primerHandshake;
    std::mutex mutex;
    servidor.responderCon([&](const PeticionRecibida& p) -> std::optional<RespuestaGuion> {
        if (p.metodo == QLatin1String("GET") && p.ruta == QLatin1String("/iclock/cdata")) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!primerHandshake) primerHandshake = Cronometro::now();
        }
        if (lento && TraficoPrueba::esSubida(p))
            return RespuestaGuion::ok().conDemora(std::chrono::milliseconds(1500));
        return std::nullopt;
    });
    const auto pendientes = [] { return RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->size(); };

    EnlaceClienteConexion inicial(EnlaceClienteConexion::TrasSinRespuesta::Terminar);
    TareaConexionInicial::Estado estado;
    VistaDeArranque vista;
    Espera espera;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    TareaConexionInicial(inicial, dao, estado, vista, espera).ejecutar();
    const qsizetype trasElArranque = pendientes();

    // The periodic rounds send the rest, the server answering at once.
    lento = false;
    iniciar();
    const bool enviados = esperar([&] { return pendientes() == 0 || !sincronizacion->enCurso(); }, 240000);
    sincronizacion.reset();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(vista.pantallas) << "no clocking screen";
    ASSERT_TRUE(primerHandshake);
    const auto hasta =
        std::chrono::duration_cast<std::chrono::milliseconds>(*vista.pantallas - *primerHandshake);
    EXPECT_LT(hasta.count(), 20000) << "the clocking screen came " << hasta.count()
                                    << " ms after the first handshake";
    EXPECT_GT(trasElArranque, kRegistros / 2) << "the start-up sent most of the backlog";
    EXPECT_LT(trasElArranque, kRegistros) << "the start-up sent nothing";
    EXPECT_TRUE(enviados) << pendientes() << " records still pending";
    EXPECT_EQ(vista.alertasBD, 0);
    EXPECT_EQ(alertas, 0);
}
