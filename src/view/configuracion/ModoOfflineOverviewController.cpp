/*
 * Loads one stored flag into a check box and writes it back once the user has confirmed. "Guardar"
 * leads from the question through a fresh read of the row to the update and then to one of two
 * alerts: success goes back, failure ends the program.
 */
#include "ModoOfflineOverviewController.h"

#include "AlertasConfiguracion.h"
#include "MainApp.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_ModoOfflineOverview.h"
#include "util/Consola.h"

#include <QPointer>

#include <exception>

ModoOfflineOverviewController::ModoOfflineOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModoOfflineOverview>()) {
    ui->setupUi(this);
    initialize();
    connect(ui->guardar, &QPushButton::clicked, this, &ModoOfflineOverviewController::handleGuardar);
    connect(ui->cancelar, &QPushButton::clicked, this, &ModoOfflineOverviewController::handleCancelar);
}

ModoOfflineOverviewController::~ModoOfflineOverviewController() = default;

void ModoOfflineOverviewController::initialize() {
    // Without a row the box keeps the state the form gave it.
    if (const std::shared_ptr<SystemData> fila = systemDataDAO.obtenerSystemData()) {
        ui->checkActivar->setChecked(fila->isInicioOffline());
    }
}

void ModoOfflineOverviewController::handleGuardar() {
    mostrarAlertaConfirmarGuardado();
}

void ModoOfflineOverviewController::handleCancelar() {
    if (mainApp) mainApp->manejarVolver();
}

void ModoOfflineOverviewController::mostrarAlertaConfirmarGuardado() {
    // Becomes null if the screen is destroyed while the question is open; the box and the DAO must
    // not be used then.
    QPointer<ModoOfflineOverviewController> vivo(this);
    const bool si =
        AlertasConfiguracion::confirmar(QStringLiteral("Está seguro que desea guardar los cambios?"), this);
    if (!vivo || !si) return;

    bool guardado = false;
    try {
        // The flag is set on a row read just now, so the update does not write back other settings
        // as they were when the screen was built.
        const std::shared_ptr<SystemData> fila = systemDataDAO.obtenerSystemData();
        // Without a row there is nothing to change; the screen stays as it is.
        if (!fila) return;
        fila->setInicioOffline(ui->checkActivar->isChecked());
        guardado = PersistenceExecutor::ejecutar(QStringLiteral("update"), fila).ok();
    } catch (const std::exception& e) {
        Consola::error(
            QStringLiteral("No se pudo guardar el inicio sin conexión: %1").arg(QString::fromUtf8(e.what())));
        guardado = false;
    }
    if (guardado) {
        mostrarAlertaGuardadoExitoso();
    } else {
        mostrarAlertaGuardadoFallido();
    }
}

void ModoOfflineOverviewController::mostrarAlertaGuardadoExitoso() {
    QPointer<ModoOfflineOverviewController> vivo(this);
    Alertas::mostrar(AlertasConfiguracion::guardadoExitoso(), this);
    // mainApp stays null until setMainApp() is called; the alert then just closes.
    if (vivo && mainApp) mainApp->manejarVolver();
}

void ModoOfflineOverviewController::mostrarAlertaGuardadoFallido() {
    // Once answered the reader is closed and the program ends.
    Alertas::mostrarFatal(AlertasConfiguracion::guardadoFallido(), Salida::Causa::ErrorGuardado, true, this);
}
