#pragma once

#include <QString>

// Names of the tests' temporary folders: "<program>-<pid>-XXXXXX" below the temporary path.
// The first call of a process removes the folders that processes no longer running left
// behind (a test program killed half-way never reaches its destructors).
namespace CarpetasPrueba {

QString plantilla();

}  // namespace CarpetasPrueba
