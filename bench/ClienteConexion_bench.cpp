// The protocol client against the local scripted server: the pending send of many attendance
// records (bodies of < 65,536 characters, 100 ms apart, one durable commit per marked row) and the
// execution of many "DATA_PC USER" commands with their replies.

#include "ClienteConexion.h"
#include "InstalacionTemporal.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/VariablesSesion.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A fixed clock, from which the session's times and the dates of the inserted records are derived.
const QDateTime kReloj(QDate(2026, 12, 17), QTime(10, 0, 0));

// The address and port come from a server that already exists, so it must be constructed before
// the installation.
OpcionesInstalacion opciones(const ServidorAsistenciaPrueba& servidor) {
    OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
    o.servidor = servidor.direccion();
    o.puerto = servidor.puerto();
    return o;
}

// The session is one object for the whole process, so each iteration sets these values again and
// does not inherit them from an earlier one.
void prepararSesion() {
    VariablesSesion* s = &VariablesSesion::getInstance();
    s->setOffline(false);
    s->setFechaHoraServidor(kReloj);
    s->setFechaHoraReloj(kReloj);
}

// Seconds per durable commit of one record update, measured on this installation.
double costoCommit(InstalacionTemporal& instalacion, const std::shared_ptr<Empleado>& empleado) {
    // A scratch record, used for the measurement and deleted at the end so that it does not join
    // the pending records that are sent and counted later.
    auto r = instalacion.insertarRegistro(empleado, kReloj, std::nullopt, 0, false);
    constexpr int kVeces = 1000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kVeces; ++i) {
        // Alternates the value so that each update changes the row.
        r->setPendiente(i % 2 == 0);
        PersistenceExecutor::ejecutar(QStringLiteral("update"), r);
    }
    // Nanoseconds to seconds, then per update: 2 s for the 1000 updates gives 0.002.
    const double segundos = static_cast<double>(t.nsecsElapsed()) / 1e9 / kVeces;
    PersistenceExecutor::ejecutar(QStringLiteral("delete"), r);
    return segundos;
}

void BM_EnvioPendientes(benchmark::State& state) {
    const int64_t filas = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        ServidorAsistenciaPrueba servidor;
        servidor.responderPorDefecto(RespuestaGuion::ok());
        InstalacionTemporal instalacion(opciones(servidor));
        prepararSesion();
        auto empleado = instalacion.insertarEmpleado(1234);
        const double commit = costoCommit(instalacion, empleado);
        // One statement generates all the rows, so they are stored in a single transaction. Row i
        // is i seconds after the moment 30 days before kReloj, in milliseconds and in seconds
        // alike; 100,000 rows span about 28 hours and stay in the past. The space in "i % 4"
        // matters: without it QString::arg would take it for a placeholder.
        const QByteArray sql =
            QStringLiteral("INSERT INTO registro_asistencia_local (id_empleado, fecha_hora, stamp, pendiente, tipo) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT %2, %3 + i * 1000, %4 + i, 1, i % 4 FROM n")
                .arg(filas)
                .arg(*empleado->getIdEmpleado())
                .arg(kReloj.addDays(-30).toMSecsSinceEpoch())
                .arg(kReloj.addDays(-30).toMSecsSinceEpoch() / 1000)
                .toUtf8();
        instalacion.ejecutarSql(sql.constData());
        ClienteConexion cliente;
        state.ResumeTiming();

        // This stopwatch holds the send alone and feeds the counters.
        QElapsedTimer t;
        t.start();
        const bool ok = cliente.ejecutarEnviosPendientes();
        const double total = static_cast<double>(t.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        const auto cuerpos = static_cast<double>(servidor.peticiones("POST", "/iclock/cdata").size());
        // The pauses fall between bodies, so five bodies have four pauses, or 0.4 s.
        const double pausas = (cuerpos - 1) * 0.1;
        // The least time the send can take if it commits row by row: with 10,000 rows at 0.2 ms
        // each, 2 s plus the pauses. The ratio below tells how far the real time lies above it.
        const double piso = pausas + static_cast<double>(filas) * commit;
        const auto restantes = RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes();
        // A null list is a failed query and counts as a failure too.
        if (!ok || !restantes || !restantes->isEmpty()) state.SkipWithError("records left pending");
        state.counters["bodies"] = cuerpos;
        state.counters["total_s"] = total;
        state.counters["pauses_s"] = pausas;
        state.counters["commit_ms"] = commit * 1e3;
        state.counters["floor_s"] = piso;
        state.counters["ratio"] = total / piso;
        state.counters["us_per_row"] = total / static_cast<double>(filas) * 1e6;
        state.ResumeTiming();
    }
}
// One iteration, as each one builds a server and an installation anew. Wall-clock time, because
// the pauses and disk waits use no CPU.
BENCHMARK(BM_EnvioPendientes)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ComandosDataPcUser(benchmark::State& state) {
    const int64_t comandos = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        ServidorAsistenciaPrueba servidor;
        servidor.responderPorDefecto(RespuestaGuion::ok());
        QByteArray cola;
        for (int64_t i = 1; i <= comandos; ++i) {
            // One command per line, with fields separated by tabs. The number i serves as command
            // id and PIN, and makes the Rut distinct: the first is 10000001-1.
            cola += "C:" + QByteArray::number(i) + ":DATA_PC USER PIN=" + QByteArray::number(i) +
                    "\tNombre=juan andrés\tApellido=pérez soto\tPri=0\tPasswd=1234\tUsePasswd=1\tRut=" +
                    QByteArray::number(10000000 + i) + "-1\tIsRut=1\tDesk=1\n";
        }
        // A single answer carries the whole queue, so one poll fetches every command.
        servidor.responder("/iclock/getrequest", RespuestaGuion::ok(cola));
        InstalacionTemporal instalacion(opciones(servidor));
        prepararSesion();
        ClienteConexion cliente;
        // The poll stays outside the timing and must bring all the commands, or the rates below
        // would be computed from the wrong count.
        if (cliente.consultarComandosAEjecutar() != comandos) state.SkipWithError("poll failed");
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        cliente.ejecutarComandos();
        const double total = static_cast<double>(t.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        const auto respuestas = static_cast<double>(servidor.peticiones("POST", "/iclock/devicecmd").size());
        if (respuestas != static_cast<double>(comandos)) state.SkipWithError("replies missing");
        // 1000 commands in 4 s give 250 per second and 4 ms per command.
        state.counters["commands_per_s"] = static_cast<double>(comandos) / total;
        state.counters["ms_per_command"] = total / static_cast<double>(comandos) * 1e3;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ComandosDataPcUser)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
