/*
 * Collects extra fingerprints for an existing employee through a chain of non-blocking dialogs.
 * handleIngresarNuevaHuella opens the reader and shows the waiting dialog; the reader's callbacks
 * close it and bring a fingerprint or an error, and answering the error starts the waiting again.
 * Accepted fingerprints gather in huellasIngresadas, under a mutex, until handleFinalizar checks
 * them and saves them in one write. A second mutex guards the number and visibility of the current
 * alert, so a change posted from another thread reaches only the dialog it was meant for.
 */
#include "RegistrarHuellasOverviewController.h"

#include "ClienteConexion.h"
#include "EstadoSensorCodes.h"
#include "FS.h"
#include "HiloFondo.h"
#include "MainApp.h"
#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigital.h"
#include "bean/HuellaDigitalDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_RegistrarHuellasOverview.h"
#include "util/Consola.h"
#include "util/VariablesSesion.h"

#include <QMessageBox>
#include <QMetaObject>

#include <algorithm>

namespace {

// Callers that name no role get RejectRole, the role Qt looks for when it picks the button that
// Escape stands for.
Alertas::Boton boton(const QString& texto, QMessageBox::ButtonRole rol = QMessageBox::RejectRole) {
    return Alertas::Boton{texto, rol, {}};
}

Alertas::Alerta alerta(Alertas::Tipo tipo, const QString& titulo, const QString& cabecera,
                       const QString& contenido, QList<Alertas::Boton> botones) {
    Alertas::Alerta a;
    a.tipo = tipo;
    a.titulo = titulo;
    a.cabecera = cabecera;
    a.contenido = contenido;
    a.botones = std::move(botones);
    return a;
}

// Null entries count as not matching instead of being dereferenced.
bool tieneNumero(const QList<std::shared_ptr<HuellaDigital>>& huellas, int numero) {
    return std::any_of(huellas.cbegin(), huellas.cend(),
                       [numero](const auto& h) { return h && h->getNumero() == numero; });
}

}  // namespace

RegistrarHuellasOverviewController::RegistrarHuellasOverviewController(QWidget* parent)
    : RegistrarHuellasOverviewController(Colaboradores{}, parent) {}

// Each collaborator is tested before it is moved from, and a missing one is replaced. The FS
// object is borrowed, never deleted here; the others are shared.
RegistrarHuellasOverviewController::RegistrarHuellasOverviewController(Colaboradores c, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::RegistrarHuellasOverview>()),
      fs(c.fs ? c.fs : &VariablesSesion::getFS()),
      empleadoDAO(c.empleadoDAO ? std::move(c.empleadoDAO) : std::make_shared<EmpleadoDAO>()),
      huellaDigitalDAO(c.huellaDigitalDAO ? std::move(c.huellaDigitalDAO)
                                          : std::make_shared<HuellaDigitalDAO>()),
      clienteConexion(c.clienteConexion ? std::move(c.clienteConexion)
                                        : std::make_shared<ClienteConexion>()) {
    ui->setupUi(this);
    connect(ui->ingresarNuevaHuella, &QPushButton::clicked, this,
            &RegistrarHuellasOverviewController::handleIngresarNuevaHuella);
    connect(ui->volver, &QPushButton::clicked, this, &RegistrarHuellasOverviewController::handleVolver);
    connect(ui->finalizar, &QPushButton::clicked, this, &RegistrarHuellasOverviewController::handleFinalizar);
    espera.setBotones({ui->finalizar, ui->volver});

    // Until the first dialog, the current alert is one that is never shown.
    Alertas::Alerta inicial;
    inicial.tipo = Alertas::Tipo::Confirmacion;
    // Gives the first setAlertaActiva call an existing box to pass, before any dialog has been
    // shown.
    alertaActual = Alertas::crear(inicial, this);
    initialize();
}

RegistrarHuellasOverviewController::~RegistrarHuellasOverviewController() {
    dejarLector();
    // Every way out closes the reader; should the screen go otherwise, the capture thread
    // must not call it back once it is gone.
    if (lectorAbierto && fs->getDispositivo() != 0) {
        fs->setEstado_registrando(false);
        fs->FreeSensor();
    }
}

// A null employee is stored but leaves the labels as they were. handleFinalizar then returns at
// once and siguienteNumeroHuella counts no stored fingerprints.
void RegistrarHuellasOverviewController::setEmpleado(const std::shared_ptr<Empleado>& e) {
    empleado = e;
    if (!empleado) return;
    ui->codigo->setText(QString::number(empleado->getCodigo()));
    ui->nombre->setText(empleado->getNombreCompleto());
    ui->cantidadHuellas->setText(QString::number(empleado->getCantidadHuellas()));
}

