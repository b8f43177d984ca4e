#pragma once

#include "HiloFondo.h"
#include "bean/Adms.h"
#include "bean/AdmsDAO.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>

class ClienteConexion;
class DialogoProbandoConexion;
class MainApp;

namespace Ui {
class AdmsOverview;
}

// The attendance server's address and port ("ADMS"). A change is stored only after a handshake
// with the new address has answered 200: the test runs on its own thread behind a progress
// dialog that can be cancelled; a cancelled test still runs to its end but stores and shows
// nothing. What the tested server said (stamps, delay, time zone, upper-case option, clock)
// and the end of offline mode follow only the saved address. Each test works on its own copy of the row and
// its own flags, so a cancelled test still running cannot act for a later one.
class AdmsOverviewController : public QWidget {
    Q_OBJECT

public:
    // What the GUI thread and one test's thread share; it outlives the screen.
    struct EstadoPrueba {
        // The progress dialog is on screen and the user has not cancelled it.
        std::atomic<bool> dialogoMostrado{false};
        // The user pressed "Cancelar" in the progress dialog.
        std::atomic<bool> cancelado{false};
    };

    // Without a protocol client the screen makes its own.
    explicit AdmsOverviewController(QWidget* parent = nullptr,
                                    std::shared_ptr<ClienteConexion> cliente = nullptr);
    ~AdmsOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleGuardar();
    void handleCancelar();

    // GUI thread.
    void mostrarAlertaDireccionInvalida();
    void mostrarAlertaDireccionMuyLarga();
    void mostrarAlertaPuertoInvalido();
    void mostrarAlertaConfirmarCambios(const std::shared_ptr<Adms>& adms);
    void mostrarAlertaProbandoConexion();
    void mostrarAlertaErrorConexion();
    void mostrarAlertaGuardadoExitoso();
    void mostrarAlertaGuardadoFallido();

    std::shared_ptr<Adms> getAdms() const { return adms; }
    const EstadoPrueba& getEstadoPrueba() const { return *estado; }

    // The pause between two looks of the test at the dialog-shown flag.
    static constexpr std::chrono::milliseconds kPausaEspera{100};

private:
    void initialize();
    void cerrarAlertaProbandoConexion();
    // The connection test, on its own thread.
    // `palabra` is the write of a successful test; empty when the row cannot be written.
    static void probarConexion(std::shared_ptr<EstadoPrueba> estado,
                               std::shared_ptr<Buzon<AdmsOverviewController>> buzon,
                               std::shared_ptr<ClienteConexion> cliente, std::shared_ptr<Adms> adms,
                               QString palabra);

    std::unique_ptr<Ui::AdmsOverview> ui;
    MainApp* mainApp = nullptr;
    AdmsDAO admsDAO;
    std::shared_ptr<ClienteConexion> clienteConexion;
    // The row being edited; a new one when none is stored.
    std::shared_ptr<Adms> adms;
    bool nueva = true;
    // The stored rows could not be read: a new row would sit unread behind the stored one.
    bool lecturaFallida = false;
    // The flags of the last test started.
    std::shared_ptr<EstadoPrueba> estado;
    std::shared_ptr<Buzon<AdmsOverviewController>> buzon;
    QPointer<DialogoProbandoConexion> alertaProbando;
};
