#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class MainApp;

namespace Ui {
class GestionUsuariosOverview;
}

// The employee-management menu ("GE"): a new employee or the employee table. Every button
// first stops the reader's clocking identification.
class GestionUsuariosOverviewController : public QWidget {
    Q_OBJECT

public:
    explicit GestionUsuariosOverviewController(QWidget* parent = nullptr);
    ~GestionUsuariosOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleNuevoEmpleado();
    void handleEmpleadosRegistrados();
    void handleVolver();

    QDialog* getAlertaActiva() const { return alertaActiva; }
    void setAlertaActiva(QDialog* alerta) { alertaActiva = alerta; }
    // Closes the kept dialog on the GUI thread when it is showing.
    void cerrarAlertaActiva();

private:
    void detenerIdentificacion();

    std::unique_ptr<Ui::GestionUsuariosOverview> ui;
    MainApp* mainApp = nullptr;
    QPointer<QDialog> alertaActiva;
};
