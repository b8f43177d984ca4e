/*
 * Runs the client's opening request to /iclock/cdata against a scripted server and checks what it
 * leaves behind in three places: the request received, the settings row in the database and the
 * session singleton. With the saved server, iniciarConexion() applies the answer at once. With an
 * explicit address it can fill a RespuestaHandshake instead, which takes effect when
 * guardarHandshake() receives it. Tests that look for changes first seed known values, then script
 * an answer, run the handshake and read row and session back. The last test covers a server that
 * takes the request and stays silent.
 */
#include "ClienteConexion.h"
#include "EntornoCliente.h"
#include "bean/SystemDataDAO.h"
#include "http/HttpCliente.h"
#include "util/SystemUtils.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Keep this text and kFechaLeida in step: the expected reading holds the same 13:00:03 as local
// time, with no conversion from GMT.
const char* kFecha = "Thu, 17 Dec 2026 13:00:03 GMT";
const QDateTime kFechaLeida(QDate(2026, 12, 17), QTime(13, 0, 3));

// Carries a readable date by default, because a handshake without one returns -1. Passing
// std::nullopt replaces the date with none at all.
RespuestaGuion respuesta(const QByteArray& cuerpo, std::optional<QString> fecha = QString::fromLatin1(kFecha)) {
    RespuestaGuion r = RespuestaGuion::ok(cuerpo);
    r.fecha = fecha;
    return r;
}

// Asks the DAO again on each call, so checks made after a handshake compare what is stored now.
// The result is null once the row is deleted, so callers that dereference it need the row to
// exist.
std::shared_ptr<SystemData> fila() { return SystemDataDAO().obtenerSystemData(); }

// Edits the first saved server and therefore needs one to exist. A failed ASSERT leaves only this
// helper, not the test that called it; gtest also requires the void return type for it.
void guardarAdms(const QString& direccion, int64_t puerto) {
    const auto lista = AdmsDAO().obtenerListaAdms();
    ASSERT_TRUE(lista && !lista->isEmpty());
    lista->first()->setDireccion(direccion);
    lista->first()->setPuerto(puerto);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), lista->first()).ok());
}

// Known values in the row and the session, to see what a handshake changes.
void valoresConocidos() {
    // Row and session get different numbers for the same setting (11 and 5, 22 and 6, 33 and 7, 44
    // and -240), so a failed check shows which of the two was touched.
    auto f = fila();
    f->setStamp(11);
    f->setOpStamp(22);
    f->setDelay(33);
    f->setTimeZone(44);
    f->setUsaMayus(false);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), f).ok());
    VariablesSesion* s = &VariablesSesion::getInstance();
    s->setStamp(int64_t{5});
    s->setOpStamp(int64_t{6});
    s->setDelay(7);
    s->setTimeZoneMinute(-240);
    s->setUsaMayus(false);
}

}  // namespace

// The environment is declared before the client, so it is built first and destroyed last. gtest
// creates a new fixture for each test, while the session is one shared object that these tests
// write to directly.
class Handshake : public ::testing::Test {
protected:
    EntornoCliente entorno;
    ClienteConexion cliente;
    VariablesSesion* sesion = &VariablesSesion::getInstance();
};

TEST(SystemUtilsDireccion, BaseComoEstaGuardada) {
    InstalacionTemporal instalacion;
    struct Caso {
        QString direccion;
        int64_t puerto;
        QString base;
    };
    const Caso casos[] = {
        {"https://reloj.ejemplo.cl", 443, "https://reloj.ejemplo.cl:443/"},
        {"http://servidor/", 80, "http://servidor/:80/"},
        {"  http://servidor  ", 8080, "  http://servidor  :8080/"},
        {"http://10.0.0.1", -1, "http://10.0.0.1:-1/"},
    };
    for (const Caso& c : casos) {
        guardarAdms(c.direccion, c.puerto);
        EXPECT_EQ(SystemUtils::obtenerUrlServidor(), c.base);
    }
    EXPECT_EQ(SystemUtils::obtenerSerie(), QStringLiteral("TEST-0001"));
    // With no saved server the result is an empty text, not an address with pieces left out.
    instalacion.ejecutarSql("DELETE FROM adms");
    EXPECT_EQ(SystemUtils::obtenerUrlServidor(), QString());
}

TEST_F(Handshake, DireccionYConsulta) {
    // An empty body is still a successful handshake: status 200 and a readable date are enough.
    entorno.servidor.responder("/iclock/cdata", respuesta(""));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    const auto p = entorno.servidor.peticiones();
    // Stops here if the count is wrong, since the checks below index the first request.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].metodo, "GET");
    // Compared as one whole string, so the order of the parameters counts as well as their values.
    EXPECT_EQ(p[0].objetivo, "/iclock/cdata?SN=TEST-0001&options=all&pushver=2.3.1&language=97&desktop=1");
    EXPECT_FALSE(p[0].cabecera("Content-Type").has_value());
}

