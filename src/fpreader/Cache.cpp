/*
 * Keeps templates in parallel arrays indexed by position, with a map from id to position, and
 * finds the stored one nearest in angle to a query. Adding and removing take the lock exclusively,
 * because arrays and map must change together; readers share it, so several identifications can
 * scan at once.
 */
#include "Cache.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace lector {

namespace {

// Storing 1/|r| spares the scan a square root per template. Zero features give 0 instead of a
// division by zero, and 128 squares of at most 16384 sum to 2097152, well inside int32_t.
float inversaNorma(const int8_t* r) {
    int32_t n = 0;
    for (int i = 0; i < kRasgos; ++i) n += r[i] * r[i];
    return n > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(n))) : 0.0f;
}

// Fixed length and 16-bit products: the compiler turns this into packed multiply-adds.
inline int32_t producto(const int16_t* q, const int8_t* r) {
    int32_t s = 0;
    for (int i = 0; i < kRasgos; ++i) s += q[i] * static_cast<int16_t>(r[i]);
    return s;
}

}  // namespace

float umbralDeNivel(int32_t nivel) {
    switch (nivel) {
        case 1: return 0.78f;
        case 2: return 0.85f;
        default: return 0.70f;
    }
}

void Cache::agregar(int32_t id, const Plantilla& plantilla) {
    std::unique_lock lock(bloqueo_);
    const auto it = posicion_.find(id);
    size_t pos;
    // A known id keeps its position and has its row overwritten; a new one first grows every array
    // by one row, so the copy below has room.
    if (it != posicion_.end()) {
        pos = it->second;
    } else {
        pos = ids_.size();
        ids_.push_back(id);
        inversaNorma_.push_back(0.0f);
        rasgos_.resize(rasgos_.size() + kRasgos);
        posicion_.emplace(id, pos);
    }
    std::memcpy(&rasgos_[pos * kRasgos], plantilla.rasgos.data(), kRasgos);
    inversaNorma_[pos] = inversaNorma(plantilla.rasgos.data());
}

bool Cache::borrar(int32_t id) {
    std::unique_lock lock(bloqueo_);
    const auto it = posicion_.find(id);
    if (it == posicion_.end()) return false;
    const size_t pos = it->second;
    const size_t ultimo = ids_.size() - 1;
    posicion_.erase(it);
    if (pos != ultimo) {
        // The last template takes the freed place, so the block stays without holes.
        ids_[pos] = ids_[ultimo];
        inversaNorma_[pos] = inversaNorma_[ultimo];
        std::memcpy(&rasgos_[pos * kRasgos], &rasgos_[ultimo * kRasgos], kRasgos);
        // The moved id must point to its new row, or later lookups would reach past the shortened
        // arrays.
        posicion_[ids_[pos]] = pos;
    }
    ids_.pop_back();
    inversaNorma_.pop_back();
    rasgos_.resize(ultimo * kRasgos);
    return true;
}

int32_t Cache::cantidad() const {
    std::shared_lock lock(bloqueo_);
    return static_cast<int32_t>(ids_.size());
}

std::optional<Cache::Coincidencia> Cache::identificar(const Plantilla& plantilla) const {
    alignas(32) int16_t q[kRasgos];
    for (int i = 0; i < kRasgos; ++i) q[i] = plantilla.rasgos[i];
    const float invQ = inversaNorma(plantilla.rasgos.data());
    if (invQ == 0.0f) return std::nullopt;

    std::shared_lock lock(bloqueo_);
    const size_t n = ids_.size();
    const int8_t* r = rasgos_.data();
    const float* inv = inversaNorma_.data();
    // Scores in the loop are the cosine times the query's norm, a factor shared by all rows, so
    // invQ is applied once afterwards. A row at or below -2 is not recorded, which changes nothing
    // since the thresholds are positive.
    float mejor = -2.0f;
    size_t posMejor = 0;
    for (size_t j = 0; j < n; ++j) {
        const float s = static_cast<float>(producto(q, r + j * kRasgos)) * inv[j];
        if (s > mejor) {
            mejor = s;
            posMejor = j;
        }
    }
    if (n == 0) return std::nullopt;
    const float sim = mejor * invQ;
    // Calls the free function, not umbral(), which would lock bloqueo_ a second time in this
    // thread.
    if (sim < umbralDeNivel(nivel_)) return std::nullopt;
    return Coincidencia{ids_[posMejor], sim};
}

bool Cache::setNivelSeguridad(int32_t nivel) {
    if (nivel < 0 || nivel > 2) return false;
    std::unique_lock lock(bloqueo_);
    nivel_ = nivel;
    return true;
}

float Cache::umbral() const {
    std::shared_lock lock(bloqueo_);
    return umbralDeNivel(nivel_);
}

}  // namespace lector
