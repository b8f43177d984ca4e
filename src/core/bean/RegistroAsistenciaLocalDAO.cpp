#include "bean/RegistroAsistenciaLocalDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

namespace {

// A macro, so that its literals join with the WHERE text that follows. The record columns must
// come first and the employee columns directly after them: leerRegistro starts at column 0 and
// expects the employee right behind. The LEFT JOIN keeps a record without a matching employee,
// which then gets a null one.
#define SELECT_REGISTRO                                                 \
    "SELECT " MAPEO_COLUMNAS_REGISTRO ", " MAPEO_COLUMNAS_EMPLEADO \
    " FROM registro_asistencia_local r LEFT JOIN empleado e ON e.id_empleado = r.id_empleado "
// Newest first; records of the same moment by the order they were saved in, latest first.
#define NUEVOS_PRIMERO " ORDER BY r.fecha_hora DESC, r.id_registro_asistencia_local DESC"

using Lista = QList<std::shared_ptr<RegistroAsistenciaLocal>>;

// One cache serves the whole list, so ten records of one employee share a single Empleado. It ends
// with the call, so separate queries give separate objects.
Lista todos(Statement& s) {
    mapeo::Empleados empleados;
    return lectura::filas<RegistroAsistenciaLocal>(s,
                                                   [&](Statement& f) { return mapeo::leerRegistro(f, 0, empleados); });
}

}  // namespace

int32_t RegistroAsistenciaLocalDAO::obtenerCantidadRegistros() {
    return lectura::conCualquierFallo<int32_t>(-1, [](Session& sesion) {
        return lectura::contar(sesion, "SELECT count(*) FROM registro_asistencia_local");
    });
}

Lista RegistroAsistenciaLocalDAO::obtenerListaRegistrosAsistenciaLocal() {
    return lectura::leer([](Session& sesion) {
        Statement s = sesion.prepare(SELECT_REGISTRO NUEVOS_PRIMERO);
        return todos(s);
    });
}

Lista RegistroAsistenciaLocalDAO::obtenerListaRegistrosAsistenciaLocal(const QDateTime& desde,
                                                                       const QDateTime& hasta) {
    // leer runs the lambda before it returns, so the captured references to the bounds are still
    // alive.
    return lectura::leer([&](Session& sesion) {
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.fecha_hora BETWEEN ? AND ?" NUEVOS_PRIMERO);
        s.bind(1, desde).bind(2, hasta);
        return todos(s);
    });
}

Lista RegistroAsistenciaLocalDAO::obtenerListaRegistrosAsistenciaLocalPorEmpleado(
    const std::shared_ptr<Empleado>& empleado) {
    // Taken before the read, so an unusable employee throws without a session being opened.
    const int64_t id = lectura::idDe(empleado);
    return lectura::leer([id](Session& sesion) {
        // No ORDER BY here: callers cannot count on any order of the rows.
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.id_empleado = ?");
        s.bind(1, id);
        return todos(s);
    });
}

std::shared_ptr<RegistroAsistenciaLocal> RegistroAsistenciaLocalDAO::obtenerRegistroAsistenciaLocal(int64_t id) {
    return lectura::leer([id](Session& sesion) -> std::shared_ptr<RegistroAsistenciaLocal> {
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.id_registro_asistencia_local = ?");
        s.bind(1, id);
        mapeo::Empleados empleados;
        return s.step() ? mapeo::leerRegistro(s, 0, empleados) : nullptr;
    });
}

std::optional<Lista> RegistroAsistenciaLocalDAO::obtenerRegistrosPendientes() {
    // An empty list means that no record is pending; nothing means that the read failed.
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.pendiente = 1");
        return std::optional<Lista>(todos(s));
    });
}

std::optional<Lista> RegistroAsistenciaLocalDAO::obtenerRegistrosEnviados() {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [](Session& sesion) {
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.pendiente = 0");
        return std::optional<Lista>(todos(s));
    });
}

std::optional<Lista> RegistroAsistenciaLocalDAO::obtenerRegistrosPorStamp(int64_t desde, int64_t hasta) {
    return lectura::conCualquierFallo<std::optional<Lista>>(std::nullopt, [=](Session& sesion) {
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.stamp BETWEEN ? AND ?");
        s.bind(1, desde).bind(2, hasta);
        return std::optional<Lista>(todos(s));
    });
}

std::shared_ptr<RegistroAsistenciaLocal> RegistroAsistenciaLocalDAO::obtenerUltimoRegistroAsistenciaLocal(
    const std::shared_ptr<Empleado>& empleado) {
    const int64_t id = lectura::idDe(empleado);
    return lectura::leer([id](Session& sesion) -> std::shared_ptr<RegistroAsistenciaLocal> {
        // The index on (employee, date-time) reaches the newest row directly.
        Statement s = sesion.prepare(SELECT_REGISTRO "WHERE r.id_empleado = ?" NUEVOS_PRIMERO " LIMIT 1");
        s.bind(1, id);
        mapeo::Empleados empleados;
        return s.step() ? mapeo::leerRegistro(s, 0, empleados) : nullptr;
    });
}
