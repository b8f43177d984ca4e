/*
 * Drives the first screen of the terminal: checks the reader driver, starts the connection task on
 * a worker thread and shows the dialogs that the task or the user calls for. Requests from the
 * worker are queued to the GUI thread, and the user's wish to try again goes back through the
 * atomic estado_.reintentar. Starting offline or changing the server passes an administrator check
 * first, unless the count of administrators is exactly zero. In that check a password on the GUI
 * thread and a finger on the capture thread compete for one state guarded by bloqueoVerificacion_,
 * and the first to decide it wins. Most dialogs open the next one through a queued call, so that
 * their own event loop has ended before it appears.
 */
#include "ConexionServidorOverviewController.h"

#include "DialogoConfiguracionServidor.h"
#include "DialogoVerificacionAdministrador.h"
#include "EnlaceClienteConexion.h"
#include "FS.h"
#include "MainApp.h"
#include "RevisionServidor.h"
#include "MarcacionClave.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_ConexionServidorOverview.h"
#include "util/Alertas.h"
#include "util/Consola.h"
#include "util/Reloj.h"
#include "util/Salida.h"
#include "util/VariablesSesion.h"

#include <QHash>
#include <QLabel>
#include <QMessageBox>

#include <exception>

namespace {

const QString kAceptar = QStringLiteral("Aceptar");
const QString kIntenteNuevamente = QStringLiteral("Por favor intente nuevamente");

// The administrator verification at start-up takes codes of up to 10 characters (the
// server may store codes of 9 digits).
constexpr int kLargoMaximoCodigoVerificacion = 10;

// The four ways out of the connection-error dialog, left to right.
enum OpcionSinConexion { kSalir = 0, kConfiguracion = 1, kReintentar = 2, kSinConexion = 3 };

// Leaves the buttons unset: the caller adds either its own `botones`, as the connection-error
// dialog does, or the `estandar` ones, as the confirmation before saving does.
Alertas::Alerta alerta(Alertas::Tipo tipo, const QString& titulo, const QString& cabecera,
                       const QString& contenido) {
    Alertas::Alerta a;
    a.tipo = tipo;
    a.titulo = titulo;
    a.cabecera = cabecera;
    a.contenido = contenido;
    return a;
}

// An alert answered with its one "Aceptar" (cancel role, so closing its window is the same).
Alertas::Alerta alertaAceptar(Alertas::Tipo tipo, const QString& titulo, const QString& cabecera,
                              const QString& contenido) {
    Alertas::Alerta a = alerta(tipo, titulo, cabecera, contenido);
    a.botones = {Alertas::Boton{kAceptar, QMessageBox::RejectRole, QString()}};
    return a;
}

}  // namespace

// Passes empty collaborators on, so the defaults are chosen in one place, the other constructor.
ConexionServidorOverviewController::ConexionServidorOverviewController(QWidget* parent)
    : ConexionServidorOverviewController(Colaboradores{}, parent) {}

// A link handed in is moved and owned from here on. A reader front end handed in is kept as a
// reference, so it must outlive this screen.
ConexionServidorOverviewController::ConexionServidorOverviewController(Colaboradores c, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::ConexionServidorOverview>()),
      enlace_(c.enlace ? std::move(c.enlace)
                       : std::make_unique<EnlaceClienteConexion>(
                             EnlaceClienteConexion::TrasSinRespuesta::Terminar)),
      fs_(c.fs ? *c.fs : VariablesSesion::getFS()) {
    ui_->setupUi(this);
}

// Runs on the GUI thread and blocks it until the start-up task has returned. Only then is the
// reader front end told to forget this screen.
ConexionServidorOverviewController::~ConexionServidorOverviewController() {
    // The stop comes before the join, so that the join does not have to sit out a pause of the
    // task.
    espera_.detener();
    // The task holds references to enlace_, estado_, espera_ and a DAO of this object, so it must
    // end before they do. Destroying a std::thread that is still joinable would also terminate the
    // program. The thread is not joinable when consultarConexion never started it.
    if (tarea_.joinable()) tarea_.join();
    FS& fs = fs_;
    // Another screen may have registered itself since; its registration and its use of the reader
    // are then left alone.
    if (fs.getConexionOverview() == this) {
        fs.setConexionOverview(nullptr);
        // No capture may still be on its way into this screen.
        if (fs.isEstado_identificando_admin()) {
            fs.setEstado_identificando_admin(false);
            fs.FreeSensor();
        }
    }
}

