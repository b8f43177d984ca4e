#include "util/Instalacion.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "EsquemaSql.h"
#include "util/Ajustes.h"
#include "util/Cifrado.h"
#include "util/DatabaseError.h"
#include "util/Esquema.h"

namespace {

constexpr QFileDevice::Permissions kSoloDueno = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kCarpetaDueno =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

void crearCarpeta(const QString& ruta) {
    if (!QDir().mkpath(ruta)) throw std::runtime_error(("No se pudo crear la carpeta " + ruta).toStdString());
}

// A connection to a database being made; what a failure leaves is the caller's to remove.
class NuevaBase {
public:
    explicit NuevaBase(QString ruta) : m_ruta(std::move(ruta)) {
        const QByteArray nombre = m_ruta.toUtf8();
        const int rc = sqlite3_open_v2(nombre.constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) fallar(rc, QStringLiteral("No se pudo crear la base de datos"));
    }
    ~NuevaBase() { sqlite3_close_v2(m_db); }

    void clave(const QByteArray& clave) {
        const int rc = sqlite3_key(m_db, clave.constData(), static_cast<int>(clave.size()));
        if (rc != SQLITE_OK) fallar(rc, QStringLiteral("No se pudo cifrar la base de datos"));
    }

    void exec(const char* sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const QString texto = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(error);
            throw DatabaseError(QStringLiteral("No se pudo preparar la base de datos: ") + texto, rc);
        }
    }

    // One statement with its parameters bound in order (integers and texts).
    void insertar(const char* sql, const QList<QVariant>& valores) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) fallar(rc, QStringLiteral("No se pudo preparar la base de datos"));
        QList<QByteArray> textos;
        for (int i = 0; i < valores.size(); ++i) {
            const QVariant& v = valores[i];
            if (v.typeId() == QMetaType::QString) {
                textos.append(v.toString().toUtf8());
                sqlite3_bind_text(stmt, i + 1, textos.last().constData(), static_cast<int>(textos.last().size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            }
        }
        rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) fallar(rc, QStringLiteral("No se pudo preparar la base de datos"));
    }

    // Closes the file with everything in it: the write-ahead log is emptied into it and goes,
    // so the file alone is the whole database.
    void cerrar() {
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK) fallar(rc, QStringLiteral("No se pudo cerrar la base de datos"));
        m_db = nullptr;
        if (QFileInfo(m_ruta + QLatin1String("-wal")).size() > 0)
            throw DatabaseError(QStringLiteral("No se pudo completar la base de datos ") + m_ruta);
    }

    sqlite3* db() const { return m_db; }

private:
    [[noreturn]] void fallar(int rc, const QString& contexto) {
        throw DatabaseError(contexto + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }

    QString m_ruta;
    sqlite3* m_db = nullptr;
};

// The key as the settings file stores it: "\\" is a separator too, and empty groups drop
// out, so "/database//key" is "database/key".
QString claveNormalizada(const QString& clave) {
    return QString(clave)
        .replace(QLatin1Char('\\'), QLatin1Char('/'))
        .split(QLatin1Char('/'), Qt::SkipEmptyParts)
        .join(QLatin1Char('/'));
}

void validar(const OpcionesInstalacion& o) {
    if (o.serial.trimmed().isEmpty()) throw std::invalid_argument("Falta el número de serie");
    if (!Instalacion::paisConocido(o.pais)) throw std::invalid_argument("País desconocido (152, 604 o 214)");
    if (o.servidor.trimmed().isEmpty()) throw std::invalid_argument("Falta la dirección del servidor");
    if (o.puerto < 1 || o.puerto > 65535) throw std::invalid_argument("Puerto fuera de rango (1 a 65535)");
    for (const auto& [clave, valor] : o.ajustes) {
        // The generated database key must not be overwritten under any spelling of its name.
        if (clave.trimmed().isEmpty() || claveNormalizada(clave) == QLatin1String(Ajustes::kClaveBaseDatos))
            throw std::invalid_argument("Ajuste no admitido: " + clave.toStdString());
    }
}

