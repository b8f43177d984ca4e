#include "LoginOverviewController.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <exception>
#include <utility>

#include "ClienteConexion.h"
#include "DialogoCodigoClave.h"
#include "FS.h"
#include "IconoFuente.h"
#include "MainApp.h"
#include "MarcacionClave.h"
#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "bean/FichajeDuplicado.h"
#include "bean/FichajeDuplicadoDAO.h"
#include "bean/HuellaDigital.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_LoginOverview.h"
#include "util/Alertas.h"
#include "util/Consola.h"
#include "util/Estilo.h"
#include "util/TipoRegistroAutomatico.h"
#include "util/UtilCalendar.h"
#include "util/VariablesSesion.h"

namespace {

std::mutex bloqueoTiempos;
LoginOverviewController::Tiempos tiemposActuales;

const char* const kEstiloValidando = "color: black; font-size: 16px;";
const char* const kEstiloExito = "color: #008000; font-size: 16px;";
const char* const kEstiloNombre = "font-size: 16px;";
const char* const kEstiloTipo = "font-size: 15px;";
const char* const kEstiloHora = "font-size: 16px;";
const char* const kEstiloActivado = "color: #008000;";
const char* const kEstiloDesactivado = "color: #ff0000;";

constexpr int kTamanoGlifoBoton = 48;
constexpr int kTamanoGlifoSync = 16;

QString textoTipoResultado(int32_t tipo, const QString& anterior) {
    switch (tipo) {
        case LoginOverviewController::kEntrada: return QStringLiteral("Entrada - ");
        case LoginOverviewController::kSalida: return QStringLiteral("Salida - ");
        case LoginOverviewController::kSalidaExtra: return QStringLiteral("Salida extraordinaria - ");
        case LoginOverviewController::kEntradaExtra: return QStringLiteral("Entrada extraordinaria - ");
        default: return anterior;
    }
}

QString mensajeExcepcion(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// Labels under the round buttons answer a click like the button above them.
class ClicEtiqueta : public QObject {
public:
    ClicEtiqueta(QObject* padre, std::function<void()> accion) : QObject(padre), accion_(std::move(accion)) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::MouseButtonRelease) {
            auto* etiqueta = qobject_cast<QWidget*>(objeto);
            const auto* raton = static_cast<QMouseEvent*>(evento);
            if (etiqueta && raton->button() == Qt::LeftButton &&
                etiqueta->rect().contains(raton->position().toPoint())) {
                accion_();
                return true;
            }
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    std::function<void()> accion_;
};

}  // namespace

// What the screen shares with its short-lived threads and the reader's capture thread. The
// threads keep it alive; once the screen is gone its mailbox is closed and its pauses end
// early, so a late thread changes nothing.
struct LoginOverviewController::Estado {
    explicit Estado(LoginOverviewController* pantalla) : buzon(pantalla) {}

    Buzon<LoginOverviewController> buzon;
    Espera espera;
    Tiempos tiempos;
    FS* fs = nullptr;
    std::shared_ptr<EmpleadoDAO> empleadoDAO;
    std::shared_ptr<RegistroAsistenciaLocalDAO> registroDAO;
    std::shared_ptr<EstadoAutomaticoRegistroDAO> estadoAutomaticoDAO;
    std::shared_ptr<FichajeDuplicadoDAO> fichajeDuplicadoDAO;
    std::shared_ptr<ClienteConexion> clienteConexion;
    std::function<bool(std::chrono::milliseconds)> pausaResultado;

    // The result lines of a clocking stay this long; false once the screen is going.
    bool pausarResultado() {
        const std::chrono::milliseconds duracion(tiempos.resultadoMs);
        if (!pausaResultado) return espera.dormir(duracion);
        return pausaResultado(duracion) && !espera.detenida();
    }

    // On a thread of its own; a failed upload leaves the record pending for the synchronisation.
    void subir(const std::shared_ptr<RegistroAsistenciaLocal>& registro) const {
        clienteConexion->enviarRegistroAlServidor(registro);
    }

    std::atomic<int32_t> tipoRegistro{kEntrada};
    std::atomic<bool> tipoManual{false};
    std::atomic<int32_t> ocupado{0};
    // Counts the type presses, so that only the task of the last press ends the hand choice.
    std::atomic<uint64_t> pulsaciones{0};
    std::atomic<bool> resultadoClaveMostrado{false};
    // Set while an administrator's finger takes the screen into the menu.
    std::atomic<bool> entrandoAlMenu{false};

    // Identification is on only while nothing holds it off: the administrator dialog, a
    // password dialog, the display and pause of the latest clocking, or an alert of a clocking
    // that is still to be answered. Every hold, and identification itself, changes under this
    // lock, so that a closing on one thread never switches identification on under something
    // another thread has just opened.
    std::mutex bloqueo;
    // Each from the press that asks for its dialog until that dialog has closed.
    std::atomic<bool> alertaAdminAbierta{false};
    std::atomic<bool> alertaClaveAbierta{false};
    // Numbers the clockings that took the screen. A clocking's result lines and pause are its
    // own: the lines of an earlier one are never shown over a later one, and the pause of an
    // earlier one that ends meanwhile ends nothing.
    uint64_t marcacion = 0;
    bool enPausa = false;
    int alertasPendientes = 0;

