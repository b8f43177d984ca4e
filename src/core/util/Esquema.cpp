/*
 * Brings a database up to the newest step, with user_version as the record of what has already
 * run. For each step actualizar compares the stored version, runs the SQL and stores the new
 * number. The list must ascend by version, because the early return and ultimaVersion look only at
 * its last entry.
 */
#include "util/Esquema.h"

#include <sqlcipher/sqlite3.h>

#include <QString>

#include "ActualizacionesSql.h"
#include "util/DatabaseError.h"

namespace {

void ejecutar(sqlite3* db, const char* sql, const QString& contexto) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The engine allocated this message, so it is copied before being freed.
        const QString texto = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DatabaseError(contexto + QStringLiteral(": ") + texto, rc);
    }
}

}  // namespace

namespace Esquema {

const std::vector<Paso>& pasos() {
    return pasosIncorporados();
}

int ultimaVersion() {
    return pasos().empty() ? 0 : pasos().back().version;
}

int version(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    int valor = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) valor = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    // Covers a failed prepare as well as a step that gave no row.
    if (rc != SQLITE_ROW)
        throw DatabaseError(QStringLiteral("No se pudo leer la versión de la base de datos: ") +
                                QString::fromUtf8(sqlite3_errmsg(db)),
                            rc);
    return valor;
}

void actualizar(sqlite3* db, const std::vector<Paso>& lista) {
    // SQLite does not nest BEGIN, so inside a caller's transaction the commit and the rollback are
    // left to the caller.
    const bool propia = sqlite3_get_autocommit(db) != 0;
    if (propia) {
        // Nothing to write: no write lock is taken, so a read-only folder still opens.
        const int actual = version(db);
        if (lista.empty() || lista.back().version <= actual) return;
    }
    for (const Paso& paso : lista) {
        const QString contexto =
            QStringLiteral("No se pudo actualizar la base de datos (%1)").arg(QString::fromUtf8(paso.nombre));
        if (propia) ejecutar(db, "BEGIN IMMEDIATE", contexto);
        try {
            // Read inside the write lock: another connection may have taken the step meanwhile.
            if (version(db) < paso.version) {
                ejecutar(db, paso.sql, contexto);
                const QByteArray fijar = "PRAGMA user_version = " + QByteArray::number(paso.version);
                ejecutar(db, fijar.constData(), contexto);
            }
            if (propia) ejecutar(db, "COMMIT", contexto);
        } catch (...) {
            // The result is ignored so that the first failure is the one reported.
            if (propia) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

}  // namespace Esquema
