/*
 * Edits the server address and port, and stores them only after a handshake with that server has
 * succeeded. Saving checks the fields, asks for confirmation, then runs two things side by side: a
 * waiting dialog on the GUI thread and the test on a background thread. The two share a set of
 * atomic flags, one for the dialog being shown and one for its cancellation, while the test
 * reaches the screen only through a mailbox that the destructor closes. The stored row and the
 * session change only at the end of a test that was not cancelled.
 */
#include "AdmsOverviewController.h"

#include "AlertasConfiguracion.h"
#include "CampoNumerico.h"
#include "ClienteConexion.h"
#include "DialogoProbandoConexion.h"
#include "MainApp.h"
#include "RevisionServidor.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_AdmsOverview.h"
#include "util/Consola.h"
#include "util/VariablesSesion.h"

#include <exception>
#include <thread>

namespace {
// Replaces an empty port before the check runs, so the "443" that RevisionServidor gives for a
// missing port does not apply on this screen.
const QString kPuertoPorDefecto = QStringLiteral("80");
constexpr int32_t kEstadoExito = 200;
}  // namespace

AdmsOverviewController::AdmsOverviewController(QWidget* parent, std::shared_ptr<ClienteConexion> cliente)
    : QWidget(parent),
      ui(std::make_unique<Ui::AdmsOverview>()),
      clienteConexion(cliente ? std::move(cliente) : std::make_shared<ClienteConexion>()),
      estado(std::make_shared<EstadoPrueba>()),
      buzon(std::make_shared<Buzon<AdmsOverviewController>>(this)) {
    ui->setupUi(this);
    initialize();
    connect(ui->guardar, &QPushButton::clicked, this, &AdmsOverviewController::handleGuardar);
    connect(ui->cancelar, &QPushButton::clicked, this, &AdmsOverviewController::handleCancelar);
}

AdmsOverviewController::~AdmsOverviewController() {
    // A test still running keeps the mailbox alive through its shared pointer; closing it tells
    // that test the screen is gone, which also ends its wait for the dialog.
    buzon->cerrar();
}

void AdmsOverviewController::initialize() {
    CampoNumerico::soloDigitos(ui->puerto);
    const auto filas = admsDAO.obtenerListaAdms();
    // A failed read also ends in the else branch below with nueva set. This flag tells it apart
    // from an empty table, so that a later save does not add a row beside one that could not be
    // read.
    lecturaFallida = !filas.has_value();
    // A first row that is null or has no id counts as no row, since an update needs an existing
    // one.
    if (filas && !filas->isEmpty() && filas->first() && filas->first()->getIdAdms()) {
        adms = filas->first();
        nueva = false;
        ui->direccion->setText(adms->getDireccion().value_or(QString()));
        // A row without a port shows "null", which the digits-only rule turns away.
        ui->puerto->setText(adms->getPuerto() ? QString::number(*adms->getPuerto()) : QStringLiteral("null"));
    } else {
        // The terminal needs the row; without one, a successful test creates it.
        adms = std::make_shared<Adms>();
        nueva = true;
    }
}

void AdmsOverviewController::handleGuardar() {
    const QString puertoEscrito = ui->puerto->text();
    const bool sinPuerto = puertoEscrito.trimmed().isEmpty();
    const RevisionServidor::Revision revision =
        RevisionServidor::revisar(ui->direccion->text(), sinPuerto ? kPuertoPorDefecto : puertoEscrito);
    switch (revision.resultado) {
        case RevisionServidor::Resultado::DireccionInvalida:
            mostrarAlertaDireccionInvalida();
            return;
        case RevisionServidor::Resultado::DireccionMuyLarga:
            mostrarAlertaDireccionMuyLarga();
            return;
        // PuertoInvalido passes through here as well: it is handled further down, once the address
        // has been taken over and an empty port box filled in.
        default:
            break;
    }
    // The address the test tries is the one stored: without surrounding blanks, which no
    // request could use.
    adms->setDireccion(revision.direccion);
    if (sinPuerto) ui->puerto->setText(kPuertoPorDefecto);
    if (revision.resultado == RevisionServidor::Resultado::PuertoInvalido) {
        mostrarAlertaPuertoInvalido();
        return;
    }
    // Only a port that passed the check gets here, so the conversion needs no error flag.
    adms->setPuerto(revision.puerto.toLongLong(nullptr, 10));
    mostrarAlertaConfirmarCambios(adms);
}

