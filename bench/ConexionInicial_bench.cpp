// The start-up task against the local scripted server with 100,000 pending records: the seconds
// from its first handshake to asking for the running screens, and how many records it left to the
// periodic rounds. Its uploads get a bounded share (TiemposConexionInicial::subidas), so the
// clocking screen comes within 20 s of the first handshake whatever is pending.

#include "EnlaceClienteConexion.h"
#include "Espera.h"
#include "InstalacionTemporal.h"
#include "MilesDeFilas.h"
#include "ServidorAsistenciaPrueba.h"
#include "TareaConexionInicial.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemDataDAO.h"
#include "util/VariablesSesion.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace {

using Cronometro = std::chrono::steady_clock;

// Stands in for the screen. It ignores the messages and alerts and notes when the task asks for
// the main screens; an empty pantallas means it never asked.
class Vista : public TareaConexionInicial::Vista {
public:
    void pedirMensaje(const QString&) override {}
    void pedirAlertaErrorBD() override {}
    void pedirAlertaSinConexion() override {}
    void pedirAlertaAvisoSinConexion() override {}
    void pedirPantallasPrincipales() override { pantallas = Cronometro::now(); }
    std::optional<Cronometro::time_point> pantallas;
};

void BM_ArranqueConRegistrosPendientes(benchmark::State& state) {
    const int64_t registros = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        ServidorAsistenciaPrueba servidor;
        servidor.responderPorDefecto(RespuestaGuion::ok());
        const QDateTime reloj(QDate(2024, 3, 5), QTime(10, 0, 0));
        // The handshake reply carries the fixed clock as its HTTP date, along with the stamps and
        // the delay the client reads.
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
                           RespuestaGuion::ok("ATTLOGStamp=900\nOPERLOGStamp=950\nDelay=30\n")
                               .conFecha(ServidorAsistenciaPrueba::fechaHttp(reloj)));
        std::mutex mutex;
        std::optional<Cronometro::time_point> primerHandshake;
        servidor.responderCon([&](const PeticionRecibida& p) -> std::optional<RespuestaGuion> {
            std::lock_guard<std::mutex> lock(mutex);
            // Keeps the time of the first GET and ignores later ones. The handler returns nullopt,
            // so it only observes and leaves the reply to the script set above.
            if (!primerHandshake && p.metodo == QLatin1String("GET")) primerHandshake = Cronometro::now();
            return std::nullopt;
        });
        OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
        o.servidor = servidor.direccion();
        o.puerto = servidor.puerto();
        InstalacionTemporal instalacion(o);
        VariablesSesion::getInstance().setOffline(false);
        // The pending records must be in the database before the task starts, and inserting them
        // is not part of the timing.
        MilesDeFilas::insertar(instalacion, MilesDeFilas::Seccion::Registros, static_cast<int>(registros));
        EnlaceClienteConexion enlace(EnlaceClienteConexion::TrasSinRespuesta::Terminar);
        SystemDataDAO dao;
        TareaConexionInicial::Estado estado;
        Vista vista;
        Espera espera;
        state.ResumeTiming();

        // Runs to its end before returning, so the results can be read right after it.
        TareaConexionInicial(enlace, dao, estado, vista, espera).ejecutar();

        state.PauseTiming();
        const auto quedan = RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes();
        // Both times must exist before they are dereferenced below, and a null list means the
        // query failed.
        if (!vista.pantallas || !primerHandshake || !quedan) {
            state.SkipWithError("no running screens");
        } else {
            // Counts from the first handshake to the request for the screens, so whatever the task
            // does before or after that is not in this figure.
            state.counters["to_screens_s"] =
                std::chrono::duration<double>(*vista.pantallas - *primerHandshake).count();
            // Zero means the uploads finished within their share; otherwise these records wait for
            // a later round.
            state.counters["records_left"] = static_cast<double>(quedan->size());
        }
        state.ResumeTiming();
    }
}
// Two sizes, so that to_screens_s can be compared with ten times as many records pending. Each
// runs once, on the wall clock, since much of the time goes into waiting.
BENCHMARK(BM_ArranqueConRegistrosPendientes)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
