/*
 * Exercises the uploads of ClienteConexion against a scripted local server and a real test
 * database, checking the exact text sent, the value returned and which rows are still pending
 * afterwards. A test stores rows, tells the server how to answer (one queued reply, a lasting rule
 * or a default), runs one send, and then reads back both the recorded requests and the stored
 * rows. Three outcomes are kept apart throughout: an accepted upload clears the pending marks, a
 * refused one leaves them but lets the send go on, and one without a complete reply may end the
 * round. The first tests cover single sends and lists, the later ones whole rounds with their
 * handshakes and saved stamps. Server rules, recorded requests and session values outlive a single
 * send, so tests that loop over cases reset them before each one.
 */
#include "ClienteConexion.h"
#include "EntornoCliente.h"
#include "FilasPendientes.h"
#include "LineasProtocolo.h"
#include "MilesDeFilas.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemDataDAO.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The target is built from the environment's own clock at the moment of the call, so the
// comparison also proves that the client put the expected time in the stamp. Employees and
// fingerprints travel under this table, attendance records under the other one.
QString operlog() { return "/iclock/cdata?SN=TEST-0001&table=OPERLOG&OpStamp=" + EntornoCliente::ahoraTexto(); }
QString attlog() { return "/iclock/cdata?SN=TEST-0001&table=ATTLOG&Stamp=" + EntornoCliente::ahoraTexto(); }

RespuestaGuion corte() {
    return RespuestaGuion::cortada();
}

// Reads the row again by its code, so that the checks look at what was stored and not at the
// object the test handed to the client.
std::shared_ptr<Empleado> leerEmpleado(int32_t codigo) { return EmpleadoDAO().obtenerEmpleadoPorCodigo(codigo); }

// Handshakes use the same path with GET, so filtering by method leaves the uploads alone, in order
// of arrival. A test that must also prove that no handshake was sent has to look at peticiones()
// without a filter.
std::vector<PeticionRecibida> posts(const EntornoCliente& e) { return e.servidor.peticiones("POST", "/iclock/cdata"); }

// A fingerprint whose line (with its line end) is exactly `largo` characters long.
std::shared_ptr<HuellaDigital> huellaDeLargo(const std::shared_ptr<Empleado>& e, int32_t numero, int largo) {
    // The padding is what remains after the fixed part of the line. For employee 3 and finger 0
    // the fixed part has 35 characters with its line end, so a length of 100 gives 65 letters. A
    // length below the fixed part cannot be met, as the template would just be empty. Nothing is
    // stored here: the object exists only in memory.
    auto h = std::make_shared<HuellaDigital>();
    h->setEmpleado(e);
    h->setNumero(numero);
    h->setSize(0);
    const QString fijo = QStringLiteral("FP PIN=%1\tFID=%2\tSize=0\tValid=1\tTMP=\n").arg(e->getCodigo()).arg(numero);
    h->setTemplateStr(QString(largo - fijo.size(), u'A'));
    return h;
}

// An employee with fingerprints of 30,000 bytes each (40,000 characters of Base64: one per body)
// and a record, all pending.
struct HuellasEnCuerposPropios {
    // Two templates of 40,000 characters exceed the limit of 65,535 for a body, so each
    // fingerprint gets a body of its own and a fault can be aimed at one finger. The employee
    // itself is not marked pending and so adds no body. The environment is held by reference and
    // must outlive this object.
    HuellasEnCuerposPropios(EntornoCliente& entorno, int32_t cantidad) : entorno(entorno) {
        auto e = entorno.instalacion.insertarEmpleado(6);
        for (int32_t numero = 0; numero < cantidad; ++numero)
            huellas.append(
                entorno.instalacion.insertarHuella(e, numero, QByteArray(30000, char('a' + numero)), true));
        registro = entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    }
    // "FID=n" for each fingerprint still pending, then "registro".
    QStringList pendientes() const {
        // Every row is read again from the database, because the objects kept here still hold the
        // values they had when inserted. The order is fixed, fingers ascending and then the
        // record, which lets tests compare the whole list at once.
        QStringList r;
        for (const auto& h : huellas)
            if (HuellaDigitalDAO().obtenerHuellaDigital(*h->getIdHuellaDigital())->isPendiente())
                r << QStringLiteral("FID=%1").arg(h->getNumero());
        if (RegistroAsistenciaLocalDAO()
                .obtenerRegistroAsistenciaLocal(*registro->getIdRegistroAsistenciaLocal())
                ->isPendiente())
            r << QStringLiteral("registro");
        return r;
    }
    // The server's traffic: H a handshake, the finger number of a fingerprint body, R the records.
    QString trafico() const {
        // One character per request, in order of arrival: "01H23R" reads as bodies of fingers 0
        // and 1, a handshake, fingers 2 and 3, then the records. This stays readable only while
        // finger numbers have one digit, and any upload that is not of records is taken for a
        // fingerprint.
        QString r;
        for (const auto& p : entorno.servidor.peticiones()) {
            if (p.metodo == QLatin1String("GET"))
                r += u'H';
            else if (p.objetivo.contains(QLatin1String("ATTLOG")))
                r += u'R';
            else
                r += QString::number(dedo(p));
        }
        return r;
    }
    // Takes the second tab-separated field and drops its first four characters: "FP
    // PIN=6\tFID=3\t..." gives "FID=3" and then 3. Text without a number there gives 0, so callers
    // that may see other bodies test for the "FP " prefix first.
    static int dedo(const PeticionRecibida& p) { return p.texto().section(u'\t', 1, 1).mid(4).toInt(); }

    EntornoCliente& entorno;
    QList<std::shared_ptr<HuellaDigital>> huellas;
    std::shared_ptr<RegistroAsistenciaLocal> registro;
};

}  // namespace

// The environment is declared before the client, so it is already set up when the client is built
// and is still there when the client is destroyed. Keep that order.
class Envios : public ::testing::Test {
protected:
    EntornoCliente entorno;
    ClienteConexion cliente;
};

