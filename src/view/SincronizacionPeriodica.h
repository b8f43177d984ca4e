#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class EnlaceServidor;
class Espera;
class SystemDataDAO;

struct TiemposSincronizacion {
    std::chrono::milliseconds segundo{1000};      // one second of the server's Delay
    std::chrono::milliseconds entreCiclos{1000};  // between two command cycles
    // What a round may spend on commands, whatever the server serves: the next round, and the
    // records clocked meanwhile, are never held longer. Real time, not shortened in tests.
    std::chrono::milliseconds comandos{10000};
    // What a round may spend, after its commands, on the rows the server did not take twice.
    // Real time, not shortened in tests.
    std::chrono::milliseconds apartadas{10000};
};

// The running terminal's periodic synchronisation, started once by the header: it sleeps
// the server-given delay, then handshake, uploads by stamp, pending uploads, command cycles,
// the rows those uploads set aside and a second handshake, whose result is the connected flag,
// without end. An upload by stamp that reports a database failure asks for the fatal database
// alert and ends the loop for good; a lost server only leaves rows pending, and the handshake
// that found it gone closes its round.
class SincronizacionPeriodica {
public:
    using Tiempos = TiemposSincronizacion;

    static constexpr int32_t kDelayPorDefecto = 60;

    // `alertaErrorBD` posts the header's fatal database alert to the GUI thread.
    SincronizacionPeriodica(EnlaceServidor& enlace, SystemDataDAO& systemDataDAO,
                            std::function<void()> alertaErrorBD, Tiempos tiempos = {});
    ~SincronizacionPeriodica();
    SincronizacionPeriodica(const SincronizacionPeriodica&) = delete;
    SincronizacionPeriodica& operator=(const SincronizacionPeriodica&) = delete;

    // Starts the loop on its own thread; a second call does nothing.
    void iniciar();
    // Ends the loop at its next pause and waits for its thread.
    void detener();
    bool enCurso() const;

    // The loop's body on the caller's thread.
    void ejecutar();

    // The pause before a round: a delay below one second gives no valid pause, so the
    // default applies.
    static int32_t delayEfectivo(int32_t delay) { return delay < 1 ? kDelayPorDefecto : delay; }

private:
    bool ronda();  // false when the loop must end

    EnlaceServidor& enlace_;
    SystemDataDAO& systemDataDAO_;
    std::function<void()> alertaErrorBD_;
    Tiempos tiempos_;
    std::unique_ptr<Espera> espera_;
    std::thread hilo_;
    std::atomic<bool> enCurso_{false};
};
