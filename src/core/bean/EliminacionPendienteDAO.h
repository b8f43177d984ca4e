#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "bean/EliminacionPendiente.h"

// Reads of the deletions the server has not taken.
class EliminacionPendienteDAO {
public:
    EliminacionPendienteDAO() = default;
    virtual ~EliminacionPendienteDAO() = default;

    // In the order they were made; nothing when the database fails.
    virtual std::optional<QList<std::shared_ptr<EliminacionPendiente>>> obtenerEliminacionesPendientes();
};