// Covers the full line of a new employee. A single send has no line end after its line, unlike the
// list sends, and an accepted one clears both the pending and the new mark in the stored row.
TEST_F(Envios, EmpleadoNuevoAdministrador) {
    auto e = std::make_shared<Empleado>();
    e->setCodigo(7);
    e->setNombres(QStringLiteral("Ana"));
    e->setApellidos(QStringLiteral("Pérez"));
    e->setAdministradorReloj(true);
    e->setClaveRegistro(QStringLiteral("1234"));
    e->setUsaClave(true);
    e->setRut(QStringLiteral("12345678-5"));
    e->setIsRut(true);
    e->setNuevo(true);
    e->setPendiente(true);
    ASSERT_NE(PersistenceExecutor::ejecutar(QStringLiteral("save"), e).id(), 0);

    EXPECT_EQ(cliente.enviarEmpleado(e), 200);
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].objetivo, operlog());
    EXPECT_EQ(p[0].cabecera("Content-Type"), QStringLiteral("text/plain; charset=UTF-8"));
    // The body is compared as bytes to pin the encoding: the accented letter must leave as the two
    // UTF-8 bytes C3 A9. The hex escape stops at the "r" that follows, which is not a hex digit.
    // Pri=14 is what the clock administrator flag turns into; without it the line says Pri=0.
    EXPECT_EQ(p[0].cuerpo, QByteArray("USER PIN=7\tNombre=Ana\tApellido=P\xC3\xA9rez\tPri=14\tPasswd=1234\tUsePasswd=1"
                                      "\tRut=12345678-5\tIsRut=1\tDesk=1\tNew=1"));
    const auto guardado = leerEmpleado(7);
    EXPECT_FALSE(guardado->isPendiente());
    EXPECT_FALSE(guardado->isNuevo());
}

// A missing password goes out as an empty field, and the accepted send also writes it back: the
// stored row then holds a present, empty value where the object had none.
TEST_F(Envios, EmpleadoSinClaveGuardaClaveVacia) {
    auto e = entorno.instalacion.insertarEmpleado(8, "Luis", "Soto");
    e->setClaveRegistro(std::nullopt);
    e->setPendiente(true);
    ASSERT_EQ(cliente.enviarEmpleado(e), 200);
    EXPECT_TRUE(entorno.servidor.peticiones()[0].texto().contains("\tPasswd=\tUsePasswd=0\t"));
    const auto guardado = leerEmpleado(8);
    ASSERT_TRUE(guardado->getClaveRegistro().has_value());
    EXPECT_EQ(*guardado->getClaveRegistro(), QString());
    EXPECT_FALSE(guardado->isPendiente());
}

// Shows what each send returns on failure. A refusal comes back as the HTTP status itself. Without
// a reply the value depends on the method: 0 for the employee sends, the deletions and the list of
// records, but -1 for a single record and for a list of fingerprints. Callers cannot test for just
// one of them.
TEST_F(Envios, EnviosSimplesRechazadosOFallidos) {
    auto e = entorno.instalacion.insertarEmpleado(9);
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    auto r = entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));

    entorno.servidor.responderPorDefecto(RespuestaGuion::conEstado(500));
    EXPECT_EQ(cliente.enviarEmpleado(e), 500);
    EXPECT_EQ(cliente.enviarRegistroAlServidor(r), 500);
    EXPECT_EQ(cliente.eliminarEmpleado(e), 500);
    EXPECT_TRUE(leerEmpleado(9)->isPendiente());
    EXPECT_TRUE(RegistroAsistenciaLocalDAO().obtenerRegistroAsistenciaLocal(*r->getIdRegistroAsistenciaLocal())->isPendiente());

    entorno.servidor.responderPorDefecto(corte());
    EXPECT_EQ(cliente.enviarEmpleado(e), 0);
    EXPECT_EQ(cliente.eliminarEmpleado(e), 0);
    EXPECT_EQ(cliente.eliminarHuellas(e), 0);
    EXPECT_EQ(cliente.enviarRegistroAlServidor(r), -1);
    // The empty list also fails here, because it still makes a request, with an empty body, and
    // that request is cut.
    EXPECT_EQ(cliente.enviarHuellas({}), -1);
    EXPECT_EQ(cliente.enviarRegistrosAsistencia(), 0);
    EXPECT_TRUE(leerEmpleado(9)->isPendiente());

    // A record without date cannot make its line.
    entorno.servidor.responderPorDefecto(RespuestaGuion::ok());
    // The date is removed only from the object in memory. The server would now accept anything, so
    // the -1 comes from building the line and not from the network.
    r->setFechaHora(std::nullopt);
    EXPECT_EQ(cliente.enviarRegistroAlServidor(r), -1);
}

// The third field of the line is the record's type, here 1, and the stamp 1766000000 passed at
// insertion does not appear in the text.
TEST_F(Envios, RegistroInmediatoLlevaSuTipoYQuedaEnviado) {
    auto e = entorno.instalacion.insertarEmpleado(5);
    auto r = entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(18, 30, 5)), 1766000000, 1);
    ASSERT_EQ(cliente.enviarRegistroAlServidor(r), 200);
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].objetivo, attlog());
    EXPECT_EQ(p[0].texto(), "5\t2026-12-17 18:30:05\t1\t1");
    EXPECT_FALSE(RegistroAsistenciaLocalDAO().obtenerRegistroAsistenciaLocal(*r->getIdRegistroAsistenciaLocal())->isPendiente());
}

// A deletion tells the server to remove something and says nothing about the employee's own data,
// so an accepted one must leave the pending mark alone. Clearing it would lose the upload that is
// still owed.
TEST_F(Envios, EliminacionesNoMarcanNada) {
    auto e = entorno.instalacion.insertarEmpleado(12);
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    EXPECT_EQ(cliente.eliminarEmpleado(e), 200);
    EXPECT_EQ(cliente.eliminarHuellas(e), 200);
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].texto(), "DEL_USER PIN=12\tDesk=1");
    EXPECT_EQ(p[1].texto(), "DEL_FP PIN=12\tDesk=1");
    EXPECT_EQ(p[1].objetivo, operlog());
    EXPECT_TRUE(leerEmpleado(12)->isPendiente());
}

// The direct list sends make a request even with nothing to send, in contrast to the pending
// round, which skips an empty section. The four bodies arrive in the order of the calls, so the
// third is the one for records.
TEST_F(Envios, ListaVaciaEnviaUnCuerpoVacio) {
    cliente.enviarEmpleadosExistentes();
    cliente.enviarHuellasRegistradas();
    EXPECT_EQ(cliente.enviarRegistrosAsistencia(), 200);
    EXPECT_EQ(cliente.enviarHuellas({}), 200);
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 4u);
    for (const auto& peticion : p) EXPECT_TRUE(peticion.cuerpo.isEmpty());
    EXPECT_EQ(p[2].objetivo, attlog());
}