    // Under the lock.
    void reanudarSiLibre() {
        if (!alertaAdminAbierta && !alertaClaveAbierta && !enPausa && alertasPendientes == 0)
            fs->setEstado_identificando(true);
    }

    // A clocking takes the screen: its lines and its pause hold identification off.
    uint64_t tomarPantalla(bool porClave) {
        std::lock_guard lock(bloqueo);
        fs->setEstado_identificando(false);
        enPausa = true;
        resultadoClaveMostrado = porClave;
        return ++marcacion;
    }
    // A finger takes the screen only while the screen still identifies for clocking: one read
    // just before a dialog opened is no clocking. 0: not taken.
    uint64_t tomarPantallaPorHuella() {
        std::lock_guard lock(bloqueo);
        if (!fs->isEstado_identificando() || fs->getVistaActiva() != FS::VISTA_LOGIN) return 0;
        fs->setEstado_identificando(false);
        enPausa = true;
        resultadoClaveMostrado = false;
        return ++marcacion;
    }
    bool esActual(uint64_t numero) {
        std::lock_guard lock(bloqueo);
        return marcacion == numero;
    }
    // A clocking that ends without its pause (an alert of its own holds the screen instead).
    void soltarPantalla(uint64_t numero) {
        std::lock_guard lock(bloqueo);
        if (marcacion != numero) return;
        enPausa = false;
        reanudarSiLibre();
    }
    // The end of a clocking's pause: its lines go, `fin` runs and identification comes back
    // unless something else holds it; none of it once a later clocking has taken the screen.
    static void terminarPausa(const std::shared_ptr<Estado>& e, uint64_t numero,
                              const std::function<void()>& fin) {
        std::lock_guard lock(e->bloqueo);
        if (e->marcacion != numero) return;
        // Asked again on the GUI thread, where a password clocking shows its lines at once.
        e->buzon.publicar([e, numero](LoginOverviewController& c) {
            if (e->esActual(numero)) c.ponerLimpio();
        });
        e->resultadoClaveMostrado = false;
        fin();
        e->enPausa = false;
        e->reanudarSiLibre();
    }

    // An alert of a clocking, from the moment it is asked for until it has been answered.
    void tomarAlerta() {
        std::lock_guard lock(bloqueo);
        fs->setEstado_identificando(false);
        ++alertasPendientes;
    }
    void soltarAlerta() {
        std::lock_guard lock(bloqueo);
        if (alertasPendientes > 0) --alertasPendientes;
        reanudarSiLibre();
    }
    // Asks the GUI thread for one of the clocking's alerts, which holds identification off
    // from now until it has been answered.
    void publicarAlerta(void (LoginOverviewController::*alerta)()) {
        tomarAlerta();
        buzon.publicar([alerta](LoginOverviewController& c) { (c.*alerta)(); });
    }

    // One dialog of the screen at a time: a press that reaches the screen while one is asked for
    // or open (clicks queued while the window was busy) asks for nothing. False then.
    bool pedirDialogo(std::atomic<bool>& marca) {
        std::lock_guard lock(bloqueo);
        if (alertaAdminAbierta || alertaClaveAbierta) return false;
        marca = true;
        fs->setEstado_identificando(false);
        return true;
    }
    bool abrirDialogoClave() { return pedirDialogo(alertaClaveAbierta); }
    void cerrarDialogoClave() {
        std::lock_guard lock(bloqueo);
        alertaClaveAbierta = false;
        reanudarSiLibre();
    }
    bool abrirDialogoAdmin() { return pedirDialogo(alertaAdminAbierta); }
    // The menu is being entered: the dialog goes without giving identification back.
    void cerrarDialogoAdmin(bool reanudar) {
        std::lock_guard lock(bloqueo);
        alertaAdminAbierta = false;
        if (reanudar) reanudarSiLibre();
    }

    mutable std::mutex bloqueoEmpleado;
    std::shared_ptr<Empleado> empleadoVerificado;

    void setEmpleadoVerificado(std::shared_ptr<Empleado> e) {
        std::lock_guard lock(bloqueoEmpleado);
        empleadoVerificado = std::move(e);
    }
    std::shared_ptr<Empleado> getEmpleadoVerificado() const {
        std::lock_guard lock(bloqueoEmpleado);
        return empleadoVerificado;
    }

    void actualizarTipoRegistro() {
        if (tipoManual) return;
        tipoRegistro = VariablesSesion::getInstance().getTipoRegistroDefault();
        buzon.publicar([](LoginOverviewController& c) { c.mostrarTipoActual(); });
    }

    // The clocking of the finger the capture thread is handling (capture thread only).
    uint64_t marcacionHuella = 0;

