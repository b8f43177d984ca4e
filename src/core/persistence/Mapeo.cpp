/*
 * Translates between database rows and entity objects, in both directions. The row readers build
 * an object from consecutive columns beginning at a given position, so each depends on the column
 * order of the SELECT that feeds it. For writing, describir turns an entity into a table name, an
 * id and a list of column values, from which insertar, actualizar and borrar build their SQL:
 * names go into the text, values only through placeholders. The writing functions use the caller's
 * session and leave the commit to the caller. idDe and asignarId reach an entity's id when only
 * the base type is known.
 */
#include "persistence/Mapeo.h"

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "util/DatabaseError.h"

namespace mapeo {

// Gives the same Empleado object for every row with the same employee id, building it from the
// first such row; the employee columns of later rows are not read again. A NULL id, as a LEFT JOIN
// yields without a match, gives null and leaves no entry.
std::shared_ptr<Empleado> Empleados::leer(const Statement& fila, int desde) {
    const auto id = fila.optInt64(desde);
    if (!id) return nullptr;
    // The lookup adds a null entry for an id not seen before, and the reference lets the next line
    // fill that entry in place.
    auto& visto = m_vistos[*id];
    if (!visto) visto = leerEmpleado(fila, desde);
    return visto;
}

// Reads the twelve columns from c to c + 11 into a new object on each call; sharing between rows
// is the work of Empleados. A new column needs its place here, in the SELECT's column list and in
// describir.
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
    // The employee's columns begin right after the fingerprint's own, so kColumnasHuella must
    // change together with the fingerprint column list, or every employee field would be read from
    // a wrong column.
    h->setEmpleado(empleados.leer(fila, c + kColumnasHuella));
    return h;
}

// The id is read without a null check because the record's table stands on the left of the join,
// so each row has one. Only the employee part can be missing.
std::shared_ptr<RegistroAsistenciaLocal> leerRegistro(const Statement& fila, int c, Empleados& empleados) {
    auto r = std::make_shared<RegistroAsistenciaLocal>();
    r->setIdRegistroAsistenciaLocal(fila.int64(c));
    r->setFechaHora(fila.optDateTime(c + 1));
    r->setStamp(fila.optInt64(c + 2));
    r->setPendiente(fila.boolean(c + 3));
    r->setTipo(fila.optInt32(c + 4));
    // The record's own values take c to c + 4; the employee id is looked for at c +
    // kColumnasRegistro.
    r->setEmpleado(empleados.leer(fila, c + kColumnasRegistro));
    return r;
}

