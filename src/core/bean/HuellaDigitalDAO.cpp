/*
 * Reads fingerprints from huella_digital, with their employees where whole objects are returned.
 * Those queries share one joined SELECT, while the template, count and id queries fetch bare
 * columns. Failure handling differs by method: some return an empty container, others nullopt,
 * null or -1, and the two id queries let the error out.
 */
#include "bean/HuellaDigitalDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

namespace {

// The LEFT JOIN keeps fingerprints that have no employee row; an inner join would silently drop
// them from the lists.
#define SELECT_HUELLA                                                 \
    "SELECT " MAPEO_COLUMNAS_HUELLA ", " MAPEO_COLUMNAS_EMPLEADO \
    " FROM huella_digital h LEFT JOIN empleado e ON e.id_empleado = h.id_empleado "

using Lista = QList<std::shared_ptr<HuellaDigital>>;

Lista todas(Statement& s) {
    // One collection serves all rows of the query and starts empty on each call.
    mapeo::Empleados empleados;
    return lectura::filas<HuellaDigital>(s, [&](Statement& f) { return mapeo::leerHuella(f, 0, empleados); });
}

}  // namespace

int32_t HuellaDigitalDAO::obtenerCantidadHuellas() {
    return lectura::conFalloDeBaseDatos<int32_t>(
        -1, [](Session& sesion) { return lectura::contar(sesion, "SELECT count(*) FROM huella_digital"); });
}

std::shared_ptr<HuellaDigital> HuellaDigitalDAO::obtenerHuellaDigital(int64_t id) {
    return lectura::conFalloDeBaseDatos<std::shared_ptr<HuellaDigital>>(nullptr, [id](Session& sesion) {
        Statement s = sesion.prepare(SELECT_HUELLA "WHERE h.id_huella_digital = ?");
        s.bind(1, id);
        mapeo::Empleados empleados;
        return s.step() ? mapeo::leerHuella(s, 0, empleados) : nullptr;
    });
}

std::optional<Lista> HuellaDigitalDAO::obtenerHuellasDeEmpleado(const std::shared_ptr<Empleado>& empleado) {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [&](Session& sesion) {
        Statement s = sesion.prepare(SELECT_HUELLA "WHERE h.id_empleado = ?");
        // Only the employee's id takes part in the search; its other fields are ignored.
        s.bind(1, lectura::idDe(empleado));
        return std::optional<Lista>(todas(s));
    });
}

// A database failure gives an empty list, which looks the same as having nothing pending.
Lista HuellaDigitalDAO::obtenerHuellasPendientes() {
    return lectura::conFalloDeBaseDatos<Lista>({}, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_HUELLA "WHERE h.pendiente = 1");
        return todas(s);
    });
}

std::optional<Lista> HuellaDigitalDAO::obtenerHuellasPorOpStamp(int64_t desde, int64_t hasta) {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [=](Session& sesion) {
        Statement s = sesion.prepare(SELECT_HUELLA "WHERE h.opstamp BETWEEN ? AND ?");
        s.bind(1, desde).bind(2, hasta);
        return std::optional<Lista>(todas(s));
    });
}

Lista HuellaDigitalDAO::obtenerListaHuellasDigitales() {
    return lectura::conFalloDeBaseDatos<Lista>({}, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_HUELLA);
        return todas(s);
    });
}

// Runs the same query as obtenerListaHuellasDigitales() but reports failure as nullopt, so a
// caller can tell it from an empty table.
std::optional<Lista> HuellaDigitalDAO::obtenerTodasLasHuellas() {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_HUELLA);
        return std::optional<Lista>(todas(s));
    });
}

std::optional<HuellaDigitalDAO::Plantillas> HuellaDigitalDAO::obtenerPlantillasDesde(int64_t desde) {
    return lectura::conCualquierFallo<std::optional<Plantillas>>(std::nullopt, [desde](Session& sesion) {
        // The bound is exclusive and the ids ascend, so a caller can pass the last id it received
        // to get just the newer rows: with ids 5, 7 and 8, desde 7 returns 8 alone.
        Statement s = sesion.prepare(
            "SELECT id_huella_digital, templateByte FROM huella_digital WHERE id_huella_digital > ?"
            " ORDER BY id_huella_digital");
        s.bind(1, desde);
        Plantillas r;
        while (s.step()) r.emplace_back(s.int64(0), s.blob(1));
        return std::optional<Plantillas>(std::move(r));
    });
}

// Employees without fingerprints have no key, so a lookup must treat absence as zero. Three rows
// for employee 4 and one without an employee give the single entry 4 → 3. A database failure gives
// an empty map.
QHash<int64_t, int64_t> HuellaDigitalDAO::obtenerMapIdEmpleadoCantHuellas() {
    return lectura::conFalloDeBaseDatos<QHash<int64_t, int64_t>>({}, [](Session& sesion) {
        QHash<int64_t, int64_t> mapa;
        // One grouped query; fingerprints without an employee have no key to count under.
        Statement s = sesion.prepare(
            "SELECT id_empleado, count(id_huella_digital) FROM huella_digital"
            " WHERE id_empleado IS NOT NULL GROUP BY id_empleado");
        while (s.step()) mapa.insert(s.int64(0), s.int64(1));
        return mapa;
    });
}

int64_t HuellaDigitalDAO::obtenerMaxId() {
    return lectura::leer([](Session& sesion) -> int64_t {
        Statement s = sesion.prepare("SELECT max(id_huella_digital) FROM huella_digital");
        // max() over an empty table still yields one row, holding null, so the null test is what
        // catches that case. The 1 returned then can also be a real id.
        if (!s.step() || s.isNull(0)) return 1;
        return s.int64(0);
    });
}

// Unlike obtenerMaxId(), this does not drop when the newest rows are deleted: after ids 1 to 5 are
// given and 5 is removed, it returns 5 and the other returns 4.
int64_t HuellaDigitalDAO::obtenerUltimoIdDado() {
    return lectura::leer([](Session& sesion) -> int64_t {
        // The table's ids are AUTOINCREMENT: the engine keeps the last one it gave.
        Statement s = sesion.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'huella_digital'");
        // SQLite adds the table's entry at its first insert, so 0 means no id has been given yet.
        return s.step() && !s.isNull(0) ? s.int64(0) : 0;
    });
}
