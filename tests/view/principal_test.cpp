// The running header (clock, breadcrumb, automatic type of the minute, database alert) and the
// shell's loaders of the clocking screen and the header, in the real window.
#include "MainAppEspia.h"
#include "MarcacionPrueba.h"

#include "BreadCrumbBar.h"
#include "DialogoCodigoClave.h"

#include <QLineEdit>
#include <QPushButton>
#include "ClienteConexion.h"
#include "PrincipalOverviewController.h"
#include "RelojCabecera.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"

namespace {

// The override is empty, so a call from the shell to this method puts no connection screen in the
// window. The tests below choose their screens themselves.
class AppPrueba : public MainAppEspia {
public:
    void showConexionServidorOverview() override {}
};

// The header's clock by itself: steps one second apart, and a set of the clock half a step after
// the previous one (or as given). The shown time moves only as far as the set's second requires:
// where a set lands between two steps neither holds nor skips a second.
TEST(RelojCabecera, UnaFijacionMueveLaHoraSoloLoQueSuSegundoExige) {
    using namespace std::chrono;
    // The cases are written relative to this second. The first step shows 10:00:05, so without a
    // set the second step would show 10:00:06.
    const QDateTime s(QDate(2024, 1, 10), QTime(10, 0, 5));
    const struct {
        const char* nombre;
        QDateTime fecha;
        int msTrasElPaso;
        const char* mostrada;
    } casos[] = {
        {"the server's second is the clock's", s, 500, "10:00:06"},
        {"the server's next second began between the steps", s.addSecs(1), 500, "10:00:06"},
        {"the reply brings the second before", s.addSecs(-1), 200, "10:00:06"},
        {"the server is five seconds ahead", s.addSecs(5), 500, "10:00:10"},
        {"the server is ten seconds behind", s.addSecs(-10), 500, "09:59:56"},
        {"the computer's time, to the millisecond", s.addMSecs(2300), 500, "10:00:07"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        RelojCabecera reloj;
        // The instants are built by hand and handed to paso, so the test never waits and the
        // distance between a set and the next step is exact.
        const steady_clock::time_point t0 = steady_clock::time_point{} + seconds(100);
        ASSERT_EQ(reloj.paso(s.addSecs(-1), std::nullopt, t0), s)
            << "the first step: the session's clock and a second";
        // A set at 500 ms is half a second old when the second step comes. Its date may be a whole
        // second with the fraction cut off, so the real time is a range. Five seconds ahead gives
        // 10:00:10.5 to 10:00:11.5 and 10 is expected; ten seconds behind gives 09:59:55.5 to
        // 09:59:56.5 and 56 is expected. Both are the values nearest to the 10:00:06 that was due.
        // A reply one second behind does not move the shown time at all.
        const QDateTime h = reloj.paso(s, RelojCabecera::Fijacion{c.fecha, t0 + milliseconds(c.msTrasElPaso)},
                                       t0 + seconds(1));
        EXPECT_EQ(h.toString(QStringLiteral("HH:mm:ss")), QString::fromLatin1(c.mostrada));
        // The set counts for one step. The next one goes on from whatever was shown, with no
        // second correction.
        EXPECT_EQ(reloj.paso(h, std::nullopt, t0 + seconds(2)), h.addSecs(1)) << "then one second a step";
    }
}

// Fixture for the header without the shell's window. The clock is not started by crearCabecera, so
// most tests advance it by calling pasoReloj and know exactly how many seconds have gone by.
class Cabecera : public MarcacionPrueba {
protected:
    // The header goes first, so its clock has stopped before the base fixture takes down what it
    // uses. The clock's period is static and would outlive the test, so the 1000 ms are put back
    // for the tests that follow.
    void TearDown() override {
        cabecera.reset();
        PrincipalOverviewController::fijarPeriodoReloj(std::chrono::milliseconds(1000));
        MarcacionPrueba::TearDown();
    }
    // A second call in the same test replaces the header: the new one is built first, then the
    // assignment destroys the old one. References from an earlier call are invalid after that.
    PrincipalOverviewController& crearCabecera(PrincipalOverviewController::Colaboradores c = {}) {
        cabecera = std::make_unique<PrincipalOverviewController>(std::move(c));
        cabecera->iniciarBreadCrumbBar();
        cabecera->show();
        return *cabecera;
    }
    BreadCrumbBar* barra() const { return cabecera->findChild<BreadCrumbBar*>(QStringLiteral("breadcrumb")); }
    // Reads the time from the labels themselves, so the tests compare what is displayed and not
    // the session's value. It needs a header made by crearCabecera.
    QString hora() const {
        auto t = [&](const char* n) { return cabecera->findChild<QLabel*>(QString::fromLatin1(n))->text(); };
        return t("horas") + QLatin1Char(':') + t("minutos") + QLatin1Char(':') + t("segundos");
    }
    // Both session clocks start at the server's time. The zone of -240 minutes matters when
    // online: 10:00:00 from the server is shown as 06:00:00. Offline the time is shown unshifted.
    static void fijarRelojServidor(const QDateTime& servidor, bool offline) {
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(offline);
        s.setTimeZoneMinute(-240);
        s.setFechaHoraServidor(servidor);
        s.setFechaHoraReloj(servidor);
    }

    std::unique_ptr<PrincipalOverviewController> cabecera;
};

TEST_F(Cabecera, LaMigaDePanSigueElCodigoDeLaPantalla) {
    crearCabecera();
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->ruta(), QStringList{QStringLiteral(" Inicio ")});
    struct Caso {
        const char* codigo;
        QStringList ruta;
    };
    // One screen can have several codes, one for each way in: NE_ER and NE_GE both end in " Nuevo
    // empleado ", but just the first passes through " Empleados registrados ". The blanks around
    // the names belong to the texts and are compared too.
    const Caso casos[] = {
        {"NE_ER",
         {" Inicio ", " Menú ", " Gestion de empleados ", " Empleados registrados ", " Nuevo empleado "}},
        {"NE_GE", {" Inicio ", " Menú ", " Gestion de empleados ", " Nuevo empleado "}},
        {"RE_ER",
         {" Inicio ", " Menú ", " Gestion de empleados ", " Empleados registrados ", " Nuevo empleado ",
          " Registro de empleado "}},
        {"RH", {" Inicio ", " Menú ", " Gestion de empleados ", " Empleados registrados ", " Registro de huellas "}},
        {"RG", {" Inicio ", " Menú ", " Registros de asistencia ", " Registros guardados "}},
        {"FD", {" Inicio ", " Menú ", " Configuraciones ", " Administrar fichaje duplicado "}},
        {"CS", {" Inicio ", " Menú ", " Conexión servidor "}},
        {"L", {" Inicio "}},
    };
    // The same bar goes through the codes in turn, so a part of the previous route left behind
    // would fail the next case. The last one, L, has to shrink the route back to its root.
    for (const Caso& c : casos) {
        cabecera->setVista(QString::fromLatin1(c.codigo));
        EXPECT_EQ(barra()->ruta(), c.ruta) << c.codigo;
        EXPECT_EQ(barra()->codigoSeleccionado(), QString::fromLatin1(c.codigo));
    }
    // A known code comes first, so that there is a selection the unknown one could wrongly clear
    // or replace.
    cabecera->setVista(QStringLiteral("MO"));
    cabecera->setVista(QStringLiteral("XX"));
    EXPECT_EQ(barra()->codigoSeleccionado(), QStringLiteral("MO")) << "an unknown code changes nothing";

    // QStringList equality takes order into account, so these checks also fix the order of the
    // children.
    EXPECT_EQ(barra()->hijos(QStringLiteral("M")),
              (QStringList{QStringLiteral("GE"), QStringLiteral("RA"), QStringLiteral("CS"), QStringLiteral("CO")}));
    EXPECT_EQ(barra()->hijos(QStringLiteral("GE")), (QStringList{QStringLiteral("NE_GE"), QStringLiteral("ER")}));
    EXPECT_EQ(barra()->hijos(QStringLiteral("ER")), (QStringList{QStringLiteral("RH"), QStringLiteral("NE_ER")}));
    EXPECT_EQ(barra()->hijos(QStringLiteral("CO")), (QStringList{QStringLiteral("EA"), QStringLiteral("ADMS"),
                                                                 QStringLiteral("FD"), QStringLiteral("MO")}));
    // These three codes are absent from the routes above, so their texts are checked directly.
    EXPECT_EQ(barra()->texto(QStringLiteral("EA")), QStringLiteral(" Estado de marcación "));
    EXPECT_EQ(barra()->texto(QStringLiteral("ADMS")), QStringLiteral(" Configuración del servidor "));
    EXPECT_EQ(barra()->texto(QStringLiteral("MO")), QStringLiteral(" Modo sin conexión "));
}

TEST_F(Cabecera, FormularioDelReloj) {
    crearCabecera();
    // This is what the labels hold before the first step. It sorts after any real time, which
    // matters to tests that compare times as text.
    EXPECT_EQ(hora(), QStringLiteral("24:00:00"));
    // QFont::pixelSize gives -1 for a font sized in points, so this also requires the size to be
    // set in pixels.
    for (const char* n : {"horas", "minutos", "segundos", "separadorMinutos", "separadorSegundos"}) {
        EXPECT_EQ(cabecera->findChild<QLabel*>(QString::fromLatin1(n))->font().pixelSize(), 52) << n;
    }
    EXPECT_EQ(cabecera->findChild<QLabel*>(QStringLiteral("titulo"))->text(),
              QStringLiteral("Emulador de reloj de asistencia"));
    EXPECT_FALSE(cabecera->findChild<QLabel*>(QStringLiteral("logo"))->pixmap().isNull());
    EXPECT_NE(cabecera->findChild<QWidget*>(QStringLiteral("hboxBread")), nullptr);
}

TEST_F(Cabecera, CadaPasoMuestraElSegundoSiguienteYAvanzaLosRelojes) {
    struct Caso {
        bool offline;
        const char* mostrada;
        const char* reloj;
    };
    // Both cases start from a server time of 10:00:00. The server's clock must reach 10:00:01 in
    // both, while the session's other clock must match the display: 06:00:01 online and 10:00:01
    // offline.
    for (const Caso& c : {Caso{false, "06:00:01", "06:00:01"}, Caso{true, "10:00:01", "10:00:01"}}) {
        fijarRelojServidor(QDateTime(ahora().date(), QTime(10, 0, 0)), c.offline);
        crearCabecera();
        cabecera->pasoReloj();
        EXPECT_EQ(hora(), QString::fromLatin1(c.mostrada)) << "offline " << c.offline;
        const VariablesSesion& s = VariablesSesion::getInstance();
        EXPECT_EQ(s.getFechaHoraServidor(), QDateTime(ahora().date(), QTime(10, 0, 1)));
        EXPECT_EQ(s.getFechaHoraReloj()->time().toString(QStringLiteral("HH:mm:ss")), QString::fromLatin1(c.reloj));
    }
}

TEST_F(Cabecera, ElRelojAvanzaUnSegundoPorPasoConRetardoFijo) {
    fijarRelojServidor(QDateTime(ahora().date(), QTime(10, 0, 0)), true);
    // A short period speeds the test up: a step still adds one second to the time, however little
    // real time has passed. Five steps take about 100 ms.
    PrincipalOverviewController::fijarPeriodoReloj(std::chrono::milliseconds(20));
    crearCabecera().iniciarReloj();
    // The prefix check is needed because the initial "24:00:00" is also greater than "10:00:05" as
    // text, and would end the wait before the clock had moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hora().startsWith(QLatin1String("10:00:")) && hora() >= QLatin1String("10:00:05"); }, 5000));
    cabecera.reset();  // stops the clock
    QCoreApplication::processEvents();
    const QDateTime servidor = *VariablesSesion::getInstance().getFechaHoraServidor();
    EXPECT_GE(servidor, QDateTime(ahora().date(), QTime(10, 0, 5)));
    // The upper limit allows for extra steps on a slow machine, but fails if a step advances the
    // time by much more than a second.
    EXPECT_LT(servidor, QDateTime(ahora().date(), QTime(10, 1, 0)));
}

TEST_F(Cabecera, ElTipoAutomaticoDelMinutoSeAplicaALas0800) {
    // Type 0 is "Entrada" and type 1 is "Salida". Both rules have the same time and differ in the
    // weekday, so picking Thursday's would leave the type at 0 and the test would fail.
    guardarRegla(3, 1, QTime(8, 0));  // Wednesday
    guardarRegla(4, 0, QTime(8, 0));  // Thursday: no effect
    fijarRelojServidor(QDateTime(ahora().date(), QTime(11, 59, 58)), false);  // local 07:59:58
    LoginOverviewController& login = crearPantalla();
    PrincipalOverviewController& c = crearCabecera();
    // The header must know the clocking screen, because the new type has to reach that screen as
    // well as the session.
    c.setLoginOverviewController(&login);
    EXPECT_EQ(texto("tipoReg"), QStringLiteral("Entrada"));

    c.pasoReloj();
    EXPECT_EQ(hora(), QStringLiteral("07:59:59"));
    // Whatever this step started has ended and reported.
    ASSERT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    // Delivers what the finished tasks posted to this thread. Without the wait and this call, the
    // type could still be 0 merely because a result had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(VariablesSesion::getInstance().getTipoRegistroDefault(), 0) << "nothing is evaluated before second 00";

    c.pasoReloj();
    EXPECT_EQ(hora(), QStringLiteral("08:00:00"));
    // The step returns before the rule has taken effect, so the text is awaited and not read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texto("tipoReg") == QLatin1String("Salida"); }, 5000));
    EXPECT_EQ(VariablesSesion::getInstance().getTipoRegistroDefault(), 1);
    EXPECT_EQ(login.getTipoRegistro(), 1);
}

// The rules as stored, counting how often the header reads them.
class ReglasContadas : public EstadoAutomaticoRegistroDAO {
public:
    // Counts the call before passing it on to the real reading, so a read that fails is counted
    // too.
    QList<std::shared_ptr<EstadoAutomaticoRegistro>> obtenerListaEstadoAutomaticoRegistro() override {
        ++lecturas;
        return EstadoAutomaticoRegistroDAO::obtenerListaEstadoAutomaticoRegistro();
    }
    // Atomic because the rules may be read outside the test's thread. The tests also wait for
    // HiloFondo to finish before comparing the count, so that a late read is not missed.
    std::atomic<int> lecturas{0};
};

// Handshakes whose Date moves the clock over the start of 07:04, the minute of a rule: the
// rule is applied once the shown time is in that minute, whatever seconds were drawn, and only
// once, also when the clock comes back over the minute's start.
class MinutoDelHandshake : public Cabecera {
protected:
    void SetUp() override {
        Cabecera::SetUp();
        guardarRegla(3, 0, QTime(6, 0));                                         // Wednesday 06:00: "Entrada"
        guardarRegla(3, 1, QTime(7, 4));                                         // Wednesday 07:04: "Salida"
        fijarRelojServidor(QDateTime(ahora().date(), QTime(11, 3, 58)), false);  // local 07:03:58
        login = &crearPantalla();
        PrincipalOverviewController::Colaboradores col;
        // The counter is given to the header alone, so reads made by the clocking screen through
        // its own objects do not add to it.
        col.estadoAutomaticoRegistroDAO = reglas;
        crearCabecera(col).setLoginOverviewController(login);
        ASSERT_EQ(texto("tipoReg"), QStringLiteral("Entrada"));
    }
    // The session's clocks set by a real handshake whose Date is `hora` (server time).
    void handshake(QTime hora) {
        servidor.responder(
            QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
            RespuestaGuion::ok("GET OPTION FROM: TEST-0001\nDelay=30\nTimeZone=-240\n")
                .conFecha(ServidorAsistenciaPrueba::fechaHttp(QDateTime(ahora().date(), hora))));
        // An ASSERT in a helper leaves just the helper, not the test. That is why callers wrap
        // this one in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(ClienteConexion().iniciarConexion(), 200);
    }
    // Takes the steps back to back and records the time shown after each one, for the checks and
    // for the failure messages.
    void pasos(int n) {
        for (int i = 0; i < n; ++i) {
            cabecera->pasoReloj();
            mostradas.append(hora());
        }
    }
    bool esperarSalida() {
        return QTest::qWaitFor([&] { return texto("tipoReg") == QLatin1String("Salida"); }, 5000);
    }
    std::string vistas() const { return mostradas.join(u' ').toStdString(); }

