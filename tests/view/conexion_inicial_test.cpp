// The start-up connection screen against a scripted attendance server: the handshake tries,
// the offline start, the synchronisation before the running screens, the connection-error
// dialog with the administrator verification and the server settings.
#include "ClienteConexion.h"
#include "ComandosSinFin.h"
#include "ConexionServidorOverviewController.h"
#include "DialogoConfiguracionServidor.h"
#include "DialogoVerificacionAdministrador.h"
#include "FilasPendientes.h"
#include "MainAppEspia.h"
#include "MarcacionPrueba.h"
#include "TraficoPrueba.h"
#include "bean/AdmsDAO.h"
#include "bean/EmpleadoDAO.h"
#include "bean/SystemDataDAO.h"
#include "util/Reloj.h"

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;

namespace {

// These texts work in two ways: tests give them to dialogos.pulsarTexto to choose which button to
// press, and compare them with the titles and button lists the driver recorded. kConfiguracion is
// both a button of the connection-error dialog and the title of the dialog it opens. A change of
// wording in the program needs the same change here, or the queued answers find no button.
const QString kSalir = QStringLiteral("Salir");
const QString kConfiguracion = QStringLiteral("Configuración del servidor");
const QString kReintentar = QStringLiteral("Reintentar conexión");
const QString kSinConexion = QStringLiteral("Iniciar sin conexión");
const QString kErrorConexion = QStringLiteral("Error de conexión");
// The four request names have the "METHOD path" form that trafico() builds, so an expected list
// can be compared with its result as it stands. kHandshake and kSubida share one path and differ
// in the method alone.
const QString kHandshake = QStringLiteral("GET /iclock/cdata");
const QString kSubida = QStringLiteral("POST /iclock/cdata");
const QString kConsulta = QStringLiteral("GET /iclock/getrequest");
const QString kRespuesta = QStringLiteral("POST /iclock/devicecmd");
// The calls the spy application records when the running screens open, in their required order.
// There are three of them, which is the count esperarPantallas() waits for.
const QStringList kPantallas{QStringLiteral("showFooterInfoOverview"), QStringLiteral("showLoginOverview"),
                             QStringLiteral("showPrincipalOverview")};

// A button pressed after the current handler has returned: the press may open a nested
// dialog, which the driver must be free to answer.
void pulsarLuego(QAbstractButton* boton) {
    // A zero-delay timer runs the click on a later turn of the event loop, once the handler that
    // asked for it has returned. The button is also the timer's context object, so Qt drops the
    // click if the button is destroyed first.
    QTimer::singleShot(0, boton, [boton] { boton->click(); });
}

// Base of the start-up tests. A test first scripts the server and queues one answer per expected
// dialog, in order of appearance, then calls iniciar(), and then waits with esperarPantallas() or
// esperarFin(), depending on whether the start-up should open the screens or end the program.
// Answers queued after iniciar() could come too late for the first dialog.
class ConexionInicial : public MarcacionPrueba {
protected:
    // The server's time in its Date header.
    static QDateTime horaServidor() { return QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)); }

    // A complete handshake reply with fixed stamps and a fixed Date header, so that the session's
    // server time can be compared exactly. `opciones` replaces the default option text as a whole:
    // a caller that passes "Delay=30\nMayus=1\n" sends no TimeZone at all.
    static RespuestaGuion handshake(const QByteArray& opciones = "Delay=30\nTimeZone=-180\n") {
        return RespuestaGuion::ok("GET OPTION FROM: TEST-0001\nATTLOGStamp=900\nOPERLOGStamp=950\n" + opciones)
            .conFecha(ServidorAsistenciaPrueba::fechaHttp(horaServidor()));
    }

    // The base set-up runs first, since the session and the server are adjusted on top of it. The
    // session starts with values the handshake does not send (delay 60 against 30, time zone -240
    // against -180), so a test can tell a value that was applied from one left alone.
    void SetUp() override {
        MarcacionPrueba::SetUp();
        // Pauses are multiplied by this scale, so they last a hundredth of their normal time. The
        // scale is a process-wide default and not a member of the fixture, which is why TearDown()
        // puts 1.0 back.
        Espera::fijarEscalaPorDefecto(0.01);
        // The session is a singleton that outlives each test. Without these assignments a test
        // would start with the connection flags, stamps and options its predecessor left.
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(false);
        s.setConectado(false);
        s.setSinConexion(true);
        s.setDelay(60);
        s.setTimeZoneMinute(-240);
        s.setUsaMayus(true);
        s.setStamp(0);
        s.setOpStamp(0);
        // The path /iclock/cdata serves both the handshake (GET) and the uploads (POST), so it
        // needs one rule per method. The poll and the command reply are scripted by path alone. A
        // poll answered with "OK" brings no command, which ends the start-up's command cycles.
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake());
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
        servidor.responder(QStringLiteral("/iclock/devicecmd"), RespuestaGuion::ok("OK"));
    }

    // The order matters. Modal dialogs are closed first, because their nested event loops still
    // run on top of the connection screen. The screen goes next, before the application object it
    // holds a plain pointer to. The process-wide settings are restored last, ahead of the base
    // tear-down.
    void TearDown() override {
        ConductorDialogos::cerrarModalesRestantes();
        conexion.reset();
        app.reset();
        Espera::fijarEscalaPorDefecto(1.0);
        // An empty function takes away the fixed clock a test may have installed; otherwise the
        // following tests in the process would keep reading that constant time.
        Reloj::fijarFuente({});
        qunsetenv("LHD_NO_DEVICE");
        MarcacionPrueba::TearDown();
    }

    // Builds the spy application and the connection screen and launches the start-up, then returns
    // while it is still under way. Assigning `app` destroys the previous spy, to which an earlier
    // screen still points, so a test that calls this in a loop must reset `conexion` at the end of
    // each turn.
    ConexionServidorOverviewController& iniciar(FS* lector = nullptr) {
        app = std::make_unique<MainAppEspia>();
        ConexionServidorOverviewController::Colaboradores c;
        // The screen gets a plain pointer to the reader, either the caller's or the fixture's. A
        // reader that is local to a test must therefore outlive the screen, which is why such
        // tests reset `conexion` before they return.
        c.fs = lector ? lector : fs.get();
        conexion = std::make_unique<ConexionServidorOverviewController>(std::move(c));
        conexion->setMainApp(app.get());
        conexion->show();
        conexion->consultarConexion();
        return *conexion;
    }

    // Waits for the number of recorded calls and not for their names. A wrong call or a wrong
    // order thus shows up in the later comparison with kPantallas, with both lists printed, and
    // not as a bare time-out after 10 seconds.
    bool esperarPantallas() {
        return QTest::qWaitFor([&] { return app->llamadas.size() >= 3; }, 10000);
    }
    // Returns as soon as the program's end has been recorded at least once. The record is not
    // cleared here, so a test that expects several ends must set `fin = {}` before each new start,
    // or the wait would be satisfied by the previous one.
    bool esperarFin() {
        return QTest::qWaitFor([&] { return fin.veces > 0; }, 10000);
    }

    // Counts every handshake the server received, both the first tries and the closing one after
    // the synchronisation. A start-up that connects at once therefore counts 2, and one whose
    // three tries all fail counts 3.
    size_t handshakes() const { return servidor.peticiones(QStringLiteral("GET"), QStringLiteral("/iclock/cdata")).size(); }

    // "GET /iclock/getrequest"... in arrival order, without the uploads unless asked for.
    QStringList trafico(bool conSubidas = false) const {
        // Uploads are left out by default because they depend on which rows happen to be pending,
        // while the handshakes, polls and command replies follow from the script alone. Passing
        // true keeps them for the tests that check where the uploads stop.
        QStringList r;
        for (const auto& p : servidor.peticiones()) {
            if (!conSubidas && p.metodo == QLatin1String("POST") && p.ruta == QLatin1String("/iclock/cdata"))
                continue;
            r.append(p.metodo + u' ' + p.ruta);
        }
        return r;
    }

    // Asks through a new DAO at each call, so that an assertion made after the start-up works on
    // the row fetched then and not on an object obtained earlier.
    static std::shared_ptr<SystemData> fila() { return SystemDataDAO().obtenerSystemData(); }
    // Returns the first stored server row, or null when there is no list or it is empty. A test
    // that deletes the row beforehand must check for null before it reads the address or the port.
    static std::shared_ptr<Adms> adms() {
        const auto lista = AdmsDAO().obtenerListaAdms();
        return lista && !lista->isEmpty() ? lista->first() : nullptr;
    }

    // Titles in order of appearance. A dialog that stays open behind an alert is listed once, at
    // the place where it first appeared.
    QStringList titulosVistos() const {
        QStringList r;
        for (const auto& v : dialogos.vistos()) r.append(v.titulo);
        return r;
    }

    size_t subidas() const {
        return servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")).size();
    }

    // The handshake always fails, so the connection-error dialog comes after three tries.
    void servidorCaido() {
        // This replaces the standing handshake rule that SetUp() installed. Replies queued with
        // encolar() are still served first, so one queued good handshake followed by this rule
        // gives a server that answers once and then fails.
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(503));
    }

    std::unique_ptr<MainAppEspia> app;
    std::unique_ptr<ConexionServidorOverviewController> conexion;
};

// ---- The start-up task ----

TEST_F(ConexionInicial, ConElServidorRespondiendoSincronizaYAbreLasPantallasEnOrden) {
    // A queued reply is used once and the standing "OK" takes over afterwards. The first poll
    // therefore brings commands 11 and 12, each gets its own reply, and the second poll finds
    // nothing and ends the cycles.
    servidor.encolar(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("C:11:CHECK_PC\nC:12:CHECK_PC"));
    auto& c = iniciar();
    // iniciar() has returned but no event loop has run since, so this is still the text of the
    // connecting phase. The same label shows the synchronising text once the screens have come.
    EXPECT_EQ(c.mensaje()->text(), QStringLiteral(" Estableciendo conexión con el servidor...   "));

    ASSERT_TRUE(esperarPantallas());
    EXPECT_EQ(app->llamadas, kPantallas);
    EXPECT_EQ(c.mensaje()->text(), QStringLiteral("Sincronizando información con el servidor..."));
    // The whole conversation in order: handshake, a poll with two commands, a reply for each, the
    // poll that comes back empty, and the closing handshake that decides whether the session
    // counts as connected.
    EXPECT_EQ(trafico(), (QStringList{"GET /iclock/cdata", "GET /iclock/getrequest", "POST /iclock/devicecmd",
                                      "POST /iclock/devicecmd", "GET /iclock/getrequest", "GET /iclock/cdata"}));
    EXPECT_EQ(c.getIntentos(), 1);
    VariablesSesion& s = VariablesSesion::getInstance();
    EXPECT_TRUE(s.isConectado());
    EXPECT_FALSE(s.isOffline());
    EXPECT_TRUE(s.isSinConexion()) << "not touched on the online road";
    // 30 and -180 come from the handshake's options; SetUp() had left 60 and -240 in the session.
    EXPECT_EQ(s.getDelay(), 30);
    EXPECT_EQ(s.getTimeZoneMinute(), -180);
    EXPECT_EQ(s.getFechaHoraServidor(), horaServidor());
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

TEST_F(ConexionInicial, DosFallosYUnExitoSincronizanSinDialogo) {
    // With two queued failures and the standing good reply behind them, the tries go 500, 500,
    // 200. The third is the last one allowed before the error dialog, so this is the latest
    // success that still avoids it. The closing handshake makes the fourth request.
    servidor.encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(500));
    servidor.encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(500));
    iniciar();
    ASSERT_TRUE(esperarPantallas());
    EXPECT_EQ(app->llamadas, kPantallas);
    EXPECT_EQ(handshakes(), 4u) << "three tries and the second handshake";
    EXPECT_TRUE(dialogos.vistos().isEmpty());
    EXPECT_TRUE(VariablesSesion::getInstance().isConectado());
}

