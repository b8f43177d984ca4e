#include "SincronizacionPeriodica.h"

#include "CiclosComandos.h"
#include "EnlaceServidor.h"
#include "Espera.h"
#include "bean/SystemDataDAO.h"
#include "util/Consola.h"
#include "util/MayusUtil.h"
#include "util/Reloj.h"
#include "util/VariablesSesion.h"

#include <exception>

SincronizacionPeriodica::SincronizacionPeriodica(EnlaceServidor& enlace, SystemDataDAO& systemDataDAO,
                                                 std::function<void()> alertaErrorBD, Tiempos tiempos)
    : enlace_(enlace),
      systemDataDAO_(systemDataDAO),
      alertaErrorBD_(std::move(alertaErrorBD)),
      tiempos_(tiempos),
      espera_(std::make_unique<Espera>()) {}

SincronizacionPeriodica::~SincronizacionPeriodica() { detener(); }

void SincronizacionPeriodica::iniciar() {
    if (hilo_.joinable()) return;
    enCurso_ = true;
    hilo_ = std::thread([this] { ejecutar(); });
}

void SincronizacionPeriodica::detener() {
    espera_->detener();
    if (hilo_.joinable()) hilo_.join();
}

bool SincronizacionPeriodica::enCurso() const { return enCurso_.load(); }

void SincronizacionPeriodica::ejecutar() {
    enCurso_ = true;
    try {
        while (ronda()) {
        }
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("La sincronización periódica terminó por un fallo: %1")
                           .arg(QString::fromUtf8(e.what())));
    } catch (...) {
        // Nothing may leave the thread: it would end the program.
        Consola::error(QStringLiteral("La sincronización periódica terminó por un fallo."));
    }
    enCurso_ = false;
}

bool SincronizacionPeriodica::ronda() {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    // Read before every pause: a new Delay from the server counts from the next pause on.
    const int32_t delay = delayEfectivo(sesion.getDelay());
    if (!espera_->dormir(tiempos_.segundo * delay)) return false;

    std::shared_ptr<SystemData> fila = systemDataDAO_.obtenerSystemData();
    if (!fila) return true;
    const bool mayusAntes = fila->isUsaMayus();

    if (enlace_.iniciarConexion() != 200) {
        sesion.setConectado(false);
        if (sesion.isOffline()) {
            const QDateTime ahora = Reloj::ahora();
            sesion.setFechaHoraServidor(ahora);
            sesion.setFechaHoraReloj(ahora);
        }
        return true;
    }
    if (sesion.isOffline()) {
        sesion.setOffline(false);
        // The handshake set the local clock while the terminal was still offline, so without
        // the time-zone offset; it follows the server from here on.
        if (const auto servidor = sesion.getFechaHoraServidor()) sesion.setFechaHoraReloj(*servidor);
    }
    sesion.setConectado(true);

    fila = systemDataDAO_.obtenerSystemData();
    if (!fila) return true;
    if (sesion.isUsaMayus() != mayusAntes) MayusUtil::cambiarMayus(sesion.isUsaMayus());

    if (!enlace_.ejecutarEnviosPorStamp(fila->getStamp(), fila->getOpStamp())) {
        alertaErrorBD_();
        return false;
    }
    // A round ended on the way (its client finds the server gone) leaves the rest of its
    // uploads and polls for the next round.
    if (!enlace_.rondaTerminada() && !enlace_.ejecutarEnviosPendientes()) {
        // The alert ends the program once answered; until then the loop goes on.
        alertaErrorBD_();
        return true;
    }
    if (!CiclosComandos::ejecutar(enlace_, *espera_, tiempos_.entreCiclos, tiempos_.comandos)) return false;
    // Rows the server did not take go after the records and the commands, within a share.
    if (!enlace_.rondaTerminada() && !enlace_.ejecutarEnviosApartados(tiempos_.apartadas)) {
        alertaErrorBD_();
        return true;
    }
    // The handshake that found the server gone closed the round already.
    if (enlace_.servidorPerdido()) {
        sesion.setConectado(false);
        return true;
    }
    sesion.setConectado(enlace_.iniciarConexion() == 200);
    return true;
}
