#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "PlazoComandos.h"
#include "bean/AsientoComando.h"
#include "persistence/PersistenceExecutor.h"

class SessionFactory;

// One server command as its list serves it: its id with its text, since some servers number
// them all alike.
struct ComandoServidor {
    // The start of the text, on one line, for the console.
    QString resumen() const { return comando.left(60).replace(u'\t', u' '); }

    int32_t id = 0;
    QString comando;
    bool operator==(const ComandoServidor&) const = default;
    friend size_t qHash(const ComandoServidor& c, size_t semilla = 0) {
        return qHashMulti(semilla, c.id, c.comando);
    }
};

// The one runner of the server's commands in the process, and what the terminal knows of them
// beyond one poll. The start-up's, the periodic loop's and the server screen's protocol clients
// hand it what they poll; it runs one command at a time in the whole process, and each serving
// at most once, whichever client polled it. What it knows is kept in the database (table
// asiento_comando), so it holds across restarts:
// - Every command a poll brings that is neither a serving of one that ran nor of one still to
//   run is queued at once, in the order served, and runs, first in first out, in an execution
//   of any client while the round's time lasts; what a round does not reach runs first in the
//   next one, also after a restart.
// - A command that ran stays known while the server goes on serving it: served again it does
//   not run again; its reply goes again (once a round) unless the server took it, and it
//   counts for nothing in the poll. A poll answered 200 that was sent after it ran and does not
//   hold it (an empty one included), or one sent after the server took its reply, means the
//   server is done with it: a later serving of the same id and text is a new command. A poll
//   sent before that moment still holds the same command, so it is forgotten only once no such
//   poll is on its way. Two equal lines in one poll are two commands.
// - A command's change of the data and the record that it ran are written in one transaction.
// Safe to use from any thread.
class LibroComandos {
public:
    // The process's runner.
    static const std::shared_ptr<LibroComandos>& delProceso();

    // What one poll brought, once the ledger has read it.
    struct Consulta {
        // The servings of commands that ran (their ledger numbers), in the order served.
        QList<QPair<ComandoServidor, uint64_t>> yaEjecutados;
        // Commands now waiting to run, from this poll and from earlier ones.
        int32_t porEjecutar = 0;
    };
    // A poll on its way, from right before it is sent until its reply has been read or it failed:
    // its reply is judged by the moment it was sent.
    class Consultando {
    public:
        Consultando(Consultando&& otra) noexcept
            : libro_(std::exchange(otra.libro_, nullptr)), inicio_(otra.inicio_) {}
        Consultando& operator=(Consultando&&) = delete;
        ~Consultando();

    private:
        friend class LibroComandos;
        Consultando(LibroComandos* libro, uint64_t inicio) : libro_(libro), inicio_(inicio) {}
        LibroComandos* libro_;
        uint64_t inicio_;
    };
    Consultando antesDeConsultar();
    // The poll answered with this list (status 200).
    Consulta alConsultar(const Consultando& consulta, const QList<ComandoServidor>& lineas);

    // The record that one command ran, written with the command's change of the data.
    class Asiento {
    public:
        // Runs `escritura` (a write of the executor) with the record attached to it: both are
        // stored or neither. `respuesta` is the reply the command gives once that write is
        // through.
        template <class F>
        auto conEscritura(const QString& respuesta, F&& escritura) {
            fila_->setEjecutado(true);
            fila_->setRespuesta(respuesta);
            const char* palabra = fila_->getIdAsientoComando() ? "update" : "save";
            PersistenceExecutor::Junto junto({{QString::fromLatin1(palabra), fila_}});
            auto resultado = escritura();
            if (junto.hecho()) escrita_ = respuesta;
            return resultado;
        }

    private:
        friend class LibroComandos;
        explicit Asiento(std::shared_ptr<AsientoComando> fila) : fila_(std::move(fila)) {}
        std::shared_ptr<AsientoComando> fila_;
        std::optional<QString> escrita_;  // the reply stored with a change of the data
    };

