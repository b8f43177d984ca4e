/*
 * Clicks the buttons of the server screen and compares the requests that reach a scripted server
 * with the expected ones. The operations run on background threads, so the tests turn the event
 * loop until the screen is free again, then wait for the threads before reading results. Set-up
 * changes state shared by the whole process, the pause scale and the session singleton, so
 * tear-down removes the screen and waits for the threads before putting the scale back. The last
 * test reaches the screen through the application menu instead and follows the way back.
 */
#include "ClienteConexion.h"
#include "Espera.h"
#include "HiloFondo.h"
#include "MainAppEspia.h"
#include "MenuOverviewController.h"
#include "PruebaGui.h"
#include "PuertoLibre.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/EmpleadoDAO.h"
#include "conexionservidor/InfoServidorOverviewController.h"
#include "persistence/PersistenceExecutor.h"
#include "util/VariablesSesion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The window without the start-up connection screen, whose task would reach for a server
// and change the session clocks meanwhile.
class AppPrueba : public MainAppEspia {
public:
    void showConexionServidorOverview() override {}
};

constexpr double kEscala = 0.01;  // the 3 s pause becomes 30 ms
const char* const kBotones[] = {"probarConexion",    "enviarEmpleados",  "enviarHuellas", "enviarRegistros",
                                "consultarComandos", "enviosPendientes", "volver"};

// A protocol client whose employee upload fails unexpectedly.
class ClienteQueFalla : public ClienteConexion {
public:
    void enviarEmpleadosExistentes() override { throw std::runtime_error("falla inesperada"); }
};

// The server screen over a fresh installation whose stored address is a scripted attendance
// server, with the pause before each operation shortened.
class InfoServidor : public PruebaGui {
protected:
    // A fixed instant rather than the real clock, so a test can compare the session clock with it
    // for exact equality.
    static QDateTime ahora() { return QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0)); }

    void SetUp() override {
        PruebaGui::SetUp();
        Espera::fijarEscalaPorDefecto(kEscala);
        VariablesSesion& s = VariablesSesion::getInstance();
        // The session is a singleton that outlives a test, so its offline flag and both clocks are
        // set again here instead of inheriting what the previous test left.
        s.setOffline(false);
        s.setFechaHoraServidor(ahora());
        s.setFechaHoraReloj(ahora());
        apuntarA(servidor.direccion(), servidor.puerto());
        servidor.responderPorDefecto(RespuestaGuion::ok());
    }
    // The order matters. The screen goes first, then the threads are waited for, then the events
    // they posted are delivered while the fixture still exists. The scale returns to 1.0 after
    // that, so a task still in its pause is not affected.
    void TearDown() override {
        pantalla.reset();
        // EXPECT rather than ASSERT, so that a timeout is reported but the scale and the base
        // tear-down still run.
        EXPECT_TRUE(HiloFondo::esperarTodos(10s));
        QCoreApplication::processEvents();
        Espera::fijarEscalaPorDefecto(1.0);
        PruebaGui::TearDown();
    }

    void apuntarA(const QString& direccion, int puerto) {
        instalacion->apuntarServidor(direccion, puerto);
    }

    // Builds and shows the screen; pass a client to replace the behaviour of an operation. The
    // reference is valid until pantalla is reset or this is called again.
    InfoServidorOverviewController& crearPantalla(std::shared_ptr<ClienteConexion> cliente = nullptr) {
        pantalla = std::make_unique<InfoServidorOverviewController>(
            InfoServidorOverviewController::Colaboradores{std::move(cliente)});
        pantalla->show();
        // The counter is cleared and the filter installed after show(), so the count starts with
        // the screen already on view.
        vecesOcupada = 0;
        pane()->installEventFilter(&vigia);
        return *pantalla;
    }

    // Counts each time the busy pane came on view over disabled buttons: a loaded machine may
    // show and hide it within one turn of the event loop, before any wait could look at it.
    class Vigia : public QObject {
    public:
        explicit Vigia(InfoServidor& p) : prueba(p) {}
        // Counts a Show event if every button is already disabled at that moment; a pane appearing
        // over an enabled button does not count. Returning false lets the event go on to the pane.
        bool eventFilter(QObject*, QEvent* evento) override {
            if (evento->type() == QEvent::Show && prueba.todosLosBotones(false)) ++prueba.vecesOcupada;
            return false;
        }
        InfoServidor& prueba;
    };
    // Relies on the count and not on the current state, so it succeeds even if the pane has
    // already been hidden again.
    bool esperarOcupada() {
        return QTest::qWaitFor([&] { return vecesOcupada > 0; }, 5000);
    }

    // Needs a live pantalla and gives null for an unknown name.
    QPushButton* boton(const char* nombre) const {
        return pantalla->findChild<QPushButton*>(QString::fromLatin1(nombre));
    }
    QWidget* pane() const { return pantalla->findChild<QWidget*>(QStringLiteral("paneAvisoSincro")); }
    QProgressBar* barra() const { return pantalla->findChild<QProgressBar*>(QStringLiteral("pbar")); }
    bool todosLosBotones(bool activos) const {
        for (const char* b : kBotones) {
            if (boton(b)->isEnabled() != activos) return false;
        }
        return true;
    }
    // Not the opposite of libre(): between the click and the arrival of the pane the buttons are
    // disabled and the pane is hidden, so both are false.
    bool ocupada() const { return pane()->isVisible() && todosLosBotones(false); }
    bool libre() const { return !pane()->isVisible() && todosLosBotones(true); }

    // Presses the button and waits for the busy pane to come and go; false if it did not.
    bool operar(const char* nombre) {
        // The click itself disables the buttons, so libre() cannot be true before the operation
        // has ended.
        QTest::mouseClick(boton(nombre), Qt::LeftButton);
        const bool aparecio = esperarOcupada();
        const bool termino = QTest::qWaitFor([&] { return libre(); }, 10000);
        // A free screen does not prove that the thread has finished, hence the last wait; after it
        // the caller can read the server's requests. It is skipped if an earlier wait failed.
        return aparecio && termino && HiloFondo::esperarTodos(10s);
    }

    ServidorAsistenciaPrueba servidor;
    std::unique_ptr<InfoServidorOverviewController> pantalla;
    int vecesOcupada = 0;
    // Keeps a reference to the fixture and increments its vecesOcupada, so it must not outlive it.
    Vigia vigia{*this};
};