    // Shared with the header, so the test can still read the count whatever the header does with
    // its copy.
    std::shared_ptr<ReglasContadas> reglas = std::make_shared<ReglasContadas>();
    LoginOverviewController* login = nullptr;
    QStringList mostradas;
};

TEST_F(MinutoDelHandshake, UnDateQueSaltaElCeroDelMinutoAplicaSuRegla) {
    pasos(1);
    ASSERT_EQ(mostradas, QStringList{QStringLiteral("07:03:59")});
    // The server's Date comes with the new minute's first second gone.
    ASSERT_NO_FATAL_FAILURE(handshake(QTime(11, 4, 1)));
    // The step after 07:03:59 would have shown 07:04:00, but the Date of 11:04:01 is 07:04:01
    // local. The rule must therefore depend on entering the minute, not on seeing its second 00.
    pasos(2);
    EXPECT_FALSE(mostradas.contains(QStringLiteral("07:04:00"))) << "the Date was to skip it: " << vistas();
    ASSERT_TRUE(esperarSalida()) << "the 07:04 rule was not applied; shown: " << vistas();
    EXPECT_EQ(login->getTipoRegistro(), 1);
    ASSERT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    // Two steps fell within 07:04, yet the rules may be read once.
    EXPECT_EQ(reglas->lecturas, 1) << vistas();
}

TEST_F(MinutoDelHandshake, UnDateQueVuelveSobreElInicioDelMinutoNoLoAplicaDeNuevo) {
    pasos(2);
    ASSERT_EQ(mostradas.last(), QStringLiteral("07:04:00"));
    ASSERT_TRUE(esperarSalida());
    ASSERT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    ASSERT_EQ(reglas->lecturas, 1);
    // The server's Date sets the clock back to before the minute began.
    ASSERT_NO_FATAL_FAILURE(handshake(QTime(11, 3, 58)));
    // Four steps are enough to cross the minute's start again: beginning at 07:03:58 they show 58,
    // 59, 07:04:00 and 07:04:01.
    pasos(4);
    // Confirms that the clock really came back into the minute; otherwise an unchanged count would
    // prove nothing. Comparing as text works because the fields have a fixed width.
    EXPECT_GE(mostradas.last(), QStringLiteral("07:04:01")) << vistas();
    ASSERT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    EXPECT_EQ(reglas->lecturas, 1) << "the minute's rules were applied again; shown: " << vistas();
}

TEST_F(Cabecera, UnTipoElegidoAManoNoCambiaAlCambiarElTipoAutomatico) {
    guardarRegla(3, 1, QTime(8, 0));
    fijarRelojServidor(QDateTime(ahora().date(), QTime(11, 59, 59)), false);
    LoginOverviewController& login = crearPantalla();
    PrincipalOverviewController& c = crearCabecera();
    c.setLoginOverviewController(&login);
    // The choice by hand, type 3, comes before the step that takes the clock from 07:59:59 to
    // 08:00:00, so the rule finds it already made.
    login.handleEntradaExtra();
    c.pasoReloj();
    // The session's default type does change. Waiting for it proves that the rule was applied, so
    // the screen keeping its type is not just a result that has yet to arrive.
    ASSERT_TRUE(QTest::qWaitFor([] { return VariablesSesion::getInstance().getTipoRegistroDefault() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return HiloFondo::activos() <= 1; }, 5000));  // the type's own 600 ms task
    QCoreApplication::processEvents();
    EXPECT_EQ(texto("tipoReg"), QStringLiteral("Entrada extraordinaria"));
    EXPECT_EQ(login.getTipoRegistro(), 3);
}

TEST_F(Cabecera, ElAvisoDeBaseDeDatosTerminaElPrograma) {
    crearCabecera();
    // The answer is arranged before the alert is raised, since a modal dialog would not return
    // control until a button is pressed.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    cabecera->mostrarAlertaErrorBD();
    ASSERT_TRUE(dialogos.esperar());
    const auto& v = dialogos.vistos().at(0);
    EXPECT_EQ(v.titulo, QStringLiteral("Error Base de datos"));
    EXPECT_EQ(v.cabecera, QStringLiteral("Ha ocurrido un error en la base de datos."));
    EXPECT_EQ(v.contenido, QStringLiteral("El programa debe cerrarse"));
    EXPECT_EQ(v.botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(v.icono, QMessageBox::Critical);
    // The end of the program is recorded by the fixture, which lets the test go on and check that
    // it was requested once and with the database cause.
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorBaseDatos));
}

