#pragma once

#include <memory>

#include "gestionusuarios/NuevoEmpleadoBaseController.h"

namespace Ui {
class NuevoEmpleadoGEOverview;
}

// Step 1 of the new-employee wizard reached from the employee-management menu ("NE_GE"); reader mode 1;
// leaving the code field empty, "0" or "1" restores the suggested code; leads to step 2 "RE_GE".
class NuevoEmpleadoGEOverviewController : public NuevoEmpleadoBaseController {
    Q_OBJECT
public:
    explicit NuevoEmpleadoGEOverviewController(QWidget* parent = nullptr);
    explicit NuevoEmpleadoGEOverviewController(const ColaboradoresNuevoEmpleado& colaboradores,
                                               QWidget* parent = nullptr);
    ~NuevoEmpleadoGEOverviewController() override;

private:
    std::unique_ptr<Ui::NuevoEmpleadoGEOverview> ui;
};
