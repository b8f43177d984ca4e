#pragma once

#include <QList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class ClienteConexion;
class MainApp;
class QPushButton;

namespace Ui {
class InfoServidorOverview;
}

// The server screen ("CS"): runs the protocol operations by hand (handshake, the upload of
// every employee, fingerprint or record, one command poll with its execution, the pending
// uploads). Each button starts its operation on a new thread behind a busy pane that stays at
// least the pause long; the screen shows no result, the operations' effects speak for
// themselves in the other screens and the footer.
class InfoServidorOverviewController : public QWidget {
    Q_OBJECT

public:
    // The pause before each operation; Espera scales it in tests.
    static constexpr std::chrono::milliseconds kPausa{3000};

    struct Colaboradores {
        // Empty: one of the screen's own, used by all six operations.
        std::shared_ptr<ClienteConexion> clienteConexion;
    };

    explicit InfoServidorOverviewController(QWidget* parent = nullptr);
    explicit InfoServidorOverviewController(Colaboradores colaboradores, QWidget* parent = nullptr);
    ~InfoServidorOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    // Each starts its task on a new thread and returns at once (GUI thread).
    void handleProbarConexion();
    void handleEnviarEmpleados();
    void handleEnviarHuellas();
    void handleEnviarRegistroAsistencia();
    void handleConsultarComandos();
    void handleEnviosPendientes();
    void handleVolver();

    // Hides the busy pane and enables the buttons (GUI thread).
    void ocultarMensaje();
    // Disables (true) or enables (false) the seven buttons, "< Volver" included.
    void desactivarBotones(bool desactivar);

private:
    struct Estado;

    // The task of one button: the busy pane and the pause, the operation, the idle screen.
    void lanzar(std::function<void(ClienteConexion&)> operacion);
    void mostrarPane();

    std::unique_ptr<Ui::InfoServidorOverview> ui;
    MainApp* mainApp = nullptr;
    QList<QPushButton*> botones;
    std::shared_ptr<Estado> estado;
};