void AdmsOverviewController::handleCancelar() {
    if (mainApp) mainApp->manejarVolver();
}

void AdmsOverviewController::mostrarAlertaDireccionInvalida() {
    Alertas::mostrar(
        AlertasConfiguracion::errorInformacion(QStringLiteral("La dirección ingresada no es válida.")), this);
}

void AdmsOverviewController::mostrarAlertaDireccionMuyLarga() {
    Alertas::mostrar(
        AlertasConfiguracion::errorInformacion(QStringLiteral("La dirección ingresada es demasiado larga.")),
        this);
}

void AdmsOverviewController::mostrarAlertaPuertoInvalido() {
    // The screen can be destroyed while the alert is open; the guarded pointer then turns null and
    // the port box is not touched.
    QPointer<AdmsOverviewController> vivo(this);
    Alertas::mostrar(
        AlertasConfiguracion::errorInformacion(QStringLiteral("El puerto ingresado no es válido.")), this);
    if (vivo) ui->puerto->clear();
}

void AdmsOverviewController::mostrarAlertaConfirmarCambios(const std::shared_ptr<Adms>& fila) {
    if (!fila) return;
    // Flags of their own: a cancelled test that is still running keeps its own.
    estado = std::make_shared<EstadoPrueba>();
    QPointer<AdmsOverviewController> vivo(this);
    const bool si = AlertasConfiguracion::confirmar(
        QStringLiteral("Está seguro que desea modificar la información?"), this);
    if (!vivo || !si) return;
    // Queued, because the dialog blocks until it closes: called directly, it would keep the test
    // below from being launched, and the dialog would wait for a test that never began.
    QMetaObject::invokeMethod(
        this, [this] { mostrarAlertaProbandoConexion(); }, Qt::QueuedConnection);
    // Stays empty after a failed read, which the test takes as an order to store nothing even if
    // the server answers.
    QString palabra;
    if (!lecturaFallida) palabra = nueva ? QStringLiteral("save") : QStringLiteral("update");
    // The task works on a copy of the row, so typing and saving again cannot change the values it
    // is testing or about to store.
    HiloFondo::lanzar([estado = estado, buzon = buzon, cliente = clienteConexion,
                       copia = std::make_shared<Adms>(*fila),
                       palabra] { probarConexion(estado, buzon, cliente, copia, palabra); });
}

void AdmsOverviewController::mostrarAlertaProbandoConexion() {
    // Held locally because a later confirmation replaces the member; what is written after the
    // dialog closes must reach the flags of this same test.
    const std::shared_ptr<EstadoPrueba> prueba = estado;
    auto* dialogo = new DialogoProbandoConexion(this);
    alertaProbando = dialogo;
    QPointer<AdmsOverviewController> vivo(this);
    // Set before exec, which returns only when the dialog closes: the test waits for this flag
    // before it contacts the server.
    prueba->dialogoMostrado.store(true);
    const int respuesta = dialogo->exec();
    if (respuesta == QDialog::Rejected) {
        prueba->dialogoMostrado.store(false);
        prueba->cancelado.store(true);
    }
    // The dialog is a child of the screen, so if the screen has gone the dialog was destroyed with
    // it and must not be deleted again.
    if (vivo) delete alertaProbando.data();
}

void AdmsOverviewController::cerrarAlertaProbandoConexion() {
    if (alertaProbando) alertaProbando->cerrar();
}

void AdmsOverviewController::mostrarAlertaErrorConexion() {
    Alertas::Alerta a = AlertasConfiguracion::errorInformacion(
        QStringLiteral("No se ha podido establecer la conexión con\nel servidor y puerto ingresados."));
    a.titulo = QStringLiteral("Error de conexión");
    Alertas::mostrar(a, this);
}

