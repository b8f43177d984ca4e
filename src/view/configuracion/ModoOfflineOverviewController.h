#pragma once

#include "bean/SystemDataDAO.h"

#include <QWidget>

#include <memory>

class MainApp;

namespace Ui {
class ModoOfflineOverview;
}

// Whether the terminal may start without its server ("MO"): the flag inicioOffline of the
// settings row, read by the start-up connection screen. The running session is not touched.
// The row is read when the screen is built and again when the change is confirmed; no copy
// is kept in between.
class ModoOfflineOverviewController : public QWidget {
    Q_OBJECT

public:
    explicit ModoOfflineOverviewController(QWidget* parent = nullptr);
    ~ModoOfflineOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleGuardar();
    void handleCancelar();

    void mostrarAlertaConfirmarGuardado();
    void mostrarAlertaGuardadoExitoso();
    void mostrarAlertaGuardadoFallido();

private:
    void initialize();

    std::unique_ptr<Ui::ModoOfflineOverview> ui;
    MainApp* mainApp = nullptr;
    SystemDataDAO systemDataDAO;
};