    // A change of the result lines on behalf of clocking `numero`: made only while it is the
    // latest, so a finger shown late never replaces or clears a later clocking's lines.
    static void publicarLineas(const std::shared_ptr<Estado>& e, uint64_t numero,
                               std::function<void(LoginOverviewController&)> cambio) {
        e->buzon.publicar([e, numero, cambio = std::move(cambio)](LoginOverviewController& c) {
            if (e->esActual(numero)) cambio(c);
        });
    }
};

// ---------------------------------------------------------------------------------------
// Construction

void LoginOverviewController::fijarTiempos(const Tiempos& t) {
    std::lock_guard lock(bloqueoTiempos);
    tiemposActuales = t;
}

LoginOverviewController::Tiempos LoginOverviewController::tiempos() {
    std::lock_guard lock(bloqueoTiempos);
    return tiemposActuales;
}

QString LoginOverviewController::nombreTipo(int32_t tipo) {
    switch (tipo) {
        case kEntrada: return QStringLiteral("Entrada");
        case kSalida: return QStringLiteral("Salida");
        case kSalidaExtra: return QStringLiteral("Salida extraordinaria");
        case kEntradaExtra: return QStringLiteral("Entrada extraordinaria");
        default: return {};
    }
}

LoginOverviewController::LoginOverviewController(QWidget* parent)
    : LoginOverviewController(Colaboradores{}, parent) {}

LoginOverviewController::LoginOverviewController(Colaboradores c, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::LoginOverview>()), estado(std::make_shared<Estado>(this)) {
    ui->setupUi(this);
    Estado& e = *estado;
    e.tiempos = tiempos();
    e.fs = c.fs ? c.fs : &VariablesSesion::getFS();
    e.empleadoDAO = c.empleadoDAO ? c.empleadoDAO : std::make_shared<EmpleadoDAO>();
    e.registroDAO = c.registroAsistenciaLocalDAO ? c.registroAsistenciaLocalDAO
                                                 : std::make_shared<RegistroAsistenciaLocalDAO>();
    e.estadoAutomaticoDAO = c.estadoAutomaticoRegistroDAO ? c.estadoAutomaticoRegistroDAO
                                                          : std::make_shared<EstadoAutomaticoRegistroDAO>();
    e.fichajeDuplicadoDAO = c.fichajeDuplicadoDAO ? c.fichajeDuplicadoDAO : std::make_shared<FichajeDuplicadoDAO>();
    e.clienteConexion = c.clienteConexion ? c.clienteConexion : std::make_shared<ClienteConexion>();
    e.pausaResultado = std::move(c.pausaResultado);

    // The result lines show the employee's name as stored, which may come from the server.
    for (QLabel* l :
         std::initializer_list<QLabel*>{ui->regSucc, ui->verSuccNombre, ui->verSuccTipo, ui->verSuccHora})
        l->setTextFormat(Qt::PlainText);
    ui->btnConectarSensor->setIcon(IconoFuente::icono(IconoFuente::kSync, kTamanoGlifoSync));
    ui->buttonClave->setFont(Estilo::fuenteIconos(kTamanoGlifoBoton));
    ui->buttonAdmin->setFont(Estilo::fuenteIconos(kTamanoGlifoBoton));

    connect(ui->btnConectarSensor, &QPushButton::clicked, this, &LoginOverviewController::handleConectarSensor);
    connect(ui->bEntrada, &QPushButton::clicked, this, &LoginOverviewController::handleEntrada);
    connect(ui->bSalida, &QPushButton::clicked, this, &LoginOverviewController::handleSalida);
    connect(ui->bEntradaExtra, &QPushButton::clicked, this, &LoginOverviewController::handleEntradaExtra);
    connect(ui->bSalidaExtra, &QPushButton::clicked, this, &LoginOverviewController::handleSalidaExtra);
    connect(ui->buttonClave, &QPushButton::clicked, this, &LoginOverviewController::handleMarcacionClave);
    connect(ui->buttonAdmin, &QPushButton::clicked, this, &LoginOverviewController::handleOpcionesAvanzadas);
    ui->labelClave->installEventFilter(new ClicEtiqueta(this, [this] { handleMarcacionClave(); }));
    ui->labelAdmin->installEventFilter(new ClicEtiqueta(this, [this] { handleOpcionesAvanzadas(); }));

    initialize();
}

LoginOverviewController::~LoginOverviewController() {
    estado->buzon.cerrar();
    estado->espera.detener();
    FS& fs = *estado->fs;
    if (fs.getLoginOverview() == this) {
        fs.setLoginOverview(nullptr);
        // The capture thread may be inside a callback of this screen; closing the reader waits
        // for it. Every road out of this screen has closed the reader already.
        if (fs.getDispositivo() != 0) fs.FreeSensor();
    }
}

void LoginOverviewController::initialize() { obtenerEstadoInicial(); }

// ---------------------------------------------------------------------------------------
// Record type

void LoginOverviewController::obtenerEstadoInicial() {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    std::optional<int32_t> tipo;
    if (const std::optional<QDateTime> reloj = sesion.getFechaHoraReloj()) {
        std::shared_ptr<EstadoAutomaticoRegistroDAO> dao = estado->estadoAutomaticoDAO;
        try {
            tipo = TipoRegistroAutomatico::tipoInicial(*reloj, [&dao](int32_t dia) {
                return TipoRegistroAutomatico::desde(dao->obtenerListaEstadoAutomaticoRegistroPorDia(dia));
            });
        } catch (const std::exception& ex) {
            Consola::error(QStringLiteral("No se pudo leer el estado automático de registro: %1").arg(mensajeExcepcion(ex)));
        }
    }
    sesion.setTipoRegistroDefault(tipo.value_or(kEntrada));
    actualizarTipoRegistro();
}

void LoginOverviewController::actualizarTipoRegistro() { estado->actualizarTipoRegistro(); }

void LoginOverviewController::mostrarTipoActual() {
    const QString nombre = nombreTipo(estado->tipoRegistro);
    if (!nombre.isEmpty()) ui->tipoReg->setText(nombre);
}

void LoginOverviewController::setOcupado(int32_t boton) {
    if (boton >= 1 && boton <= 4) estado->ocupado = boton;
}
bool LoginOverviewController::isOcupadoEntrada() const { return estado->ocupado == 1; }
bool LoginOverviewController::isOcupadoSalida() const { return estado->ocupado == 2; }
bool LoginOverviewController::isOcupadoSalidaExtra() const { return estado->ocupado == 3; }
bool LoginOverviewController::isOcupadoEntradaExtra() const { return estado->ocupado == 4; }

void LoginOverviewController::elegirTipo(int32_t boton, int32_t tipo) {
    setOcupado(boton);
    estado->tipoRegistro = tipo;
    ui->tipoReg->setText(nombreTipo(tipo));
    estado->tipoManual = true;
    const uint64_t pulsacion = ++estado->pulsaciones;
    std::shared_ptr<Estado> e = estado;
    HiloFondo::lanzar([e, pulsacion] {
        if (!e->espera.dormir(std::chrono::milliseconds(e->tiempos.expiracionTipoMs))) return;
        // A later press of any type button starts its own 15 s.
        if (e->pulsaciones != pulsacion) return;
        e->tipoManual = false;
        e->actualizarTipoRegistro();
    });
}

void LoginOverviewController::handleEntrada() { elegirTipo(1, kEntrada); }
void LoginOverviewController::handleSalida() { elegirTipo(2, kSalida); }
void LoginOverviewController::handleSalidaExtra() { elegirTipo(3, kSalidaExtra); }
void LoginOverviewController::handleEntradaExtra() { elegirTipo(4, kEntradaExtra); }

int32_t LoginOverviewController::getTipoRegistro() const { return estado->tipoRegistro; }
bool LoginOverviewController::isTipoManual() const { return estado->tipoManual; }
bool LoginOverviewController::isAlertaAdminAbierta() const { return estado->alertaAdminAbierta; }
bool LoginOverviewController::isAlertaClaveAbierta() const { return estado->alertaClaveAbierta; }
bool LoginOverviewController::isResultadoClaveMostrado() const { return estado->resultadoClaveMostrado; }
std::shared_ptr<Empleado> LoginOverviewController::getEmpleadoVerificado() const {
    return estado->getEmpleadoVerificado();
}

// ---------------------------------------------------------------------------------------
// Reader

void LoginOverviewController::mostrarSensor(bool activado) {
    ui->mensajeSensor->setText(activado ? QStringLiteral("activado") : QStringLiteral("desactivado"));
    ui->mensajeSensor->setStyleSheet(QString::fromLatin1(activado ? kEstiloActivado : kEstiloDesactivado));
}

int LoginOverviewController::iniciarVerificacion() {
    FS& fs = *estado->fs;
    if (fs.iniciarFS() != 0) {
        mostrarSensor(false);
        mostrarAlertaErrorSensor();
        return -1;
    }
    ui->btnConectarSensor->hide();
    mostrarSensor(true);
    VariablesSesion& sesion = VariablesSesion::getInstance();
    sesion.setSensorConectado(true);
    try {
        sesion.iniciarSesion();
    } catch (const std::exception& ex) {
        Consola::error(QStringLiteral("No se pudieron leer las huellas guardadas: %1").arg(mensajeExcepcion(ex)));
    }
    fs.cargarTemplatesDeSesion();
    // Registered before identification is switched on, so the first finger finds this screen.
    fs.setLoginOverview(this);
    fs.setVistaActiva(FS::VISTA_LOGIN);
    fs.setEstado_identificando(true);
    return 0;
}

void LoginOverviewController::handleConectarSensor() { iniciarVerificacion(); }

// ---------------------------------------------------------------------------------------
// Result lines

void LoginOverviewController::ponerValidando() {
    ui->regSucc->setText(QStringLiteral("...validando registro..."));
    ui->regSucc->setStyleSheet(QString::fromLatin1(kEstiloValidando));
}

void LoginOverviewController::ponerResultado(const std::shared_ptr<RegistroAsistenciaLocal>& registro) {
    ui->regSucc->setText(QStringLiteral("Registro exitoso: "));
    ui->regSucc->setStyleSheet(QString::fromLatin1(kEstiloExito));
    const std::shared_ptr<Empleado> empleado = registro->getEmpleado();
    ui->verSuccNombre->setText(empleado ? empleado->getNombreCompleto() : QString());
    ui->verSuccNombre->setStyleSheet(QString::fromLatin1(kEstiloNombre));
    ui->verSuccTipo->setText(textoTipoResultado(registro->getTipo().value_or(-1), ui->verSuccTipo->text()));
    ui->verSuccTipo->setStyleSheet(QString::fromLatin1(kEstiloTipo));
    const std::optional<QDateTime> fecha = registro->getFechaHora();
    ui->verSuccHora->setText(fecha ? fecha->toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) : QString());
    ui->verSuccHora->setStyleSheet(QString::fromLatin1(kEstiloHora));
}

