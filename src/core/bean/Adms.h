#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "bean/Entidad.h"

// The attendance server's address (with its scheme) and port.
class Adms : public Entidad {
public:
    Adms() = default;

    std::optional<int64_t> getIdAdms() const { return m_idAdms; }
    void setIdAdms(std::optional<int64_t> v) { m_idAdms = v; }
    std::optional<QString> getDireccion() const { return m_direccion; }
    void setDireccion(std::optional<QString> v) { m_direccion = std::move(v); }
    std::optional<int64_t> getPuerto() const { return m_puerto; }
    void setPuerto(std::optional<int64_t> v) { m_puerto = v; }

private:
    std::optional<int64_t> m_idAdms;
    std::optional<QString> m_direccion;
    std::optional<int64_t> m_puerto;
};
