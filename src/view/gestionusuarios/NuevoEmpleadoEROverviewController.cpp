/*
 * Supplies the settings that set one first step of the new-employee wizard apart and leaves all
 * behaviour to NuevoEmpleadoBaseController. The base receives them as a Camino before this class
 * builds its widgets, and then gets those widgets through initialize.
 */
#include "NuevoEmpleadoEROverviewController.h"

#include "FS.h"
#include "ui_NuevoEmpleadoEROverview.h"

namespace {

// The member pointers are only stored here, so building the value calls neither FS nor the main
// window.
NuevoEmpleadoBaseController::Camino caminoDeLaPantalla() {
    NuevoEmpleadoBaseController::Camino c;
    c.modo.vistaActiva = FS::VISTA_NUEVO_EMPLEADO_ER;
    c.modo.registrarPantalla = &FS::setNuevoEmpleadoEROverview;
    c.modo.pantallaRegistrada = &FS::getNuevoEmpleadoEROverview;
    c.modo.cargarIngresadas = true;
    c.textosSugerido = QStringList{QString()};
    c.codigoPaso2 = QStringLiteral("RE_ER");
    c.mostrarPaso2 = &MainApp::showRegistrarEmpleadoEROverviewController;
    return c;
}

}  // namespace

NuevoEmpleadoEROverviewController::NuevoEmpleadoEROverviewController(QWidget* parent)
    : NuevoEmpleadoEROverviewController(ColaboradoresNuevoEmpleado::porDefecto(), parent) {}

NuevoEmpleadoEROverviewController::NuevoEmpleadoEROverviewController(
    const ColaboradoresNuevoEmpleado& colaboradores, QWidget* parent)
    : NuevoEmpleadoBaseController(caminoDeLaPantalla(), colaboradores, parent),
      ui(std::make_unique<Ui::NuevoEmpleadoEROverview>()) {
    ui->setupUi(this);
    // Must follow setupUi: before it the ui members point to no widget.
    initialize({ui->codEmpleado, ui->usoClave, ui->contrasenia, ui->contrasenia2, ui->huellas, ui->huellaBMP,
                ui->ingresarHuella, ui->volver, ui->continuar});
}

NuevoEmpleadoEROverviewController::~NuevoEmpleadoEROverviewController() = default;
