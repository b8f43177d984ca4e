/*
 * Carries out database writes one at a time. The public entry points take the process lock, and
 * their work runs inside enTransaccion, which opens a session, begins an immediate transaction,
 * adds the writes of the thread's current Junto and commits. The mapeo functions write one entity
 * each, while the code here decides when objects receive their new ids. A DatabaseError ends as
 * the caller's failure value: 0, false or nullopt.
 */
#include "persistence/PersistenceExecutor.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "persistence/Mapeo.h"
#include "util/BaseDatosUtil.h"
#include "util/DatabaseError.h"

namespace {

// One write transaction of the program at a time, whatever the thread.
std::mutex& bloqueoEscritura() {
    // The mutex is not recursive: work done under it, including the `reescribir` callback, must
    // not call ejecutar, ejecutarJuntas or actualizarNombres on the same thread.
    static std::mutex m;
    return m;
}

void exigir(const std::shared_ptr<Entidad>& entidad) {
    if (!entidad) throw std::invalid_argument("PersistenceExecutor: entidad nula");
}

// Innermost live Junto of this thread; outer ones are reached through m_anterior. Being
// thread_local, it needs no lock, and another thread's transaction never picks it up.
thread_local PersistenceExecutor::Junto* juntoDelHilo = nullptr;

bool esEscritura(const QString& palabra) {
    return palabra == QLatin1String("save") || palabra == QLatin1String("update") ||
           palabra == QLatin1String("delete");
}

// The writes in order; each saved entity with its new id, given only once committed.
std::vector<std::pair<Entidad*, int64_t>> escribir(Session& s,
                                                   const QList<PersistenceExecutor::Escritura>& escrituras) {
    std::vector<std::pair<Entidad*, int64_t>> nuevos;
    for (const PersistenceExecutor::Escritura& e : escrituras) {
        if (e.palabra == QLatin1String("save")) {
            // The object keeps its old id for now, so a later write of the same batch does not see
            // the new one through it.
            nuevos.emplace_back(e.entidad.get(), mapeo::insertar(s, *e.entidad));
        } else if (e.palabra == QLatin1String("update")) {
            mapeo::actualizar(s, *e.entidad);
        } else {
            // Whatever is neither save nor update is deleted here, so the words must already have
            // passed esEscritura.
            mapeo::borrar(s, *e.entidad);
        }
    }
    return nuevos;
}

}  // namespace

// Checks every entry before registering: a constructor that throws gets no destructor call, so
// juntoDelHilo must still be untouched by then.
PersistenceExecutor::Junto::Junto(QList<Escritura> escrituras) : m_escrituras(std::move(escrituras)) {
    for (const Escritura& e : m_escrituras) {
        exigir(e.entidad);
        if (!esEscritura(e.palabra))
            throw std::invalid_argument("PersistenceExecutor::Junto: palabra no admitida");
    }
    m_anterior = juntoDelHilo;
    juntoDelHilo = this;
}

// Must run on the creating thread and in reverse order of construction. With B built inside A,
// transactions write only B's entries, and A's get their turn again once B is gone.
PersistenceExecutor::Junto::~Junto() {
    juntoDelHilo = m_anterior;
}

// Runs `trabajo` in a write transaction of its own, with this thread's Junto. A DatabaseError
// rolls back and yields `fallo`; any other exception leaves (closing the session rolls back).
template <class R, class F>
R PersistenceExecutor::enTransaccion(R fallo, F&& trabajo) {
    // Empty until the session opens: a DatabaseError from getSessionFactory also reaches the catch
    // below, with nothing to roll back.
    std::optional<Session> sesion;
    try {
        sesion.emplace(BaseDatosUtil::getSessionFactory()->openSession());
        sesion->beginImmediate();
        R resultado = trabajo(*sesion);
        std::vector<std::pair<Entidad*, int64_t>> ids;
        // After the main work but before the commit, so a failure here undoes both. m_hecho keeps
        // a later transaction from writing the same entries twice while the Junto still lives.
        if (juntoDelHilo && !juntoDelHilo->m_hecho) ids = escribir(*sesion, juntoDelHilo->m_escrituras);
        sesion->commit();
        if (juntoDelHilo) juntoDelHilo->m_hecho = true;
        for (const auto& [entidad, id] : ids) mapeo::asignarId(*entidad, id);
        return resultado;
    } catch (const DatabaseError&) {
        if (sesion) sesion->rollback();
        return fallo;
    }
}

