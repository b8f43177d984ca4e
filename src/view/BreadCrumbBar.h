#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

// The header's breadcrumb: a tree of items, each named by a screen code, of which one is
// selected; the bar shows the path from the root down to the selected item. It only shows
// where the user is: clicking a crumb does nothing.
class BreadCrumbBar : public QWidget {
    Q_OBJECT
public:
    explicit BreadCrumbBar(QWidget* parent = nullptr);

    // Adds an item under the item of codigoPadre (an empty code adds the root). Returns false,
    // and adds nothing, for a repeated code, a second root or an unknown parent.
    bool agregarItem(const QString& codigo, const QString& texto, const QString& codigoPadre = {});
    void limpiar();

    // Selects the item of that code; an unknown code changes nothing and returns false.
    bool seleccionar(const QString& codigo);

    QString codigoSeleccionado() const;
    // The texts from the root down to the selected item; empty while nothing is selected.
    QStringList ruta() const;
    QString texto(const QString& codigo) const;
    QString codigoPadre(const QString& codigo) const;
    // The codes of the item's children, in the order they were added.
    QStringList hijos(const QString& codigo) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Item {
        QString codigo;
        QString texto;
        int padre = -1;
    };
    int indice(const QString& codigo) const;
    std::vector<int> cadena() const;
    int anchoCrumb(const QString& texto) const;

    std::vector<Item> items_;
    int seleccionado_ = -1;
};
