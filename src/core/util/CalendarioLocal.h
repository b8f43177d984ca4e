#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Calendar arithmetic in the process's time zone with lenient fields: a field beyond its
// range rolls into the next larger one (day 32 of December is 1 January, hour 24 is the
// next day) and a wall-clock time inside a daylight-saving gap moves forward by the gap.
namespace CalendarioLocal {

// The local date-time of `dia` plus `msDelDia` milliseconds of wall-clock time (any
// value, negative included).
QDateTime componer(const QDate& dia, int64_t msDelDia);

// Wall-clock fields, month 1-based; every field may lie outside its range.
QDateTime componer(int64_t anio, int64_t mes, int64_t dia, int64_t hora, int64_t minuto, int64_t segundo,
                   int64_t milisegundo = 0);

// Milliseconds of wall-clock time since the start of the date's day.
int64_t msDelDia(const QDateTime& fecha);

// The date-time with its milliseconds set to 0.
QDateTime sinMilisegundos(const QDateTime& fecha);

// Reads `texto` from its start with a pattern of the letters d, M (MMM: month name),
// y, H, m and s; every other pattern character must appear as it stands. Fields accept
// leading blanks and any number of digits, and roll over leniently. Characters after the
// parsed part are ignored. `meses` and `mesesCortos` are the twelve month names that
// MMM accepts, compared ignoring case. Absent when the start of the text does not fit.
std::optional<QDateTime> parsear(const QString& texto, const QString& patron, const QStringList& meses,
                                 const QStringList& mesesCortos);

}  // namespace CalendarioLocal
