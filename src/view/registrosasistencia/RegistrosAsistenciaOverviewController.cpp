/*
 * Wires the two menu buttons to the main application, which does the navigation.
 */
#include "RegistrosAsistenciaOverviewController.h"

#include "MainApp.h"
#include "ui_RegistrosAsistenciaOverview.h"

RegistrosAsistenciaOverviewController::RegistrosAsistenciaOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::RegistrosAsistenciaOverview>()) {
    ui->setupUi(this);
    connect(ui->registrosGuardados, &QPushButton::clicked, this,
            &RegistrosAsistenciaOverviewController::handleRegistrosGuardados);
    connect(ui->volver, &QPushButton::clicked, this, &RegistrosAsistenciaOverviewController::handleVolver);
}

RegistrosAsistenciaOverviewController::~RegistrosAsistenciaOverviewController() = default;

void RegistrosAsistenciaOverviewController::handleRegistrosGuardados() {
    // The buttons are connected in the constructor, before setMainApp can run, so a click without
    // a main application is ignored.
    if (!mainApp) return;
    // The view's code joins the sequence before the view itself is shown.
    mainApp->getSecuenciaVistas().append(QStringLiteral("RG"));
    mainApp->showRegistrosGuardados();
}

void RegistrosAsistenciaOverviewController::handleVolver() {
    if (mainApp) mainApp->manejarVolver();
}