// The employees are inserted as 2 and then 1 but must leave as 1 and then 2, which rules out both
// insertion order and order by first name. In a list every line has its line end, the last one
// included.
TEST_F(Envios, ListasEnOrdenConFinDeLinea) {
    auto a = entorno.instalacion.insertarEmpleado(2, "Ana", "Rojas");
    auto b = entorno.instalacion.insertarEmpleado(1, "Bea", "Díaz");
    entorno.instalacion.insertarRegistro(a, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), std::nullopt, 3);
    entorno.instalacion.insertarRegistro(b, QDateTime(QDate(2026, 12, 2), QTime(9, 0)), std::nullopt, 2);
    cliente.enviarEmpleadosExistentes();
    EXPECT_EQ(cliente.enviarRegistrosAsistencia(), 200);
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].texto(), "USER PIN=1\tNombre=Bea\tApellido=Díaz\tPri=0\tPasswd=\tUsePasswd=0\tRut=1\tIsRut=0"
                            "\tDesk=1\tNew=0\n"
                            "USER PIN=2\tNombre=Ana\tApellido=Rojas\tPri=0\tPasswd=\tUsePasswd=0\tRut=2\tIsRut=0"
                            "\tDesk=1\tNew=0\n");
    EXPECT_EQ(p[1].texto(), "1\t2026-12-02 09:00:00\t2\t1\n2\t2026-12-01 08:00:00\t3\t1\n");  // newest first
}

// A body holds at most 65,535 characters, line ends included, and a line is never split between
// bodies.
TEST_F(Envios, LimiteDeCuerpo) {
    auto e = entorno.instalacion.insertarEmpleado(3);
    struct Caso {
        const char* nombre;
        std::vector<int> largos;
        std::vector<std::vector<int>> cuerpos;  // the lines (by index) of each body sent
    };
    // 30,000 + 35,535 is exactly 65,535 and stays together; one character more moves the second
    // line to a new body. A line over the limit is still sent, alone, and the short line after it
    // starts another body. When such a line comes first, the body closed before it has nothing in
    // it yet, so an empty body goes out ahead of it and two requests are expected for one line.
    const Caso casos[] = {
        {"65.535 caracteres caben en un cuerpo", {30000, 35535}, {{0, 1}}},
        {"uno más abre un segundo cuerpo", {30000, 35536}, {{0}, {1}}},
        {"una línea demasiado larga viaja sola", {100, 70000, 100}, {{0}, {1}, {2}}},
        {"la primera línea demasiado larga va tras un cuerpo vacío", {65536}, {{}, {0}}},
    };
    for (const Caso& c : casos) {
        QList<std::shared_ptr<HuellaDigital>> huellas;
        QStringList lineas;
        for (size_t i = 0; i < c.largos.size(); ++i) {
            huellas.append(huellaDeLargo(e, static_cast<int32_t>(i), c.largos[i]));
            lineas.append(LineasProtocolo::huella(*huellas.last()) + u'\n');
            // Guards the test data: if the format of the line changed, the lengths would no longer
            // sit on the limit and the cases would prove nothing.
            ASSERT_EQ(lineas.last().size(), c.largos[i]);
        }
        // The server is shared by all the cases, so the earlier requests must go or the count of
        // bodies would add up.
        entorno.servidor.olvidarPeticiones();
        QElapsedTimer reloj;
        reloj.start();
        EXPECT_EQ(cliente.enviarHuellas(huellas), 200) << c.nombre;
        const auto p = posts(entorno);
        ASSERT_EQ(p.size(), c.cuerpos.size()) << c.nombre;
        for (size_t i = 0; i < p.size(); ++i) {
            QString esperado;
            for (int indice : c.cuerpos[i]) esperado += lineas.at(indice);
            EXPECT_EQ(p[i].texto(), esperado) << c.nombre << " cuerpo " << i;
        }
        // Bodies of one list are at least 100 ms apart: three bodies need two pauses, so 200 ms or
        // more, and a single body needs none. Every case expects at least one body, so the
        // subtraction cannot wrap around.
        EXPECT_GE(reloj.elapsed(), 100 * static_cast<qint64>(c.cuerpos.size() - 1)) << c.nombre;
    }
}

TEST_F(Envios, LargoEnCaracteresNoEnBytes) {
    auto e = entorno.instalacion.insertarEmpleado(3);
    // Two-byte characters in UTF-8: 40,000 characters are 80,000 bytes but still one body.
    auto h = huellaDeLargo(e, 0, 40000);
    h->setTemplateStr(QString(h->getTemplateStr()->size(), u'ñ'));
    // 40,000 + 25,535 is again exactly 65,535 characters, although the bytes are over 100,000. A
    // limit counted in bytes would split this list.
    auto g = huellaDeLargo(e, 1, 25535);
    EXPECT_EQ(cliente.enviarHuellas({h, g}), 200);
    ASSERT_EQ(posts(entorno).size(), 1u);
}

// Marks are cleared body by body. The call returns 200 even though the first body was refused, so
// the return value alone does not tell that every row was accepted; the pending marks do.
TEST_F(Envios, CuerpoRechazadoDejaSusFilasPendientes) {
    auto e = entorno.instalacion.insertarEmpleado(4);
    auto h0 = entorno.instalacion.insertarHuella(e, 0, QByteArray(10, 'x'), true);
    auto h1 = entorno.instalacion.insertarHuella(e, 1, QByteArray(10, 'y'), true);
    // The first line then has 65,526 characters and still fits, while the second, of 52, would
    // take the body to 65,578. The template is changed only in memory.
    h0->setTemplateStr(QString(65490, u'A'));  // forces two bodies
    // A queued reply is used once: the first body gets the 500 and the second falls back to the
    // default acceptance.
    entorno.servidor.encolar("POST", "/iclock/cdata", RespuestaGuion::conEstado(500));
    EXPECT_EQ(cliente.enviarHuellas({h0, h1}), 200);
    ASSERT_EQ(posts(entorno).size(), 2u);
    HuellaDigitalDAO dao;
    EXPECT_TRUE(dao.obtenerHuellaDigital(*h0->getIdHuellaDigital())->isPendiente());
    EXPECT_FALSE(dao.obtenerHuellaDigital(*h1->getIdHuellaDigital())->isPendiente());
}

// A round with nothing pending makes no request at all, not even a handshake, yet counts as
// complete and so writes both stamps with the current time.
TEST_F(Envios, PendientesVaciosNoEnvianNadaYSellanConAhora) {
    EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
    EXPECT_TRUE(entorno.servidor.peticiones().empty());
    const auto f = SystemDataDAO().obtenerSystemData();
    EXPECT_EQ(f->getStamp(), EntornoCliente::ahora());
    EXPECT_EQ(f->getOpStamp(), EntornoCliente::ahora());
}

