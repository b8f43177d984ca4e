/*
 * Gives each test an installation folder of its own, by default copied from a model that the
 * process builds on first use. The constructor makes the folder, fills it, enters it and resets
 * BaseDatosUtil, in that order, because the rows of a copy are written through the program's own
 * session factory, which must by then be on the new database. The insert methods build an entity
 * and store it through guardar, while the SQL helpers open a session directly. The working
 * directory and TERMINAL_CONFIG belong to the whole process, so the destructor puts them back.
 */
#include "InstalacionTemporal.h"

#include "CarpetasPrueba.h"

#include <sqlcipher/sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <stdexcept>

#include "persistence/PersistenceExecutor.h"
#include "util/Ajustes.h"
#include "util/BaseDatosUtil.h"
#include "util/Cifrado.h"

OpcionesInstalacion InstalacionTemporal::opcionesPorDefecto() {
    OpcionesInstalacion o;
    o.serial = QStringLiteral("TEST-0001");
    o.pais = 152;
    o.servidor = QStringLiteral("http://127.0.0.1");
    o.puerto = 8081;
    return o;
}

namespace {

constexpr QFile::Permissions kSoloDueno = QFile::ReadOwner | QFile::WriteOwner;

// Puts the database under a raw key of 32 random bytes, which the program opens as it opens
// any key, without the key derivation that a key phrase costs each connection.
void ponerClaveCruda(const QString& rutaBase, const QString& rutaAjustes) {
    QSettings ajustes(rutaAjustes, QSettings::IniFormat);
    const QByteArray frase = ajustes.value(QString::fromLatin1(Ajustes::kClaveBaseDatos)).toString().toUtf8();
    QByteArray cruda(32, '\0');
    // fillRange counts 32-bit words, not bytes: 32 / 4 = 8 words fill the array exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cruda.data()), cruda.size() / 4);
    // The 32 bytes become 64 hex digits, 67 characters with the x and both quotes.
    const QByteArray clave = "x'" + cruda.toHex() + "'";
    sqlite3* db = nullptr;
    // The order matters: the present key has to be set before anything reads a page, and rekey can
    // rewrite the database only once it is readable. The chain stops at the first step that fails.
    const bool ok = sqlite3_open_v2(QFile::encodeName(rutaBase).constData(), &db, SQLITE_OPEN_READWRITE,
                                    nullptr) == SQLITE_OK &&
                    sqlite3_key(db, frase.constData(), static_cast<int>(frase.size())) == SQLITE_OK &&
                    sqlite3_exec(db, Cifrado::kTamanoPagina, nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_rekey(db, clave.constData(), static_cast<int>(clave.size())) == SQLITE_OK;
    // Closed before the throw, since a failed open can also leave a handle to release; closing a
    // null one does nothing.
    sqlite3_close_v2(db);
    if (!ok) throw std::runtime_error("No se pudo poner la clave de la base de prueba");
    // Written only after the rekey succeeded, so the settings do not name a key that the database
    // lacks.
    ajustes.setValue(QString::fromLatin1(Ajustes::kClaveBaseDatos), QString::fromLatin1(clave));
    ajustes.sync();
}

// Every test installation is a copy of one that each process makes once, as tools/initdb
// makes it, and then puts under a raw key: a key phrase would cost its key derivation (a
// good part of a second on a busy machine) for every installation and every connection.
class Modelo {
public:
    Modelo() : carpeta_(CarpetasPrueba::plantilla()) {
        if (!carpeta_.isValid()) throw std::runtime_error("No se pudo crear la carpeta temporal");
        // The model is made with the default options; copiar and escribirFilas put each test's own
        // values over its copy.
        Instalacion::crear(carpeta_.path(), InstalacionTemporal::opcionesPorDefecto());
        ponerClaveCruda(archivo(kBase), archivo(kAjustes));
    }

    // The files into the new installation's folder, and the settings of `opciones` over the
    // model's; the rows of `opciones` are written once the database is the one in use.
    void copiar(const QString& carpeta, const OpcionesInstalacion& opciones) const {
        const QDir raiz(carpeta);
        // The folders need the owner's execute bit as well, or the files inside could not be
        // reached.
        for (const char* sub : {"data", "config"}) {
            if (!raiz.mkpath(QString::fromLatin1(sub)) ||
                !QFile::setPermissions(raiz.filePath(QString::fromLatin1(sub)), kSoloDueno | QFile::ExeOwner))
                throw std::runtime_error("No se pudo crear la carpeta de la instalación de prueba");
        }
        // The write-ahead log travels with the database because committed pages may still be only
        // there. It does not have to exist, hence the check that skips a missing file.
        for (const char* nombre : {kBase, kBaseWal, kAjustes}) {
            const QString hacia = raiz.filePath(QString::fromLatin1(nombre));
            if (!QFileInfo::exists(archivo(nombre))) continue;
            if (!QFile::copy(archivo(nombre), hacia) || !QFile::setPermissions(hacia, kSoloDueno))
                throw std::runtime_error("No se pudo copiar la instalación de prueba");
        }
        QSettings ajustes(raiz.filePath(QString::fromLatin1(kAjustes)), QSettings::IniFormat);
        // Only the keys in opciones.ajustes are replaced; the others, among them the raw key the
        // copied database needs, stay as the model has them.
        for (const auto& [clave, valor] : opciones.ajustes) ajustes.setValue(clave, valor);
        ajustes.sync();
        // QSettings does not throw or return an error from setValue, so a failed write shows up
        // only in the status after sync.
        if (ajustes.status() != QSettings::NoError)
            throw std::runtime_error("No se pudieron escribir los ajustes de prueba");
    }

    // Must run after the working directory has changed and the factory has been reset, or it would
    // write to another database. The updates have no WHERE because the copied tables already hold
    // the rows, and the new values apply to whatever rows are there.
    static void escribirFilas(const OpcionesInstalacion& o) {
        Session sesion = BaseDatosUtil::getSessionFactory()->openSession();
        sesion.prepare("UPDATE system_data SET id_pais = ?, serial_number = ?, inicioOffline = ?")
            .bind(1, o.pais)
            .bind(2, o.serial.trimmed())
            .bind(3, o.inicioOffline)
            .run();
        sesion.prepare("UPDATE adms SET direccion = ?, puerto = ?")
            .bind(1, o.servidor.trimmed())
            .bind(2, o.puerto)
            .run();
    }

private:
    static constexpr const char* kBase = "data/data.db";
    static constexpr const char* kBaseWal = "data/data.db-wal";
    static constexpr const char* kAjustes = "config/terminal.ini";
    QString archivo(const char* nombre) const {
        return QDir(carpeta_.path()).filePath(QString::fromLatin1(nombre));
    }

    QTemporaryDir carpeta_;
};

// Built on the first call, so a process that uses only Origen::Initdb never pays for it. If the
// constructor throws, the static stays uninitialised and the next call tries again. The folder
// goes when the process ends normally.
const Modelo& modelo() {
    static const Modelo m;
    return m;
}

}  // namespace

InstalacionTemporal::InstalacionTemporal(const OpcionesInstalacion& opciones, Origen origen)
    : m_carpeta(CarpetasPrueba::plantilla()), m_carpetaAnterior(QDir::currentPath()) {
    if (!m_carpeta.isValid()) throw std::runtime_error("No se pudo crear la carpeta temporal");
    // The settings file must be the one of this installation.
    if (qEnvironmentVariableIsSet("TERMINAL_CONFIG")) {
        m_configAnterior = qgetenv("TERMINAL_CONFIG");
        qunsetenv("TERMINAL_CONFIG");
    }
    // Instalacion::crear receives the options itself, so this road needs no escribirFilas
    // afterwards.
    if (origen == Origen::Initdb) {
        Instalacion::crear(m_carpeta.path(), opciones);
    } else {
        modelo().copiar(m_carpeta.path(), opciones);
    }
    if (!QDir::setCurrent(m_carpeta.path())) throw std::runtime_error("No se pudo entrar en la carpeta temporal");
    // Drops a factory left from earlier use, so that the next session opens the database of this
    // folder.
    BaseDatosUtil::reiniciar();
    if (origen == Origen::Copia) {
        Modelo::escribirFilas(opciones);
        // Whatever a test does to the files from now on, the next use opens them again.
        BaseDatosUtil::reiniciar();
    }
}

// The factory is reset while the folder still exists, and the working directory is left before
// m_carpeta, destroyed after this body, removes the folder.
InstalacionTemporal::~InstalacionTemporal() {
    BaseDatosUtil::reiniciar();
    QDir::setCurrent(m_carpetaAnterior);
    // The optional is filled only when the variable was set, so one that was unset stays unset,
    // while one set to an empty value is restored as such.
    if (m_configAnterior) qputenv("TERMINAL_CONFIG", *m_configAnterior);
}

QString InstalacionTemporal::rutaBase() const { return QDir(ruta()).filePath(QStringLiteral("data/data.db")); }

QString InstalacionTemporal::rutaAjustes() const {
    return QDir(ruta()).filePath(QStringLiteral("config/terminal.ini"));
}

// Returns the raw x'...' form for a copy and the key phrase for an installation made by
// Origen::Initdb.
QString InstalacionTemporal::clave() const {
    return QSettings(rutaAjustes(), QSettings::IniFormat).value(QString::fromLatin1(Ajustes::kClaveBaseDatos)).toString();
}

namespace {
// An id of 0 from the executor is taken as a failed save. The same object comes back, so callers
// can go on changing it and update it later.
template <class T>
std::shared_ptr<T> guardar(std::shared_ptr<T> entidad) {
    if (PersistenceExecutor::ejecutar(QStringLiteral("save"), entidad).id() == 0)
        throw std::runtime_error("No se pudo guardar la entidad de prueba");
    return entidad;
}
}  // namespace

std::shared_ptr<Empleado> InstalacionTemporal::insertarEmpleado(int32_t codigo, const QString& nombres,
                                                                const QString& apellidos, std::optional<QString> rut,
                                                                bool administrador) {
    auto e = std::make_shared<Empleado>();
    e->setCodigo(codigo);
    e->setNombres(nombres);
    e->setApellidos(apellidos);
    // Without a rut the code stands in for it and isRut is false: code 6 is stored with rut "6".
    e->setRut(rut ? rut : std::optional<QString>(QString::number(codigo)));
    e->setIsRut(rut.has_value());
    e->setClaveRegistro(QString());
    e->setAdministradorReloj(administrador);
    return guardar(e);
}

std::shared_ptr<HuellaDigital> InstalacionTemporal::insertarHuella(const std::shared_ptr<Empleado>& empleado,
                                                                   int32_t numero, const QByteArray& plantilla,
                                                                   bool pendiente) {
    auto h = std::make_shared<HuellaDigital>();
    h->setEmpleado(empleado);
    h->setNumero(numero);
    // Size, bytes and Base64 text all come from the same array and must agree: the default
    // "plantilla" gives size 9 and 12 Base64 characters.
    h->setSize(static_cast<int32_t>(plantilla.size()));
    h->setTemplateByte(plantilla);
    h->setTemplateStr(QString::fromLatin1(plantilla.toBase64()));
    h->setPendiente(pendiente);
    return guardar(h);
}

std::shared_ptr<RegistroAsistenciaLocal> InstalacionTemporal::insertarRegistro(
    const std::shared_ptr<Empleado>& empleado, const QDateTime& fechaHora, std::optional<int64_t> stamp,
    int32_t tipo, bool pendiente) {
    auto r = std::make_shared<RegistroAsistenciaLocal>();
    r->setEmpleado(empleado);
    r->setFechaHora(fechaHora);
    // The stamp is in whole seconds: without one given, a time of 1500 ms after the epoch is
    // stored as 1.
    r->setStamp(stamp ? stamp : std::optional<int64_t>(fechaHora.toMSecsSinceEpoch() / 1000));
    r->setTipo(tipo);
    r->setPendiente(pendiente);
    return guardar(r);
}

void InstalacionTemporal::apuntarServidor(const QString& direccion, int puerto) {
    Session sesion = BaseDatosUtil::getSessionFactory()->openSession();
    sesion.prepare("UPDATE adms SET direccion = ?, puerto = ?").bind(1, direccion).bind(2, puerto).run();
}

void InstalacionTemporal::ejecutarSql(const char* sql) {
    Session sesion = BaseDatosUtil::getSessionFactory()->openSession();
    sesion.exec(sql);
}

void InstalacionTemporal::limitarPeticiones(int ms) {
    // The temporary QSettings is destroyed at the end of the statement, which writes the change to
    // the file before the method returns.
    QSettings(rutaAjustes(), QSettings::IniFormat).setValue(QStringLiteral("server/timeoutMs"), QString::number(ms));
}
