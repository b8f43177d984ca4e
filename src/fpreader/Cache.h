#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "Plantilla.h"

namespace lector {

// An in-memory template cache. The features of all templates lie in one contiguous
// block, so identification is a straight scan of dot products.
class Cache {
public:
    struct Coincidencia {
        int32_t id;
        float similitud;
    };

    void agregar(int32_t id, const Plantilla& plantilla);
    bool borrar(int32_t id);
    int32_t cantidad() const;
    // The best template at or above the threshold of the security level.
    std::optional<Coincidencia> identificar(const Plantilla& plantilla) const;
    // 0 normal, 1 high, 2 very high; false for another level.
    bool setNivelSeguridad(int32_t nivel);
    float umbral() const;

private:
    mutable std::shared_mutex bloqueo_;
    std::vector<int8_t> rasgos_;  // cantidad x kRasgos
    std::vector<float> inversaNorma_;
    std::vector<int32_t> ids_;
    std::unordered_map<int32_t, size_t> posicion_;
    int32_t nivel_ = 0;
};

// Similarity at which two templates count as one finger, by security level.
float umbralDeNivel(int32_t nivel);

}  // namespace lector
