/*
 * Draws icon font glyphs onto transparent square pixmaps.
 */
#include "IconoFuente.h"

#include <QPainter>
#include <QPixmap>

#include "util/Estilo.h"

namespace IconoFuente {

// Qt needs a pixel size above zero.
QFont fuente(int pixeles) { return Estilo::fuenteIconos(qMax(1, pixeles)); }

QIcon icono(char16_t glifo, int pixeles, const QColor& color) {
    QPixmap lienzo(pixeles, pixeles);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Leaves a margin: 16 pixels give a 14 pixel font.
    p.setFont(fuente(qRound(pixeles * 0.9)));
    p.setPen(color);
    p.drawText(lienzo.rect(), Qt::AlignCenter, QString(QChar(glifo)));
    p.end();
    return QIcon(lienzo);
}

}  // namespace IconoFuente
