/*
 * Builds the fixed-size main window, claims the working folder, opens the database and swaps
 * screens in the three regions of one root layout. start() runs these steps in order and stops
 * early if the folder is taken or the database does not open. From then on a caller appends a code
 * to secuenciaVistas and calls a loader, or manejarVolver drops the last code and loads the one
 * before it. Most loaders go through cargarPantalla, and colocarEnCentro keeps a copy of the
 * history for undoing a failed load. The clocking screen has its own loader because its reader
 * waits for open start-up alerts.
 */
#include "MainApp.h"

#include "ConexionServidorOverviewController.h"
#include "FooterInfoOverviewController.h"
#include "LoginOverviewController.h"
#include "MenuOverviewController.h"
#include "PrincipalOverviewController.h"
#include "conexionservidor/InfoServidorOverviewController.h"
#include "configuracion/AdmsOverviewController.h"
#include "configuracion/ConfiguracionOverviewController.h"
#include "configuracion/EstadoMarcacionAutomaticoOverviewController.h"
#include "configuracion/FichajeDuplicadoOverviewController.h"
#include "configuracion/ModoOfflineOverviewController.h"
#include "gestionusuarios/EmpleadosRegistradosOverviewController.h"
#include "gestionusuarios/GestionUsuariosOverviewController.h"
#include "gestionusuarios/NuevoEmpleadoEROverviewController.h"
#include "gestionusuarios/NuevoEmpleadoGEOverviewController.h"
#include "gestionusuarios/RegistrarHuellasOverviewController.h"
#include "gestionusuarios/RegistroEmpleadoEROverviewController.h"
#include "gestionusuarios/RegistroEmpleadoGEOverviewController.h"
#include "registrosasistencia/RegistrosAsistenciaOverviewController.h"
#include "registrosasistencia/RegistrosGuardadosOverviewController.h"
#include "ui_ConexionHeaderOverview.h"
#include "ui_RootLayout.h"
#include "util/Alertas.h"
#include "util/BaseDatosUtil.h"
#include "util/Consola.h"
#include "util/DatabaseError.h"
#include "util/Estilo.h"
#include "util/Instalacion.h"
#include "util/Salida.h"
#include "util/VariablesSesion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPixmap>
#include <QVBoxLayout>

#include <exception>

// The main window. Its close request ends the program; it is never vetoed.
class MainApp::Ventana : public QWidget {
public:
    explicit Ventana(MainApp* app) : app(app) {}

protected:
    // The title-bar button and QWidget::close() both arrive here, so they end the program through
    // the same cerrarPrograma() as the signals of atenderSenales().
    void closeEvent(QCloseEvent* evento) override {
        evento->accept();
        app->cerrarPrograma();
    }

private:
    // Not owned. MainApp deletes the window in its own destructor, so this pointer stays valid for
    // as long as the window can receive events.
    MainApp* app;
};

namespace {
constexpr int kAnchoMinimo = 820;
constexpr int kAltoMinimo = 669;
constexpr int kAnchoLogo = 451;
constexpr int kAltoLogo = 120;
}  // namespace

MainApp::MainApp(QObject* parent) : QObject(parent) { Estilo::iniciarRecursos(); }

MainApp::~MainApp() {
    // The filter comes off before the window is deleted, so that events sent during the deletion
    // do not reach a half-destroyed MainApp. qApp is null when the application object has already
    // gone.
    if (qApp) qApp->removeEventFilter(this);
    // The layouts made raiz and the screens on view descendants of the window, so this one delete
    // takes them along.
    delete ventana;
}

// Null until start() has created the window.
QWidget* MainApp::getPrimaryStage() const { return ventana; }

