#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "bean/Empleado.h"

// The code-and-password checks of the clocking screen: the password clocking of any employee
// and the administrator's way into the menu. The look-up gives the employee of a code (a
// fresh one without id when none has it, nothing when the read failed).
namespace MarcacionClave {

enum class Resultado { Aceptado, NoRegistrado, ClaveIncorrecta, NoAdministrador };

using Busqueda = std::function<std::shared_ptr<Empleado>(int32_t codigo)>;

struct Verificado {
    Resultado resultado = Resultado::NoRegistrado;
    std::shared_ptr<Empleado> empleado;  // set when accepted
};

// The clocking screen takes codes of at most 8 characters; each screen passes its own limit.
inline constexpr int kLargoMaximoCodigo = 8;

// A code longer than `largoMaximo` characters is refused before any look-up.
Verificado verificarEmpleado(const QString& codigo, const QString& clave, const Busqueda& buscar,
                             int largoMaximo);
Verificado verificarAdministrador(const QString& codigo, const QString& clave, const Busqueda& buscar,
                                  int largoMaximo);

// The text of a rejection; empty for Aceptado.
QString mensaje(Resultado resultado);

}  // namespace MarcacionClave
