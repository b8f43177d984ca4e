/*
 * Makes pauses that end early: dormir waits until its scaled time is over or detener sets a flag
 * that is not reset.
 */
#include "Espera.h"

#include <atomic>

namespace {
std::atomic<double> escalaGlobal{1.0};
}

bool Espera::dormir(std::chrono::milliseconds duracion) {
    // Microseconds keep short pauses alive: 5 ms at 0.01 gives 50, where whole milliseconds would
    // give 0.
    const auto escalada = std::chrono::duration_cast<std::chrono::microseconds>(duracion * escala_);
    std::unique_lock lock(mutex_);
    return !despertar_.wait_for(lock, escalada, [this] { return detenida_; });
}

void Espera::detener() {
    {
        std::lock_guard lock(mutex_);
        detenida_ = true;
    }
    despertar_.notify_all();
}

bool Espera::detenida() const {
    std::lock_guard lock(mutex_);
    return detenida_;
}

double Espera::escalaPorDefecto() { return escalaGlobal.load(); }
void Espera::fijarEscalaPorDefecto(double escala) { escalaGlobal.store(escala); }
