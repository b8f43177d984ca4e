/*
 * Lends keyed SQLCipher connections to one database file and runs SQL on them. SessionFactory
 * shares one Pool with the sessions it hands out; a Session borrows a Conexion, and a Statement
 * borrows a prepared statement from that connection's cache. Resources go back through
 * destructors: the statement is reset or finalized first, then the session ends an open
 * transaction and returns the connection. A Statement therefore has to be destroyed before its
 * Session.
 */
#include "util/SessionFactory.h"

#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/Cifrado.h"
#include "util/DatabaseError.h"
#include "util/Esquema.h"

namespace basedatos {

namespace {

constexpr int kEsperaOcupadoMs = 5000;

// sqlite3_errmsg describes the latest call on the connection, so call this right after the
// failure, before anything else uses db. Without a connection the text comes from the code alone.
[[noreturn]] void fallar(sqlite3* db, int codigo, const QString& contexto) {
    const QString detalle = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(codigo));
    throw DatabaseError(contexto + QStringLiteral(": ") + detalle, codigo);
}

}  // namespace

// One keyed connection with its cache of prepared statements. Used by one session at a time.
struct Conexion {
    struct Preparada {
        sqlite3_stmt* stmt = nullptr;
        bool enUso = false;
    };

    sqlite3* db = nullptr;
    // Keyed by the exact SQL text and emptied only when the connection closes, so keep texts fixed
    // and bind the values. The map keeps its elements in place when it grows, which is what lets a
    // Statement hold a pointer to enUso.
    std::unordered_map<std::string, Preparada> cache;

    // Statements go first: sqlite3_close_v2 would keep the connection alive behind the scenes
    // while one was still unfinalized.
    ~Conexion() {
        for (auto& [sql, p] : cache) sqlite3_finalize(p.stmt);
        sqlite3_close_v2(db);
    }

    void exec(const char* sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const QString texto = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
            // The engine allocated the message, and texto has already copied it.
            sqlite3_free(error);
            throw DatabaseError(texto, rc);
        }
    }

    // A statement of the cache, or a fresh one when the cached one is still in use (then
    // enUso stays null and the statement is finalized when released).
    sqlite3_stmt* tomar(const char* sql, bool*& enUso) {
        auto [it, nuevo] = cache.try_emplace(sql);
        if (!nuevo && !it->second.enUso) {
            it->second.enUso = true;
            enUso = &it->second.enUso;
            return it->second.stmt;
        }
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            // An entry left here would hold a null statement marked as free, and the next request
            // for the same text would be given it.
            if (nuevo) cache.erase(it);
            fallar(db, rc, QStringLiteral("No se pudo preparar la consulta"));
        }
        if (nuevo) {
            it->second = Preparada{stmt, true};
            enUso = &it->second.enUso;
        } else {
            enUso = nullptr;
        }
        return stmt;
    }
};

