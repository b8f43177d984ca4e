#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class PlazoComandos;

// The protocol operations the start-up task and the periodic synchronisation run, in the
// terms of the protocol client: handshake 200 or -1; sends true on success; the poll the
// number of commands it queued, 0 for none, -1 when it failed.
class EnlaceServidor {
public:
    virtual ~EnlaceServidor() = default;
    // A round starts with its handshake.
    virtual int32_t iniciarConexion() = 0;
    virtual bool ejecutarEnviosPorStamp(std::optional<int64_t> stamp, std::optional<int64_t> opStamp) = 0;
    virtual bool ejecutarEnviosPendientes() = 0;
    // The rows the round's sends set aside (the server did not take their bodies twice), after
    // the commands, within `plazo`; false on a database failure.
    virtual bool ejecutarEnviosApartados(std::chrono::milliseconds plazo) {
        (void)plazo;
        return true;
    }
    // The uploads of this round start no body once `plazo` from now is spent; what is left
    // waits for a later round.
    virtual void limitarSubidas(std::chrono::milliseconds plazo) { (void)plazo; }
    virtual int32_t consultarComandosAEjecutar() = 0;
    // No command starts once `plazo` is spent; what is left waits for the next round.
    virtual int32_t ejecutarComandos(const PlazoComandos& plazo) = 0;
    // Whether a request without complete reply has ended the round since its handshake: the
    // round then starts no further upload or poll.
    virtual bool rondaTerminada() const = 0;
    // Whether that request found the server gone: the handshake sent right after it got no
    // answer either, and stands as the round's closing one.
    virtual bool servidorPerdido() const = 0;
    // How many requests got no complete reply so far; two readings tell whether one did in
    // between.
    virtual uint64_t peticionesSinRespuesta() const = 0;
    // The longest one request may last (its time-out): the time for commands keeps room for it.
    virtual std::chrono::milliseconds tiempoPeticion() const = 0;
};
