#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "FilasDudosas.h"
#include "LibroComandos.h"
#include "bean/EliminacionPendienteDAO.h"
#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigital.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemDataDAO.h"
#include "bean/json/BuscaRutBean.h"

class HttpCliente;
struct HttpRespuesta;

// The terminal's side of the PUSH protocol toward the attendance server: the handshake, the
// uploads and the server commands. Every screen or task that talks to the server makes its own
// instance; every operation call builds its own HTTP client. Operations run on the caller's
// thread and never throw: failures give the result value each operation documents. The
// commands it polls are run by the process's one runner (LibroComandos), through this client.
class ClienteConexion : private LibroComandos::Ejecutante {
public:
    // One queued server command: its id with its text.
    using Comando = ComandoServidor;

    // `libro` runs the commands and keeps what the terminal knows of them between polls,
    // rounds, clients and restarts: the process's, unless a test gives one of its own.
    explicit ClienteConexion(std::shared_ptr<LibroComandos> libro = LibroComandos::delProceso());
    ~ClienteConexion() override;
    ClienteConexion(const ClienteConexion&) = delete;
    ClienteConexion& operator=(const ClienteConexion&) = delete;

    // Cloud person lookup of an identity number (as validated and formatted by the caller):
    // the person's names, or nothing on any failure. Blocks for the lookup's time-out at most.
    virtual std::optional<BuscaRutBean> consultaRut(const QString& rut);

    // Polls iclock/getrequest and hands the list to the runner (see LibroComandos), which
    // queues its new commands after those waiting already: the number of commands waiting to
    // run (0 for "OK", blank lines or nothing, with none left before), -1 after a failure or a
    // status other than 200 (what waits stays queued). A serving of a command that ran while
    // the server goes on serving it is kept only to answer it again and does not count, so a
    // server that serves an unanswered command on every poll does not keep the cycles going;
    // nor does a serving of one still waiting, which is that same command.
    virtual int32_t consultarComandosAEjecutar();
    // The runner works through what waits, in order, through this client; 0. Each command runs
    // and is answered on iclock/devicecmd; a serving again of one that ran gets its reply again
    // (once a round) unless the server took it. Once `plazo` is spent no further command starts,
    // nor a command's own sending of clockings: the rest wait for the next round. Once a reply
    // without answer has ended the round (see TrasSinRespuesta) the rest still run here but
    // are not answered; their replies go when the server serves them again.
    virtual int32_t ejecutarComandos(const PlazoComandos& plazo = PlazoComandos::sinLimite());
    // The longest one request to the server may last: the time-out of the settings.
    static std::chrono::milliseconds tiempoPeticion();
    // A round of commands starts: a reply sent again in an earlier one may go again. The
    // handshake with the stored server starts one too.
    void nuevaRondaComandos() { ronda_ = LibroComandos::nuevaRonda(); }
    // The two synchronisation sends. Both first send the deletions the server has not taken
    // (see enviarEliminacionesPendientes); a row of a code whose deletion is still there waits.
    // A body the server does not take (a status other than 200, a 200 whose body begins with
    // "ERROR") leaves its rows pending for the next send; a 413 also makes this instance's
    // later bodies smaller. A body without complete reply leaves its rows pending too; when the
    // round goes on after it (see TrasSinRespuesta) the section goes on with its next body,
    // otherwise the later bodies and sections are not started and their rows stay pending.
    // Rows whose bodies got no reply twice, the round going on, are set aside for
    // ejecutarEnviosApartados of this instance (see FilasDudosas), so a row the server chokes
    // on holds back neither the other rows nor the round. Only a database failure makes them
    // return false.
    // Every pending employee, fingerprint and record; false when a list cannot be read or the
    // marks of the record section cannot be written. The stamps are written only after the
    // record section went through.
    virtual bool ejecutarEnviosPendientes();
    // The rows changed between the stamps and now; false when a list cannot be read or the
    // marks of the employee or fingerprint section cannot be written.
    virtual bool ejecutarEnviosPorStamp(std::optional<int64_t> stamp, std::optional<int64_t> opStamp);
    // The pending rows the round's sends set aside, after the round's commands: no body starts
    // once `plazo` is spent or kCuerposSinRespuestaApartados of them got no reply; the rest
    // waits for a later round. False when a list cannot be read or marks cannot be written.
    virtual bool ejecutarEnviosApartados(std::chrono::milliseconds plazo);
    // The uploads of this round start no body once `plazo` from now is spent (the start-up's
    // share): the rest stays pending for a later round and the pending send writes no stamps.
    // The next handshake with the stored server lifts it.
    void limitarSubidas(std::chrono::milliseconds plazo);
    // The deletions made on the terminal that the server has not taken, oldest first, each as
    // its single sends (DEL_FP, then DEL_USER for an employee); each is forgotten once the
    // server took all its lines. True when none is left. The sends of employees, fingerprints
    // and records run it first and leave the rows of a code whose deletion is still there.
    virtual bool enviarEliminacionesPendientes();
    // Rows are marked sent only after a 200 whose body does not begin with "ERROR"; marks
    // that cannot be written count as a failure.
    // Single sends: the HTTP status, 0 after a failure.
    virtual int32_t eliminarEmpleado(const std::shared_ptr<Empleado>& empleado);
    virtual int32_t eliminarHuellas(const std::shared_ptr<Empleado>& empleado);
    virtual int32_t enviarEmpleado(const std::shared_ptr<Empleado>& empleado);
    virtual void enviarEmpleadosExistentes();
    // The status of the last request; -1 after a failure.
    virtual int32_t enviarHuellas(const QList<std::shared_ptr<HuellaDigital>>& huellas);
    virtual void enviarHuellasRegistradas();
    // The HTTP status, -1 after a failure.
    virtual int32_t enviarRegistroAlServidor(const std::shared_ptr<RegistroAsistenciaLocal>& registro);
    // The status of the last request; 0 after a failure.
    virtual int32_t enviarRegistrosAsistencia();
    // The INFO_PC reply body with the terminal block appended.
    virtual QString obtenerInfoPC(const QString& cuerpo);
    virtual int32_t getIndicador() const { return indicador_; }
    // What a server said in a handshake: its reply and its clock.
    struct RespuestaHandshake {
        QString cuerpo;
        QDateTime fecha;
    };