TEST_F(InfoServidor, LaPantallaMuestraSusSieteBotonesYElAvisoOculto) {
    crearPantalla();
    const struct {
        const char* nombre;
        const char* texto;
    } casos[] = {{"probarConexion", "Probar conexión"},
                 {"enviarEmpleados", "Enviar todos los empleados"},
                 {"enviarHuellas", "Enviar todas las huellas"},
                 {"enviarRegistros", "Enviar todos los registros"},
                 {"consultarComandos", "Consultar comandos a ejecutar"},
                 {"enviosPendientes", "Ejecutar envíos pendientes"},
                 {"volver", "< Volver"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QPushButton* b = boton(c.nombre);
        // ASSERT, because the lines below dereference the button.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.texto));
        EXPECT_TRUE(b->isEnabled());
        if (QString::fromLatin1(c.nombre) != QLatin1String("volver")) {
            EXPECT_EQ(b->width(), 250);
            EXPECT_EQ(b->font().pixelSize(), 14);
            // The width is fixed, so a longer text would be cut instead of widening the button;
            // the size hint tells whether it fits.
            EXPECT_LE(b->sizeHint().width(), b->width()) << "el texto cabe en el botón";
        }
    }
    auto* panel = pantalla->findChild<QWidget*>(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("class").toString(), QStringLiteral("borde"));
    EXPECT_EQ(panel->size(), QSize(400, 440));

    EXPECT_FALSE(pane()->isVisible());
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("avisoLinea1"))->text(),
              QStringLiteral("Sincronizando información con el servidor,"));
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("avisoLinea2"))->text(),
              QStringLiteral("Por favor espere mientras se realiza la operación"));
    EXPECT_EQ(barra()->value(), 0);
    EXPECT_EQ(barra()->size(), QSize(400, 10));
}

