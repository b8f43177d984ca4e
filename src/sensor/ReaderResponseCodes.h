#pragma once

#include <cstdint>

#include "lector_huellas.h"

// Result codes of the reader library.
class ReaderResponseCodes {
public:
    static constexpr int32_t OK = LHD_OK;
    static constexpr int32_t ERROR_GENERAL = LHD_ERR_FAILED;
    static constexpr int32_t ERROR_NO_INICIADO = LHD_ERR_NOT_INITIALIZED;
    static constexpr int32_t ERROR_PARAMETRO = LHD_ERR_INVALID_PARAM;
    static constexpr int32_t ERROR_NO_SOPORTADO = LHD_ERR_NOT_SUPPORTED;
    // Also a Base64 text that does not decode.
    static constexpr int32_t ERROR_PLANTILLA_INVALIDA = LHD_ERR_INVALID_TEMPLATE;
    static constexpr int32_t ERROR_DISPOSITIVO = LHD_ERR_INVALID_DEVICE;
    // Also what every cache operation of the front end reports while no cache is open.
    static constexpr int32_t ERROR_CACHE = LHD_ERR_INVALID_CACHE;
    static constexpr int32_t SIN_HUELLA = LHD_ERR_NO_FINGER;
    static constexpr int32_t ERROR_CAPTURA = LHD_ERR_BAD_CAPTURE;
    static constexpr int32_t ERROR_FUSION = LHD_ERR_MERGE_FAILED;
    static constexpr int32_t SIN_COINCIDENCIA = LHD_ERR_NO_MATCH;
    static constexpr int32_t ERROR_BUFFER = LHD_ERR_BUFFER_TOO_SMALL;
};
