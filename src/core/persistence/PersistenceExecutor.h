#pragma once

#include <QList>
#include <QString>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bean/Entidad.h"

class Session;

// The only way anything is written to the local database. One process-wide lock, one
// transaction per call, lists all-or-nothing.
//
//   "save"         inserts the entity; it carries the new id afterwards     -> id(), 0 on failure
//   "save list"    inserts every element, in order (entities of any kind); each carries its new
//                  id as soon as it is inserted, so a later element may refer to an earlier one
//                  (fingerprints to their new employee); not committed, every element gets back
//                  the id it had                                               -> ok(), ids()
//   "update"       writes every stored column of the row with the entity's id -> ok()
//   "delete"       removes the entity's row                                   -> ok()
//   "update list"  updates every element, in order                            -> ok()
//   "delete list"  deletes every element, in order (entities of any kind)     -> ok()
//   anything else  touches nothing                                            -> !hayResultado()
//
// Database failures become 0 / false; caller errors (a null entity, a null list element)
// throw std::invalid_argument, except in "delete list", which reports every failure as false.
//
// actualizarNombres rewrites one employee's names from its row as it is at that moment, for
// writers that change the names alone and must not carry an older copy of the other columns.
class PersistenceExecutor {
public:
    class Resultado {
    public:
        static Resultado ninguno() { return Resultado(false, false, 0); }
        static Resultado deId(int64_t id) { return Resultado(true, id != 0, id); }
        static Resultado deExito(bool exito) { return Resultado(true, exito, 0); }
        static Resultado deIds(std::optional<QList<int64_t>> ids) {
            Resultado r(true, ids.has_value(), 0);
            if (ids) r.m_ids = std::move(*ids);
            return r;
        }

        // False only for an unknown operation word.
        bool hayResultado() const { return m_hay; }
        // The write was committed ("save": a new id was assigned).
        bool ok() const { return m_ok; }
        // The new id of "save"; 0 when it failed and for the other words.
        int64_t id() const { return m_id; }
        // The new ids of "save list", in list order; empty when it failed.
        const QList<int64_t>& ids() const { return m_ids; }

    private:
        Resultado(bool hay, bool ok, int64_t id) : m_hay(hay), m_ok(ok), m_id(id) {}
        bool m_hay;
        bool m_ok;
        int64_t m_id;
        QList<int64_t> m_ids;
    };

    static Resultado ejecutar(const QString& palabra, std::shared_ptr<Entidad> entidad,
                              const QList<std::shared_ptr<Entidad>>& lista = {});

    // Lets callers pass a list of one entity type, e.g. QList<std::shared_ptr<HuellaDigital>>.
    template <class T>
        requires std::derived_from<T, Entidad> && (!std::same_as<T, Entidad>)
    static Resultado ejecutar(const QString& palabra, std::shared_ptr<Entidad> entidad,
                              const QList<std::shared_ptr<T>>& lista) {
        QList<std::shared_ptr<Entidad>> comunes;
        comunes.reserve(lista.size());
        for (const auto& e : lista) comunes.append(e);
        return ejecutar(palabra, std::move(entidad), comunes);
    }

    // Several "save", "update" and "delete" writes, in order, in one transaction: all of them
    // are committed or none is (false, also for any other word); a saved entity carries its new
    // id once committed. For a change that must never be seen half done, such as a row that
    // takes the place of another.
    struct Escritura {
        QString palabra;
        std::shared_ptr<Entidad> entidad;
    };
    static bool ejecutarJuntas(const QList<Escritura>& escrituras);

    // While one lives, the next write transaction of this thread also makes its writes ("save",
    // "update" or "delete", in order) before it commits, so that they are committed with it or
    // not at all: a record that must never be stored without the change it records, nor that
    // change without it. A transaction that fails leaves them for the next one of this thread;
    // saved entities carry their new ids once committed.
    class Junto {
    public:
        explicit Junto(QList<Escritura> escrituras);
        ~Junto();
        Junto(const Junto&) = delete;
        Junto& operator=(const Junto&) = delete;
        // Committed with a transaction.
        bool hecho() const { return m_hecho; }

    private:
        friend class PersistenceExecutor;
        QList<Escritura> m_escrituras;
        bool m_hecho = false;
        Junto* m_anterior = nullptr;
    };

    // In one transaction under the same lock: reads the employee's stored `nombres` and
    // `apellidos` and writes back what `reescribir` makes of each; no other column is written.
    // False when the row is not there or the write failed.
    using Reescritura = std::function<QString(const std::optional<QString>&)>;
    static bool actualizarNombres(int64_t idEmpleado, const Reescritura& reescribir);

    PersistenceExecutor() = delete;

private:
    // One write transaction with this thread's Junto.
    template <class R, class F>
    static R enTransaccion(R fallo, F&& trabajo);

    static int64_t saveObject(const std::shared_ptr<Entidad>& entidad);
    static bool updateObject(const std::shared_ptr<Entidad>& entidad);
    static bool deleteObject(const std::shared_ptr<Entidad>& entidad);
    static std::optional<QList<int64_t>> saveList(const QList<std::shared_ptr<Entidad>>& lista);
    static bool updateList(const QList<std::shared_ptr<Entidad>>& lista);
    static bool deleteList(const QList<std::shared_ptr<Entidad>>& lista);
};
