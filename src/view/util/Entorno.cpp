/*
 * Sets the Spanish default locale, installs the toolkit's translations and loads the icon font,
 * handing its family name to Estilo, which builds icon fonts from it afterwards.
 */
#include "Entorno.h"

#include "Estilo.h"
#include "util/Consola.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Entorno {

namespace {
constexpr const char* kFuenteIconos = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
}

void prepararAplicacion() {
    const QLocale espanol(QLocale::Spanish);
    QLocale::setDefault(espanol);

    // The application object owns the translator, which has to outlive this call once installed;
    // only a failed load deletes it here.
    auto* traductor = new QTranslator(QCoreApplication::instance());
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (traductor->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"), carpeta)) {
        QCoreApplication::installTranslator(traductor);
    } else {
        Consola::error(QStringLiteral("No se encontraron las traducciones del sistema gráfico en ") + carpeta);
        delete traductor;
    }

    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFuenteIconos));
    // A negative id means the font did not load: the list stays empty and Estilo keeps its
    // fallback family name.
    const QStringList familias = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (familias.isEmpty()) {
        Consola::error(QStringLiteral("No se pudo cargar la fuente de iconos ") + QString::fromLatin1(kFuenteIconos));
    } else {
        Estilo::fijarFamiliaIconos(familias.first());
    }
}

}  // namespace Entorno