void LoginOverviewController::ponerLimpio() {
    for (QLabel* l :
         std::initializer_list<QLabel*>{ui->regSucc, ui->verSuccNombre, ui->verSuccTipo, ui->verSuccHora})
        l->clear();
}

void LoginOverviewController::mostrarValidandoRegistro() {
    // The finger's clocking begins here, before the reader plays its pattern and identifies
    // it: a clocking accepted meanwhile is the later one and keeps the lines.
    std::shared_ptr<Estado> e = estado;
    e->marcacionHuella = e->tomarPantallaPorHuella();
    if (e->marcacionHuella == 0) return;
    Estado::publicarLineas(e, e->marcacionHuella, [](LoginOverviewController& c) { c.ponerValidando(); });
}

void LoginOverviewController::mostrarMensajeVerificacionExitosa(const std::shared_ptr<RegistroAsistenciaLocal>& r) {
    estado->buzon.publicar([r](LoginOverviewController& c) { c.ponerResultado(r); });
}

void LoginOverviewController::limpiarMensajeRegistro() {
    estado->buzon.publicar([](LoginOverviewController& c) { c.ponerLimpio(); });
}

// ---------------------------------------------------------------------------------------
// Clocking

int32_t LoginOverviewController::ventanaDuplicado(int32_t porDefecto) const {
    const auto lista = estado->fichajeDuplicadoDAO->obtenerListaFichajeDuplicado();
    if (!lista || lista->isEmpty() || !lista->first()) return porDefecto;
    return lista->first()->getTiempo();
}

