#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Espera.h"
#include "HiloFondo.h"
#include "RelojCabecera.h"

class BreadCrumbBar;
class ClienteConexion;
class EnlaceServidor;
class SincronizacionPeriodica;
class EstadoAutomaticoRegistroDAO;
class LoginOverviewController;
class MainApp;
class SystemDataDAO;

namespace Ui {
class PrincipalOverview;
}

// The running header: logo, caption, the clock and the breadcrumb of the screen on view.
// Its one-second tick advances the session clocks and, once for each minute the shown time
// passes into, re-evaluates the automatic record type, which the clocking screen then applies.
class PrincipalOverviewController : public QWidget {
    Q_OBJECT
public:
    struct Colaboradores {
        std::shared_ptr<EstadoAutomaticoRegistroDAO> estadoAutomaticoRegistroDAO;
        std::shared_ptr<SystemDataDAO> systemDataDAO;
        std::shared_ptr<ClienteConexion> clienteConexion;
    };

    explicit PrincipalOverviewController(QWidget* parent = nullptr);
    PrincipalOverviewController(Colaboradores colaboradores, QWidget* parent = nullptr);
    ~PrincipalOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }
    MainApp* getMainApp() const { return mainApp; }
    void setLoginOverviewController(LoginOverviewController* controlador);
    LoginOverviewController* getLoginOverviewController() const;

    // The item tree of every screen code, " Inicio " selected; display only.
    void iniciarBreadCrumbBar();
    // Selects the item of the code; an unknown code changes nothing.
    void setVista(const QString& codigo);
    // Starts the clock: one step at once, then one every second (fixed delay).
    void iniciarReloj();
    // Evaluates on a thread of its own the automatic record type of the minute on view.
    void actualizarTipoRegistro();
    // Starts the periodic synchronisation with the attendance server.
    void iniciarConsultasConexion();
    void iniciarConsultasSensor() {}
    void initialize() {}
    // "Error Base de datos": ends the program once answered.
    void mostrarAlertaErrorBD();

    // One step of the clock (GUI thread): show the next second and advance the session clocks;
    // each minute the shown time passes into gets its automatic record type once.
    void pasoReloj();
    QDateTime getUltimaHoraMostrada() const { return ultimaMostrada; }

    // What the periodic synchronisation works with.
    std::shared_ptr<ClienteConexion> getClienteConexion() const { return clienteConexion; }
    std::shared_ptr<SystemDataDAO> getSystemDataDAO() const { return systemDataDAO; }
    std::shared_ptr<EstadoAutomaticoRegistroDAO> getEstadoAutomaticoRegistroDAO() const {
        return estadoAutomaticoRegistroDAO;
    }

    // The clock's period (tests shorten it; the program ticks every second).
    static void fijarPeriodoReloj(std::chrono::milliseconds periodo);

private:
    void aplicarMinutos(const QDateTime& mostrada);
    // The automatic record type of these minutes of the shown time, in order, on a thread of its own.
    void evaluarMinutos(const QList<QDateTime>& minutos);

    std::unique_ptr<Ui::PrincipalOverview> ui;
    MainApp* mainApp = nullptr;
    QPointer<LoginOverviewController> loginOverviewController;
    std::shared_ptr<EstadoAutomaticoRegistroDAO> estadoAutomaticoRegistroDAO;
    std::shared_ptr<SystemDataDAO> systemDataDAO;
    std::shared_ptr<ClienteConexion> clienteConexion;
    std::unique_ptr<EnlaceServidor> enlaceSincronizacion;
    std::unique_ptr<SincronizacionPeriodica> sincronizacion;
    std::shared_ptr<Buzon<PrincipalOverviewController>> buzon;
    QDateTime ultimaMostrada;
    RelojCabecera reloj;
    // The last set of the session's clock a step has read.
    uint64_t fijacionVista = 0;
    // The start of the latest minute of the shown time whose rule has been applied.
    std::optional<QDateTime> minutoAplicado;

    Espera esperaReloj;
    std::thread hiloReloj;
};