TEST_F(Handshake, SinNumeroDeSerieLaConsultaLlevaSnVacio) {
    // A NULL serial number does not stop the request; the SN parameter stays in the query with
    // nothing after the equals sign.
    entorno.instalacion.ejecutarSql("UPDATE system_data SET serial_number = NULL");
    entorno.servidor.responder("/iclock/cdata", respuesta(""));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    ASSERT_EQ(entorno.servidor.peticiones().size(), 1u);
    EXPECT_EQ(entorno.servidor.peticiones()[0].objetivo,
              "/iclock/cdata?SN=&options=all&pushver=2.3.1&language=97&desktop=1");
}

// The first line of the answer has no key and value and is passed over. Each of the five keys has
// to reach both the stored row and the session.
TEST_F(Handshake, CincoClavesVanALaFilaYALaSesion) {
    valoresConocidos();
    entorno.servidor.responder(
        "/iclock/cdata", respuesta("GET OPTION FROM: TEST-0001\nATTLOGStamp=900\nOPERLOGStamp=950\nDelay=30\n"
                                   "TimeZone=-180\nMayus=1\n"));
    ASSERT_EQ(cliente.iniciarConexion(), 200);

    const auto f = fila();
    EXPECT_EQ(f->getStamp(), 900);
    EXPECT_EQ(f->getOpStamp(), 950);
    EXPECT_EQ(f->getDelay(), 30);
    EXPECT_EQ(f->getTimeZone(), -180);
    EXPECT_TRUE(f->isUsaMayus());
    EXPECT_EQ(f->getSerialNumber(), QStringLiteral("TEST-0001"));  // the rest of the row is kept
    EXPECT_EQ(sesion->getStamp(), 900);
    EXPECT_EQ(sesion->getOpStamp(), 950);
    EXPECT_EQ(sesion->getDelay(), 30);
    EXPECT_EQ(sesion->getTimeZoneMinute(), -180);
    EXPECT_TRUE(sesion->isUsaMayus());
    // The server's wall-clock time read as local time; the local clock adds the minutes.
    EXPECT_EQ(sesion->getFechaHoraServidor(), kFechaLeida);
    // 13:00:03 with -180 minutes gives 10:00:03.
    EXPECT_EQ(sesion->getFechaHoraReloj(), kFechaLeida.addSecs(-180 * 60));
}

// An unreadable value never reaches the row, but the session can still change: both stamps fall to
// -1, and Delay becomes 60 with the saved server and -1 with an explicit address. TimeZone keeps
// the seeded -240. The last case is a number beyond the 32-bit limit of 2147483647, and it is
// handled like "abc".
TEST_F(Handshake, ValoresIlegiblesTomanElRespaldoDeCadaVariante) {
    struct Caso {
        const char* linea;
        bool explicito;
        std::function<bool(VariablesSesion*)> sesionEsperada;
    };
    const Caso casos[] = {
        {"ATTLOGStamp=abc", false, [](VariablesSesion* s) { return s->getStamp() == -1; }},
        {"OPERLOGStamp=abc", false, [](VariablesSesion* s) { return s->getOpStamp() == -1; }},
        {"Delay=abc", false, [](VariablesSesion* s) { return s->getDelay() == 60; }},
        {"TimeZone=abc", false, [](VariablesSesion* s) { return s->getTimeZoneMinute() == -240; }},
        {"ATTLOGStamp=abc", true, [](VariablesSesion* s) { return s->getStamp() == -1; }},
        {"OPERLOGStamp=abc", true, [](VariablesSesion* s) { return s->getOpStamp() == -1; }},
        {"Delay=abc", true, [](VariablesSesion* s) { return s->getDelay() == -1; }},
        {"TimeZone=abc", true, [](VariablesSesion* s) { return s->getTimeZoneMinute() == -240; }},
        {"Delay=99999999999", false, [](VariablesSesion* s) { return s->getDelay() == 60; }},
    };
    ::testing::internal::CaptureStderr();
    // Seeding on every turn matters: a stamp of -1 left by the first case would let the later
    // explicit case for the same key pass without doing anything.
    for (const Caso& c : casos) {
        valoresConocidos();
        entorno.servidor.responder("/iclock/cdata", respuesta(QByteArray(c.linea) + "\n"));
        int32_t r = 0;
        if (c.explicito) {
            // A tested address stores only once saved.
            ClienteConexion::RespuestaHandshake dicho;
            r = cliente.iniciarConexion(entorno.base(), &dicho);
            cliente.guardarHandshake(dicho);
        } else {
            r = cliente.iniciarConexion();
        }
        EXPECT_EQ(r, 200) << c.linea;
        EXPECT_TRUE(c.sesionEsperada(sesion)) << c.linea << (c.explicito ? " (explícita)" : "");
        const auto f = fila();
        EXPECT_EQ(f->getStamp(), 11) << c.linea;
        EXPECT_EQ(f->getOpStamp(), 22) << c.linea;
        EXPECT_EQ(f->getDelay(), 33) << c.linea;
        EXPECT_EQ(f->getTimeZone(), 44) << c.linea;
    }
    ::testing::internal::GetCapturedStderr();
}

