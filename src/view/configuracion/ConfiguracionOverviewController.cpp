/*
 * Turns each button of the configuration menu into a screen change made by MainApp. The four
 * option buttons go through one helper, which records the code of the chosen screen in MainApp's
 * view sequence and then calls the matching loader; the back button leaves the return to MainApp.
 * Until setMainApp has been called, the buttons do nothing.
 */
#include "ConfiguracionOverviewController.h"

#include "MainApp.h"
#include "ui_ConfiguracionOverview.h"

ConfiguracionOverviewController::ConfiguracionOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ConfiguracionOverview>()) {
    ui->setupUi(this);
    connect(ui->fichajeDuplicado, &QPushButton::clicked, this, &ConfiguracionOverviewController::handleFichajeDuplicado);
    connect(ui->adms, &QPushButton::clicked, this, &ConfiguracionOverviewController::handleAdms);
    connect(ui->estadoAutomatico, &QPushButton::clicked, this, &ConfiguracionOverviewController::handleEstadoAutomatico);
    connect(ui->modoOffline, &QPushButton::clicked, this, &ConfiguracionOverviewController::handleModoOffline);
    connect(ui->volver, &QPushButton::clicked, this, &ConfiguracionOverviewController::handleVolver);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
ConfiguracionOverviewController::~ConfiguracionOverviewController() = default;

// The code is appended before the loader runs, so the sequence already names the new screen while
// it is being loaded.
void ConfiguracionOverviewController::abrir(const QString& codigo, void (MainApp::*cargador)()) {
    if (!mainApp) return;
    mainApp->getSecuenciaVistas().append(codigo);
    (mainApp->*cargador)();
}

void ConfiguracionOverviewController::handleFichajeDuplicado() {
    abrir(QStringLiteral("FD"), &MainApp::showFichajeDuplicado);
}

void ConfiguracionOverviewController::handleAdms() { abrir(QStringLiteral("ADMS"), &MainApp::showAdms); }

void ConfiguracionOverviewController::handleEstadoAutomatico() {
    abrir(QStringLiteral("EA"), &MainApp::showEstadoAutomatico);
}

void ConfiguracionOverviewController::handleModoOffline() {
    abrir(QStringLiteral("MO"), &MainApp::showActivarModoOffline);
}

void ConfiguracionOverviewController::handleVolver() {
    if (mainApp) mainApp->manejarVolver();
}
