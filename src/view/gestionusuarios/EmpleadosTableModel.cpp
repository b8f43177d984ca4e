/*
 * Serves a list of shared employee objects as table rows, filters and sorts them through a proxy,
 * and draws and toggles the check box of each row. A toggle starts in the delegate, passes through
 * the proxy's setData to the model, changes the employee itself, and then runs the alMarcar
 * callback. The filter reads the employee objects directly, while sorting asks data() for the raw
 * values under kValorRole. Employees changed outside setData emit no signal, so such code has to
 * call refrescarMarcas afterwards.
 */
#include "EmpleadosTableModel.h"

#include "bean/Empleado.h"
#include "comparator/RutComparator.h"
#include "util/FormulariosUtil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

// ---- EmpleadosTableModel ----

EmpleadosTableModel::EmpleadosTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void EmpleadosTableModel::setEmpleados(ListaEmpleados nuevos) {
    // The list has to be swapped between the two reset calls: the proxy throws away its row
    // mapping and rebuilds it from the new list. Model indexes taken before the reset are no
    // longer valid.
    beginResetModel();
    empleados = std::move(nuevos);
    endResetModel();
}

// The range check also covers invalid indexes, whose row is -1, so data and setData rely on the
// null result instead of checking the index themselves.
std::shared_ptr<Empleado> EmpleadosTableModel::empleado(int fila) const {
    if (fila < 0 || fila >= empleados.size()) return nullptr;
    return empleados.at(fila);
}

bool EmpleadosTableModel::quitar(const std::shared_ptr<Empleado>& e) {
    const qsizetype fila = empleados.indexOf(e);
    if (fila < 0) return false;
    // First and last row are both inclusive, so the same number twice means one row. The position
    // is looked up before the announcement, and the list may change only after it, because the
    // proxy adjusts its mapping around the removal.
    beginRemoveRows({}, static_cast<int>(fila), static_cast<int>(fila));
    empleados.removeAt(fila);
    endRemoveRows();
    return true;
}

void EmpleadosTableModel::refrescarMarcas() {
    // With no employees the last row would be -1 and the ranges below would be built from invalid
    // indexes.
    if (empleados.isEmpty()) return;
    const int ultima = static_cast<int>(empleados.size()) - 1;
    emit dataChanged(index(0, kCheck), index(ultima, kCheck), {Qt::CheckStateRole});
    // The count is announced under both roles: DisplayRole for the text shown and kValorRole for
    // the value the proxy sorts by.
    emit dataChanged(index(0, kHuellas), index(ultima, kHuellas), {Qt::DisplayRole, kValorRole});
}

int EmpleadosTableModel::rowCount(const QModelIndex& padre) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return padre.isValid() ? 0 : static_cast<int>(empleados.size());
}

int EmpleadosTableModel::columnCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : kColumnas; }

QVariant EmpleadosTableModel::data(const QModelIndex& indice, int rol) const {
    const std::shared_ptr<Empleado> e = empleado(indice.row());
    if (!e) return {};
    const int columna = indice.column();
    if (columna == kCheck) {
        if (rol == Qt::CheckStateRole) return e->isSeleccionado() ? Qt::Checked : Qt::Unchecked;
        // The check column has no text under other roles; its picture comes from CasillaDelegate.
        return {};
    }
    if (rol != Qt::DisplayRole && rol != kValorRole) return {};
    switch (columna) {
        case kCodigo:
            // The display value is already text, so code 1234 shows as plain digits instead of
            // being formatted as a number by the view's locale. The raw role keeps the number for
            // sorting.
            return rol == kValorRole ? QVariant(e->getCodigo()) : QVariant(QString::number(e->getCodigo()));
        case kRut: return e->getRut().value_or(QString());
        case kNombre: return e->getNombres().value_or(QString());
        case kApellido: return e->getApellidos().value_or(QString());
        case kHuellas:
            return rol == kValorRole ? QVariant(qlonglong(e->getCantidadHuellas()))
                                     : QVariant(QString::number(e->getCantidadHuellas()));
        default: return {};
    }
}

