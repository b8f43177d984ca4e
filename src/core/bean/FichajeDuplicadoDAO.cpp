/*
 * Reads the fichaje_duplicado table, either one row by id or all rows in id order.
 */
#include "bean/FichajeDuplicadoDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

#define SELECT_FICHAJE "SELECT " MAPEO_COLUMNAS_FICHAJE " FROM fichaje_duplicado f "

std::shared_ptr<FichajeDuplicado> FichajeDuplicadoDAO::obtenerFichajeDuplicado(int64_t id) {
    return lectura::conCualquierFallo<std::shared_ptr<FichajeDuplicado>>(nullptr, [id](Session& sesion) {
        Statement s = sesion.prepare(SELECT_FICHAJE "WHERE f.id_fichaje_duplicado = ?");
        s.bind(1, id);
        // Null covers both a missing row and a failed read.
        return s.step() ? mapeo::leerFichaje(s, 0) : nullptr;
    });
}

std::optional<QList<std::shared_ptr<FichajeDuplicado>>> FichajeDuplicadoDAO::obtenerListaFichajeDuplicado() {
    using Lista = QList<std::shared_ptr<FichajeDuplicado>>;
    // Here the two cases stay apart: a table without rows gives an empty list, a database failure
    // gives nullopt. The sort makes the first element the row with the lowest id.
    return lectura::conFalloDeBaseDatos<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_FICHAJE "ORDER BY f.id_fichaje_duplicado");
        return std::optional<Lista>(
            lectura::filas<FichajeDuplicado>(s, [](Statement& f) { return mapeo::leerFichaje(f, 0); }));
    });
}
