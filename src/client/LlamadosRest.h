#pragma once

#include "bean/json/VersionApp.h"

#include <QString>
#include <cstdint>
#include <optional>

// Calls to the maker's cloud that are not part of the attendance protocol.
class LlamadosRest {
public:
    // Fetches the published announcement and returns it when its version is newer than the
    // running one; absent otherwise and on any failure. Blocks the caller for at most the
    // configured time-out.
    static std::optional<VersionApp> consultarNuevaVersion();

    // Positive when `primera` is newer, negative when `segunda` is, 0 when neither. The first
    // segment that differs as text decides, compared as numbers. Absent when that segment is
    // not a decimal 32-bit integer.
    static std::optional<int32_t> versionCompare(const QString& primera, const QString& segunda);
};
