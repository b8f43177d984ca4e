#pragma once

#include <QString>

namespace TextoUtil {

// Removes every leading and trailing character up to the space (U+0020), control
// characters included; other blanks such as U+00A0 stay.
inline QString recortar(const QString& t) {
    qsizetype inicio = 0, fin = t.size();
    while (inicio < fin && t[inicio].unicode() <= u' ') ++inicio;
    while (fin > inicio && t[fin - 1].unicode() <= u' ') --fin;
    return t.mid(inicio, fin - inicio);
}

}  // namespace TextoUtil
