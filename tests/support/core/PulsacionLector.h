#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "BibliotecaLector.h"
#include "CarpetasPrueba.h"
#include "SpoolPrueba.h"

// Templates of presses on the simulated reader, read straight from the reader library, for
// programs that have the reader front end. No reader of theirs may be open meanwhile: the library
// drives one device.
namespace PulsacionLector {

// One template per finger named, in order; fewer when the library does not load or a press is
// not read.
inline std::vector<QByteArray> plantillas(const std::vector<std::string>& dedos) {
    static const std::shared_ptr<BibliotecaLector> lib =
        BibliotecaLector::cargar(BibliotecaLector::rutaPorDefecto(), nullptr);
    std::vector<QByteArray> r;
    if (!lib) return r;
    QTemporaryDir spool{CarpetasPrueba::plantilla()};
    lib->Configure("spool", QFile::encodeName(spool.path()).constData());
    lib->Configure("noDevice", "0");
    lib->Configure("readFailureEvery", "0");
    lib->Init();
    const int64_t d = lib->OpenDevice(0);
    int32_t ancho = 0, alto = 0, tam[1] = {4};
    lib->GetParameters(d, LHD_PARAM_IMAGE_WIDTH, reinterpret_cast<uint8_t*>(&ancho), tam);
    tam[0] = 4;
    lib->GetParameters(d, LHD_PARAM_IMAGE_HEIGHT, reinterpret_cast<uint8_t*>(&alto), tam);
    std::vector<uint8_t> imagen(static_cast<size_t>(ancho) * static_cast<size_t>(alto));
    for (const std::string& dedo : dedos) {
        // Pressed once the reader is open: a press made before it opened is never read.
        if (!SpoolPrueba::pulsar(spool.path(), dedo)) break;
        std::vector<uint8_t> plantilla(LHD_TEMPLATE_MAX);
        int32_t largo[1] = {LHD_TEMPLATE_MAX};
        if (lib->AcquireFingerprint(d, imagen.data(), plantilla.data(), largo) != 0) break;
        r.emplace_back(reinterpret_cast<const char*>(plantilla.data()), largo[0]);
    }
    lib->CloseDevice(d);
    lib->Configure("spool", nullptr);
    return r;
}

}  // namespace PulsacionLector
