#include "IconoFuente.h"

#include <QPainter>
#include <QPixmap>

#include "FuenteIconos.h"

namespace IconoFuente {

QFont fuente(int pixeles) {
    QFont f = FuenteIconos::fuente();
    f.setPixelSize(qMax(1, pixeles));
    return f;
}

QIcon icono(char16_t glifo, int pixeles, const QColor& color) {
    QPixmap lienzo(pixeles, pixeles);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fuente(qRound(pixeles * 0.9)));
    p.setPen(color);
    p.drawText(lienzo.rect(), Qt::AlignCenter, QString(QChar(glifo)));
    p.end();
    return QIcon(lienzo);
}

}  // namespace IconoFuente
