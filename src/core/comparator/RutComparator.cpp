/*
 * Compares two identity numbers as texts, after aligning short ones, without reading them as
 * numbers.
 */
#include "RutComparator.h"

#include <algorithm>

namespace {

QString alinear(const std::optional<QString>& texto) {
    const QString t = texto.value_or(QString());
    // One zero at most, however short the text: an absent text becomes "0".
    return t.size() < 12 ? u'0' + t : t;
}

int32_t compararUnidades(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The distance between the characters, not just a sign: '1' against '3' gives -2.
        if (a[i] != b[i]) return int32_t{a[i].unicode()} - int32_t{b[i].unicode()};
    }
    return static_cast<int32_t>(a.size() - b.size());
}

}  // namespace

int32_t RutComparator::compare(const std::optional<QString>& primero, const std::optional<QString>& segundo,
                               bool ascendente) {
    const int32_t orden = compararUnidades(alinear(primero), alinear(segundo));
    return ascendente ? orden : -orden;
}
