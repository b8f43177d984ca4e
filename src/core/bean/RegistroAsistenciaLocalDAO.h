#pragma once

#include <QDateTime>
#include <QList>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Empleado.h"
#include "bean/RegistroAsistenciaLocal.h"

// Reads of attendance records; each row comes with its employee. Operations without a
// failure value let DatabaseError through (and std::invalid_argument for a null employee
// or one without id).
class RegistroAsistenciaLocalDAO {
public:
    RegistroAsistenciaLocalDAO() = default;
    virtual ~RegistroAsistenciaLocalDAO() = default;

    // -1 when anything fails.
    virtual int32_t obtenerCantidadRegistros();
    // Newest first.
    virtual QList<std::shared_ptr<RegistroAsistenciaLocal>> obtenerListaRegistrosAsistenciaLocal();
    // fechaHora between the bounds, both included; newest first.
    virtual QList<std::shared_ptr<RegistroAsistenciaLocal>> obtenerListaRegistrosAsistenciaLocal(
        const QDateTime& desde, const QDateTime& hasta);
    virtual QList<std::shared_ptr<RegistroAsistenciaLocal>> obtenerListaRegistrosAsistenciaLocalPorEmpleado(
        const std::shared_ptr<Empleado>& empleado);
    // Nothing when absent.
    virtual std::shared_ptr<RegistroAsistenciaLocal> obtenerRegistroAsistenciaLocal(int64_t id);
    // Nothing when anything fails.
    virtual std::optional<QList<std::shared_ptr<RegistroAsistenciaLocal>>> obtenerRegistrosPendientes();
    // The records the server already has (not pending); nothing when anything fails.
    virtual std::optional<QList<std::shared_ptr<RegistroAsistenciaLocal>>> obtenerRegistrosEnviados();
    // stamp between the bounds, both included; nothing when anything fails.
    virtual std::optional<QList<std::shared_ptr<RegistroAsistenciaLocal>>> obtenerRegistrosPorStamp(
        int64_t desde, int64_t hasta);
    // The employee's newest record; nothing when the employee has none.
    virtual std::shared_ptr<RegistroAsistenciaLocal> obtenerUltimoRegistroAsistenciaLocal(
        const std::shared_ptr<Empleado>& empleado);
};
