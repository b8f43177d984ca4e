#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lector {

// Standard alphabet with padding.
std::string aBase64(const uint8_t* datos, size_t longitud);
size_t longitudBase64(size_t longitud);
// Absent for a text that is not canonical padded Base64 (or is empty).
std::optional<std::vector<uint8_t>> deBase64(std::string_view texto);

}  // namespace lector
