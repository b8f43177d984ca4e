// The requests and bytes that the synchronisation rounds take to upload 2,000 employees, 2,000
// fingerprints and 10,000 pending records: against a healthy server, one that closes half the
// bodies at random (three seeds), one that refuses bodies over 20,000 bytes with 413, and one
// that closes every body holding one of 100 poisoned records. Each round is what the periodic
// loop runs: handshake, send by stamp, pending send, poll, command execution, the rows set
// aside, closing handshake.

#include "ClienteConexion.h"
#include "InstalacionTemporal.h"
#include "MilesDeFilas.h"
#include "ServidorAsistenciaPrueba.h"
#include "TraficoPrueba.h"
#include "bean/SystemDataDAO.h"
#include "util/VariablesSesion.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using MilesDeFilas::Seccion;
// The Date header of the handshake answer; the client sets its session clocks from it, and the
// stamps in its upload URLs follow from those.
const QDateTime kReloj(QDate(2024, 3, 5), QTime(10, 0, 0));
// Stops the loop when rows keep failing; rows_left then tells how many were still pending.
constexpr int kRondasMaximas = 400;

// One behaviour of the server. `fallar` runs after the default answers are set and the rows
// inserted, because a case may read the pending lines to choose what to refuse.
struct Caso {
    const char* nombre;
    std::function<void(ServidorAsistenciaPrueba&)> fallar;
    int nuncaTomadas = 0;  // rows the server never takes
};

// The size of this list is the measure of progress: a round has finished a row when its line no
// longer appears here.
QStringList todasPendientes() {
    QStringList r;
    for (const Seccion s : {Seccion::Empleados, Seccion::Huellas, Seccion::Registros})
        r += MilesDeFilas::lineasPendientes(s);
    return r;
}

// The benchmark argument is an index into this list, so a case added here also needs a wider
// DenseRange at the registration below.
const std::vector<Caso>& casos() {
    static const std::vector<Caso> lista = {
        {"sano", [](ServidorAsistenciaPrueba&) {}},
        {"azar_7",
         [](ServidorAsistenciaPrueba& s) {
             TraficoPrueba::fallarSubidasAlAzar(s, 0.5, 7, RespuestaGuion::cortada());
         }},
        {"azar_1",
         [](ServidorAsistenciaPrueba& s) {
             TraficoPrueba::fallarSubidasAlAzar(s, 0.5, 1, RespuestaGuion::cortada());
         }},
        {"azar_2",
         [](ServidorAsistenciaPrueba& s) {
             TraficoPrueba::fallarSubidasAlAzar(s, 0.5, 2, RespuestaGuion::cortada());
         }},
        {"413_sobre_20000",
         [](ServidorAsistenciaPrueba& s) {
             TraficoPrueba::fallarSubidasMayoresQue(s, 20000,
                                                    RespuestaGuion::conEstado(413, "Payload Too Large"));
         }},
        {"100_registros_envenenados",
         [](ServidorAsistenciaPrueba& s) {
             // Picks 100 lines spread evenly over the pending records: with 10,000 of them the
             // indices are 3, 103, 203 and so on up to 9,903. The handler keeps its own copy of
             // the list, since it runs long after this function has returned.
             QStringList venenos;
             const QStringList registros = MilesDeFilas::lineasPendientes(Seccion::Registros);
             for (int i = 0; i < 100; ++i) venenos.append(registros.at(i * registros.size() / 100 + 3));
             s.responderSi(
                 [venenos](const PeticionRecibida& p) {
                     // Handshakes and polls pass untouched, so the client still finds the server
                     // present after a body is cut.
                     if (!TraficoPrueba::esSubida(p)) return false;
                     for (const QString& v : venenos)
                         if (MilesDeFilas::llevaLinea(p.texto(), v)) return true;
                     return false;
                 },
                 RespuestaGuion::cortada());
         },
         100},
    };
    return lista;
}

