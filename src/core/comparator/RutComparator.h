#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Order of identity-number texts: a text shorter than 12 characters gets one leading "0"
// so that 1.234.567-4 lines up with 12.345.678-5, then the texts compare character by
// character (UTF-16 code units), a prefix first.
class RutComparator {
  public:
    RutComparator() = delete;

    // An absent text counts as the empty text; the value is reversed when not ascending.
    static int32_t compare(const std::optional<QString>& primero, const std::optional<QString>& segundo,
                           bool ascendente);
};