QLabel* ConexionServidorOverviewController::mensaje() const { return ui_->mensaje; }

// The parent for the dialogs: the primary stage when there is one, otherwise the top-level window
// that holds this screen.
QWidget* ConexionServidorOverviewController::ventana() const {
    if (mainApp_ && mainApp_->getPrimaryStage()) return mainApp_->getPrimaryStage();
    return window();
}

// The call is queued even when made on the GUI thread, so f runs after the current handler has
// returned. Qt drops it if this object is destroyed first, so the captured `this` is not used
// after its end. Calls from one thread run in the order they were posted, which verificarAdmin
// relies on.
void ConexionServidorOverviewController::enGui(std::function<void(ConexionServidorOverviewController&)> f) {
    QMetaObject::invokeMethod(this, [this, f = std::move(f)] { f(*this); }, Qt::QueuedConnection);
}

// ---- Start-up ----

bool ConexionServidorOverviewController::driverInstalado() { return fs_.driverInstalado(); }

void ConexionServidorOverviewController::consultarConexion() {
    // Without the driver no task is started: the alert shown instead ends the program.
    if (!driverInstalado()) {
        mostrarAlertaErrorDriverNotFound();
        return;
    }
    // A thread that has finished stays joinable until it is joined, and here only the destructor
    // joins it. A second call therefore does nothing, even after the task is over: one start-up
    // task per screen.
    if (tarea_.joinable()) return;
    // The task object lives on the new thread's stack and works on members by reference. It
    // reaches the screen through the Vista methods, which post their work instead of doing it on
    // this thread.
    tarea_ = std::thread([this] {
        TareaConexionInicial tarea(*enlace_, systemDataDAO_, estado_, *this, espera_);
        tarea.ejecutar();
    });
}

// The text is copied into the queued call, because the caller's reference may be gone by the time
// the GUI thread runs it.
void ConexionServidorOverviewController::pedirMensaje(const QString& texto) {
    enGui([texto](ConexionServidorOverviewController& c) { c.ui_->mensaje->setText(texto); });
}

void ConexionServidorOverviewController::pedirAlertaErrorBD() {
    enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaErrorBD(); });
}

void ConexionServidorOverviewController::pedirAlertaSinConexion() {
    enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaSinConexion(); });
}

void ConexionServidorOverviewController::pedirAlertaAvisoSinConexion() {
    // Posted to the application object: the screens posted after it replace this one, behind
    // the warning, and the clocking screen identifies only once it has been answered.
    if (!mainApp_) return;
    // The lambda captures this copy of the pointer and not the screen, which may have been
    // replaced before the queued call runs.
    MainApp* app = mainApp_;
    QMetaObject::invokeMethod(
        app,
        [app] {
            app->mostrarAvisoDeArranque([app] { mostrarAlertaAvisoSinConexion(app->getPrimaryStage()); });
        },
        Qt::QueuedConnection);
}