std::shared_ptr<Pais> leerPais(const Statement& fila, int c) {
    // A NULL id means that the LEFT JOIN found no country, so the other columns hold nothing to
    // read.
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
    // The country follows the settings columns. It is built anew for each row, with no sharing
    // between rows.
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
    // Read as an optional, so that NULL stays apart from false, and describir writes it back as
    // NULL.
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

std::shared_ptr<AsientoComando> leerAsiento(const Statement& fila, int c) {
    auto a = std::make_shared<AsientoComando>();
    a->setIdAsientoComando(fila.int64(c));
    a->setIdComando(static_cast<int32_t>(fila.int64(c + 1)));
    // The entity's command has no absent state here: NULL becomes an empty text. If such an entity
    // is later updated, mismoValor finds text against a stored NULL, and the column is written.
    a->setComando(fila.optText(c + 2).value_or(QString()));
    a->setEjecutado(fila.boolean(c + 3));
    a->setRespuesta(fila.optText(c + 4));
    return a;
}

std::shared_ptr<EliminacionPendiente> leerEliminacion(const Statement& fila, int c) {
    auto x = std::make_shared<EliminacionPendiente>();
    x->setIdEliminacionPendiente(fila.int64(c));
    x->setCodigo(static_cast<int32_t>(fila.int64(c + 1)));
    x->setSoloHuellas(fila.boolean(c + 2));
    return x;
}

namespace {

// One stored value: NULL, an integer, a text or bytes.
using Valor = std::variant<std::monostate, int64_t, QString, QByteArray>;

// The name is a literal from describir that goes into the SQL as it stands, so it must be spelled
// as a column of the table.
struct Columna {
    const char* nombre;
    Valor valor;
};

// What an entity stores: its table, its id and every stored column but the id.
struct Fila {
    const char* tabla;
    const char* columnaId;
    std::optional<int64_t> id;
    // The order matters: it fixes the placeholder numbers of an INSERT and the result positions of
    // the SELECT in actualizar.
    std::vector<Columna> columnas;
};

// Booleans are stored as the integers 1 and 0, so mismoValor needs no case of its own for them.
Valor valor(bool v) { return int64_t{v ? 1 : 0}; }
Valor valor(int32_t v) { return int64_t{v}; }
Valor valor(const QByteArray& v) { return v; }
// A default Valor holds std::monostate, which is bound as NULL. A present 0 stays the integer 0,
// so absent and zero remain different in the database.
Valor valor(const std::optional<int64_t>& v) { return v ? Valor(*v) : Valor(); }
Valor valor(const std::optional<int32_t>& v) { return v ? Valor(int64_t{*v}) : Valor(); }
Valor valor(const std::optional<bool>& v) { return v ? valor(*v) : Valor(); }
Valor valor(const std::optional<QString>& v) { return v ? Valor(*v) : Valor(); }
Valor valor(const std::optional<QDateTime>& v) {
    // Stored as milliseconds since the epoch: one second past 1970-01-01 00:00 UTC gives 1000. An
    // invalid date-time has no meaningful number and becomes NULL.
    return v && v->isValid() ? Valor(static_cast<int64_t>(v->toMSecsSinceEpoch())) : Valor();
}

// The id a reference stores: NULL for no object; an object that was never stored cannot be
// referred to.
template <class T, class F>
Valor referencia(const std::shared_ptr<T>& objeto, F id, const char* que) {
    if (!objeto) return Valor();
    // The getter comes in as a member pointer, so one template serves both employee and country
    // references.
    const auto v = ((*objeto).*id)();
    if (!v) throw DatabaseError(QStringLiteral("Referencia a un %1 que no está guardado").arg(QString::fromUtf8(que)));
    return *v;
}

// The one place that lists what is stored for each entity type. It finds the type by trying the
// casts in turn and copies the values, so later changes to the entity do not reach the result. An
// entity that refers to an object without id makes it throw, before its caller has run any SQL.
Fila describir(const Entidad& entidad) {
    if (auto* e = dynamic_cast<const Empleado*>(&entidad)) {
        return {"empleado",
                "id_empleado",
                e->getIdEmpleado(),
                {{"rut", valor(e->getRut())},
                 {"codigo", valor(e->getCodigo())},
                 {"clave_registro", valor(e->getClaveRegistro())},
                 {"nombres", valor(e->getNombres())},
                 {"apellidos", valor(e->getApellidos())},
                 {"administrador_reloj", valor(e->isAdministradorReloj())},
                 {"opstamp", valor(e->getOpstamp())},
                 {"pendiente", valor(e->isPendiente())},
                 {"usa_clave", valor(e->isUsaClave())},
                 {"nuevo", valor(e->isNuevo())},
                 {"isRut", valor(e->isRut())}}};
    }
    if (auto* h = dynamic_cast<const HuellaDigital*>(&entidad)) {
        return {"huella_digital",
                "id_huella_digital",
                h->getIdHuellaDigital(),
                {{"id_empleado", referencia(h->getEmpleado(), &Empleado::getIdEmpleado, "empleado")},
                 {"numero", valor(h->getNumero())},
                 {"size", valor(h->getSize())},
                 {"templateByte", valor(h->getTemplateByte())},
                 {"templateStr", valor(h->getTemplateStr())},
                 {"opstamp", valor(h->getOpstamp())},
                 {"pendiente", valor(h->isPendiente())}}};
    }
    if (auto* r = dynamic_cast<const RegistroAsistenciaLocal*>(&entidad)) {
        return {"registro_asistencia_local",
                "id_registro_asistencia_local",
                r->getIdRegistroAsistenciaLocal(),
                {{"id_empleado", referencia(r->getEmpleado(), &Empleado::getIdEmpleado, "empleado")},
                 {"fecha_hora", valor(r->getFechaHora())},
                 {"stamp", valor(r->getStamp())},
                 {"pendiente", valor(r->isPendiente())},
                 {"tipo", valor(r->getTipo())}}};
    }
    if (auto* d = dynamic_cast<const SystemData*>(&entidad)) {
        return {"system_data",
                "id_system_data",
                d->getIdSystemData(),
                {{"stamp", valor(d->getStamp())},
                 {"opStamp", valor(d->getOpStamp())},
                 {"delay", valor(d->getDelay())},
                 {"timeZone", valor(d->getTimeZone())},
                 {"usa_mayus", valor(d->isUsaMayus())},
                 {"id_pais", referencia(d->getPais(), &Pais::getIdPais, "país")},
                 {"serial_number", valor(d->getSerialNumber())},
                 {"inicioOffline", valor(d->isInicioOffline())}}};
    }
    if (auto* a = dynamic_cast<const EstadoAutomaticoRegistro*>(&entidad)) {
        return {"estado_automatico_registro",
                "id_estado_automatico_registro",
                a->getIdEstadoAutomaticoRegistro(),
                {{"tipo", valor(a->getTipo())},
                 {"dia", valor(a->getDia())},
                 {"periodo_1", valor(a->getPeriodo1())},
                 {"periodo_2", valor(a->getPeriodo2())},
                 {"periodo_3", valor(a->getPeriodo3())},
                 {"activado", valor(a->getActivado())}}};
    }
    if (auto* d = dynamic_cast<const Adms*>(&entidad)) {
        return {"adms",
                "id_adms",
                d->getIdAdms(),
                {{"direccion", valor(d->getDireccion())}, {"puerto", valor(d->getPuerto())}}};
    }
    if (auto* f = dynamic_cast<const FichajeDuplicado*>(&entidad)) {
        return {"fichaje_duplicado", "id_fichaje_duplicado", f->getIdFichajeDuplicado(),
                {{"tiempo", valor(f->getTiempo())}}};
    }
    if (auto* a = dynamic_cast<const AsientoComando*>(&entidad)) {
        return {"asiento_comando",
                "id_asiento_comando",
                a->getIdAsientoComando(),
                {{"id_comando", valor(a->getIdComando())},
                 {"comando", Valor(a->getComando())},
                 {"ejecutado", valor(a->isEjecutado())},
                 {"respuesta", valor(a->getRespuesta())}}};
    }
    if (auto* p = dynamic_cast<const Pais*>(&entidad)) {
        return {"pais",
                "id_pais",
                p->getIdPais(),
                {{"nombre", valor(p->getNombre())}, {"identificador", valor(p->getIdentificador())}}};
    }
    if (auto* x = dynamic_cast<const EliminacionPendiente*>(&entidad)) {
        return {"eliminacion_pendiente",
                "id_eliminacion_pendiente",
                x->getIdEliminacionPendiente(),
                {{"codigo", valor(x->getCodigo())}, {"solo_huellas", valor(x->isSoloHuellas())}}};
    }
    // A new entity type ends here until it gets a branch above. It also needs one in idDe and
    // asignarId, which do not throw for an unknown type.
    throw std::invalid_argument("Entidad de un tipo que no se guarda en la base de datos");
}

void bindValor(Statement& s, int indice, const Valor& v) {
    std::visit(
        [&](const auto& x) {
            // Decided at compile time, because the other branch would need a bind for
            // std::monostate.
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
                s.bindNull(indice);
            } else {
                s.bind(indice, x);
            }
        },
        v);
}

// Compares the type as well as the value, so a column that holds the text "5" differs from the
// integer 5 and gets rewritten as an integer.
bool mismoValor(const Statement& fila, int columna, const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return fila.isNull(columna);
    // The value is not NULL at this point, so a stored NULL is a difference, even against 0 or an
    // empty text.
    if (fila.isNull(columna)) return false;
    if (auto* i = std::get_if<int64_t>(&v)) return fila.isInteger(columna) && fila.int64(columna) == *i;
    if (auto* t = std::get_if<QString>(&v)) return fila.isText(columna) && fila.optText(columna) == *t;
    return fila.isBlob(columna) && fila.blob(columna) == std::get<QByteArray>(v);
}

int64_t idGuardado(const Fila& f) {
    if (!f.id) throw DatabaseError(QStringLiteral("La entidad no está guardada: no tiene id"));
    return *f.id;
}

}  // namespace

