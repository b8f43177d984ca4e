#pragma once

#include <QList>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Adms.h"

// Reads of the server-address rows; nothing on any failure.
class AdmsDAO {
public:
    AdmsDAO() = default;
    virtual ~AdmsDAO() = default;

    virtual std::shared_ptr<Adms> obtenerAdms(int64_t id);
    virtual std::optional<QList<std::shared_ptr<Adms>>> obtenerListaAdms();
};