// "+08:00" is not a plain number of minutes, so the offset of -240 stays and the local clock reads
// 09:00:03 for a server time of 13:00:03.
TEST_F(Handshake, UnaZonaHorariaIlegibleDejaLaHoraLocalComoEstabaYLoDiceEnLaConsola) {
    for (const bool explicito : {false, true}) {
        SCOPED_TRACE(explicito ? "dirección explícita" : "servidor guardado");
        valoresConocidos();
        entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\nTimeZone=+08:00\n"));
        ::testing::internal::CaptureStderr();
        int32_t r = 0;
        if (explicito) {
            // What a tested address said is stored once that address is saved.
            ClienteConexion::RespuestaHandshake dicho;
            r = cliente.iniciarConexion(entorno.base(), &dicho);
            cliente.guardarHandshake(dicho);
        } else {
            r = cliente.iniciarConexion();
        }
        // The capture is closed before any ASSERT can leave the test, because gtest allows only
        // one stderr capture at a time and the next turn opens another.
        const QString consola = QString::fromStdString(::testing::internal::GetCapturedStderr());
        ASSERT_EQ(r, 200);
        EXPECT_EQ(sesion->getTimeZoneMinute(), -240);
        EXPECT_EQ(fila()->getTimeZone(), 44);
        EXPECT_EQ(sesion->getFechaHoraReloj(), kFechaLeida.addSecs(-240 * 60))
            << "the clock keeps its offset";
        // Exactly one line is expected. In the explicit variant the capture spans both the
        // handshake and the saving, so the two steps together may report the value only once.
        EXPECT_EQ(consola.count(u'\n'), 1) << consola.toStdString();
        EXPECT_TRUE(consola.contains(QStringLiteral("+08:00"))) << consola.toStdString();
        EXPECT_EQ(sesion->getDelay(), 30) << "the other values are still read";
    }
}

// The carriage return must be dropped with the line end and not stay on the value; Mayus in
// particular is compared with a bare 1 or 0.
TEST_F(Handshake, RetornoDeCarroAntesDelSaltoEsFinDeLinea) {
    valoresConocidos();
    entorno.servidor.responder("/iclock/cdata",
                               respuesta("ATTLOGStamp=900\r\nOPERLOGStamp=950\r\nDelay=30\r\nTimeZone=-180\r\n"
                                         "Mayus=1\r\n"));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    EXPECT_EQ(sesion->getStamp(), 900);
    EXPECT_EQ(sesion->getOpStamp(), 950);
    EXPECT_EQ(sesion->getDelay(), 30);
    EXPECT_EQ(sesion->getTimeZoneMinute(), -180);
    EXPECT_TRUE(sesion->isUsaMayus());
    const auto f = fila();
    EXPECT_EQ(f->getStamp(), 900);
    EXPECT_EQ(f->getOpStamp(), 950);
    EXPECT_EQ(f->getDelay(), 30);
    EXPECT_EQ(f->getTimeZone(), -180);
    EXPECT_TRUE(f->isUsaMayus());
    EXPECT_EQ(sesion->getFechaHoraServidor(), kFechaLeida);
}

// Other values, the empty one included, must not switch the flag on from its seeded false.
TEST_F(Handshake, MayusSoloConUnoOCero) {
    for (const char* valor : {"2", "si", ""}) {
        valoresConocidos();
        entorno.servidor.responder("/iclock/cdata", respuesta(QByteArray("Mayus=") + valor + "\n"));
        ASSERT_EQ(cliente.iniciarConexion(), 200);
        EXPECT_FALSE(fila()->isUsaMayus()) << valor;
        EXPECT_FALSE(sesion->isUsaMayus()) << valor;
    }
    // Starts from true so that the 0 has something to change; with the seeded false the check
    // would pass even if the key were ignored.
    sesion->setUsaMayus(true);
    entorno.servidor.responder("/iclock/cdata", respuesta("Mayus=0\n"));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    EXPECT_FALSE(sesion->isUsaMayus());
}

