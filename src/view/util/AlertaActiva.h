#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "util/Alertas.h"

class QWidget;

// The one current dialog of a screen that keeps one: showing a new dialog first closes the
// current one and then makes the new one current. The screen's other threads may close it or
// rewrite its content text; the change itself always runs on the GUI thread.
class AlertaActiva : public QObject {
public:
    // Dialogs are children of `pantalla` and go with it. Not a child itself: screens hold it
    // as a member. Lives on the GUI thread.
    explicit AlertaActiva(QWidget* pantalla);

    // The current dialog; null once it has been answered (GUI thread).
    QMessageBox* get() const { return caja_.data(); }
    bool isMostrando() const;

    // Closes the current dialog if it is showing, as if its window were closed. Any thread.
    void cerrar();
    // Replaces the content text of the current dialog if it is showing. Any thread.
    void setContenido(const QString& texto);

    // GUI thread: closes the current dialog, shows this one modally as the current dialog and
    // waits for its answer. `alCerrar` runs the moment the dialog closes, before any work
    // posted meanwhile. The answer is empty when the screen went away meanwhile.
    Alertas::Respuesta mostrar(const Alertas::Alerta& alerta, const std::function<void()>& alCerrar = {});

private:
    void cerrarAhora();

    QPointer<QWidget> pantalla_;
    QPointer<QMessageBox> caja_;
};
