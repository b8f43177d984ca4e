#pragma once

#include "bean/EstadoAutomaticoRegistro.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>

// The rules of one record type as a table: "Activar" (a check box that sets the rule's flag at
// once, in memory), "Día" and the three period starts ("HH:mm", "-" when unset). The rows are
// the rule objects themselves; refrescar() shows what was changed in them from outside.
class EstadoAutomaticoTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Columna { ColActivar = 0, ColDia, ColPeriodo1, ColPeriodo2, ColPeriodo3, Columnas };

    explicit EstadoAutomaticoTableModel(QObject* parent = nullptr);

    void setEstados(const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& estados);
    const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& getEstados() const { return estados; }
    // Null outside the rows.
    std::shared_ptr<EstadoAutomaticoRegistro> estado(int fila) const;
    void refrescar();

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    QList<std::shared_ptr<EstadoAutomaticoRegistro>> estados;
};
