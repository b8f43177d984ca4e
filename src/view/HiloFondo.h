#pragma once

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// Short-lived background threads of the screens. Each one runs detached and keeps what it
// uses alive itself (shared pointers); the screens it reports to may be gone by the time it
// ends, so it reaches them only through a Buzon.
namespace HiloFondo {

void lanzar(std::function<void()> tarea);
// The threads started by lanzar that have not ended yet.
int activos();
// Waits until every thread started by lanzar has ended; false on time-out (tests).
bool esperarTodos(std::chrono::milliseconds limite);

}  // namespace HiloFondo

// The way from background threads to one screen object on the GUI thread. Posted work runs
// in posting order; once the screen has closed its mailbox (in its destructor) nothing more
// is posted, and work already posted is dropped with the object.
template <class T>
class Buzon {
public:
    explicit Buzon(T* destino) : destino_(destino) {}

    void publicar(std::function<void(T&)> trabajo) {
        std::lock_guard lock(mutex_);
        if (!destino_) return;
        T* d = destino_;
        QMetaObject::invokeMethod(d, [d, trabajo = std::move(trabajo)] { trabajo(*d); }, Qt::QueuedConnection);
    }

    void cerrar() {
        std::lock_guard lock(mutex_);
        destino_ = nullptr;
    }

    bool abierto() const {
        std::lock_guard lock(mutex_);
        return destino_ != nullptr;
    }

private:
    mutable std::mutex mutex_;
    T* destino_;
};
