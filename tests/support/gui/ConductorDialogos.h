#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the real modal dialogs of a GUI test. Answers are queued before the action that
// opens the dialog (a click whose handler waits inside the dialog); each answers the next
// modal dialog that appears, in order. The test then waits with esperar().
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

    explicit ConductorDialogos(QObject* parent = nullptr);
    ~ConductorDialogos() override;

    // Runs `accion` on the next dialog; the action must close it (or the test hangs until
    // the dialog is given up after the time-out).
    void alAparecer(Accion accion);
    // Standard buttons by what they are, own buttons by object name or shown text.
    void pulsar(QMessageBox::StandardButton boton);
    void pulsarRol(QMessageBox::ButtonRole rol);
    void pulsarNombre(const QString& nombre);
    void pulsarTexto(const QString& texto);
    // A close request on the dialog's window (its title bar's close button).
    void cerrarVentana();

    // Waits until every queued answer has been given; false on time-out.
    bool esperar(int ms = 5000);
    int pendientes() const { return acciones.size(); }
    const QList<Visto>& vistos() const { return registro; }

    // Closes every modal dialog still open (the tests' TearDown).
    static void cerrarModalesRestantes();
    // The texts of a dialog's buttons without their mnemonic marks.
    static QString sinMnemonico(const QString& texto);

private:
    void revisar();
    static Visto describir(QWidget* dialogo);

    QTimer sondeo;
    QList<Accion> acciones;
    QList<QPointer<QWidget>> atendidos;
    QList<Visto> registro;
};
