#include "Salida.h"

#include "FS.h"
#include "util/VariablesSesion.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex bloqueo;
Salida::FinProceso finActual;
}  // namespace

namespace Salida {

void terminar(bool cerrarLector, Causa causa) {
    const int estado = static_cast<int>(causa);
    if (cerrarLector) VariablesSesion::getFS().FreeSensor();
    FinProceso fin;
    {
        std::lock_guard lock(bloqueo);
        fin = finActual;
    }
    if (fin) {
        fin(estado, cerrarLector);
        return;
    }
    QCoreApplication::quit();
    std::fflush(stdout);
    std::fflush(stderr);
    // Background threads may still be inside a blocking call; _Exit skips the static
    // destructors they could still be using.
    std::_Exit(estado);
}

void fijarFinProceso(FinProceso fin) {
    std::lock_guard lock(bloqueo);
    finActual = std::move(fin);
}

}  // namespace Salida
