#pragma once

#include <cstdint>

// Return codes the terminal reports to the attendance server on iclock/devicecmd.
class StatusReturnCodes {
public:
    static constexpr int32_t OK = 0;
    static constexpr int32_t ERROR_DATOS_RESTANTES = -3;        // data remains, or the database failed
    static constexpr int32_t ERROR_EMPLEADO_INEXISTENTE = -10;  // no employee with that code
    static constexpr int32_t ERROR_TEMPLATE_INVALIDO = -12;     // the template cannot be decoded
    static constexpr int32_t ERROR_COMANDO_DESCONOCIDO = -1002;
    static constexpr int32_t ERROR_BUSQUEDA_EMPLEADO = -1004;   // the look-up of the employee failed
};