void ConexionServidorOverviewController::pedirPantallasPrincipales() {
    if (!mainApp_) return;
    MainApp* app = mainApp_;
    // Three calls queued to the same object run in the order posted: footer, login, principal
    // screen. The receiver is the application object, so the later ones still arrive if an earlier
    // one removes this screen.
    QMetaObject::invokeMethod(app, [app] { app->showFooterInfoOverview(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(app, [app] { app->showLoginOverview(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(app, [app] { app->showPrincipalOverview(); }, Qt::QueuedConnection);
}

// Runs on the GUI thread after a password or when there are no administrators, and on the capture
// thread after an administrator's finger. For that reason it shows nothing itself and leaves the
// alerts and screens to the pedir methods, which post them.
void ConexionServidorOverviewController::setInicioOffline() {
    const std::shared_ptr<SystemData> fila = systemDataDAO_.obtenerSystemData();
    if (!fila) {
        // Without the settings row nothing can start; staying here would leave no way on.
        pedirAlertaErrorBD();
        return;
    }
    fila->setInicioOffline(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), fila);

    TareaConexionInicial::iniciarSesionSinConexion(*fila);
    VariablesSesion& sesion = VariablesSesion::getInstance();
    // One reading of the clock serves both times, so the session starts with the server time and
    // the clock time equal. Two readings could differ.
    const QDateTime ahora = Reloj::ahora();
    sesion.setFechaHoraServidor(ahora);
    sesion.setFechaHoraReloj(ahora);
    sesion.setConectado(false);

    pedirAlertaAvisoSinConexion();
    pedirPantallasPrincipales();
}

// ---- Connection-error dialog ----

void ConexionServidorOverviewController::mostrarAlertaSinConexion() {
    Alertas::Alerta a = alerta(Alertas::Tipo::Error, QStringLiteral("Error de conexión"), QString(),
                               QStringLiteral("No se ha podido establecer la conexión con el servidor"));
    // None of the four has the cancel role: the dialog cannot be closed without a choice. Enter
    // never ends the program: the focus starts on the first of the others.
    a.botones = {
        Alertas::Boton{QStringLiteral("Salir"), QMessageBox::ActionRole, QStringLiteral("botonSalir"), true},
        Alertas::Boton{QStringLiteral("Configuración del servidor"), QMessageBox::ActionRole,
                       QStringLiteral("botonConfiguracionServidor")},
        Alertas::Boton{QStringLiteral("Reintentar conexión"), QMessageBox::ActionRole,
                       QStringLiteral("botonReintentarConexion")},
        Alertas::Boton{QStringLiteral("Iniciar sin conexión"), QMessageBox::ActionRole,
                       QStringLiteral("botonIniciarSinConexion")},
    };
    a.despejar = this;
    // A modal dialog runs its own event loop, in which this screen may be destroyed. The QPointer
    // then becomes null, and no member may be touched after the dialog returns. The other dialogs
    // here use the same guard.
    QPointer<ConexionServidorOverviewController> vivo(this);
    const Alertas::Respuesta r = Alertas::mostrar(a, ventana());
    if (!vivo) return;

    // `propio` is matched against the enum by position, so the order of `botones` above and the
    // order of the enum must change together. For example, "Reintentar conexión" is the third
    // button, index 2, which is kReintentar.
    switch (r.propio) {
        case kReintentar:
            // Nothing is restarted here: the flag sits in the state shared with the start-up task,
            // which is still running on its own thread.
            estado_.reintentar.store(true);
            break;
        case kSalir:
            if (mainApp_)
                mainApp_->cerrarPrograma();
            else
                Salida::terminar(true);
            break;
        case kConfiguracion:
            // Only a count that says "none" skips the verification; an unreadable one does not.
            if (empleadoDAO_.obtenerCantidadAdmins() == 0) {
                mostrarAlertaEditarADMS();
                break;
            }
            // The reader is opened before the dialog, so a finger can already be taken when the
            // dialog appears. If the reader fails, its alert runs an event loop here, hence the
            // check of `vivo` before going on.
            abrirLectorParaVerificacion(FS::VISTA_CONEXION_CONFIGURACION);
            if (vivo) mostrarAlertaLogin();
            break;
        case kSinConexion:
            if (empleadoDAO_.obtenerCantidadAdmins() == 0) {
                setInicioOffline();
                break;
            }
            abrirLectorParaVerificacion(FS::VISTA_CONEXION_OFFLINE);
            if (vivo) mostrarAlertaLoginModoOffline();
            break;
        default:
            // Closed from outside without a choice (the program is ending).
            break;
    }
}

// ---- Administrator verification ----

uint64_t ConexionServidorOverviewController::abrirVerificacion() {
    std::lock_guard lock(bloqueoVerificacion_);
    verificacion_ = Verificacion::Esperando;
    huellaEnVerificacion_.store(false);
    // The number marks results of an earlier verification as stale. If a finger is being checked
    // for number 4 when number 5 opens, its later pasarVerificacion with 4 returns false. Counting
    // starts at 1, which leaves 0 free to mean "none" in mostrarVerificacion.
    return ++numeroVerificacion_;
}

// The test and the change happen under one lock, so two threads cannot both win. If a password
// moves Comprobando to Decidida, the finger's own move from Comprobando then finds Decidida and
// gets false. Whoever gets false must leave the reader and the dialogs to the winner.
bool ConexionServidorOverviewController::pasarVerificacion(std::initializer_list<Verificacion> desde,
                                                           Verificacion hacia, uint64_t numero) {
    std::lock_guard lock(bloqueoVerificacion_);
    if (numero != numeroVerificacion_) return false;
    for (const Verificacion v : desde) {
        if (verificacion_ != v) continue;
        // The flag below follows the new state. Decidida reached from Comprobando keeps it raised
        // while the winner is still closing things; comprobarCodigoYClave or the end of
        // mostrarVerificacion lowers it afterwards.
        verificacion_ = hacia;
        // A finger is being checked, or its alert waits for an answer.
        huellaEnVerificacion_.store(hacia == Verificacion::Comprobando || hacia == Verificacion::Fallo ||
                                    (hacia == Verificacion::Decidida && v == Verificacion::Comprobando));
        return true;
    }
    return false;
}

// The number may be out of date as soon as the lock is released. That does no harm where it is
// handed back to pasarVerificacion, which compares it again under the lock.
uint64_t ConexionServidorOverviewController::verificacionActual() const {
    std::lock_guard lock(bloqueoVerificacion_);
    return numeroVerificacion_;
}

void ConexionServidorOverviewController::abrirLectorParaVerificacion(int32_t vistaActiva) {
    // Before the reader takes fingers for it.
    abrirVerificacion();
    FS& fs = fs_;
    // Zero means that the reader opened. On failure the alert is shown and the verification goes
    // on all the same, with the code and password.
    if (fs.iniciarFS() != 0) {
        mostrarAlertaErrorSensor();
    } else {
        VariablesSesion::getInstance().setSensorConectado(true);
    }
    // With the reader closed only the code and password can verify.
    fs.setEstado_identificando_admin(true);
    // Registers this screen with the reader front end; the destructor withdraws it.
    fs.setConexionOverview(this);
    fs.setVistaActiva(vistaActiva);
}

void ConexionServidorOverviewController::mostrarAlertaLogin() { mostrarVerificacion(false); }

void ConexionServidorOverviewController::mostrarAlertaLoginModoOffline() { mostrarVerificacion(true); }

// Shows the dialog and blocks until it closes. It closes in one of three ways: accepted by a
// password, cancelled by the user, or rejected by verificarAdmin after an administrator's finger.
// The last two return the same result, and the verification state tells them apart.
void ConexionServidorOverviewController::mostrarVerificacion(bool offline) {
    // Opened with the reader; shown on its own, the dialog opens one of its own.
    uint64_t numero = 0;
    {
        std::lock_guard lock(bloqueoVerificacion_);
        // Ninguna and Decidida mean that nothing is waiting, so the number stays 0 and a new
        // verification is opened below. In the other states the one opened together with the
        // reader is continued.
        if (verificacion_ != Verificacion::Ninguna && verificacion_ != Verificacion::Decidida)
            numero = numeroVerificacion_;
    }
    if (numero == 0) numero = abrirVerificacion();
    auto* dialogo = new DialogoVerificacionAdministrador(
        offline ? DialogoVerificacionAdministrador::Tipo::InicioOffline
                : DialogoVerificacionAdministrador::Tipo::ConfiguracionServidor,
        ventana());
    dialogo->setWindowIcon(Alertas::iconoVentana());
    dialogo->setWindowModality(Qt::ApplicationModal);
    // The dialog has a parent, which may delete it while exec runs. The pointer is then null and
    // the delete below does nothing; otherwise that delete frees the dialog.
    QPointer<DialogoVerificacionAdministrador> guardado(dialogo);
    alertaVerificacion_ = dialogo;
    QPointer<ConexionServidorOverviewController> vivo(this);
    // The check holds a guarded pointer, so with the screen gone it answers false instead of
    // calling into it.
    dialogo->setValidacion([vivo](const QString& codigo, const QString& clave) {
        return vivo && vivo->comprobarCodigoYClave(codigo, clave);
    });

    const int resultado = dialogo->exec();
    delete guardado.data();
    if (!vivo) return;

    if (resultado == QDialog::Accepted) {
        // The password road has already closed the reader in comprobarCodigoYClave, so only the
        // next step is left to do.
        if (offline) {
            setInicioOffline();
        } else {
            enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaEditarADMS(); });
        }
        return;
    }
    // Cancelled: the verification ends here, also for a finger still being checked, whose
    // result is then dropped. Decided by an administrator's finger instead: that road has
    // closed the reader and goes on by itself (the clocking screen may already have opened
    // the reader again).
    if (!pasarVerificacion({Verificacion::Esperando, Verificacion::Comprobando, Verificacion::Fallo},
                           Verificacion::Ninguna, numero)) {
        huellaEnVerificacion_.store(false);
        return;
    }
    // Reached only when the cancel won the verification, so the reader is still this dialog's to
    // close. Without the way back to the connection-error dialog the user would be left with no
    // choice on screen.
    FS& fs = fs_;
    fs.setEstado_identificando_admin(false);
    fs.FreeSensor();
    enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaSinConexion(); });
}

// Called by the dialog with what was typed; true means accepted. A true result also means that the
// verification has been won and the reader closed, which mostrarVerificacion counts on.
bool ConexionServidorOverviewController::comprobarCodigoYClave(const QString& codigo, const QString& clave) {
    // The administrator check of the clocking screen's way into the menu, with this screen's
    // own code length.
    const auto resultado =
        MarcacionClave::verificarAdministrador(
            codigo, clave, [this](int32_t numero) { return empleadoDAO_.obtenerEmpleadoPorCodigo(numero); },
            kLargoMaximoCodigoVerificacion)
            .resultado;
    // A refused code leaves the verification state as it was, so the user can type again and a
    // finger can still decide it.
    if (resultado != MarcacionClave::Resultado::Aceptado) {
        Alertas::Alerta a = alerta(Alertas::Tipo::Error, QStringLiteral("Error"), QString(),
                                   MarcacionClave::mensaje(resultado));
        a.estandar = QMessageBox::Close;
        // The box is placed over the verification dialog when that exists, because the dialog is
        // application modal.
        QWidget* padre = alertaVerificacion_ ? static_cast<QWidget*>(alertaVerificacion_.data()) : ventana();
        QMessageBox* caja = Alertas::crear(a, padre);
        QPointer<QMessageBox> guardada(caja);
        // Kept so that an administrator's finger arriving while the box is open can close it from
        // verificarAdmin.
        alertaError_ = caja;
        caja->exec();
        delete guardada.data();
        return false;
    }
    // A finger that decided first has the dialog closed by its own road.
    if (!pasarVerificacion({Verificacion::Esperando, Verificacion::Comprobando, Verificacion::Fallo},
                           Verificacion::Decidida, verificacionActual()))
        return false;
    // The reader is closed only after the verification has been won. Had a finger won, its own
    // road would do this, and closing it here could hit a reader opened again by the next screen.
    FS& fs = fs_;
    fs.setEstado_identificando_admin(false);
    fs.FreeSensor();
    huellaEnVerificacion_.store(false);
    return true;
}

// Runs on the capture thread: it looks the finger up, moves the verification and posts all dialog
// work to the GUI thread. Between any two steps the user may cancel or enter a password, so each
// outcome has to pass pasarVerificacion again with the number taken at the start.
void ConexionServidorOverviewController::verificarAdmin(const QByteArray& plantilla, const QString&, int32_t tipo) {
    // Only a verification that still waits takes the finger.
    const uint64_t numero = verificacionActual();
    if (!pasarVerificacion({Verificacion::Esperando}, Verificacion::Comprobando, numero)) return;
    FS& fs = fs_;

    QList<std::shared_ptr<HuellaDigital>> huellas;
    // The assignment inside the lambda keeps the list that is handed to the cache, so the ids
    // found in memory can be looked up in the same data below.
    fs.llenarCache([&] { return huellas = huellaDigitalDAO_.obtenerListaHuellasDigitales(); });
    QHash<int64_t, std::shared_ptr<HuellaDigital>> porId;
    for (const auto& h : huellas) {
        if (h && h->getIdHuellaDigital()) porId.insert(*h->getIdHuellaDigital(), h);
    }

    // A positive result is the id of the matching fingerprint; zero or less means no match. With
    // 12, porId gives the fingerprint whose id is 12, or null when the list has none, and a null
    // one is refused below.
    const int32_t encontrada = fs.buscarHuellaEnMemoria(plantilla);
    const std::shared_ptr<HuellaDigital> huella = encontrada > 0 ? porId.value(encontrada) : nullptr;
    const std::shared_ptr<Empleado> empleado = huella ? huella->getEmpleado() : nullptr;
    if (encontrada <= 0 || !empleado || !empleado->isAdministradorReloj()) {
        // Chooses between two alerts. A result of 0 gives false, "could not be validated"; a
        // result of 12 belonging to an ordinary employee gives true, "not an administrator".
        const bool noAdmin = encontrada > 0;
        // No further finger is taken until the alert has been answered; alResponderFalloHuella
        // turns this on again.
        fs.setEstado_identificando_admin(false);
        fs.lucesSonidoError();
        // Cancelled or decided by a password during the pattern: nothing more to say.
        if (!pasarVerificacion({Verificacion::Comprobando}, Verificacion::Fallo, numero)) return;
        enGui([noAdmin, numero](ConexionServidorOverviewController& c) {
            c.mostrarFalloHuella(noAdmin, numero);
        });
        return;
    }

    // The decision is taken before the success pattern plays, so a cancel or a password during the
    // pattern finds the verification already decided. If one of them came first, this finger ends
    // here without any signal.
    if (!pasarVerificacion({Verificacion::Comprobando}, Verificacion::Decidida, numero)) return;
    fs.setEstado_identificando_admin(false);
    fs.lucesSonidoCorrecto();
    fs.FreeSensor();
    // An error box opened from the dialog runs its event loop inside the dialog's. It is closed
    // first, and the dialog follows in a separate queued call.
    enGui([](ConexionServidorOverviewController& c) {
        if (c.alertaError_) Alertas::cerrar(c.alertaError_);
    });
    enGui([](ConexionServidorOverviewController& c) {
        // To mostrarVerificacion this looks like a cancel, but its move to Ninguna fails because
        // the state is Decidida. The connection-error dialog therefore does not come back.
        if (c.alertaVerificacion_ && c.alertaVerificacion_->isVisible()) c.alertaVerificacion_->reject();
    });
    // The settings dialog is queued behind the two closing calls, so it opens after they have run.
    // The offline start can run on this thread because it posts its own screen work.
    if (tipo == 1) {
        enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaEditarADMS(); });
    } else {
        setInicioOffline();
    }
}