    // Handshake with the stored server: 200 or -1. Stores the server's stamps, delay, time
    // zone and upper-case option in the settings row and the session, and sets both clocks.
    virtual int32_t iniciarConexion();
    // Handshake with the given base address (ending in "/"): 200 or -1. A test of an address
    // that is not stored yet: it changes nothing; on 200 `respuesta` (when given) receives what
    // the server said, for guardarHandshake once that address has been saved.
    virtual int32_t iniciarConexion(const QString& base, RespuestaHandshake* respuesta = nullptr);
    // Stores what a tested server said as the stored server's handshake would.
    virtual void guardarHandshake(const RespuestaHandshake& respuesta);
    // Both post "ID=…&Return=…&CMD=…"; the first returns the reply text ("" without reply),
    // the second whether the server took it (200, with a body that does not begin "ERROR").
    virtual QString responderError(int32_t id, const QString& palabra, int32_t codigo);
    virtual bool responderOK(int32_t id, const QString& palabra);
    virtual void setIndicador(int32_t indicador) { indicador_ = indicador; }

    // The commands of this client's polls since its last execution.
    QList<Comando> getComandos() const { return comandos_; }

    // What a request of a round (a synchronisation send, a poll, a command reply) that gets
    // no complete reply does to the rest of the round.
    enum class TrasSinRespuesta {
        // One handshake right after it (it stores nothing) tells a server that failed that
        // request alone from one that is gone. Still there: only that request failed (its
        // rows stay pending) and the round goes on, so one request that fails every round
        // starves nothing else. Gone: the round ends and the terminal is marked disconnected.
        Sondear,
        // The round ends there, whatever the server would answer: the start-up, which a
        // server that chokes on everything but its handshakes must not hold.
        Terminar,
    };
    void setTrasSinRespuesta(TrasSinRespuesta tras) { trasSinRespuesta_ = tras; }
    // The pause between two bodies of one list (kPausaEntreCuerpos); tests that send thousands
    // of small bodies shorten it.
    void setPausaEntreCuerpos(std::chrono::milliseconds pausa) { pausaEntreCuerpos_ = pausa; }