// What `ruta` holds, on the disk before it is put in place.
void asegurarEnDisco(const QString& ruta) {
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error(("No se pudo escribir en el disco " + ruta).toStdString());
}

// A folder's new names on the disk; a file system that cannot do it for folders is let be.
void asegurarCarpetaEnDisco(const QString& ruta) {
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

[[noreturn]] void noSeColoco(const QString& hacia) {
    throw std::runtime_error(
        ("No se pudo poner en su lugar " + hacia + ": " + QString::fromLocal8Bit(std::strerror(errno)))
            .toStdString());
}

void reemplazar(const QString& desde, const QString& hacia) {
    if (::rename(QFile::encodeName(desde).constData(), QFile::encodeName(hacia).constData()) != 0)
        noSeColoco(hacia);
}

// One step that never replaces a file already there: the database of a whole installation.
void colocarSinReemplazar(const QString& desde, const QString& hacia) {
    const QByteArray origen = QFile::encodeName(desde);
    const QByteArray destino = QFile::encodeName(hacia);
    int rc = ::renameat2(AT_FDCWD, origen.constData(), AT_FDCWD, destino.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that rename: a link is just as atomic and fails on an existing name.
        rc = ::link(origen.constData(), destino.constData());
        if (rc == 0) ::unlink(origen.constData());
    }
    if (rc != 0) noSeColoco(hacia);
}

// A file made aside and whatever was made beside it under its name (the engine's log, the
// settings writer's own temporary file).
void quitarAparte(const QString& ruta) {
    const QFileInfo archivo(ruta);
    QDir carpeta = archivo.dir();
    for (const QString& nombre :
         carpeta.entryList({archivo.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        carpeta.remove(nombre);
}

void escribirAjustes(const QString& ruta, const QString& clave, const OpcionesInstalacion& o) {
    // Created empty and private first, so the key never sits in a file others can read.
    QFile::remove(ruta);
    {
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !archivo.setPermissions(kSoloDueno))
            throw std::runtime_error(("No se pudo crear el archivo de ajustes " + ruta).toStdString());
    }
    {
        QSettings ajustes(ruta, QSettings::IniFormat);
        ajustes.setValue(QString::fromLatin1(Ajustes::kClaveBaseDatos), clave);
        for (const auto& [k, v] : o.ajustes) ajustes.setValue(k, v);
        ajustes.sync();
        if (ajustes.status() != QSettings::NoError)
            throw std::runtime_error(("No se pudo escribir el archivo de ajustes " + ruta).toStdString());
    }
    if (!QFile::setPermissions(ruta, kSoloDueno))
        throw std::runtime_error(("No se pudieron fijar los permisos de " + ruta).toStdString());
}

}  // namespace

namespace Instalacion {

bool paisConocido(int64_t pais) { return pais == 152 || pais == 604 || pais == 214; }

QString rutaBloqueo(const QString& carpeta) {
    return QDir(carpeta).filePath(QStringLiteral("data/terminal.lock"));
}

Ocupacion::Ocupacion(const QString& carpeta) {
    const QByteArray ruta = QFile::encodeName(rutaBloqueo(carpeta));
    // Close-on-exec: a program the terminal runs must not keep the lock after it ends.
    m_fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // flock, not a lock held in the file's contents: the system drops it with the process.
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_estado = Estado::Propia;
    } else if (errno == EWOULDBLOCK) {
        m_estado = Estado::Ajena;
    } else {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
}

Ocupacion::~Ocupacion() {
    if (m_fd >= 0) ::close(m_fd);
}

QString esquema() { return QString::fromUtf8(kEsquemaSql); }

QString generarClave() {
    static const char kHex[] = "0123456789abcdef";
    static const char kLetras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QRandomGenerator* azar = QRandomGenerator::system();
    QString clave;
    clave.reserve(44);
    for (int i = 0; i < 32; ++i) clave.append(QLatin1Char(kHex[azar->bounded(16)]));
    clave.append(QLatin1Char(' '));
    for (int i = 0; i < 11; ++i) clave.append(QLatin1Char(kLetras[azar->bounded(52)]));
    return clave;
}

void crear(const QString& carpeta, const OpcionesInstalacion& opciones) {
    validar(opciones);
    const QDir raiz(carpeta);
    const QString datos = raiz.filePath(QStringLiteral("data"));
    const QString config = raiz.filePath(QStringLiteral("config"));
    const QString rutaBase = raiz.filePath(QStringLiteral("data/data.db"));
    const QString rutaAjustes = raiz.filePath(QStringLiteral("config/terminal.ini"));
    const auto yaExiste = [&] {
        return std::runtime_error(
            ("Ya existe una base de datos en " + rutaBase + "; no se sobrescribe").toStdString());
    };
    if (QFileInfo::exists(rutaBase)) throw yaExiste();
    crearCarpeta(datos);
    crearCarpeta(config);
    QFile::setPermissions(datos, kCarpetaDueno);
    QFile::setPermissions(config, kCarpetaDueno);

    // One maker at a time, and no terminal opens an installation while it is being made.
    const Ocupacion ocupacion(carpeta);
    if (ocupacion.estado() == Ocupacion::Estado::Ajena)
        throw std::runtime_error(
            ("Una terminal o una instalación en curso usa la carpeta " + carpeta).toStdString());
    if (ocupacion.estado() == Ocupacion::Estado::SinBloqueo)
        throw std::runtime_error(
            ("No se pudo abrir " + rutaBloqueo(carpeta) + ": " + ocupacion.error()).toStdString());
    if (QFileInfo::exists(rutaBase)) throw yaExiste();

    // Both files are made aside and put in place last, the database the very last: an
    // installation is whole once data/data.db exists. Without it, what an interrupted making
    // left (a settings file, files made aside) is no installation and is made again.
    const QString baseNueva = rutaBase + QLatin1String(".nueva");
    const QString ajustesNuevos = rutaAjustes + QLatin1String(".nuevo");
    quitarAparte(baseNueva);
    quitarAparte(ajustesNuevos);
    try {
        const QString clave = generarClave();
        {
            NuevaBase base(baseNueva);
            base.clave(clave.toUtf8());
            base.exec(Cifrado::kTamanoPagina);
            base.exec("PRAGMA journal_mode=WAL");
            base.exec("PRAGMA foreign_keys=ON");
            base.exec("BEGIN IMMEDIATE");
            base.exec(kEsquemaSql);
            Esquema::actualizar(base.db());
            base.insertar(
                "INSERT INTO system_data (usa_mayus, id_pais, serial_number, inicioOffline) "
                "VALUES (1, ?, ?, ?)",
                {QVariant::fromValue<qlonglong>(opciones.pais), opciones.serial.trimmed(),
                 QVariant::fromValue<qlonglong>(opciones.inicioOffline ? 1 : 0)});
            base.insertar("INSERT INTO adms (direccion, puerto) VALUES (?, ?)",
                          {opciones.servidor.trimmed(), QVariant::fromValue<qlonglong>(opciones.puerto)});
            base.exec("COMMIT");
            base.cerrar();
        }
        if (!QFile::setPermissions(baseNueva, kSoloDueno))
            throw std::runtime_error(("No se pudieron fijar los permisos de " + baseNueva).toStdString());
        escribirAjustes(ajustesNuevos, clave, opciones);
        asegurarEnDisco(baseNueva);
        asegurarEnDisco(ajustesNuevos);
        reemplazar(ajustesNuevos, rutaAjustes);
        asegurarCarpetaEnDisco(config);
        colocarSinReemplazar(baseNueva, rutaBase);
        asegurarCarpetaEnDisco(datos);
    } catch (...) {
        quitarAparte(baseNueva);
        quitarAparte(ajustesNuevos);
        throw;
    }
}

}  // namespace Instalacion
