#include "persistence/Mapeo.h"

#include <stdexcept>

#include "util/DatabaseError.h"

namespace mapeo {

std::shared_ptr<Empleado> Empleados::leer(const Statement& fila, int desde) {
    const auto id = fila.optInt64(desde);
    if (!id) return nullptr;
    auto& visto = m_vistos[*id];
    if (!visto) visto = leerEmpleado(fila, desde);
    return visto;
}

std::shared_ptr<Empleado> leerEmpleado(const Statement& fila, int c) {
    if (fila.isNull(c)) return nullptr;
    auto e = std::make_shared<Empleado>();
    e->setIdEmpleado(fila.int64(c));
    e->setRut(fila.optText(c + 1));
    e->setCodigo(static_cast<int32_t>(fila.int64(c + 2)));
    e->setClaveRegistro(fila.optText(c + 3));
    e->setNombres(fila.optText(c + 4));
    e->setApellidos(fila.optText(c + 5));
    e->setAdministradorReloj(fila.boolean(c + 6));
    e->setOpstamp(fila.optInt64(c + 7));
    e->setPendiente(fila.boolean(c + 8));
    e->setUsaClave(fila.boolean(c + 9));
    e->setNuevo(fila.boolean(c + 10));
    e->setIsRut(fila.boolean(c + 11));
    return e;
}

std::shared_ptr<HuellaDigital> leerHuella(const Statement& fila, int c, Empleados& empleados) {
    auto h = std::make_shared<HuellaDigital>();
    h->setIdHuellaDigital(fila.int64(c));
    h->setNumero(static_cast<int32_t>(fila.int64(c + 1)));
    h->setSize(static_cast<int32_t>(fila.int64(c + 2)));
    h->setTemplateByte(fila.blob(c + 3));
    h->setTemplateStr(fila.optText(c + 4));
    h->setOpstamp(fila.optInt64(c + 5));
    h->setPendiente(fila.boolean(c + 6));
    h->setEmpleado(empleados.leer(fila, c + kColumnasHuella));
    return h;
}

std::shared_ptr<RegistroAsistenciaLocal> leerRegistro(const Statement& fila, int c, Empleados& empleados) {
    auto r = std::make_shared<RegistroAsistenciaLocal>();
    r->setIdRegistroAsistenciaLocal(fila.int64(c));
    r->setFechaHora(fila.optDateTime(c + 1));
    r->setStamp(fila.optInt64(c + 2));
    r->setPendiente(fila.boolean(c + 3));
    r->setTipo(fila.optInt32(c + 4));
    r->setEmpleado(empleados.leer(fila, c + kColumnasRegistro));
    return r;
}

std::shared_ptr<Pais> leerPais(const Statement& fila, int c) {
    if (fila.isNull(c)) return nullptr;
    auto p = std::make_shared<Pais>();
    p->setIdPais(fila.int64(c));
    p->setNombre(fila.optText(c + 1));
    p->setIdentificador(fila.optText(c + 2));
    return p;
}

std::shared_ptr<SystemData> leerSystemData(const Statement& fila, int c) {
    auto s = std::make_shared<SystemData>();
    s->setIdSystemData(fila.int64(c));
    s->setStamp(fila.optInt64(c + 1));
    s->setOpStamp(fila.optInt64(c + 2));
    s->setDelay(fila.optInt32(c + 3));
    s->setTimeZone(fila.optInt32(c + 4));
    s->setUsaMayus(fila.boolean(c + 5));
    s->setSerialNumber(fila.optText(c + 6));
    s->setInicioOffline(fila.boolean(c + 7));
    s->setPais(leerPais(fila, c + kColumnasSystemData));
    return s;
}

std::shared_ptr<EstadoAutomaticoRegistro> leerEstado(const Statement& fila, int c) {
    auto a = std::make_shared<EstadoAutomaticoRegistro>();
    a->setIdEstadoAutomaticoRegistro(fila.int64(c));
    a->setTipo(fila.optInt32(c + 1));
    a->setDia(fila.optInt32(c + 2));
    a->setPeriodo1(fila.optDateTime(c + 3));
    a->setPeriodo2(fila.optDateTime(c + 4));
    a->setPeriodo3(fila.optDateTime(c + 5));
    a->setActivado(fila.optBoolean(c + 6));
    return a;
}

std::shared_ptr<Adms> leerAdms(const Statement& fila, int c) {
    auto d = std::make_shared<Adms>();
    d->setIdAdms(fila.int64(c));
    d->setDireccion(fila.optText(c + 1));
    d->setPuerto(fila.optInt64(c + 2));
    return d;
}

std::shared_ptr<FichajeDuplicado> leerFichaje(const Statement& fila, int c) {
    auto f = std::make_shared<FichajeDuplicado>();
    f->setIdFichajeDuplicado(fila.int64(c));
    f->setTiempo(static_cast<int32_t>(fila.int64(c + 1)));
    return f;
}

namespace {

// The id a reference stores: NULL for no object; an object that was never stored cannot be
// referred to.
template <class T, class F>
std::optional<int64_t> referencia(const std::shared_ptr<T>& objeto, F id, const char* que) {
    if (!objeto) return std::nullopt;
    const auto valor = ((*objeto).*id)();
    if (!valor) throw DatabaseError(QStringLiteral("Referencia a un %1 que no está guardado").arg(QLatin1String(que)));
    return valor;
}

std::optional<int64_t> idEmpleado(const std::shared_ptr<Empleado>& e) {
    return referencia(e, &Empleado::getIdEmpleado, "empleado");
}

// Binds every stored column of the entity from index 1 on and returns the next free index.
int bindEmpleado(Statement& s, const Empleado& e) {
    s.bind(1, e.getRut())
        .bind(2, e.getCodigo())
        .bind(3, e.getClaveRegistro())
        .bind(4, e.getNombres())
        .bind(5, e.getApellidos())
        .bind(6, e.isAdministradorReloj())
        .bind(7, e.getOpstamp())
        .bind(8, e.isPendiente())
        .bind(9, e.isUsaClave())
        .bind(10, e.isNuevo())
        .bind(11, e.isRut());
    return 12;
}

int bindHuella(Statement& s, const HuellaDigital& h) {
    s.bind(1, idEmpleado(h.getEmpleado()))
        .bind(2, h.getNumero())
        .bind(3, h.getSize())
        .bind(4, h.getTemplateByte())
        .bind(5, h.getTemplateStr())
        .bind(6, h.getOpstamp())
        .bind(7, h.isPendiente());
    return 8;
}

int bindRegistro(Statement& s, const RegistroAsistenciaLocal& r) {
    s.bind(1, idEmpleado(r.getEmpleado()))
        .bind(2, r.getFechaHora())
        .bind(3, r.getStamp())
        .bind(4, r.isPendiente())
        .bind(5, r.getTipo());
    return 6;
}

int bindSystemData(Statement& s, const SystemData& d) {
    s.bind(1, d.getStamp())
        .bind(2, d.getOpStamp())
        .bind(3, d.getDelay())
        .bind(4, d.getTimeZone())
        .bind(5, d.isUsaMayus())
        .bind(6, referencia(d.getPais(), &Pais::getIdPais, "país"))
        .bind(7, d.getSerialNumber())
        .bind(8, d.isInicioOffline());
    return 9;
}

int bindEstado(Statement& s, const EstadoAutomaticoRegistro& a) {
    s.bind(1, a.getTipo())
        .bind(2, a.getDia())
        .bind(3, a.getPeriodo1())
        .bind(4, a.getPeriodo2())
        .bind(5, a.getPeriodo3())
        .bind(6, a.getActivado());
    return 7;
}

int bindAdms(Statement& s, const Adms& d) {
    s.bind(1, d.getDireccion()).bind(2, d.getPuerto());
    return 3;
}

int bindFichaje(Statement& s, const FichajeDuplicado& f) {
    s.bind(1, f.getTiempo());
    return 2;
}

int bindPais(Statement& s, const Pais& p) {
    s.bind(1, p.getNombre()).bind(2, p.getIdentificador());
    return 3;
}

// The SQL of one table and the way its entity binds, looked up by the entity's type.
struct Tabla {
    const char* insertar;
    const char* actualizar;  // the id is the last parameter
    const char* borrar;
};

const Tabla kEmpleado{
    "INSERT INTO empleado (rut, codigo, clave_registro, nombres, apellidos, administrador_reloj, opstamp, "
    "pendiente, usa_clave, nuevo, isRut) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE empleado SET rut = ?, codigo = ?, clave_registro = ?, nombres = ?, apellidos = ?, "
    "administrador_reloj = ?, opstamp = ?, pendiente = ?, usa_clave = ?, nuevo = ?, isRut = ? "
    "WHERE id_empleado = ?",
    "DELETE FROM empleado WHERE id_empleado = ?"};
const Tabla kHuella{
    "INSERT INTO huella_digital (id_empleado, numero, size, templateByte, templateStr, opstamp, pendiente) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)",
    "UPDATE huella_digital SET id_empleado = ?, numero = ?, size = ?, templateByte = ?, templateStr = ?, "
    "opstamp = ?, pendiente = ? WHERE id_huella_digital = ?",
    "DELETE FROM huella_digital WHERE id_huella_digital = ?"};
const Tabla kRegistro{
    "INSERT INTO registro_asistencia_local (id_empleado, fecha_hora, stamp, pendiente, tipo) "
    "VALUES (?, ?, ?, ?, ?)",
    "UPDATE registro_asistencia_local SET id_empleado = ?, fecha_hora = ?, stamp = ?, pendiente = ?, tipo = ? "
    "WHERE id_registro_asistencia_local = ?",
    "DELETE FROM registro_asistencia_local WHERE id_registro_asistencia_local = ?"};
const Tabla kSystemData{
    "INSERT INTO system_data (stamp, opStamp, delay, timeZone, usa_mayus, id_pais, serial_number, "
    "inicioOffline) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE system_data SET stamp = ?, opStamp = ?, delay = ?, timeZone = ?, usa_mayus = ?, id_pais = ?, "
    "serial_number = ?, inicioOffline = ? WHERE id_system_data = ?",
    "DELETE FROM system_data WHERE id_system_data = ?"};
const Tabla kEstado{
    "INSERT INTO estado_automatico_registro (tipo, dia, periodo_1, periodo_2, periodo_3, activado) "
    "VALUES (?, ?, ?, ?, ?, ?)",
    "UPDATE estado_automatico_registro SET tipo = ?, dia = ?, periodo_1 = ?, periodo_2 = ?, periodo_3 = ?, "
    "activado = ? WHERE id_estado_automatico_registro = ?",
    "DELETE FROM estado_automatico_registro WHERE id_estado_automatico_registro = ?"};
const Tabla kAdms{"INSERT INTO adms (direccion, puerto) VALUES (?, ?)",
                  "UPDATE adms SET direccion = ?, puerto = ? WHERE id_adms = ?",
                  "DELETE FROM adms WHERE id_adms = ?"};
const Tabla kFichaje{"INSERT INTO fichaje_duplicado (tiempo) VALUES (?)",
                     "UPDATE fichaje_duplicado SET tiempo = ? WHERE id_fichaje_duplicado = ?",
                     "DELETE FROM fichaje_duplicado WHERE id_fichaje_duplicado = ?"};
const Tabla kPais{"INSERT INTO pais (nombre, identificador) VALUES (?, ?)",
                  "UPDATE pais SET nombre = ?, identificador = ? WHERE id_pais = ?",
                  "DELETE FROM pais WHERE id_pais = ?"};

enum class Operacion { insertar, actualizar, borrar };

template <class T, class B>
bool intentar(Session& sesion, const Entidad& entidad, const Tabla& tabla, B bindCampos,
              std::optional<int64_t> (T::*id)() const, Operacion op, int64_t& nuevoId) {
    const T* e = dynamic_cast<const T*>(&entidad);
    if (!e) return false;
    if (op == Operacion::insertar) {
        Statement s = sesion.prepare(tabla.insertar);
        bindCampos(s, *e);
        s.run();
        nuevoId = sesion.lastInsertId();
        return true;
    }
    const auto valorId = (e->*id)();
    if (!valorId) throw DatabaseError(QStringLiteral("La entidad no está guardada: no tiene id"));
    if (op == Operacion::actualizar) {
        Statement s = sesion.prepare(tabla.actualizar);
        const int siguiente = bindCampos(s, *e);
        s.bind(siguiente, *valorId);
        s.run();
    } else {
        Statement s = sesion.prepare(tabla.borrar);
        s.bind(1, *valorId);
        s.run();
    }
    if (sesion.changes() != 1) throw DatabaseError(QStringLiteral("La fila ya no existe en la base de datos"));
    return true;
}

int64_t aplicar(Session& sesion, const Entidad& entidad, Operacion op) {
    int64_t nuevoId = 0;
    if (intentar<Empleado>(sesion, entidad, kEmpleado, bindEmpleado, &Empleado::getIdEmpleado, op, nuevoId) ||
        intentar<HuellaDigital>(sesion, entidad, kHuella, bindHuella, &HuellaDigital::getIdHuellaDigital, op,
                                nuevoId) ||
        intentar<RegistroAsistenciaLocal>(sesion, entidad, kRegistro, bindRegistro,
                                          &RegistroAsistenciaLocal::getIdRegistroAsistenciaLocal, op, nuevoId) ||
        intentar<SystemData>(sesion, entidad, kSystemData, bindSystemData, &SystemData::getIdSystemData, op,
                             nuevoId) ||
        intentar<EstadoAutomaticoRegistro>(sesion, entidad, kEstado, bindEstado,
                                           &EstadoAutomaticoRegistro::getIdEstadoAutomaticoRegistro, op, nuevoId) ||
        intentar<Adms>(sesion, entidad, kAdms, bindAdms, &Adms::getIdAdms, op, nuevoId) ||
        intentar<FichajeDuplicado>(sesion, entidad, kFichaje, bindFichaje,
                                   &FichajeDuplicado::getIdFichajeDuplicado, op, nuevoId) ||
        intentar<Pais>(sesion, entidad, kPais, bindPais, &Pais::getIdPais, op, nuevoId)) {
        return nuevoId;
    }
    throw std::invalid_argument("Entidad de un tipo que no se guarda en la base de datos");
}

}  // namespace

int64_t insertar(Session& sesion, const Entidad& entidad) { return aplicar(sesion, entidad, Operacion::insertar); }

void actualizar(Session& sesion, const Entidad& entidad) { aplicar(sesion, entidad, Operacion::actualizar); }

void borrar(Session& sesion, const Entidad& entidad) { aplicar(sesion, entidad, Operacion::borrar); }

void asignarId(Entidad& entidad, int64_t id) {
    if (auto* e = dynamic_cast<Empleado*>(&entidad)) return e->setIdEmpleado(id);
    if (auto* e = dynamic_cast<HuellaDigital*>(&entidad)) return e->setIdHuellaDigital(id);
    if (auto* e = dynamic_cast<RegistroAsistenciaLocal*>(&entidad)) return e->setIdRegistroAsistenciaLocal(id);
    if (auto* e = dynamic_cast<SystemData*>(&entidad)) return e->setIdSystemData(id);
    if (auto* e = dynamic_cast<EstadoAutomaticoRegistro*>(&entidad)) return e->setIdEstadoAutomaticoRegistro(id);
    if (auto* e = dynamic_cast<Adms*>(&entidad)) return e->setIdAdms(id);
    if (auto* e = dynamic_cast<FichajeDuplicado*>(&entidad)) return e->setIdFichajeDuplicado(id);
    if (auto* e = dynamic_cast<Pais*>(&entidad)) return e->setIdPais(id);
}

}  // namespace mapeo
