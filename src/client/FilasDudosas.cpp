#include "FilasDudosas.h"

#include <algorithm>

std::optional<int32_t> FilasDudosas::limite(Tabla tabla, int64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& filas = de(tabla);
    const auto it = filas.constFind(id);
    return it == filas.cend() ? std::nullopt : it->limite;
}

std::optional<int32_t> FilasDudosas::sinRespuesta(Tabla tabla, const QList<int64_t>& ids, int32_t largo) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& filas = de(tabla);
    const int32_t nuevo = std::max<int32_t>(1, largo / kDivisor);
    std::optional<int32_t> menor;
    for (const int64_t id : ids) {
        Sospecha& s = filas[id];
        if (++s.fallos < 2) continue;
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
