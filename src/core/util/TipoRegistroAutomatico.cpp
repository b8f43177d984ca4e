/*
 * Works out which record type applies by comparing the rules' start times as local hours and
 * minutes. Stored rules pass through desde into plain Regla values; tipoInicial searches them
 * backwards over a week with escanear, while tipoDelMinuto looks for an exact match. The duplicate
 * check at the end works on absolute instants instead.
 */
#include "TipoRegistroAutomatico.h"

#include <cstdlib>

#include "bean/EstadoAutomaticoRegistro.h"

namespace TipoRegistroAutomatico {

std::optional<QTime> horaMinuto(const std::optional<QDateTime>& inicio) {
    if (!inicio || !inicio->isValid()) return std::nullopt;
    const QTime t = inicio->toLocalTime().time();
    return QTime(t.hour(), t.minute());
}

std::optional<Regla> desde(const std::shared_ptr<EstadoAutomaticoRegistro>& estado) {
    if (!estado) return std::nullopt;
    Regla r;
    // Day 0 equals no weekday from 1 to 7, so tipoDelMinuto passes over a rule stored without a
    // day.
    r.dia = estado->getDia().value_or(0);
    r.tipo = estado->getTipo().value_or(0);
    r.inicios = {horaMinuto(estado->getPeriodo1()), horaMinuto(estado->getPeriodo2()),
                 horaMinuto(estado->getPeriodo3())};
    return r;
}

std::vector<Regla> desde(const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& estados) {
    std::vector<Regla> reglas;
    reglas.reserve(static_cast<size_t>(estados.size()));
    for (const auto& e : estados) {
        if (auto r = desde(e)) reglas.push_back(*r);
    }
    return reglas;
}

namespace {
// Scans one day's rules; a start replaces the best only when strictly later, so among equal
// starts the first one met wins and a start at 00:00 is never chosen.
void escanear(const std::vector<Regla>& reglas, const std::optional<QTime>& tope, QTime& mejor,
              std::optional<int32_t>& elegido) {
    for (const Regla& r : reglas) {
        for (const auto& inicio : r.inicios) {
            if (!inicio) continue;
            const QTime hm(inicio->hour(), inicio->minute());
            if (hm > mejor && (!tope || hm <= *tope)) {
                mejor = hm;
                elegido = r.tipo;
            }
        }
    }
}
}  // namespace

std::optional<int32_t> tipoInicial(const QDateTime& reloj, const ReglasDelDia& reglasDelDia) {
    const int32_t hoy = reloj.date().dayOfWeek();
    const QTime ahora(reloj.time().hour(), reloj.time().minute());
    std::optional<int32_t> elegido;
    QTime mejor(0, 0);
    // escanear does not look at dia, so the callback must return only the rules of the day asked
    // for. At 10:30, starts at 08:00, 10:00 and 14:00 yield the type of 10:00.
    escanear(reglasDelDia(hoy), ahora, mejor, elegido);
    if (elegido) return elegido;

    std::vector<int32_t> dias;
    for (int32_t d = hoy - 1; d >= 1; --d) dias.push_back(d);
    // On a Wednesday (3) the order is 2, 1, 7, 6, 5, 4, 3. Today comes last and without a limit,
    // so its later starts stand for last week's.
    for (int32_t d = 7; d >= hoy; --d) dias.push_back(d);
    for (int32_t d : dias) {
        mejor = QTime(0, 0);
        escanear(reglasDelDia(d), std::nullopt, mejor, elegido);
        if (elegido) return elegido;
    }
    return std::nullopt;
}

std::optional<int32_t> tipoDelMinuto(const std::vector<Regla>& activas, int32_t hoy, const QString& horas,
                                     const QString& minutos) {
    for (const Regla& r : activas) {
        if (r.dia != hoy) continue;
        for (const auto& inicio : r.inicios) {
            if (!inicio) continue;
            // Hours and minutes are padded to two digits, so a caller passing "8" for "08" gets no
            // match.
            const QStringList partes = inicio->toString(QStringLiteral("HH:mm")).split(QLatin1Char(':'));
            if (partes.size() == 2 && partes[0] == horas && partes[1] == minutos) return r.tipo;
        }
    }
    return std::nullopt;
}

}  // namespace TipoRegistroAutomatico

namespace FichajeDuplicadoRegla {
bool esDuplicado(const QDateTime& ahora, const std::optional<QDateTime>& ultimo, int32_t minutos) {
    if (!ultimo || !ultimo->isValid() || minutos <= 0) return false;
    const qint64 distancia = std::llabs(ahora.toMSecsSinceEpoch() - ultimo->toMSecsSinceEpoch());
    // With a window of 5 minutes, a gap of 299999 ms is a duplicate and one of 300000 ms is not.
    return distancia < static_cast<qint64>(minutos) * 60000;
}
}  // namespace FichajeDuplicadoRegla
