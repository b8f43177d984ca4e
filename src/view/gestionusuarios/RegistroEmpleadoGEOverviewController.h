#pragma once

#include <memory>

#include "gestionusuarios/RegistroEmpleadoBaseController.h"

namespace Ui {
class RegistroEmpleadoGEOverview;
}

// Step 2 of the new-employee wizard reached from step 1 of the menu path ("RE_GE"); "Finalizar" and "Salir"
// lead back to the employee-management menu.
class RegistroEmpleadoGEOverviewController : public RegistroEmpleadoBaseController {
    Q_OBJECT
public:
    explicit RegistroEmpleadoGEOverviewController(QWidget* parent = nullptr);
    explicit RegistroEmpleadoGEOverviewController(const ColaboradoresNuevoEmpleado& colaboradores,
                                                  QWidget* parent = nullptr);
    ~RegistroEmpleadoGEOverviewController() override;

private:
    std::unique_ptr<Ui::RegistroEmpleadoGEOverview> ui;
};
