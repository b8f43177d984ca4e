#include "TextoEntero.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// The room a field keeps beside its text on each side, and that of the cursor at its end.
constexpr int kMargenCampo = 2;
constexpr int kCursor = 1;

}  // namespace

EtiquetaEntera::EtiquetaEntera(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

QSize EtiquetaEntera::sizeHint() const {
    // A wrapping label of the toolkit asks for a narrow box and wraps even a short name; this
    // one asks for its longest line and leaves the wrapping to a layout that cannot give it.
    ensurePolished();
    const QMargins m = contentsMargins();
    int linea = 0;
    for (const QString& parte : text().split(QLatin1Char('\n')))
        linea = std::max(linea, fontMetrics().horizontalAdvance(parte));
    const int ancho = linea + m.left() + m.right() + 2 * (margin() + frameWidth());
    return {ancho, heightForWidth(ancho)};
}

namespace TextoEntero {

void poner(QLineEdit* campo, const QString& texto) {
    campo->setText(texto);
    campo->setCursorPosition(0);
}

int anchoPara(const QLineEdit* campo, const QString& texto) {
    campo->ensurePolished();
    const QMargins t = campo->textMargins();
    const QMargins c = campo->contentsMargins();
    const int contenido = campo->fontMetrics().horizontalAdvance(texto) + 2 * kMargenCampo + kCursor +
                          t.left() + t.right() + c.left() + c.right();
    QStyleOptionFrame opcion;
    opcion.initFrom(campo);
    opcion.rect = campo->rect();
    opcion.lineWidth =
        campo->hasFrame() ? campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opcion, campo) : 0;
    opcion.midLineWidth = 0;
    opcion.state |= QStyle::State_Sunken;
    if (campo->isReadOnly()) opcion.state |= QStyle::State_ReadOnly;
    return campo->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opcion, QSize(contenido, campo->sizeHint().height()), campo)
        .width();
}

}  // namespace TextoEntero
