#include "InfoServidorOverviewController.h"

#include "ClienteConexion.h"
#include "Espera.h"
#include "HiloFondo.h"
#include "MainApp.h"
#include "SincronizacionPeriodica.h"
#include "ui_InfoServidorOverview.h"
#include "util/Consola.h"

#include <exception>

// What a task shares with the screen. The task keeps it alive; once the screen is gone its
// mailbox is closed and the task changes nothing on view.
struct InfoServidorOverviewController::Estado {
    explicit Estado(InfoServidorOverviewController* pantalla, std::shared_ptr<ClienteConexion> c)
        : buzon(pantalla), cliente(std::move(c)) {}

    Buzon<InfoServidorOverviewController> buzon;
    std::shared_ptr<ClienteConexion> cliente;

    // Task thread: the busy pane, its moving bar and the disabled buttons, then the pause.
    void mostrarMensaje() {
        buzon.publicar([](InfoServidorOverviewController& c) { c.mostrarPane(); });
        Espera espera;
        espera.dormir(kPausa);
    }
};

InfoServidorOverviewController::InfoServidorOverviewController(QWidget* parent)
    : InfoServidorOverviewController(Colaboradores{}, parent) {}

InfoServidorOverviewController::InfoServidorOverviewController(Colaboradores c, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InfoServidorOverview>()) {
    ui->setupUi(this);
    estado = std::make_shared<Estado>(
        this, c.clienteConexion ? std::move(c.clienteConexion) : std::make_shared<ClienteConexion>());
    botones = {ui->probarConexion,    ui->enviarEmpleados,  ui->enviarHuellas, ui->enviarRegistros,
               ui->consultarComandos, ui->enviosPendientes, ui->volver};
    // The busy pane lies over the buttons and takes no room while hidden.
    ui->paneAvisoSincro->hide();
    ui->paneAvisoSincro->raise();

    connect(ui->probarConexion, &QPushButton::clicked, this,
            &InfoServidorOverviewController::handleProbarConexion);
    connect(ui->enviarEmpleados, &QPushButton::clicked, this,
            &InfoServidorOverviewController::handleEnviarEmpleados);
    connect(ui->enviarHuellas, &QPushButton::clicked, this,
            &InfoServidorOverviewController::handleEnviarHuellas);
    connect(ui->enviarRegistros, &QPushButton::clicked, this,
            &InfoServidorOverviewController::handleEnviarRegistroAsistencia);
    connect(ui->consultarComandos, &QPushButton::clicked, this,
            &InfoServidorOverviewController::handleConsultarComandos);
    connect(ui->enviosPendientes, &QPushButton::clicked, this,
            &InfoServidorOverviewController::handleEnviosPendientes);
    connect(ui->volver, &QPushButton::clicked, this, &InfoServidorOverviewController::handleVolver);
}

InfoServidorOverviewController::~InfoServidorOverviewController() {
    estado->buzon.cerrar();
}

void InfoServidorOverviewController::lanzar(std::function<void(ClienteConexion&)> operacion) {
    // At once, not only when the task's request arrives: a second click in between would run
    // a second operation on the same client.
    desactivarBotones(true);
    HiloFondo::lanzar([estado = estado, operacion = std::move(operacion)] {
        estado->mostrarMensaje();
        try {
            operacion(*estado->cliente);
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("Falló una operación con el servidor: %1")
                               .arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            Consola::error(QStringLiteral("Falló una operación con el servidor"));
        }
        // Also after a failure: the screen never stays blocked.
        estado->buzon.publicar([](InfoServidorOverviewController& c) { c.ocultarMensaje(); });
    });
}

void InfoServidorOverviewController::handleProbarConexion() {
    lanzar([](ClienteConexion& c) { c.iniciarConexion(); });
}

void InfoServidorOverviewController::handleEnviarEmpleados() {
    lanzar([](ClienteConexion& c) { c.enviarEmpleadosExistentes(); });
}

void InfoServidorOverviewController::handleEnviarHuellas() {
    lanzar([](ClienteConexion& c) { c.enviarHuellasRegistradas(); });
}

void InfoServidorOverviewController::handleEnviarRegistroAsistencia() {
    lanzar([](ClienteConexion& c) { c.enviarRegistrosAsistencia(); });
}

void InfoServidorOverviewController::handleConsultarComandos() {
    // The execution runs also when the poll found nothing. Each press is a round of its own:
    // a command served again whose reply the server has not taken is answered again. Its time
    // is a periodic round's, the wait for commands running meanwhile included.
    lanzar([](ClienteConexion& c) {
        c.nuevaRondaComandos();
        const PlazoComandos plazo(TiemposSincronizacion{}.comandos, ClienteConexion::tiempoPeticion());
        c.consultarComandosAEjecutar();
        c.ejecutarComandos(plazo);
    });
}

void InfoServidorOverviewController::handleEnviosPendientes() {
    lanzar([](ClienteConexion& c) { c.ejecutarEnviosPendientes(); });
}

void InfoServidorOverviewController::handleVolver() {
    if (mainApp) mainApp->manejarVolver();
}

void InfoServidorOverviewController::mostrarPane() {
    ui->paneAvisoSincro->show();
    ui->paneAvisoSincro->raise();
    // A moving bar without a value.
    ui->pbar->setRange(0, 0);
    desactivarBotones(true);
}

void InfoServidorOverviewController::ocultarMensaje() {
    ui->paneAvisoSincro->hide();
    desactivarBotones(false);
}

void InfoServidorOverviewController::desactivarBotones(bool desactivar) {
    for (QPushButton* b : std::as_const(botones)) b->setDisabled(desactivar);
}
