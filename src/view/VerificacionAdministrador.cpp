/*
 * Decides whether a typed code and password belong to an administrator: the code becomes a number,
 * the caller's look-up is asked once for that employee, and the typed values are compared with
 * what it returns. The first test that fails fixes the result, which can then be turned into the
 * text to show.
 */
#include "VerificacionAdministrador.h"

#include "CampoNumerico.h"

namespace VerificacionAdministrador {

Resultado verificar(const QString& codigo, const QString& clave, const Busqueda& buscar) {
    if (codigo.isEmpty() || codigo.size() > 10 || !CampoNumerico::sonDigitos(codigo))
        return Resultado::NoRegistrado;
    bool ok = false;
    // Ten digits can exceed 32 bits: "9999999999" passes the test above but leaves ok false, so
    // the look-up never gets a wrong number.
    const int32_t numero = codigo.toInt(&ok, 10);
    if (!ok) return Resultado::NoRegistrado;
    const std::optional<DatosEmpleado> empleado = buscar(numero);
    if (!empleado) return Resultado::NoRegistrado;
    // Tested before the password, so a non-administrator gets this result whatever password was
    // typed.
    if (!empleado->administradorReloj) return Resultado::NoAdministrador;
    // A code typed with leading zeros names the same employee but is not accepted.
    if (codigo != QString::number(empleado->codigo) || !empleado->usaClave ||
        !empleado->claveRegistro || clave != *empleado->claveRegistro)
        return Resultado::ClaveIncorrecta;
    return Resultado::Aceptado;
}

QString mensaje(Resultado resultado) {
    switch (resultado) {
        case Resultado::NoRegistrado:
            return QStringLiteral("El código y contraseña ingresados no corresponden a los de un empleado registrado");
        case Resultado::ClaveIncorrecta:
            return QStringLiteral("La contraseña ingresada es incorrecta");
        case Resultado::NoAdministrador:
            return QStringLiteral("El código de empleado ingresado no corresponde al de un administrador");
        case Resultado::Aceptado:
            break;
    }
    return {};
}

}  // namespace VerificacionAdministrador
