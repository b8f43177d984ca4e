// The hot paths of the local database at growing sizes: n employees with two fingerprints
// each and 10 n attendance records spread over one year.
//
// Two figures are ratios measured in the same run, so that they hold on a busy machine: the
// write executor's "update" against a bare SQLCipher commit of one row on the same file with
// the same pragmas (taken in turns, in one loop, on a copy of the file), and the latest-record finder at 1 M records
// against the same finder at 10 k records.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/BaseDatosUtil.h"
#include "util/Cifrado.h"

namespace {

// Seconds, not milliseconds: the stamp column and the day windows count in seconds, while
// fecha_hora holds milliseconds.
constexpr int64_t kDia = 24 * 3600;
const QDateTime kInicio(QDate(2024, 1, 1), QTime(0, 0));

// One populated installation at a time; the benchmarks are registered grouped by size.
struct Datos {
    int empleados = 0;
    int registros = 0;
    std::unique_ptr<InstalacionTemporal> inst;
};
// Shared by all the benchmarks below, which go through poblar before they touch it. main empties
// it by hand at the end, while the application object still exists; left to static destruction,
// the installation would outlive that object.
Datos datos;

// Leaves the database as it is when the size has not changed, so the benchmarks of one size share
// a single fill. The check looks at the employee count alone: a call with the same employees and
// another number of records would keep the old rows. The callers here pass ten records per
// employee, so the two numbers move together.
void poblar(int empleados, int registros) {
    if (datos.empleados == empleados && datos.inst) return;
    // The old installation goes first. Assigning the new one directly would construct it while the
    // previous one was still alive.
    datos.inst.reset();
    datos.inst = std::make_unique<InstalacionTemporal>();
    datos.empleados = empleados;
    datos.registros = registros;

    // A fixed seed gives every run the same rows, so figures from different runs compare.
    std::mt19937_64 azar(42);
    const QByteArray plantilla(64, '\x5a');
    const QString base64 = QString::fromLatin1(plantilla.toBase64());
    Session s = BaseDatosUtil::getSessionFactory()->openSession();
    // One transaction around all the inserts. Without it each row would be a commit of its own,
    // and the largest size has 1,300,000 rows: 100,000 employees, 200,000 fingerprints and
    // 1,000,000 records.
    s.beginImmediate();
    {
        // The inner blocks end the life of the prepared statements before the commit below.
        Statement e = s.prepare(
            "INSERT INTO empleado (id_empleado, rut, codigo, nombres, apellidos, pendiente, opstamp) "
            "VALUES (?, ?, ?, 'NOMBRE', 'APELLIDO', 0, ?)");
        Statement h = s.prepare(
            "INSERT INTO huella_digital (id_empleado, numero, size, templateByte, templateStr, opstamp, pendiente) "
            "VALUES (?, ?, 64, ?, ?, ?, 0)");
        for (int i = 1; i <= empleados; ++i) {
            // The id and the code are both i. UltimoRegistro depends on this, since it uses random
            // codes as employee ids.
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
        // Both ends are inclusive, so offsets run from 0 to 31,535,999 seconds: 365 full days
        // counted from kInicio. 2024 has 366 days, so its last day gets no records.
        std::uniform_int_distribution<int64_t> cuando(0, 365 * kDia - 1);
        // A terminal stores its clockings as they happen: in time order.
        std::vector<int64_t> momentos(static_cast<size_t>(registros));
        for (auto& m : momentos) m = inicio + cuando(azar);
        std::sort(momentos.begin(), momentos.end());
        for (int i = 0; i < registros; ++i) {
            const int64_t stamp = momentos[static_cast<size_t>(i)];
            // The same moment is stored twice, as milliseconds in fecha_hora and as seconds in
            // stamp. Employees are drawn at random, so ten records each is an average and not a
            // guarantee.
            r.bind(1, int64_t{quien(azar)}).bind(2, stamp * 1000).bind(3, stamp).bind(4, int32_t{i % 2});
            r.run();
        }
    }
    s.commit();
}

// Draws 4096 codes between 1 and the number of employees before the timed loop starts, so that the
// random generator costs nothing inside it. The seed is fixed, so both lookup benchmarks visit the
// same employees in the same order. Callers wrap around the list with a modulo.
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
        // Keeps the compiler from discarding a lookup whose result is not used otherwise.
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
        // Only the id is filled in; the employees are built here, outside the timing, and not read
        // from the database.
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
        // Walks through days 0 to 359 and then starts again, which keeps every window inside the
        // 365 days that have records. The end is the last second of the day: day 0 covers inicio
        // to inicio + 86,399, and day 1 starts at inicio + 86,400.
        const int64_t desde = inicio + (dia++ % 360) * kDia;
        auto l = dao.obtenerRegistrosPorStamp(desde, desde + kDia - 1);
        filas += l ? l->size() : 0;
    }
    // With 1000 employees this should come near 27, which is 10,000 records over 365 days.
    state.counters["filas_por_consulta"] = static_cast<double>(filas) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(filas);  // rows per second
}

