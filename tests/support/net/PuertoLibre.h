#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port of the loopback address that was free a moment ago (0 when none could be had). Another
// program may take it before the caller binds it.
inline int puertoLibre() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof(direccion);
    int puerto = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo) == 0) {
        puerto = ntohs(direccion.sin_port);
    }
    close(s);
    return puerto;
}
