/*
 * Runs the HTTP client against a scripted server on the local machine. A test sets the replies for
 * a path first, sends requests through the client, then checks both the response returned and the
 * requests the server recorded. Responses fall into three groups: a status was received, the
 * request failed without one, or the server cut the exchange, which is a failure marked by its own
 * flag. The last two tests cover the limits read from the settings and the order in which the
 * scripted server chooses a reply, which other tests here rely on.
 */
#include "http/HttpCliente.h"
#include "CarpetasPrueba.h"
#include "PuertoLibre.h"
#include "ServidorAsistenciaPrueba.h"
#include "util/Ajustes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Limits no request that gets its reply comes near, also on a loaded machine (the TLS
// handshake included); the failures below come at once.
HttpCliente::Opciones holgadas() {
    HttpCliente::Opciones o;
    o.conexionMs = 20000;
    o.totalMs = 30000;
    return o;
}

}  // namespace

TEST(HttpCliente, GetLeeEstadoCuerpoUtf8YCabeceras) {
    ServidorAsistenciaPrueba servidor;
    // Accents and a CRLF in the body show that it is decoded as UTF-8 and that its line ends are
    // left alone.
    auto r = RespuestaGuion::ok(QStringLiteral("Año=1\r\nPérez").toUtf8());
    r.conFecha("Thu, 17 Dec 2026 02:00:03 GMT");
    servidor.responder("/iclock/cdata", r);

    HttpCliente cliente(holgadas());
    // The "%20" has to reach the server exactly as written: the client must neither decode it nor
    // escape it a second time.
    const HttpRespuesta resp = cliente.get(servidor.base() + "iclock/cdata?SN=X1&INFO=Ver%200.0.1,3,4");
    ASSERT_TRUE(resp.respondio()) << resp.error.toStdString();
    EXPECT_EQ(resp.estado, 200);
    EXPECT_TRUE(resp.esExito());
    EXPECT_EQ(resp.cuerpo, QStringLiteral("Año=1\r\nPérez"));
    EXPECT_EQ(resp.cabecera(u"date"), QStringLiteral("Thu, 17 Dec 2026 02:00:03 GMT"));
    EXPECT_FALSE(resp.cabecera(u"X-Nada").has_value());

    const auto recibidas = servidor.peticiones();
    // Stops the test here if the count is wrong, since indexing an empty list below would be
    // undefined.
    ASSERT_EQ(recibidas.size(), 1u);
    EXPECT_EQ(recibidas[0].metodo, "GET");
    EXPECT_EQ(recibidas[0].ruta, "/iclock/cdata");
    EXPECT_EQ(recibidas[0].objetivo, "/iclock/cdata?SN=X1&INFO=Ver%200.0.1,3,4");
    EXPECT_EQ(recibidas[0].parametro("INFO"), QStringLiteral("Ver%200.0.1,3,4"));
}

TEST(HttpCliente, PostTextoEnviaUtf8ComoTextoPlano) {
    ServidorAsistenciaPrueba servidor;
    servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok());
    HttpCliente cliente(holgadas());
    // Each line has 37 characters but 38 bytes in UTF-8, so the body is 7600 bytes and not 7400. A
    // length counted in characters would lose the end of it.
    const QString cuerpo = QStringLiteral("USER PIN=7\tNombre=Ana\tApellido=Pérez\n").repeated(200);
    const HttpRespuesta resp = cliente.postTexto(servidor.base() + "iclock/cdata?SN=1&table=OPERLOG", cuerpo);
    ASSERT_TRUE(resp.esExito()) << resp.error.toStdString();
    EXPECT_EQ(resp.cuerpo, "OK");

    const auto recibidas = servidor.peticiones();
    ASSERT_EQ(recibidas.size(), 1u);
    EXPECT_EQ(recibidas[0].metodo, "POST");
    EXPECT_EQ(recibidas[0].cuerpo, cuerpo.toUtf8());
    EXPECT_EQ(recibidas[0].cabecera("Content-Type"), QStringLiteral("text/plain; charset=UTF-8"));
    // With an Expect header a client may hold the body back until the server answers 100 Continue;
    // the body must go out without that extra step.
    EXPECT_FALSE(recibidas[0].cabecera("Expect").has_value());
}

TEST(HttpCliente, PostVacioLlegaSinCuerpo) {
    ServidorAsistenciaPrueba servidor;
    servidor.responderPorDefecto(RespuestaGuion::ok());
    HttpCliente cliente(holgadas());
    EXPECT_TRUE(cliente.postTexto(servidor.base() + "x", QString()).esExito());
    const auto recibidas = servidor.peticiones();
    ASSERT_EQ(recibidas.size(), 1u);
    EXPECT_TRUE(recibidas[0].cuerpo.isEmpty());
    // An empty body, even from a null QString, is still announced with an explicit length of zero.
    EXPECT_EQ(recibidas[0].cabecera("Content-Length"), QStringLiteral("0"));
}

