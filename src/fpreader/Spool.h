#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lector_huellas.h"

namespace lector {

// Times in nanoseconds since the Unix epoch, as file modification times are kept.
int64_t relojAhora();
// The clock the system stamps files with (it may lag the fine clock by a tick): a file
// written after this reading never looks older than it.
int64_t relojArchivos();

// How long a press counts after it was made, and when one nobody took is thrown away.
constexpr int64_t kVigenciaPulsacionNs = int64_t{LHD_SIM_PRESS_LIFETIME_MS} * 1000000;
constexpr int64_t kAbandonoPulsacionNs = int64_t{LHD_SIM_PRESS_DISCARD_MS} * 1000000;

// Takes the oldest press out of the spool folder (the file whose name sorts first) and
// returns the finger it names; absent when there is none. Only a press made since `desde`
// and less than the lifetime ago counts, as a lifted finger is gone from a real reader;
// older ones are left to their writer, which withdraws them, and deleted once abandoned.
std::optional<std::string> tomarPulsacion(const std::filesystem::path& carpeta, int64_t desde);

}  // namespace lector
