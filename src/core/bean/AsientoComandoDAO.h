#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "bean/AsientoComando.h"

// Reads of the commands' ledger.
class AsientoComandoDAO {
public:
    AsientoComandoDAO() = default;
    virtual ~AsientoComandoDAO() = default;

    // Every line in the order written; nothing when the database fails.
    virtual std::optional<QList<std::shared_ptr<AsientoComando>>> obtenerAsientos();
};
