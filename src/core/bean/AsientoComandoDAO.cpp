/*
 * Loads the whole asiento_comando table, sorted by id, into AsientoComando objects.
 */
#include "bean/AsientoComandoDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

std::optional<QList<std::shared_ptr<AsientoComando>>> AsientoComandoDAO::obtenerAsientos() {
    using Lista = QList<std::shared_ptr<AsientoComando>>;
    return lectura::conFalloDeBaseDatos<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        Statement s = sesion.prepare("SELECT " MAPEO_COLUMNAS_ASIENTO
                                     " FROM asiento_comando c "
                                     "ORDER BY c.id_asiento_comando");
        // The list is wrapped even when it has no rows, so an empty ledger stays distinct from
        // nullopt, the failure value.
        return std::optional<Lista>(
            lectura::filas<AsientoComando>(s, [](Statement& f) { return mapeo::leerAsiento(f, 0); }));
    });
}
