/*
 * Asks for a code and a password in one of two variants: the type given at construction picks the
 * header text, the graphic's colour and the label of the accept button. The code field alone
 * decides whether that button is enabled. A press goes through pedirAceptar, which consults the
 * function given to setValidacion before the dialog closes as accepted.
 */
#include "DialogoVerificacionAdministrador.h"

#include "CampoNumerico.h"
#include "IconoFuente.h"
#include "ui_DialogoVerificacionAdministrador.h"

#include <QDialogButtonBox>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>

namespace {
// The open padlock (the font's alternative unlock sign).
constexpr char16_t kCandadoAbierto = 0xF13E;

// The line breaks and leading blanks are part of the text and shape the header. The accented
// letters are why it is decoded with fromUtf8.
const char* const kCabeceraServidor =
    "  La configuración del servidor sólo puede ser realizada\n"
    "  por un administrador. Por favor ingrese su contraseña\n"
    "  o huella digital como verificación";
const char* const kCabeceraOffline =
    "  El inicio sin conexión sólo puede ser configurado por\n"
    "  un administrador. Por favor ingrese su contraseña o\n"
    "  huella digital como verificación";
}  // namespace

DialogoVerificacionAdministrador::DialogoVerificacionAdministrador(Tipo tipo, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DialogoVerificacionAdministrador>()), tipo_(tipo) {
    ui_->setupUi(this);
    const bool offline = tipo == Tipo::InicioOffline;
    ui_->cabecera->setText(QString::fromUtf8(offline ? kCabeceraOffline : kCabeceraServidor));

    // 6em of the dialog's text.
    ui_->grafico->setFont(IconoFuente::fuente(6 * QFontInfo(font()).pixelSize()));
    ui_->grafico->setText(QString(QChar(kCandadoAbierto)));
    // Only the offline variant overrides the colour; the other keeps what the form defines.
    if (offline) ui_->grafico->setStyleSheet(QStringLiteral("color: #8A0808;"));

    aceptar_ = ui_->botones->addButton(
        offline ? QStringLiteral("Permitir inicio sin conexión") : QStringLiteral("Aceptar"),
        QDialogButtonBox::AcceptRole);
    aceptar_->setObjectName(QStringLiteral("botonAceptar"));
    aceptar_->setEnabled(false);
    aceptar_->setDefault(true);
    cancelar_ = ui_->botones->addButton(QDialogButtonBox::Cancel);
    cancelar_->setObjectName(QStringLiteral("botonCancelar"));

    CampoNumerico::soloDigitos(ui_->codigoEmpleado);
    CampoNumerico::soloDigitos(ui_->contrasena);
    connect(ui_->codigoEmpleado, &QLineEdit::textChanged, this,
            [this](const QString& texto) { aceptar_->setEnabled(!texto.trimmed().isEmpty()); });
    // Connected to pedirAceptar instead of accept, so that a failed check leaves the dialog open.
    connect(aceptar_, &QPushButton::clicked, this, &DialogoVerificacionAdministrador::pedirAceptar);
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
}

// Placed where the Ui class is complete, as the unique_ptr needs to delete it.
DialogoVerificacionAdministrador::~DialogoVerificacionAdministrador() = default;

void DialogoVerificacionAdministrador::setValidacion(
    std::function<bool(const QString&, const QString&)> validacion) {
    validacion_ = std::move(validacion);
}

QLineEdit* DialogoVerificacionAdministrador::campoCodigo() const { return ui_->codigoEmpleado; }
QLineEdit* DialogoVerificacionAdministrador::campoClave() const { return ui_->contrasena; }

void DialogoVerificacionAdministrador::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // The zero timer moves the focus change to the next turn of the event loop, after the show has
    // been handled. With the field as context, the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, ui_->codigoEmpleado, [campo = ui_->codigoEmpleado] { campo->setFocus(); });
}

void DialogoVerificacionAdministrador::pedirAceptar() {
    if (!aceptar_->isEnabled()) return;
    // Without a check set, an enabled button is enough to accept.
    if (validacion_ && !validacion_(ui_->codigoEmpleado->text(), ui_->contrasena->text())) return;
    accept();
}
