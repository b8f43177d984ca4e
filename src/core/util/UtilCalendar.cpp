/*
 * Shifts, composes and compares dates on the local calendar. Methods that read or set calendar
 * fields first convert their input to local time, and those that build a new wall-clock time hand
 * a day and a time of day to CalendarioLocal::componer. Plain comparisons and differences work on
 * instants, so the zone of their arguments does not matter. In the setters a negative field means
 * "keep the current value".
 */
#include "UtilCalendar.h"

#include "CalendarioLocal.h"

#include <array>

namespace {

const std::array<const char16_t*, 12> kMeses = {u"Enero",      u"Febrero", u"Marzo",     u"Abril",
                                                u"Mayo",       u"Junio",   u"Julio",     u"Agosto",
                                                u"Septiembre", u"Octubre", u"Noviembre", u"Diciembre"};

// Whole-second wall-clock time of the date's day.
int64_t msHoraMinSeg(const QDateTime& fecha) {
    const QTime t = fecha.time();
    return int64_t{t.hour()} * 3'600'000 + int64_t{t.minute()} * 60'000 + int64_t{t.second()} * 1000;
}

// Goes to the first of the next month and one day back, which handles every month length: 1
// February 2024 becomes 1 March, then 29 February. The argument must be day 1 of its month.
QDateTime finDeMes(const QDateTime& primeroDelMes) {
    // The last day's 23:59:59 as wall-clock time, also on a day whose length changes.
    const QDate ultimo = primeroDelMes.date().addMonths(1).addDays(-1);
    return CalendarioLocal::componer(ultimo, int64_t{23} * 3'600'000 + 59 * 60'000 + 59 * 1000);
}

}  // namespace

QDateTime UtilCalendar::sumarFecha(const QDateTime& fecha, int32_t meses, int32_t dias, int32_t horas,
                                   int32_t minutos, int32_t segundos) {
    QDateTime r = fecha.toLocalTime();
    // The order matters because addMonths shortens the day to fit: 31 January plus one month and
    // one day goes through the last day of February to 1 March.
    if (meses != 0) r = r.addMonths(meses);
    if (dias != 0) r = r.addDays(dias);
    // Widened before multiplying, since an int32_t product would overflow from 596524 hours on.
    if (horas != 0) r = r.addSecs(int64_t{horas} * 3600);
    if (minutos != 0) r = r.addSecs(int64_t{minutos} * 60);
    if (segundos != 0) r = r.addSecs(segundos);
    return CalendarioLocal::sinMilisegundos(r);
}

QDateTime UtilCalendar::fijarHora(const QDateTime& fecha, int32_t hora, int32_t minuto, int32_t segundo) {
    const QDateTime local = fecha.toLocalTime();
    const QTime t = local.time();
    // Zero is a real value here and only negatives keep the old field: 14:35:20 with (0, -1, -1)
    // becomes 00:35:20.
    return CalendarioLocal::componer(local.date(), int64_t{hora >= 0 ? hora : t.hour()} * 3'600'000 +
                                                       int64_t{minuto >= 0 ? minuto : t.minute()} * 60'000 +
                                                       int64_t{segundo >= 0 ? segundo : t.second()} * 1000);
}

int32_t UtilCalendar::obtieneNumeroDiaSemana(const QDateTime& fecha) {
    return fecha.toLocalTime().date().dayOfWeek();
}

bool UtilCalendar::betweenDate(const QDateTime& desde, const QDateTime& fecha, const QDateTime& hasta) {
    return desde <= fecha && fecha <= hasta;
}

bool UtilCalendar::betweenTime(const QDateTime& desde, const QDateTime& fecha, const QDateTime& hasta) {
    const QDateTime local = fecha.toLocalTime();
    const QDateTime inferior = CalendarioLocal::componer(local.date(), msHoraMinSeg(desde.toLocalTime()));
    const QDateTime superior = CalendarioLocal::componer(local.date(), msHoraMinSeg(hasta.toLocalTime()));
    // Both bounds are moved onto the day of `fecha` and have no milliseconds, while `fecha` keeps
    // its own. With an upper bound of 18:00:00, a time of 18:00:00.500 is therefore outside.
    return inferior <= fecha && fecha <= superior;
}

QDateTime UtilCalendar::buscaLunes(const QDateTime& fecha) {
    const QDateTime local = fecha.toLocalTime();
    // Weeks run from Monday to Sunday: a Thursday (4) moves by 1 - 4 = -3 days, a Sunday (7) by -6
    // and a Monday by 0.
    const QDate lunes = local.date().addDays(1 - local.date().dayOfWeek());
    return CalendarioLocal::componer(lunes, CalendarioLocal::msDelDia(local));
}

bool UtilCalendar::mayorIgualQue(const QDateTime& primera, const QDateTime& segunda) {
    return primera >= segunda;
}

bool UtilCalendar::mayorQue(const QDateTime& primera, const QDateTime& segunda) {
    return primera > segunda;
}

QString UtilCalendar::mesATexto(int32_t mes) {
    // 0 becomes 12 (Diciembre) and -11 becomes 1 (Enero), so a caller may subtract up to a year's
    // months without wrapping the result.
    if (mes <= 0 && mes >= -11) mes += 12;
    if (mes < 1 || mes > 12) return QString();
    return QString::fromUtf16(kMeses[static_cast<size_t>(mes - 1)]);
}

QString UtilCalendar::mesAnioATexto(int32_t mes, int32_t anio) {
    // The range is checked first because mesATexto would wrap 0 to "Diciembre", which would then
    // stand beside a year that was not moved back.
    const QString nombre = (mes >= 1 && mes <= 12) ? mesATexto(mes) : QString();
    return nombre + u' ' + QString::number(anio);
}

int32_t UtilCalendar::meses(const QDateTime& primera, const QDateTime& segunda) {
    const QDate a = primera.toLocalTime().date();
    const QDate b = segunda.toLocalTime().date();
    // From 30 November 2023 to 1 February 2024 this gives 12 + (2 - 11) = 3; the result is
    // negative when the second date lies in an earlier month.
    return (b.year() - a.year()) * 12 + (b.month() - a.month());
}

int64_t UtilCalendar::minutos(const QDateTime& primera, const QDateTime& segunda) {
    // A difference of -90000 ms gives -1, not -2.
    return restaFechas(primera, segunda) / 60'000;
}

bool UtilCalendar::mismoDia(const QDateTime& primera, const QDateTime& segunda) {
    return primera.toLocalTime().date() == segunda.toLocalTime().date();
}

int32_t UtilCalendar::obtieneNumeroAnio(const QDateTime& fecha) {
    return fecha.toLocalTime().date().year();
}

int32_t UtilCalendar::obtieneNumeroDiaMes(const QDateTime& fecha) {
    return fecha.toLocalTime().date().day();
}

int32_t UtilCalendar::obtieneNumeroMes(const QDateTime& fecha) {
    return fecha.toLocalTime().date().month();
}

int64_t UtilCalendar::restaFechas(const QDateTime& primera, const QDateTime& segunda) {
    return primera.toMSecsSinceEpoch() - segunda.toMSecsSinceEpoch();
}

QDateTime UtilCalendar::setFechaHora(const QDateTime& fecha, int32_t mes, int32_t dia, int32_t hora,
                                     int32_t minuto, int32_t segundo) {
    const QDateTime local = fecha.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Only the fields given are replaced, so setting month 4 on a 31st hands componer day 31 of
    // April to resolve. The month counts from 1 here, unlike in setInicioFinMes.
    return CalendarioLocal::componer(d.year(), mes >= 0 ? mes : d.month(), dia >= 0 ? dia : d.day(),
                                     hora >= 0 ? hora : t.hour(), minuto >= 0 ? minuto : t.minute(),
                                     segundo >= 0 ? segundo : t.second());
}

QDateTime UtilCalendar::setInicioFinMes(int32_t anio, int32_t mes, bool inicio) {
    // Turns the month counted from 0 into one counted from 1; widening first keeps the addition
    // from overflowing.
    const QDateTime primero = CalendarioLocal::componer(anio, int64_t{mes} + 1, 1, 0, 0, 0);
    return inicio ? primero : finDeMes(primero);
}

QDateTime UtilCalendar::setInicioFinMesDate(const QDateTime& fecha, bool inicio) {
    const QDate d = fecha.toLocalTime().date();
    const QDateTime primero = CalendarioLocal::componer(d.year(), d.month(), 1, 0, 0, 0);
    return inicio ? primero : finDeMes(primero);
}

QDateTime UtilCalendar::setTiempo(const QDateTime& fuenteHora, const QDateTime& fuenteFecha) {
    return CalendarioLocal::componer(fuenteFecha.toLocalTime().date(),
                                     msHoraMinSeg(fuenteHora.toLocalTime()));
}
