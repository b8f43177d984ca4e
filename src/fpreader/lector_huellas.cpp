// Entry points of the reader library, driving the simulated device.
#define LHD_BUILDING_LIBRARY
#include "lector_huellas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "Base64.h"
#include "Cache.h"
#include "ImagenHuella.h"
#include "Plantilla.h"
#include "Spool.h"

namespace {

using namespace lector;

// Ties a key that lhd_Configure accepts to the environment variable that lhd_Init reads for it.
struct Ajuste {
    const char* clave;
    const char* variable;
};
// Doubles as the list of allowed keys: lhd_Configure refuses a key that has no row here, and
// lhd_Init reads just these variables.
constexpr Ajuste kAjustes[] = {
    {"spool", "LHD_SPOOL"},
    {"noDevice", "LHD_NO_DEVICE"},
    {"readFailureEvery", "LHD_READ_FAILURE_EVERY"},
    {"debug", "LHD_DEBUG"},
};
constexpr const char* kSpoolPorDefecto = "spool";
constexpr const char* kSerie = "LHD-SIM-0001";
// Once full, the log drops its oldest entry for each new one. Reading it whole then takes 4096 x 8
// = 32768 bytes.
constexpr size_t kMaximoRegistro = 4096;
// The marks fill the top 16 bits of a handle, so a device and a cache cannot share one although a
// single counter numbers both (while it stays below 2^48), and no handle is 0.
constexpr int64_t kMarcaDispositivo = int64_t{0x4456} << 48;
constexpr int64_t kMarcaCache = int64_t{0x4342} << 48;

// Exact, lower-case comparison: "TRUE" counts as off, and so does the empty string that ajuste()
// gives for a missing setting.
bool verdadero(const std::string& v) {
    return v == "1" || v == "true" || v == "yes" || v == "on" || v == "si" || v == "sí";
}

// Puts the least significant byte first whatever the host's own order: 300 becomes 2C 01 00 00.
void ponerEntero(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

const char* nombreParametro(int32_t codigo) {
    switch (codigo) {
        case LHD_PARAM_GREEN_LIGHT: return "luz verde";
        case LHD_PARAM_RED_LIGHT: return "luz roja";
        default: return "pitido";
    }
}

// State of the whole process, reached through biblioteca(). bloqueo guards settings, device and
// counters, bloqueoCaches just the map of caches; neither is held while a cache is searched.
class Biblioteca {
public:
    std::mutex bloqueo;
    bool iniciada = false;
    // Values from lhd_Configure. They outlive lhd_Init and lhd_Terminate, whereas entorno is
    // rebuilt at each lhd_Init.
    std::map<std::string, std::string> configurado;
    std::map<std::string, std::string> entorno;

    int64_t dispositivo = 0;
    int64_t abiertoDesde = 0;  // presses made before the device was opened never count
    int32_t verde = 0, rojo = 0, pitido = 0;
    // Changes of lights and beeper as (code, 0 or 1), oldest first. Closing the device keeps them;
    // writing LHD_PARAM_SIM_LOG empties the list.
    std::deque<std::pair<int32_t, int32_t>> registro;
    uint64_t pulsaciones = 0;        // every press read by this process: seeds its noise
    uint64_t pulsacionesSesion = 0;  // presses since lhd_Init: for the failure setting
    uint64_t semilla = 0;
    // Never reset, so a handle kept from before a close does not match the one the next opening
    // gives.
    int64_t contador = 0;

    std::mutex bloqueoCaches;
    std::unordered_map<int64_t, std::shared_ptr<Cache>> caches;

    // With bloqueo held.
    std::string ajuste(const std::string& clave) const {
        // A configured value wins over the environment even when it is empty; only erasing the key
        // lets the environment's value through again.
        if (auto it = configurado.find(clave); it != configurado.end()) return it->second;
        if (auto it = entorno.find(clave); it != entorno.end()) return it->second;
        return {};
    }
    bool depurar() const { return verdadero(ajuste("debug")); }
    bool abierto(int64_t d) const { return iniciada && d != 0 && d == dispositivo; }

    // Hands out shared ownership: if another thread calls lhd_DBFree meanwhile, the map loses its
    // entry but the cache lives until the running call lets go of it. An unknown handle gives
    // null.
    std::shared_ptr<Cache> cache(int64_t handle) {
        if (handle == 0) return nullptr;
        std::lock_guard lock(bloqueoCaches);
        const auto it = caches.find(handle);
        return it == caches.end() ? nullptr : it->second;
    }
};

// Never destroyed: callers may still close their reader from their own static
// destructors at exit.
Biblioteca& biblioteca() {
    static Biblioteca* b = new Biblioteca;
    return *b;
}

// No exception may cross the C boundary.
template <typename R, typename F>
R protegido(R siFalla, F f) noexcept {
    try {
        return f();
    } catch (...) {
        // The fallback is 0 in the functions that return a handle and LHD_ERR_FAILED in the rest,
        // so running out of memory reaches a C caller as an ordinary failure.
        return siFalla;
    }
}

}  // namespace

extern "C" {

// Works before lhd_Init, as it touches nothing but configurado. A null value removes the setting.
LHD_API int32_t lhd_Configure(const char* key, const char* value) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        if (key == nullptr) return LHD_ERR_INVALID_PARAM;
        bool conocida = false;
        for (const auto& a : kAjustes) conocida = conocida || std::strcmp(a.clave, key) == 0;
        if (!conocida) return LHD_ERR_INVALID_PARAM;
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (value == nullptr) {
            b.configurado.erase(key);
        } else {
            b.configurado[key] = value;
        }
        return LHD_OK;
    });
}

