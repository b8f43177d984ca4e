/*
 * Reads the settings rows, each with its country, and passes the employee list on from another
 * function. Both settings reads share todas and differ in how they fail: the list turns only a
 * DatabaseError into nothing, while the single row catches every exception and reports it on the
 * console.
 */
#include "bean/SystemDataDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"
#include "util/Consola.h"

namespace empleados {
QList<std::shared_ptr<Empleado>> obtenerListaOrdenada();
}

namespace {

using Lista = QList<std::shared_ptr<SystemData>>;

// The order by id makes "the first row" the same one on each call. A row without a matching
// country is kept, with a null Pais.
Lista todas(Session& sesion) {
    Statement s = sesion.prepare("SELECT " MAPEO_COLUMNAS_SYSTEM_DATA ", " MAPEO_COLUMNAS_PAIS
                                 " FROM system_data s LEFT JOIN pais p ON p.id_pais = s.id_pais"
                                 " ORDER BY s.id_system_data");
    return lectura::filas<SystemData>(s, [](Statement& f) { return mapeo::leerSystemData(f, 0); });
}

}  // namespace

QList<std::shared_ptr<Empleado>> SystemDataDAO::obtenerListaEmpleados() { return empleados::obtenerListaOrdenada(); }

std::optional<Lista> SystemDataDAO::obtenerListaSystemData() {
    return lectura::conFalloDeBaseDatos<std::optional<Lista>>(
        std::nullopt, [](Session& sesion) { return std::optional<Lista>(todas(sesion)); });
}

std::shared_ptr<SystemData> SystemDataDAO::obtenerSystemData() {
    try {
        const Lista lista = lectura::leer([](Session& sesion) { return todas(sesion); });
        // Null for an empty table looks the same to the caller as null after a failure; only the
        // console message tells them apart.
        return lista.isEmpty() ? nullptr : lista.first();
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("No se pudieron leer los ajustes del terminal: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Consola::error(QStringLiteral("No se pudieron leer los ajustes del terminal"));
    }
    return nullptr;
}
