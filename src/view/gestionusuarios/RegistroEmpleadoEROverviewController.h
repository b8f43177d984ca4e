#pragma once

#include <memory>

#include "gestionusuarios/RegistroEmpleadoBaseController.h"

namespace Ui {
class RegistroEmpleadoEROverview;
}

// Step 2 of the new-employee wizard reached from step 1 of the table path ("RE_ER"); "Finalizar" and "Salir"
// lead back to the employee table.
class RegistroEmpleadoEROverviewController : public RegistroEmpleadoBaseController {
    Q_OBJECT
public:
    explicit RegistroEmpleadoEROverviewController(QWidget* parent = nullptr);
    explicit RegistroEmpleadoEROverviewController(const ColaboradoresNuevoEmpleado& colaboradores,
                                                  QWidget* parent = nullptr);
    ~RegistroEmpleadoEROverviewController() override;

private:
    std::unique_ptr<Ui::RegistroEmpleadoEROverview> ui;
};
