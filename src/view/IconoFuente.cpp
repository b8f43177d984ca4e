#include "IconoFuente.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <mutex>

#include "util/Consola.h"

namespace IconoFuente {

namespace {
const char* const kArchivo = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
}

QString familia() {
    static std::once_flag cargada;
    static QString nombre;
    std::call_once(cargada, [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kArchivo));
        const QStringList familias = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (familias.isEmpty()) {
            Consola::error(QStringLiteral("No se pudo cargar la fuente de iconos %1").arg(QString::fromLatin1(kArchivo)));
            return;
        }
        nombre = familias.first();
    });
    return nombre;
}

QFont fuente(qreal pixeles) {
    QFont f(familia());
    f.setPixelSize(qMax(1, qRound(pixeles)));
    return f;
}

QIcon icono(char16_t glifo, int pixeles, const QColor& color) {
    QPixmap lienzo(pixeles, pixeles);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fuente(pixeles * 0.9));
    p.setPen(color);
    p.drawText(lienzo.rect(), Qt::AlignCenter, QString(QChar(glifo)));
    p.end();
    return QIcon(lienzo);
}

}  // namespace IconoFuente