TEST_F(InfoServidor, CadaBotonHaceSuOperacionDetrasDelAvisoYVuelveSinMensaje) {
    // One employee, one fingerprint and one attendance record, which give the three uploads that
    // the enviosPendientes case expects, in that order.
    auto e = instalacion->insertarEmpleado(5, QStringLiteral("Ana"), QStringLiteral("Paz"));
    e->setPendiente(true);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
    instalacion->insertarHuella(e, 0, QByteArray("pulgar"), true);
    instalacion->insertarRegistro(e, ahora().addSecs(-60), std::nullopt, 0, true);
    struct Peticion {
        const char* metodo;
        const char* ruta;
        const char* tabla;  // the table parameter; "" for none
        const char* linea;  // the start of the body
    };
    const struct {
        const char* boton;
        std::vector<Peticion> peticiones;
    } casos[] = {
        // First, while the rows are still pending.
        {"enviosPendientes",
         {{"POST", "/iclock/cdata", "OPERLOG", "USER PIN=5\t"},
          {"POST", "/iclock/cdata", "OPERLOG", "FP PIN=5\t"},
          {"POST", "/iclock/cdata", "ATTLOG", "5\t"}}},
        {"probarConexion", {{"GET", "/iclock/cdata", "", ""}}},
        {"enviarEmpleados", {{"POST", "/iclock/cdata", "OPERLOG", "USER PIN=5\t"}}},
        {"enviarHuellas", {{"POST", "/iclock/cdata", "OPERLOG", "FP PIN=5\tFID=0\t"}}},
        {"enviarRegistros", {{"POST", "/iclock/cdata", "ATTLOG", "5\t"}}},
        // One poll, then the execution of nothing.
        {"consultarComandos", {{"GET", "/iclock/getrequest", "", ""}}},
    };
    crearPantalla();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.boton);
        // The same screen and server serve all the cases, so earlier requests are dropped to keep
        // each count to its own operation.
        servidor.olvidarPeticiones();
        ASSERT_TRUE(operar(caso.boton));
        const auto peticiones = servidor.peticiones();
        // ASSERT, because the loop indexes both lists with the same i.
        ASSERT_EQ(peticiones.size(), caso.peticiones.size());
        for (size_t i = 0; i < peticiones.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& p = peticiones.at(i);
            const auto& esperada = caso.peticiones.at(i);
            EXPECT_EQ(p.metodo, QString::fromLatin1(esperada.metodo));
            EXPECT_EQ(p.ruta, QString::fromLatin1(esperada.ruta));
            if (*esperada.tabla) {
                EXPECT_EQ(p.parametro(QStringLiteral("table")), QString::fromLatin1(esperada.tabla));
            }
            // The tab after the number is part of the check: "USER PIN=5\t" does not match an
            // upload for PIN 50.
            EXPECT_TRUE(p.texto().startsWith(QString::fromLatin1(esperada.linea))) << p.texto().toStdString();
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "la pantalla no muestra resultados";
        if (QString::fromLatin1(caso.boton) == QLatin1String("enviosPendientes")) {
            // The pending mark must be gone after the accepted upload. The enviarEmpleados case
            // runs later and still expects employee 5, so that button does not depend on the mark.
            EXPECT_TRUE(EmpleadoDAO().obtenerEmpleadosPendientes()->isEmpty()) << "el servidor respondió 200";
        }
    }
}

