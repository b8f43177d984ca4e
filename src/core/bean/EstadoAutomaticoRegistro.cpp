/*
 * Builds automatic record-type rules and turns their weekday and period starts into display text.
 */
#include "bean/EstadoAutomaticoRegistro.h"

namespace {
const QString kFormatoHora = QStringLiteral("HH:mm");
}

// Both constructors must set the format, because the member has no default of its own and
// formatear() depends on it.
EstadoAutomaticoRegistro::EstadoAutomaticoRegistro() : m_formatoHora(kFormatoHora) {}

EstadoAutomaticoRegistro::EstadoAutomaticoRegistro(std::optional<int32_t> tipo, std::optional<bool> activado,
                                                   std::optional<int32_t> dia, std::optional<QDateTime> periodo1,
                                                   std::optional<QDateTime> periodo2,
                                                   std::optional<QDateTime> periodo3)
    : m_tipo(tipo),
      m_dia(dia),
      m_periodo1(std::move(periodo1)),
      m_periodo2(std::move(periodo2)),
      m_periodo3(std::move(periodo3)),
      m_activado(activado),
      m_formatoHora(kFormatoHora) {}

QString EstadoAutomaticoRegistro::diaProperty() const {
    static const char* const kDias[] = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
    // An absent day becomes 0 and falls out of range; day 3 reads index 2, "Miércoles".
    const int dia = m_dia.value_or(0);
    if (dia < 1 || dia > 7) return QString();
    return QString::fromUtf8(kDias[dia - 1]);
}

QString EstadoAutomaticoRegistro::formatear(const std::optional<QDateTime>& periodo) const {
    if (!periodo || !periodo->isValid()) return QStringLiteral("-");
    // The conversion comes before formatting: a start held as 12:30 UTC shows as "09:30" on a
    // terminal at UTC-3.
    return periodo->toLocalTime().toString(m_formatoHora);
}
