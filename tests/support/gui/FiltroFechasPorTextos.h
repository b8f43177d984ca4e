#pragma once

#include "comparator/DateComparator.h"
#include "registrosasistencia/RegistrosGuardadosModelo.h"

// The saved-records table sorting "Fecha" the way it once did: both rows' texts formatted and
// read back as dates in every comparison. What the table's own order must equal, and what it
// is measured against.
class FiltroFechasPorTextos : public RegistrosGuardadosFiltro {
protected:
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override {
        using M = RegistrosGuardadosModelo;
        if (izquierda.column() != M::Fecha) return RegistrosGuardadosFiltro::lessThan(izquierda, derecha);
        const auto* m = static_cast<const M*>(sourceModel());
        return DateComparator::compare(M::textoFecha(*m->registro(izquierda.row())),
                                       M::textoFecha(*m->registro(derecha.row())), false) < 0;
    }
};