TEST_F(ConexionInicial, SinServidorNiInicioOfflineTresIntentosYElDialogoQueEsperaLaRespuesta) {
    servidorCaido();
    // Both counts are taken inside the first dialog's handler, one when it appears and one 200 ms
    // later. Equal values of 3 show that the task stands still while the dialog is open.
    size_t alAparecer = 0, antesDeReintentar = 0;
    dialogos.alAparecer([&](QWidget* d) {
        alAparecer = handshakes();
        // Long enough for several more tries, were the task not waiting.
        QTimer::singleShot(200, d, [&, d] {
            antesDeReintentar = handshakes();
            d->findChild<QAbstractButton*>(QStringLiteral("botonReintentarConexion"))->click();
        });
    });
    // The driver hands out its queued answers one per dialog. The handler above takes the first
    // error dialog and presses retry; this answer is for the second one, which comes after three
    // more failed tries, giving 3 + 3 = 6 handshakes.
    dialogos.pulsarTexto(kSalir);
    iniciar();

    // First wait until every queued answer has been used, then for the end of the program. The
    // details of the dialogs are only complete after both.
    ASSERT_TRUE(dialogos.esperar(10000));
    ASSERT_TRUE(esperarFin());
    EXPECT_EQ(alAparecer, 3u);
    EXPECT_EQ(antesDeReintentar, 3u);
    EXPECT_EQ(handshakes(), 6u) << "\"Reintentar conexión\" grants three more tries";
    ASSERT_EQ(dialogos.vistos().size(), 2);
    const auto& v = dialogos.vistos().first();
    EXPECT_EQ(v.titulo, kErrorConexion);
    EXPECT_EQ(v.cabecera, QStringLiteral("No se ha podido establecer la conexión con el servidor"));
    EXPECT_EQ(v.botones, (QStringList{kSalir, kConfiguracion, kReintentar, kSinConexion}));
    EXPECT_EQ(v.icono, QMessageBox::Critical);
    EXPECT_TRUE(v.iconoVentana);
    // Leaving by "Salir" is an orderly exit: status 0 and the reader closed. The error exits
    // tested further down report their own cause and leave `lectorCerrado` false.
    EXPECT_EQ(fin.estado, 0);
    EXPECT_TRUE(fin.lectorCerrado);
    EXPECT_TRUE(app->llamadas.isEmpty());
}

TEST_F(ConexionInicial, ElDialogoDeErrorNoSeCierraConLaVentana) {
    servidorCaido();
    bool sigueAbierto = false;
    dialogos.alAparecer([&](QWidget* d) {
        // The close request has to be refused while the dialog is still on screen, so visibility
        // is read at once, before "Salir" is pressed to let the start-up end. The result is kept
        // in a variable and checked after the dialog has gone.
        d->close();
        sigueAbierto = d->isVisible();
        d->findChild<QAbstractButton*>(QStringLiteral("botonSalir"))->click();
    });
    iniciar();
    ASSERT_TRUE(esperarFin());
    EXPECT_TRUE(sigueAbierto);
}

// Enter in the connection-error dialog never ends the program: "Configuración del servidor",
// the first way on after "Salir", is the default button.
TEST_F(ConexionInicial, EnterEnElDialogoDeErrorNoTerminaElPrograma) {
    servidorCaido();
    QString porDefecto;
    // The default button is noted first and Enter is sent on a later turn of the event loop,
    // because the key opens another modal dialog and this handler must have returned by then for
    // the driver to answer it.
    dialogos.alAparecer([&](QWidget* d) {
        for (auto* b : d->findChildren<QPushButton*>()) {
            if (b->isDefault()) porDefecto = b->text();
        }
        QTimer::singleShot(0, d, [d] { QTest::keyClick(d, Qt::Key_Return); });
    });
    // Without administrators the server settings follow at once; cancelling them brings the
    // connection-error dialog back.
    dialogos.alAparecer([](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
    dialogos.pulsarTexto(kSalir);
    iniciar();
    ASSERT_TRUE(dialogos.esperar(10000));
    ASSERT_TRUE(esperarFin());
    EXPECT_EQ(porDefecto, kConfiguracion);
    // Error dialog, server settings opened by Enter, error dialog again after the settings are
    // cancelled. Had Enter meant "Salir", the program would have ended after the first one.
    ASSERT_EQ(dialogos.vistos().size(), 3);
    EXPECT_NE(dialogos.vistos()[1].titulo, kErrorConexion) << "Enter abrió la configuración del servidor";
    EXPECT_EQ(dialogos.vistos()[2].titulo, kErrorConexion);
}

TEST_F(ConexionInicial, SinServidorConInicioOfflineArrancaConLaHoraDelEquipoYLaFilaGuardada) {
    // With inicioOffline set, three failed tries lead to the warning and not to the error dialog.
    // The remaining values all differ from what SetUp() put in the session (0, 0, 60, -240 and
    // upper case on), so each assertion below proves that the stored one was loaded.
    instalacion->ejecutarSql(
        "UPDATE system_data SET inicioOffline = 1, stamp = 700, opStamp = 750, delay = 45, timeZone = -300, "
        "usa_mayus = 0");
    const QDateTime equipo(QDate(2024, 6, 1), QTime(8, 30, 15, 250));
    // The moment is captured by value because the clock source stays installed until TearDown(),
    // when the locals of this test are gone.
    Reloj::fijarFuente([equipo] { return equipo; });
    servidorCaido();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();

    ASSERT_TRUE(esperarPantallas());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(app->llamadas, kPantallas);
    // Just the three failed tries: an offline start makes no closing handshake.
    EXPECT_EQ(handshakes(), 3u);
    ASSERT_EQ(dialogos.vistos().size(), 1);
    const auto& aviso = dialogos.vistos().first();
    EXPECT_EQ(aviso.titulo, QStringLiteral("Aviso de conexión"));
    EXPECT_EQ(aviso.cabecera, QStringLiteral("Usted ha ingresado sin conexión a internet"));
    EXPECT_EQ(aviso.contenido, QStringLiteral("Advertencia: La hora usada por la aplicación dependerá de la hora de "
                                              "su equipo, la cual puede variar con respecto a la del servidor"));
    EXPECT_EQ(aviso.icono, QMessageBox::Warning);

    VariablesSesion& s = VariablesSesion::getInstance();
    EXPECT_TRUE(s.isOffline());
    EXPECT_TRUE(s.isSinConexion());
    EXPECT_FALSE(s.isConectado());
    EXPECT_EQ(s.getStamp(), 700);
    EXPECT_EQ(s.getOpStamp(), 750);
    EXPECT_EQ(s.getDelay(), 45);
    EXPECT_EQ(s.getTimeZoneMinute(), -300);
    EXPECT_FALSE(s.isUsaMayus());
    // The test clock stands at 8:30:15.250. The server time keeps the milliseconds, while the
    // clock time in the next assertion is cut to the whole second.
    EXPECT_EQ(s.getFechaHoraServidor(), equipo);
    EXPECT_EQ(s.getFechaHoraReloj(), QDateTime(QDate(2024, 6, 1), QTime(8, 30, 15)));
}

TEST_F(ConexionInicial, UnaFilaSinDelayNiZonaHorariaDejaLosValoresDeLaSesion) {
    // A NULL column is not read as 0: the session keeps the 60 and -240 it had before, which
    // SetUp() provided.
    instalacion->ejecutarSql("UPDATE system_data SET inicioOffline = 1, delay = NULL, timeZone = NULL");
    servidorCaido();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();
    ASSERT_TRUE(esperarPantallas());
    EXPECT_EQ(VariablesSesion::getInstance().getDelay(), 60);
    EXPECT_EQ(VariablesSesion::getInstance().getTimeZoneMinute(), -240);
}

// The stored option is 0 in both cases. "Mayus=1" is a change and turns Ana into ANA in the
// database before anything is sent; "Mayus=0" is no change and leaves the name alone. Checking the
// first upload proves the order, because a rewrite after it would have sent the old name.
TEST_F(ConexionInicial, ElCambioDeMayusculasDelHandshakeReescribeLosNombresAntesDeLosEnvios) {
    struct Caso {
        const char* caso;
        QByteArray opcion;
        QString esperado;
    };
    const Caso casos[] = {{"Mayus de 0 a 1", "Mayus=1\n", QStringLiteral("ANA")},
                          {"la misma opción", "Mayus=0\n", QStringLiteral("Ana")}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caso);
        instalacion->ejecutarSql("DELETE FROM empleado");
        instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");
        auto e = instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"));
        // The employee has to be pending, or the start-up would have no reason to upload the row
        // whose name is checked below.
        e->setPendiente(true);
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
        // Clearing the record makes `subidas.front()` the first upload of this case and not one
        // left from the case before.
        servidor.olvidarPeticiones();
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake("Delay=30\n" + caso.opcion));

        iniciar();
        ASSERT_TRUE(esperarPantallas());
        EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(7)->getNombres(), caso.esperado);
        const auto subidas = servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"));
        ASSERT_FALSE(subidas.empty());
        // The tab after the name ends the field in the upload body, so the match covers the
        // complete value and not just its beginning.
        EXPECT_TRUE(subidas.front().texto().contains(QStringLiteral("Nombre=") + caso.esperado + u'\t'))
            << subidas.front().texto().toStdString();
        conexion.reset();
    }
}

TEST_F(ConexionInicial, UnEnvioPorSelloFallidoMuestraErrorDeEscrituraYTerminaSinPantallas) {
    // Without its table the clocking records cannot be read for the upload, so the send by stamp
    // fails in the database and not on the network. That difference decides the outcome: a network
    // failure still leads to the running screens, a database failure ends the program.
    instalacion->ejecutarSql("DROP TABLE registro_asistencia_local");
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();
    ASSERT_TRUE(esperarFin());
    ASSERT_EQ(dialogos.vistos().size(), 1);
    const auto& v = dialogos.vistos().first();
    EXPECT_EQ(v.titulo, QStringLiteral("Error de escritura"));
    EXPECT_EQ(v.cabecera, QStringLiteral("Ha ocurrido un error durante el acceso a su información."));
    EXPECT_EQ(v.contenido, QStringLiteral("El programa debe cerrarse"));
    EXPECT_EQ(v.botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorEscritura));
    EXPECT_FALSE(fin.lectorCerrado);
    EXPECT_TRUE(app->llamadas.isEmpty());
    // The uploads come before the polls, so a start-up that ends in the upload phase never asks
    // for commands.
    EXPECT_TRUE(servidor.peticiones(QStringLiteral("/iclock/getrequest")).empty());
}

// The names cannot be rewritten after the handshake turned the upper-case option on: the
// start-up ends in the write-failure alert instead of staying on its spinner.
TEST_F(ConexionInicial, UnaReescrituraDeMayusculasFallidaMuestraErrorDeEscritura) {
    // The stored 0 together with the handshake's "Mayus=1" forces a rewrite of the names, and the
    // renamed employee table makes that rewrite fail.
    instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");
    instalacion->ejecutarSql("ALTER TABLE empleado RENAME TO empleado_apartado");
    servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
                       handshake("Delay=30\nMayus=1\n"));
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ::testing::internal::CaptureStderr();
    iniciar();
    // The result is kept until the stderr capture has been closed. An ASSERT in between would
    // leave the function with the capture still active, and googletest allows one capture of a
    // stream at a time.
    const bool termino = esperarFin();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(termino) << "no dialog ended the start-up";
    ASSERT_TRUE(dialogos.esperar());
    ASSERT_EQ(dialogos.vistos().size(), 1);
    EXPECT_EQ(dialogos.vistos().first().titulo, QStringLiteral("Error de escritura"));
    EXPECT_EQ(dialogos.vistos().first().contenido, QStringLiteral("El programa debe cerrarse"));
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorEscritura));
    EXPECT_TRUE(app->llamadas.isEmpty());
}