// Returns a copy taken under the lock, so callers can walk it while the GUI thread appends. The
// HuellaDigital objects themselves are still shared.
RegistrarHuellasOverviewController::ListaHuellas RegistrarHuellasOverviewController::getHuellasIngresadas() {
    std::lock_guard lock(bloqueoHuellas);
    return huellasIngresadas;
}

void RegistrarHuellasOverviewController::setHuellasIngresadas(const ListaHuellas& huellas) {
    std::lock_guard lock(bloqueoHuellas);
    huellasIngresadas = huellas;
}

// ---- Enrolment ----

void RegistrarHuellasOverviewController::handleIngresarNuevaHuella() {
    // 1: the stored fingerprints do not count toward the limit.
    if (getHuellasIngresadas().size() >= kMaximoHuellasPorVisita) {
        mostrarAlertaErrorMaximoHuellas();
        return;
    }
    // 2: the reader stays open between the enrolments of one visit. Opening an open reader
    // would close it instead, and every second finger would meet the reader error.
    if (!lectorAbierto || fs->getDispositivo() == 0) {
        // The flag alone is not enough: a device of 0 is treated as closed even if this visit
        // opened it. Clearing the flag first leaves it false when iniciarFS fails.
        lectorAbierto = false;
        if (fs->iniciarFS() != EstadoSensorCodes::INICIADO) {
            mostrarAlertaErrorSensor();
            return;
        }
        lectorAbierto = true;
    }
    // 3-4
    VariablesSesion& sesion = VariablesSesion::getInstance();
    sesion.setSensorConectado(true);
    fs->cargarTemplatesDeSesion();
    // 5
    fs->setEstado_registrando(true);
    // Passes the box that is current at this moment. The waiting dialog is created after it, and
    // this class's own callbacks find that one through enAlertaActual.
    fs->setAlertaActiva(alertaActual.data());
    fs->setVistaActiva(FS::VISTA_REGISTRAR_HUELLAS);
    fs->setRegistrarHuellasOverview(this);
    // 6
    mostrarAlertaRegistroEsperando();
}

// Starts one attempt, both from the button and from the answer to an enrolment error.
void RegistrarHuellasOverviewController::mostrarAlertaRegistroEsperando() {
    // If the box closed here is itself a waiting dialog, its answer can cancel the enrolment, so
    // the flag is set only afterwards.
    cerrarActual();
    fs->setEstado_registrando(true);
    // The answer also runs when cerrarAlertaActiva closes the box, not just when the user cancels.
    // The two flags tell these apart: only a close without an error, while enrolment is still on,
    // cancels it.
    mostrar(InscripcionHuellas::alertaRegistroEsperando(), true, [this](const Alertas::Respuesta&) {
        // After a failed attempt an error dialog follows; it restarts the enrolment. A good one
        // has ended already and its light pattern plays on.
        if (!errorIngresoHuella && fs->isEstado_registrando()) fs->cancelarRegistro();
    });
}

// Takes in a finished fingerprint. Its number is worked out before it is appended, so it never
// collides with itself.
void RegistrarHuellasOverviewController::mostrarHuella(const QString& base64, const QByteArray& plantilla,
                                                       int32_t /*longitud*/) {
    // Ends the wait begun in cerrarAlertaActiva. Both enrolment error dialogs do the same, so each
    // outcome gives the buttons back.
    espera.terminar();
    // 1
    auto huella = InscripcionHuellas::crearHuella(base64, plantilla, siguienteNumeroHuella());
    // 2
    InscripcionHuellas::mostrarImagen(ui->huellaBMP);
    // 3-4
    qsizetype nuevas = 0;
    {
        // Append and count share one lock; the label is updated after it is released.
        std::lock_guard lock(bloqueoHuellas);
        huellasIngresadas.append(huella);
        nuevas = huellasIngresadas.size();
    }
    // siguienteNumeroHuella has just reloaded this list, so the total can move by more than one
    // when the server changed it. With 3 stored fingerprints and a second new one, the label shows
    // 5.
    const qsizetype guardadas = empleado ? empleado->getHuellas().size() : 0;
    ui->cantidadHuellas->setText(QString::number(guardadas + nuevas));
}

