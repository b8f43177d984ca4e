#pragma once

#include "FS.h"

#include <QString>

#include <map>
#include <string>

// A reader front end for screen tests: the simulated device built here, presses through the
// test's spool folder, and none of the program's pauses.
namespace LectorPrueba {

inline QString rutaBiblioteca() {
    return qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/lib/libfpreader.so");
}

inline FS::Opciones opciones(const QString& spool, bool sinDispositivo = false) {
    FS::Opciones o;
    o.rutaBiblioteca = rutaBiblioteca();
    o.ajustesLector = std::map<std::string, std::string>{{"spool", spool.toStdString()},
                                                         {"noDevice", sinDispositivo ? "1" : "0"},
                                                         {"readFailureEvery", "0"}};
    o.sondeoMs = 2;
    o.pausaCierreMs = 0;
    o.pausaPatron = [](int32_t) {};
    return o;
}

}  // namespace LectorPrueba
