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

// Codes have at most 8 digits.
inline constexpr int kLargoMaximoCodigo = 8;

Verificado verificarEmpleado(const QString& codigo, const QString& clave, const Busqueda& buscar);
Verificado verificarAdministrador(const QString& codigo, const QString& clave, const Busqueda& buscar);

// The text of a rejection; empty for Aceptado.
QString mensaje(Resultado resultado);

}  // namespace MarcacionClave
