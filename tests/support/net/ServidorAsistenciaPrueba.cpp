#include "ServidorAsistenciaPrueba.h"

#include <httplib.h>

#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QTimeZone>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

RespuestaGuion RespuestaGuion::ok(const QByteArray& cuerpo) {
    RespuestaGuion r;
    r.cuerpo = cuerpo;
    return r;
}

RespuestaGuion RespuestaGuion::conEstado(int estado, const QByteArray& cuerpo) {
    RespuestaGuion r;
    r.estado = estado;
    r.cuerpo = cuerpo;
    return r;
}

// The body given is the full one; only its first half reaches the client.
RespuestaGuion RespuestaGuion::cortada(const QByteArray& cuerpo) {
    RespuestaGuion r = ok(cuerpo);
    r.cortarConexion = true;
    return r;
}

// The two ways a reply can fail to arrive whole, for tests that run the same check over each. The
// delay is four times the client's limit: with 500 ms the reply is held for 2000 ms.
std::vector<RespuestaIncompleta> respuestasIncompletas(std::chrono::milliseconds limite) {
    return {{"respuestas cortadas a medio cuerpo", RespuestaGuion::cortada("OK: recibido")},
            {"respuestas más lentas que el límite", RespuestaGuion::ok().conDemora(limite * 4)}};
}

RespuestaGuion& RespuestaGuion::conFecha(const QString& f) {
    fecha = f;
    return *this;
}

// Changes this object and returns it, so calls can be chained onto a factory such as ok().
RespuestaGuion& RespuestaGuion::conDemora(std::chrono::milliseconds d) {
    demora = d;
    return *this;
}

// Header names are compared without regard to case; if one is repeated, the first received wins.
std::optional<QString> PeticionRecibida::cabecera(const QString& nombre) const {
    for (const auto& [clave, valor] : cabeceras) {
        if (clave.compare(nombre, Qt::CaseInsensitive) == 0) return valor;
    }
    return std::nullopt;
}

// Searches the raw query and decodes nothing. With "/x?SN=1&full&k=a=b", SN gives "1", k gives
// "a=b" because only the first '=' splits, full gives an empty string, and an absent name gives
// nullopt.
std::optional<QString> PeticionRecibida::parametro(const QString& nombre) const {
    const qsizetype q = objetivo.indexOf(u'?');
    if (q < 0) return std::nullopt;
    for (const QString& par : objetivo.mid(q + 1).split(u'&')) {
        const qsizetype igual = par.indexOf(u'=');
        const QString clave = igual < 0 ? par : par.left(igual);
        if (clave == nombre) return igual < 0 ? QString() : par.mid(igual + 1);
    }
    return std::nullopt;
}

// The mutex guards the script, the record and the flags that end delays. The server, its port and
// the TLS mark are set during construction, before requests are handled.
struct ServidorAsistenciaPrueba::Estado {
    std::unique_ptr<httplib::Server> servidor;
    std::thread hilo;
    int puerto = 0;
    bool tls = false;

    mutable std::mutex mutex;
    mutable std::condition_variable cambio;
    bool deteniendo = false;
    uint64_t cortes = 0;                                    // one more at each cortarDemoras
    bool sinDemoras = false;                                // set by soltarDemoras
    std::map<QString, RespuestaGuion> fijas;                // key: "METHOD path" or " path"
    // Same keys as fijas, but each reply is used once, in the order queued.
    std::map<QString, std::deque<RespuestaGuion>> colas;
    RespuestaGuion porDefecto = RespuestaGuion::conEstado(404);
    std::vector<std::function<std::optional<RespuestaGuion>(const PeticionRecibida&)>> reglas;
    std::vector<PeticionRecibida> recibidas;

    // An empty method yields " /path", the key that stands for any method. Upper-casing makes
    // "get" and "GET" the same key.
    static QString clave(const QString& metodo, const QString& ruta) { return metodo.toUpper() + u' ' + ruta; }