// Only "Delay=10" and "Delay=40" match, and the later one wins. Different case, a longer key that
// ends in Delay and leading spaces all fail to match, so neither 50 nor 60 replaces the 40.
TEST_F(Handshake, LaUltimaLineaGanaYLasClavesSonExactas) {
    valoresConocidos();
    entorno.servidor.responder("/iclock/cdata", respuesta("Delay=10\ndelay=20\nErrorDelay=30\nDelay=40\n"
                                                          "TransDelay=50\n  Delay=60\n"));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    EXPECT_EQ(fila()->getDelay(), 40);
    EXPECT_EQ(sesion->getDelay(), 40);
}

// An answer with no known key still counts as a success: the settings keep their values and the
// clock is set from the date.
TEST_F(Handshake, SinClavesConocidasReescribeLaFilaYFijaLosRelojes) {
    valoresConocidos();
    entorno.servidor.responder("/iclock/cdata", respuesta("GET OPTION FROM: TEST-0001\nRealtime=1\n"));
    ASSERT_EQ(cliente.iniciarConexion(), 200);
    EXPECT_EQ(fila()->getDelay(), 33);
    EXPECT_EQ(sesion->getFechaHoraServidor(), kFechaLeida);
}

// The body holds valid keys on purpose, so the unchanged values show that the status is judged
// before anything is stored.
TEST_F(Handshake, EstadosDistintosDe200NoGuardanNada) {
    for (int estado : {404, 500}) {
        valoresConocidos();
        RespuestaGuion r = respuesta("ATTLOGStamp=900\nDelay=30\n");
        r.estado = estado;
        entorno.servidor.responder("/iclock/cdata", r);
        EXPECT_EQ(cliente.iniciarConexion(), -1) << estado;
        EXPECT_EQ(fila()->getStamp(), 11);
        EXPECT_EQ(sesion->getDelay(), 7);
        EXPECT_EQ(sesion->getFechaHoraServidor(), EntornoCliente::reloj());
    }
}

// Here -1 does not mean that nothing changed: the keys are already in row and session when the
// date turns out to be missing or unreadable. Only the two clocks stay as they were.
TEST_F(Handshake, FechaAusenteOIlegibleDaMenosUnoPeroLaFilaQuedaEscrita) {
    for (std::optional<QString> fecha : {std::optional<QString>(), std::optional<QString>("mañana")}) {
        valoresConocidos();
        // Read after the seeding, so the later comparison covers the handshake alone.
        const auto relojAntes = sesion->getFechaHoraReloj();
        entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\n", fecha));
        EXPECT_EQ(cliente.iniciarConexion(), -1);
        EXPECT_EQ(fila()->getDelay(), 30);
        EXPECT_EQ(sesion->getDelay(), 30);
        EXPECT_EQ(sesion->getFechaHoraServidor(), EntornoCliente::reloj());
        EXPECT_EQ(sesion->getFechaHoraReloj(), relojAntes);
    }
}

// Both variants need the settings row and give up before sending. The server has a good answer
// ready, so a request that slipped out would show in the list. The failed handshake does not
// create the row either.
TEST_F(Handshake, SinFilaDeAjustesNoHayPeticion) {
    entorno.instalacion.ejecutarSql("DELETE FROM system_data");
    entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\n"));
    EXPECT_EQ(cliente.iniciarConexion(), -1);
    EXPECT_EQ(cliente.iniciarConexion(entorno.base()), -1);
    EXPECT_TRUE(entorno.servidor.peticiones().empty());
    EXPECT_FALSE(fila());
}

TEST_F(Handshake, SinServidorGuardadoFalla) {
    // Removes only the saved server; the settings row remains, so the missing address is what
    // makes the handshake fail.
    entorno.instalacion.ejecutarSql("DELETE FROM adms");
    entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\n"));
    EXPECT_EQ(cliente.iniciarConexion(), -1);
    EXPECT_TRUE(entorno.servidor.peticiones().empty());
}

// An explicit address works with no saved server at all, and the RespuestaHandshake argument may
// be left out. Nothing is added to the address: without a scheme the call returns -1.
TEST_F(Handshake, DireccionExplicitaSeUsaTalCual) {
    entorno.instalacion.ejecutarSql("DELETE FROM adms");
    entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\n"));
    EXPECT_EQ(cliente.iniciarConexion(entorno.base()), 200);
    ASSERT_EQ(entorno.servidor.peticiones().size(), 1u);
    EXPECT_EQ(cliente.iniciarConexion(QStringLiteral("127.0.0.1/")), -1);
}

