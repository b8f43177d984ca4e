#include "HiloFondo.h"

#include <condition_variable>
#include <exception>
#include <thread>

#include "util/Consola.h"

namespace HiloFondo {

namespace {
std::mutex bloqueo;
std::condition_variable terminado;
int enCurso = 0;
}  // namespace

void lanzar(std::function<void()> tarea) {
    {
        std::lock_guard lock(bloqueo);
        ++enCurso;
    }
    std::thread([tarea = std::move(tarea)]() mutable {
        try {
            tarea();
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("Falló una tarea en segundo plano: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            // Whatever it is, it must not leave the thread: that would end the program.
            Consola::error(QStringLiteral("Falló una tarea en segundo plano"));
        }
        // Drop what the task holds before it counts as ended.
        tarea = nullptr;
        std::lock_guard lock(bloqueo);
        --enCurso;
        terminado.notify_all();
    }).detach();
}

int activos() {
    std::lock_guard lock(bloqueo);
    return enCurso;
}

bool esperarTodos(std::chrono::milliseconds limite) {
    std::unique_lock lock(bloqueo);
    return terminado.wait_for(lock, limite, [] { return enCurso == 0; });
}

}  // namespace HiloFondo
