// The hot paths of the local database at growing sizes: n employees with two fingerprints
// each and 10 n attendance records spread over one year.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <memory>
#include <algorithm>
#include <random>
#include <vector>

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/BaseDatosUtil.h"

namespace {

constexpr int64_t kDia = 24 * 3600;
const QDateTime kInicio(QDate(2024, 1, 1), QTime(0, 0));

// One populated installation at a time; the benchmarks are registered grouped by size.
struct Datos {
    int empleados = 0;
    int registros = 0;
    std::unique_ptr<InstalacionTemporal> inst;
};
Datos datos;

void poblar(int empleados, int registros) {
    if (datos.empleados == empleados && datos.inst) return;
    datos.inst.reset();
    datos.inst = std::make_unique<InstalacionTemporal>();
    datos.empleados = empleados;
    datos.registros = registros;

    std::mt19937_64 azar(42);
    const QByteArray plantilla(64, '\x5a');
    const QString base64 = QString::fromLatin1(plantilla.toBase64());
    Session s = BaseDatosUtil::getSessionFactory()->openSession();
    s.beginImmediate();
    {
        Statement e = s.prepare(
            "INSERT INTO empleado (id_empleado, rut, codigo, nombres, apellidos, pendiente, opstamp) "
            "VALUES (?, ?, ?, 'NOMBRE', 'APELLIDO', 0, ?)");
        Statement h = s.prepare(
            "INSERT INTO huella_digital (id_empleado, numero, size, templateByte, templateStr, opstamp, pendiente) "
            "VALUES (?, ?, 64, ?, ?, ?, 0)");
        for (int i = 1; i <= empleados; ++i) {
            e.bind(1, int64_t{i}).bind(2, QString::number(i)).bind(3, int32_t{i}).bind(4, int64_t{1000});
            e.run();
            for (int n = 0; n < 2; ++n) {
                h.bind(1, int64_t{i}).bind(2, int32_t{n}).bind(3, plantilla).bind(4, base64).bind(5, int64_t{1000});
                h.run();
            }
        }
    }
    {
        Statement r = s.prepare(
            "INSERT INTO registro_asistencia_local (id_empleado, fecha_hora, stamp, pendiente, tipo) "
            "VALUES (?, ?, ?, 0, ?)");
        const int64_t inicio = kInicio.toMSecsSinceEpoch() / 1000;
        std::uniform_int_distribution<int> quien(1, empleados);
        std::uniform_int_distribution<int64_t> cuando(0, 365 * kDia - 1);
        // A terminal stores its clockings as they happen: in time order.
        std::vector<int64_t> momentos(static_cast<size_t>(registros));
        for (auto& m : momentos) m = inicio + cuando(azar);
        std::sort(momentos.begin(), momentos.end());
        for (int i = 0; i < registros; ++i) {
            const int64_t stamp = momentos[static_cast<size_t>(i)];
            r.bind(1, int64_t{quien(azar)}).bind(2, stamp * 1000).bind(3, stamp).bind(4, int32_t{i % 2});
            r.run();
        }
    }
    s.commit();
}

std::vector<int32_t> codigosAlAzar(int empleados) {
    std::mt19937 azar(7);
    std::uniform_int_distribution<int32_t> d(1, empleados);
    std::vector<int32_t> v(4096);
    for (auto& c : v) c = d(azar);
    return v;
}

void PorCodigo(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    EmpleadoDAO dao;
    const auto codigos = codigosAlAzar(empleados);
    size_t i = 0;
    for (auto _ : state) {
        auto e = dao.obtenerEmpleadoPorCodigo(codigos[i++ % codigos.size()]);
        if (!e || !e->getIdEmpleado()) state.SkipWithError("empleado no encontrado");
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations());
}

void UltimoRegistro(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    RegistroAsistenciaLocalDAO dao;
    std::vector<std::shared_ptr<Empleado>> quienes;
    for (int32_t c : codigosAlAzar(empleados)) {
        auto e = std::make_shared<Empleado>();
        e->setIdEmpleado(c);
        quienes.push_back(e);
    }
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dao.obtenerUltimoRegistroAsistenciaLocal(quienes[i++ % quienes.size()]));
    state.SetItemsProcessed(state.iterations());
}

void RegistrosDeUnDia(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    RegistroAsistenciaLocalDAO dao;
    const int64_t inicio = kInicio.toMSecsSinceEpoch() / 1000;
    int64_t filas = 0;
    int dia = 0;
    for (auto _ : state) {
        const int64_t desde = inicio + (dia++ % 360) * kDia;
        auto l = dao.obtenerRegistrosPorStamp(desde, desde + kDia - 1);
        filas += l ? l->size() : 0;
    }
    state.counters["filas_por_consulta"] = static_cast<double>(filas) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(filas);  // rows per second
}

void MapaDeHuellas(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    HuellaDigitalDAO dao;
    int64_t filas = 0;
    for (auto _ : state) {
        const auto mapa = dao.obtenerMapIdEmpleadoCantHuellas();
        if (mapa.size() != empleados) state.SkipWithError("mapa incompleto");
        filas += mapa.size();
    }
    state.counters["huellas"] = 2.0 * empleados;
    state.SetItemsProcessed(filas);
}

void UpdateDeUnRegistro(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    auto r = RegistroAsistenciaLocalDAO().obtenerRegistroAsistenciaLocal(1);
    if (!r) {
        state.SkipWithError("sin registro");
        return;
    }
    bool pendiente = false;
    for (auto _ : state) {
        r->setPendiente(pendiente = !pendiente);
        if (!PersistenceExecutor::ejecutar("update", r).ok()) state.SkipWithError("update falló");
    }
    state.SetItemsProcessed(state.iterations());  // commits per second
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int empleados : {1000, 10000, 100000}) {
        const std::string sufijo = "/empleados:" + std::to_string(empleados) + "/registros:" + std::to_string(empleados * 10);
        benchmark::RegisterBenchmark(("obtenerEmpleadoPorCodigo" + sufijo).c_str(), PorCodigo, empleados)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("obtenerUltimoRegistroAsistenciaLocal" + sufijo).c_str(), UltimoRegistro,
                                     empleados)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("obtenerRegistrosPorStamp_un_dia" + sufijo).c_str(), RegistrosDeUnDia,
                                     empleados)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("obtenerMapIdEmpleadoCantHuellas" + sufijo).c_str(), MapaDeHuellas, empleados)
            ->Unit(benchmark::kMillisecond);
        // Commits wait for the disk: count them by the wall clock.
        benchmark::RegisterBenchmark(("ejecutar_update_un_registro" + sufijo).c_str(), UpdateDeUnRegistro, empleados)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    datos.inst.reset();
    benchmark::Shutdown();
    return 0;
}
