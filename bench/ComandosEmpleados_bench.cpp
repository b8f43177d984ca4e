// Server commands at a small and at a big terminal: "DATA_PC USER" updates of existing employees
// (1.5 fingers each) served one per poll or 50 per poll, each poll followed by the execution of
// what it brought, through the real HTTP stack against the scripted server, with the session's
// fingerprints loaded as at the clocking screen. Counters: commands per second (polls back to
// back, and with the 1 s the terminal waits between command cycles added), the time from a
// poll's reply to the first command's reply (mean and largest, as the server sees them), the
// mean time of a poll, and the process's peak RSS from before the first poll on (the first run
// builds what a run needs).
//
// Each configuration is best run in a process of its own (--benchmark_filter), so that what
// an earlier one left allocated does not count in the next one's peak.

#include "ClienteConexion.h"
#include "InstalacionTemporal.h"
#include "LibroComandos.h"
#include "PulsacionLector.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/HuellaDigitalDAO.h"
#include "util/VariablesSesion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

const QDateTime kReloj(QDate(2026, 12, 17), QTime(10, 0, 0));
constexpr int kCodigoBase = 1000;
// Distinct fingers the stored templates cycle through (a press each is synthesised, so few).
constexpr int kDedos = 64;

OpcionesInstalacion opciones(const ServidorAsistenciaPrueba& servidor) {
    OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
    o.servidor = servidor.direccion();
    o.puerto = servidor.puerto();
    return o;
}

// `empleados` employees with codes from kCodigoBase + 1; finger 0 for every one and finger 1 for
// every second one.
bool poblar(InstalacionTemporal& instalacion, int empleados) {
    instalacion.ejecutarSql(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO empleado (rut, codigo, clave_registro, nombres, apellidos, opstamp, pendiente, "
            "nuevo) SELECT 'P' || i, %2 + i, '1111', 'Nombre ' || i, 'Apellido', 1000, 0, 0 FROM n")
            .arg(empleados)
            .arg(kCodigoBase)
            .toUtf8()
            .constData());
    std::vector<std::string> nombres;
    for (int i = 0; i < kDedos; ++i) nombres.push_back("banco-" + std::to_string(i));
    const std::vector<QByteArray> dedos = PulsacionLector::plantillas(nombres);
    if (static_cast<int>(dedos.size()) != kDedos) return false;
    // The first employees' finger 0 through the write executor; the rest copy those rows.
    for (int i = 0; i < kDedos; ++i) {
        auto e = std::make_shared<Empleado>();
        e->setIdEmpleado(i + 1);
        e->setCodigo(kCodigoBase + 1 + i);
        instalacion.insertarHuella(e, 0, dedos[static_cast<size_t>(i)]);
    }
    instalacion.ejecutarSql(
        QStringLiteral(
            "INSERT INTO huella_digital (id_empleado, numero, size, templateByte, templateStr, opstamp, "
            "pendiente) SELECT e.id_empleado, d.numero, s.size, s.templateByte, s.templateStr, 1000, 0 "
            "FROM empleado e JOIN (SELECT 0 AS numero UNION ALL SELECT 1) d "
            "JOIN huella_digital s ON s.id_huella_digital = 1 + (e.id_empleado + d.numero) % %1 "
            "WHERE (d.numero = 0 AND e.id_empleado > %1) OR (d.numero = 1 AND e.id_empleado % 2 = 0)")
            .arg(kDedos)
            .toUtf8()
            .constData());
    return HuellaDigitalDAO().obtenerCantidadHuellas() == empleados + empleados / 2;
}

// Commands served `porSondeo` a poll, then "OK"; when each poll was answered and when each
// reply arrived.
class ColaComandos {
public:
    ColaComandos(ServidorAsistenciaPrueba& servidor, int porSondeo) : estado_(std::make_shared<Estado>()) {
        servidor.responderCon(
            [estado = estado_, porSondeo](const PeticionRecibida& p) -> std::optional<RespuestaGuion> {
                std::lock_guard lock(estado->mutex);
                if (p.ruta == QLatin1String("/iclock/devicecmd")) {
                    estado->respuestas.push_back(Reloj::now());
                    return RespuestaGuion::ok("OK");
                }
                if (p.ruta != QLatin1String("/iclock/getrequest")) return std::nullopt;
                QByteArray cuerpo;
                for (int i = 0; i < porSondeo && !estado->cola.empty(); ++i) {
                    cuerpo += estado->cola.front();
                    estado->cola.pop_front();
                }
                if (cuerpo.isEmpty()) return RespuestaGuion::ok("OK");
                estado->sondeos.push_back(Reloj::now());
                return RespuestaGuion::ok(cuerpo);
            });
    }

