/*
 * Presents a list of shared rule objects to a Qt table view, one row per rule. Reads go straight
 * to the rule behind the row, and ticking the check box writes straight into it, so the model
 * keeps no copy of the values. Code that changes a rule by another way has to call refrescar, or
 * the view goes on showing the old text.
 */
#include "EstadoAutomaticoTableModel.h"

EstadoAutomaticoTableModel::EstadoAutomaticoTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void EstadoAutomaticoTableModel::setEstados(const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& nuevos) {
    beginResetModel();
    estados = nuevos;
    endResetModel();
}

// data and setData rely on this range check: an invalid index has row -1 and therefore yields
// null.
std::shared_ptr<EstadoAutomaticoRegistro> EstadoAutomaticoTableModel::estado(int fila) const {
    if (fila < 0 || fila >= estados.size()) return nullptr;
    return estados.at(fila);
}

void EstadoAutomaticoTableModel::refrescar() {
    // Without rows there is no valid last index to announce.
    if (estados.isEmpty()) return;
    emit dataChanged(index(0, 0), index(int(estados.size()) - 1, Columnas - 1));
}

// A valid parent is a cell, and cells have no children in a flat table, hence 0.
int EstadoAutomaticoTableModel::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : int(estados.size());
}

int EstadoAutomaticoTableModel::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : Columnas;
}

QVariant EstadoAutomaticoTableModel::data(const QModelIndex& indice, int rol) const {
    const std::shared_ptr<EstadoAutomaticoRegistro> e = estado(indice.row());
    if (!e || !indice.isValid()) return {};
    if (indice.column() == ColActivar) {
        if (rol == Qt::CheckStateRole) return e->activadoProperty() ? Qt::Checked : Qt::Unchecked;
        // This column has a check state and no text, so the display role gets nothing.
        return {};
    }
    if (rol != Qt::DisplayRole) return {};
    switch (indice.column()) {
        case ColDia:
            return e->diaProperty();
        case ColPeriodo1:
            return e->periodo1Property();
        case ColPeriodo2:
            return e->periodo2Property();
        case ColPeriodo3:
            return e->periodo3Property();
        default:
            return {};
    }
}

bool EstadoAutomaticoTableModel::setData(const QModelIndex& indice, const QVariant& valor, int rol) {
    const std::shared_ptr<EstadoAutomaticoRegistro> e = estado(indice.row());
    if (!e || indice.column() != ColActivar || rol != Qt::CheckStateRole) return false;
    // Only Qt::Checked (2) switches the rule on; 0 and 1 both switch it off.
    e->setActivado(valor.toInt() == Qt::Checked);
    emit dataChanged(indice, indice, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags EstadoAutomaticoTableModel::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (indice.column() == ColActivar) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant EstadoAutomaticoTableModel::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole) return {};
    switch (seccion) {
        case ColActivar:
            return QStringLiteral("Activar");
        case ColDia:
            return QStringLiteral("Día");
        case ColPeriodo1:
            return QStringLiteral("Inicio periodo 1");
        case ColPeriodo2:
            return QStringLiteral("Inicio periodo 2");
        case ColPeriodo3:
            return QStringLiteral("Inicio periodo 3");
        default:
            return {};
    }
}