// Whether the start-up's requests are `sinCarga` (its requests up to the first one without
// reply, then the closing handshake) or, on a machine so loaded that a request the server
// answered timed out too, the same cut short at that request.
bool terminaEnLaPrimeraFalla(QString trafico, const QString& sinCarga) {
    // Handshake tries that timed out before one got its answer.
    while (trafico.startsWith(QLatin1String("HH"))) trafico.remove(0, 1);
    // Accepts any beginning of `sinCarga` of at least two letters, followed by the closing
    // handshake. For "HEFRPH", k runs from 5 to 2, so "HEFRPH", "HEFRH", "HEFH" and "HEH" pass. A
    // request after the failed one does not: "HEFRPPH" matches no beginning. The lower bound of 2
    // demands that something was tried after the first handshake.
    for (qsizetype k = sinCarga.size() - 1; k >= 2; --k) {
        if (trafico == sinCarga.left(k) + u'H') return true;
    }
    return false;
}

// A server that answers its handshakes and chokes on something else (an upload section, the
// polls, the command replies): the first request without complete reply ends the start-up's
// uploads and command cycles, whether the server is still there or not. Only the closing
// handshake follows it, the running screens come, and what was not done is left to the
// periodic synchronisation: once the server behaves, every row and every reply arrives.
TEST_F(ConexionInicial, LaPrimeraPeticionSinRespuestaTerminaLasSubidasYLosCiclosDelArranque) {
    using namespace TraficoPrueba;
    constexpr std::chrono::milliseconds kLimite{1000};
    // The client's time-out is shortened to one second, because each of the many cases below has
    // to run into it at least once.
    instalacion->limitarPeticiones(int(kLimite.count()));
    // Changed after the server's stamps and pending: both sends carry them.
    FilasPendientes filas(*instalacion, horaServidor().toSecsSinceEpoch() - 60);
    // A silent reply: nothing is sent for 8 seconds, eight times the client's limit, and then the
    // connection is cut. The client therefore always gives up first.
    const RespuestaGuion muda = RespuestaGuion::cortada().conDemora(kLimite * 8);
    const auto noEsHandshake = [](const PeticionRecibida& p) {
        return !(p.metodo == QLatin1String("GET") && p.ruta == QLatin1String("/iclock/cdata"));
    };
    const auto esRespuesta = [](const PeticionRecibida& p) {
        return p.ruta == QLatin1String("/iclock/devicecmd");
    };
    // One poll body with a line per command, both ends included: comandos(41, 43) gives the lines
    // for 41, 42 and 43, and equal arguments give a single command.
    const auto comandos = [](int desde, int hasta) {
        QByteArray r;
        for (int id = desde; id <= hasta; ++id) r += "C:" + QByteArray::number(id) + ":CHECK_PC\n";
        return r;
    };
    // One way for the server to choke and what must follow from it. `guion` installs the rules,
    // `sinCarga` is the request sequence with one letter per request, `pendientes` lists rows that
    // must still be waiting after the start-up, and `respondidos` lists the commands that must be
    // answered in the round after it.
    struct Caso {
        std::string caso;
        std::function<void()> guion;   // what the server chokes on
        QString sinCarga;              // the start-up's requests on an idle machine
        QStringList pendientes;        // rows the start-up leaves pending
        std::vector<int> respondidos;  // commands answered once the server behaves
    };
    std::vector<Caso> casos;
    // Indexed like seccionesQueFallan(): the uploads go out in a fixed order, so a failure in
    // section i leaves that section and the ones behind it pending. For the last section that is
    // the clocking record alone.
    const QStringList desde[] = {FilasPendientes::todas(), {"huella", "registro"}, {"registro"}};
    for (size_t i = 0; i < seccionesQueFallan().size(); ++i) {
        const auto seccion = seccionesQueFallan()[i];
        for (const auto& falla : fallasSubida(kLimite)) {
            // The expected letters follow from the index: left(i + 2) of "HEFR" keeps the
            // handshake and the sections up to the failing one. That gives "HEH" for i = 0, "HEFH"
            // for 1 and "HEFRH" for 2. The script copies `seccion` and `falla`, since it runs long
            // after these loop variables are gone.
            casos.push_back(
                {std::string("sección ") + seccion.seccion + ", " + falla.caso,
                 [this, seccion, falla] { fallarSoloSeccion(servidor, seccion.letra, falla.respuesta); },
                 QStringLiteral("HEFR").left(int(i) + 2) + u'H',
                 desde[i],
                 {}});
        }
    }
    // The first upload is already silent here, so the start-up stops where a failure of the first
    // section stops it, and all the rows stay pending.
    casos.push_back({"solo responde a los handshakes",
                     [&] { servidor.responderSi(noEsHandshake, muda); },
                     "HEH",
                     FilasPendientes::todas(),
                     {}});
    casos.push_back({"consultas mudas",
                     [&] {
                         servidor.responderSi(
                             [](const PeticionRecibida& p) { return p.ruta == "/iclock/getrequest"; }, muda);
                     },
                     "HEFRPH",
                     {},
                     {}});
    // The server serves its ten commands on every poll until each is answered.
    casos.push_back({"respuestas mudas y diez comandos servidos hasta que se respondan",
                     [&] {
                         // This is a standing rule, so the same ten commands come with every poll.
                         // The start-up still sends a single reply, which is the one "D" in the
                         // expected sequence: its silence ends the cycles with the other nine
                         // unanswered.
                         servidor.responder(QStringLiteral("/iclock/getrequest"),
                                            RespuestaGuion::ok(comandos(41, 50)));
                         servidor.responderSi(esRespuesta, muda);
                     },
                     "HEFRPDH",
                     {},
                     {41, 42, 43, 44, 45, 46, 47, 48, 49, 50}});
    casos.push_back({"respuestas mudas y un comando nuevo en cada consulta",
                     [&] {
                         // Twenty polls with one new command each, 60 to 79. The first poll takes
                         // 60, and the silence after its reply ends the cycles, so the commands
                         // that must be answered later begin at 61.
                         for (int id = 60; id < 80; ++id)
                             servidor.encolar(QStringLiteral("/iclock/getrequest"),
                                              RespuestaGuion::ok(comandos(id, id)));
                         servidor.responderSi(esRespuesta, muda);
                     },
                     "HEFRPDH",
                     {},
                     {61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79}});

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        // The previous case ended with every row sent, so they are all marked pending again before
        // the next start.
        filas.marcarPendientes();
        servidor.olvidarReglas();
        // The quiet poll is installed before the case's script, because some scripts set a poll
        // rule of their own that has to win.
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
        c.guion();
        servidor.olvidarPeticiones();
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool pantallas = esperarPantallas();
        ::testing::internal::GetCapturedStderr();
        const QString trafico = letras(servidor.peticiones());
        ASSERT_TRUE(pantallas) << "start-up did not reach the running screens: " << trafico.toStdString();
        EXPECT_EQ(app->llamadas, kPantallas);
        EXPECT_TRUE(dialogos.vistos().isEmpty()) << "no \"Error de escritura\"";
        EXPECT_EQ(fin.veces, 0);
        EXPECT_TRUE(terminaEnLaPrimeraFalla(trafico, c.sinCarga))
            << "after the first request without reply only the closing handshake: " << trafico.toStdString()
            << ", on an idle machine " << c.sinCarga.toStdString();
        const QStringList pendientes = filas.pendientes();
        // Containment is enough, not equality: on a loaded machine the start-up may stop at an
        // earlier request, and then more rows than the listed ones are still pending.
        for (const QString& fila : c.pendientes) EXPECT_TRUE(pendientes.contains(fila)) << fila.toStdString();
        conexion.reset();

        // The server behaves: the next round takes every row and answers every command.
        servidor.olvidarReglas();
        // Ends the silences still running from the start-up; without this, replies held back for 8
        // seconds would reach into the round below.
        servidor.cortarDemoras();
        servidor.olvidarPeticiones();
        // A periodic round carried out by hand: handshake, pending uploads, then poll and run
        // until a poll counts no new command. The limit of 30 cycles is above the 20 commands that
        // come one per poll, and it keeps a server that never runs dry from looping for ever.
        ClienteConexion cliente;
        ASSERT_EQ(cliente.iniciarConexion(), 200);
        EXPECT_TRUE(cliente.ejecutarEnviosPendientes());
        for (int ciclo = 0; ciclo < 30 && cliente.consultarComandosAEjecutar() != 0; ++ciclo)
            cliente.ejecutarComandos();
        // Once more after the loop, because a poll that counts nothing new ends it without running
        // what is still stored and waiting for its reply.
        cliente.ejecutarComandos();
        EXPECT_TRUE(filas.pendientes().isEmpty());
        QStringList respuestas;
        for (const auto& p : servidor.peticiones(QStringLiteral("/iclock/devicecmd")))
            respuestas << p.texto();
        for (int id : c.respondidos) {
            EXPECT_TRUE(respuestas.contains(QStringLiteral("ID=%1&Return=0&CMD=CHECK_PC").arg(id)))
                << "command " << id << " not answered";
        }
        // The cases without commands must produce no reply at all, so a command left over from an
        // earlier case would be noticed here.
        if (c.respondidos.empty()) {
            EXPECT_TRUE(respuestas.isEmpty());
        }
    }
}

// A server that serves a new command on every poll, at the default time-outs, its replies
// answered or not: the start-up spends a bounded time on commands and opens the running
// screens well within 20 s; what it did not reach, the next rounds run, every command once.
TEST_F(ConexionInicial, UnComandoNuevoEnCadaConsultaNoRetieneElArranque) {
    for (const bool respondidas : {true, false}) {
        SCOPED_TRACE(respondidas ? "respuestas contestadas" : "respuestas mudas");
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        // Serves a new command at every poll and keeps the list of those it served, which is later
        // compared with the replies. Nothing on the server's side ever ends the cycles, so the
        // start-up has to stop by itself.
        ComandosSinFin comandos(servidor, respondidas ? 100 : 50000);
        if (!respondidas)
            servidor.responderSi([](const PeticionRecibida& p) { return p.ruta == "/iclock/devicecmd"; },
                                 RespuestaGuion::ok().conDemora(std::chrono::seconds(60)));
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The clock starts before the screen is built, so the measured time covers everything a
        // user would wait for.
        QElapsedTimer reloj;
        reloj.start();
        iniciar();
        // The wait is twice the allowed 20 seconds, so a slow start-up is reported with its
        // measured time by the check below and not merely as missing screens.
        const bool pantallas = QTest::qWaitFor([&] { return app->llamadas.size() >= 3; }, 40000);
        const qint64 ms = reloj.elapsed();
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(pantallas) << "no running screens while the server served " << comandos.servidos().size()
                               << " commands";
        EXPECT_LT(ms, 20000) << comandos.servidos().size() << " commands served";
        EXPECT_EQ(app->llamadas, kPantallas);
        conexion.reset();
        servidor.cortarDemoras();
        servidor.olvidarReglas();
        // With silent replies the server never learned what was run, so the count of one reply per
        // command is made for the answered variant alone.
        if (!respondidas) continue;

        // The server runs out: the next rounds run what the start-up left, each command once.
        comandos.detener();
        ClienteConexion cliente;
        ASSERT_EQ(cliente.iniciarConexion(), 200);
        for (int ciclo = 0; ciclo < 10 && cliente.consultarComandosAEjecutar() != 0; ++ciclo)
            cliente.ejecutarComandos();
        cliente.ejecutarComandos();
        // The recorded requests were not cleared after the start-up, so the comparison covers its
        // replies and those of the later round together. A command answered twice, or not at all,
        // makes the two lists differ.
        EXPECT_EQ(ComandosSinFin::respondidos(servidor), comandos.servidos());
    }
}

