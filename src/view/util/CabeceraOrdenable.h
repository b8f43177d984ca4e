#pragma once

#include <QHeaderView>

// A column header whose headings keep their whole width for their text: the sort indicator of
// the sorted column is drawn in a band of its own above the heading instead of beside it, where
// it would cut the heading of a narrow column. Headings sit at the bottom of their sections,
// below that band, sorted or not.
class CabeceraOrdenable : public QHeaderView {
public:
    explicit CabeceraOrdenable(QWidget* parent = nullptr);

    // The height of the indicator's band at the top of every section; the headings sit below it.
    static int altoBandaIndicador();

protected:
    void paintSection(QPainter* pintor, const QRect& rectangulo, int seccion) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* opcion, int seccion) const override;
    QSize sectionSizeFromContents(int seccion) const override;
};
