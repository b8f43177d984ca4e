/*
 * Builds the alerts of the configuration screens as Alertas::Alerta values. Four of the functions
 * only fill in a value, and the caller decides how to show it; confirmar also shows its question
 * and waits for the answer. The success, failure and rejected-field alerts share one helper that
 * gives them their single button.
 */
#include "AlertasConfiguracion.h"

namespace AlertasConfiguracion {

namespace {

// An empty cabecera is accepted: guardadoExitoso passes one and puts its whole message in
// contenido.
Alertas::Alerta conAceptar(Alertas::Tipo tipo, const QString& titulo, const QString& cabecera,
                           const QString& contenido) {
    Alertas::Alerta a;
    a.tipo = tipo;
    a.titulo = titulo;
    a.cabecera = cabecera;
    a.contenido = contenido;
    a.botones = {
        Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, QStringLiteral("botonAceptar")}};
    return a;
}

}  // namespace

Alertas::Alerta confirmarModificacion(const QString& contenido) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Confirmacion;
    a.titulo = QStringLiteral("Confirmar modificación");
    a.contenido = contenido;
    // These must stay standard buttons, because confirmar compares the answer with
    // QMessageBox::Yes.
    a.estandar = QMessageBox::Yes | QMessageBox::No;
    return a;
}

Alertas::Alerta guardadoExitoso() {
    return conAceptar(Alertas::Tipo::Informacion, QStringLiteral("Guardado exitoso"), QString(),
                      QStringLiteral("La información ingresada se guardó correctamente"));
}

Alertas::Alerta guardadoFallido() {
    return conAceptar(Alertas::Tipo::Error, QStringLiteral("Error de guardado"),
                      QStringLiteral("Ha ocurrido un error al intentar guardar la información."),
                      QStringLiteral("El programa debe cerrarse"));
}

Alertas::Alerta errorInformacion(const QString& cabecera) {
    return conAceptar(Alertas::Tipo::Error, QStringLiteral("Error de información"), cabecera,
                      QStringLiteral("Por favor intente nuevamente"));
}

bool confirmar(const QString& contenido, QWidget* padre) {
    return Alertas::mostrar(confirmarModificacion(contenido), padre).es(QMessageBox::Yes);
}

}  // namespace AlertasConfiguracion