// The shell's loaders with the program's own reader front end, and one clocking in the window.
class Ventana : public MarcacionPrueba {
protected:
    void SetUp() override {
        MarcacionPrueba::SetUp();
        // The program's reader takes its presses from this test's spool.
        for (const auto& [clave, valor] : {std::pair<const char*, std::string>{"spool", spool.toStdString()},
                                           {"noDevice", "0"}, {"readFailureEvery", "0"}}) {
            // The base SetUp must have run, as the spool comes from it. The other two values are
            // set explicitly so that the test does not depend on what was configured before.
            lib().Configure(clave, valor.c_str());
        }
    }
    // The reader belongs to the session and holds a pointer to the clocking screen, so it is
    // released before the window that contains that screen is destroyed.
    void TearDown() override {
        VariablesSesion::getFS().FreeSensor();
        app.reset();
        MarcacionPrueba::TearDown();
    }
    std::unique_ptr<AppPrueba> app;
};

TEST_F(Ventana, LaPantallaDeMarcacionYLaCabeceraEnLaVentana) {
    // The result stays long enough to be seen on a busy machine.
    auto t = tiemposCortos();
    t.resultadoMs = 3000;
    // The times are static and are set before the window builds its screen.
    LoginOverviewController::fijarTiempos(t);
    empleadoConHuella(7, "ana");
    app = std::make_unique<AppPrueba>();
    app->start();
    app->showFooterInfoOverview();
    app->showLoginOverview();
    auto* login = qobject_cast<LoginOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(app->getLoginOverviewController(), login);
    FS& fsPrograma = VariablesSesion::getFS();
    EXPECT_EQ(fsPrograma.getLoginOverview(), login);
    EXPECT_EQ(fsPrograma.getVistaActiva(), FS::VISTA_LOGIN);
    EXPECT_TRUE(fsPrograma.isEstado_identificando());

    // The header is created after the clocking screen, so it has to pick up the screen already
    // shown: both its link to that screen and the breadcrumb's L are checked.
    app->showPrincipalOverview();
    auto* cabecera = qobject_cast<PrincipalOverviewController*>(app->getPantallaSuperior());
    ASSERT_NE(cabecera, nullptr);
    EXPECT_EQ(app->getPrincipalOverviewController(), cabecera);
    EXPECT_EQ(cabecera->getLoginOverviewController(), login);
    EXPECT_EQ(cabecera->getMainApp(), app.get());
    auto* barra = cabecera->findChild<BreadCrumbBar*>(QStringLiteral("breadcrumb"));
    EXPECT_EQ(barra->codigoSeleccionado(), QStringLiteral("L"));
    // No step is taken by hand here, so the time can move only if the shell's loader has started
    // the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cabecera->getUltimaHoraMostrada() > ahora(); }, 3000))
        << "the clock is running";

    pulsar("ana");
    // The display is looked at first; the upload may outlast it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return login->findChild<QLabel*>(QStringLiteral("regSucc"))->text() == QLatin1String("Registro exitoso: ");
    }, 5000));
    ASSERT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(10000)));
    ASSERT_EQ(registros().size(), 1);
    // The request reaching the server is not the end of the upload: the record stops being pending
    // afterwards, so that is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([] { return !registros().at(0)->isPendiente(); }, 5000));

    // Entering the menu closes the reader; the header follows the screen.
    login->handleOpcionesAvanzadas();
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{QStringLiteral("L"), QStringLiteral("M")}));
    EXPECT_EQ(barra->codigoSeleccionado(), QStringLiteral("M"));
    EXPECT_EQ(fsPrograma.getDispositivo(), 0);
    // The old screen is not necessarily destroyed at once, hence the wait. From here on the local
    // pointer login must not be used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->getLoginOverviewController() == nullptr; }, 2000))
        << "the replaced screen is gone";
    // The reader must drop its pointer too, or a later press would be reported to a destroyed
    // screen.
    EXPECT_EQ(fsPrograma.getLoginOverview(), nullptr);

    // Back to the clocking screen: the reader opens again for it.
    app->manejarVolver();
    EXPECT_EQ(barra->codigoSeleccionado(), QStringLiteral("L"));
    EXPECT_NE(app->getLoginOverviewController(), nullptr);
    // Coming back builds another clocking screen, and the header must point to this one and not to
    // the first.
    EXPECT_EQ(cabecera->getLoginOverviewController(), app->getLoginOverviewController());
    EXPECT_NE(fsPrograma.getDispositivo(), 0);
}

