#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "Pasos.h"

// Answers the real modal dialogs of a GUI test. Answers are queued before the action that
// opens the dialog (a click whose handler waits inside the dialog); each answers the next
// modal dialog that appears, in order, whatever opened it: also a dialog opened inside the
// nested event loop of an earlier answer. The test then waits with esperar().
//
// An answer must never block (no waiting inside it): to do several things over time from a
// dialog, queue them on a Pasos script. A modal dialog that stays open without an answer for
// longer than the limit fails the test and is given up, so no test can hang inside a dialog.
class ConductorDialogos : public QObject {
public:
    // What a dialog showed when it was answered.
    struct Visto {
        QString titulo;
        QString cabecera;   // a message box's main text
        QString contenido;  // its informative text
        QStringList botones;
        QMessageBox::Icon icono = QMessageBox::NoIcon;
        bool iconoVentana = false;
        bool modal = false;
    };

    using Accion = std::function<void(QWidget* dialogo)>;

    static constexpr int kLimitePorDefectoMs = 20000;

    explicit ConductorDialogos(QObject* parent = nullptr);
    ~ConductorDialogos() override;

    // Runs `accion` on the next dialog; the action must close it, at once or through a
    // Pasos script, or the dialog is given up after the limit.
    void alAparecer(Accion accion);
    // Standard buttons by what they are, own buttons by object name or shown text.
    void pulsar(QMessageBox::StandardButton boton);
    void pulsarRol(QMessageBox::ButtonRole rol);
    void pulsarNombre(const QString& nombre);
    void pulsarTexto(const QString& texto);
    // A close request on the dialog's window (its title bar's close button).
    void cerrarVentana();

    // The script that answers use for what they do over time; esperar() waits for it too.
    Pasos& pasos() { return guion; }

    // Waits until every queued answer has been given and has run and the script has ended;
    // on time-out fails the test with what is still waiting and returns false.
    bool esperar(int ms = 10000);
    int pendientes() const { return acciones.size(); }
    const QList<Visto>& vistos() const { return registro; }
    // How long a modal dialog may stay on top of the others without being closed.
    void setLimiteMs(int ms) { limiteMs = ms; }

    // Closes every modal dialog still open (the tests' TearDown).
    static void cerrarModalesRestantes();
    // The texts of a dialog's buttons without their mnemonic marks.
    static QString sinMnemonico(const QString& texto);

private:
    void revisar();
    void vigilar(QWidget* dialogo);
    static Visto describir(QWidget* dialogo);

    QTimer sondeo;
    Pasos guion;
    QList<Accion> acciones;
    int enCola = 0;      // answers posted, not started yet
    int ejecutando = 0;  // answers running (nested when one opens a dialog)
    QList<QPointer<QWidget>> atendidos;
    QList<Visto> registro;
    QPointer<QWidget> superior;
    QElapsedTimer superiorDesde;
    int limiteMs = kLimitePorDefectoMs;
};
