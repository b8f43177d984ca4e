#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The pauses of a background loop. A stop request wakes every pause at once, so a loop
// that is told to end does not sit out its delay. Tests shorten every pause by one factor.
class Espera {
public:
    // 1.0 sleeps the given time; 0.01 a hundredth of it.
    explicit Espera(double escala = escalaPorDefecto()) : escala_(escala) {}

    // false when the loop has been told to stop (before or during the pause).
    bool dormir(std::chrono::milliseconds duracion);
    void detener();
    bool detenida() const;
    double escala() const { return escala_; }

    // The factor of every Espera made without one (tests only; 1.0 in the program).
    static double escalaPorDefecto();
    static void fijarEscalaPorDefecto(double escala);

private:
    const double escala_;
    mutable std::mutex mutex_;
    std::condition_variable despertar_;
    bool detenida_ = false;
};