void MapaDeHuellas(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    HuellaDigitalDAO dao;
    int64_t filas = 0;
    for (auto _ : state) {
        const auto mapa = dao.obtenerMapIdEmpleadoCantHuellas();
        // Every employee was given two fingerprints, so a map with fewer or more entries than
        // employees means the query or the fill went wrong.
        if (mapa.size() != empleados) state.SkipWithError("mapa incompleto");
        filas += mapa.size();
    }
    state.counters["huellas"] = 2.0 * empleados;
    // Items are map entries, one per employee, and not fingerprints.
    state.SetItemsProcessed(filas);
}

// A bare connection to a copy of the installation's file: the key, the page and cache pragmas, WAL and
// synchronous FULL, as the program's own connections have them; nothing else.
class CommitCrudo {
public:
    CommitCrudo(const QString& ruta, const QString& clave) {
        const QByteArray nombre = ruta.toUtf8();
        const QByteArray k = clave.toUtf8();
        // The order matters, and the chain stops at the first failure with ok left false. The key
        // must come before anything reads the file, and the page size must follow the key but
        // precede the first read. sqlite3_key does not tell whether the key is right; the SELECT
        // on sqlite_master is the first real read and fails if the key or page size does not fit.
        ok = sqlite3_open_v2(nombre.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
             sqlite3_key(db, k.constData(), static_cast<int>(k.size())) == SQLITE_OK &&
             exec(Cifrado::kTamanoPagina) && exec("SELECT count(*) FROM sqlite_master") &&
             exec(Cifrado::kCachePaginas) && exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") &&
             exec("PRAGMA foreign_keys=ON") &&
             sqlite3_prepare_v2(db,
                                "UPDATE registro_asistencia_local SET pendiente = ? "
                                "WHERE id_registro_asistencia_local = ?",
                                -1, &update, nullptr) == SQLITE_OK;
    }
    ~CommitCrudo() {
        // The statement has to be finalized first, because sqlite3_close refuses to close a
        // connection that still has one. Both calls accept null, so this also works after a
        // constructor that stopped halfway.
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
    // One transaction that changes one row.
    bool commit(int64_t id, bool pendiente) {
        if (!exec("BEGIN IMMEDIATE")) return false;
        sqlite3_bind_int(update, 1, pendiente ? 1 : 0);
        sqlite3_bind_int64(update, 2, id);
        // SQLITE_DONE means the statement ran to its end, which is also the case when no row has
        // that id; the caller must pass an existing one.
        const bool hecho = sqlite3_step(update) == SQLITE_DONE;
        // Without the reset, the binds of the next call would be rejected.
        sqlite3_reset(update);
        // A failed update is rolled back so that the next BEGIN does not find a transaction open.
        // The result is then false even if the rollback itself succeeds.
        return exec(hecho ? "COMMIT" : "ROLLBACK") && hecho;
    }
    bool ok = false;

private:
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
};

void UpdateDeUnRegistro(benchmark::State& state, int empleados) {
    poblar(empleados, empleados * 10);
    auto r = RegistroAsistenciaLocalDAO().obtenerRegistroAsistenciaLocal(1);
    // The bare connection writes to a copy of the file beside it: two connections writing one
    // WAL file would throw away each other's page cache at every turn.
    const QString copia = QDir(datos.inst->ruta()).filePath(QStringLiteral("data/crudo.db"));
    {
        Session s = BaseDatosUtil::getSessionFactory()->openSession();
        // Moves what is still in the WAL into the main file, because only that file is copied.
        // Rows left in the WAL would be absent from the copy.
        s.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // QFile::copy does not overwrite, and the library may call this function several times while
    // it looks for a suitable iteration count, so a copy from an earlier call can be there.
    QFile::remove(copia);
    if (!QFile::copy(datos.inst->rutaBase(), copia)) {
        state.SkipWithError("no se pudo copiar la base");
        return;
    }
    CommitCrudo crudo(copia, datos.inst->clave());
    if (!r || !crudo.ok) {
        state.SkipWithError("sin registro o sin conexión directa");
        return;
    }
    using Reloj = std::chrono::steady_clock;
    // Each side has its own stopwatch, since the library's timer covers both commits of a turn
    // together.
    Reloj::duration enEjecutor{}, enCrudo{};
    bool pendiente = false;
    // The two take turns at going first, so that neither always pays the other's checkpoints.
    auto medirEjecutor = [&] {
        const auto t0 = Reloj::now();
        r->setPendiente(pendiente);
        if (!PersistenceExecutor::ejecutar("update", r).ok()) state.SkipWithError("update falló");
        enEjecutor += Reloj::now() - t0;
    };
    auto medirCrudo = [&] {
        const auto t0 = Reloj::now();
        if (!crudo.commit(1, pendiente)) state.SkipWithError("commit directo falló");
        enCrudo += Reloj::now() - t0;
    };
    for (auto _ : state) {
        // The flag flips every turn, so both sides write a changed value each time. It also
        // decides who goes first: the executor on odd turns, the bare connection on even ones.
        pendiente = !pendiente;
        if (pendiente) {
            medirEjecutor();
            medirCrudo();
        } else {
            medirCrudo();
            medirEjecutor();
        }
    }
    const double n = static_cast<double>(state.iterations());
    const double segEjecutor = std::chrono::duration<double>(enEjecutor).count();
    const double segCrudo = std::chrono::duration<double>(enCrudo).count();
    state.counters["ejecutor_commits_s"] = n / segEjecutor;
    state.counters["crudo_commits_s"] = n / segCrudo;
    // Commits per second of the executor over those of the bare connection.
    state.counters["razon_ejecutor_crudo"] = segCrudo / segEjecutor;
    state.SetItemsProcessed(state.iterations());  // both commits of a turn
}

// Keeps the time per operation of every run, to print the ratios at the end.
class Registro : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Leaves out aggregates such as the mean and median of repetitions, and runs that did
            // no iterations.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            const std::string nombre = r.benchmark_name();
            // The time is in the unit of the benchmark. The two runs compared later both use
            // microseconds, so the unit cancels out. A repeated run overwrites the one before it.
            tiempos[nombre] = r.GetAdjustedRealTime();
            for (const auto& [clave, contador] : r.counters) contadores[nombre][clave] = contador.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> tiempos;
    std::map<std::string, std::map<std::string, double>> contadores;
};

// Used both to register the benchmarks and to find their results, so the two cannot drift apart.
// For 1000 employees it gives /empleados:1000/registros:10000.
std::string sufijo(int empleados) {
    return "/empleados:" + std::to_string(empleados) + "/registros:" + std::to_string(empleados * 10);
}

// Works from what the reporter kept. A benchmark left out by a filter has no entry, and its ratio
// is skipped.
void imprimirRazones(const Registro& registro) {
    const auto buscar = [&](const std::string& nombre) -> const double* {
        const auto it = registro.tiempos.find(nombre);
        return it == registro.tiempos.end() ? nullptr : &it->second;
    };
    std::printf("\nRazones (mismo proceso, mismo sistema de archivos):\n");
    const double* chico = buscar("obtenerUltimoRegistroAsistenciaLocal" + sufijo(1000));
    const double* grande = buscar("obtenerUltimoRegistroAsistenciaLocal" + sufijo(100000));
    if (chico && grande && *chico > 0) {
        std::printf("  obtenerUltimoRegistroAsistenciaLocal 1 M / 10 k registros: %.2f (meta: a lo sumo 2)\n",
                    *grande / *chico);
    }
    for (int empleados : {1000, 10000, 100000}) {
        // The library appends /real_time to the name of a benchmark registered with UseRealTime,
        // so the lookup needs it. The finder above is registered without it.
        const auto it = registro.contadores.find("ejecutar_update_un_registro" + sufijo(empleados) + "/real_time");
        if (it == registro.contadores.end()) continue;
        const auto c = it->second;
        std::printf("  update del ejecutor / commit directo, %d registros: %.2f (meta: al menos 0,8; %.0f frente a %.0f "
                    "commits/s)\n",
                    empleados * 10, c.count("razon_ejecutor_crudo") ? c.at("razon_ejecutor_crudo") : 0.0,
                    c.count("ejecutor_commits_s") ? c.at("ejecutor_commits_s") : 0.0,
                    c.count("crudo_commits_s") ? c.at("crudo_commits_s") : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The size is the outer loop so that the benchmarks of one size run one after another and
    // poblar fills the database once per size.
    for (int empleados : {1000, 10000, 100000}) {
        const std::string sufijo = ::sufijo(empleados);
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
    Registro registro;
    benchmark::RunSpecifiedBenchmarks(&registro);
    imprimirRazones(registro);
    datos.inst.reset();
    benchmark::Shutdown();
    return 0;
}