    void agregar(QByteArray linea) {
        std::lock_guard lock(estado_->mutex);
        estado_->cola.push_back(std::move(linea));
    }
    bool vacia() const {
        std::lock_guard lock(estado_->mutex);
        return estado_->cola.empty();
    }
    size_t respuestas() const {
        std::lock_guard lock(estado_->mutex);
        return estado_->respuestas.size();
    }
    // From each poll that served commands to the first reply after it, in seconds.
    std::vector<double> hastaPrimeraRespuesta() const {
        std::lock_guard lock(estado_->mutex);
        std::vector<double> r;
        for (const auto& s : estado_->sondeos) {
            const auto p = std::lower_bound(estado_->respuestas.begin(), estado_->respuestas.end(), s);
            if (p != estado_->respuestas.end()) r.push_back(std::chrono::duration<double>(*p - s).count());
        }
        return r;
    }
    void olvidarTiempos() {
        std::lock_guard lock(estado_->mutex);
        estado_->sondeos.clear();
        estado_->respuestas.clear();
    }

private:
    struct Estado {
        mutable std::mutex mutex;
        std::deque<QByteArray> cola;
        std::vector<Reloj::time_point> sondeos;
        std::vector<Reloj::time_point> respuestas;
    };
    std::shared_ptr<Estado> estado_;
};

QByteArray comandoUsuario(int id, int codigo) {
    return "C:" + QByteArray::number(id) + ":DATA_PC USER PIN=" + QByteArray::number(codigo) +
           "\tNombre=Nombre " + QByteArray::number(id) +
           "\tApellido=Actualizado\tPri=0\tPasswd=2222\tUsePasswd=1" + "\tRut=P" +
           QByteArray::number(codigo) + "\tIsRut=0\tDesk=1\n";
}

// The peak resident size (VmHWM) in megabytes, and its reset to the present size.
double picoRssMb() {
    std::ifstream estado("/proc/self/status");
    std::string linea;
    while (std::getline(estado, linea)) {
        if (linea.rfind("VmHWM:", 0) == 0) return std::stod(linea.substr(6)) / 1024.0;
    }
    return 0.0;
}
void reiniciarPicoRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Arguments: employees, commands per poll, commands timed.
void BM_ComandosUsuario(benchmark::State& state) {
    const int empleados = static_cast<int>(state.range(0));
    const int porSondeo = static_cast<int>(state.range(1));
    const int comandos = static_cast<int>(state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        ServidorAsistenciaPrueba servidor;
        servidor.responderPorDefecto(RespuestaGuion::ok());
        ColaComandos cola(servidor, porSondeo);
        InstalacionTemporal instalacion(opciones(servidor));
        LibroComandos::delProceso()->olvidar();
        VariablesSesion& sesion = VariablesSesion::getInstance();
        sesion.setOffline(false);
        sesion.setFechaHoraServidor(kReloj);
        sesion.setFechaHoraReloj(kReloj);
        if (!poblar(instalacion, empleados)) {
            state.SkipWithError("the installation was not filled");
            break;
        }
        sesion.iniciarSesion();
        ClienteConexion cliente;
        reiniciarPicoRss();
        // A first poll with one command: whatever the first run of the process prepares.
        int id = 1;
        cola.agregar(comandoUsuario(id++, kCodigoBase + 1));
        const auto primera = Reloj::now();
        cliente.consultarComandosAEjecutar();
        cliente.ejecutarComandos();
        const double primeraS = std::chrono::duration<double>(Reloj::now() - primera).count();
        cola.olvidarTiempos();
        for (int i = 0; i < comandos; ++i) {
            // Spread over the table.
            const int codigo =
                kCodigoBase + 1 + static_cast<int>((static_cast<int64_t>(i) * 7919 + 13) % empleados);
            cola.agregar(comandoUsuario(id++, codigo));
        }
        state.ResumeTiming();

        const auto inicio = Reloj::now();
        double sondeos = 0.0;
        int ciclos = 0;
        while (!cola.vacia()) {
            const auto antes = Reloj::now();
            cliente.consultarComandosAEjecutar();
            sondeos += std::chrono::duration<double>(Reloj::now() - antes).count();
            cliente.ejecutarComandos();
            ++ciclos;
        }
        const double total = std::chrono::duration<double>(Reloj::now() - inicio).count();

        state.PauseTiming();
        if (cola.respuestas() != static_cast<size_t>(comandos)) state.SkipWithError("replies missing");
        const std::vector<double> esperas = cola.hastaPrimeraRespuesta();
        double suma = 0.0, maximo = 0.0;
        for (double e : esperas) {
            suma += e;
            maximo = std::max(maximo, e);
        }
        state.counters["commands_per_s"] = comandos / total;
        // The terminal waits 1 s after each command cycle before it polls again.
        state.counters["commands_per_s_1s_cycles"] = comandos / (total + ciclos * 1.0);
        state.counters["first_reply_ms"] =
            esperas.empty() ? 0.0 : suma / static_cast<double>(esperas.size()) * 1e3;
        state.counters["first_reply_max_ms"] = maximo * 1e3;
        state.counters["poll_ms"] = ciclos == 0 ? 0.0 : sondeos / ciclos * 1e3;
        state.counters["first_run_s"] = primeraS;
        state.counters["peak_rss_mb"] = picoRssMb();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ComandosUsuario)
    ->ArgNames({"employees", "per_poll", "commands"})
    ->Args({1000, 1, 50})
    ->Args({1000, 50, 500})
    ->Args({100000, 1, 50})
    ->Args({100000, 50, 500})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
