#pragma once

#include <cstdint>
#include <optional>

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
    virtual int32_t consultarComandosAEjecutar() = 0;
    virtual int32_t ejecutarComandos() = 0;
    // Whether the server was found gone since the round's handshake: a request got no
    // complete reply, nor did the handshake sent right after it. The round then starts no
    // further upload or poll, and that failed handshake stands as its closing one.
    virtual bool servidorPerdido() const = 0;
};