bool LoginOverviewController::esDuplicado(const std::shared_ptr<Empleado>& empleado, int32_t porDefecto) const {
    const std::shared_ptr<RegistroAsistenciaLocal> ultimo =
        estado->registroDAO->obtenerUltimoRegistroAsistenciaLocal(empleado);
    if (!ultimo) return false;
    const std::optional<QDateTime> ahora = VariablesSesion::getInstance().getFechaHoraReloj();
    if (!ahora) return false;
    return FichajeDuplicadoRegla::esDuplicado(*ahora, ultimo->getFechaHora(), ventanaDuplicado(porDefecto));
}

std::shared_ptr<RegistroAsistenciaLocal> LoginOverviewController::guardarRegistro(
    const std::shared_ptr<Empleado>& empleado, const QDateTime& fechaHora, int32_t tipo) {
    auto registro = std::make_shared<RegistroAsistenciaLocal>();
    registro->setEmpleado(empleado);
    registro->setFechaHora(fechaHora);
    if (const std::optional<QDateTime> servidor = VariablesSesion::getInstance().getFechaHoraServidor()) {
        registro->setStamp(servidor->toMSecsSinceEpoch() / 1000);
    }
    registro->setTipo(tipo);
    registro->setPendiente(true);
    // A record the terminal does not hold is neither shown as saved nor uploaded.
    if (PersistenceExecutor::ejecutar(QStringLiteral("save"), registro).id() == 0) return nullptr;
    return registro;
}

void LoginOverviewController::terminarSinPausa(uint64_t marcacion,
                                               void (LoginOverviewController::*alerta)()) {
    std::shared_ptr<Estado> e = estado;
    // The alert holds identification off before the clocking lets go of the screen.
    e->publicarAlerta(alerta);
    e->soltarPantalla(marcacion);
    Estado::publicarLineas(e, marcacion, [](LoginOverviewController& c) { c.ponerLimpio(); });
}

void LoginOverviewController::identificacionFallida(uint64_t marcacion) {
    terminarSinPausa(marcacion, &LoginOverviewController::mostrarAlertaVerificacionFallida);
    estado->fs->lucesSonidoError();
}

