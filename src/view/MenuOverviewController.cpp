/*
 * Shows the administration menu and turns a click on a button, or on the label that goes with it,
 * into a change of screen. Buttons reach their handlers through signals; labels have no clicked
 * signal, so an event filter looks up the same handlers in accionesEtiquetas. The four screen
 * handlers end in abrir, which records the screen's code and runs the matching MainApp loader.
 * setMainApp has to come first, since without it clicks do nothing.
 */
#include "MenuOverviewController.h"

#include "MainApp.h"
#include "ui_MenuOverview.h"
#include "util/Estilo.h"

#include <QMouseEvent>

namespace {
// Size of the glyphs above the labels.
constexpr int kTamanoIcono = 96;
}

MenuOverviewController::MenuOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MenuOverview>()) {
    ui->setupUi(this);
    // volver is left out, so it keeps the font that the form gives it.
    for (QPushButton* b : {ui->gestionUsuarios, ui->registrosAsistencia, ui->conexionServidor, ui->configuracion}) {
        b->setFont(Estilo::fuenteIconos(kTamanoIcono));
    }

    connect(ui->gestionUsuarios, &QPushButton::clicked, this, &MenuOverviewController::handleGestionUsuarios);
    connect(ui->registrosAsistencia, &QPushButton::clicked, this, &MenuOverviewController::handleRegistrosAsistencia);
    connect(ui->conexionServidor, &QPushButton::clicked, this, &MenuOverviewController::handleConexionServidor);
    connect(ui->configuracion, &QPushButton::clicked, this, &MenuOverviewController::handleConfiguracion);
    connect(ui->volver, &QPushButton::clicked, this, &MenuOverviewController::handleVolver);

    accionesEtiquetas = {
        {ui->labelGestionUsuarios, &MenuOverviewController::handleGestionUsuarios},
        {ui->labelRegistrosAsistencia, &MenuOverviewController::handleRegistrosAsistencia},
        {ui->labelConexionServidor, &MenuOverviewController::handleConexionServidor},
        {ui->labelConfiguracion, &MenuOverviewController::handleConfiguracion},
    };
    // The keys of the table are the labels to watch, so a label added there gets its filter here.
    for (auto it = accionesEtiquetas.cbegin(); it != accionesEtiquetas.cend(); ++it) {
        it.key()->installEventFilter(this);
    }
}

MenuOverviewController::~MenuOverviewController() = default;

bool MenuOverviewController::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::MouseButtonRelease) {
        auto* etiqueta = qobject_cast<QLabel*>(objeto);
        // An object that is not a label casts to null, which is no key of the table, so accion is
        // null and the event goes on to the base class.
        const auto accion = accionesEtiquetas.value(etiqueta, nullptr);
        const auto* raton = static_cast<QMouseEvent*>(evento);
        // A click is a release over the label that was pressed.
        if (accion && etiqueta->rect().contains(raton->position().toPoint())) {
            (this->*accion)();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void MenuOverviewController::abrir(const QString& codigo, void (MainApp::*cargador)()) {
    if (!mainApp) return;
    // The code is appended before the loader runs, so the loader already finds the new screen at
    // the end of the sequence.
    mainApp->getSecuenciaVistas().append(codigo);
    (mainApp->*cargador)();
}

void MenuOverviewController::handleGestionUsuarios() {
    abrir(QStringLiteral("GE"), &MainApp::showGestionEmpleadosOverviewController);
}

void MenuOverviewController::handleRegistrosAsistencia() {
    abrir(QStringLiteral("RA"), &MainApp::showRegistrosAsistencia);
}

void MenuOverviewController::handleConexionServidor() {
    abrir(QStringLiteral("CS"), &MainApp::showInfoServidorOverview);
}

void MenuOverviewController::handleConfiguracion() {
    abrir(QStringLiteral("CO"), &MainApp::showConfiguracionOverview);
}

void MenuOverviewController::handleVolver() {
    // Going back appends no code; MainApp decides which screen comes next.
    if (mainApp) mainApp->manejarVolver();
}