// Both early returns leave secuenciaVistas empty, so manejarVolver() does nothing after them.
void MainApp::start() {
    // The session is created here, on the GUI thread, before any background thread runs.
    VariablesSesion::getInstance();
    // 1-2: the window, not resizable by the user, with its close handler.
    ventana = new Ventana(this);
    // Set while the window is still hidden, because changing window flags hides a widget that is
    // on view. The hint concerns the frame on Windows; the size itself is locked by setFixedSize()
    // in initRootLayout().
    ventana->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    // 3
    ventana->setWindowTitle(QStringLiteral("Emulador de reloj de marcaciones - Marvistelo"));
    ventana->setWindowIcon(Alertas::iconoVentana());
    // 4
    initRootLayout();
    // 5
    showConexionHeaderOverview();
    // 6: one terminal per installation; then the first use of the database layer opens the
    // database, which has printed the cause of a failure.
    const QString carpeta = QDir::currentPath();
    ocupacion = std::make_unique<Instalacion::Ocupacion>(carpeta);
    if (ocupacion->estado() == Instalacion::Ocupacion::Estado::Ajena) {
        Consola::error(Alertas::textoTerminalEnEjecucion(carpeta));
        Alertas::mostrarFatal(Alertas::terminalEnEjecucion(carpeta), Salida::Causa::TerminalEnEjecucion,
                              false, ventana);
        // The database must stay untouched from here even if mostrarFatal() returns, since another
        // terminal is working in this folder.
        return;
    }
    // A lock that could not be taken does not stop start-up; it is only reported on the console,
    // and only when the working folder already has a data directory.
    if (ocupacion->estado() == Instalacion::Ocupacion::Estado::SinBloqueo &&
        QFileInfo(QStringLiteral("data")).isDir()) {
        // Both values go in with one arg() call, so a "%2" that happens to be part of the path is
        // left as it stands.
        Consola::error(
            QStringLiteral("No se pudo abrir %1 (%2): no se sabe si otra terminal usa esta carpeta")
                .arg(Instalacion::rutaBloqueo(carpeta), ocupacion->error()));
    }
    try {
        // The returned factory is not needed here; the call is made now so that a failure shows
        // before any screen is loaded. An exception other than DatabaseError leaves start().
        BaseDatosUtil::getSessionFactory();
    } catch (const DatabaseError&) {
        mostrarAlertaErrorBD();
        return;
    }
    // 7
    secuenciaVistas.append(QStringLiteral("L"));
    // 8
    showConexionServidorOverview();
}

void MainApp::initRootLayout() {
    raiz = new QWidget;
    rootLayout = std::make_unique<Ui::RootLayout>();
    rootLayout->setupUi(raiz);

    // Built with the window as parent, the layout installs itself there, and addWidget() then
    // makes raiz, created without a parent, a child of the window.
    auto* escena = new QVBoxLayout(ventana);
    escena->setContentsMargins(0, 0, 0, 0);
    escena->addWidget(raiz);
    // Set on the window, the sheet also reaches screens added later, because Qt applies an
    // ancestor's style sheet to its descendants.
    ventana->setStyleSheet(Estilo::hojaDeEstilo());

    // Every mouse and key press in the window passes here before its target sees it.
    qApp->installEventFilter(this);

    ventana->setMinimumHeight(kAltoMinimo);
    ventana->setMinimumWidth(kAnchoMinimo);
    // expandedTo() takes the larger value of each dimension: a size hint of 700 x 720 opens the
    // window at 820 x 720. The content and the style sheet must be in place by now, as the hint
    // depends on them.
    ventana->resize(ventana->sizeHint().expandedTo(ventana->minimumSize()));
    // Freezes the size just computed, so it has to follow resize().
    ventana->setFixedSize(ventana->size());
    ventana->show();
}

// Installed on the application, this sees the events of its objects and not just the window's,
// hence the quick test of the type first. It records the time of the press and lets the event go
// on.
bool MainApp::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo == QEvent::MouseButtonPress || tipo == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(objeto);
        // Inside a dialog window() is the dialog itself, even when the main window is its parent,
        // so presses there do not count as activity.
        if (widget && ventana && widget->window() == ventana) {
            VariablesSesion& sesion = VariablesSesion::getInstance();
            // Before the first handshake or offline start there is no server clock to read.
            if (const auto servidor = sesion.getFechaHoraServidor()) {
                // The time stored is the server clock in milliseconds since the epoch, not this
                // computer's clock; whatever compares against it must use the same clock.
                sesion.setUltimaActividad(servidor->toMSecsSinceEpoch());
            }
        }
    }
    return QObject::eventFilter(objeto, evento);
}

