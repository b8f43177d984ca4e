#pragma once

#include <QList>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/FichajeDuplicado.h"

// Reads of the duplicate-clocking row.
class FichajeDuplicadoDAO {
public:
    FichajeDuplicadoDAO() = default;
    virtual ~FichajeDuplicadoDAO() = default;

    // Nothing when absent or anything fails.
    virtual std::shared_ptr<FichajeDuplicado> obtenerFichajeDuplicado(int64_t id);
    // Nothing when the database fails.
    virtual std::optional<QList<std::shared_ptr<FichajeDuplicado>>> obtenerListaFichajeDuplicado();
};