void ConexionServidorOverviewController::alResponderFalloHuella(uint64_t numero) {
    // Ended meanwhile (the dialog was cancelled): its own close takes care of what follows.
    if (!pasarVerificacion({Verificacion::Fallo}, Verificacion::Esperando, numero)) return;
    // The next finger is taken. Should the dialog have gone while the alert was up, its
    // close, which runs next, finds the verification waiting and brings back the
    // connection-error dialog.
    if (alertaVerificacion_ && alertaVerificacion_->isVisible()) fs_.setEstado_identificando_admin(true);
}

void ConexionServidorOverviewController::mostrarFalloHuella(bool noAdmin, uint64_t numero) {
    {
        // The state is checked again because time has passed between posting the alert and showing
        // it. The lock is released before the alert opens: held during it, it would block the
        // password check and the capture thread.
        std::lock_guard lock(bloqueoVerificacion_);
        if (numero != numeroVerificacion_ || verificacion_ != Verificacion::Fallo) return;
    }
    QPointer<ConexionServidorOverviewController> vivo(this);
    QWidget* padre = alertaVerificacion_ ? static_cast<QWidget*>(alertaVerificacion_.data()) : ventana();
    if (noAdmin) {
        QMessageBox* caja = Alertas::crear(
            alertaAceptar(Alertas::Tipo::Error, QStringLiteral("Error de verificación"), QString(),
                          QStringLiteral("La huella ingresada no corresponde a la de un administrador")),
            padre);
        QPointer<QMessageBox> guardada(caja);
        alertaError_ = caja;
        caja->exec();
        delete guardada.data();
    } else {
        Alertas::mostrar(
            alertaAceptar(Alertas::Tipo::Error, QStringLiteral("Error de verificación"),
                          QStringLiteral("No se pudo validar la huella ingresada"), kIntenteNuevamente),
            padre);
    }
    // Answering the alert moves the verification from Fallo back to Esperando, so that another
    // finger can be tried.
    if (vivo) alResponderFalloHuella(numero);
}

