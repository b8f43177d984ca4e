/*
 * Loads the whole eliminacion_pendiente table into a list, or nullopt on a database failure.
 */
#include "bean/EliminacionPendienteDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

std::optional<QList<std::shared_ptr<EliminacionPendiente>>>
EliminacionPendienteDAO::obtenerEliminacionesPendientes() {
    using Lista = QList<std::shared_ptr<EliminacionPendiente>>;
    return lectura::conFalloDeBaseDatos<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        // The order of making rests on this sort by id; without it SQLite may return the rows in
        // any order.
        Statement s = sesion.prepare("SELECT " MAPEO_COLUMNAS_ELIMINACION
                                     " FROM eliminacion_pendiente x ORDER BY x.id_eliminacion_pendiente");
        return std::optional<Lista>(
            lectura::filas<EliminacionPendiente>(s, [](Statement& f) { return mapeo::leerEliminacion(f, 0); }));
    });
}
