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

    // The base address the terminal dials, "address:port/". An absent part is written as "null",
    // which makes the address unusable rather than guessed.
    QString urlBase() const {
        return m_direccion.value_or(QStringLiteral("null")) + u':' +
               (m_puerto ? QString::number(*m_puerto) : QStringLiteral("null")) + u'/';
    }

private:
    std::optional<int64_t> m_idAdms;
    std::optional<QString> m_direccion;
    std::optional<int64_t> m_puerto;
};