// Uses the current verification, so the alert appears only while that one stands at Fallo; in any
// other state nothing is shown.
void ConexionServidorOverviewController::mostrarAlertaVerificacionFallida() {
    mostrarFalloHuella(false, verificacionActual());
}

void ConexionServidorOverviewController::mostrarAlertaNoAdmin() {
    mostrarFalloHuella(true, verificacionActual());
}

void ConexionServidorOverviewController::mostrarAlertaErrorSensor() {
    Alertas::mostrar(alertaAceptar(Alertas::Tipo::Error, QStringLiteral("Error de dispositivo"),
                                   QStringLiteral("No se pudo iniciar el lector de huellas correctamente"),
                                   QStringLiteral("Por favor verifique que este se encuentre correctamente "
                                                  "conectado e inténtelo nuevamente")),
                     ventana());
    VariablesSesion::getInstance().setSensorConectado(false);
}

// ---- Server settings ----

void ConexionServidorOverviewController::mostrarAlertaEditarADMS() {
    QString direccion;
    QString puerto;
    const auto lista = admsDAO_.obtenerListaAdms();
    // A list that could not be read and an empty one look the same here: both leave the fields
    // empty. The difference matters when saving, in mostrarAlertaConfirmarCambios.
    if (lista && !lista->isEmpty() && lista->first()) {
        const std::shared_ptr<Adms>& adms = lista->first();
        direccion = adms->getDireccion().value_or(QString());
        // A row without a port leaves the field empty (saved as the default port).
        if (adms->getPuerto()) puerto = QString::number(*adms->getPuerto());
    }
    auto* dialogo = new DialogoConfiguracionServidor(direccion, puerto, ventana());
    dialogo->setWindowIcon(Alertas::iconoVentana());
    dialogo->setWindowModality(Qt::ApplicationModal);
    QPointer<DialogoConfiguracionServidor> guardado(dialogo);
    QPointer<ConexionServidorOverviewController> vivo(this);
    const int resultado = dialogo->exec();
    // The texts are read before the dialog is deleted. If its parent has already deleted it, they
    // are empty.
    const QString direccionEscrita = guardado ? guardado->direccion() : QString();
    const QString puertoEscrito = guardado ? guardado->puerto() : QString();
    delete guardado.data();
    if (!vivo) return;

    if (resultado != QDialog::Accepted) {
        enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaSinConexion(); });
        return;
    }
    const RevisionServidor::Revision revision = RevisionServidor::revisar(direccionEscrita, puertoEscrito);
    switch (revision.resultado) {
        case RevisionServidor::Resultado::DireccionInvalida:
            mostrarAlertaDireccionInvalida();
            return;
        case RevisionServidor::Resultado::DireccionMuyLarga:
            mostrarAlertaDireccionMuyLarga();
            return;
        case RevisionServidor::Resultado::PuertoInvalido:
            mostrarAlertaPuertoInvalido();
            return;
        case RevisionServidor::Resultado::Valido:
            break;
    }
    // The values returned by the check are kept, not the typed texts. They are members because the
    // confirmation runs in a later queued call, when this method has ended.
    direccionIngresada_ = revision.direccion;
    puertoIngresado_ = revision.puerto;
    enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaConfirmarCambios(); });
}

