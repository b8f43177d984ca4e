#pragma once

#include <QString>

// The LD_PRELOAD list for a library the tests preload into the real program. In a sanitizer
// build the sanitizer's runtime must come first in the process, so the build names it in
// TERMINAL_PRECARGA_SANITIZADOR and it goes before the library.
namespace PrecargaPrueba {

inline QString lista(const QString& biblioteca) {
    const QString runtime = qEnvironmentVariable("TERMINAL_PRECARGA_SANITIZADOR");
    return runtime.isEmpty() ? biblioteca : runtime + QLatin1Char(':') + biblioteca;
}

}  // namespace PrecargaPrueba
