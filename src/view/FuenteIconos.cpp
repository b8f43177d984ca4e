/*
 * Loads the icon font from a fixed system path and returns it by its family name.
 */
#include "FuenteIconos.h"

#include "util/Consola.h"

#include <QFontDatabase>
#include <QStringList>

namespace FuenteIconos {

QFont fuente() {
    // The static runs once, so a failed load is logged once and its fallback name stays.
    static const QString familia = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf"));
        const QStringList familias = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (familias.isEmpty()) {
            Consola::error(QStringLiteral("No se pudo cargar la fuente de iconos"));
            return QStringLiteral("FontAwesome");
        }
        return familias.first();
    }();
    return QFont(familia);
}

}  // namespace FuenteIconos