void LoginOverviewController::huellaAVerificar(const QByteArray& plantilla, const QString&) {
    std::shared_ptr<Estado> e = estado;
    FS& fs = *e->fs;
    VariablesSesion& sesion = VariablesSesion::getInstance();
    // Taken when the finger was read; none when a dialog had switched identification off by then.
    const uint64_t marcacion = std::exchange(e->marcacionHuella, 0);
    if (marcacion == 0) return;

    const int32_t id = fs.buscarHuellaEnMemoria(plantilla);
    if (id <= 0) {
        identificacionFallida(marcacion);
        return;
    }
    const int32_t tipo = e->tipoRegistro;
    try {
        const std::optional<QDateTime> fechaHora = sesion.getFechaHoraReloj();
        // The cache and the map come from the same list; a matched id without a fingerprint
        // or an employee behind it is a finger that could not be validated.
        const std::shared_ptr<HuellaDigital> huella = sesion.getHuellasMapBD().value(id);
        const std::shared_ptr<Empleado> duenio = huella ? huella->getEmpleado() : nullptr;
        const std::shared_ptr<Empleado> empleado =
            duenio && duenio->getIdEmpleado() ? e->empleadoDAO->obtenerEmpleado(*duenio->getIdEmpleado()) : nullptr;
        if (!fechaHora || !empleado) {
            identificacionFallida(marcacion);
            return;
        }
        e->setEmpleadoVerificado(empleado);
        fs.lucesSonidoCorrecto();

        if (esDuplicado(empleado, kVentanaHuellaPorDefecto)) {
            terminarSinPausa(marcacion, &LoginOverviewController::mostrarAlertaRegistroDuplicado);
            return;
        }

        const std::shared_ptr<RegistroAsistenciaLocal> registro = guardarRegistro(empleado, *fechaHora, tipo);
        if (!registro) {
            terminarSinPausa(marcacion, &LoginOverviewController::mostrarAlertaErrorRegistro);
            return;
        }
        HiloFondo::lanzar([e, registro] { e->subir(registro); });
        Estado::publicarLineas(e, marcacion,
                               [registro](LoginOverviewController& c) { c.ponerResultado(registro); });
    } catch (const std::exception& ex) {
        Consola::error(QStringLiteral("No se pudo registrar la marcación: %1").arg(mensajeExcepcion(ex)));
        terminarSinPausa(marcacion, &LoginOverviewController::mostrarAlertaErrorRegistro);
        return;
    }
    // A later clocking took the screen meanwhile: its lines and its pause are on.
    if (!e->esActual(marcacion)) return;

    HiloFondo::lanzar([e, marcacion] {
        if (!e->pausarResultado()) return;
        Estado::terminarPausa(e, marcacion, [&e] {
            e->tipoManual = false;
            e->actualizarTipoRegistro();
        });
    });
}

// ---------------------------------------------------------------------------------------
// Alerts of the clocking

QMessageBox* LoginOverviewController::mostrarNoBloqueante(QMessageBox* caja,
                                                          std::function<void(QMessageBox*)> alCerrar) {
    connect(caja, &QDialog::finished, this, [caja, alCerrar = std::move(alCerrar)] {
        if (alCerrar) alCerrar(caja);
        caja->deleteLater();
    });
    caja->show();
    return caja;
}

void LoginOverviewController::mostrarAlertaErrorSensor() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error de dispositivo");
    a.cabecera = QStringLiteral("No se pudo iniciar el lector de huellas correctamente.");
    a.contenido = QStringLiteral(
        "Por favor verifique que este se encuentre correctamente conectado e inténtelo nuevamente. Si decide "
        "continuar sin iniciar el lector, no podrá hacer uso del reconocimiento biométrico");
    a.botones = {Alertas::Boton{QStringLiteral("Reintentar"), QMessageBox::RejectRole, {}},
                 Alertas::Boton{QStringLiteral("Continuar sin lector"), QMessageBox::RejectRole, {}}};
    mostrarNoBloqueante(Alertas::crear(a, this), [this](QMessageBox* caja) {
        if (Alertas::respuesta(caja).es(1)) {
            VariablesSesion::getInstance().setSensorConectado(false);
            mostrarSensor(false);
            ui->btnConectarSensor->show();
            return;
        }
        // The screen is built again and tries the reader once more.
        if (mainApp) mainApp->showLoginOverview();
    });
}

void LoginOverviewController::mostrarAlertaVerificacionFallida() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error de verificación");
    a.cabecera = QStringLiteral("No se pudo validar la huella ingresada");
    a.contenido = QStringLiteral("Por favor intente nuevamente");
    a.botones = {Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    std::shared_ptr<Estado> e = estado;
    QMessageBox* caja =
        mostrarNoBloqueante(Alertas::crear(a, this), [e](QMessageBox*) { e->soltarAlerta(); });
    Alertas::cerrarDespues(caja, e->tiempos.alertaFallidaMs);
}

void LoginOverviewController::mostrarAlertaRegistroDuplicado() {
    const std::shared_ptr<Empleado> empleado = estado->getEmpleadoVerificado();
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Estado de verificación");
    a.cabecera = QStringLiteral("Registro de asistencia duplicado");
    a.contenido = QStringLiteral("El registro de asistencia del empleado ") +
                  (empleado ? empleado->getNombreCompleto() : QString()) +
                  QStringLiteral("\n no será enviado al servidor, ya que ha pasado menos tiempo\n desde su última "
                                 "marcación del establecido para el fichaje\n duplicado");
    a.estandar = QMessageBox::Close;
    std::shared_ptr<Estado> e = estado;
    QMessageBox* caja =
        mostrarNoBloqueante(Alertas::crear(a, this), [e](QMessageBox*) { e->soltarAlerta(); });
    Alertas::cerrarDespues(caja, e->tiempos.alertaDuplicadoMs);
}

