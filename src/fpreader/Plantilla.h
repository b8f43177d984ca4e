#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The template of one finger: a short header and a vector of features. Matching two
// templates is one dot product, so a cache of 100 000 templates is scanned in a few
// milliseconds.
namespace lector {

inline constexpr int kRasgos = 128;
inline constexpr int kCabecera = 16;
inline constexpr int kLongitudPlantilla = kCabecera + kRasgos;

enum class TipoPlantilla : uint8_t { Pulsacion = 1, Fusionada = 2 };

// Features of one finger's identity, before quantisation: components of unit variance.
using RasgosDedo = std::array<float, kRasgos>;

struct Plantilla {
    TipoPlantilla tipo = TipoPlantilla::Pulsacion;
    std::array<int8_t, kRasgos> rasgos{};
};

// The same name always gives the same features, on every platform.
RasgosDedo rasgosDeDedo(std::string_view nombre);

// One press: the finger's features plus the noise of this press, drawn from semilla.
Plantilla plantillaDePulsacion(const RasgosDedo& dedo, uint64_t semilla);

// kLongitudPlantilla bytes.
void escribir(const Plantilla& plantilla, uint8_t* destino);

// Reads at most LHD_TEMPLATE_MAX bytes; absent when the bytes are not a valid template (also a
// well-formed one whose features are all zero).
std::optional<Plantilla> leer(const uint8_t* origen);

// Cosine of the angle between the two feature vectors: about 0.95 for two presses of
// one finger, about 0 (spread 0.09) for two fingers.
float similitud(const Plantilla& a, const Plantilla& b);

// The mean of three presses: less noise than any of them.
Plantilla fusionar(const Plantilla& a, const Plantilla& b, const Plantilla& c);

// 64-bit hash of a name (FNV-1a), the seed of everything derived from a finger.
uint64_t hashNombre(std::string_view nombre);

// A small generator that behaves the same with every compiler and library.
class Generador {
public:
    explicit Generador(uint64_t semilla) : estado_(semilla) {}
    uint64_t siguiente();
    // Uniform in [0, 1).
    double uniforme();
    // Standard normal.
    double normal();

private:
    uint64_t estado_;
    bool hayGuardado_ = false;
    double guardado_ = 0.0;
};

}  // namespace lector
