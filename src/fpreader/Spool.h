#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lector {

// Takes the oldest press out of the spool folder (the file whose name sorts first) and
// returns the finger it names; absent when there is none.
std::optional<std::string> tomarPulsacion(const std::filesystem::path& carpeta);

}  // namespace lector
