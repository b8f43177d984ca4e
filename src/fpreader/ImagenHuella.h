#pragma once

#include <cstdint>
#include <string_view>

namespace lector {

inline constexpr int kAnchoImagen = 256;
inline constexpr int kAltoImagen = 360;

// An 8-bit grey image of a fingertip (dark ridges on white, first row first): the ridge
// pattern follows from the finger's name; the press's seed moves, turns and presses it
// a little differently each time and adds sensor noise.
void sintetizarImagen(std::string_view dedo, uint64_t semillaPulsacion, uint8_t* imagen, int ancho, int alto);

}  // namespace lector