// May be called again: it rereads the environment, where an empty variable counts as unset, and
// restarts the session's press count, but leaves an open device, the configured values and the
// caches alone.
LHD_API int32_t lhd_Init(void) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        b.entorno.clear();
        for (const auto& a : kAjustes) {
            if (const char* v = std::getenv(a.variable); v != nullptr && *v != '\0') b.entorno[a.clave] = v;
        }
        // Two 32-bit draws make the seed. It is kept for later calls while pulsaciones goes on
        // counting, so a new session does not repeat the noise of an earlier one.
        if (b.semilla == 0) b.semilla = (static_cast<uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
        b.pulsacionesSesion = 0;
        b.iniciada = true;
        return LHD_OK;
    });
}

// The device's handle is refused from here on. Caches stay usable, because the lhd_DB functions do
// not look at iniciada.
LHD_API int32_t lhd_Terminate(void) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        b.dispositivo = 0;
        b.verde = b.rojo = b.pitido = 0;
        b.iniciada = false;
        return LHD_OK;
    });
}

LHD_API int32_t lhd_GetDeviceCount(void) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (!b.iniciada) return LHD_ERR_NOT_INITIALIZED;
        return verdadero(b.ajuste("noDevice")) ? 0 : 1;
    });
}

LHD_API int64_t lhd_OpenDevice(int32_t index) {
    return protegido(int64_t{0}, [&]() -> int64_t {
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (!b.iniciada || index != 0 || verdadero(b.ajuste("noDevice"))) return 0;
        if (b.dispositivo != 0) return 0;  // one reader, opened once
        // If this is the first handle of the process, it is 0x4456000000000001.
        b.dispositivo = kMarcaDispositivo | ++b.contador;
        b.abiertoDesde = relojArchivos();
        b.verde = b.rojo = b.pitido = 0;
        return b.dispositivo;
    });
}

LHD_API int32_t lhd_CloseDevice(int64_t device) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (!b.abierto(device)) return LHD_ERR_INVALID_DEVICE;
        b.dispositivo = 0;
        b.verde = b.rojo = b.pitido = 0;
        return LHD_OK;
    });
}

