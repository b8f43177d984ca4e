#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "bean/Entidad.h"

// A country whose identity numbers the terminal knows; the id is the numeric country code
// (152 Chile, 604 Peru, 214 Dominican Republic). The rows come with the installation.
class Pais : public Entidad {
public:
    Pais() = default;

    std::optional<int64_t> getIdPais() const { return m_idPais; }
    void setIdPais(std::optional<int64_t> v) { m_idPais = v; }
    std::optional<QString> getNombre() const { return m_nombre; }
    void setNombre(std::optional<QString> v) { m_nombre = std::move(v); }
    // The name of the national identity number ("RUT", "DNI", ...).
    std::optional<QString> getIdentificador() const { return m_identificador; }
    void setIdentificador(std::optional<QString> v) { m_identificador = std::move(v); }

private:
    std::optional<int64_t> m_idPais;
    std::optional<QString> m_nombre;
    std::optional<QString> m_identificador;
};