int64_t insertar(Session& sesion, const Entidad& entidad) {
    // The database assigns the id, also to an object that had one: "save" always adds a row.
    const Fila f = describir(entidad);
    // For a Pais this builds "INSERT INTO pais (nombre, identificador) VALUES (?, ?)". The id
    // column is left out, so the database chooses it.
    std::string sql = std::string("INSERT INTO ") + f.tabla + " (";
    std::string marcas;
    for (size_t i = 0; i < f.columnas.size(); ++i) {
        sql += (i ? ", " : "");
        sql += f.columnas[i].nombre;
        marcas += (i ? ", ?" : "?");
    }
    sql += ") VALUES (" + marcas + ")";
    Statement s = sesion.prepare(sql.c_str());
    // Placeholders count from 1 and the vector from 0, hence i + 1.
    for (size_t i = 0; i < f.columnas.size(); ++i) bindValor(s, static_cast<int>(i + 1), f.columnas[i].valor);
    s.run();
    // The new id is only returned: the entity is const and keeps the id it had, or none.
    return sesion.lastInsertId();
}

// Compares the stored row with the entity and updates just the columns that differ. An entity
// without id, or one whose row is gone, throws DatabaseError.
void actualizar(Session& sesion, const Entidad& entidad) {
    const Fila f = describir(entidad);
    const int64_t id = idGuardado(f);
    // Only the columns whose value differs are written: unchanged indexed columns then cost
    // no index pages, which keeps each durable commit small.
    std::string lectura = "SELECT ";
    for (size_t i = 0; i < f.columnas.size(); ++i) {
        lectura += (i ? ", " : "");
        lectura += f.columnas[i].nombre;
    }
    lectura += std::string(" FROM ") + f.tabla + " WHERE " + f.columnaId + " = ?";
    // Points into f.columnas, which is const and outlives this vector, so the pointers stay valid
    // until the values are bound.
    std::vector<const Columna*> cambiadas;
    {
        Statement actual = sesion.prepare(lectura.c_str());
        actual.bind(1, id);
        // A vanished row is reported even when there would have been nothing to change.
        if (!actual.step()) throw DatabaseError(QStringLiteral("La fila ya no existe en la base de datos"));
        for (size_t i = 0; i < f.columnas.size(); ++i) {
            // Result column i belongs to f.columnas[i], because the SELECT above was built in that
            // same order.
            if (!mismoValor(actual, static_cast<int>(i), f.columnas[i].valor)) cambiadas.push_back(&f.columnas[i]);
        }
    }
    if (cambiadas.empty()) return;
    std::string sql = std::string("UPDATE ") + f.tabla + " SET ";
    for (size_t i = 0; i < cambiadas.size(); ++i) {
        sql += (i ? ", " : "");
        sql += cambiadas[i]->nombre;
        sql += " = ?";
    }
    sql += std::string(" WHERE ") + f.columnaId + " = ?";
    Statement s = sesion.prepare(sql.c_str());
    // With only pendiente changed in an attendance record, the text is "UPDATE
    // registro_asistencia_local SET pendiente = ? WHERE id_registro_asistencia_local = ?": the
    // value goes to 1 and the id to 2, where the counter stands after the loop.
    int indice = 1;
    for (const Columna* c : cambiadas) bindValor(s, indice++, c->valor);
    s.bind(indice, id);
    s.run();
    if (sesion.changes() != 1) throw DatabaseError(QStringLiteral("La fila ya no existe en la base de datos"));
}