// The sections go in a fixed order: employees, fingerprints, records. The second record is stored
// as already sent and must not appear, so the last body has a single line.
TEST_F(Envios, PendientesEnviaLasTresSeccionesConElTipoDeCadaRegistro) {
    auto e = entorno.instalacion.insertarEmpleado(6, "Eva", "Paz");
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    auto h = entorno.instalacion.insertarHuella(e, 2, QByteArray("abc"), true);
    entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(18, 0)), std::nullopt, 1);
    entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(8, 0)), std::nullopt, 0, false);

    ASSERT_TRUE(cliente.ejecutarEnviosPendientes());
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].objetivo, operlog());
    EXPECT_TRUE(p[0].texto().startsWith("USER PIN=6\tNombre=Eva"));
    EXPECT_EQ(p[1].objetivo, operlog());
    // Size counts the raw bytes of the template, 3 for "abc", while TMP carries its Base64 form,
    // which has 4 characters.
    EXPECT_EQ(p[1].texto(), "FP PIN=6\tFID=2\tSize=3\tValid=1\tTMP=YWJj\n");
    EXPECT_EQ(p[2].objetivo, attlog());
    EXPECT_EQ(p[2].texto(), "6\t2026-12-17 18:00:00\t1\t1\n");  // an exit stays an exit

    EXPECT_FALSE(leerEmpleado(6)->isPendiente());
    EXPECT_TRUE(HuellaDigitalDAO().obtenerHuellasPendientes().isEmpty());
    EXPECT_TRUE(RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->isEmpty());
}

// A refusal is a complete reply, so the server is known to be there: the later sections still go
// out and the stamps are still written. The refused employee is found again through its pending
// mark, not through the stamps.
TEST_F(Envios, PendientesConEmpleadosRechazadosSigue) {
    auto e = entorno.instalacion.insertarEmpleado(6);
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    entorno.instalacion.insertarHuella(e, 0, QByteArray("abc"), true);
    entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    entorno.servidor.encolar("POST", "/iclock/cdata", RespuestaGuion::conEstado(500));

    EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
    EXPECT_EQ(posts(entorno).size(), 3u);
    EXPECT_TRUE(leerEmpleado(6)->isPendiente());
    EXPECT_TRUE(HuellaDigitalDAO().obtenerHuellasPendientes().isEmpty());
    EXPECT_TRUE(RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->isEmpty());
    EXPECT_EQ(SystemDataDAO().obtenerSystemData()->getStamp(), EntornoCliente::ahora());
}

// Pins the rule that an accepted upload may clear the mark only if the stored row is still the one
// that was sent. Clearing it by code or id alone would hide the edit made in between, and the new
// name would never leave.
TEST_F(Envios, CambioDuranteElEnvioNoSePierde) {
    auto e = entorno.instalacion.insertarEmpleado(21, "Ana", "Paz");
    e->setPendiente(true);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
    // The server holds the reply until the edit is done; the client waits far longer.
    entorno.instalacion.limitarPeticiones(60000);
    entorno.servidor.encolar("POST", "/iclock/cdata", RespuestaGuion::ok().conDemora(30s));

    bool resultado = false;
    std::thread envio([&] { resultado = cliente.ejecutarEnviosPendientes(); });
    // The administrator renames the employee while the server still holds the reply.
    const bool llego = entorno.servidor.esperarPeticiones(1, 10s);
    auto editado = leerEmpleado(21);
    editado->setNombres(QStringLiteral("Ana María"));
    editado->setPendiente(true);
    const bool editadoAntes = PersistenceExecutor::ejecutar(QStringLiteral("update"), editado).ok();
    entorno.servidor.soltarDemoras();
    // The join comes before any ASSERT, because an ASSERT returns from the function and destroying
    // a thread that is still joinable ends the process. It also makes it valid to read the result
    // that the other thread wrote.
    envio.join();
    ASSERT_TRUE(llego);
    ASSERT_TRUE(editadoAntes);

    EXPECT_TRUE(resultado);
    EXPECT_TRUE(posts(entorno)[0].texto().contains("\tNombre=Ana\t"));
    // The change was not sent: it stays stored and pending for the next send.
    const auto guardado = leerEmpleado(21);
    EXPECT_EQ(guardado->getNombres(), QStringLiteral("Ana María"));
    EXPECT_TRUE(guardado->isPendiente());
}

// The employee section takes the queued acceptance, the fingerprint section is empty and sends
// nothing, and so the cut falls on the records. What was accepted stays marked as sent, but one
// section without a reply is enough to keep the stamps from being written.
TEST_F(Envios, PendientesConFallaEnRegistrosNoSella) {
    auto e = entorno.instalacion.insertarEmpleado(6);
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    entorno.servidor.encolar("POST", "/iclock/cdata", RespuestaGuion::ok());
    entorno.servidor.encolar("POST", "/iclock/cdata", corte());

    // The returned value reports on the database only. A caller that wants to know about the
    // server has to use the counters or the pending rows.
    EXPECT_TRUE(cliente.ejecutarEnviosPendientes()) << "a lost server is no database failure";
    EXPECT_FALSE(leerEmpleado(6)->isPendiente());
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->size(), 1);
    EXPECT_FALSE(SystemDataDAO().obtenerSystemData()->getStamp().has_value());
}

// Both the upload and the handshake after it are cut, so the round ends there: one upload, one
// handshake, nothing of the records and no stamps. The rows keep their marks and the loss is
// counted once.
TEST_F(Envios, PendientesConElServidorPerdidoEnEmpleadosNoEmpiezaLoDemasNiSella) {
    auto e = entorno.instalacion.insertarEmpleado(6);
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    entorno.servidor.encolar("POST", "/iclock/cdata", corte());
    entorno.servidor.encolar("GET", "/iclock/cdata", corte());
    EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
    EXPECT_EQ(posts(entorno).size(), 1u) << "the records were sent to a server gone";
    EXPECT_EQ(entorno.servidor.peticiones("GET", "/iclock/cdata").size(), 1u) << "one handshake decides";
    EXPECT_EQ(cliente.vecesServidorPerdido(), 1u);
    EXPECT_TRUE(leerEmpleado(6)->isPendiente());
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->size(), 1);
    EXPECT_FALSE(SystemDataDAO().obtenerSystemData()->getStamp().has_value());
}