TEST_F(ConexionInicial, UnServidorQueCallaTrasElHandshakeDaLasPantallasConLasFilasPendientes) {
    instalacion->limitarPeticiones(400);
    struct Caso {
        const char* caso;
        bool conFilas;
        std::optional<QByteArray> primeraConsulta;  // answered before the silence
        QStringList trafico;
    };
    // Rows go last: once sent they are still in the range of the next send by stamp.
    const Caso casos[] = {
        {"calla en la consulta", false, std::nullopt, {kHandshake, kConsulta, kHandshake}},
        {"calla en la respuesta a un comando",
         false,
         "C:21:CHECK_PC\nC:22:CHECK_PC",
         {kHandshake, kConsulta, kRespuesta, kHandshake}},
        {"calla en la primera subida", true, std::nullopt, {kHandshake, kSubida, kHandshake}},
    };
    // Created in the last case only, so that the earlier ones have nothing to upload and reach the
    // poll.
    std::optional<FilasPendientes> filas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.conFilas) filas.emplace(*instalacion, horaServidor().toSecsSinceEpoch() - 60);
        servidor.olvidarPeticiones();
        // One handshake is answered and then the server goes silent, the closing handshake
        // included. A reply queued afterwards for the first poll is still given, which moves the
        // silence one step further on.
        servidor.callarTrasHandshake(handshake());
        if (c.primeraConsulta)
            servidor.encolar(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok(*c.primeraConsulta));
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool pantallas = esperarPantallas();
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(pantallas) << "no clocking screen: " << trafico(true).join(u',').toStdString();
        EXPECT_EQ(app->llamadas, kPantallas);
        // The second case shows the rule best: the poll brought commands 21 and 22, the reply for
        // 21 stays unanswered, and no reply for 22 is tried; just the closing handshake follows.
        EXPECT_EQ(trafico(true), c.trafico) << "no upload, poll or reply after the first silent request";
        EXPECT_FALSE(VariablesSesion::getInstance().isConectado())
            << "decided by the silent handshake after the first silent request";
        EXPECT_TRUE(dialogos.vistos().isEmpty());
        if (filas) {
            EXPECT_EQ(filas->pendientes(), FilasPendientes::todas());
            // The server answers again: the next pending send takes them.
            servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
            // A new client sends what the start-up left pending. That it succeeds shows that the
            // silent upload had not marked the rows as sent.
            EXPECT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
            EXPECT_TRUE(filas->pendientes().isEmpty());
        }
        servidor.cortarDemoras();
        conexion.reset();
    }
}

TEST_F(ConexionInicial, ConsultasSinComandosOConPaginaDeErrorLleganAlSegundoHandshakeYALasPantallas) {
    struct Caso {
        const char* caso;
        std::optional<QByteArray> primeraConsulta;
        // The standing reply to every poll, while `primeraConsulta` goes out once before it.
        // Together they script "one command, then nothing".
        RespuestaGuion consulta;
        QStringList trafico;
    };
    const QByteArray pagina = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";
    // Two failures are told apart here. A 500 page is a complete reply, so the poll is tried three
    // times before the closing handshake. A connection that is cut gives no reply, and one such
    // poll ends the cycles. The line ending after "OK" makes no difference.
    const Caso casos[] = {
        {"OK con salto de línea",
         std::nullopt,
         RespuestaGuion::ok("OK\n"),
         {kHandshake, kConsulta, kHandshake}},
        {"OK con CR LF", std::nullopt, RespuestaGuion::ok("OK\r\n"), {kHandshake, kConsulta, kHandshake}},
        {"página de error 500",
         std::nullopt,
         RespuestaGuion::conEstado(500, pagina),
         {kHandshake, kConsulta, kConsulta, kConsulta, kHandshake}},
        {"un comando y luego OK con CR LF",
         "C:11:CHECK_PC\r\n",
         RespuestaGuion::ok("OK\r\n"),
         {kHandshake, kConsulta, kRespuesta, kConsulta, kHandshake}},
        // A poll without reply ends the start-up's cycles, the server there or not.
        {"consulta cortada con el servidor presente",
         std::nullopt,
         RespuestaGuion::cortada(),
         {kHandshake, kConsulta, kHandshake}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        servidor.olvidarPeticiones();
        if (c.primeraConsulta)
            servidor.encolar(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok(*c.primeraConsulta));
        servidor.responder(QStringLiteral("/iclock/getrequest"), c.consulta);
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool pantallas = esperarPantallas();
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(pantallas) << "no clocking screen: " << trafico().join(u',').left(300).toStdString();
        EXPECT_EQ(app->llamadas, kPantallas);
        EXPECT_EQ(trafico(), c.trafico) << trafico().join(u',').toStdString();
        // True in every case, even after failed polls: the closing handshake decides this flag,
        // and here it is answered.
        EXPECT_TRUE(VariablesSesion::getInstance().isConectado());
        conexion.reset();
    }
}

// A command that gets no reply (its given name is too long for its pattern), served again on
// every poll by a server that waits for its reply: it runs once, the next poll counts nothing
// and start-up reaches the screens.
TEST_F(ConexionInicial, UnComandoSinRespuestaServidoEnCadaConsultaNoDetieneElArranque) {
    servidor.responder(
        QStringLiteral("/iclock/getrequest"),
        RespuestaGuion::ok("C:31:DATA_PC USER PIN=8\tNombre=" + QByteArray(41, 'a') +
                           "\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1\n"));
    iniciar();
    ASSERT_TRUE(esperarPantallas()) << "no clocking screen: " << trafico().join(u',').left(300).toStdString();
    EXPECT_EQ(app->llamadas, kPantallas);
    // Two polls and no reply between them. The first poll counts the command as new and it runs
    // without result; the second brings the same command, counts 0 and so ends the cycles.
    EXPECT_EQ(trafico(), (QStringList{kHandshake, kConsulta, kConsulta, kHandshake}));
    // An employee object without an id means that no row with code 8 was found, so the overlong
    // name was not stored.
    EXPECT_FALSE(EmpleadoDAO().obtenerEmpleadoPorCodigo(8)->getIdEmpleado());
}

TEST_F(ConexionInicial, UnSegundoHandshakeFallidoArrancaDesconectado) {
    // The queued good handshake is used for the first try, and the standing 503 meets the closing
    // one.
    servidor.encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake());
    servidorCaido();
    iniciar();
    ASSERT_TRUE(esperarPantallas());
    EXPECT_EQ(app->llamadas, kPantallas);
    // The closing handshake is not repeated when it fails, unlike the three tries at the
    // beginning. The session ends up disconnected but not offline: the offline mode belongs to a
    // start without any successful handshake.
    EXPECT_EQ(handshakes(), 2u);
    EXPECT_FALSE(VariablesSesion::getInstance().isConectado());
    EXPECT_FALSE(VariablesSesion::getInstance().isOffline());
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

TEST_F(ConexionInicial, SinLaBibliotecaDelLectorErrorDeInstalacionAntesDeCualquierPeticion) {
    FS::Opciones o;
    // A path inside the test's own folder where no such file exists, so loading the reader's
    // library fails in the same way on every machine.
    o.rutaBiblioteca = QDir(carpeta()).filePath(QStringLiteral("no-existe.so"));
    FS sinBiblioteca(o);
    dialogos.pulsarTexto(kSalir);
    ::testing::internal::CaptureStderr();
    iniciar(&sinBiblioteca);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(esperarFin());
    ASSERT_EQ(dialogos.vistos().size(), 1);
    const auto& v = dialogos.vistos().first();
    EXPECT_EQ(v.titulo, QStringLiteral("Error de instalación"));
    EXPECT_EQ(v.cabecera, QStringLiteral("El driver del sensor biométrico no se encuentra instalado o presenta "
                                         "problemas.\nEl programa debe cerrarse"));
    EXPECT_FALSE(v.contenido.isEmpty());
    EXPECT_EQ(v.botones, QStringList{kSalir});
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorInstalacion));
    EXPECT_FALSE(fin.lectorCerrado);
    // The reader is checked before the network is used: not even a handshake went out.
    EXPECT_TRUE(servidor.peticiones().empty());
    // The reader is a local of this test, so the screen that points to it is destroyed first.
    conexion.reset();
}

// ---- The connection-error dialog without administrators ----

TEST_F(ConexionInicial, SinAdministradoresIniciarSinConexionArrancaYLoDejaPermitido) {
    servidorCaido();
    // There is no administrator in the database, so no verification dialog comes between the
    // button and the offline warning, and no answer is queued for one.
    dialogos.pulsarTexto(kSinConexion);
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();
    ASSERT_TRUE(esperarPantallas());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(titulosVistos(), (QStringList{kErrorConexion, QStringLiteral("Aviso de conexión")}));
    EXPECT_EQ(app->llamadas, kPantallas);
    // The choice is stored in the row and not just in the session: a later start without server
    // then goes straight to the warning.
    EXPECT_TRUE(fila()->isInicioOffline());
    EXPECT_TRUE(VariablesSesion::getInstance().isOffline());
    EXPECT_FALSE(VariablesSesion::getInstance().isConectado());
}

TEST_F(ConexionInicial, ConLaNuevaDireccionGuardadaLosIntentosSiguientesVanAlNuevoServidor) {
    // A second scripted server with its own port. Its handshake and its poll are the only rules it
    // needs, as there are no rows to upload in this test.
    ServidorAsistenciaPrueba nuevo;
    nuevo.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake());
    nuevo.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
    servidorCaido();

    dialogos.pulsarTexto(kConfiguracion);
    dialogos.alAparecer([&](QWidget* d) {
        auto* c = qobject_cast<DialogoConfiguracionServidor*>(d);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->direccion(), servidor.direccion());
        EXPECT_EQ(c->puerto(), QString::number(servidor.puerto()));
        // Saving is disabled while the fields still show the stored values; the edits below enable
        // it.
        EXPECT_FALSE(c->botonGuardar()->isEnabled());
        // The blanks around the address are on purpose: the stored address is later compared with
        // the bare one, so they must have been removed on the way.
        c->campoDireccion()->setText(QStringLiteral("  ") + nuevo.direccion() + QStringLiteral(" "));
        c->campoPuerto()->setText(QString::number(nuevo.puerto()));
        // The click opens the confirmation while this handler is still running. The driver answers
        // it with the next queued entry, and after that the "Guardado exitoso" alert with the last
        // one.
        c->botonGuardar()->click();
    });
    dialogos.pulsar(QMessageBox::Yes);
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();

    ASSERT_TRUE(esperarPantallas());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(titulosVistos(), (QStringList{kErrorConexion, kConfiguracion, QStringLiteral("Confirmar modificación"),
                                            QStringLiteral("Guardado exitoso")}));
    EXPECT_EQ(dialogos.vistos().at(2).cabecera, QStringLiteral("Está seguro que desea guardar la información ingresada?"));
    EXPECT_EQ(dialogos.vistos().at(3).cabecera, QStringLiteral("La información ingresada se guardó correctamente"));
    // The old server saw its three failed tries and nothing more. The new one gets two handshakes:
    // a first try that succeeds and the closing one.
    EXPECT_EQ(handshakes(), 3u);
    EXPECT_EQ(nuevo.peticiones(QStringLiteral("GET"), QStringLiteral("/iclock/cdata")).size(), 2u);
    EXPECT_EQ(adms()->getDireccion(), nuevo.direccion());
    EXPECT_EQ(adms()->getPuerto(), nuevo.puerto());
    EXPECT_EQ(app->llamadas, kPantallas);
}

