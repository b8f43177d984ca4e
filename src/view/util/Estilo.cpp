#include "Estilo.h"

#include <QAbstractItemView>
#include <QColor>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QStyledItemDelegate>
#include <QWidget>

// The resources live in a static library; the linker keeps them only when asked by name.
static void registrarRecursos() { Q_INIT_RESOURCE(view); }

namespace Estilo {

namespace {

class CeldaCentrada : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcion, indice);
        opcion->displayAlignment = Qt::AlignCenter;
    }
};

void sombrear(QWidget* panel) {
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
    if (actual && actual->metaObject() != &QStyledItemDelegate::staticMetaObject) return;
    vista->setItemDelegate(new CeldaCentrada(vista));
    if (actual && actual->parent() == vista) actual->deleteLater();
}

void aplicarA(QWidget* w) {
    if (tieneClase(w, QStringLiteral("borde"))) sombrear(w);
    if (auto* vista = qobject_cast<QAbstractItemView*>(w)) centrarCeldas(vista);
}

QString familia;

}  // namespace

void iniciarRecursos() {
    static const bool hecho = (registrarRecursos(), true);
    (void)hecho;
}

QString hojaDeEstilo() {
    iniciarRecursos();
    QFile archivo(QStringLiteral(":/view/style.css"));
    if (!archivo.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(archivo.readAll());
}

void aplicar(QWidget* raiz) {
    if (!raiz) return;
    aplicarA(raiz);
    const auto hijos = raiz->findChildren<QWidget*>();
    for (QWidget* w : hijos) aplicarA(w);
}

bool tieneClase(const QWidget* widget, const QString& clase) {
    const QVariant valor = widget->property("class");
    if (!valor.isValid()) return false;
    const QStringList clases = valor.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return clases.contains(clase);
}

QString familiaIconos() { return familia; }

void fijarFamiliaIconos(const QString& f) { familia = f; }

QFont fuenteIconos(int pixeles) {
    QFont fuente(familia.isEmpty() ? QStringLiteral("FontAwesome") : familia);
    fuente.setPixelSize(pixeles);
    return fuente;
}

}  // namespace Estilo
