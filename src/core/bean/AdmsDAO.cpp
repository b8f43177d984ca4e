/*
 * Reads the adms table through two queries that share one SELECT prefix, mapping each row from
 * column 0.
 */
#include "bean/AdmsDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

#define SELECT_ADMS "SELECT " MAPEO_COLUMNAS_ADMS " FROM adms d "

// An id that matches no row gives null, the same answer as a failed read.
std::shared_ptr<Adms> AdmsDAO::obtenerAdms(int64_t id) {
    return lectura::conCualquierFallo<std::shared_ptr<Adms>>(nullptr, [id](Session& sesion) {
        Statement s = sesion.prepare(SELECT_ADMS "WHERE d.id_adms = ?");
        s.bind(1, id);
        return s.step() ? mapeo::leerAdms(s, 0) : nullptr;
    });
}

// An empty table gives an empty list, while nullopt means the read failed.
std::optional<QList<std::shared_ptr<Adms>>> AdmsDAO::obtenerListaAdms() {
    using Lista = QList<std::shared_ptr<Adms>>;
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_ADMS "ORDER BY d.id_adms");
        return std::optional<Lista>(lectura::filas<Adms>(s, [](Statement& f) { return mapeo::leerAdms(f, 0); }));
    });
}
