#pragma once

#include <chrono>

class EnlaceServidor;
class Espera;

// Poll and execute the server's commands, one cycle per pause, until a poll brings none.
// Polls that keep failing (an error page, a poll without reply) end the cycles after three
// in a row, so the terminal never hangs here; the next synchronisation tries again. A server
// found gone ends them at once, without a further poll or pause. A command served again in
// the same round does not count (the client neither runs nor queues it twice).
namespace CiclosComandos {

inline constexpr int kFallosSeguidosMaximos = 3;

// false when the loop was told to stop during a pause.
bool ejecutar(EnlaceServidor& enlace, Espera& espera, std::chrono::milliseconds pausa);

}  // namespace CiclosComandos
