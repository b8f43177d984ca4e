/*
 * Joins an employee's first and last names into one text.
 */
#include "bean/Empleado.h"

#include "bean/HuellaDigital.h"

QString Empleado::getNombreCompleto() {
    // The change outlasts the call: getNombres() then returns an empty text, not nullopt.
    if (!m_nombres) m_nombres = QString();
    if (!m_apellidos) m_apellidos = QString();
    return *m_nombres + QLatin1Char(' ') + *m_apellidos;
}

QString Empleado::toString() const {
    return m_nombres.value_or(QString()) + QLatin1Char(' ') + m_apellidos.value_or(QString());
}