TEST_F(ConexionInicial, LasComprobacionesDelServidorAvisanYVuelvenAlDialogoConLoGuardado) {
    servidorCaido();
    const QString guardada = servidor.direccion();
    const QString puertoGuardado = QString::number(servidor.puerto());
    const QString cien = QStringLiteral("http://") + QString(93, u'a');
    const struct {
        QString direccion, puerto;
    } entradas[] = {{QStringLiteral("   "), QStringLiteral("80")},
                    {cien, QStringLiteral("80")},
                    {QStringLiteral("http://127.0.0.1"), QStringLiteral("123456")},
                    {QStringLiteral("http://127.0.0.1"), QStringLiteral("0")},
                    {QStringLiteral("http://127.0.0.1"), QStringLiteral("99999")}};

    dialogos.pulsarTexto(kConfiguracion);
    for (const auto& entrada : entradas) {
        // Each rejected entry brings the settings dialog up anew after its alert, so every turn
        // queues two answers: one that types and saves, and one that closes the alert. The entry
        // is copied, as the handler runs after this loop has finished.
        dialogos.alAparecer([&, entrada](QWidget* d) {
            auto* c = qobject_cast<DialogoConfiguracionServidor*>(d);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->direccion(), guardada) << "a fresh dialog from the stored row";
            EXPECT_EQ(c->puerto(), puertoGuardado);
            c->campoDireccion()->setText(entrada.direccion);
            c->campoPuerto()->setText(entrada.puerto);
            c->botonGuardar()->click();
        });
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    }
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));
    dialogos.pulsarTexto(kSalir);
    iniciar();

    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    const auto& v = dialogos.vistos();
    // 13 dialogs: the error dialog, five pairs of settings and alert, the settings that are
    // cancelled and the error dialog again. The alerts therefore stand at the even positions 2 to
    // 10.
    ASSERT_EQ(v.size(), 13);
    EXPECT_EQ(v.at(2).titulo, QStringLiteral("Error de información"));
    EXPECT_EQ(v.at(2).cabecera, QStringLiteral("La dirección ingresada no es válida."));
    EXPECT_EQ(v.at(2).contenido, QStringLiteral("Por favor intente nuevamente"));
    EXPECT_EQ(v.at(4).cabecera, QStringLiteral("La dirección ingresada es demasiado larga."));
    EXPECT_EQ(v.at(6).cabecera, QStringLiteral("El puerto ingresado no es válido."));
    EXPECT_EQ(v.at(8).cabecera, QStringLiteral("El puerto ingresado no es válido.")) << "port 0";
    EXPECT_EQ(v.at(10).cabecera, QStringLiteral("El puerto ingresado no es válido.")) << "port 99999";
    EXPECT_EQ(v.at(11).titulo, kConfiguracion);
    EXPECT_EQ(v.at(12).titulo, kErrorConexion) << "\"Cancelar\" brings the connection-error dialog back";
    EXPECT_EQ(adms()->getPuerto(), servidor.puerto()) << "no port outside 1 to 65535 is stored";
    EXPECT_EQ(adms()->getDireccion(), guardada);
    // Neither a rejected entry nor "Cancelar" grants new tries, so the count stays at the first
    // three.
    EXPECT_EQ(handshakes(), 3u);
}

TEST_F(ConexionInicial, GuardarSinPuertoUsa443YSinFilaLaCrea) {
    struct Caso {
        const char* caso;
        bool sinFila;
        QString direccion, puerto;
        int64_t guardado;
    };
    // The part up to the last slash has 17 characters, and 82 more make 99, the longest address
    // that is accepted.
    const QString noventaYNueve = QStringLiteral("http://127.0.0.1/") + QString(82, u'b');
    const Caso casos[] = {
        {"puerto vacío", false, QStringLiteral("http://127.0.0.1"), QString(), 443},
        {"sin fila, 99 caracteres y 65535", true, noventaYNueve, QStringLiteral("65535"), 65535}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caso);
        if (caso.sinFila) instalacion->ejecutarSql("DELETE FROM adms");
        // The program ends once per case. Without this reset esperarFin() would return at once in
        // the second case because of the first one's end.
        fin = {};
        dialogos.pulsarTexto(kConfiguracion);
        dialogos.alAparecer([&](QWidget* d) {
            auto* c = qobject_cast<DialogoConfiguracionServidor*>(d);
            ASSERT_NE(c, nullptr);
            // Without a stored row there is nothing to show, so both fields are empty and saving
            // has to create the row.
            if (caso.sinFila) {
                EXPECT_TRUE(c->direccion().isEmpty() && c->puerto().isEmpty());
            }
            // The last change decides whether "Guardar y reintentar" is enabled.
            c->campoPuerto()->setText(caso.puerto);
            c->campoDireccion()->clear();
            c->campoDireccion()->setText(caso.direccion);
            c->botonGuardar()->click();
        });
        dialogos.pulsar(QMessageBox::No);  // the dialog again, with what is stored
        dialogos.alAparecer([&](QWidget* d) {
            auto* c = qobject_cast<DialogoConfiguracionServidor*>(d);
            ASSERT_NE(c, nullptr);
            // The last change decides whether "Guardar y reintentar" is enabled.
            c->campoPuerto()->setText(caso.puerto);
            c->campoDireccion()->clear();
            c->campoDireccion()->setText(caso.direccion);
            c->botonGuardar()->click();
        });
        // The second confirmation is the one that stores. After the alert three more tries go to
        // the address just saved; nothing answers there, so the error dialog returns and "Salir"
        // ends the case.
        dialogos.pulsar(QMessageBox::Yes);
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        dialogos.pulsarTexto(kSalir);  // the saved address does not answer either
        servidorCaido();
        iniciar();
        ASSERT_TRUE(esperarFin());
        ASSERT_TRUE(dialogos.esperar());
        ASSERT_NE(adms(), nullptr);
        EXPECT_EQ(adms()->getDireccion(), caso.direccion);
        // An empty port is stored as 443. In the other case 65535, the highest port there is, is
        // stored unchanged.
        EXPECT_EQ(adms()->getPuerto(), caso.guardado);
        conexion.reset();
    }
}

TEST_F(ConexionInicial, UnGuardadoFallidoMuestraErrorDeGuardadoYTermina) {
    servidorCaido();
    dialogos.pulsarTexto(kConfiguracion);
    dialogos.alAparecer([&](QWidget* d) {
        auto* c = qobject_cast<DialogoConfiguracionServidor*>(d);
        ASSERT_NE(c, nullptr);
        c->campoPuerto()->setText(QStringLiteral("8080"));
        c->botonGuardar()->click();
    });
    // The table is dropped while the confirmation is on screen: late enough for the settings
    // dialog to have read the stored row, and just before "Yes" makes the program write it.
    dialogos.alAparecer([&](QWidget* d) {
        instalacion->ejecutarSql("DROP TABLE adms");
        qobject_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click();
    });
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ::testing::internal::CaptureStderr();
    iniciar();
    ASSERT_TRUE(esperarFin());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dialogos.esperar());
    const auto& v = dialogos.vistos().last();
    EXPECT_EQ(v.titulo, QStringLiteral("Error de guardado"));
    EXPECT_EQ(v.cabecera, QStringLiteral("Ha ocurrido un error al intentar guardar la información."));
    EXPECT_EQ(v.contenido, QStringLiteral("El programa debe cerrarse"));
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorGuardado));
    EXPECT_FALSE(conexion->isReintentar()) << "no \"Guardado exitoso\", no new tries";
}

// ---- Administrator verification ----

class VerificacionConexion : public ConexionInicial {
protected:
    // The base set-up installs a handshake that succeeds, so the failing one has to come after it.
    // Every test of this class thus begins with the connection-error dialog.
    void SetUp() override {
        ConexionInicial::SetUp();
        servidorCaido();
    }
    // Types the code and the password and presses the OK button (after this handler).
    static ConductorDialogos::Accion escribir(const QString& codigo, const QString& clave) {
        // The returned action holds its own copies of the code and the password, since the driver
        // runs it when the dialog appears. An ASSERT inside leaves this action only, not the test,
        // so the test still has to check the outcome.
        return [codigo, clave](QWidget* d) {
            auto* v = qobject_cast<DialogoVerificacionAdministrador*>(d);
            ASSERT_NE(v, nullptr);
            v->campoCodigo()->setText(codigo);
            v->campoClave()->setText(clave);
            pulsarLuego(v->botonAceptar());
        };
    }

    struct Entrada {
        QString codigo, clave;
    };
    // Answers for the verification that `boton` of the connection-error dialog opens: each of
    // `rechazadas` typed and accepted in turn, each rejection alert closed, and then either
    // `final` typed and accepted or the verification cancelled.
    void verificarEnSerie(const QString& boton, QList<Entrada> rechazadas, std::optional<Entrada> final) {
        // The entries are kept in members and not captured from the parameters, because the
        // handlers queued below run long after this method has returned.
        serie = std::move(rechazadas);
        finalSerie = std::move(final);
        siguienteEnSerie = 0;
        dialogos.pulsarTexto(boton);
        dialogos.alAparecer([this](QWidget* d) {
            verificacionEnSerie = qobject_cast<DialogoVerificacionAdministrador*>(d);
            ASSERT_NE(verificacionEnSerie, nullptr);
            escribirSiguiente();
        });
        // One answer per expected rejection. Each closes the alert and types the next entry on a
        // later turn, when the verification is in front again. With two rejected entries and a
        // final one the order is: first, alert, second, alert, final.
        for (qsizetype i = 0; i < serie.size(); ++i) {
            dialogos.alAparecer([this](QWidget* d) {
                qobject_cast<QMessageBox*>(d)->button(QMessageBox::Close)->click();
                // The verification dialog is the timer's context, so the next entry is dropped if
                // that dialog is destroyed meanwhile.
                QTimer::singleShot(0, verificacionEnSerie, [this] { escribirSiguiente(); });
            });
        }
    }

private:
    void escribirSiguiente() {
        // The guarded pointer becomes null when the dialog is destroyed, and then there is nothing
        // left to type into.
        if (!verificacionEnSerie) return;
        // The index advances before anything is pressed, because the press leads to the alert
        // whose answer calls this method again. At i == serie.size() the rejected entries are used
        // up, and the turn is either the final entry or "Cancelar".
        const qsizetype i = siguienteEnSerie++;
        if (i == serie.size() && !finalSerie) {
            verificacionEnSerie->botonCancelar()->click();
            return;
        }
        const Entrada& e = i < serie.size() ? serie.at(i) : *finalSerie;
        verificacionEnSerie->campoCodigo()->setText(e.codigo);
        verificacionEnSerie->campoClave()->setText(e.clave);
        pulsarLuego(verificacionEnSerie->botonAceptar());
    }

    QPointer<DialogoVerificacionAdministrador> verificacionEnSerie;
    QList<Entrada> serie;
    std::optional<Entrada> finalSerie;
    qsizetype siguienteEnSerie = 0;
};

