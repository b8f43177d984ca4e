#pragma once

#include <QString>

// The checks of a server address and port typed at start-up and in the server settings.
namespace RevisionServidor {

enum class Resultado { Valido, DireccionInvalida, DireccionMuyLarga, PuertoInvalido };

struct Revision {
    Resultado resultado = Resultado::Valido;
    QString direccion;  // without surrounding blanks
    QString puerto;     // without surrounding blanks; "443" when none was typed
};

inline constexpr int kLargoMaximoDireccion = 99;
inline constexpr int kLargoMaximoPuerto = 5;
// A port outside this range reaches no server: it is refused like one that is too long.
inline constexpr int kPuertoMinimo = 1;
inline constexpr int kPuertoMaximo = 65535;
inline constexpr const char* kPuertoPorDefecto = "443";

Revision revisar(const QString& direccion, const QString& puerto);

}  // namespace RevisionServidor