TEST(HttpCliente, EstadosDistintosDe200RespondenSinExito) {
    ServidorAsistenciaPrueba servidor;
    HttpCliente cliente(holgadas());
    // 201 is in the list because esExito is narrower than the 2xx range, while respondio is true
    // for any of these statuses. The body stays readable in each case.
    for (int estado : {201, 302, 404, 500}) {
        servidor.encolar("/p", RespuestaGuion::conEstado(estado, "no"));
        const HttpRespuesta resp = cliente.get(servidor.base() + "p");
        EXPECT_TRUE(resp.respondio()) << estado;
        EXPECT_EQ(resp.estado, estado);
        EXPECT_FALSE(resp.esExito()) << estado;
        EXPECT_EQ(resp.cuerpo, "no");
    }
}

TEST(HttpCliente, UnClienteSirveVariasPeticiones) {
    ServidorAsistenciaPrueba servidor;
    // Queued without a method, the two replies go to the GET and then the POST. The third request
    // finds the queue used up and no fixed reply for the path, hence the 404. It also shows that a
    // GET still works on a client that has just sent a POST.
    servidor.encolar("/a", RespuestaGuion::ok("uno"));
    servidor.encolar("/a", RespuestaGuion::ok("dos"));
    HttpCliente cliente(holgadas());
    EXPECT_EQ(cliente.get(servidor.base() + "a").cuerpo, "uno");
    EXPECT_EQ(cliente.postTexto(servidor.base() + "a", "x").cuerpo, "dos");
    EXPECT_EQ(cliente.get(servidor.base() + "a").estado, 404);
}

TEST(HttpCliente, FallasDeRedDevuelvenErrorSinEstado) {
    const PuertoCerrado puertoCerrado;
    ASSERT_NE(puertoCerrado.puerto(), 0);
    const QString cerrado = QStringLiteral("http://127.0.0.1:%1/iclock/cdata").arg(puertoCerrado.puerto());
    const QString casos[] = {
        cerrado,                                  // refused connection
        "iclock/cdata?SN=1&options=all",          // no base address: never guessed into a host
        ":0/iclock/cdata",                        // port without address
        "ftp://127.0.0.1:21/x",                   // not an HTTP address
        " http://127.0.0.1:80/x",                 // blanks kept as stored make the address unusable
    };
    HttpCliente cliente(holgadas());
    for (const QString& url : casos) {
        const HttpRespuesta resp = cliente.get(url);
        EXPECT_FALSE(resp.respondio()) << url.toStdString();
        // Zero stands for "no HTTP status received", so callers can tell a failed request from an
        // error status sent by a server.
        EXPECT_EQ(resp.estado, 0) << url.toStdString();
        EXPECT_FALSE(resp.esExito());
        EXPECT_FALSE(resp.cortada) << "no server ended it: " << url.toStdString();
    }
}

TEST(HttpCliente, ServidorMudoFallaDentroDelTiempoTotal) {
    ServidorAsistenciaPrueba servidor;
    servidor.responder("/lento", RespuestaGuion::ok().conDemora(60s));
    HttpCliente::Opciones o;
    // The connection limit is longer than the total one, so it is the 300 ms total that must end
    // this request. The bound of 3000 ms leaves room for a slow machine and is still far below the
    // 60 s the server waits.
    o.conexionMs = 1000;
    o.totalMs = 300;
    HttpCliente cliente(o);
    QElapsedTimer reloj;
    reloj.start();
    const HttpRespuesta resp = cliente.get(servidor.base() + "lento");
    EXPECT_FALSE(resp.respondio());
    EXPECT_FALSE(resp.cortada) << "a time-out is not the server ending the exchange";
    EXPECT_LT(reloj.elapsed(), 3000);
}

TEST(HttpCliente, ConexionCortadaEsFalla) {
    ServidorAsistenciaPrueba servidor;
    RespuestaGuion corte = RespuestaGuion::ok("nunca llega");
    corte.cortarConexion = true;
    // A fixed reply, not a queued one, so that the POST at the end is cut as well as the GET.
    servidor.responder("/corte", corte);
    HttpCliente cliente(holgadas());
    const HttpRespuesta resp = cliente.get(servidor.base() + "corte");
    EXPECT_FALSE(resp.respondio());
    EXPECT_FALSE(resp.esExito());
    EXPECT_TRUE(resp.cortada);
    EXPECT_TRUE(cliente.postTexto(servidor.base() + "corte", "cuerpo").cortada);
}