namespace {

// Opens, keys and configures one connection; on a throw the unique_ptr closes the half-open
// handle. SQLITE_OPEN_NOMUTEX turns off the engine's own locking per connection, which relies on
// the pool lending each one to a single session at a time.
std::unique_ptr<Conexion> abrir(const QString& ruta, const QByteArray& clave) {
    auto conexion = std::make_unique<Conexion>();
    const QByteArray nombre = ruta.toUtf8();
    // Never create the file here: a missing database is a failure of the installation.
    const int rc = sqlite3_open_v2(nombre.constData(), &conexion->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) fallar(conexion->db, rc, QStringLiteral("No se pudo abrir la base de datos %1").arg(ruta));
    sqlite3_extended_result_codes(conexion->db, 1);
    // SQLITE_OK here does not prove the key right: SQLCipher derives and checks it only when a
    // page is first read.
    const int rcClave = sqlite3_key(conexion->db, clave.constData(), static_cast<int>(clave.size()));
    if (rcClave != SQLITE_OK) fallar(conexion->db, rcClave, QStringLiteral("No se pudo aplicar la clave"));
    // Set before the first statement, so that those below also wait up to 5 seconds for a lock
    // instead of failing at once.
    sqlite3_busy_timeout(conexion->db, kEsperaOcupadoMs);
    try {
        conexion->exec(Cifrado::kTamanoPagina);
        // The first read decides whether the key fits the file.
        conexion->exec("SELECT count(*) FROM sqlite_master");
        conexion->exec(Cifrado::kCachePaginas);
        conexion->exec("PRAGMA journal_mode=WAL");
        // A clocking confirmed on screen must survive a power cut.
        conexion->exec("PRAGMA synchronous=FULL");
        // SQLite keeps this setting per connection, not in the file, so each new connection has to
        // turn it on.
        conexion->exec("PRAGMA foreign_keys=ON");
    } catch (const DatabaseError& e) {
        // The engine writes beside the file (its log and shared memory): a folder or a file it
        // cannot write fails here as a wrong key would.
        for (const QString& destino : {QFileInfo(ruta).absolutePath(), ruta}) {
            // The folder is tested before the file, and errno is read straight after the failed
            // test, before another call can change it. If both are writable, the message about the
            // key or a damaged file is thrown instead.
            if (::access(QFile::encodeName(destino).constData(), W_OK) == 0) continue;
            const QString motivo = QString::fromLocal8Bit(std::strerror(errno));
            throw DatabaseError(
                QStringLiteral("La base de datos %1 no se puede abrir: no se puede escribir en %2 %3 (%4)")
                    .arg(ruta, destino == ruta ? QStringLiteral("el archivo") : QStringLiteral("la carpeta"),
                         destino, motivo),
                e.codigoMotor());
        }
        throw DatabaseError(QStringLiteral("La base de datos %1 no se puede leer (clave incorrecta o archivo dañado): %2")
                                .arg(ruta, QString::fromUtf8(e.what())),
                            e.codigoMotor());
    }
    return conexion;
}

}  // namespace

// Owns the connections and decides who waits. One mutex guards the two lists and the count of
// openings; the path, key and maximum do not change after construction.
class Pool {
public:
    Pool(QString ruta, QByteArray clave, int maximo) : m_ruta(std::move(ruta)), m_clave(std::move(clave)), m_maximo(maximo) {
        // At least one connection is needed, since the constructor opens one: a maximum of 0
        // becomes 1.
        if (m_maximo < 1) m_maximo = 1;
        auto primera = abrir(m_ruta, m_clave);
        verificar(*primera);
        // An installation made before a table this program needs gets it here, once.
        Esquema::actualizar(primera->db);
        m_libres.push_back(primera.get());
        m_todas.push_back(std::move(primera));
    }

    ~Pool() { m_clave.fill('\0'); }

    Conexion* tomar() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_libres.empty()) {
                // Takes the connection returned last, whose statement cache is the most recently
                // used.
                Conexion* c = m_libres.back();
                m_libres.pop_back();
                return c;
            }
            // Openings in progress count too, or several threads could pass the limit together.
            // With a maximum of 6, 4 open and 1 opening give 5, so one more may start; the next
            // caller sees 6 and waits.
            if (static_cast<int>(m_todas.size()) + m_abriendo < m_maximo) break;
            m_libre.wait(lock);
        }
        // Key derivation is slow: open outside the lock so that other sessions go on.
        ++m_abriendo;
        lock.unlock();
        std::unique_ptr<Conexion> nueva;
        try {
            nueva = abrir(m_ruta, m_clave);
        } catch (...) {
            lock.lock();
            --m_abriendo;
            // The failed opening frees its place, so a waiting thread is woken to try in its turn.
            m_libre.notify_one();
            throw;
        }
        lock.lock();
        --m_abriendo;
        Conexion* c = nueva.get();
        // The new connection goes straight to the caller without passing through m_libres;
        // devolver puts it there later.
        m_todas.push_back(std::move(nueva));
        return c;
    }

    void devolver(Conexion* c, bool sana) {
        std::lock_guard lock(m_mutex);
        if (sana) {
            m_libres.push_back(c);
        } else {
            // Erasing the owner closes the connection and lowers the total, so the thread woken
            // below may open a replacement.
            for (auto it = m_todas.begin(); it != m_todas.end(); ++it) {
                if (it->get() == c) {
                    m_todas.erase(it);
                    break;
                }
            }
        }
        m_libre.notify_one();
    }

