/*
 * Shows a form prefilled with an address and a port, and hands the edited texts back unchanged
 * through direccion and puerto. Its buttons only close the dialog as accepted or rejected; nothing
 * is stored here.
 */
#include "DialogoConfiguracionServidor.h"

#include "CampoNumerico.h"
#include "ui_DialogoConfiguracionServidor.h"

#include <QDialogButtonBox>
#include <QPushButton>

DialogoConfiguracionServidor::DialogoConfiguracionServidor(const QString& direccion,
                                                           const QString& puerto, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DialogoConfiguracionServidor>()) {
    ui_->setupUi(this);
    ui_->direccionServidor->setText(direccion);
    ui_->puertoServidor->setText(puerto);
    CampoNumerico::soloDigitos(ui_->puertoServidor);

    // The button box owns both added buttons, so the raw pointers kept here stay valid while the
    // dialog lives.
    guardar_ = ui_->botones->addButton(QStringLiteral("Guardar y reintentar"), QDialogButtonBox::AcceptRole);
    guardar_->setObjectName(QStringLiteral("botonGuardar"));
    cancelar_ = ui_->botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar_->setObjectName(QStringLiteral("botonCancelar"));
    // Disabled until a field is changed, even when the stored values fill both; each change
    // looks only at the field that changed.
    guardar_->setEnabled(false);
    guardar_->setDefault(true);
    const auto segun = [this](const QString& texto) { guardar_->setEnabled(!texto.trimmed().isEmpty()); };
    // Connected after the fields were prefilled, so the constructor's own setText calls do not
    // reach the slot.
    connect(ui_->direccionServidor, &QLineEdit::textChanged, this, segun);
    connect(ui_->puertoServidor, &QLineEdit::textChanged, this, segun);
    connect(guardar_, &QPushButton::clicked, this, [this] {
        if (guardar_->isEnabled()) accept();
    });
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the generated Ui class is complete; unique_ptr cannot delete the type that
// the header only declares.
DialogoConfiguracionServidor::~DialogoConfiguracionServidor() = default;

QString DialogoConfiguracionServidor::direccion() const { return ui_->direccionServidor->text(); }
QString DialogoConfiguracionServidor::puerto() const { return ui_->puertoServidor->text(); }
// A text that differs from the current one fires textChanged, so setting a new port that is not
// blank also enables the save button.
void DialogoConfiguracionServidor::setPuerto(const QString& puerto) { ui_->puertoServidor->setText(puerto); }
QLineEdit* DialogoConfiguracionServidor::campoDireccion() const { return ui_->direccionServidor; }
QLineEdit* DialogoConfiguracionServidor::campoPuerto() const { return ui_->puertoServidor; }