TEST_F(VerificacionConexion, CodigoYClaveDeUnAdministradorAbrenLaConfiguracion) {
    auto admin = instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"), std::nullopt, true);
    guardarClave(admin, QStringLiteral("1234"));
    bool focoEnCodigo = false;
    // Everything learned inside the dialogs goes into these locals and is checked at the end,
    // after the start-up has finished.
    QString cabecera, codigoTrasRechazo;
    QPointer<DialogoVerificacionAdministrador> verificacion;

    dialogos.pulsarTexto(kConfiguracion);
    // While this dialog is open the reader takes part as well: it is set to identify an
    // administrator and knows the view and the screen that wait for the result. The typed code and
    // the finger are two ways through the same verification.
    dialogos.alAparecer([&](QWidget* d) {
        verificacion = qobject_cast<DialogoVerificacionAdministrador*>(d);
        ASSERT_NE(verificacion, nullptr);
        cabecera = verificacion->findChild<QLabel*>(QStringLiteral("cabecera"))->text();
        EXPECT_TRUE(fs->isEstado_identificando_admin());
        EXPECT_EQ(fs->getVistaActiva(), FS::VISTA_CONEXION_CONFIGURACION);
        EXPECT_EQ(fs->getConexionOverview(), conexion.get());
        auto teclear = [&] {
            focoEnCodigo = verificacion && verificacion->campoCodigo()->hasFocus();
            if (verificacion) escribir(QStringLiteral("007"), QStringLiteral("1234"))(verificacion);
        };
        // The typing waits for the code field to take the focus. The same function is also the
        // action for giving up after 5 seconds, so the dialog is answered in any case and
        // `focoEnCodigo` tells which of the two happened.
        dialogos.pasos().cuando([&] { return !verificacion || verificacion->campoCodigo()->hasFocus(); },
                                QStringLiteral("el campo del código tomó el foco"), 5000, teclear)
            .hacer(teclear);
    });
    dialogos.alAparecer([&](QWidget* d) {  // "La contraseña ingresada es incorrecta"
        qobject_cast<QMessageBox*>(d)->button(QMessageBox::Close)->click();
        // The rejection leaves the dialog open with its fields filled. Only the code is changed,
        // from "007" to "7", and the password typed before is used again; this time it is
        // accepted.
        QTimer::singleShot(0, verificacion, [&] {
            // Still open, with what was typed.
            codigoTrasRechazo = verificacion->campoCodigo()->text();
            verificacion->campoCodigo()->setText(QStringLiteral("7"));
            verificacion->botonAceptar()->click();
        });
    });
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));  // the server settings
    dialogos.pulsarTexto(kSalir);
    iniciar();

    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_TRUE(focoEnCodigo);
    EXPECT_EQ(codigoTrasRechazo, QStringLiteral("007"));
    EXPECT_EQ(cabecera, QStringLiteral("  La configuración del servidor sólo puede ser realizada\n"
                                       "  por un administrador. Por favor ingrese su contraseña\n"
                                       "  o huella digital como verificación"));
    EXPECT_EQ(titulosVistos(), (QStringList{kErrorConexion, QStringLiteral("Verificación de administrador"),
                                            QStringLiteral("Error"), kConfiguracion, kErrorConexion}));
    EXPECT_EQ(dialogos.vistos().at(2).cabecera, QStringLiteral("La contraseña ingresada es incorrecta"));
    EXPECT_FALSE(fs->isEstado_identificando_admin());
    // A handle of 0 means that the reader is not open. It was opened for the verification and has
    // to be released once the password has decided.
    EXPECT_EQ(fs->getDispositivo(), 0) << "the reader is closed once verified";
}

TEST_F(VerificacionConexion, LosRechazosDelCodigoDejanElDialogoAbierto) {
    auto admin = instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"), std::nullopt, true);
    guardarClave(admin, QStringLiteral("1234"));
    instalacion->insertarEmpleado(8, QStringLiteral("Beto"), QStringLiteral("Soto"), std::nullopt, true);
    instalacion->insertarEmpleado(9, QStringLiteral("Ciro"), QStringLiteral("Vera"));
    const QString a = QStringLiteral("El código y contraseña ingresados no corresponden a los de un empleado registrado");
    const struct {
        // Each entry is turned away at a different point: eleven digits; 2147483648, one more than
        // a signed 32-bit number holds; code 5, which nobody has; code 9, an employee who is no
        // administrator; and code 8, an administrator without a stored password, for whom an empty
        // one does not count as a match.
        QString codigo, clave, mensaje;
    } casos[] = {
        {QStringLiteral("12345678901"), QStringLiteral("1234"), a},
        {QStringLiteral("2147483648"), QStringLiteral("1234"), a},
        {QStringLiteral("5"), QStringLiteral("1234"), a},
        {QStringLiteral("9"), QString(), QStringLiteral("El código de empleado ingresado no corresponde al de un administrador")},
        // An administrator without a password verifies by fingerprint only.
        {QStringLiteral("8"), QString(), QStringLiteral("La contraseña ingresada es incorrecta")},
    };
    const size_t n = std::size(casos);
    QList<Entrada> entradas;
    for (const auto& c : casos) entradas.append({c.codigo, c.clave});
    verificarEnSerie(kSinConexion, entradas, std::nullopt);
    dialogos.pulsarTexto(kSalir);
    iniciar();

    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    const auto& v = dialogos.vistos();
    // 2 + 5 + 1 = 8 dialogs: the error dialog, one verification that stays open throughout, five
    // alerts and the error dialog again. The alerts therefore begin at position 2.
    ASSERT_EQ(v.size(), qsizetype(2 + n + 1));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(v.at(2 + i).titulo, QStringLiteral("Error"));
        EXPECT_EQ(v.at(2 + i).cabecera, casos[i].mensaje) << casos[i].codigo.toStdString();
        EXPECT_EQ(v.at(2 + i).botones.size(), 1);
    }
    EXPECT_EQ(v.last().titulo, kErrorConexion) << "cancelling brings the connection-error dialog back";
    // A cancelled verification leaves the stored permission for offline starts as it was.
    EXPECT_FALSE(fila()->isInicioOffline());
    EXPECT_FALSE(fs->isEstado_identificando_admin());
}

// Codes of 9 and 10 characters reach the look-up here (the server may store 9-digit codes).
TEST_F(VerificacionConexion, CodigosDeNueveYDiezCaracteresSeBuscan) {
    auto siete =
        instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"), std::nullopt, true);
    guardarClave(siete, QStringLiteral("5555"));
    auto nueve = instalacion->insertarEmpleado(123456789, QStringLiteral("Eva"), QStringLiteral("Paz"),
                                               std::nullopt, true);
    guardarClave(nueve, QStringLiteral("1234"));
    const QString b = QStringLiteral("La contraseña ingresada es incorrecta");
    // The message shows how far a code got. With 9 or 10 characters the zeros lead to employee 7,
    // and the refusal names the password although 5555 is the right one for "7". With 11
    // characters there is no look-up, and the refusal says that no such employee exists.
    const struct {
        QString codigo, clave, mensaje;
    } rechazos[] = {
        {QStringLiteral("000000007"), QStringLiteral("5555"), b},
        {QStringLiteral("0000000007"), QStringLiteral("5555"), b},
        {QStringLiteral("00000000007"), QStringLiteral("5555"),
         QStringLiteral("El código y contraseña ingresados no corresponden a los de un empleado registrado")},
    };
    const size_t n = std::size(rechazos);
    QList<Entrada> entradas;
    for (const auto& r : rechazos) entradas.append({r.codigo, r.clave});
    verificarEnSerie(kConfiguracion, entradas, Entrada{QStringLiteral("123456789"), QStringLiteral("1234")});
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));  // the server settings
    dialogos.pulsarTexto(kSalir);
    iniciar();

    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    const auto& v = dialogos.vistos();
    // 2 + 3 + 2 = 7: error dialog, verification, three alerts, then the settings opened by the
    // accepted code and the error dialog after cancelling them.
    ASSERT_EQ(v.size(), qsizetype(2 + n + 2));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(v.at(2 + i).cabecera, rechazos[i].mensaje) << rechazos[i].codigo.toStdString();
    }
    EXPECT_EQ(v.at(2 + n).titulo, kConfiguracion) << "the 9-digit administrator code verifies";
}

TEST_F(VerificacionConexion, CodigoYClaveEnLaVerificacionOfflineArrancanSinConexion) {
    auto admin = instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"), std::nullopt, true);
    guardarClave(admin, QStringLiteral("1234"));
    QString boton;
    dialogos.pulsarTexto(kSinConexion);
    dialogos.alAparecer([&](QWidget* d) {
        auto* v = qobject_cast<DialogoVerificacionAdministrador*>(d);
        ASSERT_NE(v, nullptr);
        boton = v->botonAceptar()->text();
        EXPECT_EQ(fs->getVistaActiva(), FS::VISTA_CONEXION_OFFLINE);
        // escribir() returns an action, which is applied to this dialog directly; the handler
        // could not be queued as that action alone because it also checks the button and the
        // reader's view.
        escribir(QStringLiteral("7"), QStringLiteral("1234"))(d);
    });
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();
    ASSERT_TRUE(esperarPantallas());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(boton, QStringLiteral("Permitir inicio sin conexión"));
    EXPECT_EQ(titulosVistos().last(), QStringLiteral("Aviso de conexión"));
    EXPECT_EQ(app->llamadas, kPantallas);
    EXPECT_TRUE(fila()->isInicioOffline());
    EXPECT_TRUE(VariablesSesion::getInstance().isOffline());
}

// The count of administrators fails (-1): that is no proof that there is none, so the
// option still asks for an administrator.
class CuentaIlegible : public VerificacionConexion, public ::testing::WithParamInterface<const char*> {};

TEST_P(CuentaIlegible, PideLaVerificacion) {
    // With the table renamed, the query that counts administrators fails instead of answering 0.
    // The tests without administrators show what a true 0 does: the option goes ahead without
    // asking.
    instalacion->ejecutarSql("ALTER TABLE empleado RENAME TO empleado_apartado");
    ::testing::internal::CaptureStderr();
    dialogos.pulsarTexto(QString::fromUtf8(GetParam()));
    dialogos.alAparecer([](QWidget* d) {
        auto* v = qobject_cast<DialogoVerificacionAdministrador*>(d);
        // If some other dialog comes up, the failure is recorded and that dialog is rejected on a
        // later turn, so the run goes on to its end and does not hang on an unanswered window.
        if (!v) {
            ADD_FAILURE() << "no verification";
            QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->reject(); });
            return;
        }
        pulsarLuego(v->botonCancelar());
    });
    dialogos.pulsarTexto(kSalir);
    iniciar();
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(titulosVistos(),
              (QStringList{kErrorConexion, QStringLiteral("Verificación de administrador"), kErrorConexion}));
    EXPECT_TRUE(app->llamadas.isEmpty()) << "no offline start without an administrator's word";
    EXPECT_FALSE(fila()->isInicioOffline());
}

// Both guarded options must ask, so the same test runs once for each button text.
INSTANTIATE_TEST_SUITE_P(LasDosOpciones, CuentaIlegible,
                         ::testing::Values("Configuración del servidor", "Iniciar sin conexión"));

TEST_F(VerificacionConexion, LaHuellaDeUnAdministradorAbreLaConfiguracionSinVolverAlDialogoDeError) {
    empleadoConHuella(7, "ana-indice", true);
    dialogos.pulsarTexto(kConfiguracion);
    // The handler just puts the finger on the reader and leaves the dialog alone. The verification
    // succeeds through the reader's capture and closes the dialog, so no button is pressed here.
    dialogos.alAparecer([&](QWidget*) { pulsar("ana-indice"); });  // the dialog closes by itself
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));
    dialogos.pulsarTexto(kSalir);
    iniciar();
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    // The settings follow the verification directly. An error dialog between them would mean that
    // closing by fingerprint was taken for a cancellation.
    EXPECT_EQ(titulosVistos(), (QStringList{kErrorConexion, QStringLiteral("Verificación de administrador"),
                                            kConfiguracion, kErrorConexion}));
    EXPECT_EQ(fs->getDispositivo(), 0);
}

