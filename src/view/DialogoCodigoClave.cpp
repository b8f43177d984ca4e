/*
 * Builds a modal form in code, from an optional header band down to the two fields and the
 * buttons. Typing in the code field switches the accept button through codigoAceptable, and
 * aceptar repeats that test before it hands both texts to the caller's check. With no check set, a
 * code that is not blank is accepted as it stands, so setVerificacion belongs before the dialog is
 * shown.
 */
#include "DialogoCodigoClave.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CampoNumerico.h"
#include "IconoFuente.h"
#include "util/Alertas.h"

DialogoCodigoClave::DialogoCodigoClave(QWidget* parent, const QString& titulo, const QString& cabecera,
                                       char16_t glifo)
    : QDialog(parent) {
    setWindowTitle(titulo);
    setWindowIcon(Alertas::iconoVentana());
    setModal(true);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 10);
    raiz->setSpacing(0);

    // A text or a glyph alone is enough for the band. With only a glyph, the empty label still
    // takes the stretch and keeps the graphic at the far end of the row.
    if (!cabecera.isEmpty() || glifo != 0) {
        auto* banda = new QFrame(this);
        banda->setObjectName(QStringLiteral("cabeceraDialogo"));
        banda->setStyleSheet(QStringLiteral("#cabeceraDialogo { background: #ececec; border-bottom: 1px solid #c8c8c8; }"));
        auto* fila = new QHBoxLayout(banda);
        fila->setContentsMargins(10, 10, 10, 10);
        auto* texto = new QLabel(cabecera, banda);
        texto->setObjectName(QStringLiteral("textoCabecera"));
        fila->addWidget(texto, 1);
        if (glifo != 0) {
            auto* grafico = new QLabel(QString(QChar(glifo)), banda);
            grafico->setObjectName(QStringLiteral("graficoCabecera"));
            // 6em of the dialog's 12 px text.
            grafico->setFont(IconoFuente::fuente(72));
            fila->addWidget(grafico);
        }
        raiz->addWidget(banda);
    }

    auto* contenido = new QWidget(this);
    auto* rejilla = new QGridLayout(contenido);
    rejilla->setContentsMargins(20, 20, 20, 10);
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(10);
    campoCodigo_ = new QLineEdit(contenido);
    campoCodigo_->setObjectName(QStringLiteral("campoCodigo"));
    campoClave_ = new QLineEdit(contenido);
    campoClave_->setObjectName(QStringLiteral("campoClave"));
    campoClave_->setEchoMode(QLineEdit::Password);
    CampoNumerico::soloDigitos(campoCodigo_);
    CampoNumerico::soloDigitos(campoClave_);
    rejilla->addWidget(new QLabel(QStringLiteral("Código empleado:"), contenido), 0, 0);
    rejilla->addWidget(campoCodigo_, 0, 1);
    rejilla->addWidget(new QLabel(QStringLiteral("Contraseña:"), contenido), 1, 0);
    rejilla->addWidget(campoClave_, 1, 1);
    raiz->addWidget(contenido);

    auto* botones = new QDialogButtonBox(this);
    botones->setContentsMargins(10, 0, 10, 0);
    botonAceptar_ = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    botonAceptar_->setObjectName(QStringLiteral("btnAceptar"));
    // textChanged fires only on a change, so the state that matches the empty code field has to be
    // set by hand.
    botonAceptar_->setEnabled(false);
    botones->addButton(QDialogButtonBox::Cancel);
    raiz->addWidget(botones);

    connect(campoCodigo_, &QLineEdit::textChanged, this,
            [this] { botonAceptar_->setEnabled(codigoAceptable(campoCodigo_->text())); });
    // Goes to aceptar and not straight to QDialog::accept, so that the check can keep the dialog
    // open.
    connect(botones, &QDialogButtonBox::accepted, this, &DialogoCodigoClave::aceptar);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Replaces an earlier check; an empty function removes it.
void DialogoCodigoClave::setVerificacion(Verificacion verificacion) { verificacion_ = std::move(verificacion); }

bool DialogoCodigoClave::codigoAceptable(const QString& codigo) { return !codigo.trimmed().isEmpty(); }

// Runs on every show, so a dialog that is hidden and shown again also starts in the code field.
void DialogoCodigoClave::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    campoCodigo_->setFocus(Qt::OtherFocusReason);
}

void DialogoCodigoClave::aceptar() {
    // Enter in a field reaches here too: the disabled button's rule holds for it as well.
    if (!codigoAceptable(campoCodigo_->text())) return;
    // The first test guards the call, because calling an empty std::function throws. The check
    // runs on the GUI thread while the dialog is still open, and on false both fields keep their
    // text.
    if (verificacion_ && !verificacion_(campoCodigo_->text(), campoClave_->text())) return;
    accept();
}
