#pragma once

#include <cstdint>

// States of the reader as FS::iniciarFS reports them.
class EstadoSensorCodes {
public:
    static constexpr int32_t INICIADO = 0;
    // It was open, so it was closed instead.
    static constexpr int32_t CERRADO = 1;
    static constexpr int32_t ERROR_INICIO = 2;
    static constexpr int32_t ERROR_CANTIDAD_DISPOSITIVOS = 3;
    // No reader attached (or it gave no usable image size).
    static constexpr int32_t ERROR_ABRIR_DISPOSITIVO = 4;
    static constexpr int32_t ERROR_CACHE = 5;
};
