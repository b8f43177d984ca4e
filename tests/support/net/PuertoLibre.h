#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace puertos_detalle {
// A TCP socket bound to an ephemeral port of the loopback address; -1 when none could be had.
inline int enlazar(int* puerto) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof(direccion);
    if (bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        close(s);
        return -1;
    }
    *puerto = ntohs(direccion.sin_port);
    return s;
}
}  // namespace puertos_detalle

// A port of the loopback address that was free a moment ago (0 when none could be had). Another
// program may take it before the caller binds it.
inline int puertoLibre() {
    int puerto = 0;
    const int s = puertos_detalle::enlazar(&puerto);
    if (s < 0) return 0;
    close(s);
    return puerto;
}

// A loopback port where nothing listens, for as long as the object lives: a connection to it is
// refused at once. The port stays bound, so no other test's server (in this process or any
// other) can be given it and receive what was meant for a dead one.
class PuertoCerrado {
public:
    PuertoCerrado() : socket_(puertos_detalle::enlazar(&puerto_)) {}
    ~PuertoCerrado() {
        if (socket_ >= 0) close(socket_);
    }
    PuertoCerrado(const PuertoCerrado&) = delete;
    PuertoCerrado& operator=(const PuertoCerrado&) = delete;

    // 0 when no port could be had.
    int puerto() const { return socket_ >= 0 ? puerto_ : 0; }

private:
    int puerto_ = 0;
    int socket_ = -1;
};
