/*
 * Runs fingerprint enrolment for a screen: it opens the reader, loads the known templates,
 * registers the screen with FS and shows the waiting dialog. A failed enrolment shows its error
 * and returns to the waiting dialog, while cancelling ends the registration. The mode supplies the
 * FS member functions that register the screen, so the same steps serve different screens. The
 * list of entered fingerprints is accessed only under its lock, and cerrarLector ends the visit by
 * releasing the reader.
 */
#include "InscripcionHuellas.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "EstadoSensorCodes.h"
#include "FS.h"
#include "PantallaRegistroHuellas.h"
#include "bean/HuellaDigital.h"
#include "util/Reloj.h"
#include "util/VariablesSesion.h"

namespace {

constexpr int kAnchoImagen = 280;
constexpr int kAltoImagen = 340;

Alertas::Alerta errorConAceptar(const QString& titulo, const QString& cabecera, const QString& contenido) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = titulo;
    a.cabecera = cabecera;
    a.contenido = contenido;
    a.botones = {{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    return a;
}

}  // namespace

void EsperaResultado::setBotones(const QList<QPushButton*>& botones) {
    // The new list replaces the old one but does not take over the current waiting state; the
    // buttons change at the next fijar.
    botones_.clear();
    for (QPushButton* b : botones) botones_.append(b);
}

void EsperaResultado::empezar() {
    // Posted to the owner's event loop, since the caller may be on another thread and widgets may
    // be changed only on the GUI thread. The buttons therefore go grey a little later, not on
    // return.
    QMetaObject::invokeMethod(
        dueno_, [this] { fijar(true); }, Qt::QueuedConnection);
}

void EsperaResultado::fijar(bool esperando) {
    esperando_ = esperando;
    for (const auto& b : std::as_const(botones_)) {
        if (b) b->setEnabled(!esperando);
    }
}

QString InscripcionHuellas::rutaImagen() {
    return QStringLiteral("huellas/ultimaHuella.bmp");
}

InscripcionHuellas::InscripcionHuellas(FS& fs, PantallaRegistroHuellas& pantalla, Modo modo, QWidget* ventana)
    : fs_(fs), pantalla_(pantalla), modo_(modo), alerta_(ventana) {}

InscripcionHuellas::~InscripcionHuellas() {
    // The registration is cleared only while FS still points to this screen; another one may have
    // registered since, and clearing it would cut that one off. A mode without pantallaRegistrada
    // clears nothing.
    if (modo_.pantallaRegistrada && (fs_.*modo_.pantallaRegistrada)() == &pantalla_) {
        (fs_.*modo_.registrarPantalla)(nullptr);
    }
}

// Returns a copy made under the lock, so the caller can walk through it while another thread
// appends. The fingerprint objects themselves are shared, not copied.
InscripcionHuellas::ListaHuellas InscripcionHuellas::getHuellasIngresadas() const {
    std::lock_guard lock(bloqueoHuellas_);
    return huellasIngresadas_;
}

void InscripcionHuellas::setHuellasIngresadas(const ListaHuellas& huellas) {
    std::lock_guard lock(bloqueoHuellas_);
    huellasIngresadas_ = huellas;
}

void InscripcionHuellas::agregarHuella(const std::shared_ptr<HuellaDigital>& huella) {
    std::lock_guard lock(bloqueoHuellas_);
    huellasIngresadas_.append(huella);
}

int32_t InscripcionHuellas::cantidadHuellas() const {
    std::lock_guard lock(bloqueoHuellas_);
    return static_cast<int32_t>(huellasIngresadas_.size());
}

bool InscripcionHuellas::isLectorAbierto() const {
    // Both conditions are needed: once FS no longer holds a device, the reader counts as closed
    // even though this visit opened it, and the next enrolment opens it again.
    return lectorAbierto_ && fs_.getDispositivo() != 0;
}

void InscripcionHuellas::ingresarHuella() {
    // Checked before the reader is touched, so a refused enrolment neither opens it nor loads
    // templates.
    if (cantidadHuellas() >= kMaximoHuellas) {
        mostrarAlertaErrorMaximoHuellas();
        return;
    }
    // Opening a reader that is already open would close it instead; the reader this visit
    // opened stays open between enrolments and is simply used again.
    if (!isLectorAbierto()) {
        lectorAbierto_ = false;
        if (fs_.iniciarFS() != EstadoSensorCodes::INICIADO) {
            mostrarAlertaErrorSensor();
            return;
        }
        lectorAbierto_ = true;
    }
    VariablesSesion& sesion = VariablesSesion::getInstance();
    sesion.setSensorConectado(true);
    // The session's templates are loaded at each enrolment, followed by the fingerprints entered
    // during this visit when the mode asks for them.
    fs_.cargarTemplatesDeSesion();
    if (modo_.cargarIngresadas) fs_.cargarTemplatesTemporalesEnMemoria(getHuellasIngresadas());

    // FS gets its state, dialog, view code and screen before the waiting dialog opens, because the
    // dialog holds up this method until it closes and the reader may report during that time.
    fs_.setEstado_registrando(true);
    fs_.setAlertaActiva(alerta_.get());
    fs_.setVistaActiva(modo_.vistaActiva);
    (fs_.*modo_.registrarPantalla)(&pantalla_);
    mostrarAlertaRegistroEsperando();
}

std::shared_ptr<HuellaDigital> InscripcionHuellas::crearHuella(const QString& base64,
                                                               const QByteArray& plantilla, int32_t numero) {
    auto huella = std::make_shared<HuellaDigital>();
    huella->setTemplateStr(base64);
    huella->setTemplateByte(plantilla);
    // This is the length of the base64 text, not of the binary template: 300 bytes become 400
    // characters.
    huella->setSize(static_cast<int32_t>(base64.size()));
    huella->setNumero(numero);
    const QDateTime servidor = VariablesSesion::getInstance().getFechaHoraServidor().value_or(Reloj::ahora());
    // Whole seconds, with the fraction dropped: 12999 ms gives 12. The server's clock is used when
    // known, otherwise the local one.
    huella->setOpstamp(servidor.toMSecsSinceEpoch() / 1000);
    huella->setPendiente(true);
    return huella;
}

void InscripcionHuellas::mostrarImagen(QLabel* imagen) {
    if (!imagen) return;
    // Read afresh every time: the file keeps its name and changes at each enrolment.
    QImageReader lector(QFileInfo(QDir::current().filePath(rutaImagen())).absoluteFilePath());
    const QImage leida = lector.read();
    if (leida.isNull()) {
        // An unreadable file empties the label, so the picture of an earlier fingerprint does not
        // stay on screen.
        imagen->clear();
        return;
    }
    // The picture is fitted inside 280 by 340 without distortion: one of 560 by 340 is halved to
    // 280 by 170.
    imagen->setPixmap(QPixmap::fromImage(leida).scaled(kAnchoImagen, kAltoImagen, Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
}

Alertas::Respuesta InscripcionHuellas::mostrarAlerta(const Alertas::Alerta& alerta, bool apagarRegistro) {
    // Registration is switched off before the dialog opens, not after it closes, so it stays off
    // while the message is being read.
    if (apagarRegistro) fs_.setEstado_registrando(false);
    return alerta_.mostrar(alerta);
}

Alertas::Alerta InscripcionHuellas::alertaRegistroEsperando() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Confirmacion;
    a.titulo = QStringLiteral("Registro de usuario");
    a.cabecera = QStringLiteral("Esperando huellas...");
    a.contenido = QStringLiteral("Presione 3 veces el sensor para completar el ingreso de una huella");
    a.botones = {{QStringLiteral("Cancelar"), QMessageBox::RejectRole, {}}};
    return a;
}

Alertas::Alerta InscripcionHuellas::alertaErrorRegistro() {
    return errorConAceptar(QStringLiteral("Error de registro"),
                           QStringLiteral("Error al al obtener template"),
                           QStringLiteral("Por favor intente nuevamente"));
}

Alertas::Alerta InscripcionHuellas::alertaErrorHuellaExistente() {
    return errorConAceptar(QStringLiteral("Error de registro"),
                           QStringLiteral("La huella ingresada ya se encuentra registrada"),
                           QStringLiteral("Por favor intente nuevamente"));
}

Alertas::Alerta InscripcionHuellas::alertaErrorMaximoHuellas() {
    return errorConAceptar(QStringLiteral("Error de registro"),
                           QStringLiteral("Ya ha registrado la cantidad máxima de huellas"), QString());
}

Alertas::Alerta InscripcionHuellas::alertaErrorSensor() {
    return errorConAceptar(QStringLiteral("Error de dispositivo"),
                           QStringLiteral("No se pudo iniciar el lector de huellas correctamente"),
                           QStringLiteral("Por favor verifique que este se encuentre correctamente "
                                          "conectado e inténtelo nuevamente"));
}

void InscripcionHuellas::mostrarAlertaRegistroEsperando() {
    // Set here as well as in ingresarHuella, because the error handlers return straight to this
    // wait after mostrarAlerta has switched registration off.
    fs_.setEstado_registrando(true);
    // Closed by "Cancelar" or by the front end after the third press; after a failed
    // enrolment the error dialog that follows takes over instead, and a good one has ended
    // already (its light pattern plays on).
    alerta_.mostrar(alertaRegistroEsperando(), [this] {
        if (!errorIngresoHuella_ && fs_.isEstado_registrando()) fs_.cancelarRegistro();
    });
}

void InscripcionHuellas::cerrarAlertaActiva() {
    // The buttons stay disabled from here until the outcome arrives; the error handlers release
    // them with terminar before showing their dialog.
    espera_.empezar();
    alerta_.cerrar();
}

void InscripcionHuellas::mostrarAlertaErrorRegistro() {
    espera_.terminar();
    // The dialog runs its own event loop, during which the screen may be closed and this object
    // destroyed. The guarded pointer then reads null and no member is touched.
    const QPointer<InscripcionHuellas> vivo(this);
    mostrarAlerta(alertaErrorRegistro());
    if (!vivo) return;
    // Has to be cleared before waiting again: while it is set, closing the waiting dialog does not
    // call cancelarRegistro, so "Cancelar" would leave the registration running.
    errorIngresoHuella_ = false;
    mostrarAlertaRegistroEsperando();
}

// Follows the same path as a failed enrolment: release the buttons, show the error, and wait again
// if this object still exists.
void InscripcionHuellas::mostrarAlertaErrorHuellaExistente() {
    espera_.terminar();
    const QPointer<InscripcionHuellas> vivo(this);
    mostrarAlerta(alertaErrorHuellaExistente());
    if (!vivo) return;
    errorIngresoHuella_ = false;
    mostrarAlertaRegistroEsperando();
}

void InscripcionHuellas::mostrarAlertaErrorMaximoHuellas() {
    mostrarAlerta(alertaErrorMaximoHuellas());
}

void InscripcionHuellas::mostrarAlertaErrorSensor() {
    // Passes false because ingresarHuella gets here before it has switched registration on. The
    // session learns that the sensor is missing only after the dialog closes.
    mostrarAlerta(alertaErrorSensor(), false);
    VariablesSesion::getInstance().setSensorConectado(false);
}

void InscripcionHuellas::cerrarLector(bool borrarTemporales) {
    fs_.setEstado_registrando(false);
    // The entered fingerprints tell FS which temporary templates to drop, so the list must still
    // be filled when this runs. It also comes before FreeSensor, while the reader is still held.
    if (borrarTemporales) fs_.borrarTemplateTemporalListMemoria(getHuellasIngresadas());
    fs_.FreeSensor();
    // Makes the next ingresarHuella open the reader again.
    lectorAbierto_ = false;
}
