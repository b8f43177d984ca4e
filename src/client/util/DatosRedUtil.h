#pragma once

#include <QString>
#include <optional>

// The network data the terminal reports in its INFO_PC reply.
class DatosRedUtil {
public:
    struct DatosRed {
        std::optional<QString> gateway;
        std::optional<QString> dns;
    };

    // Reads the output of "ipconfig /all" (German or Spanish labels). A labelled line without a
    // value ends the reading; what was found before it is kept and the failure is printed.
    static DatosRed leerIpconfig(const QString& salida);

    // The same two values from a Linux routing table (/proc/net/route) and resolver
    // configuration (/etc/resolv.conf): the default gateway and the first name server.
    static DatosRed leerRutasYResolver(const QString& tablaRutas, const QString& resolver);

    // This computer's values: "ipconfig /all" on Windows, the two files elsewhere.
    static DatosRed obtenerDatosRed();

    // The address under which the computer's own host name resolves; absent when it does not.
    static std::optional<QString> direccionIpLocal();
};
