#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The code-and-password check of an administrator. It knows nothing of the database: the
// caller passes a look-up that gives the employee of a code.
namespace VerificacionAdministrador {

// What the look-up tells of the employee with a code; nothing when the read failed or no
// employee has that code.
struct DatosEmpleado {
    int32_t codigo = 0;
    bool administradorReloj = false;
    bool usaClave = false;
    std::optional<QString> claveRegistro;  // none never matches
};

enum class Resultado { Aceptado, NoRegistrado, ClaveIncorrecta, NoAdministrador };

using Busqueda = std::function<std::optional<DatosEmpleado>(int32_t codigo)>;

Resultado verificar(const QString& codigo, const QString& clave, const Busqueda& buscar);

// The text shown for a rejection; empty for Aceptado.
QString mensaje(Resultado resultado);

}  // namespace VerificacionAdministrador
