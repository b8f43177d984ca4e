/*
 * Connects the three menu buttons to handlers that switch off identification and then hand control
 * to the main window object given by setMainApp. Until that is set, a button only stops the
 * identification. The two forward buttons append their screen's code to the view sequence before
 * showing it, while the way back is left to manejarVolver.
 */
#include "GestionUsuariosOverviewController.h"

#include "MainApp.h"
#include "FS.h"
#include "ui_GestionUsuariosOverview.h"
#include "util/VariablesSesion.h"

#include <QDialog>

GestionUsuariosOverviewController::GestionUsuariosOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::GestionUsuariosOverview>()) {
    ui->setupUi(this);
    connect(ui->nuevoEmpleado, &QPushButton::clicked, this, &GestionUsuariosOverviewController::handleNuevoEmpleado);
    connect(ui->empleadosRegistrados, &QPushButton::clicked, this,
            &GestionUsuariosOverviewController::handleEmpleadosRegistrados);
    connect(ui->volver, &QPushButton::clicked, this, &GestionUsuariosOverviewController::handleVolver);
}

GestionUsuariosOverviewController::~GestionUsuariosOverviewController() = default;

void GestionUsuariosOverviewController::detenerIdentificacion() {
    VariablesSesion::getFS().setEstado_identificando(false);
}

void GestionUsuariosOverviewController::handleNuevoEmpleado() {
    detenerIdentificacion();
    if (!mainApp) return;
    mainApp->getSecuenciaVistas().append(QStringLiteral("NE_GE"));
    mainApp->showNuevoEmpleadoGEOverviewController();
}

void GestionUsuariosOverviewController::handleEmpleadosRegistrados() {
    detenerIdentificacion();
    if (!mainApp) return;
    mainApp->getSecuenciaVistas().append(QStringLiteral("ER"));
    mainApp->showEmpleadosRegistradosOverviewController();
}

void GestionUsuariosOverviewController::handleVolver() {
    detenerIdentificacion();
    if (mainApp) mainApp->manejarVolver();
}

void GestionUsuariosOverviewController::cerrarAlertaActiva() {
    // The lambda holds its own guarded pointer: it reads null if the dialog is deleted before the
    // queued call runs, and a dialog set in the meantime is not closed by mistake. Because this
    // object is the call's context, the call is dropped if the screen is destroyed first.
    QPointer<QDialog> alerta = alertaActiva;
    QMetaObject::invokeMethod(
        this, [alerta] {
            if (alerta && alerta->isVisible()) alerta->close();
        },
        Qt::QueuedConnection);
}
