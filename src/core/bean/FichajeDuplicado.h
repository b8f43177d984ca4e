/*
 * Carries the tiempo value of one fichaje_duplicado row and its optional id through plain
 * accessors.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "bean/Entidad.h"

// The duplicate-clocking window in minutes.
class FichajeDuplicado : public Entidad {
public:
    FichajeDuplicado() = default;

    std::optional<int64_t> getIdFichajeDuplicado() const { return m_idFichajeDuplicado; }
    void setIdFichajeDuplicado(std::optional<int64_t> v) { m_idFichajeDuplicado = v; }
    int32_t getTiempo() const { return m_tiempo; }
    void setTiempo(int32_t v) { m_tiempo = v; }

private:
    std::optional<int64_t> m_idFichajeDuplicado;
    // Zero until set; setTiempo() stores whatever it is given, negative values included.
    int32_t m_tiempo = 0;
};