// `actual` refers to the member that tracks the region, so the caller's pointer is updated in
// place. It is null the first time a region is filled.
void MainApp::colocar(QLayout* region, QWidget*& actual, QWidget* pantalla) {
    if (actual) {
        region->removeWidget(actual);
        // removeWidget() only ends the layout's control; the old screen would stay visible as a
        // child of raiz until its deferred deletion.
        actual->hide();
        // The old screen may be the one whose handler is running right now.
        actual->deleteLater();
    }
    actual = pantalla;
    Estilo::aplicar(pantalla);
    region->addWidget(pantalla);
    pantalla->show();
}

void MainApp::colocarEnCentro(QWidget* pantalla) {
    colocar(rootLayout->centerLayout, pantallaCentral, pantalla);
    // The code was appended or removed before the loader ran, so this copy matches the screen that
    // has just come on view.
    historialEnVista = secuenciaVistas;
}

void MainApp::avisarVista(const QString& codigo) {
    // Before the running header is loaded there is no breadcrumb to tell.
    if (principalOverviewController) principalOverviewController->setVista(codigo);
}

void MainApp::enfocarRaiz() {
    if (raiz) raiz->setFocus(Qt::OtherFocusReason);
}

// Opening "GE" from ["L", "M"] makes the history ["L", "M", "GE"]; if that screen fails it returns
// to ["L", "M"]. A failed back from "GE" to "M" likewise puts "GE" back.
void MainApp::pantallaNoDisponible(bool lecturaFallida) {
    // The caller appended the code (or a back removed one) for a screen that never came.
    secuenciaVistas = historialEnVista;
    if (lecturaFallida) Alertas::mostrar(Alertas::errorLectura(), ventana);
}

template <class Controlador, class Llamadas>
void MainApp::cargarPantalla(const QString& codigo, bool informar, Llamadas llamadasExtra) {
    // Two separate try blocks follow: a failure in the first happens before the center region
    // changes and can be undone, one in the second cannot.
    if (!rootLayout) return;
    Controlador* controlador = nullptr;
    try {
        // Building the controller loads its layout and runs its own initialisation.
        controlador = new Controlador();
    } catch (const std::exception& e) {
        if (informar) Consola::error(QStringLiteral("No se pudo cargar la pantalla \"%1\": %2").arg(codigo, e.what()));
        // Only a DatabaseError raises an alert; any other failure leaves the user on the old
        // screen without a message.
        pantallaNoDisponible(dynamic_cast<const DatabaseError*>(&e) != nullptr);
        return;
    }
    // From here the old screen is on its way out, so a later exception keeps the new screen and
    // its history, and skips the calls still to come.
    colocarEnCentro(controlador);
    try {
        // MainApp is handed over after construction, so a controller cannot use it in its
        // constructor; llamadasExtra runs afterwards and can rely on it.
        controlador->setMainApp(this);
        llamadasExtra(*controlador);
        avisarVista(codigo);
        enfocarRaiz();
    } catch (const std::exception& e) {
        if (informar) Consola::error(QStringLiteral("Pantalla \"%1\" incompleta: %2").arg(codigo, e.what()));
    }
}

namespace {
const auto sinLlamadas = [](auto&) {};
}

// ---- Screen loaders: one per code ----

LoginOverviewController* MainApp::getLoginOverviewController() const { return loginOverviewController.data(); }