    // How many requests of this client got no complete reply (refused connection, time-out,
    // reply cut short).
    uint64_t peticionesSinRespuesta() const { return sinRespuesta_.load(); }
    // How many times a request without complete reply ended a round (see TrasSinRespuesta).
    // Two readings tell a caller whether that happened in between.
    uint64_t vecesRondaTerminada() const { return terminadas_.load(); }
    // How many of those found the server gone: the handshake sent right after the request
    // got no answer either.
    uint64_t vecesServidorPerdido() const { return perdidas_.load(); }

    // The terminal block of the INFO_PC reply, from the given values.
    static QString bloqueInfoPC(const QString& cuerpo, const std::optional<QString>& ip,
                                const std::optional<QString>& dns, const std::optional<QString>& gateway);

    static constexpr int32_t kLimiteCuerpo = 65536;  // list bodies stay strictly below this many characters
    static constexpr std::chrono::milliseconds kPausaEntreCuerpos{100};
    static constexpr int kCuerposSinRespuestaApartados = 16;

protected:
    QList<Comando> comandos_;
    EmpleadoDAO empleadoDAO_;
    HuellaDigitalDAO huellaDigitalDAO_;
    RegistroAsistenciaLocalDAO registroAsistenciaLocalDAO_;
    SystemDataDAO systemDataDAO_;
    int32_t indicador_ = 0;
    int32_t limiteCuerpo_ = kLimiteCuerpo;

private:
    // A request that got no complete reply: refused, timed out, cut short.
    class SinRespuesta : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // A request without complete reply ended the round: nothing more of it is sent.
    class RondaTerminada : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // The uploads' share of the round is spent: no further body starts.
    class SubidasAgotadas : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // The reply of a request that got one; otherwise counts the request and throws SinRespuesta.
    HttpRespuesta exigir(HttpRespuesta r);

    // After a request that got no complete reply: whether the round goes on (see
    // TrasSinRespuesta). A round that ends is counted in vecesRondaTerminada.
    bool rondaSigue();
    // The same after an upload of a round: a server that closed the exchange itself is not
    // asked again while it is known to be there (see presente).
    bool sigueTrasFalla(const HttpRespuesta& r);
    // Known to be there: a handshake after a failure was answered in this round, and the
    // server has answered since the round's last upload without reply.
    bool presente() const {
        const uint64_t ronda = rondaSubidas_.load();
        return ronda != 0 && sondeoEnRonda_.load() == ronda && respuestaEnRonda_.load() == ronda;
    }
    // An upload of a round. One the server closed while known to be there goes once more at
    // once: a flaky connection costs neither a handshake nor a round.
    HttpRespuesta postEnRonda(HttpCliente& http, const QString& url, const QString& cuerpo);

    enum class Variante { Almacenado, Explicito };
    int32_t handshake(const QString& base, Variante variante, RespuestaHandshake* respuesta);
    // The settings row and the session's values from a handshake reply.
    void guardarOpciones(const QString& cuerpo, bool explicito);

