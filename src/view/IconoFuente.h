#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>

// Glyphs of the icon font (Font Awesome 4.7, loaded by Entorno) used by the clocking screen.
namespace IconoFuente {

inline constexpr char16_t kSync = 0xf021;     // refresh arrows
inline constexpr char16_t kLlave = 0xf084;    // key
inline constexpr char16_t kUsuario = 0xf007;  // user
inline constexpr char16_t kCandado = 0xf023;  // padlock

QFont fuente(int pixeles);
// The glyph painted into an icon, for buttons that carry a text beside it.
QIcon icono(char16_t glifo, int pixeles, const QColor& color = QColor(0x33, 0x33, 0x33));

}  // namespace IconoFuente
