/*
 * Trims a server address and port and checks them, returning the cleaned values together with the
 * first problem found.
 */
#include "RevisionServidor.h"

namespace RevisionServidor {

Revision revisar(const QString& direccion, const QString& puerto) {
    Revision r;
    r.direccion = direccion.trimmed();
    r.puerto = puerto.trimmed();
    if (r.direccion.isEmpty()) {
        r.resultado = Resultado::DireccionInvalida;
    } else if (r.direccion.size() > kLargoMaximoDireccion) {
        r.resultado = Resultado::DireccionMuyLarga;
    } else {
        // The default port is filled in only once the address has passed; with a rejected address
        // an empty port stays empty.
        if (r.puerto.isEmpty()) r.puerto = QString::fromLatin1(kPuertoPorDefecto);
        bool numero = false;
        const int valor = r.puerto.toInt(&numero, 10);
        if (r.puerto.size() > kLargoMaximoPuerto || !numero || valor < kPuertoMinimo || valor > kPuertoMaximo)
            r.resultado = Resultado::PuertoInvalido;
    }
    return r;
}

}  // namespace RevisionServidor
