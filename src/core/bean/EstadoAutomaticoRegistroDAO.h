#pragma once

#include <QList>
#include <cstdint>
#include <memory>

#include "bean/EstadoAutomaticoRegistro.h"

// Reads of the automatic record-type rules. The list operations let DatabaseError through.
class EstadoAutomaticoRegistroDAO {
public:
    EstadoAutomaticoRegistroDAO() = default;
    virtual ~EstadoAutomaticoRegistroDAO() = default;

    // Every rule, whatever its contents; -1 when anything fails.
    virtual int32_t obtenerCantidadEstadosNoNulos();
    // Nothing when absent or anything fails.
    virtual std::shared_ptr<EstadoAutomaticoRegistro> obtenerEstadoAutomaticoRegistro(int64_t id);
    // Active rules by weekday.
    virtual QList<std::shared_ptr<EstadoAutomaticoRegistro>> obtenerListaEstadoAutomaticoRegistro();
    // Active rules of that weekday.
    virtual QList<std::shared_ptr<EstadoAutomaticoRegistro>> obtenerListaEstadoAutomaticoRegistroPorDia(int32_t dia);
    // Rules of that type, active or not, by weekday.
    virtual QList<std::shared_ptr<EstadoAutomaticoRegistro>> obtenerListaEstadoAutomaticoRegistroPorTipo(
        int32_t tipo);
};