// A tested address is not the terminal's server until it is saved: the test's handshake
// changes neither the settings row nor the session; saving takes over what it said.
TEST_F(Handshake, UnaDireccionProbadaNoCambiaNadaHastaGuardarla) {
    valoresConocidos();
    // A date far from the one in the answer, so a clock moved by the handshake cannot go
    // unnoticed.
    const QDateTime reloj(QDate(2020, 2, 2), QTime(2, 2, 2));
    sesion->setFechaHoraServidor(reloj);
    sesion->setFechaHoraReloj(reloj);
    // Read back after both setters instead of assumed, so the comparison below rests on what the
    // session really returned before the handshake.
    const auto relojLocal = sesion->getFechaHoraReloj();
    entorno.servidor.responder("/iclock/cdata",
                               respuesta("GET OPTION FROM: TEST-0001\nATTLOGStamp=900\n"
                                         "OPERLOGStamp=950\nDelay=30\nTimeZone=-180\nMayus=1\n"));
    ClienteConexion::RespuestaHandshake dicho;
    ASSERT_EQ(cliente.iniciarConexion(entorno.base(), &dicho), 200);

    auto f = fila();
    EXPECT_EQ(f->getStamp(), 11);
    EXPECT_EQ(f->getOpStamp(), 22);
    EXPECT_EQ(f->getDelay(), 33);
    EXPECT_EQ(f->getTimeZone(), 44);
    EXPECT_FALSE(f->isUsaMayus());
    EXPECT_EQ(sesion->getStamp(), 5);
    EXPECT_EQ(sesion->getOpStamp(), 6);
    EXPECT_EQ(sesion->getDelay(), 7);
    EXPECT_EQ(sesion->getTimeZoneMinute(), -240);
    EXPECT_FALSE(sesion->isUsaMayus());
    EXPECT_EQ(sesion->getFechaHoraServidor(), reloj);
    EXPECT_EQ(sesion->getFechaHoraReloj(), relojLocal);

    // From here the result must equal that of a handshake with the saved server, clocks included.
    cliente.guardarHandshake(dicho);
    f = fila();
    EXPECT_EQ(f->getStamp(), 900);
    EXPECT_EQ(f->getOpStamp(), 950);
    EXPECT_EQ(f->getDelay(), 30);
    EXPECT_EQ(f->getTimeZone(), -180);
    EXPECT_TRUE(f->isUsaMayus());
    EXPECT_EQ(sesion->getStamp(), 900);
    EXPECT_EQ(sesion->getDelay(), 30);
    EXPECT_EQ(sesion->getTimeZoneMinute(), -180);
    EXPECT_TRUE(sesion->isUsaMayus());
    EXPECT_EQ(sesion->getFechaHoraServidor(), kFechaLeida);
    EXPECT_EQ(sesion->getFechaHoraReloj(), kFechaLeida.addSecs(-180 * 60));
}

// The date is required when an address is being tested too: with readable keys but no date the
// call returns -1.
TEST_F(Handshake, UnaDireccionProbadaSinFechaLegibleFalla) {
    entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\n", std::nullopt));
    ClienteConexion::RespuestaHandshake dicho;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cliente.iniciarConexion(entorno.base(), &dicho), -1);
    ::testing::internal::GetCapturedStderr();
}

// Ended by its own limit of 400 ms: the next time-out in play, the default one, would take
// twice the bound, which leaves a loaded machine ample room.
TEST(HandshakeTiempo, ServidorMudoFallaDentroDelLimite) {
    // Two separate limits, 300 ms to connect and 400 ms as the time-out under test, against an
    // answer held back for 60 seconds.
    EntornoCliente entorno({{"server/connectTimeoutMs", "300"}, {"server/timeoutMs", "400"}});
    entorno.servidor.responder("/iclock/cdata", respuesta("Delay=30\n").conDemora(60s));
    // The database is opened before: its key derivation is no part of the request.
    ASSERT_TRUE(SystemDataDAO().obtenerSystemData());
    ClienteConexion cliente;
    QElapsedTimer reloj;
    reloj.start();
    EXPECT_EQ(cliente.iniciarConexion(), -1);
    EXPECT_LT(reloj.elapsed(), HttpCliente::kTotalMsPorDefecto / 2);
    // A failed connection would also end quickly, so the elapsed time alone proves little. One
    // recorded request shows that the connection was made, that the wait for the answer was what
    // ran out, and that the client did not try again.
    EXPECT_EQ(entorno.servidor.peticiones().size(), 1u) << "the server got the request and kept silent";
}
