/*
 * Lets the user edit one employee's data in the form's fields without touching the employee. The
 * constructor fills the fields and chooses between the national number and the passport; from then
 * on the event filter checks the identifier field that loses the focus and marks it. Checks that
 * need the database or the cloud go through the functions in Opciones, so the dialog itself
 * reaches neither. "Aceptar" hands the decision to the owner's validation, which reads the fields
 * through the getters.
 */
#include "DialogoInformacionPersonal.h"

#include "bean/Empleado.h"
#include "bean/Pais.h"
#include "ui_DialogoInformacionPersonal.h"
#include "util/Alertas.h"
#include "util/FormulariosUtil.h"
#include "util/TextoEntero.h"
#include "util/TextoUtil.h"
#include "util/ValidadorUtil.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

constexpr int kAncho = 400;
// The passport layout is 30 pixels higher; it also shows the choice of identification type.
constexpr int kAltoNacional = 330;
constexpr int kAltoPasaporte = 360;
constexpr int kLargoPasaporte = 20;  // a passport this long or longer is marked on leaving its field

}  // namespace

// The employee must not be null: it is read at once and not kept.
DialogoInformacionPersonal::DialogoInformacionPersonal(const std::shared_ptr<Empleado>& empleado, Opciones o,
                                                       QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogoInformacionPersonal>()), opciones(std::move(o)) {
    ui->setupUi(this);
    setWindowIcon(Alertas::iconoVentana());
    setWindowModality(Qt::ApplicationModal);

    // Without a country, or with one that names no identifier, the label falls back to "RUT".
    const std::optional<QString> identificador = opciones.pais ? opciones.pais->getIdentificador() : std::nullopt;
    nombreIdentificador = QLocale().toUpper(identificador.value_or(QStringLiteral("RUT")));
    // The number as it was when the dialog opened; rutRegistrado gets it beside the new one to
    // tell an unchanged number from a taken one.
    rutActual = empleado->getRut().value_or(QString());
    // The identity number's name is the stored country's: shown as text, never as markup.
    ui->etiquetaIdentificador->setTextFormat(Qt::PlainText);

    aceptar = ui->botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("aceptar"));
    aceptar->setDefault(true);
    QPushButton* cancelar = ui->botones->addButton(QDialogButtonBox::Cancel);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // The validation decides when "Aceptar" closes the dialog, so the box's accepted() is unused.
    connect(aceptar, &QPushButton::clicked, this, &DialogoInformacionPersonal::handleAceptar);
    connect(ui->botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The stored names are shown whole: the fields, and the dialog with them, are as wide as
    // they need.
    for (auto [campo, texto] : {std::pair{ui->nombres, empleado->getNombres()},
                                std::pair{ui->apellidos, empleado->getApellidos()}}) {
        TextoEntero::poner(campo, texto.value_or(QString()));
        // A short name keeps the form's own minimum width; a long one raises it.
        campo->setMinimumWidth(std::max(campo->minimumWidth(), TextoEntero::anchoPara(campo, campo->text())));
    }
    ui->identificador->setText(rutActual);
    ui->pasaporte->setText(rutActual);
    // The entries of both boxes must carry exactly these texts: isAdministrador() and
    // isClavePermitida() later compare the current text with the same constants.
    ui->privilegios->setCurrentText(empleado->isAdministradorReloj() ? QString::fromLatin1(kTextoAdministrador)
                                                                     : QStringLiteral("Usuario normal"));
    ui->usoClave->setCurrentText(empleado->isUsaClave() ? QString::fromLatin1(kTextoPermitido)
                                                        : QStringLiteral("No permitido"));
    const QString clave = empleado->getClaveRegistro().value_or(QString());
    // The stored password goes into both fields, so one left untouched still matches its
    // confirmation.
    ui->clave->setText(clave);
    ui->confirmacionClave->setText(clave);
    ui->clave->setEnabled(empleado->isUsaClave());
    ui->confirmacionClave->setEnabled(empleado->isUsaClave());

    if (empleado->isRut()) {
        // A national identifier stays one: no choice of type.
        ui->labelTipoIdentificacion->hide();
        ui->tipoIdentificacion->hide();
        mostrarIdentificador(true);
        // Measured after mostrarIdentificador(), since minimumSizeHint() depends on which widgets
        // are shown.
        resize(std::max(kAncho, minimumSizeHint().width()), kAltoNacional);
    } else {
        ui->tipoIdentificacion->addItems({nombreIdentificador, QString::fromLatin1(kTextoPasaporte)});
        // Index 1 is the passport. The signal is connected further down, so this change calls
        // nothing and the field is switched by hand.
        ui->tipoIdentificacion->setCurrentIndex(1);
        mostrarIdentificador(false);
        connect(ui->tipoIdentificacion, &QComboBox::currentTextChanged, this,
                [this](const QString& tipo) { mostrarIdentificador(tipo != QLatin1String(kTextoPasaporte)); });
        resize(std::max(kAncho, minimumSizeHint().width()), kAltoPasaporte);
    }

    // Only the editing is blocked: the typed password stays in the fields and is there again when
    // the user switches back.
    connect(ui->usoClave, &QComboBox::currentTextChanged, this, [this](const QString& uso) {
        const bool permitido = uso == QLatin1String(kTextoPermitido);
        ui->clave->setEnabled(permitido);
        ui->confirmacionClave->setEnabled(permitido);
    });
    ValidadorUtil::agregarValidadores(ui->clave, ui->confirmacionClave);

    ui->identificador->installEventFilter(this);
    ui->pasaporte->installEventFilter(this);
}

