// Sorting the saved-records browser: its real model and filtered, sorted view over n records of
// 3,000 employees spread over one year, newest first as the query gives them. Each run sorts a
// fresh view of a fresh list, as the first click on a column header after a search does.
//
// The figure that counts is the ratio of a sort by "Fecha" to a sort by "Código" of 200,000
// records, taken in turns in one loop so that it holds on a busy machine. The old rule (both
// texts read back as dates in every comparison) is measured at the small sizes only.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FiltroFechasPorTextos.h"
#include "bean/Empleado.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "registrosasistencia/RegistrosGuardadosModelo.h"

namespace {

using M = RegistrosGuardadosModelo;
using Cronometro = std::chrono::steady_clock;

constexpr int kEmpleados = 3000;
constexpr int kGrande = 200'000;
const QDateTime kInicio(QDate(2024, 1, 1), QTime(0, 0));

M::Lista registros(int n) {
    std::mt19937_64 azar(42);
    std::vector<std::shared_ptr<Empleado>> empleados;
    for (int i = 1; i <= kEmpleados; ++i) {
        auto e = std::make_shared<Empleado>();
        e->setCodigo(i);
        e->setRut(QString::number(i));
        e->setNombres(QStringLiteral("NOMBRE"));
        e->setApellidos(QStringLiteral("APELLIDO"));
        empleados.push_back(e);
    }
    std::uniform_int_distribution<int> quien(0, kEmpleados - 1);
    std::uniform_int_distribution<int64_t> cuando(0, 365LL * 24 * 3600 * 1000 - 1);
    std::vector<int64_t> momentos(static_cast<size_t>(n));
    for (auto& m : momentos) m = kInicio.toMSecsSinceEpoch() + cuando(azar);
    std::sort(momentos.begin(), momentos.end(), std::greater<>());
    M::Lista lista;
    lista.reserve(n);
    for (int64_t m : momentos) {
        auto r = std::make_shared<RegistroAsistenciaLocal>();
        r->setEmpleado(empleados[static_cast<size_t>(quien(azar))]);
        r->setFechaHora(QDateTime::fromMSecsSinceEpoch(m));
        r->setTipo(static_cast<int32_t>(m % 2));
        lista.append(r);
    }
    return lista;
}

const M::Lista& lista(int n) {
    static std::map<int, M::Lista> hechas;
    auto& l = hechas[n];
    if (l.isEmpty()) l = registros(n);
    return l;
}

// One sort of a fresh view over a fresh copy of the list; only the sort is timed.
template <class Vista = RegistrosGuardadosFiltro>
Cronometro::duration ordenar(const M::Lista& filas, int columna) {
    M modelo;
    Vista vista;
    vista.setSourceModel(&modelo);
    modelo.setRegistros(filas);
    benchmark::DoNotOptimize(vista.rowCount());
    const auto inicio = Cronometro::now();
    vista.sort(columna, Qt::AscendingOrder);
    benchmark::DoNotOptimize(vista.index(0, columna).data());
    return Cronometro::now() - inicio;
}

template <class Vista>
void Ordenar(benchmark::State& state, int columna) {
    const M::Lista& filas = lista(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(std::chrono::duration<double>(ordenar<Vista>(filas, columna)).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PorCodigo(benchmark::State& state) {
    Ordenar<RegistrosGuardadosFiltro>(state, M::Codigo);
}
void PorFecha(benchmark::State& state) {
    Ordenar<RegistrosGuardadosFiltro>(state, M::Fecha);
}
void PorFechaLeyendoTextos(benchmark::State& state) {
    Ordenar<FiltroFechasPorTextos>(state, M::Fecha);
}

// A sort by code and one by date in turns, so both see the same machine.
void FechaFrenteACodigo(benchmark::State& state) {
    const M::Lista& filas = lista(static_cast<int>(state.range(0)));
    Cronometro::duration codigo{}, fecha{};
    for (auto _ : state) {
        const auto c = ordenar(filas, M::Codigo);
        const auto f = ordenar(filas, M::Fecha);
        codigo += c;
        fecha += f;
        state.SetIterationTime(std::chrono::duration<double>(c + f).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["codigo_ms"] = std::chrono::duration<double, std::milli>(codigo).count() / n;
    state.counters["fecha_ms"] = std::chrono::duration<double, std::milli>(fecha).count() / n;
    state.counters["razon_fecha_codigo"] =
        std::chrono::duration<double>(fecha).count() / std::chrono::duration<double>(codigo).count();
}

// Keeps the counters of every run, to print the ratio at the end.
class Registro : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            for (const auto& [clave, contador] : r.counters)
                contadores[r.benchmark_name()][clave] = contador.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<std::string, double>> contadores;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto registrar = [](const char* nombre, void (*f)(benchmark::State&), std::vector<int> tamanos) {
        auto* b = benchmark::RegisterBenchmark(nombre, f)
                      ->ArgName("filas")
                      ->Unit(benchmark::kMillisecond)
                      ->UseManualTime();
        for (int n : tamanos) b->Arg(n);
        return b;
    };
    registrar("ordenar_por_codigo", PorCodigo, {1000, 10'000, kGrande});
    registrar("ordenar_por_fecha", PorFecha, {1000, 10'000, kGrande});
    // About 45 s a sort at 200,000 records: only the small sizes.
    registrar("ordenar_por_fecha_leyendo_textos", PorFechaLeyendoTextos, {1000, 10'000});
    registrar("fecha_frente_a_codigo", FechaFrenteACodigo, {kGrande})->Iterations(10);
    Registro registro;
    benchmark::RunSpecifiedBenchmarks(&registro);

    for (const auto& [nombre, c] : registro.contadores) {
        if (nombre.rfind("fecha_frente_a_codigo/", 0) != 0) continue;
        std::printf(
            "\nOrdenar por Fecha / por Código, %d registros: %.2f (meta: a lo sumo 3; %.0f ms frente a %.0f "
            "ms)\n",
            kGrande, c.at("razon_fecha_codigo"), c.at("fecha_ms"), c.at("codigo_ms"));
    }
    benchmark::Shutdown();
    return 0;
}