void LoginOverviewController::mostrarAlertaErrorRegistro() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error de registro");
    a.cabecera = QStringLiteral("No se pudo guardar el registro de asistencia");
    a.contenido = QStringLiteral("Por favor intente nuevamente");
    a.botones = {Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    std::shared_ptr<Estado> e = estado;
    mostrarNoBloqueante(Alertas::crear(a, this), [e](QMessageBox*) { e->soltarAlerta(); });
}

// ---------------------------------------------------------------------------------------
// Password clocking

void LoginOverviewController::handleMarcacionClave() {
    // Identification off from the press on: a finger given once the dialog is asked for is no
    // clocking.
    if (!estado->abrirDialogoClave()) return;
    estado->buzon.publicar([](LoginOverviewController& c) { c.mostrarAlertaRegistroClave(); });
}

void LoginOverviewController::mostrarAlertaRegistroClave() {
    const int32_t tipo = estado->tipoRegistro;
    estado->fs->setEstado_identificando(false);
    auto* dialogo = new DialogoCodigoClave(this, QStringLiteral("Marcación de usuario"));
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->setVerificacion([this, tipo](const QString& codigo, const QString& clave) {
        return registrarMarcacionClave(codigo, clave, tipo);
    });
    std::shared_ptr<Estado> e = estado;
    // However it closes, identification comes back only once nothing else holds it: not
    // inside a clocking's pause (an accepted clocking's own, or one that was running when the
    // dialog opened).
    connect(dialogo, &QDialog::finished, this, [e] { e->cerrarDialogoClave(); });
    dialogoActual = dialogo;
    dialogo->show();
}

void LoginOverviewController::alertaErrorClave(const QString& mensaje) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error");
    a.contenido = mensaje;
    a.estandar = QMessageBox::Close;
    alertaErrorActual = mostrarNoBloqueante(Alertas::crear(a, this), {});
}

bool LoginOverviewController::registrarMarcacionClave(const QString& codigo, const QString& clave, int32_t tipo) {
    std::shared_ptr<Estado> e = estado;
    std::shared_ptr<EmpleadoDAO> dao = e->empleadoDAO;
    const MarcacionClave::Verificado v = MarcacionClave::verificarEmpleado(
        codigo, clave, [dao](int32_t c) { return dao->obtenerEmpleadoPorCodigo(c); },
        MarcacionClave::kLargoMaximoCodigo);
    if (v.resultado != MarcacionClave::Resultado::Aceptado) {
        alertaErrorClave(MarcacionClave::mensaje(v.resultado));
        return false;
    }
    e->setEmpleadoVerificado(v.empleado);
    std::shared_ptr<RegistroAsistenciaLocal> registro;
    try {
        if (esDuplicado(v.empleado, kVentanaClavePorDefecto)) {
            e->publicarAlerta(&LoginOverviewController::mostrarAlertaRegistroDuplicado);
            return true;
        }
        const std::optional<QDateTime> fechaHora = VariablesSesion::getInstance().getFechaHoraReloj();
        if (fechaHora) registro = guardarRegistro(v.empleado, *fechaHora, tipo);
    } catch (const std::exception& ex) {
        Consola::error(QStringLiteral("No se pudo registrar la marcación: %1").arg(mensajeExcepcion(ex)));
    }
    if (!registro) {
        e->tomarAlerta();
        mostrarAlertaErrorRegistro();
        return true;
    }
    const uint64_t marcacion = e->tomarPantalla(true);
    ponerResultado(registro);
    e->tipoManual = false;
    e->actualizarTipoRegistro();
    // The upload on its own thread, as for a finger: the pause before the screen identifies
    // again runs from the clocking, however long a silent server keeps the upload.
    HiloFondo::lanzar([e, registro] { e->subir(registro); });
    HiloFondo::lanzar([e, marcacion] {
        if (!e->pausarResultado()) return;
        Estado::terminarPausa(e, marcacion, [] {});
    });
    return true;
}

// ---------------------------------------------------------------------------------------
// Advanced options

void LoginOverviewController::entrarAlMenu(bool conUltimaActividad) {
    estado->fs->FreeSensor();
    if (!mainApp) return;
    mainApp->getSecuenciaVistas().append(QStringLiteral("M"));
    if (conUltimaActividad) mainApp->iniciarUltimaActividad();
    mainApp->showMenuOverview();
}

void LoginOverviewController::handleOpcionesAvanzadas() {
    if (!estado->abrirDialogoAdmin()) return;
    // A count that could not be read does not let anybody in unverified.
    if (estado->empleadoDAO->obtenerCantidadAdmins() != 0) {
        estado->buzon.publicar([](LoginOverviewController& c) { c.mostrarAlertaLogin(); });
        return;
    }
    entrarAlMenu(true);
}

