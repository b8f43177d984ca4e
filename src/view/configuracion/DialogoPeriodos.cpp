#include "DialogoPeriodos.h"

#include "ui_DialogoPeriodos.h"
#include "util/Alertas.h"

#include <QPushButton>

DialogoPeriodos::DialogoPeriodos(const QString& cabecera, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogoPeriodos>()) {
    ui->setupUi(this);
    setWindowIcon(Alertas::iconoVentana());
    setWindowModality(Qt::ApplicationModal);
    ui->cabecera->setText(cabecera);
    ui->botones->setContentsMargins(10, 0, 10, 0);
    aceptar = ui->botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("botonAceptar"));
    aceptar->setDefault(true);
    // The button box would accept on its own; "Aceptar" passes the check first.
    connect(aceptar, &QPushButton::clicked, this, &DialogoPeriodos::alAceptar);
    connect(ui->botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DialogoPeriodos::~DialogoPeriodos() = default;

QLineEdit* DialogoPeriodos::hora(int k) const {
    QLineEdit* const campos[kPeriodos] = {ui->horaPeriodo1, ui->horaPeriodo2, ui->horaPeriodo3};
    return campos[k];
}

QLineEdit* DialogoPeriodos::minuto(int k) const {
    QLineEdit* const campos[kPeriodos] = {ui->minutoPeriodo1, ui->minutoPeriodo2, ui->minutoPeriodo3};
    return campos[k];
}

void DialogoPeriodos::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Focus on a field would empty it; the dialog opens with its values on view.
    aceptar->setFocus(Qt::OtherFocusReason);
}

void DialogoPeriodos::alAceptar() {
    // Enter in a field presses "Aceptar" without the field losing its focus: finish it first,
    // as leaving it would.
    if (QWidget* enFoco = focusWidget(); enFoco && enFoco != aceptar) enFoco->clearFocus();
    if (comprobacion && !comprobacion()) return;
    accept();
}