private:
    // The program never creates tables; an installation without its settings row is broken.
    static void verificar(Conexion& c) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(c.db, "SELECT count(*) FROM system_data", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) fallar(c.db, rc, QStringLiteral("La base de datos no tiene la tabla de ajustes"));
        rc = sqlite3_step(stmt);
        const int64_t filas = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        // The count was copied out above because column values are gone once the statement is
        // finalized; doing it before the checks also frees the statement when they throw.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) fallar(c.db, rc, QStringLiteral("No se pudo leer la tabla de ajustes"));
        if (filas < 1) throw DatabaseError(QStringLiteral("La base de datos no tiene su fila de ajustes"));
    }

    QString m_ruta;
    QByteArray m_clave;
    int m_maximo;
    std::mutex m_mutex;
    std::condition_variable m_libre;
    std::vector<std::unique_ptr<Conexion>> m_todas;
    // Idle connections, pointing into m_todas, which owns them. A lent connection is in m_todas
    // only.
    std::vector<Conexion*> m_libres;
    int m_abriendo = 0;
};

}  // namespace basedatos

using basedatos::Conexion;

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, bool* enUso) : m_stmt(stmt), m_enUso(enUso) {}

// The emptied source makes its destructor return early; otherwise the same statement would be
// released twice.
Statement::Statement(Statement&& otro) noexcept : m_stmt(otro.m_stmt), m_enUso(otro.m_enUso) {
    otro.m_stmt = nullptr;
    otro.m_enUso = nullptr;
}

Statement::~Statement() {
    if (!m_stmt) return;
    // A cached statement outlives this object: the reset ends its read, and clearing the bindings
    // keeps the next borrower from inheriting old values.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (m_enUso) {
        *m_enUso = false;
    } else {
        sqlite3_finalize(m_stmt);
    }
}

namespace {
void comprobarBind(sqlite3_stmt* stmt, int rc) {
    if (rc != SQLITE_OK) basedatos::fallar(sqlite3_db_handle(stmt), rc, QStringLiteral("Parámetro no aceptado"));
}
}  // namespace

Statement& Statement::bind(int indice, int64_t valor) {
    comprobarBind(m_stmt, sqlite3_bind_int64(m_stmt, indice, valor));
    return *this;
}

