// Template cache of the reader library: identification of one template against 1 k,
// 10 k and 100 k cached templates, and loading 100 k templates.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lector_huellas.h"

namespace {

using Plantilla = std::array<uint8_t, LHD_TEMPLATE_MAX>;

// The reader library, loaded at run time. The pointer types come from the declarations in the
// header, so a call with the wrong arguments fails to compile. The handle is not closed, which
// keeps the pointers valid until the process ends.
struct Biblioteca {
    void* h = nullptr;
    template <typename F>
    F resolver(const char* nombre) {
        auto f = reinterpret_cast<F>(dlsym(h, nombre));
        if (f == nullptr) {
            std::fprintf(stderr, "falta %s\n", nombre);
            std::exit(1);
        }
        return f;
    }
    decltype(&lhd_Init) Init;
    decltype(&lhd_OpenDevice) OpenDevice;
    decltype(&lhd_AcquireFingerprint) AcquireFingerprint;
    decltype(&lhd_Configure) Configure;
    decltype(&lhd_DBInit) DBInit;
    decltype(&lhd_DBFree) DBFree;
    decltype(&lhd_DBAdd) DBAdd;
    decltype(&lhd_DBIdentify) DBIdentify;

    Biblioteca() {
        const char* dir = std::getenv("TERMINAL_BINARY_DIR");
        const std::string ruta = std::string(dir ? dir : "build") + "/lib/libfpreader.so";
        // RTLD_NOW binds the library's functions at load, so an unresolved one shows here and no
        // binding cost falls in the measurements; RTLD_LOCAL keeps its symbols out of later
        // lookups by other libraries.
        h = dlopen(ruta.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            std::fprintf(stderr, "no se cargó %s: %s (TERMINAL_BINARY_DIR)\n", ruta.c_str(), dlerror());
            std::exit(1);
        }
        Init = resolver<decltype(Init)>("lhd_Init");
        OpenDevice = resolver<decltype(OpenDevice)>("lhd_OpenDevice");
        AcquireFingerprint = resolver<decltype(AcquireFingerprint)>("lhd_AcquireFingerprint");
        Configure = resolver<decltype(Configure)>("lhd_Configure");
        DBInit = resolver<decltype(DBInit)>("lhd_DBInit");
        DBFree = resolver<decltype(DBFree)>("lhd_DBFree");
        DBAdd = resolver<decltype(DBAdd)>("lhd_DBAdd");
        DBIdentify = resolver<decltype(DBIdentify)>("lhd_DBIdentify");
    }
};

// Loaded on the first call and shared by both benchmarks.
Biblioteca& lib() {
    static Biblioteca b;
    return b;
}

// Real presses of kDedos different fingers (one image each is synthesised, so they are
// few); the cache is filled by cycling through them under distinct ids. Identification
// scans every template whatever they hold.
constexpr int kDedos = 256;

struct Muestras {
    std::vector<Plantilla> cacheadas;
    Plantilla desconocida{};  // a finger that is in no cache: a full scan with no match
};

// Made once, on the first call, and kept for both benchmarks; that call pays for all the synthesis
// and must therefore fall outside a measured loop.
const Muestras& muestras() {
    static Muestras m = [] {
        namespace fs = std::filesystem;
        auto& L = lib();
        // The process id keeps two simultaneous runs from writing to the same press file.
        const fs::path spool = fs::temp_directory_path() / ("lhd-bench-" + std::to_string(::getpid()));
        fs::create_directories(spool);
        L.Configure("spool", spool.c_str());
        L.Init();
        const int64_t d = L.OpenDevice(0);
        std::vector<uint8_t> imagen(1 << 20);
        auto leer = [&](const std::string& dedo) {
            // The temporary stream closes at the end of this statement, so the press is written
            // out before AcquireFingerprint is called.
            std::ofstream(spool / "p.press") << dedo << "\n";
            Plantilla t{};
            int32_t n[1] = {LHD_TEMPLATE_MAX};
            if (L.AcquireFingerprint(d, imagen.data(), t.data(), n) != LHD_OK) std::exit(1);
            return t;
        };
        Muestras r;
        for (int i = 0; i < kDedos; ++i) r.cacheadas.push_back(leer("empleado-" + std::to_string(i)));
        // A name outside "empleado-0" to "empleado-255", the ones in the cache.
        r.desconocida = leer("visitante");
        fs::remove_all(spool);
        return r;
    }();
    return m;
}

// Ids run from 1 to n and templates repeat every 256: ids 1 and 257 hold the same one. Returns the
// handle it was given, so it can wrap DBInit.
int64_t llenar(int64_t cache, int n) {
    const auto& m = muestras();
    for (int i = 0; i < n; ++i) lib().DBAdd(cache, i + 1, m.cacheadas[static_cast<size_t>(i % kDedos)].data());
    return cache;
}

// The cache is filled and the samples made before the loop, so the time is that of identification
// alone.
void BM_DBIdentify(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& L = lib();
    const int64_t cache = llenar(L.DBInit(), n);
    const Plantilla& consulta = muestras().desconocida;
    int32_t id[1], puntaje[1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(L.DBIdentify(cache, consulta.data(), id, puntaje));
    }
    L.DBFree(cache);
    // A rate turned over gives seconds per template: 1,000 templates scanned in 2 ms show as 2 µs.
    // Comparable values at the three sizes mean the cost grows linearly.
    state.counters["por_plantilla"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate |
                                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_DBIdentify)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DBAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& L = lib();
    // Makes the samples now; otherwise the first timed fill would include their synthesis.
    muestras();
    for (auto _ : state) {
        // Creating and freeing the cache stay out of the time, and each iteration starts from a
        // new one.
        state.PauseTiming();
        const int64_t cache = L.DBInit();
        state.ResumeTiming();
        llenar(cache, n);
        state.PauseTiming();
        L.DBFree(cache);
        state.ResumeTiming();
    }
    state.counters["por_plantilla"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate |
                                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_DBAdd)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies this program's main.
BENCHMARK_MAIN();
