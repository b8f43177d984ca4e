#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Empleado.h"

// Reads of employees. Every call borrows its own session and never commits, so one object
// may be used from several threads. Failure values: counts -1; finders and lists nothing
// (the finders of one employee return a fresh Empleado without id when no row matches).
class EmpleadoDAO {
public:
    EmpleadoDAO() = default;
    virtual ~EmpleadoDAO() = default;

    virtual int32_t obtenerCantidadAdmins();
    virtual int32_t obtenerCantidadEmpleados();
    virtual std::shared_ptr<Empleado> obtenerEmpleado(int64_t id);
    virtual std::shared_ptr<Empleado> obtenerEmpleadoPorCodigo(int32_t codigo);
    // The owner of that fingerprint; nothing when the fingerprint has no employee.
    virtual std::shared_ptr<Empleado> obtenerEmpleadoPorIdHuella(int64_t idHuella);
    // Compares the text exactly as given.
    virtual std::shared_ptr<Empleado> obtenerEmpleadoPorRut(const QString& rut);
    virtual std::optional<QList<std::shared_ptr<Empleado>>> obtenerEmpleadosPendientes();
    // Both bounds included.
    virtual std::optional<QList<std::shared_ptr<Empleado>>> obtenerEmpleadosPorOpStamp(int64_t desde,
                                                                                       int64_t hasta);
    // Ordered by codigo; a failure throws DatabaseError.
    virtual QList<std::shared_ptr<Empleado>> obtenerListaEmpleados();
};