void AdmsOverviewController::mostrarAlertaGuardadoExitoso() {
    QPointer<AdmsOverviewController> vivo(this);
    Alertas::mostrar(AlertasConfiguracion::guardadoExitoso(), this);
    // Leaves the screen only after the alert has been answered, and only if the screen still
    // exists by then.
    if (vivo && mainApp) mainApp->manejarVolver();
}

void AdmsOverviewController::mostrarAlertaGuardadoFallido() {
    // Once answered the reader is closed and the program ends.
    Alertas::mostrarFatal(AlertasConfiguracion::guardadoFallido(), Salida::Causa::ErrorGuardado, true, this);
}

void AdmsOverviewController::probarConexion(std::shared_ptr<EstadoPrueba> estado,
                                            std::shared_ptr<Buzon<AdmsOverviewController>> buzon,
                                            std::shared_ptr<ClienteConexion> cliente,
                                            std::shared_ptr<Adms> adms, QString palabra) {
    // The dialog is shown by the GUI thread once the confirmation has closed. A user who
    // cancels before it has been seen here ends the test as well.
    bool probar = true;
    // Without this wait a quick answer could ask for the dialog to be closed before it had opened,
    // and it would then stay on view.
    while (!estado->dialogoMostrado.load()) {
        if (estado->cancelado.load() || !buzon->abierto()) {
            probar = false;
            break;
        }
        std::this_thread::sleep_for(kPausaEspera);
    }
    if (probar) {
        const QString puerto =
            adms->getPuerto() ? QString::number(*adms->getPuerto()) : QStringLiteral("null");
        // The address "servidor" with port 80 gives "servidor:80/".
        const QString base =
            adms->getDireccion().value_or(QString()).trimmed() + QLatin1Char(':') + puerto + QLatin1Char('/');
        ClienteConexion::RespuestaHandshake respuesta;
        // The server's answer is kept in respuesta instead of being applied at once, so a test
        // that is cancelled or cannot be stored leaves the session's values as they were.
        if (cliente->iniciarConexion(base, &respuesta) == kEstadoExito) {
            buzon->publicar([](AdmsOverviewController& c) { c.cerrarAlertaProbandoConexion(); });
            // Cancelling does not interrupt the request; it is noticed here, and then nothing is
            // stored and no result is shown.
            if (!estado->cancelado.load()) {
                bool guardado = false;
                if (palabra.isEmpty()) {
                    Consola::error(
                        QStringLiteral("No se guardó el servidor: no se pudo leer la dirección guardada."));
                } else {
                    try {
                        const PersistenceExecutor::Resultado r = PersistenceExecutor::ejecutar(palabra, adms);
                        // A new row counts as stored when it received an id other than 0, an
                        // update when the executor reports success.
                        guardado = palabra == QLatin1String("save") ? r.id() != 0 : r.ok();
                    } catch (const std::exception& e) {
                        Consola::error(QStringLiteral("No se pudo guardar el servidor: %1")
                                           .arg(QString::fromUtf8(e.what())));
                    }
                }
                if (guardado) {
                    // Only now does what the tested server said become the terminal's: its
                    // stamps, delay, time zone, upper-case option and clock, and the link.
                    cliente->guardarHandshake(respuesta);
                    VariablesSesion::getInstance().setOffline(false);
                    buzon->publicar([](AdmsOverviewController& c) { c.mostrarAlertaGuardadoExitoso(); });
                } else {
                    // Reached after a failed write, an exception or an unread row alike, and the
                    // alert it asks for is the fatal one.
                    buzon->publicar([](AdmsOverviewController& c) { c.mostrarAlertaGuardadoFallido(); });
                }
            }
        } else if (!estado->cancelado.load()) {
            // The waiting dialog is asked to close before the error is shown, so the alert does
            // not open over it.
            buzon->publicar([](AdmsOverviewController& c) { c.cerrarAlertaProbandoConexion(); });
            buzon->publicar([](AdmsOverviewController& c) { c.mostrarAlertaErrorConexion(); });
        }
    }
    // These flags belong to this test alone, so clearing them cannot disturb one confirmed later.
    estado->dialogoMostrado.store(false);
    estado->cancelado.store(false);
}
