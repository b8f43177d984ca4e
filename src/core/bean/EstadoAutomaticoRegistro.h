#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "bean/Entidad.h"

// One automatic record-type rule: on weekday `dia` (1 Monday .. 7 Sunday) the type `tipo`
// (0 entry, 1 exit) applies from each period start on. Only the time of day of the periods
// counts.
class EstadoAutomaticoRegistro : public Entidad {
public:
    EstadoAutomaticoRegistro();
    EstadoAutomaticoRegistro(std::optional<int32_t> tipo, std::optional<bool> activado, std::optional<int32_t> dia,
                             std::optional<QDateTime> periodo1, std::optional<QDateTime> periodo2,
                             std::optional<QDateTime> periodo3);

    std::optional<int64_t> getIdEstadoAutomaticoRegistro() const { return m_idEstadoAutomaticoRegistro; }
    void setIdEstadoAutomaticoRegistro(std::optional<int64_t> v) { m_idEstadoAutomaticoRegistro = v; }
    std::optional<int32_t> getTipo() const { return m_tipo; }
    void setTipo(std::optional<int32_t> v) { m_tipo = v; }
    std::optional<int32_t> getDia() const { return m_dia; }
    void setDia(std::optional<int32_t> v) { m_dia = v; }
    std::optional<QDateTime> getPeriodo1() const { return m_periodo1; }
    void setPeriodo1(std::optional<QDateTime> v) { m_periodo1 = std::move(v); }
    std::optional<QDateTime> getPeriodo2() const { return m_periodo2; }
    void setPeriodo2(std::optional<QDateTime> v) { m_periodo2 = std::move(v); }
    std::optional<QDateTime> getPeriodo3() const { return m_periodo3; }
    void setPeriodo3(std::optional<QDateTime> v) { m_periodo3 = std::move(v); }
    std::optional<bool> getActivado() const { return m_activado; }
    void setActivado(std::optional<bool> v) { m_activado = v; }

    // Table views: copies taken at the time of the call.
    std::optional<int32_t> tipoProperty() const { return m_tipo; }
    // "Lunes" .. "Domingo"; the empty text for any other value.
    QString diaProperty() const;
    // The start as "HH:mm" in local time, or "-" when unset.
    QString periodo1Property() const { return formatear(m_periodo1); }
    QString periodo2Property() const { return formatear(m_periodo2); }
    QString periodo3Property() const { return formatear(m_periodo3); }
    // An unset flag shows as not in force.
    bool activadoProperty() const { return m_activado.value_or(false); }

private:
    QString formatear(const std::optional<QDateTime>& periodo) const;

    std::optional<int64_t> m_idEstadoAutomaticoRegistro;
    std::optional<int32_t> m_tipo;
    std::optional<int32_t> m_dia;
    std::optional<QDateTime> m_periodo1;
    std::optional<QDateTime> m_periodo2;
    std::optional<QDateTime> m_periodo3;
    std::optional<bool> m_activado;
    QString m_formatoHora;
};
