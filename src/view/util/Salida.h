#pragma once

#include <functional>

// The one way the program ends: closing the window, the exit operations and every fatal alert
// come here. The process ends with the status of its cause whatever threads are still running.
namespace Salida {

// The exit status of each way the program ends: 0 a normal end, one status per fatal alert,
// so that a script or supervisor can tell a failure from a clean end and see which one it was.
enum class Causa : int {
    Normal = 0,               // the window was closed, or "Salir" was chosen
    TerminalEnEjecucion = 2,  // "Terminal en ejecución": another terminal runs in the folder
    ErrorLectura = 3,         // "Error de lectura": the database could not be opened
    ErrorInstalacion = 4,     // "Error de instalación": the reader library does not load
    ErrorEscritura = 5,       // "Error de escritura": start-up could not read or send its data
    ErrorBaseDatos = 6,       // "Error Base de datos": a periodic upload could not read its data
    ErrorGuardado = 7,        // "Error de guardado": a setting could not be saved
};

// Closes the fingerprint reader when asked, quits the toolkit and ends the process with the
// status of `causa`.
void terminar(bool cerrarLector, Causa causa = Causa::Normal);

// What happens once the reader is closed. By default the toolkit quits and the process ends;
// tests put a function here instead to observe the ending (it gets the exit status and
// whether the reader was closed) and keep their process and event loops. An empty function
// restores the default.
using FinProceso = std::function<void(int estado, bool lectorCerrado)>;
void fijarFinProceso(FinProceso fin);

}  // namespace Salida
