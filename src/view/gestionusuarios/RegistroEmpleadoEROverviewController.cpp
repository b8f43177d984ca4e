/*
 * Builds the table path's second step by creating the generated form and passing its widgets to
 * the shared base controller, which holds the behaviour.
 */
#include "RegistroEmpleadoEROverviewController.h"

#include "ui_RegistroEmpleadoEROverview.h"

RegistroEmpleadoEROverviewController::RegistroEmpleadoEROverviewController(QWidget* parent)
    : RegistroEmpleadoEROverviewController(ColaboradoresNuevoEmpleado::porDefecto(), parent) {}

RegistroEmpleadoEROverviewController::RegistroEmpleadoEROverviewController(
    const ColaboradoresNuevoEmpleado& colaboradores, QWidget* parent)
    : RegistroEmpleadoBaseController(colaboradores, parent),
      ui(std::make_unique<Ui::RegistroEmpleadoEROverview>()) {
    ui->setupUi(this);
    // setupUi must come first, since it creates these widgets; they fill Controles by position, so
    // keep its field order.
    initialize({ui->tipoIdentificacion, ui->identificacion, ui->rut, ui->pasaporte, ui->nombres,
                ui->apellidos, ui->privilegios, ui->volver, ui->registrar});
}

RegistroEmpleadoEROverviewController::~RegistroEmpleadoEROverviewController() = default;