    // Must be called with the mutex held. Rules therefore run under it too, and one that calls a
    // server method taking the same mutex would deadlock.
    RespuestaGuion elegir(const PeticionRecibida& p) {
        // Newest first, so a later rule overrides an earlier one; a rule returning nullopt passes
        // the request on.
        for (auto regla = reglas.rbegin(); regla != reglas.rend(); ++regla) {
            if (auto r = (*regla)(p)) return *r;
        }
        const QString& metodo = p.metodo;
        const QString& ruta = p.ruta;
        // Both queues are tried before any fixed reply: one queued for any method on a path wins
        // over a fixed "GET" reply for it. Within each kind, the key with the method goes first.
        for (const QString& k : {clave(metodo, ruta), clave({}, ruta)}) {
            auto cola = colas.find(k);
            if (cola != colas.end() && !cola->second.empty()) {
                // Copied straight into the result, then dropped from the queue: a named copy
                // makes GCC warn that the optional date may be uninitialised.
                std::deque<RespuestaGuion>& pendientes = cola->second;
                const auto quitar = qScopeGuard([&pendientes] { pendientes.pop_front(); });
                return pendientes.front();
            }
        }
        for (const QString& k : {clave(metodo, ruta), clave({}, ruta)}) {
            auto fija = fijas.find(k);
            if (fija != fijas.end()) return fija->second;
        }
        return porDefecto;
    }

    void atender(const httplib::Request& req, httplib::Response& res) {
        PeticionRecibida p;
        p.metodo = QString::fromStdString(req.method);
        p.ruta = QString::fromStdString(req.path);
        p.objetivo = QString::fromStdString(req.target);
        for (const auto& [k, v] : req.headers) p.cabeceras.append({QString::fromStdString(k), QString::fromStdString(v)});
        p.cuerpo = QByteArray::fromStdString(req.body);

        RespuestaGuion r;
        {
            std::unique_lock lock(mutex);
            // Choosing and recording happen under one lock, so the order of the record matches the
            // order in which queued replies were handed out. The choice comes first because the
            // request is then moved away.
            r = elegir(p);
            recibidas.push_back(std::move(p));
            // Announced before the delay, so a test can see that a request arrived while its reply
            // is still held back.
            cambio.notify_all();
            if (r.demora.count() > 0) {
                // Remembers the cut count on arrival, so a cut affects only requests already
                // waiting. If it is 3 now and becomes 4, this reply is cut; a request arriving
                // afterwards starts from 4 and waits normally.
                const uint64_t corte = cortes;
                const auto cortada = [&] { return deteniendo || cortes != corte; };
                // Waiting releases the mutex, so other requests are served meanwhile. Running out
                // of time or releasing the delays leads to the complete reply; a cut or shutdown
                // leads to a broken one.
                cambio.wait_for(lock, r.demora, [&] { return cortada() || sinDemoras; });
                if (cortada()) r.cortarConexion = true;
            }
        }

        res.status = r.estado;
        if (r.fecha) res.set_header("Date", r.fecha->toStdString());
        for (const auto& [k, v] : r.cabeceras) res.set_header(k.toStdString(), v.toStdString());
        if (r.cortarConexion) {
            // The headers announce a longer body than comes: half of it goes out and the
            // connection closes, so the client sees a reply cut in the middle of its body.
            const std::string mitad = r.cuerpo.left(r.cuerpo.size() / 2).toStdString();
            // For "OK: recibido", 12 bytes, the announced length is 76 and only "OK: re" is sent.
            // The provider runs after this method has returned, so it holds its own copy of the
            // half.
            res.set_content_provider(r.cuerpo.size() + 64, r.tipoContenido.toStdString(),
                                     [mitad](size_t desde, size_t, httplib::DataSink& sink) {
                                         // Offset 0 is the first call, so the half goes out once;
                                         // returning false then makes the library abandon the
                                         // reply.
                                         if (desde == 0 && !mitad.empty())
                                             sink.write(mitad.data(), mitad.size());
                                         return false;
                                     });
            return;
        }
        res.set_content(r.cuerpo.toStdString(), r.tipoContenido.toStdString());
    }
};

