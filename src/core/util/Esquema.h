#pragma once

#include <vector>

struct sqlite3;

// The database's own version (SQLite's user_version) and the steps that bring an older
// installation up to the tables this program uses. db/schema.sql is version 0; each file
// db/actualizaciones/NNNN-*.sql is the step to version NNNN. A new installation runs the
// schema and every step in its one transaction, so new and upgraded installations hold the
// same tables by the same road.
namespace Esquema {

struct Paso {
    int version;
    const char* nombre;  // the file's name, for messages
    const char* sql;     // one or more statements; creates, never drops what holds data
};

// The steps built into the program, in ascending version.
const std::vector<Paso>& pasos();

// The version the steps lead to (0 without steps).
int ultimaVersion();

// The version stored in the database of this open, keyed connection. Throws DatabaseError.
int version(sqlite3* db);

// Runs every step above the stored version, in order. Outside a transaction each step is
// its own write transaction together with its new version, so a step is in the file whole
// or not at all whatever ends the process; inside one (a new installation) they join it.
// A database newer than the steps is left as it is. Throws DatabaseError, naming the step;
// the steps before it stay done.
void actualizar(sqlite3* db, const std::vector<Paso>& pasos = Esquema::pasos());

}  // namespace Esquema