// size carries the capacity in and the bytes written out. When the buffer is too small value stays
// untouched, and the log alone reports the size it needs.
LHD_API int32_t lhd_GetParameters(int64_t device, int32_t code, uint8_t* value, int32_t* size) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        if (value == nullptr || size == nullptr || *size < 0) return LHD_ERR_INVALID_PARAM;
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (!b.abierto(device)) return LHD_ERR_INVALID_DEVICE;
        auto entero = [&](int32_t v) -> int32_t {
            if (*size < 4) return LHD_ERR_BUFFER_TOO_SMALL;
            ponerEntero(value, v);
            *size = 4;
            return LHD_OK;
        };
        switch (code) {
            case LHD_PARAM_IMAGE_WIDTH: return entero(kAnchoImagen);
            case LHD_PARAM_IMAGE_HEIGHT: return entero(kAltoImagen);
            case LHD_PARAM_GREEN_LIGHT: return entero(b.verde);
            case LHD_PARAM_RED_LIGHT: return entero(b.rojo);
            case LHD_PARAM_BEEPER: return entero(b.pitido);
            case LHD_PARAM_SERIAL: {
                // The closing NUL is copied too: 12 characters need 13 bytes.
                const auto n = static_cast<int32_t>(std::strlen(kSerie) + 1);
                if (*size < n) return LHD_ERR_BUFFER_TOO_SMALL;
                std::memcpy(value, kSerie, static_cast<size_t>(n));
                *size = n;
                return LHD_OK;
            }
            case LHD_PARAM_SIM_LOG: {
                // Eight bytes an entry, code then value, so three entries take 24. An empty log
                // succeeds with size 0.
                const auto n = static_cast<int32_t>(b.registro.size() * 8);
                if (*size < n) {
                    *size = n;
                    return LHD_ERR_BUFFER_TOO_SMALL;
                }
                uint8_t* p = value;
                for (const auto& [c, v] : b.registro) {
                    ponerEntero(p, c);
                    ponerEntero(p + 4, v);
                    p += 8;
                }
                *size = n;
                return LHD_OK;
            }
            default: return LHD_ERR_NOT_SUPPORTED;
        }
    });
}

// Only the first byte of value counts, and anything but zero means on: after writing 5,
// lhd_GetParameters gives back 1.
LHD_API int32_t lhd_SetParameters(int64_t device, int32_t code, const uint8_t* value, int32_t size) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        if (value == nullptr || size < 1) return LHD_ERR_INVALID_PARAM;
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (!b.abierto(device)) return LHD_ERR_INVALID_DEVICE;
        int32_t* estado = nullptr;
        switch (code) {
            case LHD_PARAM_GREEN_LIGHT: estado = &b.verde; break;
            case LHD_PARAM_RED_LIGHT: estado = &b.rojo; break;
            case LHD_PARAM_BEEPER: estado = &b.pitido; break;
            case LHD_PARAM_SIM_LOG: b.registro.clear(); return LHD_OK;
            default: return LHD_ERR_NOT_SUPPORTED;
        }
        *estado = value[0] != 0 ? 1 : 0;
        if (b.registro.size() == kMaximoRegistro) b.registro.pop_front();
        b.registro.emplace_back(code, *estado);
        if (b.depurar()) {
            std::fprintf(stderr, "lector: %s %s\n", nombreParametro(code), *estado ? "encendido" : "apagado");
        }
        return LHD_OK;
    });
}