void LoginOverviewController::mostrarAlertaLogin() {
    FS& fs = *estado->fs;
    fs.setEstado_identificando(false);
    fs.setEstado_identificando_admin(true);
    auto* dialogo = new DialogoCodigoClave(
        this, QStringLiteral("Verificación de administrador"),
        QStringLiteral("  El acceso a opciones avanzadas está permitido sólo\n  para administradores. Por favor "
                       "ingrese su contraseña\n  o huella digital como verificación."),
        IconoFuente::kCandado);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->setVerificacion(
        [this](const QString& codigo, const QString& clave) { return verificarAdministradorClave(codigo, clave); });
    std::shared_ptr<Estado> e = estado;
    connect(dialogo, &QDialog::finished, this, [e](int resultado) {
        // Accepted, or closed by an administrator's finger: the menu is being opened and the
        // reader closed.
        const bool vuelve = resultado != QDialog::Accepted && !e->entrandoAlMenu;
        if (vuelve) e->fs->setEstado_identificando_admin(false);
        e->cerrarDialogoAdmin(vuelve);
    });
    dialogoActual = dialogo;
    dialogo->show();
}

bool LoginOverviewController::verificarAdministradorClave(const QString& codigo, const QString& clave) {
    std::shared_ptr<EmpleadoDAO> dao = estado->empleadoDAO;
    const MarcacionClave::Verificado v = MarcacionClave::verificarAdministrador(
        codigo, clave, [dao](int32_t c) { return dao->obtenerEmpleadoPorCodigo(c); },
        MarcacionClave::kLargoMaximoCodigo);
    if (v.resultado != MarcacionClave::Resultado::Aceptado) {
        alertaErrorClave(MarcacionClave::mensaje(v.resultado));
        return false;
    }
    estado->fs->setEstado_identificando_admin(false);
    // The menu replaces this screen once the dialog has closed.
    QMetaObject::invokeMethod(this, [this] { entrarAlMenu(true); }, Qt::QueuedConnection);
    return true;
}

void LoginOverviewController::cerrarDialogoYAlertaPorHuella() {
    if (alertaErrorActual) Alertas::cerrar(alertaErrorActual.data());
    if (dialogoActual) dialogoActual->reject();
}

void LoginOverviewController::verificarAdmin(const QByteArray& plantilla, const QString&) {
    std::shared_ptr<Estado> e = estado;
    FS& fs = *e->fs;
    fs.cargarTemplatesDeSesion();
    const int32_t id = fs.buscarHuellaEnMemoria(plantilla);
    if (id <= 0) {
        // Off before the alert is posted: its closing turns it on again, maybe before this
        // thread goes on.
        fs.setEstado_identificando_admin(false);
        e->buzon.publicar([](LoginOverviewController& c) { c.mostrarAlertaVerificacionAdminFallida(); });
        fs.lucesSonidoError();
        return;
    }
    std::shared_ptr<Empleado> empleado;
    try {
        empleado = e->empleadoDAO->obtenerEmpleadoPorIdHuella(id);
    } catch (const std::exception& ex) {
        Consola::error(QStringLiteral("No se pudo leer el empleado de la huella: %1").arg(mensajeExcepcion(ex)));
    }
    if (!empleado || !empleado->getIdEmpleado() || !empleado->isAdministradorReloj()) {
        fs.lucesSonidoError();
        e->buzon.publicar([](LoginOverviewController& c) { c.mostrarAlertaNoAdmin(); });
        return;
    }
    fs.setEstado_identificando_admin(false);
    e->entrandoAlMenu = true;
    fs.lucesSonidoCorrecto();
    fs.FreeSensor();
    e->buzon.publicar([](LoginOverviewController& c) {
        c.cerrarDialogoYAlertaPorHuella();
        if (!c.mainApp) return;
        c.mainApp->getSecuenciaVistas().append(QStringLiteral("M"));
        c.mainApp->showMenuOverview();
    });
}

void LoginOverviewController::mostrarAlertaVerificacionAdminFallida() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error de verificación");
    a.cabecera = QStringLiteral("No se pudo validar la huella ingresada");
    a.contenido = QStringLiteral("Por favor intente nuevamente");
    a.botones = {Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    std::shared_ptr<Estado> e = estado;
    QMessageBox* caja = mostrarNoBloqueante(Alertas::crear(a, this), [e](QMessageBox*) {
        // Only while the administrator dialog still waits for a finger.
        if (e->alertaAdminAbierta) e->fs->setEstado_identificando_admin(true);
    });
    Alertas::cerrarDespues(caja, e->tiempos.alertaNoAdminMs);
}

void LoginOverviewController::mostrarAlertaNoAdmin() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error de verificación");
    a.contenido = QStringLiteral("La huella ingresada no corresponde a la de un administrador");
    a.estandar = QMessageBox::Close;
    QMessageBox* caja = mostrarNoBloqueante(Alertas::crear(a, this), {});
    Alertas::cerrarDespues(caja, estado->tiempos.alertaNoAdminMs);
}
