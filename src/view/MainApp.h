#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLayout;
class QWidget;

class Empleado;
class HuellaDigital;
namespace Instalacion {
class Ocupacion;
}
class LoginOverviewController;
class PrincipalOverviewController;

namespace Ui {
class RootLayout;
}

// The application object: builds the main window (top, center and bottom regions), opens the
// local database and owns the navigation between screens. A screen is opened by appending its
// code to the history (getSecuenciaVistas) and calling its loader; only manejarVolver,
// volverAlInicio and the callers change the history, except that a loader whose screen cannot be
// built puts back the history of the screen that stays on view.
//
// Screen codes: "L" clocking screen, "M" administration menu, "GE" employee management,
// "ER" employee table, "NE_ER"/"NE_GE" new employee step 1, "RE_ER"/"RE_GE" step 2,
// "RH" extra fingerprints, "RA" records menu, "RG" saved records, "CS" server screen,
// "CO" configuration menu, "ADMS" server address, "FD" duplicate clocking,
// "EA" automatic record type, "MO" offline start.
//
// Everything here runs on the GUI thread (volverAlInicio may be called from anywhere).
class MainApp : public QObject {
    Q_OBJECT

public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;

    explicit MainApp(QObject* parent = nullptr);
    ~MainApp() override;

    // Start-up: the window, the static header, the database, the history ["L"], the
    // connection screen. A terminal already running on the installation of the working folder
    // ends this one before its database is opened.
    void start();

    QWidget* getPrimaryStage() const;

    QStringList& getSecuenciaVistas() { return secuenciaVistas; }
    void setSecuenciaVistas(const QStringList& lista) { secuenciaVistas = lista; }

    // Screen loaders, one per code. Virtual so that tests can watch the dispatch.
    virtual void showLoginOverview();
    virtual void showMenuOverview();
    virtual void showGestionEmpleadosOverviewController();
    virtual void showEmpleadosRegistradosOverviewController();
    virtual void showNuevoEmpleadoEROverviewController();
    virtual void showNuevoEmpleadoEROverviewController(const std::shared_ptr<Empleado>& empleado,
                                                       const ListaHuellas& huellas);
    virtual void showNuevoEmpleadoGEOverviewController();
    virtual void showNuevoEmpleadoGEOverviewController(const std::shared_ptr<Empleado>& empleado,
                                                       const ListaHuellas& huellas);
    virtual void showRegistrarEmpleadoEROverviewController(const std::shared_ptr<Empleado>& empleado,
                                                           const ListaHuellas& huellas);
    virtual void showRegistrarEmpleadoGEOverviewController(const std::shared_ptr<Empleado>& empleado,
                                                           const ListaHuellas& huellas);
    virtual void showRegistrarHuellasOverviewController(const std::shared_ptr<Empleado>& empleado);
    virtual void showRegistrosAsistencia();
    virtual void showRegistrosGuardados();
    virtual void showInfoServidorOverview();
    virtual void showConfiguracionOverview();
    virtual void showAdms();
    virtual void showFichajeDuplicado();
    virtual void showEstadoAutomatico();
    virtual void showActivarModoOffline();

    // Region loaders.
    void showConexionHeaderOverview();
    virtual void showConexionServidorOverview();
    virtual void showPrincipalOverview();
    virtual void showFooterInfoOverview();

    // Back: drops the last code and shows the screen of the new last one (fresh).
    void manejarVolver();
    // Back from step 2 of the new-employee wizard: step 1 comes back filled.
    void manejarVolver(const std::shared_ptr<Empleado>& empleado, const ListaHuellas& huellas);
    // Back to the clocking screen with the history ["L"]; the screen change is queued to the
    // GUI thread in any case.
    void volverAlInicio();
    // A hook the clocking screen calls before it opens the administration menu.
    void iniciarUltimaActividad();

    void cerrarPrograma();
    void cerrarProgramaNoDriver();
    // From now on SIGTERM, SIGINT and SIGHUP (a service manager's stop, a shutdown, Ctrl-C, a
    // closed terminal) end the program as closing its window does, from the event loop.
    void atenderSenales();
    void mostrarAlertaErrorBD();

    // Shows an alert of start-up (`mostrar` shows it and returns once it is answered) over the
    // running screens as they load: while it is open the clocking screen may come on view
    // behind it, but it connects its reader only once the alert has been answered, so a finger
    // pressed meanwhile is not read and no clocking is made where nobody sees it.
    void mostrarAvisoDeArranque(const std::function<void()>& mostrar);

    // The clocking screen last shown; null once it has been replaced.
    LoginOverviewController* getLoginOverviewController() const;
    PrincipalOverviewController* getPrincipalOverviewController() const { return principalOverviewController; }
    bool isAlertaNuevaVersionMostrada() const { return alertaNuevaVersionMostrada; }
    void setAlertaNuevaVersionMostrada(bool mostrada) { alertaNuevaVersionMostrada = mostrada; }
    // Step 2 of the clocking screen's loader: asks whether a newer version is published and
    // announces it, at most once per run. Blocks for the request's time-out at most; any
    // failure is silent.
    void comprobarNuevaVersion();
    // The information alert with the download link; the link opens `url` in the system's
    // browser and leaves the alert open.
    void mostrarAlertaNuevaVersion(const QString& version, const QString& url);

    // The screen on view in the center region (null when empty).
    QWidget* getPantallaCentral() const { return pantallaCentral; }
    QWidget* getPantallaSuperior() const { return pantallaSuperior; }

    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    class Ventana;

    void initRootLayout();
    // Puts `pantalla` into a region, replacing what was there.
    void colocar(QLayout* region, QWidget*& actual, QWidget* pantalla);
    void colocarEnCentro(QWidget* pantalla);
    // The common tail of the screen loaders: breadcrumb of the header, focus to the root.
    void avisarVista(const QString& codigo);
    void enfocarRaiz();
    // A screen that cannot be built: the previous screen stays, and so does its history, so that
    // the breadcrumb and the back buttons go on matching it. A failed read is told to the user.
    void pantallaNoDisponible(bool lecturaFallida);
    template <class Controlador, class Llamadas>
    void cargarPantalla(const QString& codigo, bool informar, Llamadas llamadasExtra);

    QStringList secuenciaVistas;
    // The history as it was when the screen on view took the center region.
    QStringList historialEnVista;
    Ventana* ventana = nullptr;
    std::unique_ptr<Ui::RootLayout> rootLayout;
    QWidget* raiz = nullptr;
    QWidget* pantallaSuperior = nullptr;
    QWidget* pantallaCentral = nullptr;
    QWidget* pantallaInferior = nullptr;
    QPointer<LoginOverviewController> loginOverviewController;
    PrincipalOverviewController* principalOverviewController = nullptr;
    bool alertaNuevaVersionMostrada = false;
    // Start-up alerts open, and a clocking screen that waits for them to connect its reader.
    int avisosDeArranque = 0;
    bool verificacionPendiente = false;
    // Held from start-up to the end: this terminal's claim on its installation.
    std::unique_ptr<Instalacion::Ocupacion> ocupacion;
};
