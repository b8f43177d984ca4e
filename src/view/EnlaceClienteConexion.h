/*
 * Adapts a ClienteConexion to the EnlaceServidor interface, mostly by forwarding calls. What it
 * adds is the limit of a round: iniciarConexion notes two of the client's counters, and
 * rondaTerminada and servidorPerdido report whether they have moved since. Each round therefore
 * has to begin with iniciarConexion.
 */
#pragma once

#include "ClienteConexion.h"
#include "EnlaceServidor.h"

#include <memory>

// The protocol operations of the start-up and periodic synchronisation through a protocol
// client of their own.
class EnlaceClienteConexion : public EnlaceServidor {
public:
    using TrasSinRespuesta = ClienteConexion::TrasSinRespuesta;

    explicit EnlaceClienteConexion(TrasSinRespuesta tras = TrasSinRespuesta::Sondear)
        : EnlaceClienteConexion(std::make_shared<ClienteConexion>(), tras) {}
    // The client must not be null, as it is used at once. The setting is made on the client
    // itself, so it also holds for others that share it.
    explicit EnlaceClienteConexion(std::shared_ptr<ClienteConexion> cliente,
                                   TrasSinRespuesta tras = TrasSinRespuesta::Sondear)
        : cliente_(std::move(cliente)) {
        cliente_->setTrasSinRespuesta(tras);
    }

    int32_t iniciarConexion() override {
        const int32_t r = cliente_->iniciarConexion();
        // Read after the handshake returns, so that a count raised by the handshake itself does
        // not mark the new round as ended.
        terminadasAlEmpezar_ = cliente_->vecesRondaTerminada();
        perdidasAlEmpezar_ = cliente_->vecesServidorPerdido();
        return r;
    }
    bool ejecutarEnviosPorStamp(std::optional<int64_t> stamp, std::optional<int64_t> opStamp) override {
        return cliente_->ejecutarEnviosPorStamp(stamp, opStamp);
    }
    bool ejecutarEnviosPendientes() override { return cliente_->ejecutarEnviosPendientes(); }
    bool ejecutarEnviosApartados(std::chrono::milliseconds plazo) override {
        return cliente_->ejecutarEnviosApartados(plazo);
    }
    void limitarSubidas(std::chrono::milliseconds plazo) override { cliente_->limitarSubidas(plazo); }
    int32_t consultarComandosAEjecutar() override { return cliente_->consultarComandosAEjecutar(); }
    int32_t ejecutarComandos(const PlazoComandos& plazo) override {
        return cliente_->ejecutarComandos(plazo);
    }
    // With 3 noted at the handshake, a count of 4 gives true until the next iniciarConexion notes
    // 4.
    bool rondaTerminada() const override { return cliente_->vecesRondaTerminada() != terminadasAlEmpezar_; }
    bool servidorPerdido() const override { return cliente_->vecesServidorPerdido() != perdidasAlEmpezar_; }
    uint64_t peticionesSinRespuesta() const override { return cliente_->peticionesSinRespuesta(); }
    std::chrono::milliseconds tiempoPeticion() const override { return ClienteConexion::tiempoPeticion(); }

    ClienteConexion& cliente() { return *cliente_; }

private:
    std::shared_ptr<ClienteConexion> cliente_;
    uint64_t terminadasAlEmpezar_ = 0;
    uint64_t perdidasAlEmpezar_ = 0;
};
