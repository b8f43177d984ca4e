/*
 * Puts the menu path's form on top of the shared base controller, adding no behaviour of its own
 * beyond the widgets it passes.
 */
#include "RegistroEmpleadoGEOverviewController.h"

#include "ui_RegistroEmpleadoGEOverview.h"

RegistroEmpleadoGEOverviewController::RegistroEmpleadoGEOverviewController(QWidget* parent)
    : RegistroEmpleadoGEOverviewController(ColaboradoresNuevoEmpleado::porDefecto(), parent) {}

RegistroEmpleadoGEOverviewController::RegistroEmpleadoGEOverviewController(
    const ColaboradoresNuevoEmpleado& colaboradores, QWidget* parent)
    : RegistroEmpleadoBaseController(colaboradores, parent),
      ui(std::make_unique<Ui::RegistroEmpleadoGEOverview>()) {
    ui->setupUi(this);
    initialize({ui->tipoIdentificacion, ui->identificacion, ui->rut, ui->pasaporte, ui->nombres,
                ui->apellidos, ui->privilegios, ui->volver, ui->registrar});
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header just
// forward-declares it.
RegistroEmpleadoGEOverviewController::~RegistroEmpleadoGEOverviewController() = default;