bool EmpleadosTableModel::setData(const QModelIndex& indice, const QVariant& valor, int rol) {
    if (indice.column() != kCheck || rol != Qt::CheckStateRole) return false;
    const std::shared_ptr<Empleado> e = empleado(indice.row());
    if (!e) return false;
    // Only Checked counts as marked; a partially checked value clears the box.
    const bool marcado = valor.value<Qt::CheckState>() == Qt::Checked;
    // Setting the state it already has succeeds without a signal or callback, so alMarcar hears of
    // real changes only.
    if (marcado == e->isSeleccionado()) return true;
    e->setSeleccionado(marcado);
    // The employee changes first, then the views hear of it, then the callback runs. The local
    // pointer keeps the employee alive even if the callback takes its row out of the model, and
    // the index is not used after that point.
    emit dataChanged(indice, indice, {Qt::CheckStateRole});
    if (alMarcar) alMarcar(e, marcado);
    return true;
}

QVariant EmpleadosTableModel::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole) return {};
    switch (seccion) {
        case kCheck: return QString();  // the check-all button sits over it
        case kCodigo: return QStringLiteral("Código");
        case kRut: return QStringLiteral("Identificador");
        case kNombre: return QStringLiteral("Nombres");
        case kApellido: return QStringLiteral("Apellidos");
        case kHuellas: return QStringLiteral("Nº Huellas");
        default: return {};
    }
}

Qt::ItemFlags EmpleadosTableModel::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    // Rows are chosen only through their check boxes, never selected.
    if (indice.column() == kCheck) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

// ---- FiltroEmpleadosProxy ----

FiltroEmpleadosProxy::FiltroEmpleadosProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(EmpleadosTableModel::kValorRole);
    // Rows are filtered and sorted again when the source model reports changed data, without a new
    // call to sort.
    setDynamicSortFilter(true);
}

void FiltroEmpleadosProxy::setFiltros(const Textos& nuevos, bool todo) {
    const QLocale local;
    // The texts are lower-cased once here, because acepta lower-cases only the employee's side.
    // Both members have to be set before invalidateFilter, which puts the rows through
    // filterAcceptsRow again.
    for (size_t i = 0; i < nuevos.size(); ++i) textos[i] = local.toLower(nuevos[i]);
    aceptarTodo = todo;
    invalidateFilter();
}

// An employee passes when all five texts are found somewhere in their values. "12" as code text
// passes 12, 120 and 312, and "ar" passes the name "María". Spaces count, so "ar " does not pass
// it. A text with capitals would match no name, hence the lower-case precondition.
bool FiltroEmpleadosProxy::acepta(const Empleado& e, const Textos& t) {
    const QLocale local;
    const auto contiene = [&local](const QString& valor, const QString& buscado) {
        return buscado.isEmpty() || local.toLower(valor).contains(buscado);
    };
    const QString rut = e.getRut().value_or(QString());
    // The text is tried on the identifier as stored and then on the form numerosRut returns, so
    // either way of typing it finds the employee.
    const bool rutCoincide = t[1].isEmpty() || local.toLower(rut).contains(t[1]) ||
                             local.toLower(FormulariosUtil::numerosRut(rut, true)).contains(t[1]);
    return contiene(QString::number(e.getCodigo()), t[0]) && rutCoincide &&
           contiene(e.getNombres().value_or(QString()), t[2]) &&
           contiene(e.getApellidos().value_or(QString()), t[3]) &&
           contiene(QString::number(e.getCantidadHuellas()), t[4]);
}

