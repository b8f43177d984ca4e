/*
 * Finds the default gateway, a DNS server and the computer's own IP address. obtenerDatosRed picks
 * the source by platform and hands its raw text to one of two parsers, leerIpconfig or
 * leerRutasYResolver, which work on text alone and so need no particular system. direccionIpLocal
 * stands apart and asks the name resolver. Values that are not found stay absent.
 */
#include "DatosRedUtil.h"

#include "util/Consola.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <climits>

namespace {

// Splits like the labelled "key : value" lines are read: trailing empty fields drop out.
QStringList partirSinVaciosFinales(const QString& texto, QChar separador) {
    // "DNS-Server :" splits into the label and an empty text; the empty one is dropped, and the
    // single part left tells leerIpconfig that the line has no value.
    QStringList partes = texto.split(separador);
    while (!partes.isEmpty() && partes.last().isEmpty()) partes.removeLast();
    return partes;
}

QString sinBlancos(QString texto) {
    static const QRegularExpression blancos(QStringLiteral("\\s"));
    return texto.remove(blancos);
}

QString leerArchivo(const QString& ruta) {
    QFile f(ruta);
    // An unreadable file counts as empty text, in which the parser simply finds nothing.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromLocal8Bit(f.readAll());
}

std::optional<QString> ipv4DesdeHexadecimal(const QString& hex) {
    bool ok = false;
    // The lowest byte is the first octet: "0100000A" gives 10, 0, 0 and 1. The length is checked
    // as well, because toUInt also accepts shorter text.
    const uint32_t valor = hex.toUInt(&ok, 16);
    if (!ok || hex.size() != 8) return std::nullopt;
    // The kernel writes the address in the machine's byte order, little-endian here.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(valor & 0xFF)
        .arg((valor >> 8) & 0xFF)
        .arg((valor >> 16) & 0xFF)
        .arg((valor >> 24) & 0xFF);
}

}  // namespace

DatosRedUtil::DatosRed DatosRedUtil::leerIpconfig(const QString& salida) {
    DatosRed datos;
    for (const QString& linea : salida.split(u'\n')) {
        const QString t = linea.trimmed();
        const bool esGateway = t.contains(QLatin1String("Standardgateway")) ||
                               t.contains(QLatin1String("Puerta de enlace predeterminada"));
        const bool esDns = t.contains(QLatin1String("Servidores DNS")) || t.contains(QLatin1String("DNS-Server"));
        if (!esGateway && !esDns) continue;
        const QStringList partes = partirSinVaciosFinales(t, u':');
        if (partes.size() < 2) {
            Consola::error(QStringLiteral("ipconfig: línea sin valor: \"%1\"").arg(t));
            break;
        }
        const QString valor = sinBlancos(partes.at(1));
        // Each match overwrites the one before, so with several adapters the last labelled value
        // stays.
        if (esGateway) datos.gateway = valor;
        if (esDns) datos.dns = valor;
    }
    return datos;
}

DatosRedUtil::DatosRed DatosRedUtil::leerRutasYResolver(const QString& tablaRutas, const QString& resolver) {
    static const QRegularExpression espacios(QStringLiteral("\\s+"));
    DatosRed datos;

    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the default route with the
    // lowest metric wins.
    constexpr uint32_t kRutaActiva = 0x1, kRutaGateway = 0x2;
    long mejorMetrica = LONG_MAX;
    const QStringList lineas = tablaRutas.split(u'\n');
    // Starts at 1 to pass over the heading line.
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const QStringList c = lineas.at(i).split(espacios, Qt::SkipEmptyParts);
        // A default route has an all-zero destination and mask. The size test comes first because
        // column 7 is read here.
        if (c.size() < 8 || c.at(1) != QLatin1String("00000000") || c.at(7) != QLatin1String("00000000")) continue;
        bool okFlags = false, okMetrica = false;
        const uint32_t flags = c.at(3).toUInt(&okFlags, 16);
        const long metrica = c.at(6).toLong(&okMetrica);
        // Flags are hexadecimal and the metric is decimal. Both bits are required: 0003 passes,
        // while 0001, an active route without a gateway, does not.
        if (!okFlags || !okMetrica || (flags & (kRutaActiva | kRutaGateway)) != (kRutaActiva | kRutaGateway)) continue;
        // On equal metrics the earlier line stays.
        if (metrica >= mejorMetrica) continue;
        if (auto ip = ipv4DesdeHexadecimal(c.at(2))) {
            datos.gateway = ip;
            // Recorded only once the address could be read, so an unreadable line cannot shut out
            // a later route with a higher metric.
            mejorMetrica = metrica;
        }
    }

    for (const QString& linea : resolver.split(u'\n')) {
        const QStringList c = linea.trimmed().split(espacios, Qt::SkipEmptyParts);
        // Comments and other keywords, such as "search", fail the test on the first word.
        if (c.size() >= 2 && c.at(0) == QLatin1String("nameserver")) {
            datos.dns = c.at(1);
            break;
        }
    }
    return datos;
}

DatosRedUtil::DatosRed DatosRedUtil::obtenerDatosRed() {
#ifdef Q_OS_WIN
    QProcess ipconfig;
    ipconfig.start(QStringLiteral("ipconfig"), {QStringLiteral("/all")});
    // Blocks the calling thread for up to 5 seconds to start and 10 more to finish.
    if (!ipconfig.waitForStarted(5000) || !ipconfig.waitForFinished(10000)) {
        Consola::error(QStringLiteral("No se pudo ejecutar ipconfig /all: %1").arg(ipconfig.errorString()));
        ipconfig.kill();
        return {};
    }
    return leerIpconfig(QString::fromLocal8Bit(ipconfig.readAllStandardOutput()));
#else
    return leerRutasYResolver(leerArchivo(QStringLiteral("/proc/net/route")),
                              leerArchivo(QStringLiteral("/etc/resolv.conf")));
#endif
}

std::optional<QString> DatosRedUtil::direccionIpLocal() {
    char nombre[256] = {};
    // One byte is held back so that the zeroed array still ends in a null when the name fills it.
    if (gethostname(nombre, sizeof(nombre) - 1) != 0) return std::nullopt;
    // IPv4 is tried first; the second pass, open to any family, runs only when the first gave no
    // address.
    for (int familia : {AF_INET, AF_UNSPEC}) {
        addrinfo pista{};
        pista.ai_family = familia;
        pista.ai_socktype = SOCK_STREAM;
        addrinfo* resultado = nullptr;
        if (getaddrinfo(nombre, nullptr, &pista, &resultado) != 0 || !resultado) continue;
        char texto[INET6_ADDRSTRLEN] = {};
        const void* direccion = nullptr;
        // Only the first entry of the result list is looked at.
        if (resultado->ai_family == AF_INET) {
            direccion = &reinterpret_cast<sockaddr_in*>(resultado->ai_addr)->sin_addr;
        } else if (resultado->ai_family == AF_INET6) {
            direccion = &reinterpret_cast<sockaddr_in6*>(resultado->ai_addr)->sin6_addr;
        }
        // The text is made before the list is freed, because `direccion` points into it.
        const bool ok = direccion && inet_ntop(resultado->ai_family, direccion, texto, sizeof(texto));
        freeaddrinfo(resultado);
        if (ok) return QString::fromLatin1(texto);
    }
    return std::nullopt;
}
