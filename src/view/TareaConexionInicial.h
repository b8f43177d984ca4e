#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>

class EnlaceServidor;
class Espera;
class SystemData;
class SystemDataDAO;

// The pauses of the start-up task (shortened by the Espera's factor in tests).
struct TiemposConexionInicial {
    std::chrono::milliseconds trasIntento{1000};
    std::chrono::milliseconds sondeo{200};
    std::chrono::milliseconds entreCiclos{1000};
    // What the start-up may spend on commands: the clocking screen opens, and the periodic
    // rounds run what is left. Real time, not shortened in tests.
    std::chrono::milliseconds comandos{5000};
    // From the start of the handshake that succeeds to the running screens at the most, however
    // late (inside its time-out) the server answers: the commands end in time for the closing
    // handshake. Real time.
    std::chrono::milliseconds hastaPantallas{20000};
    // What the start-up may spend on uploads, from the first: the periodic rounds send the
    // rest. Real time, not shortened in tests.
    std::chrono::milliseconds subidas{6000};
};

// The start-up task of the connection screen, on its own thread: handshake tries until one
// succeeds, the offline start when the stored settings allow it, or the connection-error
// dialog after three failures; then, online, the uploads, the command cycles and a second
// handshake, whose result is the connected flag; last the running screens. The link's client
// ends the round at its first request without complete reply (TrasSinRespuesta::Terminar):
// the rest of the uploads and cycles is left to the periodic synchronisation, so a server
// that chokes never holds the start-up.
class TareaConexionInicial {
public:
    // What the task asks of the screen. Each call posts its work to the GUI thread and
    // returns; posted actions run in posting order.
    class Vista {
    public:
        virtual ~Vista() = default;
        virtual void pedirMensaje(const QString& texto) = 0;
        virtual void pedirAlertaErrorBD() = 0;
        virtual void pedirAlertaSinConexion() = 0;
        virtual void pedirAlertaAvisoSinConexion() = 0;
        // Footer, clocking screen and header, in this order.
        virtual void pedirPantallasPrincipales() = 0;
    };

    // The screen's retry state; the connection-error dialog sets `reintentar` again.
    struct Estado {
        std::atomic<int32_t> intentos{0};
        std::atomic<bool> reintentar{true};
    };

    using Tiempos = TiemposConexionInicial;

    static constexpr int32_t kIntentosAntesDelDialogo = 3;

    TareaConexionInicial(EnlaceServidor& enlace, SystemDataDAO& systemDataDAO, Estado& estado, Vista& vista,
                         Espera& espera, Tiempos tiempos = {});

    // The task's body; returns when start-up is done, after a fatal alert was asked for, or
    // when the Espera was stopped. Any failure it raises ends in the fatal database alert.
    void ejecutar();

    // The offline start's session values from the settings row: stamps, delay, time zone,
    // upper-case option, then the offline marks (also the explicit offline start's).
    static void iniciarSesionSinConexion(const SystemData& fila);

private:
    bool conectar();  // false when stopped
    void ejecutarCuerpo();

    EnlaceServidor& enlace_;
    SystemDataDAO& systemDataDAO_;
    Estado& estado_;
    Vista& vista_;
    Espera& espera_;
    Tiempos tiempos_;
};
