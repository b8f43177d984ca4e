#pragma once

#include <functional>

// The one way the program ends: closing the window, the exit operations and every fatal alert
// come here. The process ends with status 0 whatever threads are still running.
namespace Salida {

// Closes the fingerprint reader when asked, quits the toolkit and ends the process with status 0.
void terminar(bool cerrarLector);

// What happens once the reader is closed. By default the toolkit quits and the process ends;
// tests put a function here instead to observe the ending (it gets the exit status and
// whether the reader was closed) and keep their process and event loops. An empty function
// restores the default.
using FinProceso = std::function<void(int estado, bool lectorCerrado)>;
void fijarFinProceso(FinProceso fin);

}  // namespace Salida
