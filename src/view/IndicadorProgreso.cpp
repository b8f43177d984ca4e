/*
 * Draws a fixed 100-degree arc over a full ring, and a timer that runs only between show and hide
 * moves its start.
 */
#include "IndicadorProgreso.h"

#include <QPainter>
#include <QPen>

IndicadorProgreso::IndicadorProgreso(QWidget* parent) : QWidget(parent) {
    setMinimumSize(100, 100);
    giro_.setInterval(40);
    connect(&giro_, &QTimer::timeout, this, [this] {
        // A step of 12 degrees every 40 ms makes a turn in 30 steps, or 1.2 s.
        angulo_ = (angulo_ + 12) % 360;
        update();
    });
}

void IndicadorProgreso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int lado = qMin(width(), height());
    const int grosor = qMax(4, lado / 10);
    // The pen straddles the outline, so the inset keeps it inside: a 100 by 100 widget gets a pen
    // of 10 and an 80 by 80 area.
    const QRectF area((width() - lado) / 2.0 + grosor, (height() - lado) / 2.0 + grosor,
                      lado - 2.0 * grosor, lado - 2.0 * grosor);

    QPen pista(palette().color(QPalette::Midlight), grosor);
    p.setPen(pista);
    p.drawEllipse(area);

    QPen arco(palette().color(QPalette::Highlight), grosor, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arco);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
    p.drawArc(area, -angulo_ * 16, 100 * 16);
}

void IndicadorProgreso::showEvent(QShowEvent* evento) {
    giro_.start();
    QWidget::showEvent(evento);
}

void IndicadorProgreso::hideEvent(QHideEvent* evento) {
    giro_.stop();
    QWidget::hideEvent(evento);
}