// Holds bloqueo from the checks to the last write, so captures run one at a time. image comes
// without a length: the caller must provide room for kAnchoImagen x kAltoImagen bytes.
LHD_API int32_t lhd_AcquireFingerprint(int64_t device, uint8_t* image, uint8_t* tmpl, int32_t* length) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        if (image == nullptr || tmpl == nullptr || length == nullptr) return LHD_ERR_INVALID_PARAM;
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueo);
        if (!b.iniciada) return LHD_ERR_NOT_INITIALIZED;
        if (!b.abierto(device)) return LHD_ERR_INVALID_DEVICE;
        // Checked before tomarPulsacion, so a call that could not return the template takes no
        // press.
        if (*length < kLongitudPlantilla) return LHD_ERR_BUFFER_TOO_SMALL;
        std::string carpeta = b.ajuste("spool");
        if (carpeta.empty()) carpeta = kSpoolPorDefecto;
        const auto dedo = tomarPulsacion(carpeta, b.abiertoDesde);
        if (!dedo) return LHD_ERR_NO_FINGER;

        // Counted before the failure test, so an unreadable press also uses up its number.
        const uint64_t numero = ++b.pulsaciones;
        const uint64_t enSesion = ++b.pulsacionesSesion;
        // atoi gives 0 for empty or non-numeric text, which turns the simulated failures off. With
        // 3, presses 3, 6 and 9 since lhd_Init fail.
        const int cada = std::atoi(b.ajuste("readFailureEvery").c_str());
        const bool ilegible = cada > 0 && enSesion % static_cast<uint64_t>(cada) == 0;
        if (b.depurar()) {
            std::fprintf(stderr, "lector: pulsación %llu de \"%s\"%s\n", static_cast<unsigned long long>(numero),
                         dedo->c_str(), ilegible ? " ilegible" : "");
        }
        if (ilegible) return LHD_ERR_BAD_CAPTURE;

        // The multiplier is odd, so the product differs from press to press even after wrapping at
        // 64 bits, and each press gets a seed of its own.
        Generador g(b.semilla ^ (numero * 0x9E3779B97F4A7C15ull));
        // One draw serves the image and the next the template. The traits come from the finger and
        // the noise from the draw, so presses of one finger share the former and differ in the
        // latter.
        sintetizarImagen(*dedo, g.siguiente(), image, kAnchoImagen, kAltoImagen);
        escribir(plantillaDePulsacion(rasgosDeDedo(*dedo), g.siguiente()), tmpl);
        *length = kLongitudPlantilla;
        return LHD_OK;
    });
}

// bloqueo is released before bloqueoCaches is taken. No function here holds both, which rules out
// a deadlock between them.
LHD_API int64_t lhd_DBInit(void) {
    return protegido(int64_t{0}, [&]() -> int64_t {
        auto& b = biblioteca();
        int64_t handle;
        {
            std::lock_guard lock(b.bloqueo);
            handle = kMarcaCache | ++b.contador;
        }
        std::lock_guard lock(b.bloqueoCaches);
        b.caches.emplace(handle, std::make_shared<Cache>());
        return handle;
    });
}

// A second free of the same handle finds nothing to erase and gives LHD_ERR_INVALID_CACHE.
LHD_API int32_t lhd_DBFree(int64_t cache) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        auto& b = biblioteca();
        std::lock_guard lock(b.bloqueoCaches);
        return b.caches.erase(cache) == 1 ? LHD_OK : LHD_ERR_INVALID_CACHE;
    });
}

LHD_API int32_t lhd_DBSetParameter(int64_t cache, int32_t code, int32_t value) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        const auto c = biblioteca().cache(cache);
        if (!c) return LHD_ERR_INVALID_CACHE;
        if (code != LHD_DB_PARAM_SECURITY) return LHD_ERR_NOT_SUPPORTED;
        return c->setNivelSeguridad(value) ? LHD_OK : LHD_ERR_INVALID_PARAM;
    });
}

// The template comes without a length, so the caller must pass a buffer as large as leer may read.
LHD_API int32_t lhd_DBAdd(int64_t cache, int32_t id, const uint8_t* tmpl) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        const auto c = biblioteca().cache(cache);
        if (!c) return LHD_ERR_INVALID_CACHE;
        if (tmpl == nullptr) return LHD_ERR_INVALID_PARAM;
        const auto p = leer(tmpl);
        if (!p) return LHD_ERR_INVALID_TEMPLATE;
        c->agregar(id, *p);
        return LHD_OK;
    });
}

LHD_API int32_t lhd_DBDel(int64_t cache, int32_t id) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        const auto c = biblioteca().cache(cache);
        if (!c) return LHD_ERR_INVALID_CACHE;
        return c->borrar(id) ? LHD_OK : LHD_ERR_INVALID_PARAM;
    });
}

