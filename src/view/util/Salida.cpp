#include "Salida.h"

#include "FS.h"
#include "util/Consola.h"
#include "util/VariablesSesion.h"

#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

struct Anuncio {
    bool cerrarLector;
    Salida::Causa causa;
};

std::mutex bloqueo;
Salida::FinProceso finActual;
std::optional<Anuncio> anuncio;
std::atomic<bool> terminando{false};

// The signals reach the event loop through this pipe: the handler only writes one byte.
int tuberia[2] = {-1, -1};
// Notifiers alive, on the GUI thread: while there are any the signals are answered.
int atendiendo = 0;

void alSenal(int) {
    const int guardado = errno;
    const char byte = 1;
    // A full pipe already holds a signal nobody has read yet: this one adds nothing.
    [[maybe_unused]] const ssize_t escrito = ::write(tuberia[1], &byte, 1);
    errno = guardado;
}

bool crearTuberia() {
    if (::pipe2(tuberia, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    Consola::error(QStringLiteral("No se pueden atender las señales de término: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

void vaciarTuberia() {
    char bytes[64];
    while (::read(tuberia[0], bytes, sizeof bytes) > 0) {
    }
}

// The program's handler, or the system's default once nothing answers the signals.
void manejar(bool propio) {
    struct sigaction accion {};
    accion.sa_handler = propio ? alSenal : SIG_DFL;
    sigemptyset(&accion.sa_mask);
    // Blocking calls of the other threads go on as if no signal had come.
    accion.sa_flags = SA_RESTART;
    for (const int senal : {SIGTERM, SIGINT, SIGHUP}) sigaction(senal, &accion, nullptr);
}

}  // namespace

namespace Salida {

void terminar(bool cerrarLector, Causa causa) {
    FinProceso fin;
    {
        std::lock_guard lock(bloqueo);
        if (causa == Causa::Normal && anuncio) {
            cerrarLector = anuncio->cerrarLector;
            causa = anuncio->causa;
        }
        anuncio.reset();
        fin = finActual;
    }
    // The window's close while the process ends, a signal, or the end of a fatal alert after
    // another end began: the first one decides the status.
    if (!fin && terminando.exchange(true)) return;
    const int estado = static_cast<int>(causa);
    if (cerrarLector) VariablesSesion::getFS().FreeSensor();
    if (fin) {
        fin(estado, cerrarLector);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Background threads may still be inside a blocking call; _Exit skips the static
    // destructors they could still be using. Each database write is one transaction, so one
    // cut short is rolled back when the database is next opened.
    std::_Exit(estado);
}

void anunciar(bool cerrarLector, Causa causa) {
    std::lock_guard lock(bloqueo);
    anuncio = Anuncio{cerrarLector, causa};
}

void atenderSenales(QObject* contexto, std::function<void()> alRecibir) {
    static const bool tuberiaLista = crearTuberia();
    if (!tuberiaLista) return;
    if (atendiendo++ == 0) {
        // What came while nobody answered is not this one's.
        vaciarTuberia();
        manejar(true);
    }
    auto* notificador = new QSocketNotifier(tuberia[0], QSocketNotifier::Read, contexto);
    QObject::connect(notificador, &QSocketNotifier::activated, contexto, [alRecibir = std::move(alRecibir)] {
        vaciarTuberia();
        alRecibir();
    });
    QObject::connect(notificador, &QObject::destroyed, [] {
        if (--atendiendo == 0) manejar(false);
    });
}

void fijarFinProceso(FinProceso fin) {
    std::lock_guard lock(bloqueo);
    finActual = std::move(fin);
    anuncio.reset();
}

}  // namespace Salida