// The first argument bounds the records and the second the employees and fingerprints. Both bounds
// are inclusive: with ahora - 100 as the limit, the employee stamped ahora - 100 goes and the one
// at ahora - 101 does not. Likewise the record at ahora - 5001 falls just outside ahora - 5000.
TEST_F(Envios, PorStampEnviaElRangoYGuardaLosSellosDados) {
    const int64_t ahora = EntornoCliente::ahora();
    auto dentro = entorno.instalacion.insertarEmpleado(1);
    dentro->setOpstamp(ahora - 100);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), dentro);
    auto fuera = entorno.instalacion.insertarEmpleado(2);
    fuera->setOpstamp(ahora - 101);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), fuera);
    // Both records are stored as not pending: this send chooses rows by stamp and does not look at
    // the mark.
    entorno.instalacion.insertarRegistro(dentro, QDateTime(QDate(2026, 12, 17), QTime(9, 0)), ahora, 1, false);
    entorno.instalacion.insertarRegistro(dentro, QDateTime(QDate(2026, 12, 17), QTime(7, 0)), ahora - 5001, 0, false);

    ASSERT_TRUE(cliente.ejecutarEnviosPorStamp(ahora - 5000, ahora - 100));
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 2u);  // no fingerprints in range: that section is skipped
    EXPECT_TRUE(p[0].texto().startsWith("USER PIN=1\t"));
    EXPECT_EQ(p[0].texto().count(u'\n'), 1);
    EXPECT_EQ(p[1].objetivo, attlog());
    EXPECT_EQ(p[1].texto(), "1\t2026-12-17 09:00:00\t1\t1\n");
    const auto f = SystemDataDAO().obtenerSystemData();
    // The stamps given by the caller are stored as they came, whereas the pending round stores the
    // current time.
    EXPECT_EQ(f->getStamp(), ahora - 5000);
    EXPECT_EQ(f->getOpStamp(), ahora - 100);
}

// The handshake is answered here, but with 503, and that counts as a lost server just as silence
// does. The given stamps are stored all the same, which is where this send differs from the
// pending round; the unsent rows are still covered by their pending marks.
TEST_F(Envios, PorStampConElServidorPerdidoEnEmpleadosNoEmpiezaLoDemas) {
    auto e = entorno.instalacion.insertarEmpleado(1);
    e->setOpstamp(EntornoCliente::ahora());
    e->setPendiente(true);
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    auto r = entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(9, 0)),
                                                  EntornoCliente::ahora());
    entorno.servidor.encolar("POST", "/iclock/cdata", corte());
    entorno.servidor.encolar("GET", "/iclock/cdata", RespuestaGuion::conEstado(503));
    EXPECT_TRUE(cliente.ejecutarEnviosPorStamp(10, 20));
    EXPECT_EQ(posts(entorno).size(), 1u) << "the records were sent to a server gone";
    EXPECT_EQ(cliente.vecesServidorPerdido(), 1u);
    EXPECT_TRUE(leerEmpleado(1)->isPendiente());
    EXPECT_TRUE(RegistroAsistenciaLocalDAO()
                    .obtenerRegistroAsistenciaLocal(*r->getIdRegistroAsistenciaLocal())
                    ->isPendiente());
    EXPECT_EQ(SystemDataDAO().obtenerSystemData()->getStamp(), 10);
}

// A request without complete reply is followed by one handshake: answered, only that section
// ends and the send goes on; unanswered, the server is gone and the later sections wait.
TEST(EnviosSinRespuesta, UnaSubidaCortadaOLentaTerminaSuSeccionYUnHandshakeDecideSiSigue) {
    // The time-outs are short so that the cases in which the server stays silent finish quickly.
    // The 400 ms must match the value given to respuestasIncompletas, whose slow replies are built
    // around it.
    EntornoCliente entorno({{"server/connectTimeoutMs", "1000"}, {"server/timeoutMs", "400"}});
    // A client of its own per case: what one learns of its rows is no business of the next.
    std::unique_ptr<ClienteConexion> cliente;
    FilasPendientes filas(entorno.instalacion, EntornoCliente::ahora() - 60);
    const struct {
        const char* envio;
        std::function<bool()> enviar;
    } envios[] = {
        {"pendiente", [&] { return cliente->ejecutarEnviosPendientes(); }},
        {"por sello", [&] { return cliente->ejecutarEnviosPorStamp(0, 0); }},
    };
    const QString handshake = "/iclock/cdata?SN=TEST-0001&options=all&pushver=2.3.1&language=97&desktop=1";
    for (const auto& falla : respuestasIncompletas(400ms)) {
        for (const bool presente : {true, false}) {
            for (const auto& envio : envios) {
                SCOPED_TRACE(std::string(falla.caso) +
                             (presente ? ", servidor presente" : ", servidor perdido") + ", envío " +
                             envio.envio);
                // The previous case may have cleared some marks and may have left the session as
                // disconnected, so both are put back before each send.
                filas.marcarPendientes();
                VariablesSesion::getInstance().setConectado(true);
                entorno.servidor.olvidarPeticiones();
                // The employee section's upload fails; the rest would be taken.
                entorno.servidor.encolar("POST", "/iclock/cdata", falla.respuesta);
                entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok());
                entorno.servidor.responder("GET", "/iclock/cdata",
                                           presente ? RespuestaGuion::ok() : falla.respuesta);
                cliente = std::make_unique<ClienteConexion>();
                ::testing::internal::CaptureStderr();
                const uint64_t perdidas = cliente->vecesServidorPerdido();
                EXPECT_TRUE(envio.enviar()) << "a lost server is no database failure";
                ::testing::internal::GetCapturedStderr();

                const auto p = entorno.servidor.peticiones();
                ASSERT_GE(p.size(), 2u);
                EXPECT_TRUE(p[0].texto().startsWith("USER PIN=6\t"));
                EXPECT_EQ(p[1].metodo, "GET");
                EXPECT_EQ(p[1].objetivo, handshake) << "the handshake right after the failed upload";
                // With the handshake answered, the failed employee upload is not repeated in this
                // round: the two other sections follow and only the employee is left pending. The
                // session stays connected and no loss is counted.
                if (presente) {
                    ASSERT_EQ(p.size(), 4u);
                    EXPECT_TRUE(p[2].texto().startsWith("FP PIN=6\t"));
                    EXPECT_EQ(p[3].objetivo.left(30), attlog().left(30));
                    EXPECT_EQ(filas.pendientes(), QStringList{"empleado"});
                    EXPECT_TRUE(VariablesSesion::getInstance().isConectado());
                    EXPECT_EQ(cliente->vecesServidorPerdido(), perdidas);
                } else {
                    // Nothing comes after the failed handshake, so all three rows are still
                    // pending. The session flag is cleared too, which lets the rest of the program
                    // see the loss.
                    EXPECT_EQ(p.size(), 2u) << "a section was started with the server gone";
                    EXPECT_EQ(filas.pendientes(), FilasPendientes::todas());
                    EXPECT_FALSE(VariablesSesion::getInstance().isConectado());
                    EXPECT_EQ(cliente->vecesServidorPerdido(), perdidas + 1);
                }
            }
        }
    }
    // The next pending send, with the server back, takes them all.
    entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok());
    EXPECT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
    EXPECT_TRUE(filas.pendientes().isEmpty());
}