void ConexionServidorOverviewController::mostrarErrorInformacion(const QString& cabecera) {
    QPointer<ConexionServidorOverviewController> vivo(this);
    Alertas::mostrar(alertaAceptar(Alertas::Tipo::Error, QStringLiteral("Error de información"), cabecera,
                                   kIntenteNuevamente),
                     ventana());
    // A fresh dialog from the stored row: what was typed is gone.
    if (vivo) enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaEditarADMS(); });
}

void ConexionServidorOverviewController::mostrarAlertaDireccionInvalida() {
    mostrarErrorInformacion(QStringLiteral("La dirección ingresada no es válida."));
}

void ConexionServidorOverviewController::mostrarAlertaDireccionMuyLarga() {
    mostrarErrorInformacion(QStringLiteral("La dirección ingresada es demasiado larga."));
}

void ConexionServidorOverviewController::mostrarAlertaPuertoInvalido() {
    mostrarErrorInformacion(QStringLiteral("El puerto ingresado no es válido."));
}

void ConexionServidorOverviewController::mostrarAlertaConfirmarCambios() {
    Alertas::Alerta a = alerta(Alertas::Tipo::Confirmacion, QStringLiteral("Confirmar modificación"), QString(),
                               QStringLiteral("Está seguro que desea guardar la información ingresada?"));
    a.estandar = QMessageBox::Yes | QMessageBox::No;
    QPointer<ConexionServidorOverviewController> vivo(this);
    const Alertas::Respuesta r = Alertas::mostrar(a, ventana());
    if (!vivo) return;
    // Any answer other than Yes goes back to the settings dialog, which is filled from the stored
    // row again.
    if (!r.es(QMessageBox::Yes)) {
        enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaEditarADMS(); });
        return;
    }

    bool guardado = false;
    // An exception while reading or saving counts as a failed save, so it ends in the same fatal
    // alert and does not escape into the event loop.
    try {
        bool numero = false;
        // The conversion reports through `numero`: "8080" gives 8080 and true, while an empty text
        // gives 0 and false. With false nothing is written and the save counts as failed.
        const int64_t puerto = puertoIngresado_.toLongLong(&numero, 10);
        const auto lista = admsDAO_.obtenerListaAdms();
        // An unreadable list is a failure: saving a second row would hide the first.
        if (numero && lista) {
            // The first row is the one the settings dialog shows, so that same row is updated. A
            // new one is inserted when the list was read but offers no usable first row.
            if (!lista->isEmpty() && lista->first()) {
                const std::shared_ptr<Adms> adms = lista->first();
                adms->setDireccion(direccionIngresada_);
                adms->setPuerto(puerto);
                guardado = PersistenceExecutor::ejecutar(QStringLiteral("update"), adms).ok();
            } else {
                auto adms = std::make_shared<Adms>();
                adms->setDireccion(direccionIngresada_);
                adms->setPuerto(puerto);
                guardado = PersistenceExecutor::ejecutar(QStringLiteral("save"), adms).ok();
            }
        }
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("No se pudo guardar el servidor: %1").arg(QString::fromUtf8(e.what())));
        guardado = false;
    }
    if (guardado) {
        enGui([](ConexionServidorOverviewController& c) { c.mostrarAlertaGuardadoExitoso(); });
    } else {
        mostrarAlertaGuardadoFallido();
    }
}

