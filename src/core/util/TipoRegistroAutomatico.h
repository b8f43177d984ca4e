#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class EstadoAutomaticoRegistro;

// Choice of the automatic record type from the active rules: the start times of up to three
// periods per weekday, each rule naming the type that begins with them. Only hours and minutes
// of a start count.
namespace TipoRegistroAutomatico {

struct Regla {
    int32_t dia = 0;   // 1 Monday .. 7 Sunday
    int32_t tipo = 0;
    std::array<std::optional<QTime>, 3> inicios;
};

// The start reduced to hours and minutes, as shown and compared ("HH:mm").
std::optional<QTime> horaMinuto(const std::optional<QDateTime>& inicio);

// A stored rule (absent day or type read as 0); a rule that is absent yields nothing.
std::optional<Regla> desde(const std::shared_ptr<EstadoAutomaticoRegistro>& estado);
std::vector<Regla> desde(const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& estados);

using ReglasDelDia = std::function<std::vector<Regla>(int32_t dia)>;

// The type in force when the clocking screen loads: the latest start of today not later than
// now; failing that, the latest start of the nearest earlier day (today - 1 down to 1, then 7
// down to today). Absent when no rule has a start after 00:00.
std::optional<int32_t> tipoInicial(const QDateTime& reloj, const ReglasDelDia& reglasDelDia);

// The type whose period starts exactly at the shown hour and minute of today (texts "HH" and
// "mm"); the first such rule in list order wins. Absent when none starts then.
std::optional<int32_t> tipoDelMinuto(const std::vector<Regla>& activas, int32_t hoy, const QString& horas,
                                     const QString& minutos);

}  // namespace TipoRegistroAutomatico

// The duplicate-clocking window: a new clocking is a duplicate when the employee's latest
// record lies less than the window away from now (either side). A window of 0 never refuses.
namespace FichajeDuplicadoRegla {
bool esDuplicado(const QDateTime& ahora, const std::optional<QDateTime>& ultimo, int32_t minutos);
}
