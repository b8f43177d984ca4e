#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// Glyphs of the icon font (Font Awesome 4.7) used by the screens.
namespace IconoFuente {

inline constexpr char16_t kSync = 0xf021;     // refresh arrows
inline constexpr char16_t kLlave = 0xf084;    // key
inline constexpr char16_t kUsuario = 0xf007;  // user
inline constexpr char16_t kCandado = 0xf023;  // padlock

// Loads the font into the application on first use; the family name, empty when the font
// file could not be loaded (the glyphs then show as empty boxes, nothing else breaks).
QString familia();
QFont fuente(qreal pixeles);
// The glyph painted into an icon of the given size.
QIcon icono(char16_t glifo, int pixeles, const QColor& color = QColor(0x33, 0x33, 0x33));

}  // namespace IconoFuente
