#pragma once

#include <QHash>
#include <QWidget>

#include <memory>

class MainApp;
class QLabel;

namespace Ui {
class MenuOverview;
}

// The administration menu ("M"): employees, records, server and configuration. Each label
// under a button answers a click like the button above it.
class MenuOverviewController : public QWidget {
    Q_OBJECT

public:
    explicit MenuOverviewController(QWidget* parent = nullptr);
    ~MenuOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleGestionUsuarios();
    void handleRegistrosAsistencia();
    void handleConexionServidor();
    void handleConfiguracion();
    void handleVolver();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void abrir(const QString& codigo, void (MainApp::*cargador)());

    std::unique_ptr<Ui::MenuOverview> ui;
    MainApp* mainApp = nullptr;
    QHash<QLabel*, void (MenuOverviewController::*)()> accionesEtiquetas;
};
