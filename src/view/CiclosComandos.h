#pragma once

#include <chrono>

class EnlaceServidor;
class Espera;

// Poll and execute the server's commands, one cycle per pause, until a poll brings none.
// Polls that keep failing (an error page, a poll without reply) end the cycles after three
// in a row, so the terminal never hangs here; the next synchronisation tries again. So does
// the third cycle in which a request got no complete reply: a server that never answers its
// command replies while it serves new commands does not keep one round going for ever. A
// round ended by a request without reply ends them at once, without a further poll or pause.
// A command served again in the same round does not count (the client neither runs nor
// queues it twice).
namespace CiclosComandos {

inline constexpr int kFallosSeguidosMaximos = 3;
inline constexpr int kCiclosSinRespuestaMaximos = 3;

// false when the loop was told to stop during a pause.
bool ejecutar(EnlaceServidor& enlace, Espera& espera, std::chrono::milliseconds pausa);

}  // namespace CiclosComandos