// Skips the stored numbers first, then tests both lists together until a number is free in both.
// With 0, 1 and 3 stored and 2 new, the first loop stops at 2, the second moves to 3 because of
// the new one, then to 4 because of the stored one, and returns 4.
int RegistrarHuellasOverviewController::siguienteNumeroHuella() {
    // 1: fingerprints added or deleted by the server meanwhile count.
    ListaHuellas guardadas;
    if (empleado) {
        // When the read yields nothing, the employee keeps the list it had and the numbering
        // relies on that.
        if (const auto leidas = huellaDigitalDAO->obtenerHuellasDeEmpleado(empleado))
            empleado->setHuellas(*leidas);
        guardadas = empleado->getHuellas();
    }
    const ListaHuellas nuevas = getHuellasIngresadas();
    // 2
    int n = 0;
    while (n < kMaximoHuellasPorVisita && tieneNumero(guardadas, n)) ++n;
    // 3
    while (n <= kMaximoHuellasPorVisita) {
        // One pass can advance n twice, once for each list. Only a pass that finds n in neither
        // list ends the search early.
        bool ocupado = false;
        if (tieneNumero(guardadas, n)) {
            ++n;
            ocupado = true;
        }
        if (tieneNumero(nuevas, n)) {
            ++n;
            ocupado = true;
        }
        if (!ocupado) break;
    }
    return n;
}

// ---- Leaving ----

void RegistrarHuellasOverviewController::handleFinalizar() {
    // The finger being merged would be lost; the button comes back with its result.
    if (!empleado || espera.isEsperando()) return;
    // 1
    const auto actual = empleadoDAO->obtenerEmpleadoPorCodigo(empleado->getCodigo());
    // A result without an id means that no stored employee has this code any more. Nothing has
    // been written yet, and the cache is still as the visit left it.
    if (!actual || !actual->getIdEmpleado()) {
        mostrarAlertaModificacionDesdeServidor();
        return;
    }
    const ListaHuellas nuevas = getHuellasIngresadas();
    // 2: every temporary id the reader gave them during the visit, not only the latest.
    fs->borrarTemplateTemporalListMemoria(nuevas);
    // 3: a match now can only be a finger that the server stored meanwhile.
    for (const auto& h : nuevas) {
        // The temporary copies had to leave the cache first; otherwise each new finger would match
        // itself here and block the save.
        if (fs->buscarHuellaEnMemoria(h->getTemplateByte()) >= 1) {
            mostrarAlertaErrorHuellasRecibidas();
            return;
        }
    }
    // 4: one write, so a refusal leaves none of them stored; the screen then stays with the
    // visit's fingerprints for another try.
    for (const auto& h : nuevas) h->setEmpleado(empleado);
    // The owner is set before the write because the stored rows have to refer to the employee.
    if (!PersistenceExecutor::ejecutar(QStringLiteral("save list"), nullptr, nuevas).ok()) {
        Consola::error(QStringLiteral("No se pudieron guardar las huellas nuevas del empleado %1")
                           .arg(empleado->getCodigo()));
        // New fingerprints without an owner again; the write gave back the ids they had.
        for (const auto& h : nuevas) h->setEmpleado(nullptr);
        mostrarAlertaRegistroFallido();
        return;
    }
    VariablesSesion& sesion = VariablesSesion::getInstance();
    // Runs only after the whole list was stored. Each row is read back by its new id, and that
    // fresh object, not the one built on this screen, enters the session.
    for (const auto& h : nuevas) {
        const int64_t id = h->getIdHuellaDigital().value_or(0);
        if (const auto guardada = huellaDigitalDAO->obtenerHuellaDigital(id)) {
            sesion.actualizarHuellasBD(
                [&](std::optional<VariablesSesion::ListaHuellas>& lista, VariablesSesion::MapaHuellas& mapa) {
                    // The session may hold no list yet. List and map change in the same callback,
                    // so both gain the same fingerprint.
                    if (!lista) lista = VariablesSesion::ListaHuellas();
                    lista->append(guardada);
                    mapa.insert(guardada->getIdHuellaDigital().value_or(id), guardada);
                });
        }
    }
    // 5
    fs->setEstado_registrando(false);
    // cerrarLector is not used here because the temporary cache entries were already removed
    // above. Clearing lectorAbierto keeps the destructor from closing the reader a second time.
    fs->FreeSensor();
    lectorAbierto = false;
    dejarLector();
    // 6: the screen does not wait for the answer.
    HiloFondo::lanzar([cliente = clienteConexion, nuevas] { cliente->enviarHuellas(nuevas); });
    // 7
    if (mainApp) mainApp->manejarVolver();
}

// Drops the visit: none of its fingerprints was written, so taking them out of the cache is all
// the undoing needed. The reader is closed before the main window changes screens.
void RegistrarHuellasOverviewController::handleVolver() {
    if (espera.isEsperando()) return;
    cerrarLector();
    if (mainApp) mainApp->manejarVolver();
}

