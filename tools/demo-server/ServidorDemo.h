#pragma once

#include <QDir>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

// The protocol side of the demo attendance server, kept apart from the HTTP plumbing so that
// it can be exercised directly: every request becomes (method, path, query, body) -> reply.
class ServidorDemo {
public:
    struct Opciones {
        QString carpeta;         // uploads, command queue and state live here
        int32_t delay = 30;      // seconds between the terminal's synchronisation cycles
        int32_t timeZone = 0;    // minutes the terminal adds to the server's (UTC) time
        int32_t mayus = -1;      // 1 or 0 sends the Mayus option; -1 leaves it out
    };
    struct Respuesta {
        int estado = 200;
        QByteArray cuerpo;
    };

    explicit ServidorDemo(Opciones opciones, std::function<void(const QString&)> imprimir);

    // `consulta` is the raw query (after "?"), read without decoding as the terminal writes it.
    Respuesta atender(const QString& metodo, const QString& ruta, const QString& consulta,
                      const QByteArray& cuerpo);

    QString archivoComandos() const;
    QString archivoTabla(const QString& tabla) const;

private:
    Respuesta handshake(const QString& serie);
    Respuesta subida(const QString& serie, const QString& tabla, const QString& sello, const QByteArray& cuerpo);
    Respuesta comandos(const QString& serie);
    Respuesta resultado(const QString& serie, const QByteArray& cuerpo);

    void cargarEstado();
    void guardarEstado();
    void cargarRegistros();

    Opciones opciones_;
    QDir carpeta_;
    std::function<void(const QString&)> imprimir_;
    std::mutex mutex_;
    QJsonObject estado_;  // {"siguienteId": n, "terminales": {SN: {"ATTLOGStamp": s, "OPERLOGStamp": s}}}
    QSet<QString> registros_;  // "code\tdate-time" of every attendance line in ATTLOG.txt
};
