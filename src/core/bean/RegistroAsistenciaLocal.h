/*
 * Holds one attendance record in memory. The row mapping fills it through the setters, and saving
 * reads it back through the getters, where an empty optional is stored as NULL. The employee is
 * held by shared pointer, and records read by the same list query can point at one Empleado
 * object.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Empleado.h"
#include "bean/Entidad.h"

// One clocking.
class RegistroAsistenciaLocal : public Entidad {
public:
    RegistroAsistenciaLocal() = default;

    std::optional<int64_t> getIdRegistroAsistenciaLocal() const { return m_idRegistroAsistenciaLocal; }
    void setIdRegistroAsistenciaLocal(std::optional<int64_t> v) { m_idRegistroAsistenciaLocal = v; }
    std::shared_ptr<Empleado> getEmpleado() const { return m_empleado; }
    void setEmpleado(std::shared_ptr<Empleado> v) { m_empleado = std::move(v); }
    std::optional<QDateTime> getFechaHora() const { return m_fechaHora; }
    void setFechaHora(std::optional<QDateTime> v) { m_fechaHora = std::move(v); }
    // Unix seconds.
    std::optional<int64_t> getStamp() const { return m_stamp; }
    void setStamp(std::optional<int64_t> v) { m_stamp = v; }
    bool isPendiente() const { return m_pendiente; }
    void setPendiente(bool v) { m_pendiente = v; }
    // 0 entry, 1 exit, 2 extraordinary exit, 3 extraordinary entry.
    std::optional<int32_t> getTipo() const { return m_tipo; }
    void setTipo(std::optional<int32_t> v) { m_tipo = v; }

    // "Entrada", "Salida", "Salida extra", "Entrada extra"; "-" for anything else.
    QString getTipoStr() const;
    // Table view: a copy of the label.
    QString tipoProperty() const { return getTipoStr(); }

private:
    std::optional<int64_t> m_idRegistroAsistenciaLocal;
    // Shared, not copied: a change made to this employee shows in every record that holds the same
    // object. Null is stored as a NULL reference.
    std::shared_ptr<Empleado> m_empleado;
    // Absent and invalid date-times are both stored as NULL.
    std::optional<QDateTime> m_fechaHora;
    std::optional<int64_t> m_stamp;
    bool m_pendiente = false;
    std::optional<int32_t> m_tipo;
};
