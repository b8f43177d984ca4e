/*
 * Declares a menu widget whose public handlers are wired to its buttons and pass through a private
 * helper to MainApp.
 */
#pragma once

#include <QWidget>

#include <memory>

class MainApp;

namespace Ui {
class ConfiguracionOverview;
}

// The configuration menu ("CO"): duplicate clocking, server address, automatic record type
// and offline start.
class ConfiguracionOverviewController : public QWidget {
    Q_OBJECT

public:
    explicit ConfiguracionOverviewController(QWidget* parent = nullptr);
    ~ConfiguracionOverviewController() override;

    // Kept as a plain pointer and not owned: the MainApp must outlive this widget or be unset
    // first.
    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleFichajeDuplicado();
    void handleAdms();
    void handleEstadoAutomatico();
    void handleModoOffline();
    void handleVolver();

private:
    void abrir(const QString& codigo, void (MainApp::*cargador)());

    std::unique_ptr<Ui::ConfiguracionOverview> ui;
    MainApp* mainApp = nullptr;
};
