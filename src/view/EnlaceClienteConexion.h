#pragma once

#include "ClienteConexion.h"
#include "EnlaceServidor.h"

#include <memory>

// The protocol operations of the start-up and periodic synchronisation through a protocol
// client of their own.
class EnlaceClienteConexion : public EnlaceServidor {
public:
    EnlaceClienteConexion() : cliente_(std::make_shared<ClienteConexion>()) {}
    explicit EnlaceClienteConexion(std::shared_ptr<ClienteConexion> cliente) : cliente_(std::move(cliente)) {}

    int32_t iniciarConexion() override {
        const int32_t r = cliente_->iniciarConexion();
        perdidasAlEmpezar_ = cliente_->vecesServidorPerdido();
        return r;
    }
    bool ejecutarEnviosPorStamp(std::optional<int64_t> stamp, std::optional<int64_t> opStamp) override {
        return cliente_->ejecutarEnviosPorStamp(stamp, opStamp);
    }
    bool ejecutarEnviosPendientes() override { return cliente_->ejecutarEnviosPendientes(); }
    int32_t consultarComandosAEjecutar() override { return cliente_->consultarComandosAEjecutar(); }
    int32_t ejecutarComandos() override { return cliente_->ejecutarComandos(); }
    bool servidorPerdido() const override { return cliente_->vecesServidorPerdido() != perdidasAlEmpezar_; }

    ClienteConexion& cliente() { return *cliente_; }

private:
    std::shared_ptr<ClienteConexion> cliente_;
    uint64_t perdidasAlEmpezar_ = 0;
};
