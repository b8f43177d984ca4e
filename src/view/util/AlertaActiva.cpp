/*
 * Shows a modal dialog in a nested event loop, which goes on delivering the queued closes and text
 * changes. Both act on whichever dialog is current when they run, not when they were posted, and
 * do nothing if none is visible.
 */
#include "AlertaActiva.h"

#include <QMetaObject>
#include <QWidget>

AlertaActiva::AlertaActiva(QWidget* pantalla) : pantalla_(pantalla) {}

bool AlertaActiva::isMostrando() const {
    return caja_ && caja_->isVisible();
}

void AlertaActiva::cerrarAhora() {
    if (isMostrando()) Alertas::cerrar(caja_.data());
}

void AlertaActiva::cerrar() {
    // Qt drops the queued call if this object is destroyed first, so the captured pointer never
    // dangles.
    QMetaObject::invokeMethod(
        this, [this] { cerrarAhora(); }, Qt::QueuedConnection);
}

void AlertaActiva::setContenido(const QString& texto) {
    QMetaObject::invokeMethod(
        this,
        [this, texto] {
            if (!isMostrando()) return;
            // A dialog with a header shows its content as the informative text.
            if (caja_->text().isEmpty()) {
                caja_->setText(texto);
            } else {
                caja_->setInformativeText(texto);
            }
        },
        Qt::QueuedConnection);
}

Alertas::Respuesta AlertaActiva::mostrar(const Alertas::Alerta& alerta,
                                         const std::function<void()>& alCerrar) {
    cerrarAhora();
    QPointer<AlertaActiva> vivo(this);
    // Keeps this call's own dialog: a nested mostrar() closes it and points caja_ at a newer one
    // before this exec() returns.
    QPointer<QMessageBox> caja = Alertas::crear(alerta, pantalla_.data());
    caja_ = caja;
    if (alCerrar) QObject::connect(caja.data(), &QDialog::finished, this, [alCerrar] { alCerrar(); });
    caja->exec();
    // The screen, and with it the dialog, may have been destroyed while the dialog waited.
    if (!vivo || !caja) return {};
    const Alertas::Respuesta r = Alertas::respuesta(caja.data());
    // Also nulls caja_ if it still points to this dialog.
    delete caja.data();
    return r;
}
