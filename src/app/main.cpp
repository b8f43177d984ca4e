/*
 * Prepares the Qt application, then starts MainApp with signal handling before the event loop.
 */
#include "MainApp.h"
#include "util/Entorno.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    Entorno::prepararAplicacion();
    MainApp mainApp;
    mainApp.atenderSenales();
    mainApp.start();
    return aplicacion.exec();
}
