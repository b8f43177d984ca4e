/*
 * Carries the terminal's exchange with the attendance server: handshakes, deletions, and uploads
 * of employees, fingerprints and clocking records. A round begins with iniciarConexion(); the
 * sends by stamp and of pending rows follow, and ejecutarEnviosApartados retries rows set aside
 * after failures. List uploads pass through enviarPorPartes, which cuts them into bodies and marks
 * rows as sent once the server accepts them. In a round, enviarSeccion turns exceptions into a
 * Seccion that decides whether later sections run. The round number, upload deadline, body ceiling
 * and suspect rows are state shared by these calls.
 */
#include "ClienteConexion.h"

#include "LineasProtocolo.h"
#include "StatusReturnCodes.h"
#include "http/HttpCliente.h"
#include "persistence/PersistenceExecutor.h"
#include "util/Consola.h"
#include "util/DatabaseError.h"
#include "util/DatosRedUtil.h"
#include "util/FechaFormatUtil.h"
#include "util/FormulariosUtil.h"
#include "util/SystemUtils.h"
#include "util/VariablesSesion.h"

#include <QRegularExpression>

#include <limits>
#include <stdexcept>
#include <thread>

namespace {

// A value the request needs that cannot be had.
class FallaEnvio : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

VariablesSesion& sesion() { return VariablesSesion::getInstance(); }

// Unix seconds of the session's server clock.
int64_t ahoraServidor() {
    // Until a handshake has set the clock there is no stamp to put in an upload URL, so the send
    // fails here and its rows stay pending. The division drops the milliseconds: 1,999 ms gives 1.
    const auto fecha = sesion().getFechaHoraServidor();
    if (!fecha || !fecha->isValid()) throw FallaEnvio("el reloj del servidor no está fijado");
    return fecha->toMSecsSinceEpoch() / 1000;
}

// Throws DatabaseError rather than FallaEnvio, so a round counts it as a failure of the database
// and not of the upload.
QString serie() {
    const auto sn = SystemUtils::obtenerSerie();
    if (!sn) throw DatabaseError(QStringLiteral("no se pudo leer el número de serie"));
    return *sn;
}

// Whether the server took the upload. A server answers a terminal it does not accept yet
// with 200 and a body such as "ERROR: Device not verified": the rows stay pending.
bool aceptada(const HttpRespuesta& r) {
    if (r.estado != 200) return false;
    // The match is on these capitals at the very start; a 200 with any other body, an empty one
    // included, counts as accepted.
    if (!r.cuerpo.startsWith(QLatin1String("ERROR"))) return true;
    Consola::error(QStringLiteral("El servidor rechazó el envío: %1").arg(r.cuerpo.left(200).simplified()));
    return false;
}

// A decimal integer as the server writes it: optional sign, digits, nothing else (a "\r" fails).
template <class T>
std::optional<T> entero(const QString& texto) {
    // Checked before the conversion because toLongLong ignores surrounding white space and would
    // accept " 30".
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(texto).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong v = texto.toLongLong(&ok);
    // Guards the narrowing: "3000000000" fits a qlonglong but not an int32_t, and gives nothing
    // instead of a wrapped value.
    if (!ok || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(v);
}

// The base address must end in a slash, since the path is appended as it stands. Employees,
// fingerprints and deletions share this table; `ahora` is in Unix seconds.
QString urlOperaciones(const QString& base, const QString& sn, int64_t ahora) {
    return base + QStringLiteral("iclock/cdata?SN=") + sn + QStringLiteral("&table=OPERLOG&OpStamp=") +
           QString::number(ahora);
}

// Clocking records go to a table of their own, with Stamp in place of OpStamp.
QString urlAsistencia(const QString& base, const QString& sn, int64_t ahora) {
    return base + QStringLiteral("iclock/cdata?SN=") + sn + QStringLiteral("&table=ATTLOG&Stamp=") +
           QString::number(ahora);
}

// Gives whether the database took the change. Callers that mark rows must check it; a stamp that
// was not stored is simply written by a later send.
bool actualizar(const std::shared_ptr<Entidad>& entidad) {
    return PersistenceExecutor::ejecutar(QStringLiteral("update"), entidad).ok();
}

// Employees carry a second flag, `nuevo`, which an accepted upload clears along with the pending
// one.
void marcarEmpleado(Empleado& e) {
    e.setPendiente(false);
    e.setNuevo(false);
}

// The line and the mark of each uploaded table, as the list sends take them.
QString lineaHuella(HuellaDigital& h) { return LineasProtocolo::huella(h); }
void marcarHuella(HuellaDigital& h) { h.setPendiente(false); }
QString lineaRegistro(RegistroAsistenciaLocal& r) { return LineasProtocolo::registro(r); }
void marcarRegistro(RegistroAsistenciaLocal& r) { r.setPendiente(false); }

// The id under which sospechosas_ remembers a row's failures. A row without one cannot be
// remembered, and travels as an ordinary row.
std::optional<int64_t> idDe(const Empleado& e) { return e.getIdEmpleado(); }
std::optional<int64_t> idDe(const HuellaDigital& h) { return h.getIdHuellaDigital(); }
std::optional<int64_t> idDe(const RegistroAsistenciaLocal& r) { return r.getIdRegistroAsistenciaLocal(); }

template <class T>
QSet<int64_t> idsDe(const QList<std::shared_ptr<T>>& filas) {
    // Null rows and rows without an id are left out.
    QSet<int64_t> r;
    for (const auto& fila : filas)
        if (fila)
            if (const auto id = idDe(*fila)) r.insert(*id);
    return r;
}

}  // namespace

ClienteConexion::ClienteConexion(std::shared_ptr<LibroComandos> libro) : libro_(std::move(libro)) {}
ClienteConexion::~ClienteConexion() = default;

// Passes on any complete reply whatever its status, so a 413 or a 500 still reaches the caller.
// Only the lack of a reply is counted and thrown.
HttpRespuesta ClienteConexion::exigir(HttpRespuesta r) {
    if (r.respondio()) return r;
    sinRespuesta_.fetch_add(1);
    throw SinRespuesta(r.error.toStdString());
}

// ---------------------------------------------------------------- handshake

int32_t ClienteConexion::iniciarConexion() {
    // A round starts here: a reply sent again in an earlier round may go again in this one.
    nuevaRondaComandos();
    // The new number separates this round's failures and signs of life from earlier ones. Clearing
    // the deadline lifts the limit on uploads, so limitarSubidas must be called after this and not
    // before.
    rondaSubidas_.fetch_add(1);
    finSubidas_ = 0;
    return handshake(SystemUtils::obtenerUrlServidor(), Variante::Almacenado, nullptr);
}

// Tests an address without starting a round: the round number and the upload deadline stay as they
// are.
int32_t ClienteConexion::iniciarConexion(const QString& base, RespuestaHandshake* respuesta) {
    return handshake(base, Variante::Explicito, respuesta);
}

namespace {

// Throws when the header is absent or unreadable, which makes a handshake fail even though its
// status was 200.
QDateTime fechaDe(const HttpRespuesta& r) {
    const auto fechaTexto = r.cabecera(u"Date");
    if (!fechaTexto) throw FallaEnvio("la respuesta no trae la cabecera Date");
    const auto fecha = FechaFormatUtil::fechaServidorToDate(*fechaTexto);
    if (!fecha) throw FallaEnvio("la cabecera Date no se puede leer");
    return *fecha;
}

void fijarRelojes(const QDateTime& fecha) {
    sesion().setFechaHoraServidor(fecha);
    sesion().setFechaHoraReloj(fecha);
}

QString urlHandshake(const QString& base, const QString& sn) {
    return base + QStringLiteral("iclock/cdata?SN=") + sn +
           QStringLiteral("&options=all&pushver=2.3.1&language=97") + QStringLiteral("&desktop=1");
}

}  // namespace

// Decides whether a round goes on after a request without a reply. In Terminar mode it ends at
// once; otherwise one handshake asks whether the server is there, and only a 200 lets the round
// continue. That handshake stores neither options nor clocks.
bool ClienteConexion::rondaSigue() {
    if (trasSinRespuesta_ == TrasSinRespuesta::Terminar) {
        Consola::error(
            QStringLiteral("Petición sin respuesta: lo que falta de la ronda queda para la siguiente"));
        terminadas_.fetch_add(1);
        return false;
    }
    try {
        HttpCliente http;
        if (exigir(http.get(urlHandshake(SystemUtils::obtenerUrlServidor(), serie()))).estado == 200) {
            // Both marks hold a round number instead of a flag, so one left by an earlier round
            // can be told from one of this round.
            sondeoEnRonda_ = rondaSubidas_.load();
            respuestaEnRonda_ = rondaSubidas_.load();
            return true;
        }
    } catch (const std::exception& e) {
        Consola::error(
            QStringLiteral("Handshake tras una petición sin respuesta: %1").arg(QString::fromUtf8(e.what())));
    }
    Consola::error(
        QStringLiteral("El servidor no responde: lo que falta de la ronda queda para la siguiente"));
    // perdidas_ counts the rounds ended because this handshake failed; terminadas_ counts those
    // and the ones ended without asking. The session is marked as disconnected in this case alone.
    perdidas_.fetch_add(1);
    terminadas_.fetch_add(1);
    sesion().setConectado(false);
    return false;
}

// Gives 200 or -1. The stored variant saves the options and sets the clocks; the explicit one only
// hands back what the server said. Failures are logged for the explicit variant alone, since the
// caller of the other sees just the -1.
int32_t ClienteConexion::handshake(const QString& base, Variante variante, RespuestaHandshake* respuesta) {
    const bool explicito = variante == Variante::Explicito;
    try {
        HttpCliente http;
        const HttpRespuesta r = exigir(http.get(urlHandshake(base, serie())));
        if (r.estado != 200) {
            if (explicito) Consola::error(QStringLiteral("Handshake con %1: estado %2").arg(base).arg(r.estado));
            return -1;
        }
        if (explicito) {
            // A tested address changes nothing until it is saved: what the server said is
            // handed back for guardarHandshake.
            const QDateTime fecha = fechaDe(r);
            if (respuesta) *respuesta = RespuestaHandshake{r.cuerpo, fecha};
            return r.estado;
        }
        // The options are stored before the date is read: with an unreadable Date they are kept,
        // the clocks stay as they were and the result is -1.
        guardarOpciones(r.cuerpo, false);
        fijarRelojes(fechaDe(r));
        return r.estado;
    } catch (const std::exception& e) {
        if (explicito) Consola::error(QStringLiteral("Handshake con %1: %2").arg(base, QString::fromUtf8(e.what())));
        return -1;
    }
}

// The second half of a tested handshake: applies the body and date that the explicit
// iniciarConexion handed back. A failure is logged and not reported to the caller.
void ClienteConexion::guardarHandshake(const RespuestaHandshake& respuesta) {
    try {
        guardarOpciones(respuesta.cuerpo, true);
        fijarRelojes(respuesta.fecha);
    } catch (const std::exception& e) {
        Consola::error(
            QStringLiteral("No se guardó lo que dio el servidor: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Copies the server's options to the session and to the first SystemData row, creating that row if
// there is none. Options absent from the body keep their values in both places. `explicito`
// changes only what the session gets for an unreadable Delay.
void ClienteConexion::guardarOpciones(const QString& cuerpo, bool explicito) {
    std::shared_ptr<SystemData> fila;
    QString palabra = QStringLiteral("update");
    const auto filas = systemDataDAO_.obtenerListaSystemData();
    if (filas && !filas->isEmpty() && filas->first()) {
        fila = filas->first();
    } else {
        fila = std::make_shared<SystemData>();
        palabra = QStringLiteral("save");
    }

    // Each side takes 1 to 24 characters, so a longer value is cut at 24. The key side is greedy
    // and admits "=" too: "A=B=C" splits into "A=B" and "C". A line with nothing after the sign is
    // skipped.
    static const QRegularExpression claveValor(
        QStringLiteral("([\\w?\\W?.\\x20]{1,24})=([\\w?\\W?.\\x20]{1,24})"));
    VariablesSesion& s = sesion();
    for (const QString& linea : LineasProtocolo::lineasRespuesta(cuerpo)) {
        const QRegularExpressionMatch m = claveValor.match(linea);
        if (!m.hasMatch()) continue;
        const QString clave = m.captured(1);
        const QString valor = m.captured(2);
        if (clave == QLatin1String("ATTLOGStamp")) {
            const auto v = entero<int64_t>(valor);
            if (v) fila->setStamp(*v);
            // An unreadable stamp leaves the stored one in place and puts -1 in the session:
            // "ATTLOGStamp=abc" changes the session but not the row. OPERLOGStamp follows the same
            // rule.
            s.setStamp(v ? *v : -1);
        } else if (clave == QLatin1String("OPERLOGStamp")) {
            const auto v = entero<int64_t>(valor);
            if (v) fila->setOpStamp(*v);
            s.setOpStamp(v ? *v : -1);
        } else if (clave == QLatin1String("Delay")) {
            const auto v = entero<int32_t>(valor);
            if (v) fila->setDelay(*v);
            // With an unreadable Delay the row keeps its value, while the session gets 60, or -1
            // when the options come from a tested address.
            s.setDelay(v ? *v : (explicito ? -1 : 60));
        } else if (clave == QLatin1String("TimeZone")) {
            const auto v = entero<int32_t>(valor);
            if (v) {
                fila->setTimeZone(*v);
                s.setTimeZoneMinute(*v);
            } else {
                // A made-up offset would put every clocking hours off, silently; the
                // clock keeps the offset it had.
                Consola::error(QStringLiteral("TimeZone ilegible en la respuesta del servidor: \"%1\"; "
                                              "la hora local sigue con %2 minutos")
                                   .arg(valor)
                                   .arg(s.getTimeZoneMinute()));
            }
        } else if (clave == QLatin1String("Mayus")) {
            // Any value other than "1" or "0" leaves both the row and the session unchanged.
            if (valor == QLatin1String("1") || valor == QLatin1String("0")) {
                fila->setUsaMayus(valor == QLatin1String("1"));
                s.setUsaMayus(valor == QLatin1String("1"));
            }
        }
    }
    // One write for the whole body, with "save" for a row created above and "update" for one that
    // existed.
    PersistenceExecutor::ejecutar(palabra, fila);
}

// ---------------------------------------------------------------- uploads

namespace {

// The HTTP status for a request body larger than the server accepts.
constexpr int32_t kDemasiadoGrande = 413;

// The code a row's lines carry; nothing for a row without its employee.
std::optional<int32_t> codigoDe(const Empleado& e) {
    return e.getCodigo();
}
// For fingerprints and records, whose code is their employee's. With an Empleado the plain
// overload above is the better match.
template <class T>
std::optional<int32_t> codigoDe(const T& fila) {
    const auto& e = fila.getEmpleado();
    return e ? std::optional<int32_t>(e->getCodigo()) : std::nullopt;
}

// The rows whose codes wait for a deletion the server has not taken.
template <class T>
QList<std::shared_ptr<T>> sinCodigos(const QList<std::shared_ptr<T>>& filas, const QSet<int32_t>& codigos) {
    if (codigos.isEmpty()) return filas;
    QList<std::shared_ptr<T>> r;
    for (const auto& fila : filas) {
        // A row whose code cannot be known is kept, as no deletion can be matched to it. A null
        // row is kept too, and makes enviarPorPartes throw.
        const auto codigo = fila ? codigoDe(*fila) : std::nullopt;
        if (!codigo || !codigos.contains(*codigo)) r.append(fila);
    }
    return r;
}

}  // namespace

// Fetches the row again by its id, for marcarEnviada to compare with what was sent. Gives null for
// a row without an id. The two overloads below do the same for their tables.
std::shared_ptr<Empleado> ClienteConexion::releer(const Empleado& e) {
    return e.getIdEmpleado() ? empleadoDAO_.obtenerEmpleado(*e.getIdEmpleado()) : nullptr;
}

std::shared_ptr<HuellaDigital> ClienteConexion::releer(const HuellaDigital& h) {
    return h.getIdHuellaDigital() ? huellaDigitalDAO_.obtenerHuellaDigital(*h.getIdHuellaDigital()) : nullptr;
}

std::shared_ptr<RegistroAsistenciaLocal> ClienteConexion::releer(const RegistroAsistenciaLocal& r) {
    const auto id = r.getIdRegistroAsistenciaLocal();
    return id ? registroAsistenciaLocalDAO_.obtenerRegistroAsistenciaLocal(*id) : nullptr;
}

template <class T>
void ClienteConexion::marcarEnviada(const std::shared_ptr<T>& fila, const QString& enviada,
                                    const std::function<QString(T&)>& linea, const std::function<void(T&)>& marcar) {
    // The caller's object loses its pending flag even if the stored row keeps it; enviarApartadas
    // relies on this to leave the row out of its next pass.
    marcar(*fila);
    std::shared_ptr<T> guardada;
    try {
        guardada = releer(*fila);
        // Someone may have edited the row while it travelled. If a name went as "ANA" and now
        // reads "ANA MARIA", the lines differ and the stored row stays pending, so the new text is
        // sent later. A row deleted meanwhile needs no mark.
        if (!guardada || linea(*guardada) != enviada) return;
    } catch (const std::exception& e) {
        // Unknown state: left pending, so it is sent again rather than lost.
        Consola::error(QStringLiteral("Lectura tras el envío: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // The freshly read row is the one saved, so values changed since the caller loaded its copy,
    // but absent from the line, are not overwritten. A failed save throws, which ends the section
    // as a database failure.
    marcar(*guardada);
    if (!actualizar(guardada)) throw DatabaseError(QStringLiteral("no se pudo marcar una fila como enviada"));
}

// Keeps the end as a count of steady-clock ticks, where zero stands for no limit. Being steady, it
// is not moved when the system clock is set.
void ClienteConexion::limitarSubidas(std::chrono::milliseconds plazo) {
    finSubidas_ = (std::chrono::steady_clock::now() + plazo).time_since_epoch().count();
}

bool ClienteConexion::subidasAgotadas() const {
    const auto fin = finSubidas_.load();
    return fin != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= fin;
}

// Asked before a body starts; one already on its way is not interrupted. The round's deadline
// applies to every section, and a Cupo adds its own deadline and a number of failed bodies it may
// still afford.
bool ClienteConexion::puedeEmpezarCuerpo(const EnvioEnRonda& ronda) const {
    if (subidasAgotadas()) return false;
    return !ronda.cupo ||
           (ronda.cupo->cuerposSinRespuesta > 0 && std::chrono::steady_clock::now() < ronda.cupo->fin);
}

// Posts one body and repeats it once, after a pause, if the server cut the exchange while known to
// be present. A time-out is not repeated here. The first failure is counted here and the final one
// by the caller, so a body cut twice adds two to sinRespuesta_.
HttpRespuesta ClienteConexion::postEnRonda(HttpCliente& http, const QString& url, const QString& cuerpo) {
    HttpRespuesta r = http.postTexto(url, cuerpo);
    if (!r.respondio() && r.cortada && presente() && trasSinRespuesta_ == TrasSinRespuesta::Sondear) {
        sinRespuesta_.fetch_add(1);
        Consola::error(QStringLiteral("El servidor cerró un envío; va de nuevo: %1").arg(r.error));
        std::this_thread::sleep_for(pausaEntreCuerpos_);
        r = http.postTexto(url, cuerpo);
    }
    // Any complete reply counts as a sign of life, a refusal included.
    if (r.respondio()) respuestaEnRonda_ = rondaSubidas_.load();
    return r;
}

// Gives whether the round may go on after a body failed for good. Calls rondaSigue, which may cost
// a handshake, unless the cut itself showed that the server was there.
bool ClienteConexion::sigueTrasFalla(const HttpRespuesta& r) {
    // A server that ends the exchange itself was there; known to be there, it need not be
    // asked again, until it answers nothing between two such uploads. A time-out or a failed
    // connection always asks.
    if (trasSinRespuesta_ == TrasSinRespuesta::Sondear && r.cortada && presente()) {
        respuestaEnRonda_ = 0;
        return true;
    }
    return rondaSigue();
}

// Packs the rows' lines into bodies, posts them and marks the accepted rows. Returns the last
// body's result: its status, or -1 if it got no reply in a round. Without `ronda` the first body
// with no reply throws and stops the rest; with it the next body still goes while the round lasts.
// An empty list posts one empty body, so the round's sections return before calling it with one.
template <class T>
int32_t ClienteConexion::enviarPorPartes(HttpCliente& http, const QString& url,
                                         const QList<std::shared_ptr<T>>& filas,
                                         const std::function<QString(T&)>& linea,
                                         const std::function<void(T&)>& marcar, EnvioEnRonda* ronda) {
    QString cuerpo;
    // The smallest limit among the rows in the current body, since a row that must travel in a
    // small body restricts those that share it.
    int32_t limiteDelCuerpo = techo();
    // Each row with its line exactly as it went, which marcarEnviada needs to detect a later edit.
    QList<QPair<std::shared_ptr<T>, QString>> actuales;
    const auto idsActuales = [&] {
        QList<int64_t> r;
        for (const auto& actual : actuales)
            if (const auto id = idDe(*actual.first)) r.append(*id);
        return r;
    };
    auto enviar = [&]() -> int32_t {
        // Checked before each body, the last one included. The exception leaves the unsent rows
        // pending and becomes Seccion::Agotada.
        if (ronda && !puedeEmpezarCuerpo(*ronda))
            throw SubidasAgotadas("la parte de la ronda para los envíos se agotó");
        const HttpRespuesta r = ronda ? postEnRonda(http, url, cuerpo) : http.postTexto(url, cuerpo);
        if (!r.respondio()) {
            sinRespuesta_.fetch_add(1);
            if (!ronda) throw SinRespuesta(r.error.toStdString());
            // One body the server chokes on must not hold back the bodies after it, round
            // after round: its rows stay pending and, with the round going on, the next goes.
            Consola::error(QStringLiteral("Un cuerpo del envío quedó sin respuesta (%1 filas): %2")
                               .arg(actuales.size())
                               .arg(r.error));
            // Taken before `actuales` is cleared, as the failure is recorded by id further down.
            const QList<int64_t> ids = idsActuales();
            actuales.clear();
            // Comes before the failure is recorded: when the server is gone the rows are not to
            // blame, and none of them becomes suspect.
            if (!sigueTrasFalla(r)) throw RondaTerminada(r.error.toStdString());
            // The server is there and failed this body alone: its rows are suspect, and a
            // repeated failure sets them aside and cuts the bodies that hold them.
            if (const auto limite = sospechosas_.sinRespuesta(
                    ronda->tabla, ids, static_cast<int32_t>(cuerpo.size()), rondaSubidas_.load()))
                Consola::error(QStringLiteral("Sus filas irán aparte, en cuerpos de menos de %1 caracteres")
                                   .arg(*limite));
            // The section's count makes it end as FallaSubida; the Cupo's count goes down and, at
            // zero, stops further bodies across all the tables that share it.
            ++ronda->cuerposSinRespuesta;
            if (ronda->cupo) --ronda->cupo->cuerposSinRespuesta;
            return -1;
        }
        if (aceptada(r)) {
            for (const auto& [fila, enviada] : actuales) marcarEnviada(fila, enviada, linea, marcar);
            // An accepted body tells sospechosas_ that its rows went through.
            if (ronda) sospechosas_.aceptadas(ronda->tabla, idsActuales());
        } else if (r.estado == kDemasiadoGrande && actuales.size() > 1) {
            // Too large for the server or a proxy before it: this instance's later bodies are
            // smaller, and these rows go in them with the next send.
            const int32_t nuevo =
                std::max<int32_t>(1, static_cast<int32_t>(cuerpo.size()) / FilasDudosas::kDivisor);
            // The ceiling only comes down, so a 413 that would raise it changes nothing. A row
            // refused while alone does not get here, as there is nothing left to split.
            if (nuevo < techo_.load()) {
                techo_ = nuevo;
                Consola::error(
                    QStringLiteral("El servidor no acepta un cuerpo de %1 caracteres; los siguientes, "
                                   "de menos de %2")
                        .arg(cuerpo.size())
                        .arg(nuevo));
            }
        }
        // Done for any status: refused rows stay pending in the database, and keeping them here
        // would mix them with the next body's rows and mark them as sent when that one is
        // accepted.
        actuales.clear();
        return r.estado;
    };
    for (const auto& fila : filas) {
        // Thrown when the loop reaches the null row, so bodies posted before it stay sent and
        // marked.
        if (!fila) throw std::invalid_argument("fila nula");
        const QString lineaFila = linea(*fila);
        const QString texto = lineaFila + u'\n';
        // Stays empty for an ordinary row, which then follows the common ceiling. Outside a round
        // the failures are not consulted.
        std::optional<int32_t> limiteFila;
        if (ronda)
            if (const auto id = idDe(*fila)) limiteFila = sospechosas_.limite(ronda->tabla, *id);
        const int32_t limiteTecho = techo();
        // The length the body would have with this row. It must stay strictly under the limits:
        // with a limit of 100 and 60 characters waiting, a text of 39 joins them and one of 40
        // starts a new body.
        const qsizetype largo = texto.size() + cuerpo.size();
        // A suspect row's limit or a 413's never sends an empty body: a line over it travels alone.
        if (largo < limiteCuerpo_ &&
            (actuales.isEmpty() ||
             largo < std::min({limiteDelCuerpo, limiteTecho, limiteFila.value_or(limiteTecho)}))) {
            cuerpo += texto;
            actuales.append({fila, lineaFila});
            // The row may bring a tighter limit: a body open up to 20,000 that takes a row limited
            // to 5,000 accepts further rows only below 5,000.
            limiteDelCuerpo = std::min(limiteDelCuerpo, limiteFila.value_or(limiteTecho));
        } else {
            // The row that did not fit joins `actuales` after the post, or it would be marked with
            // a body that did not carry it. The status is dropped here; a refusal shows only in
            // the rows that stay pending.
            enviar();
            actuales.append({fila, lineaFila});
            std::this_thread::sleep_for(pausaEntreCuerpos_);
            // enviar clears the rows but not the text, so the body is replaced here and not
            // appended to.
            cuerpo = texto;
            limiteDelCuerpo = limiteFila.value_or(limiteTecho);
        }
    }
    // Sends what the loop left over, which may be the only body.
    return enviar();
}

// ---- deletions

QSet<int32_t> ClienteConexion::enviarEliminaciones(bool enRonda, bool esperarTurno) {
    // One sender at a time, whatever the client: a deletion and a later re-creation of its code
    // never cross on their way to the server. A deletion is forgotten only once the server has
    // it, so while another sends them the rows of the codes still listed just wait.
    static std::mutex unoALaVez;
    std::unique_lock<std::mutex> turno(unoALaVez, std::defer_lock);
    if (esperarTurno) {
        // Waits until another sender has finished; the other branch tries once and goes on without
        // the turn.
        turno.lock();
    } else {
        (void)turno.try_lock();
    }
    // Read after the attempt to take the turn, so a sender that waited does not repeat deletions
    // the previous one completed.
    const auto lista = eliminacionPendienteDAO_.obtenerEliminacionesPendientes();
    if (!lista) throw DatabaseError(QStringLiteral("no se pudieron leer las eliminaciones pendientes"));
    QSet<int32_t> quedan;
    for (const auto& d : *lista) quedan.insert(d->getCodigo());
    // Without the turn nothing is sent: every listed code is returned as waiting, and the callers
    // hold back its rows.
    if (lista->isEmpty() || !turno.owns_lock()) return quedan;
    try {
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        QSet<int32_t> noTomadas;
        for (const auto& d : *lista) {
            Empleado e;
            e.setCodigo(d->getCodigo());
            // Fingerprints go first and then, unless the deletion is for fingerprints alone, the
            // employee. The deletion counts as taken only if the server accepts all its lines.
            QStringList lineas{LineasProtocolo::eliminarHuellas(e)};
            if (!d->isSoloHuellas()) lineas.append(LineasProtocolo::eliminarEmpleado(e));
            bool tomada = true;
            for (const QString& lineaEliminacion : lineas) {
                const HttpRespuesta r = enRonda ? postEnRonda(http, url, lineaEliminacion)
                                                : http.postTexto(url, lineaEliminacion);
                if (r.respondio()) {
                    // aceptada is evaluated first so that a refusal is logged even after an
                    // earlier one; the `&&` keeps an earlier refusal from being erased by a later
                    // success.
                    tomada = aceptada(r) && tomada;
                    continue;
                }
                sinRespuesta_.fetch_add(1);
                Consola::error(QStringLiteral("Una eliminación quedó sin respuesta: %1").arg(r.error));
                // Outside a round the server is taken for gone: the rest waits.
                if (!enRonda) return quedan;
                if (!sigueTrasFalla(r)) throw RondaTerminada(r.error.toStdString());
                tomada = false;
                break;
            }
            if (!tomada) {
                noTomadas.insert(d->getCodigo());
            } else if (!PersistenceExecutor::ejecutar(QStringLiteral("delete"), d).ok()) {
                // The server has it; sent again later, which changes nothing there.
                Consola::error(
                    QStringLiteral("No se pudo olvidar la eliminación del empleado %1").arg(d->getCodigo()));
            }
        }
        // Reached only when the whole list was tried. If FallaEnvio cuts the work short, `quedan`
        // still holds every code, so no row overtakes a deletion.
        quedan = std::move(noTomadas);
    } catch (const FallaEnvio& e) {
        Consola::error(QStringLiteral("Envío de eliminaciones: %1").arg(QString::fromUtf8(e.what())));
    }
    // A database failure or the end of the round is not caught here; it passes to the caller.
    return quedan;
}

// Waits for its turn, so true means that no listed deletion was left when it finished. Any failure
// gives false.
bool ClienteConexion::enviarEliminacionesPendientes() {
    try {
        return enviarEliminaciones(false, true).isEmpty();
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío de eliminaciones: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// ---- single and list sends

int32_t ClienteConexion::enviarEmpleado(const std::shared_ptr<Empleado>& empleado) {
    // Gives the HTTP status, or 0 when nothing was sent or no reply came. A 200 whose body is an
    // error is also returned as 200, with the employee still pending, so the status alone does not
    // prove acceptance.
    try {
        if (!empleado) throw std::invalid_argument("empleado nulo");
        // After a deletion of its code that the server has not taken, never before it.
        if (enviarEliminaciones(false).contains(empleado->getCodigo()))
            throw FallaEnvio("espera la eliminación anterior de su código");
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        const QString linea = LineasProtocolo::empleado(*empleado);
        const HttpRespuesta r = exigir(http.postTexto(url, linea));
        if (aceptada(r))
            marcarEnviada<Empleado>(empleado, linea, &LineasProtocolo::empleado, &marcarEmpleado);
        return r.estado;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío del empleado: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

// Sends the deletion line directly, without reading or changing the list of pending deletions.
// Gives the status without looking at the body, or 0 on failure.
int32_t ClienteConexion::eliminarEmpleado(const std::shared_ptr<Empleado>& empleado) {
    try {
        if (!empleado) throw std::invalid_argument("empleado nulo");
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        return exigir(http.postTexto(url, LineasProtocolo::eliminarEmpleado(*empleado))).estado;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Eliminación del empleado: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

// As eliminarEmpleado, but the employee stays on the server and only the fingerprints are deleted.
int32_t ClienteConexion::eliminarHuellas(const std::shared_ptr<Empleado>& empleado) {
    try {
        if (!empleado) throw std::invalid_argument("empleado nulo");
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        return exigir(http.postTexto(url, LineasProtocolo::eliminarHuellas(*empleado))).estado;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Eliminación de huellas: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

// The single upload of a record, outside any round: one post with no repeat. Gives -1 on failure,
// where enviarEmpleado gives 0.
int32_t ClienteConexion::enviarRegistroAlServidor(const std::shared_ptr<RegistroAsistenciaLocal>& registro) {
    try {
        if (!registro) throw std::invalid_argument("registro nulo");
        // Filters a list of one: an empty result means that the record's code waits for a
        // deletion. A record without an employee has no code and goes on.
        if (sinCodigos<RegistroAsistenciaLocal>({registro}, enviarEliminaciones(false)).isEmpty())
            throw FallaEnvio("espera la eliminación anterior de su código");
        HttpCliente http;
        const QString url = urlAsistencia(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        const QString linea = LineasProtocolo::registro(*registro);
        const HttpRespuesta r = exigir(http.postTexto(url, linea));
        if (aceptada(r)) {
            marcarEnviada<RegistroAsistenciaLocal>(registro, linea, &lineaRegistro, &marcarRegistro);
        }
        return r.estado;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío del registro: %1").arg(QString::fromUtf8(e.what())));
        return -1;
    }
}

int32_t ClienteConexion::enviarHuellas(const QList<std::shared_ptr<HuellaDigital>>& huellas) {
    try {
        const auto porEnviar = sinCodigos(huellas, enviarEliminaciones(false));
        // If some rows wait for a deletion the rest are sent; if all of them wait the call fails
        // with -1. An empty input list is not taken for that case.
        if (porEnviar.size() != huellas.size() && porEnviar.isEmpty())
            throw FallaEnvio("esperan la eliminación anterior de su código");
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        return enviarPorPartes<HuellaDigital>(http, url, porEnviar, &lineaHuella, &marcarHuella);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío de huellas: %1").arg(QString::fromUtf8(e.what())));
        return -1;
    }
}

// Sends the employee list outside a round: the first body without a reply ends it, and the rows
// not accepted keep their flags.
void ClienteConexion::enviarEmpleadosExistentes() {
    try {
        const auto empleados = sinCodigos(empleadoDAO_.obtenerListaEmpleados(), enviarEliminaciones(false));
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        enviarPorPartes<Empleado>(http, url, empleados, &LineasProtocolo::empleado, &marcarEmpleado);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío de empleados: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Same path as the employees, with the fingerprint line and mark. Failures reach the log only.
void ClienteConexion::enviarHuellasRegistradas() {
    try {
        const auto huellas =
            sinCodigos(huellaDigitalDAO_.obtenerListaHuellasDigitales(), enviarEliminaciones(false));
        HttpCliente http;
        const QString url = urlOperaciones(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        enviarPorPartes<HuellaDigital>(http, url, huellas, &lineaHuella, &marcarHuella);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío de huellas: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Gives the last body's status, or 0 on failure, unlike the -1 of enviarHuellas. An earlier body
// may have been refused even when this is 200.
int32_t ClienteConexion::enviarRegistrosAsistencia() {
    try {
        const auto registros = sinCodigos(registroAsistenciaLocalDAO_.obtenerListaRegistrosAsistenciaLocal(),
                                          enviarEliminaciones(false));
        HttpCliente http;
        const QString url = urlAsistencia(SystemUtils::obtenerUrlServidor(), serie(), ahoraServidor());
        return enviarPorPartes<RegistroAsistenciaLocal>(http, url, registros, &lineaRegistro, &marcarRegistro);
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío de registros: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

// ---- the rounds' sends

// `envio` gives the number of its bodies that got no complete reply while the round went on.
template <class F>
ClienteConexion::Seccion ClienteConexion::enviarSeccion(const char* que, F&& envio) {
    // Runs one section and classifies its end. A nonzero count means that the section went through
    // its rows with failures, while an exception means it stopped part way.
    try {
        return envio() == 0 ? Seccion::Enviada : Seccion::FallaSubida;
    } catch (const SubidasAgotadas& e) {
        Consola::info(QStringLiteral("Envío de %1: %2; lo demás, en la siguiente ronda")
                          .arg(QLatin1String(que), QString::fromUtf8(e.what())));
        // Running out of time is expected in a long upload, so it is logged as information and not
        // as an error.
        return Seccion::Agotada;
    } catch (const std::exception& e) {
        Consola::error(
            QStringLiteral("Envío de %1: %2").arg(QLatin1String(que), QString::fromUtf8(e.what())));
        // The types matter to the callers: a database failure makes the whole send fail, the end
        // of the round stops the later sections, and anything else is a failed upload whose rows
        // stay pending.
        if (dynamic_cast<const DatabaseError*>(&e)) return Seccion::FallaBaseDatos;
        if (dynamic_cast<const RondaTerminada*>(&e)) return Seccion::RondaTerminada;
        return Seccion::FallaSubida;
    }
}

// Picks the rows for one kind of send: the ordinary ones, or with `apartadas` the set-aside ones
// whose turn has come in this round. A row in neither group waits. Rows whose code awaits a
// deletion are removed first in both cases.
template <class T>
QList<std::shared_ptr<T>> ClienteConexion::deRonda(FilasDudosas::Tabla tabla,
                                                   const QList<std::shared_ptr<T>>& filas,
                                                   const QSet<int32_t>& enEspera, bool apartadas) const {
    using Turno = FilasDudosas::Turno;
    const uint64_t ronda = rondaSubidas_.load();
    QList<std::shared_ptr<T>> primero;
    QList<std::shared_ptr<T>> despues;  // the set-aside rows that failed alone go last
    for (const auto& fila : sinCodigos(filas, enEspera)) {
        const auto id = fila ? idDe(*fila) : std::nullopt;
        // A row without an id has no recorded failures, so it goes with the ordinary ones.
        const Turno turno = id ? sospechosas_.turno(tabla, *id, ronda) : Turno::Normal;
        if (!apartadas) {
            if (turno == Turno::Normal) primero.append(fila);
        } else if (turno == Turno::Apartada) {
            primero.append(fila);
        } else if (turno == Turno::Sola) {
            despues.append(fila);
        }
    }
    return primero + despues;
}

// Fills `enEspera` with the codes still waiting and uses their number as the failure count: one
// deletion not taken makes the section FallaSubida. On an exception `enEspera` is left as it came.
ClienteConexion::Seccion ClienteConexion::enviarSeccionEliminaciones(QSet<int32_t>& enEspera) {
    return enviarSeccion("eliminaciones", [&] {
        enEspera = enviarEliminaciones(true);
        return static_cast<int>(enEspera.size());
    });
}

// With `ahora` the URL carries the same instant that bounded the caller's query; without it the
// clock is read when the section starts. A null `cupo` leaves only the round's own deadline.
ClienteConexion::Seccion ClienteConexion::enviarSeccionEmpleados(
    const QString& base, const QList<std::shared_ptr<Empleado>>& filas, std::optional<int64_t> ahora,
    Cupo* cupo) {
    if (filas.isEmpty()) return Seccion::Enviada;
    return enviarSeccion("empleados", [&] {
        HttpCliente http;
        const QString url = urlOperaciones(base, serie(), ahora ? *ahora : ahoraServidor());
        EnvioEnRonda ronda{FilasDudosas::Tabla::Empleado, 0, cupo};
        enviarPorPartes<Empleado>(http, url, filas, &LineasProtocolo::empleado, &marcarEmpleado, &ronda);
        return ronda.cuerposSinRespuesta;
    });
}

// Fingerprints use the same address as employees but their own table in the suspect list, so equal
// ids in the two tables are not confused.
ClienteConexion::Seccion ClienteConexion::enviarSeccionHuellas(
    const QString& base, const QList<std::shared_ptr<HuellaDigital>>& filas, std::optional<int64_t> ahora,
    Cupo* cupo) {
    if (filas.isEmpty()) return Seccion::Enviada;
    return enviarSeccion("huellas", [&] {
        HttpCliente http;
        const QString url = urlOperaciones(base, serie(), ahora ? *ahora : ahoraServidor());
        EnvioEnRonda ronda{FilasDudosas::Tabla::Huella, 0, cupo};
        enviarPorPartes<HuellaDigital>(http, url, filas, &lineaHuella, &marcarHuella, &ronda);
        return ronda.cuerposSinRespuesta;
    });
}

ClienteConexion::Seccion ClienteConexion::enviarSeccionRegistros(
    const QString& base, const QList<std::shared_ptr<RegistroAsistenciaLocal>>& filas,
    std::optional<int64_t> ahora, Cupo* cupo) {
    if (filas.isEmpty()) return Seccion::Enviada;
    return enviarSeccion("registros", [&] {
        HttpCliente http;
        const QString url = urlAsistencia(base, serie(), ahora ? *ahora : ahoraServidor());
        // Each record travels with its own type, on this road as on the immediate upload.
        EnvioEnRonda ronda{FilasDudosas::Tabla::Registro, 0, cupo};
        enviarPorPartes<RegistroAsistenciaLocal>(http, url, filas, &lineaRegistro, &marcarRegistro, &ronda);
        return ronda.cuerposSinRespuesta;
    });
}

// Sends what is pending, in order: deletions, employees, fingerprints, records. False means that
// it failed for a local reason such as the database; true does not mean that all the rows went,
// since failed uploads simply stay pending.
bool ClienteConexion::ejecutarEnviosPendientes() {
    try {
        // The round's share is spent: everything waits for a later round, and the stamps stay.
        if (subidasAgotadas()) return true;
        QSet<int32_t> enEspera;
        const Seccion eliminaciones = enviarSeccionEliminaciones(enEspera);
        if (eliminaciones == Seccion::FallaBaseDatos) return false;
        if (!sigueLaRonda(eliminaciones)) return true;

        const QString base = SystemUtils::obtenerUrlServidor();
        const auto empleados = empleadoDAO_.obtenerEmpleadosPendientes();
        const auto huellas = huellaDigitalDAO_.obtenerHuellasPendientes();
        const auto registros = registroAsistenciaLocalDAO_.obtenerRegistrosPendientes();
        if (!empleados || !registros) return false;
        // What is no longer pending is no longer suspect.
        using Tabla = FilasDudosas::Tabla;
        // Uses the complete pending lists, before rows waiting for a deletion are filtered out, so
        // those rows keep their record of failures while they wait.
        sospechosas_.conservar(Tabla::Empleado, idsDe(*empleados));
        sospechosas_.conservar(Tabla::Huella, idsDe(huellas));
        sospechosas_.conservar(Tabla::Registro, idsDe(*registros));

        // A failed section leaves its rows pending for the next send; only the database can
        // make the send fail. With the round ended the later sections wait for the next send,
        // and the stamps are not written. The rows set aside wait for ejecutarEnviosApartados.
        if (!sigueLaRonda(enviarSeccionEmpleados(base, deRonda(Tabla::Empleado, *empleados, enEspera, false),
                                                 std::nullopt)))
            return true;
        if (!sigueLaRonda(
                enviarSeccionHuellas(base, deRonda(Tabla::Huella, huellas, enEspera, false), std::nullopt)))
            return true;
        switch (enviarSeccionRegistros(base, deRonda(Tabla::Registro, *registros, enEspera, false),
                                       std::nullopt)) {
            case Seccion::FallaBaseDatos:
                return false;
            case Seccion::FallaSubida:
            case Seccion::RondaTerminada:
            case Seccion::Agotada:
                return true;  // the stamps are not written
            case Seccion::Enviada:
                // Only here, with the record section complete, does control reach the stamps.
                break;
        }

        // The rows are already sent and marked, so a failure to move the stamps is logged and does
        // not change the result.
        try {
            if (const auto fila = systemDataDAO_.obtenerSystemData()) {
                fila->setStamp(ahoraServidor());
                fila->setOpStamp(ahoraServidor());
                actualizar(fila);
            }
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("Sellos tras el envío pendiente: %1").arg(QString::fromUtf8(e.what())));
        }
        return true;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío pendiente: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// Sends the rows that changed between the given stamps and now: `opStamp` bounds employees and
// fingerprints, `stamp` the records. Like the pending send, it gives true after a failed upload.
bool ClienteConexion::ejecutarEnviosPorStamp(std::optional<int64_t> stamp, std::optional<int64_t> opStamp) {
    try {
        if (subidasAgotadas()) return true;
        QSet<int32_t> enEspera;
        const Seccion eliminaciones = enviarSeccionEliminaciones(enEspera);
        if (eliminaciones == Seccion::FallaBaseDatos) return false;

        const QString base = SystemUtils::obtenerUrlServidor();
        // Read once so that the three queries and the upload URLs share the same upper bound.
        const int64_t ahora = ahoraServidor();
        // A range with an absent bound selects nothing, as a comparison with NULL would.
        using Empleados = QList<std::shared_ptr<Empleado>>;
        using Huellas = QList<std::shared_ptr<HuellaDigital>>;
        using Registros = QList<std::shared_ptr<RegistroAsistenciaLocal>>;
        const auto empleados = opStamp ? empleadoDAO_.obtenerEmpleadosPorOpStamp(*opStamp, ahora) : Empleados();
        const auto huellas = opStamp ? huellaDigitalDAO_.obtenerHuellasPorOpStamp(*opStamp, ahora) : Huellas();
        const auto registros =
            stamp ? registroAsistenciaLocalDAO_.obtenerRegistrosPorStamp(*stamp, ahora) : Registros();
        if (!empleados || !huellas || !registros) return false;

        // A failed upload leaves its rows for the next send; only the database can make the
        // send fail. With the round ended the later sections are not started.
        using Tabla = FilasDudosas::Tabla;
        // Carries the last result forward. If a section ends the round, the later tests see the
        // same value and skip their sections too.
        Seccion seccion = eliminaciones;
        if (sigueLaRonda(seccion))
            seccion =
                enviarSeccionEmpleados(base, deRonda(Tabla::Empleado, *empleados, enEspera, false), ahora);
        if (seccion == Seccion::FallaBaseDatos) return false;
        if (sigueLaRonda(seccion))
            seccion = enviarSeccionHuellas(base, deRonda(Tabla::Huella, *huellas, enEspera, false), ahora);
        if (seccion == Seccion::FallaBaseDatos) return false;
        if (sigueLaRonda(seccion))
            enviarSeccionRegistros(base, deRonda(Tabla::Registro, *registros, enEspera, false), ahora);

        try {
            if (const auto fila = systemDataDAO_.obtenerSystemData()) {
                // Writes back the bounds it was given and not `ahora`; it is
                // ejecutarEnviosPendientes that moves the stamps to the server's time.
                fila->setStamp(stamp);
                fila->setOpStamp(opStamp);
                actualizar(fila);
            }
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("Sellos tras el envío por sello: %1").arg(QString::fromUtf8(e.what())));
        }
        return true;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío por sello: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

template <class T, class Envio>
ClienteConexion::Seccion ClienteConexion::enviarApartadas(FilasDudosas::Tabla tabla,
                                                          const QList<std::shared_ptr<T>>& pendientes,
                                                          const QSet<int32_t>& enEspera, const Cupo& cupo,
                                                          Envio&& envio) {
    // Pass after pass while bodies fail and the share lasts: each failure cuts the bodies
    // holding its rows, so those that shared them go in this round rather than the next.
    Seccion seccion = Seccion::Enviada;
    // Ends because each further pass requires a body to have failed in the last one, which spends
    // part of the Cupo's finite count. At zero the next body is refused and the section returns
    // Agotada.
    for (;;) {
        QList<std::shared_ptr<T>> lista;
        // The list was read once, before the first pass. Rows accepted since then lost their flag
        // in marcarEnviada, so they drop out without a new query.
        for (const auto& fila : deRonda(tabla, pendientes, enEspera, true))
            if (fila->isPendiente()) lista.append(fila);
        if (lista.isEmpty()) return seccion;
        const int antes = cupo.cuerposSinRespuesta;
        seccion = envio(lista);
        if (seccion != Seccion::Enviada && seccion != Seccion::FallaSubida) return seccion;
        // No body failed in this pass, so no limit was cut and another would have nothing new to
        // try.
        if (cupo.cuerposSinRespuesta == antes) return seccion;
    }
}

// Retries the set-aside rows after the ordinary sends, within `plazo`, so they cannot delay
// healthy rows. Gives false for a local failure and true otherwise, even if rows failed again.
bool ClienteConexion::ejecutarEnviosApartados(std::chrono::milliseconds plazo) {
    try {
        using Tabla = FilasDudosas::Tabla;
        const uint64_t ronda = rondaSubidas_.load();
        const auto hay = [&](Tabla tabla) { return sospechosas_.hayTurno(tabla, ronda); };
        // The common case: with no row due in this round it touches neither the database nor the
        // network.
        if (!hay(Tabla::Empleado) && !hay(Tabla::Huella) && !hay(Tabla::Registro)) return true;
        const auto eliminaciones = eliminacionPendienteDAO_.obtenerEliminacionesPendientes();
        if (!eliminaciones) return false;
        QSet<int32_t> enEspera;
        // The deletions are only read here, not sent; rows of the listed codes keep waiting.
        for (const auto& d : *eliminaciones) enEspera.insert(d->getCodigo());

        const QString base = SystemUtils::obtenerUrlServidor();
        // One allowance for the three tables: time and failures spent on employees are no longer
        // there for fingerprints and records.
        Cupo cupo{std::chrono::steady_clock::now() + plazo};
        Seccion seccion = Seccion::Enviada;
        // A failed body does not stop the next table; an exhausted share, an ended round or a
        // database failure does.
        const auto sigue = [&] { return seccion == Seccion::Enviada || seccion == Seccion::FallaSubida; };
        if (hay(Tabla::Empleado)) {
            const auto empleados = empleadoDAO_.obtenerEmpleadosPendientes();
            if (!empleados) return false;
            seccion = enviarApartadas(Tabla::Empleado, *empleados, enEspera, cupo, [&](const auto& filas) {
                return enviarSeccionEmpleados(base, filas, std::nullopt, &cupo);
            });
        }
        if (sigue() && hay(Tabla::Huella))
            seccion = enviarApartadas(
                Tabla::Huella, huellaDigitalDAO_.obtenerHuellasPendientes(), enEspera, cupo,
                [&](const auto& filas) { return enviarSeccionHuellas(base, filas, std::nullopt, &cupo); });
        if (sigue() && hay(Tabla::Registro)) {
            const auto registros = registroAsistenciaLocalDAO_.obtenerRegistrosPendientes();
            if (!registros) return false;
            seccion = enviarApartadas(Tabla::Registro, *registros, enEspera, cupo, [&](const auto& filas) {
                return enviarSeccionRegistros(base, filas, std::nullopt, &cupo);
            });
        }
        // Exhausting the share or ending the round still counts as success, as the rows stay
        // pending for a later round.
        return seccion != Seccion::FallaBaseDatos;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Envío de las filas apartadas: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}