Statement& Statement::bind(int indice, const QString& valor) {
    const QByteArray bytes = valor.toUtf8();
    // bytes dies on return, so SQLITE_TRANSIENT makes the engine take its own copy. An empty
    // string is stored as empty text, not NULL.
    comprobarBind(m_stmt, sqlite3_bind_text(m_stmt, indice, bytes.constData(), static_cast<int>(bytes.size()),
                                            SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int indice, const QByteArray& valor) {
    // A zero-length blob, not NULL, for an empty template.
    comprobarBind(m_stmt, valor.isEmpty() ? sqlite3_bind_zeroblob(m_stmt, indice, 0)
                                          : sqlite3_bind_blob(m_stmt, indice, valor.constData(),
                                                              static_cast<int>(valor.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int indice, const QDateTime& valor) {
    // An invalid date-time becomes NULL, which optDateTime reads back as no value. One second
    // after the epoch is stored as 1000.
    if (!valor.isValid()) return bindNull(indice);
    return bind(indice, static_cast<int64_t>(valor.toMSecsSinceEpoch()));
}

Statement& Statement::bindNull(int indice) {
    comprobarBind(m_stmt, sqlite3_bind_null(m_stmt, indice));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    basedatos::fallar(sqlite3_db_handle(m_stmt), rc, QStringLiteral("Falló la consulta"));
}

// Rows, if any come, are discarded. When step throws, the reset is left to the destructor.
void Statement::run() {
    while (step()) {
    }
    reset();
}

// The result is ignored because sqlite3_reset only repeats the error of the last step, which step
// has already thrown.
void Statement::reset() { sqlite3_reset(m_stmt); }

// Tells the type of the value in this row, not the column's declared one. Ask before reading it as
// another type, since a conversion leaves the answer undefined.
bool Statement::isNull(int columna) const { return sqlite3_column_type(m_stmt, columna) == SQLITE_NULL; }

bool Statement::isInteger(int columna) const { return sqlite3_column_type(m_stmt, columna) == SQLITE_INTEGER; }

bool Statement::isText(int columna) const { return sqlite3_column_type(m_stmt, columna) == SQLITE_TEXT; }

bool Statement::isBlob(int columna) const { return sqlite3_column_type(m_stmt, columna) == SQLITE_BLOB; }

int64_t Statement::int64(int columna) const { return sqlite3_column_int64(m_stmt, columna); }

std::optional<int64_t> Statement::optInt64(int columna) const {
    if (isNull(columna)) return std::nullopt;
    return int64(columna);
}

std::optional<int32_t> Statement::optInt32(int columna) const {
    if (isNull(columna)) return std::nullopt;
    // Keeps the low 32 bits: a stored 4294967297 would read as 1, so use optInt64 for wider
    // values.
    return sqlite3_column_int(m_stmt, columna);
}

std::optional<bool> Statement::optBoolean(int columna) const {
    if (isNull(columna)) return std::nullopt;
    return int64(columna) != 0;
}

std::optional<QString> Statement::optText(int columna) const {
    if (isNull(columna)) return std::nullopt;
    const auto* datos = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, columna));
    // The length is asked after the text, because sqlite3_column_text may convert the value and
    // the byte count must be that of the UTF-8 form.
    const int largo = sqlite3_column_bytes(m_stmt, columna);
    return QString::fromUtf8(datos, largo);
}

QByteArray Statement::blob(int columna) const {
    const void* datos = sqlite3_column_blob(m_stmt, columna);
    const int largo = sqlite3_column_bytes(m_stmt, columna);
    // NULL and a zero-length blob both come back empty; isNull tells them apart. Other data is
    // copied, as the engine's pointer lasts only until the next step or reset.
    if (!datos || largo <= 0) return QByteArray();
    return QByteArray(static_cast<const char*>(datos), largo);
}

std::optional<QDateTime> Statement::optDateTime(int columna) const {
    if (isNull(columna)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(int64(columna));
}

// ---- Session ----

Session::Session(std::shared_ptr<basedatos::Pool> pool, Conexion* conexion)
    : m_pool(std::move(pool)), m_conexion(conexion) {}

Session::Session(Session&& otro) noexcept : m_pool(std::move(otro.m_pool)), m_conexion(otro.m_conexion) {
    otro.m_conexion = nullptr;
}

// A session that was moved from has no connection and returns nothing. The shared m_pool keeps the
// pool alive here even if the factory has already gone.
Session::~Session() {
    if (!m_conexion) return;
    bool sana = true;
    if (inTransaction()) {
        try {
            m_conexion->exec("ROLLBACK");
        } catch (...) {
            // A connection that cannot end its transaction must not be lent again.
            sana = false;
        }
    }
    m_pool->devolver(m_conexion, sana);
}

Statement Session::prepare(const char* sql) {
    bool* enUso = nullptr;
    sqlite3_stmt* stmt = m_conexion->tomar(sql, enUso);
    return Statement(stmt, enUso);
}

void Session::exec(const char* sql) { m_conexion->exec(sql); }

void Session::begin() { m_conexion->exec("BEGIN"); }

// A competing writer makes this call wait, and fail after the busy timeout, rather than a later
// write in the middle of the transaction.
void Session::beginImmediate() { m_conexion->exec("BEGIN IMMEDIATE"); }

// If this throws with the transaction still open, rollback or the session's destructor ends it.
void Session::commit() { m_conexion->exec("COMMIT"); }

void Session::rollback() noexcept {
    if (!inTransaction()) return;
    try {
        m_conexion->exec("ROLLBACK");
    } catch (...) {
    }
}

// SQLite leaves autocommit mode while a transaction is open. Asking the engine also covers errors
// after which it rolled back by itself, when another ROLLBACK would fail.
bool Session::inTransaction() const { return sqlite3_get_autocommit(m_conexion->db) == 0; }

// The value belongs to the connection, so other sessions cannot disturb it, but before this
// session's first insert it may come from an earlier borrower.
int64_t Session::lastInsertId() const { return sqlite3_last_insert_rowid(m_conexion->db); }

// Counts the rows of the latest INSERT, UPDATE or DELETE; an UPDATE that matches nothing gives 0.
int Session::changes() const { return sqlite3_changes(m_conexion->db); }

// ---- SessionFactory ----

SessionFactory::SessionFactory(const QString& ruta, const QString& clave, int maxConexiones)
    : m_pool(std::make_shared<basedatos::Pool>(ruta, clave.toUtf8(), maxConexiones)) {}

SessionFactory::~SessionFactory() = default;

// May block in tomar, and throws DatabaseError if a further connection cannot be opened. A thread
// that holds one session while asking for another can wait forever when the maximum is 1.
Session SessionFactory::openSession() { return Session(m_pool, m_pool->tomar()); }
