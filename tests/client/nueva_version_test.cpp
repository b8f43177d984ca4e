/*
 * Checks LlamadosRest::consultarNuevaVersion, which fetches a version announcement from a local
 * HTTPS test server and returns it only if it is newer than the running program and carries an
 * absolute web address. SetUp points the update settings at the server; each test then scripts a
 * reply, makes the call and looks at the result or the recorded requests. The same empty result
 * stands for no news and for the failures tried here, so a caller cannot tell them apart.
 */
#include "LlamadosRest.h"
#include "NubePrueba.h"
#include "PuertoLibre.h"
#include "util/VariablesSesion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Must match the path in SetUp, or the scripted replies would not be found.
const QString kRuta = QStringLiteral("/Movil-public/version-zolbix.json");

RespuestaGuion anuncio(const char* version, const char* url = "https://descargas.example/terminal-setup.exe") {
    // The form of arg() with several arguments fills both markers in one pass, so a % inside the
    // version or URL is not taken for a marker.
    auto r = RespuestaGuion::ok(QStringLiteral(R"({"versionZolbix":"%1","url":"%2"})")
                                    .arg(QLatin1String(version), QLatin1String(url))
                                    .toUtf8());
    r.tipoContenido = "application/json";
    return r;
}

class NuevaVersion : public testing::Test {
protected:
    void SetUp() override {
        nube_.ajustar("update/url", nube_.direccion("Movil-public/version-zolbix.json"));
        nube_.ajustar("update/timeoutMs", "30000");  // no reply that comes is late, also on a loaded machine
    }
    ServidorAsistenciaPrueba& servidor() { return nube_.servidor(); }
    NubePrueba nube_;
};

TEST_F(NuevaVersion, AnuncioMasNuevoQueElPrograma) {
    // The versions announced in these tests are chosen around this number. When the program's
    // version changes, this stops the test first, and the announcements have to move with it.
    ASSERT_EQ(VariablesSesion::getInstance().getVersion(), QStringLiteral("2.0.0.8"));
    // As text "10" sorts before "8", so this passes only if segments are compared as numbers.
    servidor().responder(kRuta, anuncio("2.0.0.10"));
    const auto v = LlamadosRest::consultarNuevaVersion();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getVersionZolbix(), QStringLiteral("2.0.0.10"));
    EXPECT_EQ(v->getUrl(), QStringLiteral("https://descargas.example/terminal-setup.exe"));

    // An extra segment makes a version newer. The download link may be plain http, although the
    // address that is queried may not.
    servidor().responder(kRuta, anuncio("2.0.0.8.1", "http://descargas.example/x"));
    EXPECT_TRUE(LlamadosRest::consultarNuevaVersion());

    const auto peticiones = servidor().peticiones();
    // Two calls make two requests, so the first answer is not reused for the second.
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(peticiones[0].metodo, QStringLiteral("GET"));
    EXPECT_EQ(peticiones[0].objetivo, kRuta);
    EXPECT_TRUE(peticiones[0].cuerpo.isEmpty());
}

TEST_F(NuevaVersion, SinNovedadOFallaNoHayAnuncio) {
    // Where the status or the address is at fault, the version is 9.0, which would otherwise be
    // announced; this leaves the tested defect as the only reason for the empty result.
    const struct {
        const char* nombre;
        RespuestaGuion respuesta;
    } casos[] = {
        {"misma versión", anuncio("2.0.0.8")},
        {"más antigua", anuncio("2.0.0.7")},
        {"letra en el primer segmento", anuncio("v2.0.0.9")},
        {"404", RespuestaGuion::conEstado(404, R"({"versionZolbix":"9.0","url":"https://d.example/x"})")},
        {"no es JSON", RespuestaGuion::ok("<html>no</html>")},
        {"null", RespuestaGuion::ok("null")},
        {"sin versión", RespuestaGuion::ok(R"({"url":"https://d.example/x"})")},
        {"sin dirección", RespuestaGuion::ok(R"({"versionZolbix":"9.0"})")},
        {"dirección que no es web", anuncio("9.0", "file:///etc/passwd")},
        {"dirección relativa", anuncio("9.0", "setup.exe")},
    };
    for (const auto& c : casos) {
        // One queued reply for each call keeps the cases apart.
        servidor().encolar(kRuta, c.respuesta);
        EXPECT_FALSE(LlamadosRest::consultarNuevaVersion()) << c.nombre;
    }
}

TEST_F(NuevaVersion, ServicioMudoInalcanzableONoConfiable) {
    // The short limit stays in force for the two later steps of this test.
    nube_.ajustar("update/timeoutMs", "300");
    // The announcement comes far later than the limit: only a client that gives up returns without it.
    servidor().responder(kRuta, anuncio("9.0").conDemora(1min));
    EXPECT_FALSE(LlamadosRest::consultarNuevaVersion());

    const PuertoCerrado cerrado;
    // Port 0 would make the address below useless for the check.
    ASSERT_NE(cerrado.puerto(), 0);
    nube_.ajustar(
        "update/url",
        QStringLiteral("https://127.0.0.1:%1/Movil-public/version-zolbix.json").arg(cerrado.puerto()));
    EXPECT_FALSE(LlamadosRest::consultarNuevaVersion());

    QTemporaryDir otroDir;
    const CertificadoPrueba ajeno = CertificadoPrueba::generar(otroDir.path());
    ServidorAsistenciaPrueba impostor(ajeno.certificado, ajeno.clavePrivada);
    // Offers a version that would be accepted, so the refusal can only come from the certificate.
    impostor.responderPorDefecto(anuncio("9.0"));
    nube_.ajustar("update/url", impostor.base() + QStringLiteral("Movil-public/version-zolbix.json"));
    EXPECT_FALSE(LlamadosRest::consultarNuevaVersion());
    EXPECT_TRUE(impostor.peticiones().empty()) << "nothing is sent before the certificate is trusted";
}

TEST_F(NuevaVersion, SinDireccionHttpsNoConsulta) {
    servidor().responderPorDefecto(anuncio("9.0"));
    // Tries a blank address and the server's own address with plain http; the default reply would
    // expose a request to either.
    for (const QString& direccion : {QString(), nube_.direccion("x").replace("https://", "http://")}) {
        nube_.ajustar("update/url", direccion);
        EXPECT_FALSE(LlamadosRest::consultarNuevaVersion());
    }
    EXPECT_TRUE(servidor().peticiones().empty());
}

}  // namespace
