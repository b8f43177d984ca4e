/*
 * Keeps a status label and a synchronising notice in step with the session. A thread of its own
 * only sets the pace: it queues actualizarEstado onto the GUI thread and then sleeps in an Espera,
 * until the destructor stops it.
 */
#include "FooterInfoOverviewController.h"

#include "Espera.h"
#include "ui_FooterInfoOverview.h"
#include "util/VariablesSesion.h"

#include <QPointer>

FooterInfoOverviewController::FooterInfoOverviewController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::FooterInfoOverview>()), espera_(std::make_unique<Espera>()) {
    ui_->setupUi(this);
    ui_->estado->setText(QStringLiteral("Conectado"));
}

FooterInfoOverviewController::~FooterInfoOverviewController() {
    // Stopping comes first: it wakes the pause, so join need not wait out the period. The thread
    // must end before espera_, which it uses, is destroyed.
    espera_->detener();
    if (temporizador_.joinable()) temporizador_.join();
}

void FooterInfoOverviewController::iniciarConsultaEstado() {
    // A second call while the thread exists does nothing.
    if (temporizador_.joinable()) return;
    temporizador_ = std::thread([this, espera = espera_.get()] {
        do {
            QMetaObject::invokeMethod(this, [this] { actualizarEstado(); }, Qt::QueuedConnection);
        } while (espera->dormir(kPeriodo));
    });
}

void FooterInfoOverviewController::actualizarEstado() {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    QString texto;
    QString color;
    // Offline is tested first, so it wins even if the session also counts as connected.
    if (sesion.isOffline()) {
        texto = QStringLiteral("Inicio sin conexión");
        color = QStringLiteral("rgb(255, 140, 0)");
    } else if (sesion.isConectado()) {
        texto = QStringLiteral("Conectado");
        color = QStringLiteral("rgb(0, 128, 0)");
    } else {
        texto = QStringLiteral("Desconectado");
        color = QStringLiteral("rgb(255, 0, 0)");
    }
    ui_->estado->setText(texto);
    ui_->estado->setStyleSheet(QStringLiteral("padding-left: 5px; color: %1;").arg(color));
    ui_->mensajeSync->setVisible(sesion.isSyncronizando());
}

QLabel* FooterInfoOverviewController::estado() const { return ui_->estado; }
QLabel* FooterInfoOverviewController::mensajeSync() const { return ui_->mensajeSync; }
