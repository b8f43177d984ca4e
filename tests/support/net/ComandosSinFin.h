#pragma once

#include "ServidorAsistenciaPrueba.h"

#include <QByteArray>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A server that serves a new command on every poll, numbered from `primero`, and counts it done
// once served, until told to stop: from then on its polls get "OK".
class ComandosSinFin {
public:
    ComandosSinFin(
        ServidorAsistenciaPrueba& servidor, int primero,
        std::function<QByteArray(int)> texto = [](int) { return QByteArray("CHECK_PC"); })
        : estado_(std::make_shared<Estado>()) {
        estado_->siguiente = primero;
        servidor.responderCon([estado = estado_, texto = std::move(texto)](
                                  const PeticionRecibida& p) -> std::optional<RespuestaGuion> {
            if (p.ruta != QLatin1String("/iclock/getrequest")) return std::nullopt;
            std::lock_guard lock(estado->mutex);
            if (!estado->activo) return RespuestaGuion::ok("OK");
            const int id = estado->siguiente++;
            estado->servidos.push_back(id);
            return RespuestaGuion::ok("C:" + QByteArray::number(id) + ':' + texto(id) + '\n');
        });
    }

    void detener() {
        std::lock_guard lock(estado_->mutex);
        estado_->activo = false;
    }
    std::vector<int> servidos() const {
        std::lock_guard lock(estado_->mutex);
        return estado_->servidos;
    }

    // The ids of the commands answered with `codigo` on iclock/devicecmd, in arrival order.
    static std::vector<int> respondidos(const ServidorAsistenciaPrueba& servidor, int codigo = 0) {
        static const QRegularExpression respuesta(QStringLiteral("^ID=(-?[0-9]+)&Return=(-?[0-9]+)&"));
        std::vector<int> r;
        for (const auto& p : servidor.peticiones(QStringLiteral("/iclock/devicecmd"))) {
            const auto m = respuesta.match(p.texto());
            if (m.hasMatch() && m.captured(2).toInt() == codigo) r.push_back(m.captured(1).toInt());
        }
        return r;
    }

private:
    struct Estado {
        std::mutex mutex;
        bool activo = true;
        int siguiente = 0;
        std::vector<int> servidos;
    };
    std::shared_ptr<Estado> estado_;
};