    // What runs the commands and sends their replies: the protocol client of the execution.
    class Ejecutante {
    public:
        struct Respuesta {
            std::optional<QString> cuerpo;  // none: the command got no reply
            bool tomada = false;            // the server took it
        };
        virtual ~Ejecutante() = default;
        // Runs the command; its change of the data goes through asiento.conEscritura.
        virtual Respuesta correr(const ComandoServidor& c, Asiento& asiento) = 0;
        // Sends a reply again: whether the server took it; none when it was not sent.
        virtual std::optional<bool> reenviar(const QString& cuerpo) = 0;
    };
    // Runs what waits to run, in order, while `plazo` lasts; then sends again, once in
    // `ronda`, the replies of the commands these polls served again. One execution at a time
    // in the process: a second one waits for the first.
    void ejecutar(const QList<Consulta>& consultas, const PlazoComandos& plazo, Ejecutante& ejecutante,
                  uint64_t ronda);
    // Whether commands wait to run.
    bool hayPorEjecutar();

    // Each round (a handshake, a press of the server screen) takes a number of its own.
    static uint64_t nuevaRonda();
    // Forgets what it holds in memory; the database is read again at the next use (as after a
    // restart). It also does so by itself when the database is another one (a test's).
    void olvidar();

private:
    struct Entrada {  // a command that ran
        ComandoServidor comando;
        uint64_t inicio = 0;               // the ledger's moment its run began (0: before this process)
        std::optional<QString> respuesta;  // its reply, none without one
        // From this moment on the server is done with it (it took its reply, or a poll sent then
        // did not hold it): only a poll sent before still holds it.
        std::optional<uint64_t> hasta;
        uint64_t ronda = 0;           // the round of its last sending
        std::optional<int64_t> fila;  // its row in the table, while it has one
        bool enCurso = false;
        bool sirveA(uint64_t consulta) const { return !hasta || consulta < *hasta; }
    };
    struct Pendiente {  // a command still to run
        uint64_t numero = 0;
        ComandoServidor comando;
        std::optional<int64_t> fila;
    };

    // Under mutex_: the database's lines, once for each database.
    void cargar();
    // Under mutex_: the server is done with the entry from `desde` on; its row goes with `filas`.
    static void terminar(Entrada& e, uint64_t desde, QList<std::shared_ptr<Entidad>>& filas);
    // Under mutex_: the entries no poll on its way can hold any more.
    void purgar();
    void correr(const Pendiente& p, uint64_t numero, Ejecutante& ejecutante, uint64_t ronda);
    void reenviar(const ComandoServidor& c, uint64_t numero, const PlazoComandos& plazo,
                  Ejecutante& ejecutante, uint64_t ronda);
    // Rows whose commands the server is done with leave the table.
    static void borrar(const QList<std::shared_ptr<Entidad>>& filas);
    static std::shared_ptr<AsientoComando> fila(const ComandoServidor& c, std::optional<int64_t> id,
                                                bool ejecutado);

    std::mutex turno_;  // one execution at a time
    std::mutex mutex_;  // what follows
    std::weak_ptr<SessionFactory> base_;
    bool cargado_ = false;
    uint64_t reloj_ = 0;    // the ledger's moments: polls sent, runs begun, replies taken
    uint64_t numeros_ = 0;  // numbers of entries and pending commands
    std::multiset<uint64_t> enCamino_;  // the moments the polls on their way were sent
    QHash<uint64_t, Entrada> entradas_;
    QHash<ComandoServidor, QList<uint64_t>> ejecutadosPorComando_;  // in the order run
    QList<Pendiente> pendientes_;
    QHash<ComandoServidor, int> pendientesPorComando_;
    QList<std::shared_ptr<Entidad>> tomadas_;  // rows of replies the server took, to delete
};
