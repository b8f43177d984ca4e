#pragma once

#include <chrono>
#include <optional>

// How long a round may spend on the server's commands. A request of the commands (a poll, a
// reply, a command's own sending of clockings) may last up to the request time-out, so one
// starts only while it, and the requests it commits the round to, can all end in time: no
// poll, command or sending starts once the time is spent, and what is not reached waits in the
// ledger (LibroComandos) for the next round.
class PlazoComandos {
public:
    using Reloj = std::chrono::steady_clock;

    static PlazoComandos sinLimite() { return PlazoComandos(); }
    // Commands may start for `duracion` from now on; each request lasts `peticion` at the most,
    // so what they start ends `duracion + peticion` from now at the latest.
    explicit PlazoComandos(std::chrono::milliseconds duracion,
                           std::chrono::milliseconds peticion = std::chrono::milliseconds(0))
        : fin_(Reloj::now() + duracion + peticion), peticion_(peticion) {}

    // Every request also ends by `limite` (the start-up's bound).
    PlazoComandos& hasta(Reloj::time_point limite) {
        if (!fin_ || limite < *fin_) fin_ = limite;
        return *this;
    }

    // Whether `peticiones` requests started now, one after another, all end in time.
    bool alcanzaPara(int peticiones) const { return !fin_ || Reloj::now() + peticion_ * peticiones < *fin_; }
    // No poll and no command starts: its reply might end past the time.
    bool vencido() const { return !alcanzaPara(1); }

private:
    PlazoComandos() = default;
    std::optional<Reloj::time_point> fin_;
    std::chrono::milliseconds peticion_{0};
};
