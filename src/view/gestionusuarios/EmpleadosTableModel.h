#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <memory>

class Empleado;

// The employees of the employee table, one row each: a check box bound to `seleccionado`,
// then code, identifier, names, surnames and fingerprint count. The rows are the objects
// themselves, so a check shows on every view of the same employee.
class EmpleadosTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Columna { kCheck = 0, kCodigo, kRut, kNombre, kApellido, kHuellas, kColumnas };
    // The raw value of a cell (number or text) for sorting and filtering.
    static constexpr int kValorRole = Qt::UserRole + 1;

    using ListaEmpleados = QList<std::shared_ptr<Empleado>>;
    // Runs when the user sets or clears a row's check box, after `seleccionado` changed.
    using AlMarcar = std::function<void(const std::shared_ptr<Empleado>&, bool)>;

    explicit EmpleadosTableModel(QObject* parent = nullptr);

    void setAlMarcar(AlMarcar funcion) { alMarcar = std::move(funcion); }

    void setEmpleados(ListaEmpleados empleados);
    const ListaEmpleados& getEmpleados() const { return empleados; }
    std::shared_ptr<Empleado> empleado(int fila) const;
    // Removes the row of that object (compared by identity); false when it has none.
    bool quitar(const std::shared_ptr<Empleado>& empleado);
    // Every view re-reads the check boxes and the fingerprint counts.
    void refrescarMarcas();

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol = Qt::EditRole) override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

private:
    ListaEmpleados empleados;
    AlMarcar alMarcar;
};

// The filtered and sorted view the table shows. Five filter texts, one per column but the
// check column; the identifier column sorts with RutComparator, code and count numerically.
// The check column never sorts.
class FiltroEmpleadosProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using Textos = std::array<QString, 5>;  // code, identifier, names, surnames, count

    explicit FiltroEmpleadosProxy(QObject* parent = nullptr);

    // `aceptarTodo`: every row passes whatever the texts say (the field just emptied and
    // every field blank).
    void setFiltros(const Textos& textos, bool aceptarTodo);

    // Whether `empleado` passes the texts, each lower-cased and untrimmed; an empty text
    // passes every row. The identifier also matches without its dots and dash.
    static bool acepta(const Empleado& empleado, const Textos& textosEnMinuscula);

    void sort(int columna, Qt::SortOrder orden = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override;

private:
    Textos textos;  // lower-cased
    bool aceptarTodo = true;
};

// The check box of the first column, centred in its cell; a click anywhere in the cell or
// the space key toggles it.
class CasillaDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;

protected:
    bool editorEvent(QEvent* evento, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcion,
                     const QModelIndex& indice) override;
};