// Does not use cargarPantalla() because the version check, the reader and the header's reference
// to this screen need steps of their own.
void MainApp::showLoginOverview() {
    if (!rootLayout) return;
    try {
        // 1: building the controller loads its layout and finds the automatic record type.
        auto* controlador = new LoginOverviewController();
        colocarEnCentro(controlador);
        loginOverviewController = controlador;
        controlador->setMainApp(this);
        // 2: a failing check never keeps the clocking screen from appearing.
        try {
            comprobarNuevaVersion();
        } catch (const std::exception&) {
        }
        // 3: under a start-up alert the reader is connected once the alert has been answered.
        if (avisosDeArranque > 0) {
            // mostrarAvisoDeArranque() picks this up when the last open alert is answered.
            verificacionPendiente = true;
        } else {
            // The result is not looked at: the screen stays on view whether or not the reader
            // opened.
            controlador->iniciarVerificacion();
        }
        // 4
        if (principalOverviewController) {
            // The header must be given the new screen, since colocarEnCentro() has scheduled the
            // previous one for deletion. If the header does not exist yet, showPrincipalOverview()
            // makes this link instead.
            principalOverviewController->setLoginOverviewController(controlador);
            principalOverviewController->setVista(QStringLiteral("L"));
        }
    } catch (const std::exception&) {
        return;
    }
    // 5
    enfocarRaiz();
}

void MainApp::showMenuOverview() {
    cargarPantalla<MenuOverviewController>(QStringLiteral("M"), false, sinLlamadas);
}

void MainApp::showGestionEmpleadosOverviewController() {
    cargarPantalla<GestionUsuariosOverviewController>(QStringLiteral("GE"), false, sinLlamadas);
}

void MainApp::showEmpleadosRegistradosOverviewController() {
    cargarPantalla<EmpleadosRegistradosOverviewController>(QStringLiteral("ER"), false, sinLlamadas);
}

void MainApp::showNuevoEmpleadoEROverviewController() {
    cargarPantalla<NuevoEmpleadoEROverviewController>(QStringLiteral("NE_ER"), false, sinLlamadas);
}

void MainApp::showNuevoEmpleadoEROverviewController(const std::shared_ptr<Empleado>& empleado,
                                                     const ListaHuellas& huellas) {
    // Capturing by reference is sound because cargarPantalla() runs the lambda before it returns
    // and does not keep it.
    cargarPantalla<NuevoEmpleadoEROverviewController>(
        QStringLiteral("NE_ER"), false, [&](auto& c) { c.actualizarInfo(empleado, huellas); });
}

void MainApp::showNuevoEmpleadoGEOverviewController() {
    cargarPantalla<NuevoEmpleadoGEOverviewController>(QStringLiteral("NE_GE"), false, sinLlamadas);
}

void MainApp::showNuevoEmpleadoGEOverviewController(const std::shared_ptr<Empleado>& empleado,
                                                     const ListaHuellas& huellas) {
    cargarPantalla<NuevoEmpleadoGEOverviewController>(
        QStringLiteral("NE_GE"), false, [&](auto& c) { c.actualizarInfo(empleado, huellas); });
}

void MainApp::showRegistrarEmpleadoEROverviewController(const std::shared_ptr<Empleado>& empleado,
                                                         const ListaHuellas& huellas) {
    cargarPantalla<RegistroEmpleadoEROverviewController>(QStringLiteral("RE_ER"), false, [&](auto& c) {
        c.setEmpleadoNuevo(empleado);
        c.setHuellasIngresadas(huellas);
    });
}

void MainApp::showRegistrarEmpleadoGEOverviewController(const std::shared_ptr<Empleado>& empleado,
                                                         const ListaHuellas& huellas) {
    cargarPantalla<RegistroEmpleadoGEOverviewController>(QStringLiteral("RE_GE"), false, [&](auto& c) {
        c.setEmpleadoNuevo(empleado);
        c.setHuellasIngresadas(huellas);
    });
}

void MainApp::showRegistrarHuellasOverviewController(const std::shared_ptr<Empleado>& empleado) {
    cargarPantalla<RegistrarHuellasOverviewController>(
        QStringLiteral("RH"), false, [&empleado](RegistrarHuellasOverviewController& c) { c.setEmpleado(empleado); });
}

void MainApp::showRegistrosAsistencia() {
    // With true a failed load is also written to the console; the loaders that pass false leave no
    // trace there.
    cargarPantalla<RegistrosAsistenciaOverviewController>(QStringLiteral("RA"), true, sinLlamadas);
}

