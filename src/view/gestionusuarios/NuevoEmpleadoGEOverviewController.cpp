/*
 * Describes another first step of the new-employee wizard to NuevoEmpleadoBaseController, which
 * does the work. The constructor hands over a Camino first and the finished widgets afterwards,
 * through initialize.
 */
#include "NuevoEmpleadoGEOverviewController.h"

#include "FS.h"
#include "ui_NuevoEmpleadoGEOverview.h"

namespace {

NuevoEmpleadoBaseController::Camino caminoDeLaPantalla() {
    NuevoEmpleadoBaseController::Camino c;
    c.modo.vistaActiva = FS::VISTA_NUEVO_EMPLEADO_GE;
    c.modo.registrarPantalla = &FS::setNuevoEmpleadoOverview;
    c.modo.pantallaRegistrada = &FS::getNuevoEmpleadoGEOverview;
    c.modo.cargarIngresadas = true;
    // The empty text is the untouched field; "1" and "0" are extra entries that this way in
    // accepts as asking for the suggested code.
    c.textosSugerido = QStringList{QString(), QStringLiteral("1"), QStringLiteral("0")};
    c.codigoPaso2 = QStringLiteral("RE_GE");
    c.mostrarPaso2 = &MainApp::showRegistrarEmpleadoGEOverviewController;
    return c;
}

}  // namespace

NuevoEmpleadoGEOverviewController::NuevoEmpleadoGEOverviewController(QWidget* parent)
    : NuevoEmpleadoGEOverviewController(ColaboradoresNuevoEmpleado::porDefecto(), parent) {}

NuevoEmpleadoGEOverviewController::NuevoEmpleadoGEOverviewController(
    const ColaboradoresNuevoEmpleado& colaboradores, QWidget* parent)
    : NuevoEmpleadoBaseController(caminoDeLaPantalla(), colaboradores, parent),
      ui(std::make_unique<Ui::NuevoEmpleadoGEOverview>()) {
    ui->setupUi(this);
    initialize({ui->codEmpleado, ui->usoClave, ui->contrasenia, ui->contrasenia2, ui->huellas, ui->huellaBMP,
                ui->ingresarHuella, ui->volver, ui->continuar});
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
NuevoEmpleadoGEOverviewController::~NuevoEmpleadoGEOverviewController() = default;
