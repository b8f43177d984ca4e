#pragma once

#include <chrono>

class EnlaceServidor;
class Espera;
class PlazoComandos;

// Poll and execute the server's commands, one cycle per pause, until a poll brings none to
// run. Polls that keep failing (an error page, a poll without reply) end the cycles after three
// in a row, so the terminal never hangs here; the next synchronisation tries again. So does
// the third cycle in which a request got no complete reply: a server that never answers its
// command replies while it serves new commands does not keep one round going for ever. A
// round ended by a request without reply ends them at once, without a further poll or pause.
// A round spends at most `plazo` on commands: once it is spent no cycle, poll or command starts
// (nor a command's own sending of clockings), and what the round did not reach runs first in
// the next one, so a server that serves a new command on every poll holds neither the
// start-up nor a round. A command served again does not count (it ran already: the client
// only answers it again).
namespace CiclosComandos {

inline constexpr int kFallosSeguidosMaximos = 3;
inline constexpr int kCiclosSinRespuestaMaximos = 3;

// false when the loop was told to stop during a pause.
bool ejecutar(EnlaceServidor& enlace, Espera& espera, std::chrono::milliseconds pausa,
              const PlazoComandos& plazo);
// With commands starting for `presupuesto` from now, each request lasting the link's time-out
// at the most: a periodic round.
bool ejecutar(EnlaceServidor& enlace, Espera& espera, std::chrono::milliseconds pausa,
              std::chrono::milliseconds presupuesto);

}  // namespace CiclosComandos
