/*
 * Makes, stores and compares finger templates. A name is hashed into a seed, the generator turns
 * that into float features, and a press adds its own noise and quantises them to 8 bits. escribir
 * and leer carry the result through a checksummed byte form, while similitud and fusionar work on
 * the 8-bit features. Generador is stateful, so the order of draws is part of the result.
 */
#include "Plantilla.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lector_huellas.h"

namespace lector {

namespace {

constexpr uint8_t kMagia[4] = {'H', 'D', 'T', '1'};
// One unit of feature is this many steps of the 8-bit code; |x| > 3.97 saturates.
constexpr float kEscala = 32.0f;
// Spread of the press-to-press noise relative to the features' own spread.
constexpr double kRuidoPulsacion = 0.25;

// 32-bit FNV-1a, so the order of the bytes matters as well as their values.
uint32_t suma(const uint8_t* bytes, int longitud) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < longitud; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

void ponerU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void ponerU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t leerU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t leerU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// 0.5 becomes 16, while 5.0 becomes 160 and is clamped to 127. The range is symmetric, so -128
// never comes out of here.
int8_t cuantizar(double x) {
    const double v = std::round(x * kEscala);
    return static_cast<int8_t>(std::clamp(v, -127.0, 127.0));
}

}  // namespace

uint64_t Generador::siguiente() {
    // splitmix64
    uint64_t z = (estado_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly; times 2^-53 the largest value is 1 - 2^-53, so 1.0 is
// never reached.
double Generador::uniforme() { return static_cast<double>(siguiente() >> 11) * (1.0 / 9007199254740992.0); }

// Each pair of uniforms yields two normals: the cosine one is returned and the sine one kept for
// the next call, which then draws nothing.
double Generador::normal() {
    if (hayGuardado_) {
        hayGuardado_ = false;
        return guardado_;
    }
    // Box-Muller; 1 - u keeps the logarithm finite.
    const double u1 = 1.0 - uniforme();
    const double u2 = uniforme();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double t = 2.0 * M_PI * u2;
    guardado_ = r * std::sin(t);
    hayGuardado_ = true;
    return r * std::cos(t);
}

uint64_t hashNombre(std::string_view nombre) {
    uint64_t h = 14695981039346656037ull;
    // unsigned char keeps bytes above 127 from being sign-extended, which would make the hash
    // depend on the platform's char.
    for (unsigned char c : nombre) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

RasgosDedo rasgosDeDedo(std::string_view nombre) {
    // The constant separates this stream from that of the image, which seeds from the same hash
    // XORed with another value.
    Generador g(hashNombre(nombre) ^ 0x5EED0F1D6E2Full);
    RasgosDedo r{};
    for (auto& x : r) x = static_cast<float>(g.normal());
    return r;
}

Plantilla plantillaDePulsacion(const RasgosDedo& dedo, uint64_t semilla) {
    Generador g(semilla);
    Plantilla p;
    p.tipo = TipoPlantilla::Pulsacion;
    for (int i = 0; i < kRasgos; ++i) p.rasgos[i] = cuantizar(dedo[i] + kRuidoPulsacion * g.normal());
    return p;
}

void escribir(const Plantilla& plantilla, uint8_t* destino) {
    std::memset(destino, 0, kLongitudPlantilla);
    std::memcpy(destino, kMagia, 4);
    ponerU16(destino + 4, static_cast<uint16_t>(kLongitudPlantilla));
    destino[6] = static_cast<uint8_t>(plantilla.tipo);
    destino[7] = static_cast<uint8_t>(kRasgos);
    std::memcpy(destino + kCabecera, plantilla.rasgos.data(), kRasgos);
    // Must come last: the sum covers all 144 bytes while bytes 8 to 11 are still zero, the state
    // leer restores before checking.
    ponerU32(destino + 8, suma(destino, kLongitudPlantilla));
}

std::optional<Plantilla> leer(const uint8_t* origen) {
    if (origen == nullptr || std::memcmp(origen, kMagia, 4) != 0) return std::nullopt;
    if (leerU16(origen + 4) != kLongitudPlantilla || origen[7] != kRasgos) return std::nullopt;
    static_assert(kLongitudPlantilla <= LHD_TEMPLATE_MAX);
    // The checksum field has to be zeroed for the sum, and origen is read-only, so this happens in
    // a copy.
    uint8_t copia[kLongitudPlantilla];
    std::memcpy(copia, origen, kLongitudPlantilla);
    ponerU32(copia + 8, 0);
    if (suma(copia, kLongitudPlantilla) != leerU32(origen + 8)) return std::nullopt;
    const uint8_t tipo = origen[6];
    if (tipo != static_cast<uint8_t>(TipoPlantilla::Pulsacion) &&
        tipo != static_cast<uint8_t>(TipoPlantilla::Fusionada)) {
        return std::nullopt;
    }
    Plantilla p;
    p.tipo = static_cast<TipoPlantilla>(tipo);
    std::memcpy(p.rasgos.data(), origen + kCabecera, kRasgos);
    // Features that are all zero have no direction: such a template matches nothing, not even
    // itself, so it is no template of a finger.
    if (std::all_of(p.rasgos.begin(), p.rasgos.end(), [](int8_t r) { return r == 0; })) return std::nullopt;
    return p;
}

float similitud(const Plantilla& a, const Plantilla& b) {
    int64_t ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < kRasgos; ++i) {
        ab += a.rasgos[i] * b.rasgos[i];
        aa += a.rasgos[i] * a.rasgos[i];
        bb += b.rasgos[i] * b.rasgos[i];
    }
    if (aa == 0 || bb == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(ab) / std::sqrt(static_cast<double>(aa) * bb));
}

Plantilla fusionar(const Plantilla& a, const Plantilla& b, const Plantilla& c) {
    Plantilla f;
    f.tipo = TipoPlantilla::Fusionada;
    for (int i = 0; i < kRasgos; ++i) {
        const int s = a.rasgos[i] + b.rasgos[i] + c.rasgos[i];
        // 10, 11 and 11 sum to 32, and 10.67 rounds to 11. The clamp matters only when the mean
        // rounds to -128, possible because leer accepts features of -128.
        f.rasgos[i] = static_cast<int8_t>(std::clamp(static_cast<int>(std::lround(s / 3.0)), -127, 127));
    }
    return f;
}

}  // namespace lector