TEST(HttpCliente, TlsVerificaElCertificadoYAceptaLaCaConfigurada) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    const CertificadoPrueba tls = CertificadoPrueba::generar(dir.path());
    ServidorAsistenciaPrueba servidor(tls.certificado, tls.clavePrivada);
    servidor.responder("/seguro", RespuestaGuion::ok("hola"));
    ASSERT_TRUE(servidor.base().startsWith("https://127.0.0.1:"));

    // Without the test's own CA the server certificate cannot be verified, and the request must
    // fail before any status is read.
    HttpCliente sinCa(holgadas());
    EXPECT_FALSE(sinCa.get(servidor.base() + "seguro").respondio());

    HttpCliente::Opciones conCa = holgadas();
    conCa.caBundle = tls.ca;
    HttpCliente cliente(conCa);
    const HttpRespuesta resp = cliente.get(servidor.base() + "seguro");
    ASSERT_TRUE(resp.esExito()) << resp.error.toStdString();
    EXPECT_EQ(resp.cuerpo, "hola");
    // The same server is reached by name as well as by address, so the certificate has to match
    // both.
    const QString porNombre = QStringLiteral("https://localhost:%1/seguro").arg(servidor.puerto());
    EXPECT_TRUE(cliente.get(porNombre).esExito());

    // A CA bundle that cannot be read makes the request fail rather than trust less or more.
    conCa.caBundle = dir.filePath("no-existe.pem");
    // A new client is built because the changed bundle path is in conCa, not in the client made
    // earlier from it.
    HttpCliente roto(conCa);
    EXPECT_FALSE(roto.get(servidor.base() + "seguro").respondio());
}

TEST(HttpCliente, OpcionesDelServidorSeLeenDeLosAjustes) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    const QString ini = dir.filePath("terminal.ini");
    qputenv("TERMINAL_CONFIG", QFile::encodeName(ini));

    // The variable already names the settings file, but the file does not exist yet, so the
    // defaults apply.
    HttpCliente::Opciones sinArchivo = HttpCliente::Opciones::servidor();
    EXPECT_EQ(sinArchivo.conexionMs, HttpCliente::kConexionMsPorDefecto);
    EXPECT_EQ(sinArchivo.totalMs, HttpCliente::kTotalMsPorDefecto);
    EXPECT_FALSE(sinArchivo.caBundle.has_value());

    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[server]\nconnectTimeoutMs=1500\ntimeoutMs=0\n[tls]\ncaBundle=/etc/ca.pem\n[cloud]\ntimeoutMs=9000\n");
    f.close();
    // Read again after the file was written: the values must come from the file now, not from the
    // first reading.
    HttpCliente::Opciones o = HttpCliente::Opciones::servidor();
    EXPECT_EQ(o.conexionMs, 1500);
    EXPECT_EQ(o.totalMs, HttpCliente::kTotalMsPorDefecto);  // 0 would mean "wait for ever"
    EXPECT_EQ(o.caBundle, QStringLiteral("/etc/ca.pem"));
    // The argument is only a fallback: the [cloud] entry gives 9000 in place of 7000, while the
    // version limit has no entry in the file and keeps 7000.
    EXPECT_EQ(HttpCliente::Opciones::conTotal(Ajustes::kNubeTotalMs, 7000).totalMs, 9000);
    EXPECT_EQ(HttpCliente::Opciones::conTotal(Ajustes::kVersionTotalMs, 7000).totalMs, 7000);
    // The environment belongs to the whole process, so the variable is removed to keep later tests
    // from using this file.
    qunsetenv("TERMINAL_CONFIG");
}

TEST(ServidorAsistenciaPrueba, ColaAntesQueFijaYMetodoAntesQueRuta) {
    ServidorAsistenciaPrueba servidor;
    servidor.responder("/c", RespuestaGuion::ok("fija"));
    servidor.responder("POST", "/c", RespuestaGuion::ok("fija post"));
    servidor.encolar("/c", RespuestaGuion::ok("cola"));
    HttpCliente cliente(holgadas());
    // The queued reply goes first and is used up. The second GET falls back to the fixed reply for
    // the path, as the other one is for POST only, and the POST prefers the rule that names its
    // method.
    EXPECT_EQ(cliente.get(servidor.base() + "c").cuerpo, "cola");
    EXPECT_EQ(cliente.get(servidor.base() + "c").cuerpo, "fija");
    EXPECT_EQ(cliente.postTexto(servidor.base() + "c", "x").cuerpo, "fija post");
    EXPECT_TRUE(servidor.esperarPeticiones(3, 1s));
    EXPECT_EQ(servidor.peticiones("POST", "/c").size(), 1u);
    // Asking by path alone counts both methods: two GETs and one POST.
    EXPECT_EQ(servidor.peticiones("/c").size(), 3u);
    servidor.olvidarPeticiones();
    EXPECT_TRUE(servidor.peticiones().empty());
}
