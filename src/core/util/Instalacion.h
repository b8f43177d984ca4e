#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

// A new installation: data/data.db (encrypted with a freshly generated key, the schema and
// the starting rows) and config/terminal.ini (mode 0600) below a folder. tools/initdb and the
// test fixture both use this.
struct OpcionesInstalacion {
    QString serial;
    int64_t pais = 152;  // 152 Chile, 604 Peru, 214 Dominican Republic
    QString servidor;    // attendance server address with its scheme
    int64_t puerto = 0;
    bool inicioOffline = false;
    // Further settings written to the settings file as given (key, value).
    QList<QPair<QString, QString>> ajustes;
};

namespace Instalacion {

// Throws std::runtime_error (DatabaseError for the database) and refuses to touch an
// existing database. Whole or not at all, whatever ends the process: both files are made aside
// and the database is put in place last, in one step, so an installation exists once
// data/data.db does; what an interrupted making left without it is made again. Holds the
// installation's lock (Ocupacion) while it works. Nothing secret appears in a message.
void crear(const QString& carpeta, const OpcionesInstalacion& opciones);

// The two-word database key: 32 hexadecimal digits, a blank, 11 letters, from the system's
// cryptographically secure generator.
QString generarClave();

// The schema built into the program (db/schema.sql).
QString esquema();

// True for the country codes the terminal knows.
bool paisConocido(int64_t pais);

// The lock file that marks an installation's running terminal: data/terminal.lock below it.
QString rutaBloqueo(const QString& carpeta);

// One terminal per installation: an exclusive lock on its lock file, held while this object
// lives. The system lets it go however the process ends, so a terminal that crashed leaves no
// stale lock behind.
class Ocupacion {
public:
    enum class Estado {
        Propia,     // this process holds the lock
        Ajena,      // another process holds it: a terminal is running there
        SinBloqueo  // the lock file cannot be opened (no data folder, for one)
    };

    explicit Ocupacion(const QString& carpeta);
    ~Ocupacion();
    Ocupacion(const Ocupacion&) = delete;
    Ocupacion& operator=(const Ocupacion&) = delete;

    Estado estado() const { return m_estado; }
    // Why the lock file could not be opened, for SinBloqueo.
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    Estado m_estado = Estado::SinBloqueo;
    QString m_error;
};

}  // namespace Instalacion
