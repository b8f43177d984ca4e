#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace basedatos {
struct Conexion;
class Pool;
}  // namespace basedatos

// A prepared statement borrowed from its connection's cache; valid only while the session
// that prepared it is open. Indices of bind() start at 1, of columns at 0. Every failure
// throws DatabaseError.
class Statement {
public:
    Statement(Statement&& otro) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    Statement& bind(int indice, int64_t valor);
    Statement& bind(int indice, int32_t valor) { return bind(indice, static_cast<int64_t>(valor)); }
    Statement& bind(int indice, bool valor) { return bind(indice, static_cast<int64_t>(valor ? 1 : 0)); }
    // Other integer types (qint64, long long, ...) as 64-bit values.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, int64_t> && !std::same_as<T, int32_t>)
    Statement& bind(int indice, T valor) {
        return bind(indice, static_cast<int64_t>(valor));
    }
    Statement& bind(int indice, const QString& valor);
    Statement& bind(int indice, const QByteArray& valor);
    // Date-times are stored as milliseconds since the epoch.
    Statement& bind(int indice, const QDateTime& valor);
    Statement& bindNull(int indice);
    template <class T>
    Statement& bind(int indice, const std::optional<T>& valor) {
        return valor ? bind(indice, *valor) : bindNull(indice);
    }

    // Advances to the next row; false when there is none left.
    bool step();
    // Runs a statement that returns no rows, then resets it so it can be bound again.
    void run();
    // Back to the start, keeping the bound values.
    void reset();

    bool isNull(int columna) const;
    bool isInteger(int columna) const;
    bool isText(int columna) const;
    bool isBlob(int columna) const;
    int64_t int64(int columna) const;
    std::optional<int64_t> optInt64(int columna) const;
    std::optional<int32_t> optInt32(int columna) const;
    bool boolean(int columna) const { return int64(columna) != 0; }
    std::optional<bool> optBoolean(int columna) const;
    std::optional<QString> optText(int columna) const;
    QByteArray blob(int columna) const;
    std::optional<QDateTime> optDateTime(int columna) const;

private:
    friend class Session;
    Statement(sqlite3_stmt* stmt, bool* enUso);

    sqlite3_stmt* m_stmt;
    bool* m_enUso;  // the cache entry's flag; null for a statement outside the cache
};

// One borrowed connection for one operation. Closing it (destruction) ends an unfinished
// transaction without committing and gives the connection back to the pool.
class Session {
public:
    Session(Session&& otro) noexcept;
    Session& operator=(Session&&) = delete;
    Session(const Session&) = delete;
    ~Session();

    Statement prepare(const char* sql);
    void exec(const char* sql);

    // Deferred read transaction; reads end it by closing the session.
    void begin();
    // Write transaction: takes the database's write lock at once.
    void beginImmediate();
    void commit();
    // Never throws; does nothing without a transaction.
    void rollback() noexcept;
    bool inTransaction() const;

    int64_t lastInsertId() const;
    int changes() const;

private:
    friend class SessionFactory;
    Session(std::shared_ptr<basedatos::Pool> pool, basedatos::Conexion* conexion);

    std::shared_ptr<basedatos::Pool> m_pool;
    basedatos::Conexion* m_conexion;
};

// The pool of long-lived keyed connections to one database file. Key derivation is slow, so
// connections are opened once and borrowed per operation; safe for concurrent use.
class SessionFactory {
public:
    // Opens and checks the first connection (key, readable, settings row present); throws
    // DatabaseError. The key is never part of a message.
    SessionFactory(const QString& ruta, const QString& clave, int maxConexiones = 6);
    ~SessionFactory();
    SessionFactory(const SessionFactory&) = delete;
    SessionFactory& operator=(const SessionFactory&) = delete;

    // Waits while every connection is borrowed and no further one may be opened.
    Session openSession();

private:
    std::shared_ptr<basedatos::Pool> m_pool;
};
