/*
 * Runs the second step of registering an employee: it checks the identity number or passport,
 * unlocks the personal fields and stores the employee with the fingerprints taken earlier.
 * initialize receives the widgets and must run before anything else; eventFilter then turns
 * leaving an identity field into a check, and setCamposEditables opens the form if it passes.
 * handleRegistrarEmpleado checks again against what the server may have stored meanwhile, saves
 * everything through guardar and uploads it on a background thread. Dialogs here block and return
 * their answer, so code after them must allow for the screen being gone. The flags saliendo and
 * cambiandoTipo silence the checks while the screen is left or the type is switched.
 */
#include "RegistroEmpleadoBaseController.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include "ClienteConexion.h"
#include "FS.h"
#include "HiloFondo.h"
#include "MainApp.h"
#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigital.h"
#include "bean/SystemDataDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/Consola.h"
#include "util/EstiloCampo.h"
#include "util/FormulariosUtil.h"
#include "util/Reloj.h"
#include "util/TextoUtil.h"
#include "util/VariablesSesion.h"

namespace {

constexpr qreal kOpacidadBloqueado = 0.4;

// Window switches and pop-ups move the focus without the user leaving the field.
bool salidaReal(const QEvent* evento) {
    // The cast holds only for focus events; eventFilter calls this from its FocusOut branch alone.
    const auto reason = static_cast<const QFocusEvent*>(evento)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Gives 0 for missing settings, a missing country or a country without an id. Such a value falls
// to the last branch of checkGeneralIdentificador, which applies the RUT rule to whatever is
// neither the Dominican Republic nor Peru.
int64_t idPaisDe(const std::shared_ptr<SystemData>& datos) {
    if (!datos || !datos->getPais()) return 0;
    return datos->getPais()->getIdPais().value_or(0);
}

}  // namespace

RegistroEmpleadoBaseController::RegistroEmpleadoBaseController(
    const ColaboradoresNuevoEmpleado& colaboradores, QWidget* parent)
    : QWidget(parent), colaboradores(colaboradores.completos()), alerta(this) {}

RegistroEmpleadoBaseController::~RegistroEmpleadoBaseController() = default;

// Call it once, after the widgets have been built: a second call would connect the buttons twice,
// so that one click ran its handler twice, and would add the combo entries again.
void RegistroEmpleadoBaseController::initialize(const Controles& controles) {
    c = controles;
    connect(c.registrar, &QPushButton::clicked, this,
            &RegistroEmpleadoBaseController::handleRegistrarEmpleado);
    connect(c.volver, &QPushButton::clicked, this, &RegistroEmpleadoBaseController::handleVolver);
    for (QWidget* w : {static_cast<QWidget*>(c.nombres), static_cast<QWidget*>(c.apellidos),
                       static_cast<QWidget*>(c.registrar), static_cast<QWidget*>(c.privilegios)}) {
        // The widget owns its effect, so atenuados holds plain pointers that are valid only as
        // long as these widgets live.
        auto* efecto = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(efecto);
        atenuados.append(efecto);
    }

    // 1
    c.pasaporte->hide();
    // 2-3: the name of the country's identity number. Without a settings row the layout's
    // name stays and no identity number can be validated.
    const auto datos = colaboradores.systemDataDAO->obtenerSystemData();
    nombreIdentificador = QStringLiteral("RUT");
    if (datos && datos->getPais() && datos->getPais()->getIdentificador()) {
        nombreIdentificador = QLocale().toUpper(*datos->getPais()->getIdentificador());
    }
    // The identity number's name is the stored country's: shown as text, never as markup.
    c.identificacion->setTextFormat(Qt::PlainText);
    c.identificacion->setText(nombreIdentificador + QLatin1Char(':'));
    // 4
    c.tipoIdentificacion->addItems({nombreIdentificador, QString::fromUtf8(kPasaporte)});
    // The selection is made before the signal is connected, so alCambiarTipo does not run during
    // set-up. Index 0 is the country's identity number and 1 the passport; alCambiarTipo relies on
    // that order.
    c.tipoIdentificacion->setCurrentIndex(0);
    connect(c.tipoIdentificacion, &QComboBox::currentIndexChanged, this, [this] { alCambiarTipo(); });
    // 5, 7
    c.pasaporte->installEventFilter(this);
    c.rut->installEventFilter(this);
    // 6
    setCamposEditables(false);
    // 8
    c.privilegios->addItems({QString::fromUtf8(kUsuarioNormal), QString::fromUtf8(kAdministrador)});
    // Qt selects the first entry when items are added to an empty combo box, so the selection is
    // cleared afterwards. This way the user has to choose a privilege, which validarDatos demands.
    c.privilegios->setCurrentIndex(-1);
}

// Sees the events of both identity fields before the fields do. Focus events are acted on and
// still passed along; only the Tab key in the identity field is consumed.
bool RegistroEmpleadoBaseController::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == c.rut || objeto == c.pasaporte) {
        auto* campo = static_cast<QLineEdit*>(objeto);
        switch (evento->type()) {
            case QEvent::FocusIn:
                // Coming back to a field removes its error or success mark, since the text may now
                // change.
                campo->setStyleSheet(EstiloCampo::normal());
                break;
            case QEvent::FocusOut:
                // No check runs when the screen is being left, when alCambiarTipo moves the focus,
                // or when a pop-up or another window takes it. A check could otherwise open a
                // dialog in the middle of those steps.
                if (saliendo || cambiandoTipo || !salidaReal(evento)) break;
                if (campo == c.rut) {
                    checkGeneralIdentificador();
                } else {
                    alSalirDelPasaporte();
                }
                break;
            case QEvent::KeyPress:
                // Tab is sent straight to the names. Moving the focus there makes the identity
                // field lose it, which runs the check. Shift+Tab arrives as a different key and
                // keeps its normal course.
                if (campo == c.rut && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Tab) {
                    QPointer<QLineEdit> nombres = c.nombres;
                    // Queued so that the key event is over before the focus moves; the QPointer
                    // covers a field destroyed in the meantime.
                    QMetaObject::invokeMethod(
                        this,
                        [nombres] {
                            if (nombres) nombres->setFocus(Qt::TabFocusReason);
                        },
                        Qt::QueuedConnection);
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

// Swaps the visible identity field and empties whatever belonged to the other type.
void RegistroEmpleadoBaseController::alCambiarTipo() {
    // The field being hidden may hold the focus; leaving it this way checks nothing.
    cambiandoTipo = true;
    if (c.tipoIdentificacion->currentIndex() == 0) {
        c.rut->show();
        c.identificacion->setText(nombreIdentificador + QLatin1Char(':'));
        c.pasaporte->clear();
        vaciarCampos();
        // The focus moves before the passport field is hidden, so it does not wander to some other
        // widget first. The loss of focus this causes is ignored because cambiandoTipo is set.
        c.rut->setFocus(Qt::OtherFocusReason);
        c.pasaporte->hide();
    } else {
        c.rut->clear();
        c.rut->hide();
        c.identificacion->setText(QString::fromUtf8(kPasaporte) + QLatin1Char(':'));
        vaciarCampos();
        c.pasaporte->show();
        c.pasaporte->setFocus(Qt::OtherFocusReason);
    }
    // Must be reached on both branches; left set, it would stop the identity checks for good.
    cambiandoTipo = false;
}

// Besides marking the field, it empties the names and the privilege, so data entered or looked up
// for an earlier identity cannot stay beside a refused one.
void RegistroEmpleadoBaseController::rechazarIdentificador(QLineEdit* campo) {
    campo->setStyleSheet(EstiloCampo::error());
    vaciarCampos();
    setCamposEditables(false);
}

// Runs when the identity field loses the focus. Each refusal returns early, so the unlocking at
// the end is reached only by a number that is well formed and not yet registered.
void RegistroEmpleadoBaseController::checkGeneralIdentificador() {
    // 1
    const auto datos = colaboradores.systemDataDAO->obtenerSystemData();
    // 2
    const QString texto = c.rut->text();
    // Blank text and missing settings are refused alike: without settings there is no country to
    // choose a rule by.
    if (TextoUtil::recortar(texto).isEmpty() || !datos) {
        rechazarIdentificador(c.rut);
        return;
    }
    // 3-4: the text as typed; the country's rule decides what it may hold.
    const int64_t idPais = idPaisDe(datos);
    std::optional<QString> validado;
    if (idPais == FormulariosUtil::kPaisRepublicaDominicana) {
        validado = FormulariosUtil::validaDNIDO(texto);
    } else if (idPais == FormulariosUtil::kPaisPeru) {
        validado = FormulariosUtil::validaDNIPE(texto);
    } else {
        validado = FormulariosUtil::validaRUTCL(texto);
    }
    // An empty optional and an empty text both count as invalid.
    if (!validado || validado->isEmpty()) {
        rechazarIdentificador(c.rut);
        return;
    }
    // 5: an identity number that cannot be checked does not open the form either.
    const std::optional<bool> registrado = rutRegistrado(*validado);
    if (!registrado || *registrado) {
        rechazarIdentificador(c.rut);
        // Only a known duplicate is explained in a dialog; after a failed query the mark on the
        // field is the only sign. The field is marked and the form locked before the dialog
        // blocks.
        if (registrado) mostrarAlertaRutRegistrado();
        return;
    }
    // 6
    c.rut->setStyleSheet(EstiloCampo::correcto());
    // Puts back the text the country's rule returned. It is the same text that was searched for,
    // and handleRegistrarEmpleado later saves it from this field.
    c.rut->setText(*validado);
    // The lookup only fills in the names. When it brings nothing, the form still opens and the
    // user types them.
    if (idPais == FormulariosUtil::kPaisChile) {
        // Blocks until the lookup answers or its time-out passes.
        if (const auto persona = colaboradores.clienteConexion->consultaRut(*validado)) {
            const bool mayus = datos->isUsaMayus();
            const QString nombres = FormulariosUtil::formateaTexto(persona->getNombres(), mayus);
            const QString apellidos = FormulariosUtil::formateaTexto(persona->getApellidos(), mayus);
            QMetaObject::invokeMethod(
                this, [this, nombres] { c.nombres->setText(nombres); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                this, [this, apellidos] { c.apellidos->setText(apellidos); }, Qt::QueuedConnection);
        }
    }
    // Events queued for one object run in order, so looked-up names are in place before the form
    // opens.
    QMetaObject::invokeMethod(
        this, [this] { setCamposEditables(true); }, Qt::QueuedConnection);
}

// Trims and upper-cases first, so " ab123 " is searched for, shown and saved as "AB123".
void RegistroEmpleadoBaseController::alSalirDelPasaporte() {
    const QString texto = QLocale().toUpper(TextoUtil::recortar(c.pasaporte->text()));
    c.pasaporte->setText(texto);
    if (texto.isEmpty()) {
        // An empty passport locks the form but keeps names already typed, unlike
        // rechazarIdentificador, which also empties them.
        c.pasaporte->setStyleSheet(EstiloCampo::error());
        setCamposEditables(false);
        return;
    }
    const std::optional<bool> registrado = rutRegistrado(texto);
    if (!registrado || *registrado) {
        rechazarIdentificador(c.pasaporte);
        if (registrado) mostrarAlertaPasaporteRegistrado();
        return;
    }
    // Exactly kLargoMaximoPasaporte characters still pass. A longer text is refused without a
    // dialog and, like an empty one, leaves the names alone.
    if (texto.size() > kLargoMaximoPasaporte) {
        c.pasaporte->setStyleSheet(EstiloCampo::error());
        setCamposEditables(false);
        return;
    }
    c.pasaporte->setStyleSheet(EstiloCampo::normal());
    c.pasaporte->setText(texto);
    // Unlocks at once instead of through the queue, as no looked-up names have to arrive first.
    setCamposEditables(true);
}

// Has three answers: nullopt when the query gave nothing, false when it gave an employee without
// an id, meaning no such row, and true when there is an id. Callers must test for nullopt first
// and treat it as a refusal.
std::optional<bool> RegistroEmpleadoBaseController::rutRegistrado(const QString& rut) {
    // The query compares the stored texts exactly, as a walk over every employee would.
    const auto empleado = colaboradores.empleadoDAO->obtenerEmpleadoPorRut(rut);
    if (!empleado) return std::nullopt;
    return empleado->getIdEmpleado().has_value();
}

// Opens or locks the form. The names become read-only rather than disabled, while the button and
// the privilege list are truly disabled.
void RegistroEmpleadoBaseController::setCamposEditables(bool editables) {
    // Kept for the queued step below, which must know the state at the time it runs, not at the
    // time it was posted.
    camposEditables = editables;
    c.nombres->setReadOnly(!editables);
    c.apellidos->setReadOnly(!editables);
    c.registrar->setEnabled(editables);
    c.privilegios->setEnabled(editables);
    // Dimmed or not, without any earlier mark.
    for (QWidget* w : {static_cast<QWidget*>(c.nombres), static_cast<QWidget*>(c.apellidos),
                       static_cast<QWidget*>(c.registrar), static_cast<QWidget*>(c.privilegios)}) {
        w->setStyleSheet(EstiloCampo::normal());
    }
    for (QGraphicsOpacityEffect* efecto : std::as_const(atenuados)) {
        efecto->setOpacity(editables ? 1.0 : kOpacidadBloqueado);
        // The effect is switched off while the form is open, so the widgets are then drawn
        // directly instead of through it.
        efecto->setEnabled(!editables);
    }
    if (!editables) {
        // A locked field does not keep the focus (a Tab out of the identity field hands it to the
        // names before the check locks them): it goes to the identification type, the field just
        // before the identity field, which keeps its mark in view.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The form may have been opened between posting and running; the focus then stays
                // where it is.
                if (camposEditables) return;
                QWidget* foco = QApplication::focusWidget();
                if (foco == c.nombres || foco == c.apellidos)
                    c.tipoIdentificacion->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

// Works on the enabled state alone; camposEditables, the read-only state and the dimming stay as
// they are.
void RegistroEmpleadoBaseController::setCamposActivados(bool activados) {
    c.nombres->setEnabled(activados);
    c.apellidos->setEnabled(activados);
    c.privilegios->setEnabled(activados);
    c.registrar->setEnabled(activados);
}

void RegistroEmpleadoBaseController::vaciarCampos() {
    c.nombres->clear();
    c.apellidos->clear();
    c.privilegios->setCurrentIndex(-1);
}

// Checks names, surnames and privilege in that order and stops at the first that fails, so only
// one of them is newly marked at a time. The trimmed texts are written back, so what is measured
// is also what gets saved.
bool RegistroEmpleadoBaseController::validarDatos() {
    c.nombres->setText(TextoUtil::recortar(c.nombres->text()));
    c.apellidos->setText(TextoUtil::recortar(c.apellidos->text()));
    // The limit is inclusive: a text of exactly kLargoMaximoNombre characters passes.
    const auto fuera = [](const QString& t) { return t.isEmpty() || t.size() > kLargoMaximoNombre; };
    if (fuera(c.nombres->text())) {
        c.nombres->setStyleSheet(EstiloCampo::error());
        return false;
    }
    c.nombres->setStyleSheet(EstiloCampo::normal());
    if (fuera(c.apellidos->text())) {
        c.apellidos->setStyleSheet(EstiloCampo::error());
        return false;
    }
    c.apellidos->setStyleSheet(EstiloCampo::normal());
    if (c.privilegios->currentIndex() < 0) {
        c.privilegios->setStyleSheet(EstiloCampo::error());
        return false;
    }
    c.privilegios->setStyleSheet(EstiloCampo::normal());
    return true;
}

// ---- Registration ----

void RegistroEmpleadoBaseController::handleRegistrarEmpleado() {
    // 1
    if (!validarDatos() || !empleadoNuevo) return;

    // 2
    VariablesSesion& sesion = VariablesSesion::getInstance();
    const auto datos = colaboradores.systemDataDAO->obtenerSystemData();
    // Without a settings row the upper-case choice comes from the session.
    const bool mayus = datos ? datos->isUsaMayus() : sesion.isUsaMayus();
    // alCambiarTipo leaves just one identity field unhidden. isHidden looks at the field's own
    // state, whereas isVisible would also be false while a parent window is not shown.
    const bool esRut = !c.rut->isHidden();
    // The employee from step 1 is changed in place before the checks below. If one of them
    // returns, these values stay, and the next try overwrites them.
    Empleado& e = *empleadoNuevo;
    e.setNombres(FormulariosUtil::formateaTexto(c.nombres->text(), mayus));
    e.setApellidos(FormulariosUtil::formateaTexto(c.apellidos->text(), mayus));
    e.setRut(esRut ? c.rut->text() : c.pasaporte->text());
    e.setIsRut(esRut);
    // Uses the server's time when there is one and the local clock otherwise. Milliseconds become
    // whole seconds: 1700000000500 is stored as 1700000000.
    e.setOpstamp(sesion.getFechaHoraServidor().value_or(Reloj::ahora()).toMSecsSinceEpoch() / 1000);
    e.setPendiente(true);
    e.setNuevo(true);
    e.setAdministradorReloj(c.privilegios->currentText() == QString::fromUtf8(kAdministrador));

    // 3-4: the server may have stored either meanwhile. A failed query ends the action.
    const auto porCodigo = colaboradores.empleadoDAO->obtenerEmpleadoPorCodigo(e.getCodigo());
    if (!porCodigo) return;
    if (porCodigo->getIdEmpleado()) {
        mostrarAlertaErrorCodigoRecibido();
        // The code cannot be changed on this screen, so the only ways on are a new registration or
        // leaving. The screen may be gone after this call, hence the immediate return.
        mostrarAlertaNuevoRegistro();
        return;
    }
    const auto porRut = colaboradores.empleadoDAO->obtenerEmpleadoPorRut(e.getRut().value_or(QString()));
    if (!porRut) return;
    if (porRut->getIdEmpleado()) {
        (esRut ? c.rut : c.pasaporte)->setStyleSheet(EstiloCampo::error());
        // Unlike the code, the identity can be corrected here: the field is marked and the form
        // stays as it is.
        mostrarAlertaErrorRutRecibido();
        return;
    }

    // 5: the reader is closed; its cache alone tells whether a finger is stored now.
    FS& fs = *colaboradores.fs;
    fs.iniciarBD();
    fs.cargarTemplatesDeSesion();
    for (const auto& h : std::as_const(huellasIngresadas)) {
        // Null entries are skipped, and a single match refuses the whole registration before
        // anything is written.
        if (h && fs.buscarHuellaEnMemoria(h->getTemplateByte()) > 0) {
            mostrarAlertaErrorHuellasRecibidas();
            mostrarAlertaNuevoRegistro();
            return;
        }
    }

    // 6-7
    if (!guardar()) {
        // No two employees share a code: a server command that stored this one since the check
        // above makes the database refuse the save, and the user hears it as such.
        const auto ahora = colaboradores.empleadoDAO->obtenerEmpleadoPorCodigo(e.getCodigo());
        if (ahora && ahora->getIdEmpleado()) {
            mostrarAlertaErrorCodigoRecibido();
            mostrarAlertaNuevoRegistro();
            return;
        }
        // guardar has already taken the owner off the fingerprints again, so the user can press
        // the button once more with the same data.
        mostrarAlertaRegistroFallido();
        return;
    }
    // 8
    fs.eliminarListMemoria(huellasIngresadas);
    // 9
    c.registrar->setEnabled(false);
    // 10: the screen does not wait for the server.
    const auto cliente = colaboradores.clienteConexion;
    // The thread gets its own references to the employee, the fingerprints and the client, so it
    // never touches the screen and can outlast it.
    const auto empleado = empleadoNuevo;
    const ListaHuellas huellas = huellasIngresadas;
    HiloFondo::lanzar([cliente, empleado, huellas] {
        // The two uploads share one thread and run in turn, the employee before the fingerprints
        // that belong to it.
        cliente->enviarEmpleado(empleado);
        cliente->enviarHuellas(huellas);
    });
    // 11
    mostrarAlertaRegistroExitoso();
}

bool RegistroEmpleadoBaseController::guardar() {
    // One write, the employee first so that its fingerprints refer to its new id: a refusal
    // leaves none of them stored, and a retry writes each row once.
    QList<std::shared_ptr<Entidad>> filas{empleadoNuevo};
    for (const auto& h : std::as_const(huellasIngresadas)) {
        if (!h) continue;
        // The link to the employee is set on the object, before that employee has a database id.
        h->setEmpleado(empleadoNuevo);
        filas.append(h);
    }
    if (!PersistenceExecutor::ejecutar(QStringLiteral("save list"), nullptr, filas).ok()) {
        Consola::error(QStringLiteral("No se pudo guardar el empleado %1").arg(empleadoNuevo->getCodigo()));
        // Takes the owner away again, so after a failure the fingerprints are as unattached as
        // before the attempt.
        for (const auto& h : std::as_const(huellasIngresadas)) {
            if (h) h->setEmpleado(nullptr);
        }
        return false;
    }
    // The fingerprints now carry their database ids.
    VariablesSesion::getInstance().actualizarHuellasBD(
        [this](std::optional<VariablesSesion::ListaHuellas>& lista, VariablesSesion::MapaHuellas& mapa) {
            // The session may hold no list yet. List and map are extended in one callback with the
            // saved objects themselves, with no second read from the database.
            if (!lista) lista = VariablesSesion::ListaHuellas();
            for (const auto& h : std::as_const(huellasIngresadas)) {
                if (!h) continue;
                lista->append(h);
                mapa.insert(h->getIdHuellaDigital().value_or(0), h);
            }
        });
    return true;
}

// ---- Leaving ----

void RegistroEmpleadoBaseController::handleVolver() {
    // What was typed here is dropped; step 1 comes back with its own data.
    saliendo = true;
    // Passing the employee and the fingerprints sets this apart from salir, which goes back with
    // nothing. saliendo is set before it, so the focus lost during the change starts no check.
    if (mainApp) mainApp->manejarVolver(empleadoNuevo, huellasIngresadas);
}

// With the sequence ending in "NE_GE", "RE_GE", finishing removes "RE_GE" here and manejarVolver
// removes "NE_GE", which leaves the wizard. For a new registration only manejarVolver removes a
// code, "RE_GE", so step 1 opens again without earlier data.
void RegistroEmpleadoBaseController::salir(bool nuevoRegistro) {
    saliendo = true;
    if (!mainApp) return;
    // Leaving the wizard drops the step-2 code here and the step-1 code in manejarVolver.
    if (!nuevoRegistro && !mainApp->getSecuenciaVistas().isEmpty())
        mainApp->getSecuenciaVistas().removeLast();
    mainApp->manejarVolver();
}

void RegistroEmpleadoBaseController::cerrarAlertaActiva() {
    alerta.cerrar();
}

// ---- Dialogs ----

Alertas::Respuesta RegistroEmpleadoBaseController::mostrarError(const QString& titulo,
                                                                const QString& cabecera,
                                                                const QString& contenido) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = titulo;
    a.cabecera = cabecera;
    a.contenido = contenido;
    // With a single button the answer carries no choice, so the callers in this class ignore it.
    a.botones = {{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    return alerta.mostrar(a);
}

// Shown while the form is being filled in; mostrarAlertaErrorRutRecibido reports the same clash
// when it turns up only at registration.
void RegistroEmpleadoBaseController::mostrarAlertaRutRegistrado() {
    mostrarError(QStringLiteral("Error de registro"),
                 QStringLiteral("El identificador ingresado ya se encuentra registrado"),
                 QStringLiteral("Por favor ingrese un identificador diferente"));
}

void RegistroEmpleadoBaseController::mostrarAlertaPasaporteRegistrado() {
    mostrarError(QStringLiteral("Error de registro"),
                 QStringLiteral("El pasaporte ingresado ya se encuentra registrado"),
                 QStringLiteral("Por favor ingrese un pasaporte diferente"));
}

// Used twice in handleRegistrarEmpleado: for a code found taken before the save, and for one found
// taken after the database refused it.
void RegistroEmpleadoBaseController::mostrarAlertaErrorCodigoRecibido() {
    mostrarError(
        QStringLiteral("Error de información"),
        QStringLiteral("Código inválido. No se guardarán los cambios realizados."),
        QStringLiteral("Durante el registro de empleado se recibió nueva información del servidor. El código "
                       "ingresado ya se encuentra registrado."));
}

void RegistroEmpleadoBaseController::mostrarAlertaErrorRutRecibido() {
    mostrarError(
        QStringLiteral("Error de información"),
        QStringLiteral("Identificador inválido. No se guardarán los cambios realizados."),
        QStringLiteral("Durante el registro de empleado se recibió nueva información del servidor. El "
                       "identificador ingresado ya se encuentra registrado."));
}

// Raised by the cache search just before the save, and followed by the offer of a new
// registration, since fingerprints are not taken again on this screen.
void RegistroEmpleadoBaseController::mostrarAlertaErrorHuellasRecibidas() {
    mostrarError(
        QStringLiteral("Error de información"),
        QStringLiteral("Huellas duplicadas. No se guardarán los cambios realizados."),
        QStringLiteral("Durante el registro de empleado se recibió nueva información del servidor. Al menos "
                       "una de las huellas ingresadas ya se encuentra registrada."));
}

void RegistroEmpleadoBaseController::mostrarAlertaRegistroExitoso() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Informacion;
    a.titulo = QStringLiteral("Estado de registro");
    a.cabecera = QStringLiteral("El registro se realizó exitosamente");
    a.contenido = QStringLiteral(
        "Si desea registrar otro empleado, presione Nuevo registro. De lo contrario presione "
        "Finalizar.");
    a.botones = {{QStringLiteral("Finalizar"), QMessageBox::RejectRole, {}},
                 {QStringLiteral("Nuevo Registro"), QMessageBox::ActionRole, {}}};
    // mostrar blocks while events go on being handled, so the screen can be destroyed before it
    // returns. The pointer is then null and no member is touched.
    const QPointer<RegistroEmpleadoBaseController> vivo(this);
    const Alertas::Respuesta r = alerta.mostrar(a);
    // Position 1 in the button list is Nuevo Registro; any other answer leaves the wizard.
    if (vivo) salir(r.es(1));
}

void RegistroEmpleadoBaseController::mostrarAlertaNuevoRegistro() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Confirmacion;
    a.titulo = QStringLiteral("Nuevo registro");
    a.cabecera = QStringLiteral(
        "Si desea realizar un nuevo registro de empleado, presione\n"
        "Nuevo Registo. De lo contrario presione salir");
    // Keeps the button order of mostrarAlertaRegistroExitoso, leaving first and restarting second,
    // because the answer is tested by position here too.
    a.botones = {{QStringLiteral("Salir"), QMessageBox::RejectRole, {}},
                 {QStringLiteral("Nuevo Registro"), QMessageBox::ActionRole, {}}};
    const QPointer<RegistroEmpleadoBaseController> vivo(this);
    const Alertas::Respuesta r = alerta.mostrar(a);
    if (vivo) salir(r.es(1));
}

void RegistroEmpleadoBaseController::mostrarAlertaCodigo() {
    mostrarError(QStringLiteral("Error de registro"),
                 QStringLiteral("No se pudo realizar el registro del usuario"),
                 QStringLiteral("Por favor intente nuevamente"));
}

void RegistroEmpleadoBaseController::mostrarAlertaRegistroFallido() {
    mostrarError(QStringLiteral("Error de registro"),
                 QStringLiteral("No se pudo realizar el registro del usuario"),
                 QStringLiteral("Por favor intente nuevamente"));
}

void RegistroEmpleadoBaseController::mostrarAlertaDatosFaltantes() {
    mostrarError(QStringLiteral("Error información"), QStringLiteral("Información inválida"),
                 QStringLiteral("Por favor complete todos los campos antes de registrar la huella"));
}