PersistenceExecutor::Resultado PersistenceExecutor::ejecutar(const QString& palabra, std::shared_ptr<Entidad> entidad,
                                                             const QList<std::shared_ptr<Entidad>>& lista) {
    std::lock_guard lock(bloqueoEscritura());
    if (palabra == QLatin1String("save")) return Resultado::deId(saveObject(entidad));
    if (palabra == QLatin1String("update")) return Resultado::deExito(updateObject(entidad));
    if (palabra == QLatin1String("delete")) return Resultado::deExito(deleteObject(entidad));
    if (palabra == QLatin1String("save list")) return Resultado::deIds(saveList(lista));
    if (palabra == QLatin1String("update list")) return Resultado::deExito(updateList(lista));
    if (palabra == QLatin1String("delete list")) return Resultado::deExito(deleteList(lista));
    return Resultado::ninguno();
}

int64_t PersistenceExecutor::saveObject(const std::shared_ptr<Entidad>& entidad) {
    exigir(entidad);
    const int64_t id = enTransaccion<int64_t>(0, [&](Session& s) { return mapeo::insertar(s, *entidad); });
    // Only a committed row gives the object its id.
    if (id != 0) mapeo::asignarId(*entidad, id);
    return id;
}

bool PersistenceExecutor::updateObject(const std::shared_ptr<Entidad>& entidad) {
    exigir(entidad);
    return enTransaccion(false, [&](Session& s) {
        mapeo::actualizar(s, *entidad);
        return true;
    });
}

bool PersistenceExecutor::deleteObject(const std::shared_ptr<Entidad>& entidad) {
    exigir(entidad);
    return enTransaccion(false, [&](Session& s) {
        mapeo::borrar(s, *entidad);
        return true;
    });
}

std::optional<QList<int64_t>> PersistenceExecutor::saveList(const QList<std::shared_ptr<Entidad>>& lista) {
    // Previous ids by position, taken before the transaction. If two elements held no id and 7 and
    // the second insert fails, the first goes back to none and the second to 7.
    std::vector<std::optional<int64_t>> anteriores;
    anteriores.reserve(static_cast<size_t>(lista.size()));
    for (const auto& e : lista) {
        exigir(e);
        anteriores.push_back(mapeo::idDe(*e));
    }
    // Nothing committed: the objects are as they were before the call.
    const auto restaurar = [&] {
        for (qsizetype i = 0; i < lista.size(); ++i)
            mapeo::asignarId(*lista[i], anteriores[static_cast<size_t>(i)]);
    };
    std::optional<QList<int64_t>> ids;
    try {
        ids = enTransaccion<std::optional<QList<int64_t>>>(std::nullopt, [&](Session& s) {
            QList<int64_t> nuevos;
            nuevos.reserve(lista.size());
            for (const auto& e : lista) {
                // At once: a later element may refer to this one.
                const int64_t id = mapeo::insertar(s, *e);
                mapeo::asignarId(*e, id);
                nuevos.append(id);
            }
            return nuevos;
        });
    } catch (...) {
        // For exceptions that enTransaccion does not turn into nullopt, such as
        // std::invalid_argument for an unknown entity type.
        restaurar();
        throw;
    }
    if (!ids) restaurar();
    return ids;
}

bool PersistenceExecutor::updateList(const QList<std::shared_ptr<Entidad>>& lista) {
    // An empty list still commits a transaction and returns true, and a pending Junto is written
    // with it.
    return enTransaccion(false, [&](Session& s) {
        for (const auto& e : lista) {
            exigir(e);
            mapeo::actualizar(s, *e);
        }
        return true;
    });
}

bool PersistenceExecutor::actualizarNombres(int64_t idEmpleado, const Reescritura& reescribir) {
    std::lock_guard lock(bloqueoEscritura());
    return enTransaccion(false, [&](Session& s) {
        mapeo::reescribirNombres(s, idEmpleado, reescribir);
        return true;
    });
}

bool PersistenceExecutor::ejecutarJuntas(const QList<Escritura>& escrituras) {
    // Done in list order before the lock is taken: an unknown word returns false before a null
    // entity behind it could throw.
    for (const Escritura& e : escrituras) {
        exigir(e.entidad);
        if (!esEscritura(e.palabra)) return false;
    }
    std::lock_guard lock(bloqueoEscritura());
    std::vector<std::pair<Entidad*, int64_t>> nuevos;
    const bool hecho = enTransaccion(false, [&](Session& s) {
        nuevos = escribir(s, escrituras);
        return true;
    });
    // Only committed rows give their objects an id.
    if (hecho)
        for (const auto& [entidad, id] : nuevos) mapeo::asignarId(*entidad, id);
    return hecho;
}

bool PersistenceExecutor::deleteList(const QList<std::shared_ptr<Entidad>>& lista) {
    try {
        return enTransaccion(false, [&](Session& s) {
            for (const auto& e : lista) {
                exigir(e);
                mapeo::borrar(s, *e);
            }
            return true;
        });
    } catch (...) {
        // Every failure of a list deletion is a plain "not done"; the session rolled back.
        return false;
    }
}
