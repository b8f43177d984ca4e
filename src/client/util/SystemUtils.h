#pragma once

#include <QString>
#include <optional>

// The terminal's serial number and the stored server's base address.
class SystemUtils {
public:
    SystemUtils() = delete;

    // The settings row's serial number, "" when it has none; absent when the row cannot be read
    // (then the request that needed it fails).
    static std::optional<QString> obtenerSerie();

    // direccion + ":" + puerto + "/" of the first server-address row, the address exactly as
    // stored; "" when there is no row (every request then fails).
    static QString obtenerUrlServidor();
};
