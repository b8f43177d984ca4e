/*
 * Pairs an employee with a fingerprint count, so that both travel as one object.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Empleado.h"

// One row of the per-employee fingerprint count; not persistent.
class EmpleadoCantidadHuellas {
public:
    EmpleadoCantidadHuellas() = default;

    std::shared_ptr<Empleado> getEmpleado() const { return m_empleado; }
    void setEmpleado(std::shared_ptr<Empleado> v) { m_empleado = std::move(v); }
    std::optional<int64_t> getCantidadHuellas() const { return m_cantidadHuellas; }
    void setCantidadHuellas(std::optional<int64_t> v) { m_cantidadHuellas = v; }

private:
    std::shared_ptr<Empleado> m_empleado;
    // Empty until set, which keeps an unknown count apart from a count of 0.
    std::optional<int64_t> m_cantidadHuellas;
};
