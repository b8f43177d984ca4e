/*
 * Checks how a gateway and a DNS server are picked out of text: ipconfig output in Spanish,
 * English and German, then a Linux route table with its resolver file. The samples are passed in
 * as strings and the results come back as optionals, so a label that gave nothing is told apart
 * from a value that is blank. The last test alone asks for the address of the machine it runs on,
 * so its outcome depends on that machine.
 */
#include "util/DatosRedUtil.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Windows writes CRLF line ends; the samples keep them.
QString crlf(const QStringList& lineas) { return lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

const QString kEspanol = crlf({
    "",
    "Configuración IP de Windows",
    "",
    "   Nombre de host. . . . . . . . . : PC-RELOJ",
    "   Sufijo DNS principal  . . . . . : ",
    "   Tipo de nodo. . . . . . . . . . : híbrido",
    "",
    "Adaptador de Ethernet Ethernet:",
    "",
    "   Sufijo DNS específico para la conexión. . : ",
    "   Descripción . . . . . . . . . . . . . . . : Controladora de red",
    "   Dirección física. . . . . . . . . . . . . : 00-1A-2B-3C-4D-5E",
    "   Dirección IPv4. . . . . . . . . . . . . . : 192.168.1.34(Preferido)",
    "   Máscara de subred . . . . . . . . . . . . : 255.255.255.0",
    "   Puerta de enlace predeterminada . . . . . : 192.168.1.1",
    "   Servidor DHCP . . . . . . . . . . . . . . : 192.168.1.1",
    "   Servidores DNS. . . . . . . . . . . . . . : 8.8.8.8",
    "                                               8.8.4.4",
    "   NetBIOS sobre TCP/IP. . . . . . . . . . . : habilitado",
    "",
    "Adaptador de LAN inalámbrica Wi-Fi:",
    "",
    "   Estado de los medios. . . . . . . . . . . : medios desconectados",
});

// Gateway and DNS lines are present and filled in, so an empty result can only come from labels
// that are not recognised.
const QString kIngles = crlf({
    "",
    "Windows IP Configuration",
    "",
    "   Host Name . . . . . . . . . . . . : TIMECLOCK-PC",
    "   Primary Dns Suffix  . . . . . . . : ",
    "",
    "Ethernet adapter Ethernet:",
    "",
    "   Connection-specific DNS Suffix  . : lan",
    "   IPv4 Address. . . . . . . . . . . : 10.0.0.20(Preferred)",
    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0",
    "   Default Gateway . . . . . . . . . : 10.0.0.1",
    "   DHCP Server . . . . . . . . . . . : 10.0.0.1",
    "   DNS Servers . . . . . . . . . . . : 10.0.0.1",
});

const QString kAleman = crlf({
    "Ethernet-Adapter Ethernet:",
    "   IPv4-Adresse  . . . . . . . . . . : 192.168.178.20(Bevorzugt)",
    "   Standardgateway . . . . . . . . . : 192.168.178.1",
    "   DNS-Server  . . . . . . . . . . . : 192.168.178.2",
});

}  // namespace

TEST(DatosRedUtil, IpconfigEnEspanolDaPuertaDeEnlaceYPrimerDns) {
    const auto datos = DatosRedUtil::leerIpconfig(kEspanol);
    // Comparing the optional with a plain string also fails when it is empty, so no has_value
    // check is needed first.
    EXPECT_EQ(datos.gateway, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(datos.dns, QStringLiteral("8.8.8.8"));
}

TEST(DatosRedUtil, IpconfigEnInglesNoTieneEtiquetasConocidas) {
    const auto datos = DatosRedUtil::leerIpconfig(kIngles);
    EXPECT_FALSE(datos.gateway.has_value());
    EXPECT_FALSE(datos.dns.has_value());
}

TEST(DatosRedUtil, IpconfigEnAleman) {
    const auto datos = DatosRedUtil::leerIpconfig(kAleman);
    EXPECT_EQ(datos.gateway, QStringLiteral("192.168.178.1"));
    EXPECT_EQ(datos.dns, QStringLiteral("192.168.178.2"));
}

TEST(DatosRedUtil, ReglasDeLectura) {
    struct Caso {
        const char* nombre;
        QString salida;
        std::optional<QString> gateway;
        std::optional<QString> dns;
    };
    const Caso casos[] = {
        {"el valor es lo que va entre el primer y el segundo ':'",
         "Puerta de enlace predeterminada . . : fe80::1%12\n", QStringLiteral("fe80"), std::nullopt},
        {"una línea posterior reemplaza a la anterior",
         "Servidores DNS . : 1.1.1.1\nServidores DNS . : 9.9.9.9\n", std::nullopt, QStringLiteral("9.9.9.9")},
        {"una línea sin valor termina la lectura y conserva lo leído",
         "Servidores DNS . : 1.1.1.1\nPuerta de enlace predeterminada . . :\nStandardgateway . : 10.1.1.1\n",
         std::nullopt, QStringLiteral("1.1.1.1")},
        {"una línea sin ':' también termina la lectura",
         "Standardgateway 10.0.0.1\nDNS-Server . : 10.0.0.2\n", std::nullopt, std::nullopt},
        {"un valor en blanco queda en blanco", "DNS-Server . :   : x\n", std::nullopt, QString()},
        {"salida vacía", "", std::nullopt, std::nullopt},
    };
    for (const Caso& c : casos) {
        const auto datos = DatosRedUtil::leerIpconfig(c.salida);
        EXPECT_EQ(datos.gateway, c.gateway) << c.nombre;
        EXPECT_EQ(datos.dns, c.dns) << c.nombre;
    }
}

TEST(DatosRedUtil, TablaDeRutasYResolverDeLinux) {
    const QString rutas =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // The first nameserver wins here, unlike the ipconfig reading, where a later line replaces the
    // earlier one.
    const QString resolver = "# generado\nsearch lan\nnameserver 10.255.255.53\nnameserver 8.8.8.8\n";
    const auto datos = DatosRedUtil::leerRutasYResolver(rutas, resolver);
    EXPECT_EQ(datos.gateway, QStringLiteral("192.0.2.1"));  // the default route with the lower metric
    EXPECT_EQ(datos.dns, QStringLiteral("10.255.255.53"));

    // The only route leads to the local subnet and the resolver text is empty, so neither value
    // may be made up.
    const auto sinRed = DatosRedUtil::leerRutasYResolver(
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n",
        "");
    EXPECT_FALSE(sinRed.gateway.has_value());
    EXPECT_FALSE(sinRed.dns.has_value());
}

TEST(DatosRedUtil, DireccionIpLocalEsUnaDireccion) {
    const auto ip = DatosRedUtil::direccionIpLocal();
    // Must stop the test when there is no address, because the lines below dereference the
    // optional.
    ASSERT_TRUE(ip.has_value());
    EXPECT_FALSE(ip->trimmed().isEmpty());
    EXPECT_TRUE(ip->contains(u'.') || ip->contains(u':'));
}