TEST_F(InfoServidor, MientrasOperaElAvisoMueveSuBarraYNadaSePuedePulsar) {
    // The reply waits until the checks below have run; the client waits longer than that.
    instalacion->limitarPeticiones(60000);
    servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::ok().conDemora(30s));
    crearPantalla();
    QTest::mouseClick(boton("probarConexion"), Qt::LeftButton);
    // Kept in a variable and asserted after soltarDemoras(). Leaving the test here would keep the
    // reply held for up to 30 s, while tear-down waits 10 s for the threads.
    const bool vistaOcupada = QTest::qWaitFor([&] { return ocupada(); }, 5000);
    EXPECT_TRUE(vistaOcupada);
    EXPECT_EQ(barra()->minimum(), 0);
    // Minimum and maximum both 0 turn a QProgressBar into a moving busy indicator.
    EXPECT_EQ(barra()->maximum(), 0) << "barra sin valor";
    EXPECT_FALSE(boton("volver")->isEnabled());
    // A click on a disabled button starts nothing.
    QTest::mouseClick(boton("enviarEmpleados"), Qt::LeftButton);
    servidor.soltarDemoras();
    ASSERT_TRUE(vistaOcupada);
    ASSERT_TRUE(QTest::qWaitFor([&] { return libre(); }, 10000));
    ASSERT_TRUE(HiloFondo::esperarTodos(10s));
    // Just the connection test arrived, so the click on enviarEmpleados sent nothing.
    EXPECT_EQ(servidor.peticiones().size(), 1u);
}

TEST_F(InfoServidor, UnSegundoClicAntesDeQueAparezcaElAvisoNoLanzaOtraOperacion) {
    crearPantalla();
    // Both clicks before the GUI thread has run anything the task posted: the second one
    // must find the buttons disabled already, or two tasks share the screen's client.
    boton("probarConexion")->click();
    // Leaving is blocked as well as starting another operation; click() does nothing on a disabled
    // button.
    boton("volver")->click();
    boton("enviarEmpleados")->click();
    EXPECT_TRUE(todosLosBotones(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return libre(); }, 10000));
    ASSERT_TRUE(HiloFondo::esperarTodos(10s));
    EXPECT_EQ(servidor.peticiones().size(), 1u);
}

TEST_F(InfoServidor, ElAvisoDuraAlMenosLaPausaAunqueElServidorRespondaEnSeguida) {
    crearPantalla();
    QElapsedTimer reloj;
    // Started before the click, so the reading covers the whole pause; starting it later could
    // give a value that is too short.
    reloj.start();
    QTest::mouseClick(boton("enviarRegistros"), Qt::LeftButton);
    ASSERT_TRUE(esperarOcupada());
    ASSERT_TRUE(QTest::qWaitFor([&] { return libre(); }, 10000));
    // elapsed() is in milliseconds: a pause of 3000 scaled by 0.01 requires at least 30.
    EXPECT_GE(reloj.elapsed(), static_cast<qint64>(InfoServidorOverviewController::kPausa.count() * kEscala));
    ASSERT_TRUE(HiloFondo::esperarTodos(10s));
    const auto envios = servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"));
    ASSERT_EQ(envios.size(), 1u);
    EXPECT_TRUE(envios.front().cuerpo.isEmpty()) << "sin registros se envía un cuerpo vacío";
}

TEST_F(InfoServidor, ConElServidorCaidoProbarConexionVuelveALaPantallaSinMensaje) {
    const PuertoCerrado cerrado;
    ASSERT_NE(cerrado.puerto(), 0);
    // Replaces the address stored by SetUp, before the screen is created.
    apuntarA(QStringLiteral("http://127.0.0.1"), cerrado.puerto());
    VariablesSesion::getInstance().setFechaHoraServidor(ahora());
    crearPantalla();
    ::testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT: returning here would leave the stderr capture open for the
    // following tests.
    EXPECT_TRUE(operar("probarConexion"));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(VariablesSesion::getInstance().getFechaHoraServidor(), ahora()) << "el reloj no cambia";
}

TEST_F(InfoServidor, ProbarConexionPoneElRelojDeLaSesionEnLaHoraDelServidor) {
    servidor.responder(QStringLiteral("/iclock/cdata"),
                       RespuestaGuion::ok("GET OPTION FROM: TEST-0001\nDelay=30\nTimeZone=-180\n")
                           .conFecha(QStringLiteral("Thu, 17 Dec 2026 13:00:03 GMT")));
    crearPantalla();
    ASSERT_TRUE(operar("probarConexion"));
    // The clock takes the reading of the scripted date, 13:00:03, with no shift for the TimeZone
    // line. It differs from the 10:00:00 of SetUp, so an unchanged clock would fail.
    EXPECT_EQ(VariablesSesion::getInstance().getFechaHoraServidor(),
              QDateTime(QDate(2026, 12, 17), QTime(13, 0, 3)));
}

