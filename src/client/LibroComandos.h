#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// One server command as its list serves it: its id with its text, since some servers number
// them all alike.
struct ComandoServidor {
    int32_t id = 0;
    QString comando;
    bool operator==(const ComandoServidor&) const = default;
    friend size_t qHash(const ComandoServidor& c, size_t semilla = 0) {
        return qHashMulti(semilla, c.id, c.comando);
    }
};

// What the terminal keeps of the server's commands beyond one poll, one round and one protocol
// client (the start-up's, the periodic loop's and the server screen's share one), in memory:
// - A command that ran is never run again while the server has not acknowledged its reply
//   (status 200): served again, its reply goes again, at most once a round; a command that
//   gets no reply is only skipped. Once acknowledged it is forgotten, so a later serving of
//   the same id and text is a new command and runs.
// - The commands a round had no time for wait here, in order, for the next round of whichever
//   client; a serving of one of them meanwhile is that same command, not another.
// Safe to use from any thread.
class LibroComandos {
public:
    // The process's ledger.
    static const std::shared_ptr<LibroComandos>& delProceso();

    // What a serving of a command comes to.
    enum class Servido {
        Nuevo,     // run it
        Reenviar,  // ran already: send `respuesta` again (it counts as sent in this round)
        Omitir,    // ran already: no reply of its own, or its reply went in this round
    };
    struct Decision {
        Servido que = Servido::Nuevo;
        QString respuesta;
    };
    Decision alServirse(const ComandoServidor& c, uint64_t ronda);
    // Whether a serving of it is the serving of one that ran (without changing anything).
    bool yaEjecutado(const ComandoServidor& c) const;

    // A command ran in `ronda`: its reply body, or none for a command left without one, and
    // whether the server acknowledged that reply.
    void ejecutado(const ComandoServidor& c, std::optional<QString> respuesta, bool acusado, uint64_t ronda);
    // A reply sent again got its acknowledgement.
    void acusado(const ComandoServidor& c);

    // What a round leaves for the next one, after what was left before.
    void dejar(const QList<ComandoServidor>& restantes);
    QList<ComandoServidor> tomarDejados();

    // Each round (a handshake, a press of the server screen) takes a number of its own.
    static uint64_t nuevaRonda();
    // Forgets everything: a fresh installation, a test.
    void olvidar();

    // The commands kept without acknowledgement at the most; beyond it the oldest go.
    static constexpr int kMaximoSinAcuse = 10000;

private:
    struct Entrada {
        std::optional<QString> respuesta;
        uint64_t ronda = 0;  // the round of its last sending
        uint64_t orden = 0;
    };
    void recortar();

    mutable std::mutex mutex_;
    QHash<ComandoServidor, Entrada> sinAcuse_;
    QList<ComandoServidor> dejados_;
    uint64_t orden_ = 0;
};

// How long a round may spend on the server's commands, from its first poll on: no cycle and no
// command starts once it is spent, and what the round did not reach waits in the ledger.
class PlazoComandos {
public:
    static PlazoComandos sinLimite() { return PlazoComandos(); }
    explicit PlazoComandos(std::chrono::milliseconds duracion)
        : fin_(std::chrono::steady_clock::now() + duracion) {}
    bool vencido() const { return fin_ && std::chrono::steady_clock::now() >= *fin_; }

private:
    PlazoComandos() = default;
    std::optional<std::chrono::steady_clock::time_point> fin_;
};
