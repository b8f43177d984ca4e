/*
 * Orders two date-time texts by parsing them and comparing their epoch milliseconds.
 */
#include "DateComparator.h"

#include "util/CalendarioLocal.h"
#include "util/Consola.h"
#include "util/Reloj.h"

namespace {

std::optional<QDateTime> leer(const QString& texto) {
    // Numeric fields only, so the locale's month names never come into it.
    auto r = CalendarioLocal::parsear(texto, QStringLiteral("dd-MM-yyyy HH:mm:ss"), {}, {});
    if (!r) Consola::error(QStringLiteral("Unparseable date: \"") + texto + u'"');
    return r;
}

}  // namespace

int32_t DateComparator::compare(const QString& primera, const QString& segunda, bool ascendente) {
    // Taken once: two readings of the clock could differ and make two unreadable texts unequal.
    const QDateTime ahora = Reloj::ahora();
    QDateTime a = ahora;
    QDateTime b = ahora;
    if (const auto fa = leer(primera)) {
        a = *fa;
        if (const auto fb = leer(segunda)) b = *fb;
    }
    const int64_t ma = a.toMSecsSinceEpoch();
    const int64_t mb = b.toMSecsSinceEpoch();
    // "31-01-2024 00:00:00" against "01-02-2024 00:00:00" gives -1 although '3' sorts after '0';
    // descending gives 1.
    const int32_t orden = ma < mb ? -1 : (ma == mb ? 0 : 1);
    return ascendente ? orden : -orden;
}