void RegistrarHuellasOverviewController::cerrarLector() {
    fs->setEstado_registrando(false);
    const ListaHuellas nuevas = getHuellasIngresadas();
    // Temporary copies must not outlive the visit, or a later search could match a finger that was
    // never stored.
    if (!nuevas.isEmpty()) fs->borrarTemplateTemporalListMemoria(nuevas);
    fs->FreeSensor();
    lectorAbierto = false;
    dejarLector();
}

// Withdraws the registration only while it is still this screen's, so a newer screen that has
// registered itself in the meantime keeps its own.
void RegistrarHuellasOverviewController::dejarLector() {
    if (fs && fs->getRegistrarHuellasOverview() == this) fs->setRegistrarHuellasOverview(nullptr);
}

// ---- The current alert ----

void RegistrarHuellasOverviewController::mostrar(const Alertas::Alerta& a, bool esActual,
                                                 std::function<void(const Alertas::Respuesta&)> alResponder) {
    // The old box is closed before the new one takes its number, so an answer that runs during the
    // close still finds its own number in generacion.
    if (esActual) cerrarActual();
    QMessageBox* caja = Alertas::crear(a, this);
    uint64_t nombre = 0;
    if (esActual) {
        std::lock_guard lock(bloqueoAlerta);
        alertaActual = caja;
        // Each current alert gets a new number. If the waiting dialog is 4 and an error dialog
        // becomes 5, a text change posted for 4 finds 5 and is dropped.
        nombre = ++generacion;
        alertaVisible = true;
    }
    // The screen is the context object, so the handler is disconnected when the screen is
    // destroyed.
    connect(caja, &QDialog::finished, this,
            [this, caja, esActual, nombre, alResponder = std::move(alResponder)] {
                // Closing the window counts as the cancel button, which the toolkit marks only later.
                const Alertas::Respuesta r = Alertas::respuesta(caja);
                if (esActual) {
                    std::lock_guard lock(bloqueoAlerta);
                    // A box that finishes late must not mark its successor as hidden.
                    if (generacion == nombre) alertaVisible = false;
                }
                // The box is still emitting its signal, so its deletion is left to the event loop.
                caja->deleteLater();
                // Runs last, without the lock, because the answer may open the next dialog and
                // take the mutex again.
                if (alResponder) alResponder(r);
            });
    caja->show();
}

// alertaActual turns null by itself once its box has been deleted, hence the test.
void RegistrarHuellasOverviewController::cerrarActual() {
    if (alertaActual && alertaActual->isVisible()) Alertas::cerrar(alertaActual.data());
}

// Checks twice: on the calling thread, to note which alert is meant and post nothing when none
// shows, and again on the GUI thread, where the dialog may have changed in between.
void RegistrarHuellasOverviewController::enAlertaActual(std::function<void(QMessageBox&)> cambio) {
    uint64_t nombre = 0;
    {
        std::lock_guard lock(bloqueoAlerta);
        if (!alertaVisible) return;
        nombre = generacion;
    }
    QMetaObject::invokeMethod(
        this,
        [this, nombre, cambio = std::move(cambio)] {
            {
                std::lock_guard lock(bloqueoAlerta);
                // Meanwhile closed, or replaced by another dialog: nothing to change.
                if (generacion != nombre || !alertaVisible) return;
            }
            // The lock is already released: cambio may close the box, whose finished handler takes
            // the same non-recursive mutex and would deadlock.
            if (alertaActual) cambio(*alertaActual);
        },
        Qt::QueuedConnection);
}

void RegistrarHuellasOverviewController::cerrarAlertaActiva() {
    // Called after the third press: the result (a new fingerprint or an error dialog) follows
    // once the reader has played its pattern, and until then the visit may not end.
    espera.empezar();
    // The wait is requested before this close is posted, because the modal dialog is what keeps
    // the user from the buttons beneath it.
    enAlertaActual([](QMessageBox& caja) { Alertas::cerrar(&caja); });
}

void RegistrarHuellasOverviewController::setContextAlertaHuellasFaltantes(const QString& texto) {
    // The text is captured by value, since the change runs later, when the caller's string may be
    // gone.
    enAlertaActual([texto](QMessageBox& caja) { caja.setInformativeText(texto); });
}

// ---- Dialogs ----

void RegistrarHuellasOverviewController::mostrarAlertaErrorMaximoHuellas() {
    fs->setEstado_registrando(false);
    mostrar(InscripcionHuellas::alertaErrorMaximoHuellas(), true,
            [this](const Alertas::Respuesta&) { cerrarActual(); });
}

