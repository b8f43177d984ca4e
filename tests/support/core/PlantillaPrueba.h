#pragma once

#include <cstdint>
#include <cstring>

// Templates of the simulated reader changed the way a server could send them: its header and
// checksum kept well-formed over other features.
namespace PlantillaPrueba {

inline constexpr int kCabecera = 16;
inline constexpr int kLongitud = 144;

// The checksum of the first kLongitud bytes written again, as the reader writes it.
inline void sellar(uint8_t* plantilla) {
    std::memset(plantilla + 8, 0, 4);
    uint32_t suma = 2166136261u;
    for (int i = 0; i < kLongitud; ++i) suma = (suma ^ plantilla[i]) * 16777619u;
    for (int i = 0; i < 4; ++i) plantilla[8 + i] = static_cast<uint8_t>(suma >> (8 * i));
}

// Every feature zero: bytes well-formed as a template that match nothing.
inline void sinRasgos(uint8_t* plantilla) {
    std::memset(plantilla + kCabecera, 0, kLongitud - kCabecera);
    sellar(plantilla);
}

}  // namespace PlantillaPrueba