DialogoInformacionPersonal::~DialogoInformacionPersonal() {
    // The fields go after this part of the object; their focus changes must not reach it.
    ui->identificador->removeEventFilter(this);
    ui->pasaporte->removeEventFilter(this);
}

QLineEdit* DialogoInformacionPersonal::getCampoIdentificador() const { return ui->identificador; }
QLineEdit* DialogoInformacionPersonal::getCampoPasaporte() const { return ui->pasaporte; }
QLineEdit* DialogoInformacionPersonal::getCampoNombres() const { return ui->nombres; }
QLineEdit* DialogoInformacionPersonal::getCampoApellidos() const { return ui->apellidos; }
QLineEdit* DialogoInformacionPersonal::getCampoClave() const { return ui->clave; }
QLineEdit* DialogoInformacionPersonal::getCampoConfirmacion() const { return ui->confirmacionClave; }
QComboBox* DialogoInformacionPersonal::getTipoIdentificacion() const { return ui->tipoIdentificacion; }
QComboBox* DialogoInformacionPersonal::getPrivilegios() const { return ui->privilegios; }
QComboBox* DialogoInformacionPersonal::getUsoClave() const { return ui->usoClave; }

bool DialogoInformacionPersonal::isClavePermitida() const {
    return ui->usoClave->currentText() == QLatin1String(kTextoPermitido);
}

bool DialogoInformacionPersonal::isAdministrador() const {
    return ui->privilegios->currentText() == QLatin1String(kTextoAdministrador);
}

void DialogoInformacionPersonal::marcar(QLineEdit* campo, bool invalido) {
    // The style sheet is the mark itself: isMarcado() compares it, so a field given another style
    // would read as unmarked.
    campo->setStyleSheet(QString::fromLatin1(invalido ? ValidadorUtil::kEstiloError : ValidadorUtil::kEstiloNormal));
}

bool DialogoInformacionPersonal::isMarcado(const QLineEdit* campo) {
    return campo->styleSheet() == QLatin1String(ValidadorUtil::kEstiloError);
}

void DialogoInformacionPersonal::mostrarIdentificador(bool nacional) {
    // Kept as a flag because isVisible() is false for both fields once the dialog is closed, and
    // the owner asks after that.
    identificadorMostrado = nacional;
    // Both fields share one cell; the hidden one takes no room.
    ui->identificador->setVisible(nacional);
    ui->pasaporte->setVisible(!nacional);
    ui->etiquetaIdentificador->setText(nacional ? nombreIdentificador + QLatin1Char(':') : QStringLiteral("Pasaporte:"));
}

bool DialogoInformacionPersonal::eventFilter(QObject* objeto, QEvent* evento) {
    if ((objeto == ui->identificador || objeto == ui->pasaporte) &&
        (evento->type() == QEvent::FocusIn || evento->type() == QEvent::FocusOut)) {
        auto* campo = static_cast<QLineEdit*>(objeto);
        const Qt::FocusReason razon = static_cast<QFocusEvent*>(evento)->reason();
        // An alert or another window taking the focus is no leaving of the field.
        const bool deVentana = razon == Qt::ActiveWindowFocusReason || razon == Qt::PopupFocusReason;
        if (evento->type() == QEvent::FocusIn) {
            // Coming back to a field clears its mark; it is judged again on leaving.
            if (!deVentana) marcar(campo, false);
        } else if (!deVentana) {
            if (campo == ui->identificador) alSalirIdentificador();
            else alSalirPasaporte();
        }
    }
    // The event is passed on, so the field still handles its own focus change.
    return QDialog::eventFilter(objeto, evento);
}

// Each failed check marks the field and returns, leaving the text as typed; a valid number
// replaces it in its formatted form.
void DialogoInformacionPersonal::alSalirIdentificador() {
    QLineEdit* campo = ui->identificador;
    const QString texto = campo->text();
    if (TextoUtil::recortar(texto).isEmpty()) {
        marcar(campo, true);
        return;
    }
    const std::optional<QString> formateado = FormulariosUtil::validaIdentificacionEmpleado(texto, opciones.pais);
    if (!formateado || formateado->isEmpty()) {
        marcar(campo, true);
        return;
    }
    // Asked with the formatted number, the form in which it is put into the field and later read
    // by the owner.
    if (opciones.rutRegistrado && opciones.rutRegistrado(*formateado, rutActual)) {
        marcar(campo, true);
        return;
    }
    marcar(campo, false);
    campo->setText(*formateado);
    const bool chile = opciones.pais && opciones.pais->getIdPais() == FormulariosUtil::kPaisChile;
    if (!chile || !opciones.consultaRut) return;
    // Blocks the window while it runs; no answer leaves the names as they are.
    const std::optional<BuscaRutBean> persona = opciones.consultaRut(*formateado);
    if (!persona) return;
    // An answer overwrites names typed before.
    TextoEntero::poner(ui->nombres, FormulariosUtil::formateaTexto(persona->getNombres(), opciones.usaMayus));
    TextoEntero::poner(ui->apellidos,
                       FormulariosUtil::formateaTexto(persona->getApellidos(), opciones.usaMayus));
}

void DialogoInformacionPersonal::alSalirPasaporte() {
    QLineEdit* campo = ui->pasaporte;
    const QString texto = TextoUtil::recortar(QLocale().toUpper(campo->text()));
    campo->setText(texto);
    // 19 characters pass, 20 are marked, and so is an empty field. The mark does not keep the
    // dialog open; that is up to opciones.validar.
    marcar(campo, texto.isEmpty() || texto.size() >= kLargoPasaporte);
}

void DialogoInformacionPersonal::handleAceptar() {
    // Without a validation function the dialog closes at once.
    if (!opciones.validar || opciones.validar()) accept();
}