TEST_F(VerificacionConexion, TrasLaHuellaDeUnAdministradorUnaNuevaVerificacionCanceladaVuelveAlDialogoDeError) {
    empleadoConHuella(7, "ana-indice", true);
    // The first verification succeeds by fingerprint and the second is cancelled. The cancellation
    // must be judged by itself: if the earlier success were still remembered, the server settings
    // would open without anybody having verified.
    const auto cancelarVerificacion = [](QWidget* d) {
        auto* v = qobject_cast<DialogoVerificacionAdministrador*>(d);
        ASSERT_NE(v, nullptr);
        pulsarLuego(v->botonCancelar());
    };
    dialogos.pulsarTexto(kConfiguracion);
    dialogos.alAparecer([&](QWidget*) { pulsar("ana-indice"); });
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));  // the server settings
    dialogos.pulsarTexto(kConfiguracion);
    dialogos.alAparecer(cancelarVerificacion);  // this time nobody verifies
    dialogos.pulsarTexto(kSalir);
    iniciar();
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    const QString verificacion = QStringLiteral("Verificación de administrador");
    EXPECT_EQ(titulosVistos(),
              (QStringList{kErrorConexion, verificacion, kConfiguracion, kErrorConexion, verificacion, kErrorConexion}));
    // No finger is being handled any more, and in the next check the reader is closed: both must
    // hold after a cancellation just as after a success.
    EXPECT_FALSE(conexion->isHuellaEnVerificacion());
    EXPECT_EQ(fs->getDispositivo(), 0);
}

TEST_F(VerificacionConexion, LaHuellaDeUnAdministradorEnLaVerificacionOfflineArrancaSinConexion) {
    empleadoConHuella(7, "ana-indice", true);
    dialogos.pulsarTexto(kSinConexion);
    dialogos.alAparecer([&](QWidget*) { pulsar("ana-indice"); });
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    iniciar();
    ASSERT_TRUE(esperarPantallas());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(titulosVistos(), (QStringList{kErrorConexion, QStringLiteral("Verificación de administrador"),
                                            QStringLiteral("Aviso de conexión")}));
    EXPECT_EQ(app->llamadas, kPantallas);
    EXPECT_TRUE(fila()->isInicioOffline());
}

TEST_F(VerificacionConexion, LaHuellaDeQuienNoEsAdministradorSeRechazaYCancelarVuelveAlDialogoDeError) {
    empleadoConHuella(7, "ana-indice", true);
    empleadoConHuella(8, "beto-pulgar", false);
    QPointer<DialogoVerificacionAdministrador> verificacion;
    // Each flag starts with the opposite of its expected value, so a handler that never ran makes
    // the checks fail.
    bool enVerificacion = false, tomaHuellas = false, libre = true;
    dialogos.pulsarTexto(kConfiguracion);
    dialogos.alAparecer([&](QWidget* d) {
        verificacion = qobject_cast<DialogoVerificacionAdministrador*>(d);
        pulsar("beto-pulgar");
    });
    dialogos.alAparecer([&](QWidget* d) {  // the rejection
        // Read while the rejection alert is open: the finger still counts as being in
        // verification, and the flag is cleared only after the alert has been closed.
        enVerificacion = conexion->isHuellaEnVerificacion();
        qobject_cast<QMessageBox*>(d)->buttons().first()->click();
        QTimer::singleShot(0, verificacion, [&] {
            // Back in the verification, which takes fingers again.
            tomaHuellas = fs->isEstado_identificando_admin();
            libre = !conexion->isHuellaEnVerificacion();
            // The verification survived the rejection, so it has to be cancelled by hand. The
            // cancellation leads back to the error dialog, which the next queued answer closes.
            verificacion->botonCancelar()->click();
        });
    });
    dialogos.pulsarTexto(kSalir);
    iniciar();
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_TRUE(enVerificacion);
    EXPECT_TRUE(tomaHuellas);
    EXPECT_TRUE(libre);
    const auto& v = dialogos.vistos();
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v.at(2).titulo, QStringLiteral("Error de verificación"));
    EXPECT_EQ(v.at(2).cabecera, QStringLiteral("La huella ingresada no corresponde a la de un administrador"));
    EXPECT_EQ(v.at(2).botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(v.at(3).titulo, kErrorConexion);
    EXPECT_FALSE(fs->isEstado_identificando_admin());
}

TEST_F(VerificacionConexion, SinLectorConectadoErrorDeDispositivoYLaClaveSigueVerificando) {
    auto admin = instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"), std::nullopt, true);
    guardarClave(admin, QStringLiteral("1234"));
    FS::Opciones o;
    o.rutaBiblioteca = LectorPrueba::rutaBiblioteca();
    // The library loads but reports that no device is connected. This is a different situation
    // from an absent library: the start-up goes on, and only the verification by finger is
    // impossible.
    o.ajustesLector = std::map<std::string, std::string>{{"spool", spool.toStdString()}, {"noDevice", "1"}};
    o.pausaCierreMs = 0;
    FS sinLector(std::move(o));

    dialogos.pulsarTexto(kConfiguracion);
    // The device error comes before the verification dialog appears, so its answer is queued ahead
    // of the one that types the password.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));  // "Error de dispositivo"
    dialogos.alAparecer(escribir(QStringLiteral("7"), QStringLiteral("1234")));
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));
    dialogos.pulsarTexto(kSalir);
    iniciar(&sinLector);
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    const auto& v = dialogos.vistos();
    ASSERT_EQ(v.size(), 5);
    EXPECT_EQ(v.at(1).titulo, QStringLiteral("Error de dispositivo"));
    EXPECT_EQ(v.at(1).cabecera, QStringLiteral("No se pudo iniciar el lector de huellas correctamente"));
    EXPECT_EQ(v.at(1).contenido, QStringLiteral("Por favor verifique que este se encuentre correctamente conectado e "
                                                "inténtelo nuevamente"));
    EXPECT_EQ(v.at(2).titulo, QStringLiteral("Verificación de administrador"));
    EXPECT_EQ(v.at(3).titulo, kConfiguracion);
    EXPECT_FALSE(VariablesSesion::getInstance().isSensorConectado());
    conexion.reset();
}

// ---- A finger on its way while the verification is cancelled or decided by a password ----

// The reader plays its pattern before it hands a finger to the verification. Here the
// capture thread is held in that pattern until the test has cancelled the dialog or given a
// password (or the reader is closed), so the finger arrives exactly when a user's late
// finger would. Exactly one start-up dialog may be on screen at any moment.
struct CasoDedoTardio {
    // It also becomes the name of the generated test, where googletest accepts letters, digits and
    // underscores only.
    const char* nombre;
    bool offline;         // the offline verification, else the settings one
    const char* dedo;     // "ana-indice" is the administrator's
    bool conClave;        // the administrator's password instead of "Cancelar"
    QStringList titulos;  // the dialogs, in order
    bool arranca;         // the offline start happens (once)
};

// googletest finds this function by the argument's type and uses it in its messages; without it a
// parameter would be printed as raw bytes.
void PrintTo(const CasoDedoTardio& caso, std::ostream* os) {
    *os << caso.nombre;
}

class DedoTardio : public VerificacionConexion, public ::testing::WithParamInterface<CasoDedoTardio> {
protected:
    void SetUp() override {
        VerificacionConexion::SetUp();
        FS::Opciones o = LectorPrueba::opciones(spool);
        // The hook is called on the reader's capture thread when a light pattern is due, so
        // holding it there delays the delivery of the finger while the dialogs go on working in
        // the main thread.
        o.pausaPatron = [this](int32_t) { retenerSiToca(); };
        // The base fixture's reader is replaced before iniciar() takes a pointer to it, so the
        // screen works with the one that has the hook.
        fs = std::make_unique<FS>(std::move(o));
        monitor.setInterval(2);
        // Every 2 ms the visible top-level dialogs are counted and the highest number is kept. The
        // timer also fires in the nested loops of modal dialogs, so two that overlap for a moment
        // are likely to be seen.
        QObject::connect(&monitor, &QTimer::timeout, [this] {
            int visibles = 0;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && qobject_cast<QDialog*>(w)) ++visibles;
            }
            maximoALaVez = std::max(maximoALaVez, visibles);
        });
        monitor.start();
    }
    void TearDown() override {
        monitor.stop();
        {
            std::lock_guard lock(m);
            // The flag is set under the lock and announced afterwards, before the base tear-down.
            // A capture thread still held in its pattern then leaves at once and does not wait out
            // its limit.
            liberado = true;
        }
        cv.notify_all();
        VerificacionConexion::TearDown();
    }
    // The first pattern after arming waits until released or until the reader is closed.
    void retenerSiToca() {
        // Runs on the capture thread and shares its flags with the test under `m`. wait_for()
        // gives the lock back while it sleeps, so armar() and TearDown() can take it. The loop
        // ends on release, when the reader is closed, or after at most 1000 waits of 10 ms, so it
        // cannot hang a test for good.
        std::unique_lock lock(m);
        if (!armado) return;
        // Disarming at once means that just one pattern is held; later ones in the same test pass
        // without delay.
        armado = false;
        enPatron = true;
        for (int i = 0; i < 1000 && !liberado && !fs->isDetenido(); ++i) cv.wait_for(lock, 10ms);
    }
    void armar() {
        std::lock_guard lock(m);
        armado = true;
    }

    std::mutex m;
    std::condition_variable cv;
    bool armado = false;
    bool liberado = false;
    // Atomic because the main thread polls it from a step without taking the lock.
    std::atomic<bool> enPatron{false};
    QTimer monitor;
    int maximoALaVez = 0;
};

TEST_P(DedoTardio, UnSoloDialogoYElDedoTardioNoCuenta) {
    const CasoDedoTardio& caso = GetParam();
    auto admin = empleadoConHuella(7, "ana-indice", true);
    guardarClave(admin, QStringLiteral("1234"));
    dialogos.pulsarTexto(caso.offline ? kSinConexion : kConfiguracion);
    dialogos.alAparecer([&](QWidget* d) {
        QPointer<DialogoVerificacionAdministrador> v = qobject_cast<DialogoVerificacionAdministrador*>(d);
        ASSERT_NE(v, nullptr);
        // Armed before the finger is put down; in the other order the pattern could be over before
        // the hook was told to hold it.
        armar();
        pulsar(caso.dedo);
        // The steps run over time after this handler has returned. The first waits until the
        // capture thread is held in the pattern, so the finger is read but not yet delivered; the
        // second then cancels or gives the password. If the finger is never taken, the dialog is
        // rejected after 10 seconds so that the test can end.
        dialogos.pasos()
            .cuando([&] { return enPatron.load(); },
                    QStringLiteral("el lector tomó el dedo y toca su patrón"), 10000,
                    [v] {
                        if (v) v->reject();
                    })
            .hacer([&, v] {
                if (!v) return;
                if (caso.conClave) {
                    v->campoCodigo()->setText(QStringLiteral("7"));
                    v->campoClave()->setText(QStringLiteral("1234"));
                    pulsarLuego(v->botonAceptar());
                } else {
                    pulsarLuego(v->botonCancelar());
                }
            });
    });
    // The first two dialogs already have their answers, so the loop starts at 2 and derives the
    // others from the expected titles: settings are cancelled, the error dialog is left by "Salir"
    // and the offline warning is accepted.
    for (qsizetype i = 2; i < caso.titulos.size(); ++i) {
        const QString& t = caso.titulos.at(i);
        if (t == kConfiguracion) dialogos.pulsarTexto(QStringLiteral("Cancelar"));
        if (t == kErrorConexion) dialogos.pulsarTexto(kSalir);
        if (t == QStringLiteral("Aviso de conexión")) dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    }
    iniciar();

    if (caso.arranca) {
        ASSERT_TRUE(esperarPantallas());
    } else {
        ASSERT_TRUE(esperarFin());
    }
    ASSERT_TRUE(dialogos.esperar());
    // Gives an event that the late finger may have posted the chance to be handled, so that a
    // wrong second dialog or second start would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(titulosVistos(), caso.titulos);
    EXPECT_EQ(maximoALaVez, 1) << "two start-up dialogs were on screen at once";
    EXPECT_EQ(app->llamadas, caso.arranca ? kPantallas : QStringList())
        << "the main screens, once or not at all";
    EXPECT_EQ(fila()->isInicioOffline(), caso.arranca);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (caso.arranca)
        VariablesSesion::getFS().FreeSensor();  // the clocking screen opened the session's reader
}

