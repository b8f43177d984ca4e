#pragma once

#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bean/Adms.h"
#include "bean/AsientoComando.h"
#include "bean/EliminacionPendiente.h"
#include "bean/Empleado.h"
#include "bean/Entidad.h"
#include "bean/EstadoAutomaticoRegistro.h"
#include "bean/FichajeDuplicado.h"
#include "bean/HuellaDigital.h"
#include "bean/Pais.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "bean/SystemData.h"
#include "util/SessionFactory.h"

// How the entities map to their tables: the column lists the queries select and the readers
// that turn a row into an entity, and the insert, update and delete of any entity. Only the
// data-access classes and the write executor use it.
namespace mapeo {

// Columns of each table in the order the readers expect them. Queries alias the tables as
// e (empleado), h (huella_digital), r (registro_asistencia_local), s (system_data),
// p (pais), a (estado_automatico_registro), d (adms), f (fichaje_duplicado), c (asiento_comando),
// x (eliminacion_pendiente).
#define MAPEO_COLUMNAS_EMPLEADO                                                                    \
    "e.id_empleado, e.rut, e.codigo, e.clave_registro, e.nombres, e.apellidos, e.administrador_reloj, " \
    "e.opstamp, e.pendiente, e.usa_clave, e.nuevo, e.isRut"
inline constexpr int kColumnasEmpleado = 12;

#define MAPEO_COLUMNAS_HUELLA \
    "h.id_huella_digital, h.numero, h.size, h.templateByte, h.templateStr, h.opstamp, h.pendiente"
inline constexpr int kColumnasHuella = 7;

#define MAPEO_COLUMNAS_REGISTRO "r.id_registro_asistencia_local, r.fecha_hora, r.stamp, r.pendiente, r.tipo"
inline constexpr int kColumnasRegistro = 5;

#define MAPEO_COLUMNAS_SYSTEM_DATA \
    "s.id_system_data, s.stamp, s.opStamp, s.delay, s.timeZone, s.usa_mayus, s.serial_number, s.inicioOffline"
inline constexpr int kColumnasSystemData = 8;

#define MAPEO_COLUMNAS_PAIS "p.id_pais, p.nombre, p.identificador"
inline constexpr int kColumnasPais = 3;

#define MAPEO_COLUMNAS_ESTADO \
    "a.id_estado_automatico_registro, a.tipo, a.dia, a.periodo_1, a.periodo_2, a.periodo_3, a.activado"
inline constexpr int kColumnasEstado = 7;

#define MAPEO_COLUMNAS_ADMS "d.id_adms, d.direccion, d.puerto"
inline constexpr int kColumnasAdms = 3;

#define MAPEO_COLUMNAS_FICHAJE "f.id_fichaje_duplicado, f.tiempo"
inline constexpr int kColumnasFichaje = 2;

#define MAPEO_COLUMNAS_ASIENTO "c.id_asiento_comando, c.id_comando, c.comando, c.ejecutado, c.respuesta"
inline constexpr int kColumnasAsiento = 5;
#define MAPEO_COLUMNAS_ELIMINACION "x.id_eliminacion_pendiente, x.codigo, x.solo_huellas"
inline constexpr int kColumnasEliminacion = 3;

// Employees read by one query share one object per id, as the rows of one session do.
class Empleados {
public:
    // The employee whose columns start at `desde`; null when its id column is NULL.
    std::shared_ptr<Empleado> leer(const Statement& fila, int desde);

private:
    QHash<int64_t, std::shared_ptr<Empleado>> m_vistos;
};

std::shared_ptr<Empleado> leerEmpleado(const Statement& fila, int desde);
// Fingerprint columns at `desde`, employee columns right after them.
std::shared_ptr<HuellaDigital> leerHuella(const Statement& fila, int desde, Empleados& empleados);
// Record columns at `desde`, employee columns right after them.
std::shared_ptr<RegistroAsistenciaLocal> leerRegistro(const Statement& fila, int desde, Empleados& empleados);
// Settings columns at `desde`, country columns right after them.
std::shared_ptr<SystemData> leerSystemData(const Statement& fila, int desde);
std::shared_ptr<Pais> leerPais(const Statement& fila, int desde);
std::shared_ptr<EstadoAutomaticoRegistro> leerEstado(const Statement& fila, int desde);
std::shared_ptr<Adms> leerAdms(const Statement& fila, int desde);
std::shared_ptr<FichajeDuplicado> leerFichaje(const Statement& fila, int desde);
std::shared_ptr<AsientoComando> leerAsiento(const Statement& fila, int desde);
std::shared_ptr<EliminacionPendiente> leerEliminacion(const Statement& fila, int desde);

// Inside an open write transaction. insertar returns the new id and leaves the entity as it
// is; actualizar and borrar throw DatabaseError when the entity has no id or its row is not
// there. An entity of an unknown type throws std::invalid_argument.
int64_t insertar(Session& sesion, const Entidad& entidad);
void actualizar(Session& sesion, const Entidad& entidad);
void borrar(Session& sesion, const Entidad& entidad);
// Sets the employee's names to what `reescribir` makes of their stored values, leaving every
// other column alone; throws DatabaseError when the row is not there.
void reescribirNombres(Session& sesion, int64_t idEmpleado,
                       const std::function<QString(const std::optional<QString>&)>& reescribir);
// The entity's id, and giving it one (a saved entity its new id, or back the one it had).
std::optional<int64_t> idDe(const Entidad& entidad);
void asignarId(Entidad& entidad, std::optional<int64_t> id);

}  // namespace mapeo