// Needs only the table and the id, but takes them from describir, so an entity that refers to an
// unsaved object throws here too.
void borrar(Session& sesion, const Entidad& entidad) {
    const Fila f = describir(entidad);
    const int64_t id = idGuardado(f);
    const std::string sql = std::string("DELETE FROM ") + f.tabla + " WHERE " + f.columnaId + " = ?";
    Statement s = sesion.prepare(sql.c_str());
    s.bind(1, id);
    s.run();
    // The DELETE itself succeeds when no row matches; the count of changed rows is what reveals
    // it.
    if (sesion.changes() != 1) throw DatabaseError(QStringLiteral("La fila ya no existe en la base de datos"));
}

// Passes an employee's two name columns through the callback and stores the results, leaving the
// other columns alone. The callback receives an empty optional for a NULL column and runs once for
// each column.
void reescribirNombres(Session& sesion, int64_t idEmpleado,
                       const std::function<QString(const std::optional<QString>&)>& reescribir) {
    // Kept outside the block below, so that the texts outlive the SELECT statement, which ends
    // before the callback runs.
    std::optional<QString> nombres;
    std::optional<QString> apellidos;
    {
        Statement actual = sesion.prepare("SELECT nombres, apellidos FROM empleado WHERE id_empleado = ?");
        actual.bind(1, idEmpleado);
        if (!actual.step()) throw DatabaseError(QStringLiteral("La fila ya no existe en la base de datos"));
        nombres = actual.optText(0);
        apellidos = actual.optText(1);
    }
    const QString nuevosNombres = reescribir(nombres);
    const QString nuevosApellidos = reescribir(apellidos);
    // An empty optional never equals a QString, so a NULL in either column always leads to the
    // UPDATE, whatever the callback returned.
    if (nombres == nuevosNombres && apellidos == nuevosApellidos) return;
    Statement s = sesion.prepare("UPDATE empleado SET nombres = ?, apellidos = ? WHERE id_empleado = ?");
    s.bind(1, nuevosNombres).bind(2, nuevosApellidos).bind(3, idEmpleado);
    s.run();
}

