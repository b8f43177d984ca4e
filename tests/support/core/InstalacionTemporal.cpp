#include "InstalacionTemporal.h"

#include "CarpetasPrueba.h"

#include <QDir>
#include <QSettings>
#include <stdexcept>

#include "persistence/PersistenceExecutor.h"
#include "util/Ajustes.h"
#include "util/BaseDatosUtil.h"

OpcionesInstalacion InstalacionTemporal::opcionesPorDefecto() {
    OpcionesInstalacion o;
    o.serial = QStringLiteral("TEST-0001");
    o.pais = 152;
    o.servidor = QStringLiteral("http://127.0.0.1");
    o.puerto = 8081;
    return o;
}

InstalacionTemporal::InstalacionTemporal(const OpcionesInstalacion& opciones)
    : m_carpeta(CarpetasPrueba::plantilla()), m_carpetaAnterior(QDir::currentPath()) {
    if (!m_carpeta.isValid()) throw std::runtime_error("No se pudo crear la carpeta temporal");
    // The settings file must be the one of this installation.
    if (qEnvironmentVariableIsSet("TERMINAL_CONFIG")) {
        m_configAnterior = qgetenv("TERMINAL_CONFIG");
        qunsetenv("TERMINAL_CONFIG");
    }
    Instalacion::crear(m_carpeta.path(), opciones);
    if (!QDir::setCurrent(m_carpeta.path())) throw std::runtime_error("No se pudo entrar en la carpeta temporal");
    BaseDatosUtil::reiniciar();
}

InstalacionTemporal::~InstalacionTemporal() {
    BaseDatosUtil::reiniciar();
    QDir::setCurrent(m_carpetaAnterior);
    if (m_configAnterior) qputenv("TERMINAL_CONFIG", *m_configAnterior);
}

QString InstalacionTemporal::rutaBase() const { return QDir(ruta()).filePath(QStringLiteral("data/data.db")); }

QString InstalacionTemporal::rutaAjustes() const {
    return QDir(ruta()).filePath(QStringLiteral("config/terminal.ini"));
}

QString InstalacionTemporal::clave() const {
    return QSettings(rutaAjustes(), QSettings::IniFormat).value(QString::fromLatin1(Ajustes::kClaveBaseDatos)).toString();
}

namespace {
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
    QSettings(rutaAjustes(), QSettings::IniFormat).setValue(QStringLiteral("server/timeoutMs"), QString::number(ms));
}
