#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "bean/Empleado.h"
#include "bean/SystemData.h"

// Reads of the settings row (with its country).
class SystemDataDAO {
public:
    SystemDataDAO() = default;
    virtual ~SystemDataDAO() = default;

    // Every employee ordered by codigo, as EmpleadoDAO::obtenerListaEmpleados; a failure
    // throws DatabaseError.
    virtual QList<std::shared_ptr<Empleado>> obtenerListaEmpleados();
    // Nothing when the database fails.
    virtual std::optional<QList<std::shared_ptr<SystemData>>> obtenerListaSystemData();
    // The first settings row; nothing when there is none or anything fails (the failure is
    // printed to the console). Never creates a row.
    virtual std::shared_ptr<SystemData> obtenerSystemData();
};
