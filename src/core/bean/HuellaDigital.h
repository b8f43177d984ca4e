#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Empleado.h"
#include "bean/Entidad.h"

// One fingerprint template of an employee. The id is also the template's id in the reader's
// in-memory cache and the key of the session's fingerprint map.
class HuellaDigital : public Entidad {
public:
    HuellaDigital() = default;

    std::optional<int64_t> getIdHuellaDigital() const { return m_idHuellaDigital; }
    void setIdHuellaDigital(std::optional<int64_t> v) { m_idHuellaDigital = v; }
    std::shared_ptr<Empleado> getEmpleado() const { return m_empleado; }
    void setEmpleado(std::shared_ptr<Empleado> v) { m_empleado = std::move(v); }
    // Finger number, 0-based.
    int32_t getNumero() const { return m_numero; }
    void setNumero(int32_t v) { m_numero = v; }
    int32_t getSize() const { return m_size; }
    void setSize(int32_t v) { m_size = v; }
    QByteArray getTemplateByte() const { return m_templateByte; }
    void setTemplateByte(QByteArray v) { m_templateByte = std::move(v); }
    // The same template in Base64.
    std::optional<QString> getTemplateStr() const { return m_templateStr; }
    void setTemplateStr(std::optional<QString> v) { m_templateStr = std::move(v); }
    std::optional<int64_t> getOpstamp() const { return m_opstamp; }
    void setOpstamp(std::optional<int64_t> v) { m_opstamp = v; }
    bool isPendiente() const { return m_pendiente; }
    void setPendiente(bool v) { m_pendiente = v; }

private:
    std::optional<int64_t> m_idHuellaDigital;
    std::shared_ptr<Empleado> m_empleado;
    int32_t m_numero = 0;
    int32_t m_size = 0;
    QByteArray m_templateByte;
    std::optional<QString> m_templateStr;
    std::optional<int64_t> m_opstamp;
    bool m_pendiente = false;
};
