#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// Date arithmetic and calendar fields in the process's time zone. Every helper works on
// its own copy of the date, keeps no state and may run on any thread. Calendar fields
// are lenient: a value beyond its range rolls into the next larger field. Dates passed
// in must be valid.
class UtilCalendar {
  public:
    UtilCalendar() = delete;

    // The date plus each non-zero amount (months, then days, hours, minutes, seconds),
    // milliseconds set to 0. Months and days keep the wall-clock time (31 January plus one
    // month is the last day of February); hours, minutes and seconds are elapsed time.
    static QDateTime sumarFecha(const QDateTime& fecha, int32_t meses, int32_t dias, int32_t horas,
                                int32_t minutos, int32_t segundos);
    // The same day with each non-negative field set, milliseconds set to 0.
    static QDateTime fijarHora(const QDateTime& fecha, int32_t hora, int32_t minuto, int32_t segundo);
    // 1 Monday to 7 Sunday.
    static int32_t obtieneNumeroDiaSemana(const QDateTime& fecha);

    // desde <= fecha <= hasta, as instants.
    static bool betweenDate(const QDateTime& desde, const QDateTime& fecha, const QDateTime& hasta);
    // The time of day of `fecha` lies between those of `desde` and `hasta` (whole seconds),
    // both included; false for every date when `desde` is later in the day than `hasta`.
    static bool betweenTime(const QDateTime& desde, const QDateTime& fecha, const QDateTime& hasta);
    // The Monday of the date's week, at the same time of day.
    static QDateTime buscaLunes(const QDateTime& fecha);
    static bool mayorIgualQue(const QDateTime& primera, const QDateTime& segunda);
    static bool mayorQue(const QDateTime& primera, const QDateTime& segunda);
    // "Enero" for 1 to "Diciembre" for 12; 0 to -11 count back from December; else "".
    static QString mesATexto(int32_t mes);
    // The name of month 1 to 12 ("" otherwise), a space and the year: "Enero 2024".
    static QString mesAnioATexto(int32_t mes, int32_t anio);
    // Calendar months from the first date to the second, days ignored.
    static int32_t meses(const QDateTime& primera, const QDateTime& segunda);
    // (primera - segunda) in whole minutes, truncated toward zero.
    static int64_t minutos(const QDateTime& primera, const QDateTime& segunda);
    static bool mismoDia(const QDateTime& primera, const QDateTime& segunda);
    static int32_t obtieneNumeroAnio(const QDateTime& fecha);
    static int32_t obtieneNumeroDiaMes(const QDateTime& fecha);
    // 1 January to 12 December.
    static int32_t obtieneNumeroMes(const QDateTime& fecha);
    // primera - segunda in milliseconds.
    static int64_t restaFechas(const QDateTime& primera, const QDateTime& segunda);
    // A date in the same year with the month (1 to 12) and each other non-negative field
    // set, milliseconds 0.
    static QDateTime setFechaHora(const QDateTime& fecha, int32_t mes, int32_t dia, int32_t hora,
                                  int32_t minuto, int32_t segundo);
    // First instant (00:00:00.000 of day 1) or last second (23:59:59.000 of the last day)
    // of a month of the given year; the month counts from 0 (January) to 11.
    static QDateTime setInicioFinMes(int32_t anio, int32_t mes, bool inicio);
    // The same for the month that holds the date.
    static QDateTime setInicioFinMesDate(const QDateTime& fecha, bool inicio);
    // The day of `fuenteFecha` with the hour, minute and second of `fuenteHora`, ms 0.
    static QDateTime setTiempo(const QDateTime& fuenteHora, const QDateTime& fuenteFecha);
};