TEST_F(InfoServidor, ConsultarComandosEjecutaLoQueElServidorEncolo) {
    servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("C:13:CHECK_PC\n"));
    crearPantalla();
    ASSERT_TRUE(operar("consultarComandos"));
    EXPECT_EQ(servidor.peticiones(QStringLiteral("GET"), QStringLiteral("/iclock/getrequest")).size(), 1u);
    const auto respuestas = servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/devicecmd"));
    ASSERT_EQ(respuestas.size(), 1u);
    // The answer must carry the number of the queued command: "C:13:CHECK_PC" gives "ID=13&", and
    // the ampersand rules out a longer number such as 130.
    EXPECT_TRUE(respuestas.front().texto().startsWith(QStringLiteral("ID=13&")))
        << respuestas.front().texto().toStdString();
}

TEST_F(InfoServidor, UnaFallaInesperadaDeLaOperacionNoDejaLaPantallaBloqueada) {
    crearPantalla(std::make_shared<ClienteQueFalla>());
    ::testing::internal::CaptureStderr();
    // Returns true only if the buttons came back after the exception. It also waits for the
    // thread, so the message is already written when the capture is read.
    EXPECT_TRUE(operar("enviarEmpleados"));
    const std::string consola = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(consola.find("falla inesperada"), std::string::npos) << consola;
}

TEST_F(InfoServidor, LaPantallaPuedeIrseMientrasSuOperacionSigue) {
    servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::ok().conDemora(200ms));
    crearPantalla();
    QTest::mouseClick(boton("probarConexion"), Qt::LeftButton);
    ASSERT_TRUE(esperarOcupada());
    // The reply is delayed 200 ms so that the operation is still running when the screen is
    // destroyed. From here boton(), pane() and the waits built on them cannot be used.
    pantalla.reset();
    ASSERT_TRUE(HiloFondo::esperarTodos(10s));
    // Delivers whatever the task posted for the destroyed screen, which must do no harm.
    QCoreApplication::processEvents();
    EXPECT_EQ(servidor.peticiones().size(), 1u) << "la operación terminó igual";
}

TEST_F(InfoServidor, SeAbreDesdeElMenuYTrasLaOperacionVolverRegresaAEl) {
    // The application owns the screen here and pantalla stays null, so the fixture's helpers
    // cannot be used and the waits are written out.
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M"});
    app.showMenuOverview();
    QTest::mouseClick(app.getPantallaCentral()->findChild<QPushButton*>(QStringLiteral("conexionServidor")),
                      Qt::LeftButton);
    auto* cs = qobject_cast<InfoServidorOverviewController*>(app.getPantallaCentral());
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "CS"}));
    auto* volver = cs->findChild<QPushButton*>(QStringLiteral("volver"));
    auto* paneCs = cs->findChild<QWidget*>(QStringLiteral("paneAvisoSincro"));
    EXPECT_FALSE(paneCs->isVisible());

    QTest::mouseClick(cs->findChild<QPushButton*>(QStringLiteral("enviarHuellas")), Qt::LeftButton);
    // Seeing the button disabled first proves that the operation began; the next wait alone could
    // pass on an idle screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !volver->isEnabled(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return volver->isEnabled() && !paneCs->isVisible(); }, 10000));
    ASSERT_TRUE(HiloFondo::esperarTodos(10s));

    // Clears the calls recorded on the way in, so that the list holds just what the return causes.
    app.llamadas.clear();
    QTest::mouseClick(volver, Qt::LeftButton);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M"}));
    EXPECT_EQ(app.llamadas, QStringList{"showMenuOverview"});
    // The central screen is asked for again, because cs and its children belong to the one just
    // left.
    EXPECT_NE(qobject_cast<MenuOverviewController*>(app.getPantallaCentral()), nullptr);
}

}  // namespace
