#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One scripted reply of the test server.
struct RespuestaGuion {
    int estado = 200;
    QByteArray cuerpo;
    QByteArray tipoContenido = "text/plain; charset=UTF-8";
    std::optional<QString> fecha;                   // the "Date" header, sent only when set
    QList<QPair<QByteArray, QByteArray>> cabeceras;  // further reply headers
    std::chrono::milliseconds demora{0};            // wait before answering
    bool cortarConexion = false;                    // half the body, then the connection closes

    static RespuestaGuion ok(const QByteArray& cuerpo = "OK");
    static RespuestaGuion conEstado(int estado, const QByteArray& cuerpo = {});
    // Status 200 whose body stops short of its announced length.
    static RespuestaGuion cortada(const QByteArray& cuerpo = "OK");
    RespuestaGuion& conFecha(const QString& fecha);
    RespuestaGuion& conDemora(std::chrono::milliseconds d);
};

// The ways a request gets no complete reply from a client that gives up after `limite`: the
// reply cut in the middle of its body, and a reply later than the limit.
struct RespuestaIncompleta {
    const char* caso;
    RespuestaGuion respuesta;
};
std::vector<RespuestaIncompleta> respuestasIncompletas(std::chrono::milliseconds limite);

// One request as the server received it.
struct PeticionRecibida {
    QString metodo;
    QString ruta;      // path alone
    QString objetivo;  // path with its query, exactly as sent
    QList<QPair<QString, QString>> cabeceras;
    QByteArray cuerpo;

    QString texto() const { return QString::fromUtf8(cuerpo); }
    std::optional<QString> cabecera(const QString& nombre) const;  // names without regard to case
    std::optional<QString> parametro(const QString& nombre) const;  // first query value, undecoded
};

// An attendance server for tests on 127.0.0.1 with an ephemeral port. Each test scripts the
// replies by path (and optionally method): queued one-shot replies first, then the fixed reply
// of the path, then the default reply. Every request is recorded. Safe to use from any thread.
class ServidorAsistenciaPrueba {
public:
    ServidorAsistenciaPrueba();
    // HTTPS with the given certificate chain and private key (PEM files).
    ServidorAsistenciaPrueba(const QString& certificado, const QString& clavePrivada);
    ~ServidorAsistenciaPrueba();
    ServidorAsistenciaPrueba(const ServidorAsistenciaPrueba&) = delete;
    ServidorAsistenciaPrueba& operator=(const ServidorAsistenciaPrueba&) = delete;

    int puerto() const;
    // "http://127.0.0.1" (or https): what the terminal stores as the server's address.
    QString direccion() const;
    // direccion() + ":" + port + "/": the base that request paths are appended to.
    QString base() const;

    // `ruta` is a path without query ("/iclock/cdata"); `metodo` empty means any method.
    void responder(const QString& ruta, const RespuestaGuion& respuesta);
    void responder(const QString& metodo, const QString& ruta, const RespuestaGuion& respuesta);
    void encolar(const QString& ruta, const RespuestaGuion& respuesta);
    void encolar(const QString& metodo, const QString& ruta, const RespuestaGuion& respuesta);
    // For every request nothing else answers; 404 with an empty body unless set.
    void responderPorDefecto(const RespuestaGuion& respuesta);
    // Every request for which `condicion` holds gets `respuesta`, before any reply by path (the
    // last rule given that holds wins). A server that chokes on one kind of upload, say.
    void responderSi(std::function<bool(const PeticionRecibida&)> condicion, const RespuestaGuion& respuesta);
    // The same with a reply made for each request, or none to let the others answer: a server
    // with a state of its own, such as a queue of commands. It runs under the server's lock, so
    // it must not call the server.
    void responderCon(std::function<std::optional<RespuestaGuion>(const PeticionRecibida&)> regla);
    void olvidarReglas();

    std::vector<PeticionRecibida> peticiones() const;
    std::vector<PeticionRecibida> peticiones(const QString& ruta) const;
    std::vector<PeticionRecibida> peticiones(const QString& metodo, const QString& ruta) const;
    // Waits until at least `cantidad` requests arrived; false on time-out.
    bool esperarPeticiones(size_t cantidad, std::chrono::milliseconds limite) const;
    void olvidarPeticiones();
    // A server that answers one handshake and then hangs: the handshakes and uploads on
    // iclock/cdata (by method), the poll and the command replies (any method) are answered
    // only when cortarDemoras or the end of the server cuts them short.
    void callarTrasHandshake(const RespuestaGuion& handshake);
    // Ends the delays now running: those replies go out at once, cut short (for clients that
    // gave up on them long ago, so that a hung server does not hold its threads).
    void cortarDemoras();
    // Ends every scripted delay: replies waiting out theirs go now, later ones at once. A test
    // that must see what happens while a request waits scripts a delay longer than it needs
    // and ends it once it has looked.
    void soltarDemoras();

    // The "Date" header text for a time: "Thu, 17 Dec 2026 02:00:03 GMT".
    static QString fechaHttp(const QDateTime& momento);

private:
    struct Estado;
    void arrancar();
    std::unique_ptr<Estado> estado_;
};

// Throw-away TLS material for tests: a CA and a server certificate for 127.0.0.1 and
// "localhost" signed by it, written as PEM files into the given folder.
struct CertificadoPrueba {
    QString ca;            // the CA certificate (what a client must trust)
    QString certificado;   // the server certificate
    QString clavePrivada;  // the server's private key

    static CertificadoPrueba generar(const QString& carpeta);
};