LHD_API int32_t lhd_DBCount(int64_t cache) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        const auto c = biblioteca().cache(cache);
        if (!c) return LHD_ERR_INVALID_CACHE;
        return c->cantidad();
    });
}

// score may be null, id may not. Without a match both are left as they were.
LHD_API int32_t lhd_DBIdentify(int64_t cache, const uint8_t* tmpl, int32_t* id, int32_t* score) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        const auto c = biblioteca().cache(cache);
        if (!c) return LHD_ERR_INVALID_CACHE;
        if (tmpl == nullptr || id == nullptr) return LHD_ERR_INVALID_PARAM;
        const auto p = leer(tmpl);
        if (!p) return LHD_ERR_INVALID_TEMPLATE;
        const auto m = c->identificar(*p);
        if (!m) return LHD_ERR_NO_MATCH;
        *id = m->id;
        // A similarity of 0.876 is reported as 88 and one of 0.873 as 87.
        if (score != nullptr) *score = static_cast<int32_t>(m->similitud * 100.0f + 0.5f);
        return LHD_OK;
    });
}

// The cache is used for its threshold alone; the merged template is not added to it.
LHD_API int32_t lhd_DBMerge(int64_t cache, const uint8_t* first, const uint8_t* second, const uint8_t* third,
                            uint8_t* merged, int32_t* length) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        const auto c = biblioteca().cache(cache);
        if (!c) return LHD_ERR_INVALID_CACHE;
        if (first == nullptr || second == nullptr || third == nullptr || merged == nullptr || length == nullptr) {
            return LHD_ERR_INVALID_PARAM;
        }
        if (*length < kLongitudPlantilla) return LHD_ERR_BUFFER_TOO_SMALL;
        const auto a = leer(first), b = leer(second), d = leer(third);
        if (!a || !b || !d) return LHD_ERR_INVALID_TEMPLATE;
        const float umbral = c->umbral();
        // All three pairs must reach the threshold, so a third press of another finger spoils the
        // merge even when the first two agree.
        if (similitud(*a, *b) < umbral || similitud(*a, *d) < umbral || similitud(*b, *d) < umbral) {
            return LHD_ERR_MERGE_FAILED;
        }
        escribir(fusionar(*a, *b, *d), merged);
        *length = kLongitudPlantilla;
        return LHD_OK;
    });
}

// With a null text it returns just the length, without the NUL, so that a caller can size its
// buffer: 3 bytes give 4 characters and need a size of 5.
LHD_API int32_t lhd_BlobToBase64(const uint8_t* tmpl, int32_t length, char* text, int32_t size) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        if (length < 0 || (tmpl == nullptr && length > 0)) return LHD_ERR_INVALID_PARAM;
        const size_t n = longitudBase64(static_cast<size_t>(length));
        if (n > INT32_MAX - 1) return LHD_ERR_INVALID_PARAM;
        if (text == nullptr) return static_cast<int32_t>(n);
        if (size < 0 || static_cast<size_t>(size) < n + 1) return LHD_ERR_BUFFER_TOO_SMALL;
        const std::string s = aBase64(tmpl, static_cast<size_t>(length));
        std::memcpy(text, s.c_str(), n + 1);
        return static_cast<int32_t>(n);
    });
}

// Returns the number of bytes decoded. buffer is not touched unless the whole result fits in size.
LHD_API int32_t lhd_Base64ToBlob(const char* text, uint8_t* buffer, int32_t size) {
    return protegido(LHD_ERR_FAILED, [&]() -> int32_t {
        if (text == nullptr || buffer == nullptr || size < 0) return LHD_ERR_INVALID_PARAM;
        const auto bytes = deBase64(text);
        if (!bytes) return LHD_ERR_INVALID_TEMPLATE;
        if (bytes->size() > static_cast<size_t>(size)) return LHD_ERR_BUFFER_TOO_SMALL;
        std::memcpy(buffer, bytes->data(), bytes->size());
        return static_cast<int32_t>(bytes->size());
    });
}

}  // extern "C"
