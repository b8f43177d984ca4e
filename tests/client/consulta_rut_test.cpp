/*
 * Runs ClienteConexion::consultaRut against a scripted local HTTPS server and checks the request
 * it sends, how it reads the replies, and the conditions under which it sends nothing. SetUp
 * points the cloud settings at that server, consultar() sets the server time in the session before
 * it makes the call, and the tests then look at the result and at the requests the server
 * recorded. descifrar() takes the part of the receiving service, to show that the RUT can be
 * recovered from what was sent. The session time is shared by the whole process, so TearDown
 * clears it.
 */
#include "ClienteConexion.h"
#include "NubePrueba.h"
#include "PuertoLibre.h"
#include "util/VariablesSesion.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Must stay 16 bytes long, since the client refuses a key of another length before it sends
// anything.
constexpr const char* kClave = "Kx9pQ2rT7mW4zL8v";
constexpr const char* kPieza = "hgqmzsan";
// Replies are scripted by path, so this must match the path that SetUp puts into cloud/lookupUrl.
const QString kRuta = QStringLiteral("/api/rutfind/find");

QDateTime a(const char* texto) { return QDateTime::fromString(QString::fromLatin1(texto), Qt::ISODate); }

// What the lookup service does with the request: AES-128-CBC decryption with the shared key.
std::optional<QByteArray> descifrar(const QByteArray& cifrado, const QByteArray& clave, const QByteArray& iv) {
    // The deleter frees the context on the early returns too.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // OpenSSL reads 16 bytes from the IV pointer without knowing the length of the array, so the
    // size is checked first.
    if (iv.size() != 16 ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(clave.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        return std::nullopt;
    // Leaves one spare block, because EVP_DecryptUpdate may need room for more than the input
    // length.
    QByteArray claro(cifrado.size() + 16, Qt::Uninitialized);
    int n = 0;
    int fin = 0;
    auto* destino = reinterpret_cast<unsigned char*>(claro.data());
    // The final call writes behind the n bytes already there. It also checks the padding, so a
    // wrong key or IV usually fails here.
    if (EVP_DecryptUpdate(ctx.get(), destino, &n, reinterpret_cast<const unsigned char*>(cifrado.data()),
                          static_cast<int>(cifrado.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), destino + n, &fin) != 1)
        return std::nullopt;
    // Cuts the buffer to the real text. For the 11 bytes of "9.876.543-3", one block of 16
    // arrives, n is 0 because the last block is held back, and fin is 11.
    claro.resize(n + fin);
    return claro;
}

class ConsultaRut : public testing::Test {
protected:
    // Must be repeatable: one test calls it again within its loop to restore valid settings.
    void SetUp() override {
        nube_.ajustar("cloud/aesKey", kClave);
        nube_.ajustar("cloud/ivPiece", kPieza);
        nube_.ajustar("cloud/lookupUrl", nube_.direccion("api/rutfind/find"));
        nube_.ajustar("cloud/timeoutMs", "30000");  // no reply that comes is late, also on a loaded machine
    }
    // The singleton outlives the fixture, and a time left in it would reach later tests.
    void TearDown() override { VariablesSesion::getInstance().setFechaHoraServidor(QDateTime()); }

    std::optional<BuscaRutBean> consultar(const QString& rut = QStringLiteral("12.345.678-5"),
                                          const QDateTime& hora = a("2024-03-05T10:20:00")) {
        // The client takes the hour for the IV from this session value, not from the machine's
        // clock, which lets a test choose it.
        VariablesSesion::getInstance().setFechaHoraServidor(hora);
        return ClienteConexion().consultaRut(rut);
    }

    QJsonObject cuerpo(size_t i) { return QJsonDocument::fromJson(servidor().peticiones().at(i).cuerpo).object(); }
    ServidorAsistenciaPrueba& servidor() { return nube_.servidor(); }

    // GoogleTest builds a new fixture for each test, so the requests recorded by one test are not
    // seen by the next.
    NubePrueba nube_;
};

TEST_F(ConsultaRut, RespuestaConNombres) {
    auto ok = RespuestaGuion::ok(R"({"nombres":"JUAN ANDRÉS","apellidos":"PÉREZ SOTO","extra2":"x"})");
    ok.tipoContenido = "application/json";
    servidor().responder(kRuta, ok);

    const auto r = consultar();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getNombres(), QStringLiteral("JUAN ANDRÉS"));
    EXPECT_EQ(r->getApellidos(), QStringLiteral("PÉREZ SOTO"));

    const auto peticiones = servidor().peticiones();
    // One lookup makes exactly one request, without a retry or a probe before it.
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].metodo, QStringLiteral("POST"));
    EXPECT_EQ(peticiones[0].objetivo, kRuta);
    EXPECT_EQ(peticiones[0].cabecera(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    EXPECT_EQ(peticiones[0].cabecera(QStringLiteral("Accept")), QStringLiteral("application/json"));
    const QJsonObject o = cuerpo(0);
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they were
    // sent in.
    EXPECT_EQ(o.keys(), (QStringList{"apellidos", "extra1", "extra2", "iv", "nombres", "rut"}));
    for (const char* nulo : {"extra1", "nombres", "apellidos", "extra2"})
        EXPECT_TRUE(o.value(QLatin1String(nulo)).isNull()) << nulo;
    EXPECT_EQ(o.value(QStringLiteral("iv")).toString().size(), 16);
}

TEST_F(ConsultaRut, MismaHoraMismoIvYCifradoOtraHoraCambian) {
    // This reply serves all three calls. An empty object still gives a record, which is enough for
    // the assertions below.
    servidor().responder(kRuta, RespuestaGuion::ok("{}"));
    const QString rut = QStringLiteral("9.876.543-3");
    // The first two times fall within the hour 2024030510; the third opens 2024030511 and must
    // change both IV and ciphertext.
    ASSERT_TRUE(consultar(rut, a("2024-03-05T10:00:01")));
    ASSERT_TRUE(consultar(rut, a("2024-03-05T10:59:59")));
    ASSERT_TRUE(consultar(rut, a("2024-03-05T11:00:00")));

    std::vector<QJsonObject> cuerpos{cuerpo(0), cuerpo(1), cuerpo(2)};
    EXPECT_EQ(cuerpos[0].value("iv"), cuerpos[1].value("iv"));
    EXPECT_EQ(cuerpos[0].value("rut"), cuerpos[1].value("rut"));
    EXPECT_NE(cuerpos[1].value("iv"), cuerpos[2].value("iv"));
    EXPECT_NE(cuerpos[1].value("rut"), cuerpos[2].value("rut"));
    for (const QJsonObject& o : cuerpos) {
        // Without this option Qt would skip characters outside the Base64 alphabet and hide a
        // badly encoded value.
        const QByteArray cifrado = QByteArray::fromBase64(o.value("rut").toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // The 16 characters of the IV text are themselves the IV bytes; they are not decoded from
        // hexadecimal into eight.
        EXPECT_EQ(descifrar(cifrado, kClave, o.value("iv").toString().toUtf8()), rut.toUtf8());
    }
}

TEST_F(ConsultaRut, RespuestasSinNombres) {
    struct Caso {
        const char* nombre;
        RespuestaGuion respuesta;
        bool registroVacio;  // an empty record rather than no result
    };
    // The status counts before the content: the 404 carries good names and still gives no result.
    // Among the 200 replies only the empty object gives a record, since the others are no JSON
    // object or hold a member of the wrong type.
    const Caso casos[] = {
        {"404", RespuestaGuion::conEstado(404, R"({"nombres":"A","apellidos":"B"})"), false},
        {"500", RespuestaGuion::conEstado(500, "{}"), false},
        {"objeto vacío", RespuestaGuion::ok("{}"), true},
        {"null", RespuestaGuion::ok("null"), false},
        {"no es JSON", RespuestaGuion::ok("<html>error</html>"), false},
        {"cuerpo vacío", RespuestaGuion::ok(""), false},
        {"no encaja", RespuestaGuion::ok(R"({"nombres":["A"]})"), false},
    };
    for (const Caso& c : casos) {
        // Queues one reply for each call, so every case meets its own.
        servidor().encolar(kRuta, c.respuesta);
        const auto r = consultar();
        EXPECT_EQ(r.has_value(), c.registroVacio) << c.nombre;
        if (r) {
            EXPECT_FALSE(r->getNombres()) << c.nombre;
            EXPECT_FALSE(r->getApellidos()) << c.nombre;
        }
    }
}

TEST_F(ConsultaRut, ServicioInalcanzableOMudo) {
    const PuertoCerrado cerrado;
    // The port goes into the URL below, and 0 is not a port that a client can connect to.
    ASSERT_NE(cerrado.puerto(), 0);
    nube_.ajustar("cloud/lookupUrl",
                  QStringLiteral("https://127.0.0.1:%1/api/rutfind/find").arg(cerrado.puerto()));
    EXPECT_FALSE(consultar());

    // Back to the working address, so that the delay alone can make the second lookup fail.
    nube_.ajustar("cloud/lookupUrl", nube_.direccion("api/rutfind/find"));
    nube_.ajustar("cloud/timeoutMs", "300");
    // The name comes far later than the limit: only a client that gives up returns without it.
    servidor().responder(kRuta, RespuestaGuion::ok(R"({"nombres":"A"})").conDemora(1min));
    EXPECT_FALSE(consultar());
}

TEST_F(ConsultaRut, CertificadoNoConfiableSeRechaza) {
    QTemporaryDir otroDir;
    // This server has a certificate and key of its own, separate from those of nube_. Its reply is
    // complete, so only the certificate can be the reason for an empty result.
    const CertificadoPrueba ajeno = CertificadoPrueba::generar(otroDir.path());
    ServidorAsistenciaPrueba impostor(ajeno.certificado, ajeno.clavePrivada);
    impostor.responderPorDefecto(RespuestaGuion::ok(R"({"nombres":"A","apellidos":"B"})"));
    nube_.ajustar("cloud/lookupUrl", impostor.base() + QStringLiteral("api/rutfind/find"));
    EXPECT_FALSE(consultar());
}

TEST_F(ConsultaRut, AjustesFaltantesONoValidosNoEnvianNada) {
    // Any request that did go out would get a good reply, so a wrongly accepted setting shows up
    // in the result as well as in the request list.
    servidor().responderPorDefecto(RespuestaGuion::ok(R"({"nombres":"A"})"));
    const QString direccion = nube_.direccion("api/rutfind/find");
    const std::pair<const char*, QString> cambios[] = {
        {"cloud/aesKey", ""},
        {"cloud/ivPiece", ""},
        {"cloud/lookupUrl", ""},
        {"cloud/aesKey", "corta"},
        {"cloud/lookupUrl", QString(direccion).replace("https://", "http://")},
    };
    for (const auto& [clave, valor] : cambios) {
        // Restores all settings, so that each change is tried alone; otherwise the key blanked
        // first would make the later cases pass for the wrong reason.
        SetUp();
        nube_.ajustar(clave, valor);
        EXPECT_FALSE(consultar()) << clave << "=" << valor.toStdString();
    }
    // Checked once after the loop, which covers all five cases. The plain http address points at
    // this same server.
    EXPECT_TRUE(servidor().peticiones().empty());
}

TEST_F(ConsultaRut, SinRelojDelServidorNoConsulta) {
    servidor().responderPorDefecto(RespuestaGuion::ok(R"({"nombres":"A"})"));
    // Without a server time there is no hour to derive the IV from. The call is made directly
    // because consultar() would set a time.
    VariablesSesion::getInstance().setFechaHoraServidor(QDateTime());
    EXPECT_FALSE(ClienteConexion().consultaRut(QStringLiteral("12.345.678-5")));
    EXPECT_TRUE(servidor().peticiones().empty());
}

}  // namespace
