#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Entidad.h"
#include "bean/Pais.h"

// The terminal's single settings row. The serial number and the country are settings of the
// installation: the program reads them and never changes them.
class SystemData : public Entidad {
public:
    SystemData() = default;

    std::optional<int64_t> getIdSystemData() const { return m_idSystemData; }
    void setIdSystemData(std::optional<int64_t> v) { m_idSystemData = v; }
    // ATTLOGStamp last stored from the server.
    std::optional<int64_t> getStamp() const { return m_stamp; }
    void setStamp(std::optional<int64_t> v) { m_stamp = v; }
    // OPERLOGStamp last stored from the server.
    std::optional<int64_t> getOpStamp() const { return m_opStamp; }
    void setOpStamp(std::optional<int64_t> v) { m_opStamp = v; }
    std::optional<int32_t> getDelay() const { return m_delay; }
    void setDelay(std::optional<int32_t> v) { m_delay = v; }
    std::optional<int32_t> getTimeZone() const { return m_timeZone; }
    void setTimeZone(std::optional<int32_t> v) { m_timeZone = v; }
    bool isUsaMayus() const { return m_usaMayus; }
    void setUsaMayus(bool v) { m_usaMayus = v; }
    std::shared_ptr<Pais> getPais() const { return m_pais; }
    void setPais(std::shared_ptr<Pais> v) { m_pais = std::move(v); }
    std::optional<QString> getSerialNumber() const { return m_serialNumber; }
    void setSerialNumber(std::optional<QString> v) { m_serialNumber = std::move(v); }
    bool isInicioOffline() const { return m_inicioOffline; }
    void setInicioOffline(bool v) { m_inicioOffline = v; }

private:
    std::optional<int64_t> m_idSystemData;
    std::optional<int64_t> m_stamp;
    std::optional<int64_t> m_opStamp;
    std::optional<int32_t> m_delay;
    std::optional<int32_t> m_timeZone;
    bool m_usaMayus = false;
    std::shared_ptr<Pais> m_pais;
    std::optional<QString> m_serialNumber;
    bool m_inicioOffline = false;
};
