/*
 * Keeps a failure record for each suspect row, in one hash per table under a single mutex.
 * sinRespuesta creates and worsens the records, aceptadas and conservar drop them, and turnoDe
 * derives a row's turn from its record and the round number. A row without a record is Normal and
 * has no limit.
 */
#include "FilasDudosas.h"

#include <algorithm>

// Takes no lock itself: turno and hayTurno call it holding mutex_. The failure count is tested
// first, so a row whose single failure was alone is still Normal.
FilasDudosas::Turno FilasDudosas::turnoDe(const Sospecha& s, uint64_t ronda) {
    if (s.fallos < kFallosParaApartar) return Turno::Normal;
    if (s.solas == 0) return Turno::Apartada;
    return ronda >= s.esperaHasta ? Turno::Sola : Turno::EnEspera;
}

FilasDudosas::Turno FilasDudosas::turno(Tabla tabla, int64_t id, uint64_t ronda) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& filas = de(tabla);
    const auto it = filas.constFind(id);
    return it == filas.cend() ? Turno::Normal : turnoDe(*it, ronda);
}

bool FilasDudosas::hayTurno(Tabla tabla, uint64_t ronda) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Sospecha& s : de(tabla)) {
        const Turno t = turnoDe(s, ronda);
        if (t == Turno::Apartada || t == Turno::Sola) return true;
    }
    return false;
}

std::optional<int32_t> FilasDudosas::limite(Tabla tabla, int64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& filas = de(tabla);
    const auto it = filas.constFind(id);
    return it == filas.cend() ? std::nullopt : it->limite;
}

std::optional<int32_t> FilasDudosas::sinRespuesta(Tabla tabla, const QList<int64_t>& ids, int32_t largo,
                                                  uint64_t ronda) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& filas = de(tabla);
    const bool sola = ids.size() == 1;
    // Alone, its body stays as it is: the row keeps travelling alone.
    const int32_t nuevo = sola ? std::max<int32_t>(1, largo) : std::max<int32_t>(1, largo / kDivisor);
    std::optional<int32_t> menor;
    for (const int64_t id : ids) {
        Sospecha& s = filas[id];
        ++s.fallos;
        if (sola) {
            ++s.solas;
            // A first failure alone in round 10 gives esperaHasta 11, a third gives 14; from the
            // fourth on the wait stays at 8. Capping the shift keeps it within the width of the
            // type.
            const int duplicaciones = std::min(s.solas - 1, 8);
            s.esperaHasta = ronda + std::min(kRondasDeEspera << duplicaciones, kRondasDeEsperaMaximas);
        }
        if (s.fallos < kFallosParaApartar) continue;
        // A limit only shrinks: a shared body of 4000 gives 2000, and a later one of 1900 lowers
        // it to 950.
        s.limite = std::min(s.limite.value_or(nuevo), nuevo);
        menor = std::min(menor.value_or(*s.limite), *s.limite);
    }
    return menor;
}

void FilasDudosas::aceptadas(Tabla tabla, const QList<int64_t>& ids) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& filas = de(tabla);
    for (const int64_t id : ids) filas.remove(id);
}

void FilasDudosas::conservar(Tabla tabla, const QSet<int64_t>& pendientes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& filas = de(tabla);
    filas.removeIf([&](QHash<int64_t, Sospecha>::iterator it) { return !pendientes.contains(it.key()); });
}
