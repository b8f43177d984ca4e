#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "bean/Entidad.h"

// One line of what the terminal keeps of the server's commands: a command the server served
// (its id as the server numbered it, and its text), still to run or run with the reply it got.
class AsientoComando : public Entidad {
public:
    AsientoComando() = default;

    std::optional<int64_t> getIdAsientoComando() const { return m_idAsientoComando; }
    void setIdAsientoComando(std::optional<int64_t> v) { m_idAsientoComando = v; }
    int32_t getIdComando() const { return m_idComando; }
    void setIdComando(int32_t v) { m_idComando = v; }
    const QString& getComando() const { return m_comando; }
    void setComando(const QString& v) { m_comando = v; }
    bool isEjecutado() const { return m_ejecutado; }
    void setEjecutado(bool v) { m_ejecutado = v; }
    // The reply body of a command that ran; none for one that got no reply.
    const std::optional<QString>& getRespuesta() const { return m_respuesta; }
    void setRespuesta(std::optional<QString> v) { m_respuesta = std::move(v); }

private:
    std::optional<int64_t> m_idAsientoComando;
    int32_t m_idComando = 0;
    QString m_comando;
    bool m_ejecutado = false;
    std::optional<QString> m_respuesta;
};
