/*
 * Date arithmetic on whole seconds, widened to 64 bits before multiplying: 600000 hours are
 * 2160000000 seconds, too many for int32_t.
 */
#include "CalendarUtil.h"

QDateTime CalendarUtil::sumarHoraMinSeg(const QDateTime& fecha, int32_t horas, int32_t minutos,
                                        int32_t segundos) {
    return fecha.toLocalTime().addSecs(int64_t{horas} * 3600 + int64_t{minutos} * 60 + segundos);
}

// `primera` is the later moment and the limit is inclusive: with `segunda` at 08:00:00 and 5
// minutes, 08:05:00 already counts.
bool CalendarUtil::transcurrieronMinutos(const QDateTime& primera, const QDateTime& segunda,
                                         int32_t minutos) {
    return primera >= segunda.addSecs(int64_t{minutos} * 60);
}

bool CalendarUtil::transcurrieronSegundos(const QDateTime& primera, const QDateTime& segunda,
                                          int32_t segundos) {
    return primera >= segunda.addSecs(segundos);
}

bool CalendarUtil::esMayorOIgual(const QDateTime& primera, const QDateTime& segunda) {
    return primera >= segunda;
}