bool FiltroEmpleadosProxy::filterAcceptsRow(int fila, const QModelIndex& padre) const {
    if (aceptarTodo) return true;
    const auto* modelo = qobject_cast<const EmpleadosTableModel*>(sourceModel());
    if (!modelo || padre.isValid()) return true;
    const std::shared_ptr<Empleado> e = modelo->empleado(fila);
    return e && acepta(*e, textos);
}

void FiltroEmpleadosProxy::sort(int columna, Qt::SortOrder orden) {
    // Returning early leaves the previous order in force. A column of -1 still reaches the base
    // class, which restores the source order.
    if (columna == EmpleadosTableModel::kCheck) return;
    QSortFilterProxyModel::sort(columna, orden);
}

// Codes and counts compare as numbers, so 9 comes before 10, where text order would put "10"
// first. Names compare by character code: capitals come before small letters, accented letters
// after both, and a missing name, read as empty text, comes first.
bool FiltroEmpleadosProxy::lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const {
    const QVariant a = sourceModel()->data(izquierda, EmpleadosTableModel::kValorRole);
    const QVariant b = sourceModel()->data(derecha, EmpleadosTableModel::kValorRole);
    switch (izquierda.column()) {
        case EmpleadosTableModel::kCodigo:
        case EmpleadosTableModel::kHuellas: return a.toLongLong() < b.toLongLong();
        case EmpleadosTableModel::kRut: return RutComparator::compare(a.toString(), b.toString(), true) < 0;
        default: return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive) < 0;
    }
}

// ---- CasillaDelegate ----

namespace {

// The style decides the size of the box and the cell only its position. A 16 by 16 box in a 60 by
// 30 cell at 0,0 lands at 22,7.
QRect rectanguloCasilla(const QStyleOptionViewItem& opcion) {
    const QWidget* widget = opcion.widget;
    QStyle* estilo = widget ? widget->style() : QApplication::style();
    QStyleOptionButton boton;
    const QRect base = estilo->subElementRect(QStyle::SE_CheckBoxIndicator, &boton, widget);
    return QStyle::alignedRect(opcion.direction, Qt::AlignCenter, base.size(), opcion.rect);
}

}  // namespace

void CasillaDelegate::paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    QStyleOptionViewItem fondo = opcion;
    initStyleOption(&fondo, indice);
    // The cell is first drawn as an empty background. With the indicator feature left on, the
    // style would draw a second box at its usual place beside the centred one.
    fondo.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    fondo.text.clear();
    const QWidget* widget = opcion.widget;
    QStyle* estilo = widget ? widget->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &fondo, pintor, widget);

    QStyleOptionButton casilla;
    casilla.rect = rectanguloCasilla(opcion);
    // The state is built from scratch, so hover or focus of the cell does not alter how the box
    // looks.
    casilla.state = QStyle::State_Enabled;
    casilla.state |= indice.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                          : QStyle::State_Off;
    estilo->drawControl(QStyle::CE_CheckBox, &casilla, pintor, widget);
}

bool CasillaDelegate::editorEvent(QEvent* evento, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcion,
                                  const QModelIndex& indice) {
    // Columns without a check box leave here, and their events keep the view's normal handling.
    if (!(indice.flags() & Qt::ItemIsUserCheckable)) return false;
    bool alternar = false;
    switch (evento->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* raton = static_cast<QMouseEvent*>(evento);
            // The whole cell is the target, not just the drawn box. A release outside it changes
            // nothing, so dragging away cancels the click.
            alternar = raton->button() == Qt::LeftButton && opcion.rect.contains(raton->position().toPoint());
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Swallowed, so that a double click does not toggle twice nor start an editor.
            return static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton;
        case QEvent::KeyPress: {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            alternar = tecla == Qt::Key_Space || tecla == Qt::Key_Select;
            break;
        }
        default: break;
    }
    if (!alternar) return false;
    const bool marcado = indice.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    // The view's model is the proxy when one is installed; it maps the index to the source row and
    // forwards the call. The result tells the view whether the event was used.
    return modelo->setData(indice, marcado ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
