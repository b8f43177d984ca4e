#pragma once

#include <functional>

class QObject;

// The one way the program ends: closing the window, the exit operations, every fatal alert
// and the signals that ask a program to stop come here. The process ends with the status of
// its cause whatever threads are still running.
namespace Salida {

// The exit status of each way the program ends: 0 a normal end, one status per fatal alert,
// so that a script or supervisor can tell a failure from a clean end and see which one it was.
enum class Causa : int {
    Normal = 0,               // the window was closed, "Salir" was chosen, or a stop signal came
    TerminalEnEjecucion = 2,  // "Terminal en ejecución": another terminal runs in the folder
    ErrorLectura = 3,         // "Error de lectura": the database could not be opened
    ErrorInstalacion = 4,     // "Error de instalación": the reader library does not load
    ErrorEscritura = 5,       // "Error de escritura": start-up could not read or send its data
    ErrorBaseDatos = 6,       // "Error Base de datos": a periodic upload could not read its data
    ErrorGuardado = 7,        // "Error de guardado": a setting could not be saved
};

// Closes the fingerprint reader when asked and ends the process with the status of `causa`.
// The toolkit is not asked to quit first: quitting closes the window, and its close is an end of
// its own. The first end wins: one asked while the program ends changes nothing. A normal end
// asked while a fatal alert is on view (see anunciar) ends as that alert does.
void terminar(bool cerrarLector, Causa causa = Causa::Normal);

// A fatal alert of `causa` is on view: until it is answered, any end (a stop signal, for one)
// is that alert's end, never a clean one.
void anunciar(bool cerrarLector, Causa causa);

// While `contexto` lives, SIGTERM, SIGINT and SIGHUP do not kill the program: each runs
// `alRecibir` on the GUI thread from its event loop (never inside the signal handler). Once
// the program ends, further signals change nothing. Call on the GUI thread.
void atenderSenales(QObject* contexto, std::function<void()> alRecibir);

// What happens once the reader is closed. By default the process ends; tests put a function
// here instead to observe the ending (it gets the exit status and whether the reader was
// closed) and keep their process and event loops. An empty function restores the default.
using FinProceso = std::function<void(int estado, bool lectorCerrado)>;
void fijarFinProceso(FinProceso fin);

}  // namespace Salida