std::optional<int64_t> idDe(const Entidad& entidad) {
    // Not through describir: that needs every referred entity saved.
    if (auto* e = dynamic_cast<const Empleado*>(&entidad)) return e->getIdEmpleado();
    if (auto* e = dynamic_cast<const HuellaDigital*>(&entidad)) return e->getIdHuellaDigital();
    if (auto* e = dynamic_cast<const RegistroAsistenciaLocal*>(&entidad))
        return e->getIdRegistroAsistenciaLocal();
    if (auto* e = dynamic_cast<const SystemData*>(&entidad)) return e->getIdSystemData();
    if (auto* e = dynamic_cast<const EstadoAutomaticoRegistro*>(&entidad))
        return e->getIdEstadoAutomaticoRegistro();
    if (auto* e = dynamic_cast<const Adms*>(&entidad)) return e->getIdAdms();
    if (auto* e = dynamic_cast<const FichajeDuplicado*>(&entidad)) return e->getIdFichajeDuplicado();
    if (auto* e = dynamic_cast<const Pais*>(&entidad)) return e->getIdPais();
    if (auto* e = dynamic_cast<const AsientoComando*>(&entidad)) return e->getIdAsientoComando();
    if (auto* e = dynamic_cast<const EliminacionPendiente*>(&entidad)) return e->getIdEliminacionPendiente();
    // Nothing can therefore mean two things: a known entity that was not saved yet, or a type
    // without a branch here.
    return std::nullopt;
}

// Overwrites the id in the object only, without touching the database; an empty optional clears
// it. A type without a branch is left unchanged, with no error.
void asignarId(Entidad& entidad, std::optional<int64_t> id) {
    if (auto* e = dynamic_cast<Empleado*>(&entidad)) return e->setIdEmpleado(id);
    if (auto* e = dynamic_cast<HuellaDigital*>(&entidad)) return e->setIdHuellaDigital(id);
    if (auto* e = dynamic_cast<RegistroAsistenciaLocal*>(&entidad)) return e->setIdRegistroAsistenciaLocal(id);
    if (auto* e = dynamic_cast<SystemData*>(&entidad)) return e->setIdSystemData(id);
    if (auto* e = dynamic_cast<EstadoAutomaticoRegistro*>(&entidad)) return e->setIdEstadoAutomaticoRegistro(id);
    if (auto* e = dynamic_cast<Adms*>(&entidad)) return e->setIdAdms(id);
    if (auto* e = dynamic_cast<FichajeDuplicado*>(&entidad)) return e->setIdFichajeDuplicado(id);
    if (auto* e = dynamic_cast<Pais*>(&entidad)) return e->setIdPais(id);
    if (auto* e = dynamic_cast<AsientoComando*>(&entidad)) return e->setIdAsientoComando(id);
    if (auto* e = dynamic_cast<EliminacionPendiente*>(&entidad)) return e->setIdEliminacionPendiente(id);
}

}  // namespace mapeo
