/*
 * Checks the entries of the wizard's first step and passes them on, while one enrolment object
 * owned by the screen does the reader work. Reader callbacks are forwarded to that object; a good
 * enrolment also updates the count field, which in turn supplies the next finger's number. The
 * subclass must run initialize once before anything else, since the handlers work on the widgets
 * stored there. Leaving by either button is refused while a result is pending, and the reader is
 * closed before the next view is asked for. The suggested code is computed at set-up, kept, and
 * reused by the code field and the error dialog.
 */
#include "NuevoEmpleadoBaseController.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CampoNumerico.h"
#include "FS.h"
#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigital.h"
#include "util/EstiloCampo.h"
#include "util/TextoUtil.h"
#include "util/ValidadorUtil.h"

namespace {

// Window switches and pop-ups move the focus without the user leaving the field.
bool salidaReal(const QEvent* evento) {
    // The cast holds only for focus events, so the caller tests the event type first and relies on
    // && to stop there.
    const auto reason = static_cast<const QFocusEvent*>(evento)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

// The parameter hides the member of the same name, so the body goes through this-> to reach the
// completed copy rather than the caller's argument. The enrolment object keeps a reference to that
// copy's FS, and to this screen as the target of its callbacks.
NuevoEmpleadoBaseController::NuevoEmpleadoBaseController(const Camino& camino,
                                                         const ColaboradoresNuevoEmpleado& colaboradores,
                                                         QWidget* parent)
    : QWidget(parent), camino(camino), colaboradores(colaboradores.completos()) {
    inscripcion = std::make_unique<InscripcionHuellas>(*this->colaboradores.fs, *this, camino.modo, this);
}

// The body runs before any member is destroyed, so closing the reader here still finds the
// enrolment object and the collaborators alive. After either button has closed the reader the test
// is false and nothing is closed twice.
NuevoEmpleadoBaseController::~NuevoEmpleadoBaseController() {
    // Both buttons close the reader; should the screen go otherwise, the capture thread must
    // be stopped while everything it calls back is still here.
    if (inscripcion->isLectorAbierto()) inscripcion->cerrarLector(true);
}

// The widgets are stored first because every later step, including the helpers called from here,
// reads them through c.
void NuevoEmpleadoBaseController::initialize(const Controles& controles) {
    c = controles;
    connect(c.ingresarHuella, &QPushButton::clicked, this,
            &NuevoEmpleadoBaseController::handleIngresarHuella);
    connect(c.volver, &QPushButton::clicked, this, &NuevoEmpleadoBaseController::handleVolver);
    connect(c.continuar, &QPushButton::clicked, this, &NuevoEmpleadoBaseController::handleContinuar);
    // These are the two buttons that leave the screen; they go off together between the third
    // press and its result. The enrol button is not among them.
    inscripcion->espera().setBotones({c.volver, c.continuar});

    // 1-2
    c.codEmpleado->setText(QString::number(obtenerCodigoSugerido()));
    mostrarCantidad();

    // 3: a change that leaves anything but digits is undone.
    CampoNumerico::soloDigitos(c.codEmpleado);
    // Installed after c is filled, since the filter recognises the field by comparing against
    // c.codEmpleado.
    c.codEmpleado->installEventFilter(this);

    // 4-5
    c.usoClave->addItems({QString::fromUtf8(kPermitido), QString::fromUtf8(kNoPermitido)});
    // Adding items to an empty combo box selects the first one, "Permitido", so the default has to
    // be chosen explicitly. The signal is connected further down, which is why the password fields
    // are brought into line by a direct call.
    c.usoClave->setCurrentText(QString::fromUtf8(kNoPermitido));
    actualizarUsoClave();
    connect(c.usoClave, &QComboBox::currentTextChanged, this, [this] { actualizarUsoClave(); });

    // 6
    ValidadorUtil::agregarValidadores(c.contrasenia, c.contrasenia2);
}

void NuevoEmpleadoBaseController::actualizarUsoClave() {
    // The texts stay either way; without "Permitido" they are ignored.
    const bool permitido = c.usoClave->currentText() == QString::fromUtf8(kPermitido);
    c.contrasenia->setEnabled(permitido);
    c.contrasenia2->setEnabled(permitido);
}

// Has to follow every change of the visit's list: the field is more than a display, as
// mostrarHuella reads the next finger number back from it.
void NuevoEmpleadoBaseController::mostrarCantidad() {
    c.huellas->setText(QString::number(inscripcion->cantidadHuellas()));
}

// Entering the field clears its error mark, and really leaving it runs the check. The event is
// passed on to the base class afterwards, so the line edit still handles its own focus change.
bool NuevoEmpleadoBaseController::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == c.codEmpleado) {
        if (evento->type() == QEvent::FocusIn) {
            c.codEmpleado->setStyleSheet(EstiloCampo::normal());
        } else if (evento->type() == QEvent::FocusOut && salidaReal(evento)) {
            alSalirDelCodigo();
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void NuevoEmpleadoBaseController::alSalirDelCodigo() {
    const QString texto = TextoUtil::recortar(c.codEmpleado->text());
    if (texto != c.codEmpleado->text()) c.codEmpleado->setText(texto);
    // Returning without touching the style is enough, because gaining the focus has already set it
    // to normal.
    if (camino.textosSugerido.contains(texto)) {
        c.codEmpleado->setText(QString::number(codigoSugerido));
        return;
    }
    // Only a hint: "continuar >" checks the code again.
    bool numero = false;
    const qlonglong valor = texto.toLongLong(&numero);
    // The length test comes before the narrowing cast: eight digits give at most 99999999, which
    // fits an int32_t. Empty text fails the conversion and, unless it is one of the replaced
    // texts, ends up marked as an error.
    if (texto.size() <= 8 && numero && valor > 0) {
        const auto empleado =
            colaboradores.empleadoDAO->obtenerEmpleadoPorCodigo(static_cast<int32_t>(valor));
        if (!empleado) return;  // the query failed: nothing is known
        // The query answers a free code with an employee that has no id, so an id means the code
        // is taken. A null result is the failure handled above.
        c.codEmpleado->setStyleSheet(empleado->getIdEmpleado() ? EstiloCampo::error()
                                                               : EstiloCampo::normal());
        return;
    }
    c.codEmpleado->setStyleSheet(EstiloCampo::error());
}

// Walks the stored codes in step with n and stops at the first mismatch, which relies on the list
// being in ascending order. Codes 1, 2, 3, 5 skip the 1, raise n to 4 and stop at 5, giving 4; an
// empty list gives 2.
int32_t NuevoEmpleadoBaseController::obtenerCodigoSugerido() {
    int32_t n = 2;
    for (const auto& empleado : colaboradores.empleadoDAO->obtenerListaEmpleados()) {
        if (!empleado || empleado->getCodigo() <= 1) continue;
        if (empleado->getCodigo() != n) break;
        ++n;
    }
    codigoSugerido = n;
    return n;
}

bool NuevoEmpleadoBaseController::huellaExiste(const ListaHuellas& huellas, int32_t numero) {
    for (const auto& h : huellas) {
        if (h && h->getNumero() == numero) return true;
    }
    return false;
}

// ---- Reader ----

void NuevoEmpleadoBaseController::handleIngresarHuella() {
    inscripcion->ingresarHuella();
}

// Runs on the capture thread, so it touches no widget of the screen and leaves the hand-over to
// the GUI thread to the enrolment object.
void NuevoEmpleadoBaseController::cerrarAlertaActiva() {
    inscripcion->cerrarAlertaActiva();
}

void NuevoEmpleadoBaseController::setContextAlertaHuellasFaltantes(const QString& texto) {
    inscripcion->alerta().setContenido(texto);
}

void NuevoEmpleadoBaseController::setErrorIngresoHuella(bool error) {
    inscripcion->setErrorIngresoHuella(error);
}

bool NuevoEmpleadoBaseController::isErrorIngresoHuella() const {
    return inscripcion->isErrorIngresoHuella();
}

// The caller gets its own list and can walk it while the GUI thread adds a finger; the fingerprint
// objects themselves are shared.
NuevoEmpleadoBaseController::ListaHuellas NuevoEmpleadoBaseController::getHuellasIngresadas() {
    return inscripcion->getHuellasIngresadas();
}

void NuevoEmpleadoBaseController::setHuellasIngresadas(const ListaHuellas& huellas) {
    inscripcion->setHuellasIngresadas(huellas);
}

// The count field is read before the list grows and rewritten after it: with "2" shown, the new
// finger gets number 2 and the field then shows "3". Refreshing the count earlier would skip a
// number.
void NuevoEmpleadoBaseController::mostrarHuella(const QString& base64, const QByteArray& plantilla, int32_t) {
    inscripcion->espera().terminar();
    // The finger number is the count shown before this one: 0, 1, 2, ... in enrolment order.
    const auto huella = inscripcion->crearHuella(base64, plantilla, c.huellas->text().toInt());
    // The next enrolment of the visit is compared with this one too.
    inscripcion->fs().cargarTemplateEnMemoria(huella);
    InscripcionHuellas::mostrarImagen(c.huellaBMP);
    inscripcion->agregarHuella(huella);
    mostrarCantidad();
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorRegistro() {
    inscripcion->mostrarAlertaErrorRegistro();
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorHuellaExistente() {
    inscripcion->mostrarAlertaErrorHuellaExistente();
}

// ---- Leaving ----

void NuevoEmpleadoBaseController::handleVolver() {
    // A finger being merged would be lost; the button comes back with its result.
    if (inscripcion->espera().isEsperando()) return;
    // The fingerprints of this visit are dropped.
    inscripcion->cerrarLector(true);
    if (mainApp) mainApp->manejarVolver();
}

// Checks run in a fixed order and the first failure shows its dialog and stops, so nothing is
// handed over and the reader is not closed until everything has passed.
void NuevoEmpleadoBaseController::handleContinuar() {
    // Step 2 would get the list without the finger being merged.
    if (inscripcion->espera().isEsperando()) return;
    // 1: the code. Any text the number type cannot hold is above the maximum too.
    const QString texto = c.codEmpleado->text();
    bool numero = false;
    // Empty text counts as 0 and so gets the "above zero" dialog, while a number too long even for
    // 64 bits fails the conversion and gets the maximum one. The range is settled before the cast
    // to int32_t below.
    const qlonglong valor = texto.isEmpty() ? 0 : texto.toLongLong(&numero);
    if (!texto.isEmpty() && (!numero || valor > kCodigoMaximo)) {
        mostrarAlertaErrorCodigoMaximo();
        return;
    }
    if (valor < 1) {
        mostrarAlertaErrorCodigoCero();
        return;
    }
    const auto codigo = static_cast<int32_t>(valor);
    const auto guardado = colaboradores.empleadoDAO->obtenerEmpleadoPorCodigo(codigo);
    // A failed query cannot prove the code free.
    if (!guardado || guardado->getIdEmpleado()) {
        mostrarAlertaErrorCodigoInvalido();
        return;
    }

    // 2: the password pair, when one is given.
    const bool permitido = c.usoClave->currentText() == QString::fromUtf8(kPermitido);
    const QString clave = c.contrasenia->text();
    const QString clave2 = c.contrasenia2->text();
    bool claveValida = false;
    // With both fields empty the pair is not checked and claveValida stays false, so the employee
    // then needs at least one fingerprint. Filling just one field counts as a mismatch. Equality
    // is tested first, so the length limits, 4 to 8 inclusive, need checking on one text only.
    if (permitido && (!clave.isEmpty() || !clave2.isEmpty())) {
        if (clave != clave2) {
            marcarContrasenias();
            mostrarAlertaErrorContraseniasNoCoinciden();
            return;
        }
        if (clave.size() < 4) {
            marcarContrasenias();
            mostrarAlertaErrorContraseniasMuyCortas();
            return;
        }
        if (clave.size() > 8) {
            marcarContrasenias();
            mostrarAlertaErrorContraseniasMuyLargas();
            return;
        }
        claveValida = true;
    }

    // 3
    if (!claveValida && inscripcion->cantidadHuellas() == 0) {
        mostrarAlertaErrorFaltanDatos();
        return;
    }

    // 4
    auto empleado = std::make_shared<Empleado>();
    empleado->setCodigo(codigo);
    empleado->setUsaClave(permitido);
    empleado->setClaveRegistro(permitido ? clave : QString());

    // 5-7: the reader is closed also when this visit never opened it.
    if (mainApp) mainApp->getSecuenciaVistas().append(camino.codigoPaso2);
    // The temporary cache entries stay, unlike on the way back, because the visit's fingerprints
    // go on to step 2.
    inscripcion->cerrarLector(false);
    // The list is copied after the reader has been closed, and the employee is a fresh object
    // without an id.
    if (mainApp && camino.mostrarPaso2)
        (mainApp->*camino.mostrarPaso2)(empleado, inscripcion->getHuellasIngresadas());
}

void NuevoEmpleadoBaseController::marcarContrasenias() {
    c.contrasenia->setStyleSheet(EstiloCampo::error());
    c.contrasenia2->setStyleSheet(EstiloCampo::error());
}

void NuevoEmpleadoBaseController::actualizarInfo(const std::shared_ptr<Empleado>& empleado,
                                                 const ListaHuellas& huellas) {
    if (!empleado) return;
    // 1-2: the code may have arrived from the server while step 2 was open.
    const auto guardado = colaboradores.empleadoDAO->obtenerEmpleadoPorCodigo(empleado->getCodigo());
    if (!guardado) return;
    // Asking for a new suggestion also replaces the remembered one, so a later "already
    // registered" dialog names the fresh code.
    const int32_t codigo = guardado->getIdEmpleado() ? obtenerCodigoSugerido() : empleado->getCodigo();
    c.codEmpleado->setText(QString::number(codigo));
    // 3-4
    c.usoClave->setCurrentText(QString::fromUtf8(empleado->isUsaClave() ? kPermitido : kNoPermitido));
    // Called directly because the combo box signals only a real change: going from "No permitido"
    // to "No permitido" would emit nothing.
    actualizarUsoClave();
    // An employee without a password yields an empty text, which clears both fields.
    const QString clave = empleado->getClaveRegistro().value_or(QString());
    c.contrasenia->setText(clave);
    c.contrasenia2->setText(clave);
    // 5-6: the same fingerprint objects; the next enrolment numbers on from their count.
    inscripcion->setHuellasIngresadas(huellas);
    mostrarCantidad();
    // The image file holds the last enrolled finger, so it is shown only when the returned list
    // has one.
    if (!huellas.isEmpty()) InscripcionHuellas::mostrarImagen(c.huellaBMP);
}

// ---- Dialogs ----

Alertas::Respuesta NuevoEmpleadoBaseController::mostrarError(const QString& titulo, const QString& cabecera,
                                                             const QString& contenido) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = titulo;
    a.cabecera = cabecera;
    a.contenido = contenido;
    a.botones = {{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    return inscripcion->mostrarAlerta(a);
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorCodigoCero() {
    mostrarError(QStringLiteral("Error de información"),
                 QStringLiteral("El código de empleado debe ser superior a cero"),
                 QStringLiteral("Por favor intente nuevamente"));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorCodigoMaximo() {
    mostrarError(
        QStringLiteral("Error de información"), QStringLiteral("Código inválido"),
        QStringLiteral("El código de empleado debe ser inferior a 99.999.999. Por favor intente nuevamente"));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorCodigoInvalido() {
    // The suggestion made when the screen was set up, not a new one.
    mostrarError(
        QStringLiteral("Error de registro"),
        QStringLiteral("El código ingresado ya se encuentra registrado.\nPor favor intente nuevamente."),
        QStringLiteral("Código sugerido: ") + QString::number(codigoSugerido));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorContraseniasNoCoinciden() {
    mostrarError(QStringLiteral("Error de información"),
                 QStringLiteral("Las contraseñas ingresadas no coinciden"),
                 QStringLiteral("Por favor intente nuevamente"));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorContraseniasMuyCortas() {
    mostrarError(QStringLiteral("Error de información"),
                 QStringLiteral("Las contraseñas no deben tener menos de 4 caracteres"),
                 QStringLiteral("Por favor intente nuevamente"));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorContraseniasMuyLargas() {
    mostrarError(QStringLiteral("Error de información"),
                 QStringLiteral("Las contraseñas no deben tener más de 8 caracteres"),
                 QStringLiteral("Por favor intente nuevamente"));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorFaltanDatos() {
    mostrarError(QStringLiteral("Error de registro"), QStringLiteral("Información faltante"),
                 QStringLiteral(
                     "Para continuar el registro debe ingresar al menos una huella o una contraseña válida"));
}

void NuevoEmpleadoBaseController::mostrarAlertaErrorHuellasRecibidas() {
    mostrarError(
        QStringLiteral("Error de información"), QStringLiteral("Huellas faltantes"),
        QStringLiteral("Debe ingresar al menos una huella para continuar con el registro. Por favor intente "
                       "nuevamente"));
}
