#pragma once

#include <QString>

// Technical failures go to the console's error stream; there is no log file.
namespace Consola {
void error(const QString& texto);
void info(const QString& texto);
}  // namespace Consola
