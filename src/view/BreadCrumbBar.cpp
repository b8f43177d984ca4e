/*
 * Keeps a tree of items in a flat vector, each holding the index of its parent, and paints the
 * chain from the root to the selected item as a row of arrows. Items are only appended or cleared
 * all together, so stored indices stay valid. cadena() walks the parent links and feeds the text
 * path, the size hint and the painting alike. What is shown changes through seleccionar() and
 * limpiar(), not by adding items.
 */
#include "BreadCrumbBar.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
constexpr int kAlto = 24;
constexpr int kPunta = 9;     // depth of the arrow tip
constexpr int kMargenTexto = 8;
const QColor kFondo(0x56, 0x56, 0x55);
const QColor kFondoActual(0x2b, 0x6c, 0xb0);
const QColor kTexto(Qt::white);
}  // namespace

BreadCrumbBar::BreadCrumbBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int BreadCrumbBar::indice(const QString& codigo) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].codigo == codigo) return static_cast<int>(i);
    }
    return -1;
}

bool BreadCrumbBar::agregarItem(const QString& codigo, const QString& texto, const QString& codigoPadre) {
    // An empty code is refused because it already means "no parent" as an argument and "nothing
    // selected" or "not found" as a result.
    if (codigo.isEmpty() || indice(codigo) >= 0) return false;
    int padre = -1;
    if (codigoPadre.isEmpty()) {
        const bool hayRaiz = std::any_of(items_.begin(), items_.end(), [](const Item& i) { return i.padre < 0; });
        if (hayRaiz) return false;
    } else {
        padre = indice(codigoPadre);
        if (padre < 0) return false;
    }
    // The parent was found in the vector, so its index is lower than the new item's; no cycle can
    // form and the walk in cadena() ends at the root.
    items_.push_back(Item{codigo, texto, padre});
    return true;
}

void BreadCrumbBar::limpiar() {
    items_.clear();
    seleccionado_ = -1;
    updateGeometry();
    update();
}

bool BreadCrumbBar::seleccionar(const QString& codigo) {
    const int i = indice(codigo);
    if (i < 0) return false;
    seleccionado_ = i;
    // The preferred width follows the selected chain, so the layout must be told as well as the
    // painting.
    updateGeometry();
    update();
    return true;
}

QString BreadCrumbBar::codigoSeleccionado() const {
    return seleccionado_ < 0 ? QString() : items_[static_cast<size_t>(seleccionado_)].codigo;
}

std::vector<int> BreadCrumbBar::cadena() const {
    std::vector<int> c;
    // With item 3 under item 1 under root 0, selecting 3 collects 3, 1, 0, which the reversal
    // turns into 0, 1, 3.
    for (int i = seleccionado_; i >= 0; i = items_[static_cast<size_t>(i)].padre) c.push_back(i);
    std::reverse(c.begin(), c.end());
    return c;
}

QStringList BreadCrumbBar::ruta() const {
    QStringList textos;
    for (int i : cadena()) textos << items_[static_cast<size_t>(i)].texto;
    return textos;
}

QString BreadCrumbBar::texto(const QString& codigo) const {
    const int i = indice(codigo);
    return i < 0 ? QString() : items_[static_cast<size_t>(i)].texto;
}

QString BreadCrumbBar::codigoPadre(const QString& codigo) const {
    const int i = indice(codigo);
    if (i < 0) return {};
    const int p = items_[static_cast<size_t>(i)].padre;
    // Empty both for the root and for an unknown code.
    return p < 0 ? QString() : items_[static_cast<size_t>(p)].codigo;
}

QStringList BreadCrumbBar::hijos(const QString& codigo) const {
    const int i = indice(codigo);
    QStringList codigos;
    if (i < 0) return codigos;
    for (const Item& item : items_) {
        if (item.padre == i) codigos << item.codigo;
    }
    return codigos;
}

int BreadCrumbBar::anchoCrumb(const QString& texto) const {
    return fontMetrics().horizontalAdvance(texto) + 2 * kMargenTexto + kPunta;
}

QSize BreadCrumbBar::sizeHint() const {
    int ancho = 0;
    for (int i : cadena()) ancho += anchoCrumb(items_[static_cast<size_t>(i)].texto);
    // The tip of the last arrow reaches beyond its crumb's width, hence the extra kPunta.
    return {std::max(ancho, kPunta) + kPunta, kAlto};
}

QSize BreadCrumbBar::minimumSizeHint() const { return sizeHint(); }

void BreadCrumbBar::paintEvent(QPaintEvent*) {
    const std::vector<int> c = cadena();
    if (c.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    for (size_t n = 0; n < c.size(); ++n) {
        const QString& t = items_[static_cast<size_t>(c[n])].texto;
        const int ancho = anchoCrumb(t);
        // Each crumb is an arrow whose tail is notched by the tip of the one before it.
        QPainterPath forma;
        forma.moveTo(x, 0);
        forma.lineTo(x + ancho, 0);
        forma.lineTo(x + ancho + kPunta, kAlto / 2.0);
        forma.lineTo(x + ancho, kAlto);
        forma.lineTo(x, kAlto);
        // The notch follows the previous tip: a 75 pixel crumb at 0 has its tip at 84, and the
        // next one, starting at 76, is notched at 85.
        if (n > 0) forma.lineTo(x + kPunta, kAlto / 2.0);
        forma.closeSubpath();
        p.fillPath(forma, n + 1 == c.size() ? kFondoActual : kFondo);
        p.setPen(kTexto);
        // From the second crumb on, the text starts further right to clear the notch.
        const int inicioTexto = x + kMargenTexto + (n > 0 ? kPunta : 0);
        p.drawText(QRect(inicioTexto, 0, ancho - kMargenTexto, kAlto), Qt::AlignVCenter | Qt::AlignLeft, t);
        x += ancho + 1;
    }
}
