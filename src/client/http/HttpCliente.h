#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>

// What one request gave back. A request that got no complete reply (refused connection,
// time-out, malformed address, TLS failure, connection cut) carries `error` and status 0.
struct HttpRespuesta {
    int32_t estado = 0;
    QString cuerpo;                            // the body read as UTF-8 text
    QList<QPair<QString, QString>> cabeceras;  // reply headers in arrival order
    QString error;                             // empty when a reply arrived
    // Without a reply: the server closed or cut the exchange after the connection was made (no
    // time-out, no failed connection), so it was there when the request went.
    bool cortada = false;

    bool respondio() const { return error.isEmpty(); }
    bool esExito() const { return respondio() && estado == 200; }
    // First value of a reply header; names compare without regard to case.
    std::optional<QString> cabecera(QStringView nombre) const;
};

// A blocking HTTP client over one libcurl handle. Each protocol operation call builds its
// own and reuses it for that call's requests (one connection, kept alive between them).
// Never throws for network failures; TLS peer and host verification are always on.
class HttpCliente {
public:
    struct Opciones {
        int32_t conexionMs = 3000;            // time allowed to connect
        int32_t totalMs = 5000;               // time allowed for the whole request
        std::optional<QString> caBundle;      // PEM file of extra trusted CAs

        // The server time-outs and the CA bundle from the settings file.
        static Opciones servidor();
        // Same CA bundle, total time-out from the given key (default when missing).
        static Opciones conTotal(const char* claveTotalMs, int32_t porDefectoMs);
    };

    using Cabeceras = QList<QPair<QByteArray, QByteArray>>;

    HttpCliente();  // Opciones::servidor()
    explicit HttpCliente(Opciones opciones);
    ~HttpCliente();
    HttpCliente(const HttpCliente&) = delete;
    HttpCliente& operator=(const HttpCliente&) = delete;

    HttpRespuesta get(const QString& url, const Cabeceras& cabeceras = {});
    HttpRespuesta post(const QString& url, const QByteArray& cuerpo, const QByteArray& tipoContenido,
                       const Cabeceras& cabeceras = {});
    // A text body sent as "text/plain; charset=UTF-8".
    HttpRespuesta postTexto(const QString& url, const QString& cuerpo);

    const Opciones& opciones() const { return opciones_; }

    static constexpr int32_t kConexionMsPorDefecto = 3000;
    static constexpr int32_t kTotalMsPorDefecto = 5000;
    static constexpr const char* kTextoPlano = "text/plain; charset=UTF-8";

private:
    struct Impl;
    HttpRespuesta ejecutar(const QString& url, const QByteArray* cuerpo, const QByteArray& tipoContenido,
                           const Cabeceras& cabeceras);

    Opciones opciones_;
    std::unique_ptr<Impl> impl_;
};
