/*
 * Shows a modal wait dialog that ends either through its cancel button or through a call from the
 * code that runs the test.
 */
#include "DialogoProbandoConexion.h"

#include "ui_DialogoProbandoConexion.h"
#include "util/Alertas.h"

#include <QPushButton>

DialogoProbandoConexion::DialogoProbandoConexion(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogoProbandoConexion>()) {
    ui->setupUi(this);
    setWindowIcon(Alertas::iconoVentana());
    setWindowModality(Qt::ApplicationModal);
    cancelar = ui->botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("botonCancelar"));
    connect(ui->botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DialogoProbandoConexion::~DialogoProbandoConexion() = default;

// Does nothing once the dialog is hidden, so a late call cannot replace the result of a cancel.
// kCerrado is 2, apart from QDialog's Rejected (0) and Accepted (1).
void DialogoProbandoConexion::cerrar() {
    if (isVisible()) done(kCerrado);
}
