/*
 * Walks a widget tree from `aplicar` and hands each widget to `aplicarA`, which decides from its
 * "class" property and its type whether it needs a styled background, a shadow or the centring
 * cell delegate. The delegate paints and answers clicks from one shared box rectangle, so both
 * agree on where the box is. The style sheet comes from embedded resources, which must be
 * registered before they are opened; `hojaDeEstilo` does so itself. The icon family is one shared
 * variable, read whenever an icon font is built, so fonts built before it is set carry the
 * fallback name.
 */
#include "Estilo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWidget>

// The resources live in a static library; the linker keeps them only when asked by name.
static void registrarRecursos() { Q_INIT_RESOURCE(view); }

namespace Estilo {

namespace {

// Centres the text of every cell, and the check box of a cell that holds only a check box
// (the toolkit puts it at the left edge).
class CeldaCentrada : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override {
        // `opcion` arrives without the cell's data; initStyleOption fills a copy with text, check
        // state and features, which soloCasilla needs. The base paint gets the untouched option
        // because it calls the overridden initStyleOption itself, and so centres the text too.
        QStyleOptionViewItem celda(opcion);
        initStyleOption(&celda, indice);
        if (!soloCasilla(celda)) {
            QStyledItemDelegate::paint(pintor, opcion, indice);
            return;
        }
        QStyle* estilo = estiloDe(celda);
        // The cell is drawn in two passes: first the background, selection and focus with the
        // check box feature removed, or a second box would appear at the edge, then the box alone
        // in its centred place.
        QStyleOptionViewItem fondo(celda);
        fondo.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        estilo->drawControl(QStyle::CE_ItemViewItem, &fondo, pintor, celda.widget);
        QStyleOptionViewItem casilla(celda);
        casilla.rect = rectanguloCasilla(celda);
        // The first pass has already drawn the focus, so the box must not draw it again around
        // itself. The primitive takes its mark from the state flags, not from checkState, hence
        // the translation below.
        casilla.state &= ~QStyle::State_HasFocus;
        switch (celda.checkState) {
            case Qt::Unchecked:
                casilla.state |= QStyle::State_Off;
                break;
            case Qt::PartiallyChecked:
                casilla.state |= QStyle::State_NoChange;
                break;
            case Qt::Checked:
                casilla.state |= QStyle::State_On;
                break;
        }
        estilo->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &casilla, pintor, celda.widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcion, indice);
        // Set after the base call so that it overrides any alignment the model gives for the cell.
        opcion->displayAlignment = Qt::AlignCenter;
    }

    // The toolkit's own handling, with the check box where it is drawn.
    bool editorEvent(QEvent* evento, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcion,
                     const QModelIndex& indice) override {
        QStyleOptionViewItem celda(opcion);
        initStyleOption(&celda, indice);
        if (!soloCasilla(celda)) return QStyledItemDelegate::editorEvent(evento, modelo, opcion, indice);
        const Qt::ItemFlags banderas = modelo->flags(indice);
        // A box the user may not change, or one in a disabled cell, leaves the event unhandled.
        if (!(banderas & Qt::ItemIsUserCheckable) || !(banderas & Qt::ItemIsEnabled)) return false;
        switch (evento->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                const auto* raton = static_cast<QMouseEvent*>(evento);
                if (raton->button() != Qt::LeftButton ||
                    !rectanguloCasilla(celda).contains(raton->position().toPoint())) {
                    return false;
                }
                // A press or double click on the box is consumed without changing it; the change
                // comes with the release. A double click therefore releases twice and toggles
                // twice, ending where an unchecked or checked box began.
                if (evento->type() != QEvent::MouseButtonRelease) return true;
                break;
            }
            case QEvent::KeyPress: {
                const int tecla = static_cast<QKeyEvent*>(evento)->key();
                if (tecla != Qt::Key_Space && tecla != Qt::Key_Select) return false;
                break;
            }
            default:
                return false;
        }
        // A partially checked box becomes checked, like an unchecked one. The result tells the
        // view whether the model accepted the change.
        const Qt::CheckState nuevo = celda.checkState == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        return modelo->setData(indice, nuevo, Qt::CheckStateRole);
    }

private:
    // Expects an option already filled by initStyleOption; a cell with text or an icon beside its
    // check box keeps the toolkit's layout and click handling.
    static bool soloCasilla(const QStyleOptionViewItem& celda) {
        return (celda.features & QStyleOptionViewItem::HasCheckIndicator) && celda.text.isEmpty() &&
               !(celda.features & QStyleOptionViewItem::HasDecoration);
    }
    static QStyle* estiloDe(const QStyleOptionViewItem& celda) {
        return celda.widget ? celda.widget->style() : QApplication::style();
    }
    // Centres the style's indicator size in the cell: a 16 by 16 box in a cell 100 wide and 30
    // high starts 42 from its left and 7 from its top.
    static QRect rectanguloCasilla(const QStyleOptionViewItem& celda) {
        QStyle* estilo = estiloDe(celda);
        const QSize tamano(estilo->pixelMetric(QStyle::PM_IndicatorWidth, &celda, celda.widget),
                           estilo->pixelMetric(QStyle::PM_IndicatorHeight, &celda, celda.widget));
        return QStyle::alignedRect(celda.direction, Qt::AlignCenter, tamano, celda.rect);
    }
};

