/*
 * Answers employee queries by preparing SQL on a session lent by the lectura helpers and mapping
 * the rows with mapeo::leerEmpleado. The finders and lists share one SELECT prefix, except the
 * search by fingerprint, which starts from huella_digital. The ordered list lets its failure reach
 * the caller; the other reads turn it into a fallback value.
 */
#include "bean/EmpleadoDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

namespace {

// The literals are joined at compile time, so the trailing blank is what separates the alias from
// the clause added after it.
#define SELECT_EMPLEADO "SELECT " MAPEO_COLUMNAS_EMPLEADO " FROM empleado e "

using Lista = QList<std::shared_ptr<Empleado>>;

// The first row, or a fresh employee without id when there is none.
std::shared_ptr<Empleado> primeroONuevo(Statement& s) {
    // Callers must check the id: a non-null result may stand for "not found", with codigo 0 and no
    // names.
    if (!s.step()) return std::make_shared<Empleado>();
    return mapeo::leerEmpleado(s, 0);
}

Lista todas(Statement& s) { return lectura::filas<Empleado>(s, [](Statement& f) { return mapeo::leerEmpleado(f, 0); }); }

}  // namespace

namespace empleados {
// Shared with SystemDataDAO, which offers the same list.
Lista obtenerListaOrdenada() {
    // Ties on codigo are broken by id, which keeps the order the same from one call to the next.
    return lectura::leer([](Session& sesion) {
        Statement s = sesion.prepare(SELECT_EMPLEADO "ORDER BY e.codigo, e.id_empleado");
        return todas(s);
    });
}
}  // namespace empleados

int32_t EmpleadoDAO::obtenerCantidadAdmins() {
    return lectura::conCualquierFallo<int32_t>(-1, [](Session& sesion) {
        return lectura::contar(sesion, "SELECT count(*) FROM empleado WHERE administrador_reloj = 1");
    });
}

int32_t EmpleadoDAO::obtenerCantidadEmpleados() {
    return lectura::conCualquierFallo<int32_t>(
        -1, [](Session& sesion) { return lectura::contar(sesion, "SELECT count(*) FROM empleado"); });
}

// A missing id gives null here, not the fresh employee returned by the searches by codigo and by
// rut.
std::shared_ptr<Empleado> EmpleadoDAO::obtenerEmpleado(int64_t id) {
    return lectura::conCualquierFallo<std::shared_ptr<Empleado>>(nullptr, [id](Session& sesion) {
        Statement s = sesion.prepare(SELECT_EMPLEADO "WHERE e.id_empleado = ?");
        s.bind(1, id);
        return s.step() ? mapeo::leerEmpleado(s, 0) : nullptr;
    });
}

std::shared_ptr<Empleado> EmpleadoDAO::obtenerEmpleadoPorCodigo(int32_t codigo) {
    return lectura::conCualquierFallo<std::shared_ptr<Empleado>>(nullptr, [codigo](Session& sesion) {
        // If several rows share the codigo, the lowest id wins: of ids 4 and 9, employee 4 is
        // returned.
        Statement s = sesion.prepare(SELECT_EMPLEADO "WHERE e.codigo = ? ORDER BY e.id_empleado LIMIT 1");
        s.bind(1, codigo);
        return primeroONuevo(s);
    });
}

std::shared_ptr<Empleado> EmpleadoDAO::obtenerEmpleadoPorIdHuella(int64_t idHuella) {
    return lectura::conCualquierFallo<std::shared_ptr<Empleado>>(nullptr, [idHuella](Session& sesion) {
        // The fingerprint id takes column 0, so the employee's columns start at 1, the offset
        // passed to leerEmpleado below. The LEFT JOIN still yields a row when the owner is
        // missing, which tells that case from an unknown fingerprint.
        Statement s = sesion.prepare("SELECT h.id_huella_digital, " MAPEO_COLUMNAS_EMPLEADO
                                     " FROM huella_digital h LEFT JOIN empleado e ON e.id_empleado = h.id_empleado"
                                     " WHERE h.id_huella_digital = ?");
        s.bind(1, idHuella);
        if (!s.step()) return std::make_shared<Empleado>();
        // The fingerprint exists; its owner may not.
        return mapeo::leerEmpleado(s, 1);
    });
}

std::shared_ptr<Empleado> EmpleadoDAO::obtenerEmpleadoPorRut(const QString& rut) {
    return lectura::conCualquierFallo<std::shared_ptr<Empleado>>(nullptr, [&rut](Session& sesion) {
        Statement s = sesion.prepare(SELECT_EMPLEADO "WHERE e.rut = ? ORDER BY e.id_empleado LIMIT 1");
        s.bind(1, rut);
        return primeroONuevo(s);
    });
}

std::optional<Lista> EmpleadoDAO::obtenerEmpleadosPendientes() {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        // No order is requested, so callers must not rely on one.
        Statement s = sesion.prepare(SELECT_EMPLEADO "WHERE e.pendiente = 1");
        return std::optional<Lista>(todas(s));
    });
}

std::optional<Lista> EmpleadoDAO::obtenerEmpleadosPorOpStamp(int64_t desde, int64_t hasta) {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [=](Session& sesion) {
        // Rows with a null opstamp never match, and desde greater than hasta gives an empty list.
        Statement s = sesion.prepare(SELECT_EMPLEADO "WHERE e.opstamp BETWEEN ? AND ?");
        s.bind(1, desde).bind(2, hasta);
        return std::optional<Lista>(todas(s));
    });
}

Lista EmpleadoDAO::obtenerListaEmpleados() { return empleados::obtenerListaOrdenada(); }
