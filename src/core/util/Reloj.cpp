/*
 * Holds the replaceable source of the current time behind a mutex.
 */
#include "Reloj.h"

#include <mutex>

namespace {
std::mutex bloqueo;
std::function<QDateTime()> fuenteActual;
}  // namespace

namespace Reloj {
QDateTime ahora() {
    std::function<QDateTime()> fuente;
    {
        // Only the copy is locked, so a source may call fijarFuente without deadlock.
        std::lock_guard lock(bloqueo);
        fuente = fuenteActual;
    }
    return fuente ? fuente() : QDateTime::currentDateTime();
}

void fijarFuente(std::function<QDateTime()> fuente) {
    std::lock_guard lock(bloqueo);
    fuenteActual = std::move(fuente);
}
}  // namespace Reloj
