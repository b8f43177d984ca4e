#pragma once

#include <memory>

#include "gestionusuarios/NuevoEmpleadoBaseController.h"

namespace Ui {
class NuevoEmpleadoEROverview;
}

// Step 1 of the new-employee wizard reached from the employee table ("NE_ER"); reader mode 6; leads to step 2
// "RE_ER".
class NuevoEmpleadoEROverviewController : public NuevoEmpleadoBaseController {
    Q_OBJECT
public:
    explicit NuevoEmpleadoEROverviewController(QWidget* parent = nullptr);
    explicit NuevoEmpleadoEROverviewController(const ColaboradoresNuevoEmpleado& colaboradores,
                                               QWidget* parent = nullptr);
    ~NuevoEmpleadoEROverviewController() override;

private:
    std::unique_ptr<Ui::NuevoEmpleadoEROverview> ui;
};
