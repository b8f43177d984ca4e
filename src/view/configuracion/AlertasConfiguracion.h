#pragma once

#include "util/Alertas.h"

#include <QString>

// The alerts the configuration screens share. Their "Aceptar" has the cancel role, so closing
// the alert's window counts as pressing it.
namespace AlertasConfiguracion {

// "Confirmar modificación" without header, with the toolkit's Yes and No buttons.
Alertas::Alerta confirmarModificacion(const QString& contenido);

// "Guardado exitoso": the change is stored.
Alertas::Alerta guardadoExitoso();

// "Error de guardado": fatal; once answered the program ends, closing the reader first.
Alertas::Alerta guardadoFallido();

// "Error de información" of a rejected field, with the header that names the field.
Alertas::Alerta errorInformacion(const QString& cabecera);

// Asks the confirmation; true only for Yes.
bool confirmar(const QString& contenido, QWidget* padre);

}  // namespace AlertasConfiguracion
