#pragma once

#include <QDateTime>
#include <functional>

// The one source of the computer's "now". Tests replace it to run at a chosen time.
namespace Reloj {
QDateTime ahora();
// An empty function restores the computer's clock.
void fijarFuente(std::function<QDateTime()> fuente);
}  // namespace Reloj