// Runs rounds until the rows the server takes have left the pending lists, then reports the
// traffic they cost.
void BM_RondasDeSubida(benchmark::State& state) {
    const Caso& caso = casos().at(static_cast<size_t>(state.range(0)));
    state.SetLabel(caso.nombre);
    for (auto _ : state) {
        // Server, installation and rows are built outside the measured time.
        state.PauseTiming();
        ServidorAsistenciaPrueba servidor;
        servidor.responderPorDefecto(RespuestaGuion::ok());
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
                           RespuestaGuion::ok("ATTLOGStamp=900\nOPERLOGStamp=950\nDelay=30\n")
                               .conFecha(ServidorAsistenciaPrueba::fechaHttp(kReloj)));
        OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
        o.servidor = servidor.direccion();
        o.puerto = servidor.puerto();
        InstalacionTemporal instalacion(o);
        VariablesSesion::getInstance().setOffline(false);
        MilesDeFilas::insertar(instalacion, Seccion::Empleados, 2000);
        MilesDeFilas::insertar(instalacion, Seccion::Huellas, 2000);
        MilesDeFilas::insertar(instalacion, Seccion::Registros, 10000);
        const qsizetype filas = todasPendientes().size();
        // Has to follow the inserts: the poisoned case picks its lines from the rows already
        // pending.
        caso.fallar(servidor);
        ClienteConexion cliente;
        SystemDataDAO dao;
        // Runs one round and gives the number of requests it made, as the growth of the server's
        // request list.
        const auto ronda = [&] {
            const size_t antes = servidor.peticiones().size();
            cliente.iniciarConexion();
            // Read after the handshake, which has just stored the server's 900 and 950 in this
            // row, over the stamps that the previous round's pending send may have written.
            const auto fila = dao.obtenerSystemData();
            cliente.ejecutarEnviosPorStamp(fila->getStamp(), fila->getOpStamp());
            cliente.ejecutarEnviosPendientes();
            cliente.consultarComandosAEjecutar();
            cliente.ejecutarComandos();
            cliente.ejecutarEnviosApartados(std::chrono::seconds(10));
            cliente.iniciarConexion();
            return servidor.peticiones().size() - antes;
        };
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        int rondas = 0;
        size_t maximoPorRonda = 0;
        qsizetype quedan = filas;
        // With 100 poisoned records the loop ends at 100 rows left, as waiting for zero would run
        // to the round limit.
        while (quedan > caso.nuncaTomadas && rondas < kRondasMaximas) {
            maximoPorRonda = std::max(maximoPorRonda, ronda());
            ++rondas;
            state.PauseTiming();
            quedan = todasPendientes().size();
            state.ResumeTiming();
        }
        const double segundos = static_cast<double>(t.nsecsElapsed()) / 1e9;
        // Taken before the extra rounds below, so that their requests can be cut from the totals.
        const size_t hastaTodas = servidor.peticiones().size();
        // What each later round spends on rows the server never takes.
        constexpr int kRondasDespues = 5;
        size_t despues = 0;
        if (caso.nuncaTomadas > 0)
            for (int i = 0; i < kRondasDespues; ++i) despues += ronda();

        state.PauseTiming();
        auto peticiones = servidor.peticiones();
        // Drops the requests of the later rounds; what follows describes the way to the last
        // accepted row alone.
        peticiones.resize(hastaTodas);
        std::vector<qsizetype> cuerpos;
        double bytes = 0;
        for (const auto& p : peticiones) {
            if (!TraficoPrueba::esSubida(p)) continue;
            cuerpos.push_back(p.cuerpo.size());
            bytes += static_cast<double>(p.cuerpo.size());
        }
        std::sort(cuerpos.begin(), cuerpos.end());
        state.counters["rows_left"] = static_cast<double>(quedan);
        state.counters["requests"] = static_cast<double>(peticiones.size());
        state.counters["uploads"] = static_cast<double>(cuerpos.size());
        state.counters["bytes_sent"] = bytes;
        // The upper middle for an even count: of four sorted bodies, the third.
        state.counters["median_body"] =
            cuerpos.empty() ? 0.0 : static_cast<double>(cuerpos[cuerpos.size() / 2]);
        state.counters["rounds"] = rondas;
        state.counters["max_per_round"] = static_cast<double>(maximoPorRonda);
        state.counters["seconds"] = segundos;
        if (caso.nuncaTomadas > 0)
            state.counters["per_round_after"] = static_cast<double>(despues) / kRondasDespues;
        state.ResumeTiming();
    }
}
// The rounds until every row the server takes arrived: requests (handshakes and polls
// included), uploads, bytes of the uploads and their median body. For the poisoned records,
// also the requests of each later round.
BENCHMARK(BM_RondasDeSubida)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
