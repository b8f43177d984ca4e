#pragma once

#include "ServidorAsistenciaPrueba.h"

#include <QByteArray>
#include <QRegularExpression>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A server that keeps its commands in a queue and serves every one it holds on each poll, in
// order, until it takes a reply to it: a reply it answers 200 (without "ERROR"); one it answers
// otherwise leaves the command queued. A reply scripted with a delay is taken when the delay
// ends, as the server would process it then, so a poll meanwhile still gets the command. A
// command may join the queue once the reply of another is taken; a poll may be made to wait.
class ColaComandos {
public:
    using Reloj = std::chrono::steady_clock;

    explicit ColaComandos(ServidorAsistenciaPrueba& servidor) : estado_(std::make_shared<Estado>()) {
        servidor.responderCon([estado = estado_](const PeticionRecibida& p) -> std::optional<RespuestaGuion> {
            std::lock_guard lock(estado->mutex);
            if (p.ruta == QLatin1String("/iclock/getrequest")) return estado->consulta();
            if (p.ruta == QLatin1String("/iclock/devicecmd")) return estado->respuesta(p.texto());
            return std::nullopt;
        });
    }

    // At the end of the queue; `respuesta` answers every reply to it.
    void encolar(int id, const QByteArray& texto,
                 const RespuestaGuion& respuesta = RespuestaGuion::ok("OK")) {
        std::lock_guard lock(estado_->mutex);
        estado_->cola.push_back({id, texto, respuesta, 0, Reloj::time_point::min(), std::nullopt});
    }
    // Joins the queue once the reply of `tras` is taken.
    void encolarTras(int tras, int id, const QByteArray& texto,
                     const RespuestaGuion& respuesta = RespuestaGuion::ok("OK")) {
        std::lock_guard lock(estado_->mutex);
        estado_->cola.push_back({id, texto, respuesta, tras, Reloj::time_point::max(), std::nullopt});
    }
    // The next poll gets what it holds when it arrives, `demora` later.
    void demorarSiguienteConsulta(std::chrono::milliseconds demora) {
        std::lock_guard lock(estado_->mutex);
        estado_->demoraConsulta = demora;
    }
    // How many replies to `id` arrived, however they were answered.
    int respuestas(int id) const {
        std::lock_guard lock(estado_->mutex);
        const auto it = estado_->respuestas.find(id);
        return it == estado_->respuestas.end() ? 0 : it->second;
    }
    // Whether every command's reply was taken.
    bool vacia() const {
        std::lock_guard lock(estado_->mutex);
        const auto ahora = Reloj::now();
        for (const Comando& c : estado_->cola)
            if (!c.tomadaEn || ahora < *c.tomadaEn) return false;
        return true;
    }

private:
    struct Comando {
        int id;
        QByteArray texto;
        RespuestaGuion respuesta;
        int tras;                                   // the command whose reply brings it, 0 for none
        Reloj::time_point desde;                    // served from then on
        std::optional<Reloj::time_point> tomadaEn;  // its reply taken then
        bool servido(Reloj::time_point ahora) const {
            return ahora >= desde && (!tomadaEn || ahora < *tomadaEn);
        }
    };
    struct Estado {
        std::mutex mutex;
        std::vector<Comando> cola;
        std::map<int, int> respuestas;
        std::optional<std::chrono::milliseconds> demoraConsulta;

        RespuestaGuion consulta() {
            QByteArray cuerpo;
            const auto ahora = Reloj::now();
            for (const Comando& c : cola)
                if (c.servido(ahora)) cuerpo += "C:" + QByteArray::number(c.id) + ':' + c.texto + '\n';
            RespuestaGuion r = RespuestaGuion::ok(cuerpo.isEmpty() ? QByteArray("OK") : cuerpo);
            if (demoraConsulta) r.conDemora(*std::exchange(demoraConsulta, std::nullopt));
            return r;
        }
        RespuestaGuion respuesta(const QString& texto) {
            static const QRegularExpression patron(QStringLiteral("^ID=(-?[0-9]+)&"));
            const auto m = patron.match(texto);
            if (!m.hasMatch()) return RespuestaGuion::ok("OK");
            const int id = m.captured(1).toInt();
            ++respuestas[id];
            const auto ahora = Reloj::now();
            for (Comando& c : cola) {
                if (c.id != id || !c.servido(ahora)) continue;
                const RespuestaGuion& r = c.respuesta;
                if (r.estado == 200 && !r.cortarConexion && !r.cuerpo.startsWith("ERROR")) {
                    c.tomadaEn = ahora + r.demora;
                    for (Comando& siguiente : cola)
                        if (siguiente.tras == id && siguiente.desde == Reloj::time_point::max())
                            siguiente.desde = *c.tomadaEn;
                }
                return r;
            }
            return RespuestaGuion::ok("OK");
        }
    };
    std::shared_ptr<Estado> estado_;
};