ServidorAsistenciaPrueba::ServidorAsistenciaPrueba() : estado_(std::make_unique<Estado>()) {
    estado_->servidor = std::make_unique<httplib::Server>();
    arrancar();
}

ServidorAsistenciaPrueba::ServidorAsistenciaPrueba(const QString& certificado, const QString& clavePrivada)
    : estado_(std::make_unique<Estado>()) {
    auto ssl = std::make_unique<httplib::SSLServer>(QFile::encodeName(certificado).constData(),
                                                    QFile::encodeName(clavePrivada).constData());
    // Checked before any thread starts, so a bad certificate or key fails in the constructor and
    // not later as a connection error.
    if (!ssl->is_valid()) throw std::runtime_error("certificado o clave del servidor de prueba no válidos");
    estado_->servidor = std::move(ssl);
    estado_->tls = true;
    arrancar();
}

// Handlers are registered before the port opens, and the port is bound before the thread starts,
// so it is known when the constructor returns. The final loop waits until the server is really
// running, because the library's stop() has no effect before that.
void ServidorAsistenciaPrueba::arrancar() {
    Estado* e = estado_.get();
    // The raw pointer stays valid because the state lives on the heap and the destructor joins the
    // thread before releasing it.
    auto manejador = [e](const httplib::Request& req, httplib::Response& res) { e->atender(req, res); };
    e->servidor->Get(".*", manejador);
    e->servidor->Post(".*", manejador);
    e->servidor->Put(".*", manejador);
    e->servidor->Delete(".*", manejador);
    // Short keep-alive so that stopping never waits long for an idle client connection.
    e->servidor->set_keep_alive_timeout(1);
    e->servidor->set_tcp_nodelay(true);
    e->puerto = e->servidor->bind_to_any_port("127.0.0.1");
    if (e->puerto <= 0) throw std::runtime_error("el servidor de prueba no pudo abrir un puerto");
    e->hilo = std::thread([e] { e->servidor->listen_after_bind(); });
    while (!e->servidor->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the flag is set and the waiting handlers are woken before the join, which
// otherwise would last as long as the longest pending delay. Replies held at that moment go out
// cut.
ServidorAsistenciaPrueba::~ServidorAsistenciaPrueba() {
    {
        std::lock_guard lock(estado_->mutex);
        estado_->deteniendo = true;
    }
    estado_->cambio.notify_all();
    estado_->servidor->stop();
    if (estado_->hilo.joinable()) estado_->hilo.join();
}

int ServidorAsistenciaPrueba::puerto() const { return estado_->puerto; }

QString ServidorAsistenciaPrueba::direccion() const {
    return estado_->tls ? QStringLiteral("https://127.0.0.1") : QStringLiteral("http://127.0.0.1");
}

QString ServidorAsistenciaPrueba::base() const { return direccion() + u':' + QString::number(puerto()) + u'/'; }

void ServidorAsistenciaPrueba::responder(const QString& ruta, const RespuestaGuion& respuesta) {
    responder({}, ruta, respuesta);
}

// Replaces the earlier fixed reply for the same method and path, and serves any number of
// requests.
void ServidorAsistenciaPrueba::responder(const QString& metodo, const QString& ruta,
                                         const RespuestaGuion& respuesta) {
    std::lock_guard lock(estado_->mutex);
    estado_->fijas[Estado::clave(metodo, ruta)] = respuesta;
}

void ServidorAsistenciaPrueba::encolar(const QString& ruta, const RespuestaGuion& respuesta) {
    encolar({}, ruta, respuesta);
}

void ServidorAsistenciaPrueba::encolar(const QString& metodo, const QString& ruta,
                                       const RespuestaGuion& respuesta) {
    std::lock_guard lock(estado_->mutex);
    estado_->colas[Estado::clave(metodo, ruta)].push_back(respuesta);
}

void ServidorAsistenciaPrueba::responderPorDefecto(const RespuestaGuion& respuesta) {
    std::lock_guard lock(estado_->mutex);
    estado_->porDefecto = respuesta;
}

// A rule with a constant reply: when the condition is false the request falls through to older
// rules, then queues and fixed replies.
void ServidorAsistenciaPrueba::responderSi(std::function<bool(const PeticionRecibida&)> condicion,
                                           const RespuestaGuion& respuesta) {
    responderCon([condicion = std::move(condicion), respuesta](const PeticionRecibida& p) {
        return condicion(p) ? std::optional<RespuestaGuion>(respuesta) : std::nullopt;
    });
}

void ServidorAsistenciaPrueba::responderCon(
    std::function<std::optional<RespuestaGuion>(const PeticionRecibida&)> regla) {
    std::lock_guard lock(estado_->mutex);
    estado_->reglas.push_back(std::move(regla));
}

// Drops only the rules; queued, fixed and default replies stay in force.
void ServidorAsistenciaPrueba::olvidarReglas() {
    std::lock_guard lock(estado_->mutex);
    estado_->reglas.clear();
}

// Returns a copy taken under the lock, so the caller can go through it while requests keep
// arriving.
std::vector<PeticionRecibida> ServidorAsistenciaPrueba::peticiones() const {
    std::lock_guard lock(estado_->mutex);
    return estado_->recibidas;
}

std::vector<PeticionRecibida> ServidorAsistenciaPrueba::peticiones(const QString& ruta) const {
    return peticiones({}, ruta);
}

// The path must match exactly and carries no query; an empty method accepts any.
std::vector<PeticionRecibida> ServidorAsistenciaPrueba::peticiones(const QString& metodo,
                                                                 const QString& ruta) const {
    std::lock_guard lock(estado_->mutex);
    std::vector<PeticionRecibida> r;
    for (const auto& p : estado_->recibidas) {
        if (p.ruta == ruta && (metodo.isEmpty() || p.metodo.compare(metodo, Qt::CaseInsensitive) == 0)) {
            r.push_back(p);
        }
    }
    return r;
}

// Counts the whole record, whatever the path, since it was last cleared. Returns at once if enough
// requests are already there, and false when the limit runs out first.
bool ServidorAsistenciaPrueba::esperarPeticiones(size_t cantidad, std::chrono::milliseconds limite) const {
    std::unique_lock lock(estado_->mutex);
    return estado_->cambio.wait_for(lock, limite, [&] { return estado_->recibidas.size() >= cantidad; });
}

void ServidorAsistenciaPrueba::olvidarPeticiones() {
    std::lock_guard lock(estado_->mutex);
    estado_->recibidas.clear();
}

// Only the first GET of cdata gets the handshake, since a queued reply goes before the fixed one;
// the next finds the queue empty and is held. Replies already queued for that GET would come
// earlier, and matching rules still win over all of this.
void ServidorAsistenciaPrueba::callarTrasHandshake(const RespuestaGuion& handshake) {
    // Far longer than any client waits.
    const RespuestaGuion mudo = RespuestaGuion::ok().conDemora(std::chrono::minutes(10));
    encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake);
    responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), mudo);
    responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), mudo);
    responder(QStringLiteral("/iclock/getrequest"), mudo);
    responder(QStringLiteral("/iclock/devicecmd"), mudo);
}

// Breaks off the replies being delayed right now; delays of later requests run in full.
void ServidorAsistenciaPrueba::cortarDemoras() {
    {
        std::lock_guard lock(estado_->mutex);
        ++estado_->cortes;
    }
    estado_->cambio.notify_all();
}

// Unlike a cut, this lets held replies go out complete, and it stays in effect: later delays end
// as soon as they begin.
void ServidorAsistenciaPrueba::soltarDemoras() {
    std::lock_guard lock(estado_->mutex);
    estado_->sinDemoras = true;
    estado_->cambio.notify_all();
}

// The C locale keeps day and month names in English whatever the system language. 09:05:07 on 4
// March 2024 at UTC-3 becomes "Mon, 04 Mar 2024 12:05:07 GMT".
QString ServidorAsistenciaPrueba::fechaHttp(const QDateTime& momento) {
    return QLocale::c().toString(momento.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT");
}
