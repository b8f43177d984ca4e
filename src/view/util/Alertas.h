#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include "util/Salida.h"

// Every alert of the program is built here, so all of them look and answer alike: a kind,
// a title, a header, a content text, the window icon and the buttons. Buttons the program
// labels itself carry Spanish texts and, unless said otherwise, the cancel role (closing the
// alert's window counts as pressing them). Standard buttons keep the toolkit's own labels.
namespace Alertas {

enum class Tipo { Ninguno, Informacion, Advertencia, Error, Confirmacion };

struct Boton {
    QString texto;
    QMessageBox::ButtonRole rol = QMessageBox::RejectRole;
    // Object name of the button; empty gives one derived from the text.
    QString nombre = {};
    // The button ends the program or discards work: it is never the default one, and the first
    // button of the list that is not so takes the focus.
    bool peligroso = false;
};

struct Alerta {
    Tipo tipo = Tipo::Informacion;
    QString titulo;
    QString cabecera;   // empty: no header
    QString contenido;  // empty: no content
    QList<Boton> botones;
    QMessageBox::StandardButtons estandar = QMessageBox::NoButton;
    // A screen whose contents stay readable under the alert: it stands below them, or above
    // them, where it would cover them centred.
    QWidget* despejar = nullptr;
};

// The answer to an alert: the index in `botones` of the own button pressed (-1 for none) or
// the standard button pressed (NoButton for none).
struct Respuesta {
    int propio = -1;
    QMessageBox::StandardButton estandar = QMessageBox::NoButton;
    bool es(int indice) const { return propio == indice; }
    bool es(QMessageBox::StandardButton boton) const { return estandar == boton; }
};

// The icon of every window: mvr/Marvistelo.png below the working directory; none when the
// file is missing or unreadable.
QIcon iconoVentana();

// How wide an alert is: at least kAnchoMinimo, at least its title with the title bar's icon and
// buttons (kMarcoTitulo beside the title's text in the title bar's bold font), and at least its
// longest line, so that the line breaks of its texts are the only ones; a line longer than
// kAnchoMaximoLinea wraps at that width. The width is fixed from the texts it is built with,
// so it stays while its content text is rewritten.
inline constexpr int kAnchoMinimo = 360;
inline constexpr int kAnchoMaximoLinea = 600;
inline constexpr int kMarcoTitulo = 160;

// Builds the alert, modal to the whole application, without showing it. Without own or
// standard buttons it gets the toolkit's OK (a confirmation: OK and Cancel). The caller owns it.
// Blanks at the start of a line of its texts are not shown. It opens centred on the window of
// `padre` (without one: on the main window, or on the screen when there is none yet), clear of
// the contents of `despejar`, and keeps that place while that window is moved, as a window
// manager does once it places the window.
QMessageBox* crear(const Alerta& alerta, QWidget* padre = nullptr);

// Shows the alert and waits for the answer.
Respuesta mostrar(const Alerta& alerta, QWidget* padre = nullptr);

// The answer given to an alert built with `crear` once it has been closed.
Respuesta respuesta(const QMessageBox* caja);

// Closes a showing alert whatever buttons it has, as if its window were closed.
void cerrar(QMessageBox* caja);

// Closes the alert after `ms` milliseconds unless it has been closed before.
void cerrarDespues(QMessageBox* caja, int ms);

// An alert whose texts end "El programa debe cerrarse": once answered the program ends with
// the status of `causa`, closing the fingerprint reader first when asked.
void mostrarFatal(const Alerta& alerta, Salida::Causa causa, bool cerrarLector, QWidget* padre = nullptr);

// The fatal alert shown when the local database cannot be read.
Alerta errorBaseDatos();

// The fatal alert of a terminal started where another one is running (`carpeta`).
Alerta terminalEnEjecucion(const QString& carpeta);
// Its words for the console.
QString textoTerminalEnEjecucion(const QString& carpeta);

// A read of the local database failed while the program goes on: what was on view stays and
// the action can be tried again.
Alerta errorLectura();

}  // namespace Alertas
