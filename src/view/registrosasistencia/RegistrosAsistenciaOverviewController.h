/*
 * Declares a small menu widget that owns its generated form and borrows the main application for
 * navigation.
 */
#pragma once

#include <QWidget>

#include <memory>

class MainApp;

namespace Ui {
class RegistrosAsistenciaOverview;
}

// The attendance-records menu ("RA"): leads to the saved records.
class RegistrosAsistenciaOverviewController : public QWidget {
    Q_OBJECT

public:
    explicit RegistrosAsistenciaOverviewController(QWidget* parent = nullptr);
    ~RegistrosAsistenciaOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleRegistrosGuardados();
    void handleVolver();

private:
    std::unique_ptr<Ui::RegistrosAsistenciaOverview> ui;
    // Not owned: the destructor leaves it alone, and both handlers do nothing while it is null.
    MainApp* mainApp = nullptr;
};