TEST_F(Ventana, UnaMarcacionPorClaveEnLaVentana) {
    auto e = instalacion->insertarEmpleado(7, QStringLiteral("Luis"), QStringLiteral("Soto"));
    guardarClave(e, QStringLiteral("1234"));
    app = std::make_unique<AppPrueba>();
    app->start();
    app->showLoginOverview();
    app->showPrincipalOverview();
    auto* login = app->getLoginOverviewController();
    ASSERT_NE(login, nullptr);

    QTest::mouseClick(login->findChild<QLabel*>(QStringLiteral("labelClave")), Qt::LeftButton);
    // The dialog has to be visible before the keys are sent to its fields. The null check comes
    // first because there is no dialog until the click has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->getDialogoActual() && login->getDialogoActual()->isVisible(); }, 2000));
    DialogoCodigoClave* d = login->getDialogoActual();
    QTest::keyClicks(d->campoCodigo(), QStringLiteral("7"));
    QTest::keyClicks(d->campoClave(), QStringLiteral("1234"));
    QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);

    ASSERT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(10000)));
    // The size is tested first, so at(0) is not reached while the list is empty.
    ASSERT_TRUE(QTest::qWaitFor([] { return registros().size() == 1 && !registros().at(0)->isPendiente(); }, 5000));
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("verSuccNombre"))->text(), QStringLiteral("Luis Soto"));
    // After a clocking by code and password the reader must go back to identifying, so that the
    // next press is attended to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return VariablesSesion::getFS().isEstado_identificando(); }, 5000));
}

}  // namespace