void RegistrarHuellasOverviewController::mostrarAlertaErrorSensor() {
    mostrar(InscripcionHuellas::alertaErrorSensor(), true, [this](const Alertas::Respuesta&) {
        // The session learns that the reader is missing when the dialog is answered, not when the
        // opening fails.
        VariablesSesion::getInstance().setSensorConectado(false);
        cerrarActual();
    });
}

void RegistrarHuellasOverviewController::mostrarAlertaErrorRegistro() {
    espera.terminar();
    fs->setEstado_registrando(false);
    mostrar(InscripcionHuellas::alertaErrorRegistro(), true, [this](const Alertas::Respuesta&) {
        // Reset only in the answer. While the waiting dialog is closing, a set flag keeps its
        // answer from cancelling; left set, it would also stop the user's cancel in the next
        // attempt from reaching cancelarRegistro.
        errorIngresoHuella = false;
        mostrarAlertaRegistroEsperando();
    });
}

// Follows the same path as mostrarAlertaErrorRegistro with another text: end the wait, stop
// enrolling, restart when answered.
void RegistrarHuellasOverviewController::mostrarAlertaErrorHuellaExistente() {
    espera.terminar();
    fs->setEstado_registrando(false);
    mostrar(InscripcionHuellas::alertaErrorHuellaExistente(), true, [this](const Alertas::Respuesta&) {
        errorIngresoHuella = false;
        mostrarAlertaRegistroEsperando();
    });
}

void RegistrarHuellasOverviewController::mostrarAlertaErrorHuellasRecibidas() {
    mostrar(
        alerta(Alertas::Tipo::Error, QStringLiteral("Error de información"),
               QStringLiteral("Huellas duplicadas. No se guardarán los cambios realizados."),
               QStringLiteral("Durante el registro de empleado se recibió nueva información del servidor. Al "
                              "menos una de las huellas ingresadas ya se encuentra registrada."),
               {boton(QStringLiteral("Aceptar"))}),
        true, [this](const Alertas::Respuesta&) {
            cerrarActual();
            // The fingerprints are still in the list at this point; the next dialog drops them
            // whichever button is chosen.
            mostrarAlertaNuevoRegistro();
        });
}

void RegistrarHuellasOverviewController::mostrarAlertaRegistroFallido() {
    mostrar(alerta(Alertas::Tipo::Error, QStringLiteral("Error de registro"),
                   QStringLiteral("No se pudo realizar el registro del usuario"),
                   QStringLiteral("Por favor intente nuevamente"), {boton(QStringLiteral("Aceptar"))}),
            true, [this](const Alertas::Respuesta&) { cerrarActual(); });
}

void RegistrarHuellasOverviewController::mostrarAlertaNuevoRegistro() {
    // Position in the button list below: 0 is Salir, 1 is Nuevo Registro. Reordering the buttons
    // means changing this value too.
    constexpr int kNuevoRegistro = 1;
    mostrar(alerta(Alertas::Tipo::Confirmacion, QStringLiteral("Nuevo registro"),
                   QStringLiteral("Si desea realizar un nuevo registro de huellas, presione\n"
                                  "Nuevo Registo. De lo contrario presione salir"),
                   {},
                   {boton(QStringLiteral("Salir")),
                    boton(QStringLiteral("Nuevo Registro"), QMessageBox::ActionRole)}),
            true, [this](const Alertas::Respuesta& r) {
                // A fresh visit opens the reader itself; leaving it open would make that
                // opening fail.
                cerrarLector();
                if (!mainApp) return;
                if (r.es(kNuevoRegistro)) {
                    // The new visit gets the same employee, and it starts without the fingerprints
                    // gathered here.
                    mainApp->showRegistrarHuellasOverviewController(empleado);
                } else {
                    mainApp->manejarVolver();
                }
            });
}

// Passes false for esActual, so the box gets no number and a text change or close posted by the
// reader cannot reach it.
void RegistrarHuellasOverviewController::mostrarAlertaModificacionDesdeServidor() {
    mostrar(alerta(Alertas::Tipo::Advertencia, QStringLiteral("Error de información"),
                   QStringLiteral("El empleado seleccionado fue eliminado desde el\n"
                                  "servidor mientras se realizaba esta operación."),
                   QStringLiteral("La lista de empleados debe actualizarse"),
                   {boton(QStringLiteral("Actualizar"))}),
            false, [this](const Alertas::Respuesta&) {
                cerrarLector();
                if (mainApp) mainApp->manejarVolver();
            });
}
