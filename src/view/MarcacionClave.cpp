/*
 * Decides whether a typed code and password are accepted, for any employee or for an administrator
 * only. Both checks first turn the code into an employee through the caller's look-up and then
 * compare the password; the administrator check puts the role test in between. The first failed
 * test gives the result, and mensaje turns that result into the text to show.
 */
#include "MarcacionClave.h"

#include "CampoNumerico.h"

namespace MarcacionClave {

namespace {
std::shared_ptr<Empleado> buscarRegistrado(const QString& codigo, const Busqueda& buscar, int largoMaximo) {
    // The digit test comes first because toInt would also take signs and surrounding spaces.
    // Digits alone can still overflow: 3000000000 passes it, but toInt then clears ok.
    if (codigo.isEmpty() || codigo.size() > largoMaximo || !CampoNumerico::sonDigitos(codigo)) return {};
    bool ok = false;
    const int32_t numero = codigo.toInt(&ok, 10);
    if (!ok) return {};
    std::shared_ptr<Empleado> empleado = buscar(numero);
    // A failed read and a code that nobody has end alike, as NoRegistrado.
    if (!empleado || !empleado->getIdEmpleado()) return {};
    return empleado;
}

// A code typed with leading zeros names the same employee but is not accepted, and an
// employee without a password never passes.
bool claveCorrecta(const QString& codigo, const QString& clave, const Empleado& empleado) {
    const std::optional<QString> guardada = empleado.getClaveRegistro();
    // The typed text is compared with the number written back: "007" finds employee 7, but "7"
    // differs from "007", so the result is ClaveIncorrecta.
    return codigo == QString::number(empleado.getCodigo()) && empleado.isUsaClave() && guardada &&
           clave == *guardada;
}
}  // namespace

Verificado verificarEmpleado(const QString& codigo, const QString& clave, const Busqueda& buscar,
                             int largoMaximo) {
    std::shared_ptr<Empleado> empleado = buscarRegistrado(codigo, buscar, largoMaximo);
    if (!empleado) return {Resultado::NoRegistrado, {}};
    if (!claveCorrecta(codigo, clave, *empleado)) return {Resultado::ClaveIncorrecta, {}};
    return {Resultado::Aceptado, std::move(empleado)};
}

Verificado verificarAdministrador(const QString& codigo, const QString& clave, const Busqueda& buscar,
                                  int largoMaximo) {
    std::shared_ptr<Empleado> empleado = buscarRegistrado(codigo, buscar, largoMaximo);
    if (!empleado) return {Resultado::NoRegistrado, {}};
    // The role is tested before the password, so a non-administrator gets NoAdministrador whatever
    // password was typed.
    if (!empleado->isAdministradorReloj()) return {Resultado::NoAdministrador, {}};
    if (!claveCorrecta(codigo, clave, *empleado)) return {Resultado::ClaveIncorrecta, {}};
    return {Resultado::Aceptado, std::move(empleado)};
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

}  // namespace MarcacionClave