void ConexionServidorOverviewController::mostrarAlertaGuardadoExitoso() {
    QPointer<ConexionServidorOverviewController> vivo(this);
    Alertas::mostrar(alertaAceptar(Alertas::Tipo::Informacion, QStringLiteral("Guardado exitoso"), QString(),
                                   QStringLiteral("La información ingresada se guardó correctamente")),
                     ventana());
    // The retry is asked for after the user has answered the alert, not at the moment of saving.
    if (vivo) estado_.reintentar.store(true);
}

// Called directly and not queued, as no other dialog follows: the program ends after this alert.
void ConexionServidorOverviewController::mostrarAlertaGuardadoFallido() {
    Alertas::mostrarFatal(
        alertaAceptar(Alertas::Tipo::Error, QStringLiteral("Error de guardado"),
                      QStringLiteral("Ha ocurrido un error al intentar guardar la información."),
                      QStringLiteral("El programa debe cerrarse")),
        Salida::Causa::ErrorGuardado, true, ventana());
}

// ---- Fatal and warning alerts of start-up ----

void ConexionServidorOverviewController::mostrarAlertaErrorBD() {
    // Reached from the start-up task and from setInicioOffline when the settings row is missing.
    // It is fatal, so no way back to another dialog is prepared.
    Alertas::Alerta a =
        alertaAceptar(Alertas::Tipo::Error, QStringLiteral("Error de escritura"),
                      QStringLiteral("Ha ocurrido un error durante el acceso a su información."),
                      QStringLiteral("El programa debe cerrarse"));
    a.despejar = this;
    Alertas::mostrarFatal(a, Salida::Causa::ErrorEscritura, false, ventana());
}

