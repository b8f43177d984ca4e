#pragma once

#include <cstdint>
#include <optional>

#include "bean/Entidad.h"

// A deletion made on the terminal that the server has not taken yet: of the employee with that
// code (its fingerprints, then itself) or of its fingerprints alone.
class EliminacionPendiente : public Entidad {
public:
    EliminacionPendiente() = default;
    EliminacionPendiente(int32_t codigo, bool soloHuellas) : m_codigo(codigo), m_soloHuellas(soloHuellas) {}

    std::optional<int64_t> getIdEliminacionPendiente() const { return m_idEliminacionPendiente; }
    void setIdEliminacionPendiente(std::optional<int64_t> v) { m_idEliminacionPendiente = v; }
    int32_t getCodigo() const { return m_codigo; }
    void setCodigo(int32_t v) { m_codigo = v; }
    bool isSoloHuellas() const { return m_soloHuellas; }
    void setSoloHuellas(bool v) { m_soloHuellas = v; }

private:
    std::optional<int64_t> m_idEliminacionPendiente;
    int32_t m_codigo = 0;
    bool m_soloHuellas = false;
};
