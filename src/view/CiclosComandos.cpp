/*
 * Runs one round of command cycles: poll for commands, execute what is queued, pause, repeat. The
 * first overload turns a time budget into a deadline and hands over to the second. The result is
 * false only when the pause reports false; a finished round, an expired deadline, an empty poll or
 * too many failures give true.
 */
#include "CiclosComandos.h"

#include "EnlaceServidor.h"
#include "Espera.h"
#include "LibroComandos.h"
#include "util/Consola.h"

#include <exception>

namespace CiclosComandos {

bool ejecutar(EnlaceServidor& enlace, Espera& espera, std::chrono::milliseconds pausa,
              std::chrono::milliseconds presupuesto) {
    return ejecutar(enlace, espera, pausa, PlazoComandos(presupuesto, enlace.tiempoPeticion()));
}

bool ejecutar(EnlaceServidor& enlace, Espera& espera, std::chrono::milliseconds pausa,
              const PlazoComandos& plazo) {
    int fallosSeguidos = 0;
    int ciclosSinRespuesta = 0;
    for (;;) {
        if (enlace.rondaTerminada()) return true;
        // Its reply might come after the time: no poll starts.
        if (plazo.vencido()) {
            Consola::info(
                QStringLiteral("Sin tiempo para consultar comandos: los que falten, en la siguiente ronda"));
            return true;
        }
        // Read before the poll, so that the comparison at the end of the cycle covers its
        // requests.
        const uint64_t sinRespuestaAntes = enlace.peticionesSinRespuesta();
        int32_t comandos = -1;
        try {
            comandos = enlace.consultarComandosAEjecutar();
            // Also after an empty or failed poll: it answers what is still queued.
            enlace.ejecutarComandos(plazo);
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("Fallo en el ciclo de comandos: %1").arg(QString::fromUtf8(e.what())));
            // A throw while executing also turns a successful poll into a failed cycle.
            comandos = -1;
        } catch (...) {
            Consola::error(QStringLiteral("Fallo en el ciclo de comandos."));
            comandos = -1;
        }
        if (enlace.rondaTerminada()) return true;
        if (plazo.vencido()) {
            if (comandos != 0)
                Consola::info(QStringLiteral(
                    "Tiempo de comandos de la ronda agotado: los que falten, en la siguiente"));
            return true;
        }
        if (!espera.dormir(pausa)) return false;
        // Zero ends the round, but only after the pause; a negative or positive count leads to
        // another cycle.
        if (comandos == 0) return true;
        fallosSeguidos = comandos < 0 ? fallosSeguidos + 1 : 0;
        if (fallosSeguidos >= kFallosSeguidosMaximos) return true;
        // Counts a cycle once however many requests went unanswered, and unlike fallosSeguidos is
        // not reset by a good cycle.
        if (enlace.peticionesSinRespuesta() != sinRespuestaAntes &&
            ++ciclosSinRespuesta >= kCiclosSinRespuestaMaximos)
            return true;
    }
}

}  // namespace CiclosComandos
