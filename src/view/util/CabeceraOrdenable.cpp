#include "CabeceraOrdenable.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int kAnchoFlecha = 10;
constexpr int kAltoFlecha = 6;
// Between the indicator's band and the heading's text.
constexpr int kHuecoFlecha = 2;
}  // namespace

CabeceraOrdenable::CabeceraOrdenable(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // As the header a table makes for itself: a click on a heading sorts by it.
    setSectionsClickable(true);
}

void CabeceraOrdenable::initStyleOptionForIndex(QStyleOptionHeader* opcion, int seccion) const {
    QHeaderView::initStyleOptionForIndex(opcion, seccion);
    // The heading is laid out as if unsorted, below the indicator's band; paintSection adds
    // the indicator.
    opcion->sortIndicator = QStyleOptionHeader::None;
    opcion->textAlignment = (opcion->textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignBottom;
}

int CabeceraOrdenable::altoBandaIndicador() {
    return kAltoFlecha + kHuecoFlecha;
}

QSize CabeceraOrdenable::sectionSizeFromContents(int seccion) const {
    QSize tamano = QHeaderView::sectionSizeFromContents(seccion);
    tamano.rheight() += altoBandaIndicador();
    return tamano;
}

void CabeceraOrdenable::paintSection(QPainter* pintor, const QRect& rectangulo, int seccion) const {
    QHeaderView::paintSection(pintor, rectangulo, seccion);
    if (!isSortIndicatorShown() || sortIndicatorSection() != seccion || !rectangulo.isValid()) return;
    QStyleOptionHeader flecha;
    flecha.initFrom(this);
    flecha.orientation = Qt::Horizontal;
    // The arrow points as the toolkit's own indicator does for this order.
    flecha.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                      : QStyleOptionHeader::SortUp;
    const int margen = style()->pixelMetric(QStyle::PM_HeaderMargin, &flecha, this);
    flecha.rect = QRect(rectangulo.center().x() - kAnchoFlecha / 2, rectangulo.top() + margen, kAnchoFlecha,
                        kAltoFlecha);
    pintor->save();
    pintor->setClipRect(rectangulo);
    style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &flecha, pintor, this);
    pintor->restore();
}