void sombrear(QWidget* panel) {
    // A widget holds one graphics effect and deletes the old one when given another, so an
    // existing effect is kept and repeated calls add nothing. With no offset the shadow spreads
    // evenly on all sides.
    if (panel->graphicsEffect()) return;
    auto* sombra = new QGraphicsDropShadowEffect(panel);
    sombra->setColor(QColor(0, 0, 0, 204));
    sombra->setBlurRadius(8);
    sombra->setOffset(0, 0);
    panel->setGraphicsEffect(sombra);
}

void centrarCeldas(QAbstractItemView* vista) {
    // Only the default delegate is replaced; columns with their own delegate keep it.
    QAbstractItemDelegate* actual = vista->itemDelegate();
    // CeldaCentrada declares no Q_OBJECT and so reports this same meta-object: a repeated call
    // swaps it for a new one that behaves alike.
    if (actual && actual->metaObject() != &QStyledItemDelegate::staticMetaObject) return;
    vista->setItemDelegate(new CeldaCentrada(vista));
    // A view does not own its delegate, so the replaced one is released here, but only if it is
    // the view's child; another owner may still be using it.
    if (actual && actual->parent() == vista) actual->deleteLater();
}

void aplicarA(QWidget* w) {
    // The toolkit paints a style-sheet background only on plain widgets, frames and a few
    // others; a screen's own widget class needs asking, or it shows the window's grey.
    if (w->property("class").isValid()) w->setAttribute(Qt::WA_StyledBackground);
    if (tieneClase(w, QStringLiteral("borde"))) sombrear(w);
    if (auto* vista = qobject_cast<QAbstractItemView*>(w)) centrarCeldas(vista);
}

QString familia;

}  // namespace

void iniciarRecursos() {
    // The static's initialiser runs once however often this is called. The registering function
    // sits outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool hecho = (registrarRecursos(), true);
    (void)hecho;
}

QString hojaDeEstilo() {
    iniciarRecursos();
    QFile archivo(QStringLiteral(":/view/style.css"));
    // When the resource cannot be opened the caller gets an empty sheet and no message.
    if (!archivo.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(archivo.readAll());
}

void aplicar(QWidget* raiz) {
    if (!raiz) return;
    aplicarA(raiz);
    // The search covers all levels but only the widgets that exist now; those added later need
    // another call.
    const auto hijos = raiz->findChildren<QWidget*>();
    for (QWidget* w : hijos) aplicarA(w);
}

bool tieneClase(const QWidget* widget, const QString& clase) {
    const QVariant valor = widget->property("class");
    if (!valor.isValid()) return false;
    // Compares whole words: "panel borde" carries "borde", while "bordes" does not.
    const QStringList clases = valor.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return clases.contains(clase);
}

void ajustarFuenteAIndicaciones(const QList<QLineEdit*>& campos, const QFont& base) {
    // The text margin a line edit keeps inside its frame on each side, and the smallest font.
    constexpr int kMargenTexto = 2;
    constexpr int kPixelesMinimos = 9;
    // How far the letters may be narrowed, in per cent of their width, before a prompt is cut.
    constexpr int kAnchoLetraMinimo = 85;
    if (campos.isEmpty()) return;
    QFont fuente = base;
    // Leaves `fuente` at the size and stretch just tried, and answers whether every prompt fits
    // with them. With a frame of 1, a field of maximum width 120 leaves 120 - 2 * (1 + 2) = 114
    // for its prompt.
    const auto caben = [&](int pixeles, int ancho = QFont::Unstretched) {
        fuente.setPixelSize(pixeles);
        fuente.setStretch(ancho);
        const QFontMetrics medidas(fuente);
        for (QLineEdit* campo : campos) {
            const int marco = 2 * (campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, campo) +
                                   kMargenTexto);
            if (medidas.horizontalAdvance(campo->placeholderText()) > campo->maximumWidth() - marco)
                return false;
        }
        return true;
    };
    // QFontInfo gives pixels even for a base font set in points. Size is given up first: from 14,
    // if 11 is the first to fit, the tries are 14, 13, 12, 11 and the letters keep their full
    // width. Only at the smallest size are they narrowed, one per cent at a time; the last step,
    // 85, is used without being measured. A base already below 9 keeps its size.
    int pixeles = QFontInfo(base).pixelSize();
    while (pixeles > kPixelesMinimos && !caben(pixeles)) --pixeles;
    int ancho = QFont::Unstretched;
    while (ancho > kAnchoLetraMinimo && !caben(pixeles, ancho)) --ancho;
    // Set again because a loop that stops at its limit leaves the font at the previous try.
    fuente.setPixelSize(pixeles);
    fuente.setStretch(ancho);
    for (QLineEdit* campo : campos) campo->setFont(fuente);
}

QString familiaIconos() { return familia; }

void fijarFamiliaIconos(const QString& f) { familia = f; }

QFont fuenteIconos(int pixeles) {
    // Until a family has been set, the font is asked for by this name, which works only where the
    // system has it installed.
    QFont fuente(familia.isEmpty() ? QStringLiteral("FontAwesome") : familia);
    fuente.setPixelSize(pixeles);
    return fuente;
}

}  // namespace Estilo