// A body without complete reply among several of one section. With the server still there
// (the handshake after it answers) only that body fails: its rows stay pending and the
// section goes on with its next body. With the server gone, or for a client that ends its
// round at the first request without reply, neither the later bodies nor the later sections
// are started.
TEST(EnviosSinRespuesta, UnCuerpoSinRespuestaFallaSoloSiLaRondaSigue) {
    EntornoCliente entorno;
    using Tras = ClienteConexion::TrasSinRespuesta;
    const HuellasEnCuerposPropios filas(entorno, 4);
    const auto pendientes = [&] { return filas.pendientes(); };
    const auto trafico = [&] { return filas.trafico(); };
    // Finger 1 is the one cut in every case. With "01H23R" the handshake is answered and just that
    // finger stays behind; with "01H" it is not, and fingers 1 to 3 and the record wait. Under
    // Tras::Terminar the round stops at "01" without asking, so the server is not counted as lost
    // although the round was ended early.
    const struct {
        const char* caso;
        Tras tras;
        bool presente;
        QString trafico;
        QStringList pendientes;
        uint64_t perdidas;
    } casos[] = {
        {"servidor presente", Tras::Sondear, true, "01H23R", {"FID=1"}, 0},
        {"servidor perdido", Tras::Sondear, false, "01H", {"FID=1", "FID=2", "FID=3", "registro"}, 1},
        {"la ronda termina en el primero",
         Tras::Terminar,
         true,
         "01",
         {"FID=1", "FID=2", "FID=3", "registro"},
         0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Direct SQL marks all the fingerprints and the record again, whatever the previous case
        // left. The employee is not touched, so no employee body disturbs the traffic.
        entorno.instalacion.ejecutarSql("UPDATE huella_digital SET pendiente = 1");
        entorno.instalacion.ejecutarSql("UPDATE registro_asistencia_local SET pendiente = 1");
        // Rules stay in force until they are forgotten, so without this the cut of one case would
        // still apply in the next.
        entorno.servidor.olvidarReglas();
        entorno.servidor.olvidarPeticiones();
        // The server closes the connection on the body of finger 1 and answers the rest.
        entorno.servidor.responderSi(
            [](const PeticionRecibida& p) { return p.metodo == "POST" && p.texto().contains("\tFID=1\t"); },
            RespuestaGuion::cortada());
        entorno.servidor.responder("GET", "/iclock/cdata",
                                   c.presente ? RespuestaGuion::ok() : RespuestaGuion::cortada());
        ClienteConexion cliente;
        cliente.setTrasSinRespuesta(c.tras);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(cliente.ejecutarEnviosPendientes()) << "a body without reply is no database failure";
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(trafico(), c.trafico);
        EXPECT_EQ(pendientes(), c.pendientes);
        // More than one row left pending means that later bodies were never started, which is how
        // these cases tell an early end from a single failed body.
        EXPECT_EQ(cliente.vecesRondaTerminada(), c.pendientes.size() > 1 ? 1u : 0u);
        EXPECT_EQ(cliente.vecesServidorPerdido(), c.perdidas);
    }
    // The server takes that body again: the next pending send sends it.
    entorno.servidor.olvidarReglas();
    entorno.servidor.responder("GET", "/iclock/cdata", RespuestaGuion::ok());
    EXPECT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
    EXPECT_TRUE(pendientes().isEmpty());
}

// Once a handshake after a failure has been answered in the round, a body the server closes goes
// again at once rather than a handshake asking: taken then, nothing more is asked; closed again,
// its rows stay pending and the round goes on without asking, until the server answers nothing
// between two such bodies. A body that times out is always followed by the handshake. So a
// server that goes away mid-round still ends it.
TEST(EnviosSinRespuesta, ConElServidorPresenteUnCuerpoCerradoVuelveEnSeguidaSinPreguntar) {
    EntornoCliente entorno({{"server/connectTimeoutMs", "1000"}, {"server/timeoutMs", "400"}});
    HuellasEnCuerposPropios filas(entorno, 5);
    entorno.servidor.responder(
        "GET", "/iclock/cdata",
        RespuestaGuion::ok().conFecha(ServidorAsistenciaPrueba::fechaHttp(EntornoCliente::reloj())));
    // A negative count is never used up, so that finger's body is closed each time it arrives.
    constexpr int kSiempre = -1;
    // In every case finger 0 is closed first and draws the handshake, "0H". A close of finger 2 is
    // then answered by sending it again, hence "22". If it fails twice the round still moves on to
    // 3 without asking. If 3 is closed as well, nothing has been answered since finger 2, so a
    // handshake follows: answered, it gives "3H4R"; closed, it ends the round at "3H". A late
    // reply is different, because finger 2 is not repeated and the handshake comes at once, "2H".
    const struct {
        const char* caso;
        std::map<int, int> cierres;  // finger: how many of its bodies the server closes
        bool lento;                  // finger 2's body answered past the time-out instead
        bool seVa;                   // from finger 2's body on, every request is closed
        QString trafico;             // after the round's handshake
        QStringList pendientes;
    } casos[] = {
        {"cerrado una vez", {{0, kSiempre}, {2, 1}}, false, false, "0H12234R", {"FID=0"}},
        {"cerrado también al repetirse",
         {{0, kSiempre}, {2, kSiempre}},
         false,
         false,
         "0H12234R",
         {"FID=0", "FID=2"}},
        {"dos cerrados seguidos",
         {{0, kSiempre}, {2, kSiempre}, {3, kSiempre}},
         false,
         false,
         "0H1223H4R",
         {"FID=0", "FID=2", "FID=3"}},
        {"sin respuesta a tiempo", {{0, kSiempre}}, true, false, "0H12H34R", {"FID=0", "FID=2"}},
        {"el servidor se va",
         {{0, kSiempre}},
         false,
         true,
         "0H1223H",
         {"FID=0", "FID=2", "FID=3", "FID=4", "registro"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        entorno.instalacion.ejecutarSql("UPDATE huella_digital SET pendiente = 1");
        entorno.instalacion.ejecutarSql("UPDATE registro_asistencia_local SET pendiente = 1");
        entorno.servidor.olvidarReglas();
        entorno.servidor.responderCon(
            [cierres = c.cierres](const PeticionRecibida& p) mutable -> std::optional<RespuestaGuion> {
                if (p.metodo != QLatin1String("POST") || !p.texto().startsWith(QLatin1String("FP ")))
                    return std::nullopt;
                const auto it = cierres.find(HuellasEnCuerposPropios::dedo(p));
                // Returning no value leaves the request to the other rules. With {2, 1} the first
                // body of finger 2 lowers the count to 0 and is closed, and its repetition then
                // passes through here and is accepted.
                if (it == cierres.end() || it->second == 0) return std::nullopt;
                if (it->second > 0) --it->second;
                return RespuestaGuion::cortada();
            });
        if (c.lento)
            entorno.servidor.responderSi(
                [](const PeticionRecibida& p) {
                    return p.metodo == QLatin1String("POST") && p.texto().startsWith(QLatin1String("FP ")) &&
                           HuellasEnCuerposPropios::dedo(p) == 2;
                },
                RespuestaGuion::ok().conDemora(1600ms));
        if (c.seVa)
            entorno.servidor.responderCon([ido = false](const PeticionRecibida& p) mutable {
                // Once set, the flag stays set and applies to any request, handshakes included.
                // That is how a server that disappears in the middle of the round is told from one
                // that rejects a single body.
                ido = ido ||
                      (p.texto().startsWith(QLatin1String("FP ")) && HuellasEnCuerposPropios::dedo(p) == 2);
                return ido ? std::optional<RespuestaGuion>(RespuestaGuion::cortada()) : std::nullopt;
            });
        ClienteConexion cliente;
        ::testing::internal::CaptureStderr();
        // This handshake is answered, yet finger 0 still draws another one: only a handshake
        // answered after a failure within the round lets the client skip the question. The
        // requests are forgotten next so that this one does not show in the traffic.
        ASSERT_EQ(cliente.iniciarConexion(), 200);
        entorno.servidor.olvidarPeticiones();
        EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(filas.trafico(), c.trafico);
        EXPECT_EQ(filas.pendientes(), c.pendientes);
        EXPECT_EQ(cliente.vecesServidorPerdido(), c.seVa ? 1u : 0u);
        // Ends the delayed replies that are still waiting, so that the slow case does not reach
        // into the one after it.
        entorno.servidor.cortarDemoras();
    }
}

// A body that got no reply once, the server still there, goes again whole: the server sees
// the bodies a healthy server would. So does a body the server refused, however often: a
// refusal is a reply.
TEST(EnviosSinRespuesta, UnCuerpoSinRespuestaUnaVezORechazadoVuelveEntero) {
    EntornoCliente entorno({{"server/connectTimeoutMs", "1000"}, {"server/timeoutMs", "1000"}});
    using MilesDeFilas::Seccion;
    // 300 fingerprints: a first body of most of them and a second one of the rest.
    MilesDeFilas::insertar(entorno.instalacion, Seccion::Huellas, 300);
    // Keeps the full text of the uploads and leaves the handshakes out, so rounds with and without
    // a failure can be compared directly.
    const auto cuerpos = [&] {
        QStringList r;
        for (const auto& p : posts(entorno)) r.append(p.texto());
        return r;
    };
    EXPECT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
    // The bodies of a round without failures are the reference. Comparing with them avoids fixing
    // in the test how many of the 300 lines fit in the first body.
    const QStringList sanos = cuerpos();
    ASSERT_EQ(sanos.size(), 2u) << "the rows fill more than one body";

    const RespuestaGuion rechazo = RespuestaGuion::conEstado(500);
    const RespuestaGuion error = RespuestaGuion::ok("ERROR: Device not verified");
    // Four times the time-out of 1,000 ms set above, so the client gives up first.
    const RespuestaGuion tarde = RespuestaGuion::ok().conDemora(4s);
    const struct {
        const char* caso;
        std::vector<RespuestaGuion> fallas;  // what the first body of each round gets
    } casos[] = {
        {"cortado una vez", {corte()}},
        {"sin respuesta a tiempo una vez", {tarde}},
        {"rechazado dos veces", {rechazo, rechazo}},
        {"rechazado con ERROR dos veces", {error, error}},
        {"cortado y luego rechazado", {corte(), rechazo}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        entorno.instalacion.ejecutarSql("UPDATE huella_digital SET pendiente = 1");
        // One client serves all the rounds of a case, because what it remembers about earlier
        // failures of its rows is exactly what is being tested. A new client for each round would
        // have nothing to remember.
        ClienteConexion cliente;
        std::vector<QStringList> rondas;
        ::testing::internal::CaptureStderr();
        for (const RespuestaGuion& falla : c.fallas) {
            entorno.servidor.olvidarPeticiones();
            // Only the first body of the round meets the failure; the second is accepted and its
            // rows are finished with.
            entorno.servidor.encolar("POST", "/iclock/cdata", falla);
            EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
            rondas.push_back(cuerpos());
        }
        entorno.servidor.olvidarPeticiones();
        EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
        rondas.push_back(cuerpos());
        ::testing::internal::GetCapturedStderr();

        ASSERT_EQ(rondas.size(), c.fallas.size() + 1);
        // The first round has the same two bodies as a healthy one, so the failed body was not
        // repeated inside it. The later rounds hold just that body, with the same lines in the
        // same order: it was neither split nor mixed with other rows. With two failures there are
        // three rounds, and the third one is accepted.
        EXPECT_EQ(rondas[0], sanos);
        for (size_t i = 1; i < rondas.size(); ++i)
            EXPECT_EQ(rondas[i], QStringList{sanos[0]})
                << "round " << i + 1 << " did not send the body whole";
        EXPECT_TRUE(MilesDeFilas::lineasPendientes(Seccion::Huellas).isEmpty());
    }
}

// The status alone does not decide: a 200 whose text starts with ERROR leaves the rows pending in
// every kind of send. The whole round still returns true, since the database did not fail.
TEST_F(Envios, UnaRespuestaErrorConEstado200EsUnRechazoEnCadaEnvio) {
    FilasPendientes filas(entorno.instalacion, EntornoCliente::ahora() - 60);
    entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok("ERROR: Device not verified"));
    const struct {
        const char* envio;
        std::function<void()> enviar;
    } envios[] = {
        {"enviarEmpleado", [&] { cliente.enviarEmpleado(filas.empleado); }},
        {"enviarRegistroAlServidor", [&] { cliente.enviarRegistroAlServidor(filas.registro); }},
        {"enviarHuellas", [&] { cliente.enviarHuellas({filas.huella}); }},
        {"enviarEmpleadosExistentes", [&] { cliente.enviarEmpleadosExistentes(); }},
        {"enviarHuellasRegistradas", [&] { cliente.enviarHuellasRegistradas(); }},
        {"enviarRegistrosAsistencia", [&] { cliente.enviarRegistrosAsistencia(); }},
        {"ejecutarEnviosPendientes", [&] { EXPECT_TRUE(cliente.ejecutarEnviosPendientes()); }},
        {"ejecutarEnviosPorStamp", [&] { EXPECT_TRUE(cliente.ejecutarEnviosPorStamp(0, 0)); }},
    };
    ::testing::internal::CaptureStderr();
    // The rows need no new marks between these sends, because a refused one must not clear any. If
    // one send did, the check at the end of its own turn would show it.
    for (const auto& envio : envios) {
        SCOPED_TRACE(envio.envio);
        entorno.servidor.olvidarPeticiones();
        envio.enviar();
        EXPECT_FALSE(posts(entorno).empty());
        EXPECT_EQ(filas.pendientes(), FilasPendientes::todas());
    }
    ::testing::internal::GetCapturedStderr();

    // Any other reply of 200 is an acceptance; the rows go out with the next pending send.
    for (const QByteArray& cuerpo : {QByteArray(), QByteArray("OK"), QByteArray("ok, ERROR ninguno")}) {
        SCOPED_TRACE(cuerpo.toStdString());
        // These replies are accepted and clear the marks, so the rows have to be made pending
        // again for each text. The last text contains ERROR but not at its start, which shows that
        // the position of the word matters.
        filas.marcarPendientes();
        entorno.servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok(cuerpo));
        EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
        EXPECT_TRUE(filas.pendientes().isEmpty());
    }
}

TEST_F(Envios, UnaMarcaQueNoSePuedeEscribirEsUnFalloDelEnvio) {
    // The rows are created before the triggers, which from then on abort every update of the three
    // tables.
    FilasPendientes filas(entorno.instalacion, EntornoCliente::ahora() - 60);
    for (const char* tabla : {"empleado", "huella_digital", "registro_asistencia_local"}) {
        entorno.instalacion.ejecutarSql(QStringLiteral("CREATE TRIGGER sin_marca_%1 BEFORE UPDATE ON %1 "
                                                       "BEGIN SELECT RAISE(ABORT, 'sin escritura'); END")
                                            .arg(QLatin1String(tabla))
                                            .toUtf8()
                                            .constData());
    }
    ::testing::internal::CaptureStderr();
    // The server accepts all of these uploads, but a mark that cannot be written turns the result
    // into a failure, with the same 0 or -1 as for a lost reply. The rows stay pending, so they
    // will be sent again rather than be taken for finished.
    EXPECT_EQ(cliente.enviarEmpleado(filas.empleado), 0);
    EXPECT_EQ(cliente.enviarRegistroAlServidor(filas.registro), -1);
    EXPECT_EQ(cliente.enviarHuellas({filas.huella}), -1);
    EXPECT_EQ(cliente.enviarRegistrosAsistencia(), 0);
    // This is the case in which the rounds return false: the database refused a write. The table
    // of stamps has no trigger, so the absence of a stamp afterwards shows that the client itself
    // held it back.
    EXPECT_FALSE(cliente.ejecutarEnviosPendientes()) << "the marks of the record section";
    EXPECT_FALSE(cliente.ejecutarEnviosPorStamp(0, 0)) << "the marks of the employee section";
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(filas.pendientes(), FilasPendientes::todas());
    EXPECT_FALSE(SystemDataDAO().obtenerSystemData()->getStamp().has_value())
        << "no stamps after a failed send";
}

// Tabs separate the fields and line ends separate the rows, so either of them inside a name would
// let the text pass for extra fields such as Pri or Desk. Each one becomes a space, character by
// character: the tab gives one space and the pair \r\n gives two.
TEST_F(Envios, UnNombreConTabuladorViajaComoUnSoloCampo) {
    auto e = entorno.instalacion.insertarEmpleado(6, QStringLiteral("Ana\tPri=14"),
                                                  QStringLiteral("Paz\r\nDesk=0"));
    e->setPendiente(true);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
    ASSERT_TRUE(cliente.ejecutarEnviosPendientes());
    const auto p = posts(entorno);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].texto(),
              "USER PIN=6\tNombre=Ana Pri=14\tApellido=Paz  Desk=0\tPri=0\tPasswd=\tUsePasswd=0\tRut=6"
              "\tIsRut=0\tDesk=1\tNew=0\n");
    const auto guardado = leerEmpleado(6);
    // The text sent differs from the stored name, so deciding whether the row changed during the
    // send must not compare the raw name with the one that was sent. Otherwise this row would stay
    // pending for ever.
    EXPECT_FALSE(guardado->isPendiente()) << "the line sent is the stored row's line";
    EXPECT_EQ(guardado->getNombres(), QStringLiteral("Ana\tPri=14")) << "the stored name is left as it is";
}

