#pragma once

#include <QDateTime>
#include <cstdint>

// The older set of date helpers; like UtilCalendar, stateless and safe on any thread.
class CalendarUtil {
  public:
    CalendarUtil() = delete;

    // The date plus the three amounts as elapsed time, milliseconds kept.
    static QDateTime sumarHoraMinSeg(const QDateTime& fecha, int32_t horas, int32_t minutos,
                                     int32_t segundos);
    // primera >= segunda + minutos.
    static bool transcurrieronMinutos(const QDateTime& primera, const QDateTime& segunda, int32_t minutos);
    // primera >= segunda + segundos.
    static bool transcurrieronSegundos(const QDateTime& primera, const QDateTime& segunda, int32_t segundos);
    static bool esMayorOIgual(const QDateTime& primera, const QDateTime& segunda);
};
