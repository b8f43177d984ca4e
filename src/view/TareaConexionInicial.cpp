#include "TareaConexionInicial.h"

#include "CiclosComandos.h"
#include "EnlaceServidor.h"
#include "Espera.h"
#include "PlazoComandos.h"
#include "bean/SystemDataDAO.h"
#include "util/Consola.h"
#include "util/MayusUtil.h"
#include "util/Reloj.h"
#include "util/VariablesSesion.h"

#include <algorithm>
#include <exception>

TareaConexionInicial::TareaConexionInicial(EnlaceServidor& enlace, SystemDataDAO& systemDataDAO, Estado& estado,
                                           Vista& vista, Espera& espera, Tiempos tiempos)
    : enlace_(enlace),
      systemDataDAO_(systemDataDAO),
      estado_(estado),
      vista_(vista),
      espera_(espera),
      tiempos_(tiempos) {}

void TareaConexionInicial::iniciarSesionSinConexion(const SystemData& fila) {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    sesion.setStamp(fila.getStamp());
    sesion.setOpStamp(fila.getOpStamp());
    // A row without them keeps the session's defaults.
    if (fila.getDelay()) sesion.setDelay(*fila.getDelay());
    if (fila.getTimeZone()) sesion.setTimeZoneMinute(*fila.getTimeZone());
    sesion.setUsaMayus(fila.isUsaMayus());
    sesion.setSinConexion(true);
    sesion.setOffline(true);
}

void TareaConexionInicial::ejecutar() {
    // Nothing may escape a thread, and a start-up that stopped half-way must not leave the
    // screen waiting for nothing: it ends in the fatal write-failure alert.
    try {
        ejecutarCuerpo();
        return;
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("Fallo en la conexión inicial: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Consola::error(QStringLiteral("Fallo en la conexión inicial."));
    }
    vista_.pedirAlertaErrorBD();
}

void TareaConexionInicial::ejecutarCuerpo() {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    sesion.setConectado(false);

    const std::shared_ptr<SystemData> guardada = systemDataDAO_.obtenerSystemData();
    if (!guardada) {
        vista_.pedirAlertaErrorBD();
        return;
    }
    // The row as it was before any handshake: the offline start and the upper-case
    // comparison use these values.
    const SystemData antes = *guardada;

    PlazoComandos::Reloj::time_point handshake;
    for (;;) {
        if (!estado_.reintentar.load()) {
            if (!espera_.dormir(tiempos_.sondeo)) return;
            continue;
        }
        estado_.intentos.fetch_add(1);
        handshake = PlazoComandos::Reloj::now();
        const bool exito = enlace_.iniciarConexion() == 200;
        if (exito) sesion.setOffline(false);
        if (!espera_.dormir(tiempos_.trasIntento)) return;

        if (!exito && estado_.intentos.load() >= kIntentosAntesDelDialogo) {
            // Reset before the dialog is asked for, so no answer of it can be lost.
            estado_.intentos.store(0);
            estado_.reintentar.store(false);
            if (antes.isInicioOffline()) {
                iniciarSesionSinConexion(antes);
                break;
            }
            vista_.pedirAlertaSinConexion();
        }
        if (!espera_.dormir(tiempos_.sondeo)) return;
        if (exito) break;
    }

    vista_.pedirMensaje(QStringLiteral("Sincronizando información con el servidor..."));

    const std::shared_ptr<SystemData> fila = systemDataDAO_.obtenerSystemData();
    if (!fila) {
        vista_.pedirAlertaErrorBD();
        return;
    }
    if (sesion.isUsaMayus() != antes.isUsaMayus()) MayusUtil::cambiarMayus(sesion.isUsaMayus());

    if (sesion.isOffline()) {
        vista_.pedirAlertaAvisoSinConexion();
        const QDateTime ahora = Reloj::ahora();
        sesion.setFechaHoraServidor(ahora);
        sesion.setFechaHoraReloj(ahora);
        sesion.setConectado(false);
        vista_.pedirPantallasPrincipales();
        return;
    }

    // A round ended by a request without reply (the start-up's client ends it at the first
    // one) leaves the rest of the uploads and polls for the running terminal, as does the end
    // of the uploads' share: a big backlog never holds the clocking screen.
    // Whatever is pending and however late the server answers, the commands and the last body
    // end in time for the closing handshake (and the pause after a cycle) within the start-up's
    // bound.
    const auto peticion = enlace_.tiempoPeticion();
    const auto holgura = tiempos_.entreCiclos + std::chrono::milliseconds(500);
    const auto cierre = handshake + tiempos_.hastaPantallas - peticion - holgura;
    const auto ahora = PlazoComandos::Reloj::now();
    const auto ultimoCuerpo = std::min(ahora + tiempos_.subidas, cierre - peticion);
    enlace_.limitarSubidas(
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(ultimoCuerpo - ahora),
                 std::chrono::milliseconds(0)));
    if (!enlace_.ejecutarEnviosPorStamp(fila->getStamp(), fila->getOpStamp()) ||
        (!enlace_.rondaTerminada() && !enlace_.ejecutarEnviosPendientes())) {
        vista_.pedirAlertaErrorBD();
        return;
    }
    const PlazoComandos plazo = PlazoComandos(tiempos_.comandos, peticion).hasta(cierre);
    if (!CiclosComandos::ejecutar(enlace_, espera_, tiempos_.entreCiclos, plazo)) return;
    // A handshake that found the server gone stands as the second one.
    sesion.setConectado(!enlace_.servidorPerdido() && enlace_.iniciarConexion() == 200);
    vista_.pedirPantallasPrincipales();
}