void MainApp::showRegistrosGuardados() {
    cargarPantalla<RegistrosGuardadosOverviewController>(QStringLiteral("RG"), true, sinLlamadas);
}

void MainApp::showInfoServidorOverview() {
    cargarPantalla<InfoServidorOverviewController>(QStringLiteral("CS"), false, sinLlamadas);
}

void MainApp::showConfiguracionOverview() {
    cargarPantalla<ConfiguracionOverviewController>(QStringLiteral("CO"), true, sinLlamadas);
}

void MainApp::showAdms() {
    cargarPantalla<AdmsOverviewController>(QStringLiteral("ADMS"), false, sinLlamadas);
}

void MainApp::showFichajeDuplicado() {
    cargarPantalla<FichajeDuplicadoOverviewController>(QStringLiteral("FD"), true, sinLlamadas);
}

void MainApp::showEstadoAutomatico() {
    cargarPantalla<EstadoMarcacionAutomaticoOverviewController>(QStringLiteral("EA"), false, sinLlamadas);
}

void MainApp::showActivarModoOffline() {
    cargarPantalla<ModoOfflineOverviewController>(QStringLiteral("MO"), true, sinLlamadas);
}

// ---- Region loaders ----

void MainApp::showConexionHeaderOverview() {
    if (!rootLayout) return;
    auto* cabecera = new QFrame;
    // Can be a local: the struct only holds pointers to widgets that belong to cabecera.
    Ui::ConexionHeaderOverview ui;
    ui.setupUi(cabecera);
    const QPixmap logo(QStringLiteral(":/view/imgs/logo.png"));
    if (!logo.isNull()) {
        // The logo is fitted inside 451 x 120 with its proportions kept: an image of 902 x 120
        // becomes 451 x 60.
        ui.logo->setPixmap(logo.scaled(kAnchoLogo, kAltoLogo, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    colocar(rootLayout->topLayout, pantallaSuperior, cabecera);
}

// This screen has no code of its own; at start-up it is shown while the history already reads
// ["L"].
void MainApp::showConexionServidorOverview() {
    if (!rootLayout) return;
    try {
        auto* controlador = new ConexionServidorOverviewController;
        colocarEnCentro(controlador);
        controlador->setMainApp(this);
        controlador->consultarConexion();
    } catch (const std::exception&) {
    }
}

void MainApp::showPrincipalOverview() {
    // The running header is set up once per run and then stays.
    if (!rootLayout || principalOverviewController) return;
    try {
        auto* cabecera = new PrincipalOverviewController();
        // Takes the place of the static logo header in the top region. If the constructor throws,
        // the member is still null and a later call tries again.
        colocar(rootLayout->topLayout, pantallaSuperior, cabecera);
        principalOverviewController = cabecera;
        cabecera->setMainApp(this);
        cabecera->iniciarReloj();
        cabecera->iniciarConsultasConexion();
        cabecera->iniciarBreadCrumbBar();
        cabecera->iniciarConsultasSensor();
        // May be null when no clocking screen has been shown yet; showLoginOverview() hands it
        // over later.
        cabecera->setLoginOverviewController(loginOverviewController.data());
    } catch (const std::exception&) {
    }
}

void MainApp::showFooterInfoOverview() {
    if (!rootLayout) return;
    try {
        auto* controlador = new FooterInfoOverviewController;
        // There is no once-per-run guard here: another call replaces the footer with a new one.
        colocar(rootLayout->bottomLayout, pantallaInferior, controlador);
        controlador->setMainApp(this);
        controlador->iniciarConsultaEstado();
    } catch (const std::exception&) {
    }
}

// ---- History ----

void MainApp::manejarVolver() {
    using Cargador = void (MainApp::*)();
    // What a plain back shows for each code; codes not listed show nothing.
    static const QHash<QString, Cargador> pantallas{
        {QStringLiteral("L"), &MainApp::showLoginOverview},
        {QStringLiteral("M"), &MainApp::showMenuOverview},
        {QStringLiteral("GE"), &MainApp::showGestionEmpleadosOverviewController},
        {QStringLiteral("ER"), &MainApp::showEmpleadosRegistradosOverviewController},
        {QStringLiteral("NE_ER"), static_cast<Cargador>(&MainApp::showNuevoEmpleadoEROverviewController)},
        {QStringLiteral("NE_GE"), static_cast<Cargador>(&MainApp::showNuevoEmpleadoGEOverviewController)},
        {QStringLiteral("RA"), &MainApp::showRegistrosAsistencia},
        {QStringLiteral("RG"), &MainApp::showRegistrosGuardados},
        {QStringLiteral("CS"), &MainApp::showInfoServidorOverview},
        {QStringLiteral("CO"), &MainApp::showConfiguracionOverview},
        {QStringLiteral("ADMS"), &MainApp::showAdms},
        {QStringLiteral("EA"), &MainApp::showEstadoAutomatico},
        {QStringLiteral("MO"), &MainApp::showActivarModoOffline},
    };
    if (secuenciaVistas.isEmpty()) return;
    secuenciaVistas.removeLast();
    if (secuenciaVistas.isEmpty()) return;
    // With ["L", "M", "RA"] the last code is dropped and "M" is looked up, giving
    // showMenuOverview(). An unlisted code yields the null default.
    const Cargador cargador = pantallas.value(secuenciaVistas.last(), nullptr);
    // A call through a pointer to a virtual member still reaches an override in a derived class.
    if (cargador) (this->*cargador)();
}

void MainApp::manejarVolver(const std::shared_ptr<Empleado>& empleado, const ListaHuellas& huellas) {
    if (secuenciaVistas.isEmpty()) return;
    secuenciaVistas.removeLast();
    if (secuenciaVistas.isEmpty()) return;
    const QString ultimo = secuenciaVistas.last();
    // Only these three codes accept the wizard's data: from "RE_GE" above "NE_GE", step 1 is
    // rebuilt with the employee and fingerprints. For any other code nothing is loaded.
    if (ultimo == QLatin1String("NE_ER")) {
        showNuevoEmpleadoEROverviewController(empleado, huellas);
    } else if (ultimo == QLatin1String("NE_GE")) {
        showNuevoEmpleadoGEOverviewController(empleado, huellas);
    } else if (ultimo == QLatin1String("RH")) {
        showRegistrarHuellasOverviewController(empleado);
    }
}

void MainApp::volverAlInicio() {
    secuenciaVistas.clear();
    secuenciaVistas.append(QStringLiteral("L"));
    // Queued even on the GUI thread, so a screen that calls this finishes its handler before it is
    // replaced. With MainApp as context, the call is dropped if MainApp is destroyed first.
    QMetaObject::invokeMethod(this, [this] { showLoginOverview(); }, Qt::QueuedConnection);
}

void MainApp::iniciarUltimaActividad() {}

// ---- Ending ----

void MainApp::cerrarPrograma() { Salida::terminar(true); }

void MainApp::cerrarProgramaNoDriver() { Salida::terminar(false); }

void MainApp::atenderSenales() {
    Salida::atenderSenales(this, [this] { cerrarPrograma(); });
}

void MainApp::mostrarAvisoDeArranque(const std::function<void()>& mostrar) {
    // mostrar() waits for the user while events go on being handled, so MainApp may be gone when
    // it returns; no member may be touched before this is checked.
    const QPointer<MainApp> vivo(this);
    // A counter, not a flag, because alerts can overlap: with two open, the first answer brings it
    // from 2 to 1 and the reader still waits; the second brings it to 0.
    ++avisosDeArranque;
    mostrar();
    if (!vivo) return;
    // The decrement stands first in the condition so that it happens whether or not a clocking
    // screen is waiting.
    if (--avisosDeArranque > 0 || !verificacionPendiente) return;
    verificacionPendiente = false;
    // The pointer is null if the waiting screen has been deleted meanwhile, and then no reader is
    // opened.
    if (loginOverviewController) loginOverviewController->iniciarVerificacion();
}

void MainApp::mostrarAlertaErrorBD() {
    Alertas::mostrarFatal(Alertas::errorBaseDatos(), Salida::Causa::ErrorLectura, false, ventana);
}