    // What the send of the set-aside rows may spend: its end, and the bodies without reply
    // still allowed.
    struct Cupo {
        std::chrono::steady_clock::time_point fin;
        int cuerposSinRespuesta = kCuerposSinRespuestaApartados;
    };
    // A list send that is part of a round: the table of its rows, how many of its bodies got
    // no complete reply, and the share it draws on when it has one.
    struct EnvioEnRonda {
        FilasDudosas::Tabla tabla;
        int cuerposSinRespuesta = 0;
        Cupo* cupo = nullptr;
    };
    // Whether the round's share (limitarSubidas) is spent.
    bool subidasAgotadas() const;
    // Whether the round's share and the send's cupo let another body start.
    bool puedeEmpezarCuerpo(const EnvioEnRonda& ronda) const;
    // The body size a 413 taught this instance, within the protocol's.
    int32_t techo() const { return std::min(limiteCuerpo_, techo_.load()); }
    // Sends the lines of the rows body by body; marks the rows of each body the server took.
    // Throws on a failure (no reply, a row without its line, marks not written); returns the
    // last status. Given `ronda`, the list is part of a round: a body holding a suspect row
    // stays within that row's limit, a body without complete reply is counted there and the
    // next body goes when the round goes on after it (sigueTrasFalla), its rows then suspect;
    // when it does not, RondaTerminada is thrown; once the round's share is spent,
    // SubidasAgotadas.
    template <class T>
    int32_t enviarPorPartes(HttpCliente& http, const QString& url, const QList<std::shared_ptr<T>>& filas,
                            const std::function<QString(T&)>& linea, const std::function<void(T&)>& marcar,
                            EnvioEnRonda* ronda = nullptr);

    // After a 200: writes the row's marks only while the stored row still gives the line that
    // was sent; a row changed during the request stays pending and goes with the next send.
    template <class T>
    void marcarEnviada(const std::shared_ptr<T>& fila, const QString& enviada,
                       const std::function<QString(T&)>& linea, const std::function<void(T&)>& marcar);
    std::shared_ptr<Empleado> releer(const Empleado& e);
    std::shared_ptr<HuellaDigital> releer(const HuellaDigital& h);
    std::shared_ptr<RegistroAsistenciaLocal> releer(const RegistroAsistenciaLocal& r);
    // The rows of the rounds' sends whose bodies got no reply, across rounds.
    FilasDudosas sospechosas_;
    // The rows of a round's send: those whose turn it is in the normal sends, or the set-aside
    // ones, without the rows of the codes in `enEspera`.
    template <class T>
    QList<std::shared_ptr<T>> deRonda(FilasDudosas::Tabla tabla, const QList<std::shared_ptr<T>>& filas,
                                      const QSet<int32_t>& enEspera, bool apartadas) const;
    // Sends the pending deletions (one sender at a time in the process, the others waiting for
    // their turn when `esperarTurno`, else sending none); the codes whose deletions the server
    // has not taken. In a round a request without reply is dealt with as the round's uploads
    // are (RondaTerminada when the round ends); otherwise it stops there.
    QSet<int32_t> enviarEliminaciones(bool enRonda, bool esperarTurno = false);
    EliminacionPendienteDAO eliminacionPendienteDAO_;

    // How one section of a synchronisation send ended. A failed upload (a body without
    // reply, a row without its line) leaves rows pending. A round ended by a body without
    // reply also leaves the later sections unstarted. A database failure (the marks cannot be
    // written) is the only kind that can make the send fail.
    enum class Seccion { Enviada, FallaSubida, RondaTerminada, Agotada, FallaBaseDatos };
    // Whether the round's later sections start after one that ended so (a database failure is
    // the caller's to tell first).
    static bool sigueLaRonda(Seccion s) { return s != Seccion::RondaTerminada && s != Seccion::Agotada; }
    template <class F>
    Seccion enviarSeccion(const char* que, F&& envio);
    // The set-aside rows among `pendientes` whose turn it is, through `envio` (one of the
    // sections below, drawing on `cupo`).
    template <class T, class Envio>
    Seccion enviarApartadas(FilasDudosas::Tabla tabla, const QList<std::shared_ptr<T>>& pendientes,
                            const QSet<int32_t>& enEspera, const Cupo& cupo, Envio&& envio);
    // The deletions of a round; `enEspera` receives the codes whose deletions are still there.
    Seccion enviarSeccionEliminaciones(QSet<int32_t>& enEspera);
    Seccion enviarSeccionEmpleados(const QString& base, const QList<std::shared_ptr<Empleado>>& filas,
                                   std::optional<int64_t> ahora, Cupo* cupo = nullptr);
    Seccion enviarSeccionHuellas(const QString& base, const QList<std::shared_ptr<HuellaDigital>>& filas,
                                 std::optional<int64_t> ahora, Cupo* cupo = nullptr);
    Seccion enviarSeccionRegistros(const QString& base,
                                   const QList<std::shared_ptr<RegistroAsistenciaLocal>>& filas,
                                   std::optional<int64_t> ahora, Cupo* cupo = nullptr);

