#include "LibroComandos.h"

#include <atomic>
#include <utility>

const std::shared_ptr<LibroComandos>& LibroComandos::delProceso() {
    static const std::shared_ptr<LibroComandos> libro = std::make_shared<LibroComandos>();
    return libro;
}

uint64_t LibroComandos::nuevaRonda() {
    static std::atomic<uint64_t> siguiente{1};
    return siguiente.fetch_add(1);
}

LibroComandos::Decision LibroComandos::alServirse(const ComandoServidor& c, uint64_t ronda) {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    const auto it = sinAcuse_.find(c);
    if (it == sinAcuse_.end()) return {Servido::Nuevo, {}};
    if (!it->respuesta || it->ronda == ronda) return {Servido::Omitir, {}};
    it->ronda = ronda;
    return {Servido::Reenviar, *it->respuesta};
}

bool LibroComandos::yaEjecutado(const ComandoServidor& c) const {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    return sinAcuse_.contains(c);
}

void LibroComandos::ejecutado(const ComandoServidor& c, std::optional<QString> respuesta, bool acusado,
                              uint64_t ronda) {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    if (acusado) {
        sinAcuse_.remove(c);
        return;
    }
    sinAcuse_.insert(c, Entrada{std::move(respuesta), ronda, ++orden_});
    recortar();
}

void LibroComandos::acusado(const ComandoServidor& c) {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    sinAcuse_.remove(c);
}

void LibroComandos::recortar() {
    if (sinAcuse_.size() <= kMaximoSinAcuse) return;
    auto masAntigua = sinAcuse_.begin();
    for (auto it = sinAcuse_.begin(); it != sinAcuse_.end(); ++it) {
        if (it->orden < masAntigua->orden) masAntigua = it;
    }
    sinAcuse_.erase(masAntigua);
}

void LibroComandos::dejar(const QList<ComandoServidor>& restantes) {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    dejados_.append(restantes);
}

QList<ComandoServidor> LibroComandos::tomarDejados() {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    return std::exchange(dejados_, {});
}

void LibroComandos::olvidar() {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    sinAcuse_.clear();
    dejados_.clear();
}
