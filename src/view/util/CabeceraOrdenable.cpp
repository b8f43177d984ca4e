#include "CabeceraOrdenable.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int kAnchoFlecha = 10;
constexpr int kAltoFlecha = 6;
}  // namespace

CabeceraOrdenable::CabeceraOrdenable(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // As the header a table makes for itself: a click on a heading sorts by it.
    setSectionsClickable(true);
}

void CabeceraOrdenable::initStyleOptionForIndex(QStyleOptionHeader* opcion, int seccion) const {
    QHeaderView::initStyleOptionForIndex(opcion, seccion);
    // The heading is laid out as if unsorted; paintSection adds the indicator.
    opcion->sortIndicator = QStyleOptionHeader::None;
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
    flecha.rect =
        QRect(rectangulo.center().x() - kAnchoFlecha / 2, rectangulo.top() + 1, kAnchoFlecha, kAltoFlecha);
    pintor->save();
    pintor->setClipRect(rectangulo);
    style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &flecha, pintor, this);
    pintor->restore();
}