void ConexionServidorOverviewController::mostrarAlertaErrorDriverNotFound() {
    Alertas::Alerta a = alerta(
        Alertas::Tipo::Error, QStringLiteral("Error de instalación"),
        QStringLiteral("El driver del sensor biométrico no se encuentra instalado o presenta problemas.\n"
                       "El programa debe cerrarse"),
        QStringLiteral("Si el problema persiste, comuníquese con el soporte técnico de su proveedor del "
                       "sistema de asistencia."));
    // The single button has the cancel role, so closing the window counts as choosing it.
    a.botones = {Alertas::Boton{QStringLiteral("Salir"), QMessageBox::RejectRole, QString()}};
    a.despejar = this;
    // The reader is not touched: its library is what failed.
    Alertas::mostrarFatal(a, Salida::Causa::ErrorInstalacion, false, ventana());
}

// Static, with the parent passed in, because it is shown from a call queued to the application
// object, when the connection screen may already be gone.
void ConexionServidorOverviewController::mostrarAlertaAvisoSinConexion(QWidget* padre) {
    Alertas::mostrar(alertaAceptar(Alertas::Tipo::Advertencia, QStringLiteral("Aviso de conexión"),
                                   QStringLiteral("Usted ha ingresado sin conexión a internet"),
                                   QStringLiteral("Advertencia: La hora usada por la aplicación dependerá de la "
                                                  "hora de su equipo, la cual puede variar con respecto a la del "
                                                  "servidor")),
                     padre);
}