    // LibroComandos::Ejecutante: one command, and a reply sent again.
    Respuesta correr(const Comando& c, LibroComandos::Asiento& asiento) override;
    std::optional<bool> reenviar(const QString& cuerpo) override;
    void ejecutarComando(const Comando& c);
    // The command's change of the data, written with the record that it ran (see
    // LibroComandos::Asiento), `palabra` its reply word.
    template <class F>
    auto conAsiento(const Comando& c, const QString& palabra, F&& escritura);
    void datosUsuario(const Comando& c);
    void datosHuella(const Comando& c);
    void eliminarUsuario(const Comando& c);
    void eliminarHuellasComando(const Comando& c);
    void borrarRegistros(const Comando& c);
    void borrarDatos(const Comando& c);
    // Before a command deletes employees: whether the server has every one of their clockings
    // (`leer` gives them; `registros` ends with them as read last), for a clocking the server
    // has not accepted is never deleted with its employee. The pending ones are sent first.
    // False when some are still pending: the command is answered -3 with `palabra` and the
    // deletion must not go on (the server may send it again).
    bool registrosEntregados(const Comando& c, const QString& palabra,
                             const std::function<QList<std::shared_ptr<RegistroAsistenciaLocal>>()>& leer,
                             QList<std::shared_ptr<RegistroAsistenciaLocal>>& registros);
    // The employee of a DATA_PC command; null after answering -1004 or -10 (unless `crear`).
    std::shared_ptr<Empleado> buscarEmpleado(const Comando& c, int32_t codigo, bool crear);
    void limpiarHuella(const std::shared_ptr<HuellaDigital>& huella);
    // The session's list and map and the reader's cache take, for this fingerprint id, what
    // the database now holds: `guardada`, or nothing when it is null.
    void reflejarHuella(int64_t id, const std::shared_ptr<HuellaDigital>& guardada);
    QString responder(const QString& cuerpo, bool* exito);

    std::atomic<uint64_t> sinRespuesta_{0};
    std::atomic<uint64_t> terminadas_{0};
    std::atomic<uint64_t> perdidas_{0};
    // The uploads' rounds, which begin with the stored server's handshake: their number (for
    // the set-aside rows' turns; 0 before the first), the last in which a handshake after a
    // failure was answered, the last in which the server answered since an upload without
    // reply (see presente), and the end of the round's share (0: none).
    std::atomic<uint64_t> rondaSubidas_{0};
    std::atomic<uint64_t> sondeoEnRonda_{0};
    std::atomic<uint64_t> respuestaEnRonda_{0};
    std::atomic<std::chrono::steady_clock::rep> finSubidas_{0};
    std::atomic<int32_t> techo_{kLimiteCuerpo};
    TrasSinRespuesta trasSinRespuesta_ = TrasSinRespuesta::Sondear;
    std::chrono::milliseconds pausaEntreCuerpos_ = kPausaEntreCuerpos;
    bool sinResponder_ = false;  // during an execution, once a reply without answer ended the round
    std::shared_ptr<LibroComandos> libro_;
    uint64_t ronda_ = LibroComandos::nuevaRonda();
    // This client's polls since its last execution, as the runner read them.
    QList<LibroComandos::Consulta> consultas_;
    // During an execution: its time, how many rounds had ended when it began, and the record of
    // the command running.
    const PlazoComandos* plazoEnCurso_ = nullptr;
    uint64_t terminadasAlEjecutar_ = 0;
    LibroComandos::Asiento* asientoEnCurso_ = nullptr;
    // What the last reply sent said and whether the server took it: what the runner records of
    // the command that ran (reset before each one).
    struct RespuestaEnviada {
        QString cuerpo;
        bool acusada = false;
    };
    std::optional<RespuestaEnviada> respuestaEnCurso_;
};