// With every request cut, handshakes included, the send by stamp still returns true and stores
// both stamps it was given: 10 for the records and 20 for the employees and fingerprints.
TEST_F(Envios, PorStampConFallaEnRegistrosTerminaBien) {
    auto e = entorno.instalacion.insertarEmpleado(1);
    entorno.instalacion.insertarRegistro(e, QDateTime(QDate(2026, 12, 17), QTime(9, 0)), EntornoCliente::ahora());
    entorno.servidor.responderPorDefecto(corte());
    EXPECT_TRUE(cliente.ejecutarEnviosPorStamp(10, 20));
    EXPECT_EQ(SystemDataDAO().obtenerSystemData()->getStamp(), 10);
    EXPECT_EQ(SystemDataDAO().obtenerSystemData()->getOpStamp(), 20);
}

// A missing stamp selects no rows at all, while a stamp of 0 selects every stamped row. The two
// must not be swapped, or a call without stamps would send the whole database.
TEST_F(Envios, PorStampSinSellosNoSeleccionaNada) {
    auto e = entorno.instalacion.insertarEmpleado(1);
    e->setOpstamp(EntornoCliente::ahora());
    PersistenceExecutor::ejecutar(QStringLiteral("update"), e);
    EXPECT_TRUE(cliente.ejecutarEnviosPorStamp(std::nullopt, std::nullopt));
    EXPECT_TRUE(entorno.servidor.peticiones().empty());
}

TEST_F(Envios, SinRelojDelServidorNoSeEnvia) {
    // The value lives in the session singleton, not in the client, so it is cleared after the
    // fixture has set it. Without a server time there is nothing to put in the target's stamp, and
    // the send gives up with 0 before making a request.
    VariablesSesion::getInstance().setFechaHoraServidor(QDateTime());
    auto e = entorno.instalacion.insertarEmpleado(1);
    EXPECT_EQ(cliente.enviarEmpleado(e), 0);
    EXPECT_TRUE(entorno.servidor.peticiones().empty());
}