const QString kVerificacion = QStringLiteral("Verificación de administrador");

// The cases combine cancelling or a password with an unknown or the administrator's finger. The
// administrator's finger matters most, since it would succeed if it still counted: after a
// cancelled offline verification it must not start the program, and after an accepted password it
// must not start it a second time.
INSTANTIATE_TEST_SUITE_P(
    CancelarOClaveDuranteElPatron, DedoTardio,
    ::testing::Values(CasoDedoTardio{"cancelar_con_un_dedo_desconocido",
                                     false,
                                     "desconocido",
                                     false,
                                     {kErrorConexion, kVerificacion, kErrorConexion},
                                     false},
                      CasoDedoTardio{"cancelar_el_inicio_sin_conexion_con_el_dedo_del_administrador",
                                     true,
                                     "ana-indice",
                                     false,
                                     {kErrorConexion, kVerificacion, kErrorConexion},
                                     false},
                      CasoDedoTardio{"clave_con_un_dedo_desconocido",
                                     false,
                                     "desconocido",
                                     true,
                                     {kErrorConexion, kVerificacion, kConfiguracion, kErrorConexion},
                                     false},
                      CasoDedoTardio{"clave_con_el_dedo_del_administrador",
                                     false,
                                     "ana-indice",
                                     true,
                                     {kErrorConexion, kVerificacion, kConfiguracion, kErrorConexion},
                                     false},
                      CasoDedoTardio{"clave_del_inicio_sin_conexion_con_el_dedo_del_administrador",
                                     true,
                                     "ana-indice",
                                     true,
                                     {kErrorConexion, kVerificacion, QStringLiteral("Aviso de conexión")},
                                     true}),
    [](const ::testing::TestParamInfo<CasoDedoTardio>& info) { return std::string(info.param.nombre); });

// ---- Through the application object ----

class ArranqueConexion : public ConexionInicial {};

TEST_F(ArranqueConexion, ElArranqueCargaLaPantallaDeConexionYAlFinalElPieYLaCabecera) {
    // Here the application object creates the connection screen by itself, so iniciar() is not
    // used and `conexion` stays empty; the screen is fetched from the centre of the window.
    app = std::make_unique<MainAppEspia>();
    app->start();
    auto* pantalla = qobject_cast<ConexionServidorOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(pantalla, nullptr);
    EXPECT_TRUE(pantalla->findChild<QWidget*>(QStringLiteral("indicador"))->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->llamadas.size() >= 3; }, 10000));
    // Loading the connection screen may have been recorded as well, so the comparison begins at
    // the call that shows the footer.
    EXPECT_EQ(app->llamadas.mid(app->llamadas.indexOf(QStringLiteral("showFooterInfoOverview"))), kPantallas);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->getPrincipalOverviewController() != nullptr; }, 5000));
    auto* pie = app->getPrimaryStage()->findChild<QWidget*>(QStringLiteral("FooterInfoOverview"));
    ASSERT_NE(pie, nullptr);
    EXPECT_TRUE(pie->isVisible());
    // The application goes first, with the clocking screen that reads fingers, and the session's
    // reader is released after it.
    app.reset();
    VariablesSesion::getFS().FreeSensor();  // the clocking screen opened the session's reader
}

// On an offline start the running screens come on view behind the offline warning, but the
// clocking screen reads no finger until the warning has been answered: a press meanwhile is
// not read (fpreader-press says so) and becomes no clocking nobody saw. Once answered, a finger
// clocks with its result on view.
TEST_F(ArranqueConexion, UnaPulsacionConElAvisoSinConexionAbiertoNoSeLeeNiSeMarca) {
    // The result stays long enough to be looked at on a busy machine: 10 s, also under this
    // fixture's shortened pauses.
    auto t = tiemposCortos();
    // The pause is multiplied by the scale when it is taken, so it is divided by it here: 10000 /
    // 0.01 = 1000000, which comes out as 10 seconds again.
    t.resultadoMs = static_cast<int>(10000 / Espera::escalaPorDefecto());
    LoginOverviewController::fijarTiempos(t);
    instalacion->ejecutarSql("UPDATE system_data SET inicioOffline = 1");
    servidorCaido();
    empleadoConHuella(7, "ana");
    // The program's reader takes its presses from this test's spool.
    for (const auto& [clave, valor] : {std::pair<const char*, std::string>{"spool", spool.toStdString()},
                                       {"noDevice", "0"},
                                       {"readFailureEvery", "0"}}) {
        lib().Configure(clave, valor.c_str());
    }
    QProcess prensa;
    // Both output streams are read as one, so the text is found whichever of them the tool writes
    // it to.
    prensa.setProcessChannelMode(QProcess::MergedChannels);
    dialogos.alAparecer([&](QWidget* aviso) {
        // The warning stays open until the last step. First the running screens must have loaded
        // behind it, then the press is made and waited for (killed after 20 seconds if it does not
        // end), and only then is the warning accepted. A finger read in the meantime would have
        // been read behind the warning.
        dialogos.pasos()
            .cuando([&] { return app->llamadas.contains(QStringLiteral("showPrincipalOverview")); },
                    QStringLiteral("las pantallas principales se cargan detrás del aviso"), 10000)
            .hacer([&] {
                prensa.start(
                    qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/fpreader-press"),
                    {QStringLiteral("ana"), QStringLiteral("--spool"), spool});
            })
            .cuando([&] { return prensa.state() == QProcess::NotRunning; },
                    QStringLiteral("fpreader-press terminó"), 20000, [&] { prensa.kill(); })
            .hacer([aviso] {
                if (auto* caja = qobject_cast<QMessageBox*>(aviso)) caja->buttons().first()->click();
            });
    });
    app = std::make_unique<MainAppEspia>();
    app->start();

    // 40 seconds leave room for the two waits of the steps, 10 and 20 seconds, so the step that is
    // late reports itself before this wait does.
    ASSERT_TRUE(dialogos.esperar(40000));
    ASSERT_EQ(titulosVistos(), QStringList{QStringLiteral("Aviso de conexión")});
    const QString salida = QString::fromUtf8(prensa.readAll());
    // The tool's exit code and its message both say that nobody read the press; the empty list of
    // clockings below says that nothing came of it either.
    EXPECT_EQ(prensa.exitCode(), 1) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("Nadie leyó la pulsación"))) << salida.toStdString();
    EXPECT_TRUE(registros().isEmpty()) << "a finger was clocked behind the warning";

    // Reading starts some time after the warning closes. The second press has to wait for that
    // state, or it could go unread like the first.
    ASSERT_TRUE(QTest::qWaitFor([] { return VariablesSesion::getFS().isEstado_identificando(); }, 5000))
        << "the clocking screen did not read fingers once the warning was answered";
    LoginOverviewController* login = app->getLoginOverviewController();
    ASSERT_NE(login, nullptr);
    pulsar("ana");
    // The program's reader plays its light patterns in full before it saves the clocking.
    ASSERT_TRUE(QTest::qWaitFor([] { return registros().size() == 1; }, 30000))
        << "a finger pressed once the warning was answered was not clocked";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return login->findChild<QLabel*>(QStringLiteral("regSucc"))->text() ==
                   QLatin1String("Registro exitoso: ");
        },
        5000))
        << "its result is on view";
    app.reset();
    VariablesSesion::getFS().FreeSensor();
}

// The start-up alerts leave the connection screen readable: they stand clear of its spinner and
// its text, in the program's window and over the screen alone, with no window manager to place
// them (the tests have none), centred across the window as before.
struct CasoAlertaDeArranque {
    // The two cases differ in the alert and also in what lies under it: the complete program
    // window, or the connection screen as a window of its own.
    const char* nombre;
    const char* titulo;
    bool enVentana;  // the program's window with a server that does not answer; else the screen
                     // alone without the reader's library
};

class AlertaDeArranque : public ArranqueConexion,
                         public ::testing::WithParamInterface<CasoAlertaDeArranque> {};

TEST_P(AlertaDeArranque, DejaLeerElTextoYElIndicadorDeLaPantalla) {
    const CasoAlertaDeArranque& c = GetParam();
    FS::Opciones o;
    o.rutaBiblioteca = QDir(carpeta()).filePath(QStringLiteral("no-existe.so"));
    FS sinBiblioteca(o);
    QString titulo;
    QStringList tapados;
    // Filled in by the handler only when there is a screen to measure against. An absent screen is
    // reported through `tapados`, which then holds both names.
    int corrimiento = -1;
    dialogos.alAparecer([&](QWidget* d) {
        QWidget* pantalla = c.enVentana ? (app ? app->getPantallaCentral() : nullptr) : conexion.get();
        titulo = d->windowTitle();
        // The frame is included, since the title bar can cover the text as well. All rectangles
        // are compared in global coordinates, because the alert and the screen's widgets belong to
        // different windows.
        const QRect alerta = d->frameGeometry();
        for (const char* nombre : {"indicador", "mensaje"}) {
            auto* w = pantalla ? pantalla->findChild<QWidget*>(QString::fromLatin1(nombre)) : nullptr;
            if (!w || alerta.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
                tapados.append(nombre);
        }
        // The horizontal centres of the two window frames are compared. A difference of one pixel
        // is allowed, as the centre of a rectangle is rounded to a whole pixel.
        if (pantalla)
            corrimiento = std::abs(alerta.center().x() - pantalla->window()->frameGeometry().center().x());
        d->findChild<QAbstractButton*>(QStringLiteral("botonSalir"))->click();
    });
    ::testing::internal::CaptureStderr();
    if (c.enVentana) {
        servidorCaido();
        app = std::make_unique<MainAppEspia>();
        app->start();
    } else {
        iniciar(&sinBiblioteca);
    }
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(titulo, QString::fromUtf8(c.titulo));
    EXPECT_TRUE(tapados.isEmpty()) << "the alert covers " << tapados.join(QStringLiteral(", ")).toStdString();
    EXPECT_LE(corrimiento, 1) << "the alert is not centred across the window";
    // The screen may point to the local reader without library, so it is destroyed before that
    // reader goes out of scope.
    conexion.reset();
    app.reset();
    // Only the case that started the whole application used the session's reader, so only that one
    // releases it.
    if (c.enVentana) VariablesSesion::getFS().FreeSensor();
}

INSTANTIATE_TEST_SUITE_P(
    Alertas, AlertaDeArranque,
    ::testing::Values(CasoAlertaDeArranque{"error_de_conexion", "Error de conexión", true},
                      CasoAlertaDeArranque{"error_de_instalacion", "Error de instalación", false}),
    [](const ::testing::TestParamInfo<CasoAlertaDeArranque>& info) {
        // Uses the readable case name in place of the running number googletest would otherwise
        // append to the test's name.
        return std::string(info.param.nombre);
    });

}  // namespace
