// The clocking screen by fingerprint: the form, the automatic and the hand-chosen record
// type, the reader connection, one clocking end to end against the scripted server, and the
// roads that save nothing.
#include "MarcacionPrueba.h"

#include <filesystem>

#include <QPushButton>

#include "IconoFuente.h"
#include "MainApp.h"
#include "util/Estilo.h"

namespace {

// Adds nothing to MarcacionPrueba; it gives the tests that use the fixture's own reader a name
// apart from LectorAusente, which swaps the reader in its SetUp.
class Marcacion : public MarcacionPrueba {};

// The form is read straight after creation, with no connection tried, so the sensor label must say
// "desactivado" and the result labels must be empty.
TEST_F(Marcacion, FormularioConSusTextosYGlifos) {
    LoginOverviewController& p = crearPantalla();
    // findChild returns null for an unknown object name, so a renamed button shows up as a null
    // pointer here and not as a build error.
    auto boton = [&](const char* n) { return p.findChild<QPushButton*>(QString::fromLatin1(n)); };
    struct Caso {
        const char* nombre;
        const char* texto;
    };
    // The expected texts go through fromUtf8 because some carry accents, as in "Marcación";
    // fromLatin1 would turn each accented letter into two characters.
    for (const Caso& c : {Caso{"labelEstado", "Estado: "}, Caso{"mensajeSensor", "desactivado"},
                          Caso{"labelTipoRegistro", "Tipo de registro: "}, Caso{"tipoReg", "Entrada"},
                          Caso{"regSucc", ""}, Caso{"verSuccNombre", ""}, Caso{"verSuccTipo", ""},
                          Caso{"verSuccHora", ""}, Caso{"labelClave", "Marcación con contraseña"},
                          Caso{"labelAdmin", "Opciones avanzadas"}}) {
        EXPECT_EQ(texto(c.nombre), QString::fromUtf8(c.texto)) << c.nombre;
    }
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("tipoReg"))->font().bold());
    for (const Caso& c : {Caso{"btnConectarSensor", "Conectar Sensor"}, Caso{"bEntrada", "Entrada"},
                          Caso{"bSalida", "Salida"}, Caso{"bEntradaExtra", "Entrada\nextraordinaria"},
                          Caso{"bSalidaExtra", "Salida \nextraordinaria"}}) {
        // An ASSERT, because the next line dereferences the pointer and a missing button would
        // crash the whole test program.
        ASSERT_NE(boton(c.nombre), nullptr) << c.nombre;
        EXPECT_EQ(boton(c.nombre)->text(), QString::fromUtf8(c.texto)) << c.nombre;
    }
    EXPECT_FALSE(boton("btnConectarSensor")->icon().isNull()) << "the sync glyph";
    // The glyph is an ordinary character that looks like an icon only in the icon font, so the
    // button's text and its font family are both checked.
    EXPECT_EQ(boton("buttonClave")->text(), QString(QChar(IconoFuente::kLlave)));
    EXPECT_EQ(boton("buttonAdmin")->text(), QString(QChar(IconoFuente::kUsuario)));
    EXPECT_EQ(boton("buttonClave")->font().family(), Estilo::familiaIconos());
    // Without this, the family comparison above would also hold if both names were empty.
    EXPECT_FALSE(Estilo::familiaIconos().isEmpty());
}

// Rules of today (Wednesday) at 07:00 entry and 13:00 exit, and Tuesday's last start 18:00 exit.
TEST_F(Marcacion, TipoAutomaticoAlCargarPorLaHoraYLosDiasAnteriores) {
    // In these calls the first argument is the day, 3 for Wednesday and 2 for Tuesday, and the
    // second the record type, 0 for entry and 1 for exit.
    guardarRegla(3, 0, QTime(7, 0));
    guardarRegla(3, 1, QTime(13, 0));
    guardarRegla(2, 0, QTime(8, 0));
    guardarRegla(2, 1, QTime(12, 0), QTime(18, 0));
    struct Caso {
        QTime hora;
        int32_t tipo;
        const char* nombre;
    };
    // The latest start already reached decides. At 12:59:59 that is 07:00, an entry; at 13:00:00
    // the exit rule counts from its very first second. At 06:00 no Wednesday rule has started, so
    // Tuesday's last one, the 18:00 exit, still holds.
    for (const Caso& c : {Caso{QTime(12, 59, 59), 0, "Entrada"}, Caso{QTime(13, 0), 1, "Salida"},
                          Caso{QTime(6, 0), 1, "Salida"}}) {
        // The clock has to be set before the screen exists, because the type is worked out while
        // the screen loads.
        fijarReloj(QDateTime(ahora().date(), c.hora));
        // A value that no case expects, so a load that left the session untouched would fail the
        // check instead of passing on the previous case's type.
        VariablesSesion::getInstance().setTipoRegistroDefault(3);
        LoginOverviewController& p = crearPantalla();
        QCoreApplication::processEvents();
        EXPECT_EQ(VariablesSesion::getInstance().getTipoRegistroDefault(), c.tipo) << c.hora.toString().toStdString();
        EXPECT_EQ(p.getTipoRegistro(), c.tipo);
        EXPECT_EQ(texto("tipoReg"), QString::fromLatin1(c.nombre)) << c.hora.toString().toStdString();
    }
}

// Starts from 1 so that the 0 found afterwards must have been written by the load. With no rule
// stored for any day there is nothing to fall back on, and entry is the default.
TEST_F(Marcacion, SinNingunaReglaActivaElTipoEsEntrada) {
    VariablesSesion::getInstance().setTipoRegistroDefault(1);
    LoginOverviewController& p = crearPantalla();
    QCoreApplication::processEvents();
    EXPECT_EQ(VariablesSesion::getInstance().getTipoRegistroDefault(), 0);
    EXPECT_EQ(p.getTipoRegistro(), 0);
    EXPECT_EQ(texto("tipoReg"), QStringLiteral("Entrada"));
}

// Each press of a type button restarts the time the choice lasts, whether the second press is on
// another button or on the same one.
TEST_F(Marcacion, TipoElegidoAManoDuraDesdeLaUltimaPulsacion) {
    const int expiracion = tiemposCortos().expiracionTipoMs;
    LoginOverviewController& p = crearPantalla();
    // Set after the screen is created, since loading works out the type itself. Salida differs
    // from both chosen texts, so its return to the label marks the end of the choice.
    VariablesSesion::getInstance().setTipoRegistroDefault(1);  // the automatic type: Salida

    struct Caso {
        const char* nombre;
        // Pointers to the button handlers, so that one loop can run both pairs of presses.
        void (LoginOverviewController::*primera)();
        void (LoginOverviewController::*segunda)();
        int32_t tipo;
        const char* texto;
    };
    const Caso casos[] = {
        {"another button", &LoginOverviewController::handleEntradaExtra, &LoginOverviewController::handleEntrada, 0,
         "Entrada"},
        {"the same button twice", &LoginOverviewController::handleSalidaExtra,
         &LoginOverviewController::handleSalidaExtra, 2, "Salida extraordinaria"},
    };
    // With an expiry of E, the presses fall at 0 and E/2. The first press's task comes due at E,
    // only E/2 after the second, and must be ignored; the choice ends at about 1.5 E. Both cases
    // share the screen, so each one must end back on the automatic type before the next begins.
    for (const Caso& c : casos) {
        (p.*c.primera)();
        EXPECT_TRUE(p.isTipoManual());
        QTest::qWait(expiracion / 2);  // the time between the two presses, part of the case
        // Started before the press, so that a busy machine can only make it longer.
        QElapsedTimer desdeUltima;
        desdeUltima.start();
        (p.*c.segunda)();
        EXPECT_EQ(p.getTipoRegistro(), c.tipo) << c.nombre;
        EXPECT_EQ(texto("tipoReg"), QString::fromUtf8(c.texto)) << c.nombre;

        // The comparison is with the whole text, so "Salida extraordinaria" does not count as the
        // automatic "Salida".
        ASSERT_TRUE(QTest::qWaitFor([&] { return texto("tipoReg") == QLatin1String("Salida"); }, 5000)) << c.nombre;
        EXPECT_GE(desdeUltima.elapsed(), expiracion) << c.nombre << ": the first press's task must not end the choice";
        EXPECT_FALSE(p.isTipoManual());
        EXPECT_EQ(p.getTipoRegistro(), 1);
    }
}

// At most one busy flag is up at a time: marking a button lowers the one marked before it.
TEST_F(Marcacion, SetOcupadoNombraElUltimoBotonYOtroValorNoCambiaNada) {
    LoginOverviewController& p = crearPantalla();
    auto estado = [&] {
        // The order here is entry, exit, extra exit, extra entry, and the expected vectors below
        // follow it.
        return std::vector<bool>{p.isOcupadoEntrada(), p.isOcupadoSalida(), p.isOcupadoSalidaExtra(),
                                 p.isOcupadoEntradaExtra()};
    };
    EXPECT_EQ(estado(), (std::vector<bool>{false, false, false, false}));
    p.handleSalida();
    EXPECT_EQ(estado(), (std::vector<bool>{false, true, false, false}));
    p.handleEntradaExtra();
    EXPECT_EQ(estado(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(texto("tipoReg"), QStringLiteral("Entrada extraordinaria"));
    // 0 and 5 lie just outside the accepted numbers and must leave the last button marked, not
    // clear the flags.
    p.setOcupado(0);
    p.setOcupado(5);
    EXPECT_EQ(estado(), (std::vector<bool>{false, false, false, true}));
    // These numbers are not the record types: 3 marks the extra exit here, while that button's
    // record type is 2.
    p.setOcupado(3);
    EXPECT_EQ(estado(), (std::vector<bool>{false, false, true, false}));
}

// A connection touches the screen, the reader object and the session, and all three have to agree
// once iniciarVerificacion returns 0.
TEST_F(Marcacion, ConectarElLectorLoDejaIdentificandoParaEstaPantalla) {
    auto e = empleadoConHuella(7, "ana");
    LoginOverviewController& p = crearPantalla();
    auto* conectar = p.findChild<QPushButton*>(QStringLiteral("btnConectarSensor"));
    ASSERT_EQ(p.iniciarVerificacion(), 0);
    // isHidden reports an explicit hide on the widget itself, so the check does not depend on
    // whether the parent window is on show.
    EXPECT_TRUE(conectar->isHidden());
    EXPECT_EQ(texto("mensajeSensor"), QStringLiteral("activado"));
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("mensajeSensor"))->styleSheet().contains(QLatin1String("#008000")));
    EXPECT_EQ(fs->getLoginOverview(), &p);
    EXPECT_EQ(fs->getVistaActiva(), FS::VISTA_LOGIN);
    EXPECT_TRUE(fs->isEstado_identificando());
    // The one stored fingerprint has to reach both the reader's memory, which identifies the
    // finger, and the session's map, which is consulted after that.
    EXPECT_EQ(fs->cantidadHuellasEnMemoria(), 1);
    EXPECT_EQ(VariablesSesion::getInstance().getHuellasMapBD().size(), 1);
    EXPECT_TRUE(VariablesSesion::getInstance().isSensorConectado());

    // Destroys the screen, so p and conectar are dangling from here on and only the reader may be
    // looked at.
    pantalla.reset();
    EXPECT_EQ(fs->getLoginOverview(), nullptr) << "a screen that goes leaves the reader no dangling callback";
}

// Fixture whose reader library reports no device, so that each attempt to connect in its tests
// returns -1.
class LectorAusente : public MarcacionPrueba {
protected:
    // The base set-up must run first: it prepares the spool path used below, and the reader
    // assigned here has to be the one that stays.
    void SetUp() override {
        MarcacionPrueba::SetUp();
        FS::Opciones o;
        o.rutaBiblioteca = LectorPrueba::rutaBiblioteca();
        o.ajustesLector = std::map<std::string, std::string>{{"spool", spool.toStdString()}, {"noDevice", "1"}};
        o.pausaCierreMs = 0;
        fs = std::make_unique<FS>(std::move(o));
    }
};

TEST_F(LectorAusente, SinLectorAvisaYPermiteSeguirSinEl) {
    // The answer is arranged before the connection is tried, so that the click is ready when the
    // dialog opens.
    dialogos.pulsarTexto(QStringLiteral("Continuar sin lector"));
    LoginOverviewController& p = crearPantalla();
    EXPECT_EQ(p.iniciarVerificacion(), -1);
    ASSERT_TRUE(dialogos.esperar());
    const auto& visto = dialogos.vistos().at(0);
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de dispositivo"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("No se pudo iniciar el lector de huellas correctamente."));
    EXPECT_EQ(visto.contenido,
              QStringLiteral("Por favor verifique que este se encuentre correctamente conectado e inténtelo "
                             "nuevamente. Si decide continuar sin iniciar el lector, no podrá hacer uso del "
                             "reconocimiento biométrico"));
    EXPECT_EQ(visto.botones, (QStringList{QStringLiteral("Reintentar"), QStringLiteral("Continuar sin lector")}));
    EXPECT_EQ(visto.icono, QMessageBox::Critical);
    EXPECT_TRUE(visto.iconoVentana);
    EXPECT_TRUE(visto.modal);
    // Waited for, because the session may be updated only after the dialog's button has been
    // handled.
    EXPECT_TRUE(QTest::qWaitFor([] { return !VariablesSesion::getInstance().isSensorConectado(); }, 2000));
    EXPECT_EQ(texto("mensajeSensor"), QStringLiteral("desactivado"));
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("mensajeSensor"))->styleSheet().contains(QLatin1String("#ff0000")));
    // The connect button stays available, so the user who goes on without a reader can still try
    // again later.
    EXPECT_FALSE(p.findChild<QPushButton*>(QStringLiteral("btnConectarSensor"))->isHidden());
}

// Only counts the reloads of the clocking screen.
class AppReintento : public MainApp {
public:
    // Does not call the base version, so no new screen is built and the one under test stays in
    // place.
    void showLoginOverview() override { ++recargas; }
    int recargas = 0;
};

// Retrying does not call iniciarVerificacion again on the same screen; it asks the application to
// load the clocking screen anew.
TEST_F(LectorAusente, ReintentarVuelveACargarLaPantalla) {
    AppReintento app;
    dialogos.pulsarTexto(QStringLiteral("Reintentar"));
    crearPantalla(&app);
    EXPECT_EQ(pantalla->iniciarVerificacion(), -1);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.recargas == 1; }, 2000));
}

// Follows one press through each stage: result on screen, record stored as pending, upload,
// server's answer, record no longer pending, and the screen back to identifying.
TEST_F(Marcacion, UnaMarcacionPorHuellaDeExtremoAExtremo) {
    auto e = empleadoConHuella(7, "ana");
    // The upload is answered only once the record has been seen pending, and the client waits
    // far longer than any machine takes to get there; the result stays long enough to be
    // looked at on a busy machine.
    instalacion->limitarPeticiones(60000);
    servidor.responder(QStringLiteral("/iclock/cdata"),
                       RespuestaGuion::ok().conDemora(std::chrono::seconds(30)));
    auto t = tiemposCortos();
    t.resultadoMs = 3000;
    LoginOverviewController::fijarTiempos(t);
    LoginOverviewController& p = crearPantallaConectada();
    // The exit is chosen by hand because the automatic type here is entry; the record, the result
    // line and the upload must all carry the choice.
    p.handleSalida();

    pulsar("ana");
    // An empty result reads as "|", so waiting for this prefix also waits for the labels to be
    // filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultado().startsWith(QLatin1String("Registro exitoso: ")); }, 5000));
    EXPECT_EQ(resultado(), QStringLiteral("Registro exitoso: Ana Rojas|Salida - 10-01-2024 10:00:00"));
    EXPECT_FALSE(fs->isEstado_identificando()) << "no further finger while the result is shown";
    ASSERT_EQ(registros().size(), 1);
    auto r = registros().at(0);
    EXPECT_TRUE(r->isPendiente());
    EXPECT_EQ(r->getTipo(), 1);
    EXPECT_EQ(r->getFechaHora(), ahora());
    // The stamp is the same instant in whole seconds since the epoch, hence the division of the
    // milliseconds by 1000.
    EXPECT_EQ(r->getStamp(), ahora().toMSecsSinceEpoch() / 1000);
    EXPECT_EQ(r->getEmpleado()->getIdEmpleado(), e->getIdEmpleado());
    EXPECT_EQ(p.getEmpleadoVerificado()->getCodigo(), 7);

    auto* regSucc = p.findChild<QLabel*>(QStringLiteral("regSucc"));
    EXPECT_TRUE(regSucc->styleSheet().contains(QLatin1String("#008000")));

    // The request has arrived but its answer is still held back, which makes this the moment to
    // see that sending alone does not settle the record.
    ASSERT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(registros().at(0)->isPendiente()) << "not before the server has answered";
    // Lets the held answer go; without it the record would stay pending for the 30 seconds of the
    // delay.
    servidor.soltarDemoras();
    const auto envios = servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"));
    ASSERT_EQ(envios.size(), 1u);
    EXPECT_EQ(envios[0].parametro(QStringLiteral("table")), QStringLiteral("ATTLOG"));
    // One tab-separated line: employee code 7, local date and time, then type 1 for exit. Only the
    // start is compared, so fields after the type are left open.
    EXPECT_TRUE(envios[0].texto().startsWith(QLatin1String("7\t2024-01-10 10:00:00\t1"))) << envios[0].texto().toStdString();
    // The records are read again on each turn, since r is an object obtained earlier and need not
    // show the change.
    ASSERT_TRUE(QTest::qWaitFor([] { return !registros().at(0)->isPendiente(); }, 10000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return resultado() == QLatin1String("|"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 2000));
    EXPECT_FALSE(p.isTipoManual()) << "a completed clocking drops the hand-chosen type";
    EXPECT_EQ(texto("tipoReg"), QStringLiteral("Entrada"));
}

TEST_F(Marcacion, UnaPulsacionConElLectorCerradoNoSeMarcaAlVolverALaPantalla) {
    // Two employees, so that the code on the stored record tells which of the two presses was
    // taken.
    empleadoConHuella(7, "ana");
    empleadoConHuella(8, "beto");
    LoginOverviewController& p = crearPantallaConectada();
    // The reader closed, as the administration menu has it, and a press a second before the
    // screen comes back (a stamp apart from the opening's, which the file system keeps coarsely).
    fs->FreeSensor();
    // With the reader closed the press just stays in the spool as a file, waiting for whoever
    // opens the reader next.
    pulsar("ana");
    for (const QFileInfo& f : QDir(spool).entryInfoList(QDir::Files)) {
        // Uses the file clock and not the system clock, because the two may count from different
        // epochs and last_write_time expects the former.
        std::filesystem::last_write_time(
            f.absoluteFilePath().toStdString(),
            std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1));
    }
    // Back on the clocking screen: only a press made now counts.
    ASSERT_EQ(p.iniciarVerificacion(), 0);
    pulsar("beto");
    ASSERT_TRUE(QTest::qWaitFor([] { return !registros().isEmpty(); }, 5000))
        << "the press on the open screen";
    // Presses are read in the order they were made: the earlier one was passed over for good.
    const auto r = registros();
    // One record with code 8 settles it: had the old press been accepted, ana's would have come
    // first.
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first()->getEmpleado()->getCodigo(), 8);
}

TEST_F(Marcacion, LosResultadosDuranLoQueSeEsperaAntesDeBorrarse) {
    auto t = tiemposCortos();
    t.resultadoMs = 1500;
    LoginOverviewController::fijarTiempos(t);
    empleadoConHuella(7, "ana");
    crearPantallaConectada();
    // Measured from the press: a loaded machine may show the lines late, but never clears them
    // before the display time has run.
    QElapsedTimer desdePulsacion;
    desdePulsacion.start();
    pulsar("ana");
    // The label must be seen filled before waiting for it to empty; it is also empty before the
    // press, and the second wait would end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texto("regSucc") == QLatin1String("Registro exitoso: "); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texto("regSucc").isEmpty(); }, 5000));
    EXPECT_GE(desdePulsacion.elapsed(), t.resultadoMs);
}

// A 500 from the server counts as not delivered, so the record is kept and stays marked for
// sending.
TEST_F(Marcacion, UnaSubidaFallidaDejaElRegistroPendiente) {
    empleadoConHuella(7, "ana");
    servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(500));
    crearPantallaConectada();
    pulsar("ana");
    ASSERT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(5000)));
    // Comes after the wait for the request: before the upload starts there may be no background
    // work either, and zero would prove nothing. Once it has ended, the outcome of the 500 is
    // final.
    ASSERT_TRUE(QTest::qWaitFor([] { return HiloFondo::activos() == 0; }, 5000));
    ASSERT_EQ(registros().size(), 1);
    EXPECT_TRUE(registros().at(0)->isPendiente());
}

// An unknown finger raises an alert that pauses identification, and leaves no record, no result
// line and no request behind.
TEST_F(Marcacion, UnaHuellaNoIdentificadaNoGuardaNadaYVuelveAIdentificar) {
    empleadoConHuella(7, "ana");
    LoginOverviewController& p = crearPantallaConectada();
    pulsar("desconocido");
    QMessageBox* caja = nullptr;
    // The assignment inside the condition is meant: it keeps the box found by the last poll for
    // the checks that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (caja = alertaVisible(QStringLiteral("Error de verificación"))); }, 5000));
    EXPECT_EQ(caja->text(), QStringLiteral("No se pudo validar la huella ingresada"));
    EXPECT_EQ(caja->informativeText(), QStringLiteral("Por favor intente nuevamente"));
    ASSERT_EQ(caja->buttons().size(), 1);
    EXPECT_EQ(caja->buttons().at(0)->text(), QStringLiteral("Aceptar"));
    EXPECT_FALSE(fs->isEstado_identificando());
    // It closes by itself and identification comes back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertaVisible(QStringLiteral("Error de verificación")); }, 5000));
    EXPECT_TRUE(fs->isEstado_identificando());
    EXPECT_TRUE(registros().isEmpty());
    EXPECT_EQ(resultado(), QStringLiteral("|"));
    EXPECT_EQ(p.getEmpleadoVerificado(), nullptr);
    EXPECT_TRUE(servidor.peticiones().empty());
}

// The reader recognises the finger from its own memory, but the session no longer holds that
// fingerprint; the outcome must be the ordinary verification error.
TEST_F(Marcacion, UnIdDeLaCacheSinHuellaEnLaSesionEsUnaHuellaNoValidada) {
    empleadoConHuella(7, "ana");
    crearPantallaConectada();
    // Emptied only after connecting, because the connection is what fills this map.
    VariablesSesion::getInstance().setHuellasMapBD({});
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    pulsar("ana");
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().at(0).titulo, QStringLiteral("Error de verificación"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 2000));
    EXPECT_TRUE(registros().isEmpty());
}

// The duplicate window against the employee's latest record.
struct CasoDuplicado {
    const char* nombre;
    // In minutes. No value means that no row is stored and the default of 5 applies; 0 turns the
    // check off.
    std::optional<int32_t> ventanaGuardada;
    int segundosDesdeUltimo;  // < 0: the employee has no record
    bool duplicado;
};

class Duplicado : public MarcacionPrueba, public ::testing::WithParamInterface<CasoDuplicado> {};

TEST_P(Duplicado, PorHuella) {
    const CasoDuplicado& c = GetParam();
    auto e = empleadoConHuella(7, "ana");
    if (c.ventanaGuardada) guardarVentana(*c.ventanaGuardada);
    // The earlier record is set back from the fixed clock, so the gap is exact to the second
    // however slowly the test runs.
    if (c.segundosDesdeUltimo >= 0) instalacion->insertarRegistro(e, ahora().addSecs(-c.segundosDesdeUltimo));
    // Counted after the earlier record is inserted, so it is 0 or 1 and the checks below measure
    // only what the press adds.
    const int antes = registros().size();
    crearPantallaConectada();
    pulsar("ana");
    if (c.duplicado) {
        QMessageBox* caja = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (caja = alertaVisible(QStringLiteral("Estado de verificación"))); }, 5000));
        EXPECT_EQ(caja->text(), QStringLiteral("Registro de asistencia duplicado"));
        // Shown line by line, without the blank each line of the text starts with.
        EXPECT_EQ(caja->informativeText(),
                  QStringLiteral(
                      "El registro de asistencia del empleado Ana Rojas\nno será enviado al servidor, ya "
                      "que ha pasado menos tiempo\ndesde su última marcación del establecido para el "
                      "fichaje\nduplicado"));
        EXPECT_NE(caja->button(QMessageBox::Close), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alertaVisible(QStringLiteral("Estado de verificación")); }, 5000));
        EXPECT_TRUE(fs->isEstado_identificando());
        EXPECT_EQ(registros().size(), antes);
        EXPECT_EQ(resultado(), QStringLiteral("|"));
        EXPECT_TRUE(servidor.peticiones().empty());
    } else {
        // Outside the window the press must both add one record and send a request; inside it,
        // neither happens.
        ASSERT_TRUE(QTest::qWaitFor([&] { return registros().size() == antes + 1; }, 5000));
        EXPECT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(5000)));
    }
}

// The window is compared strictly: 5 minutes are 300 seconds, so 299 is a duplicate and 300 is
// not. With no stored row, 299 and 540 seconds place the default between those two gaps. The names
// become part of the test names, which is why they use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ventanas, Duplicado,
    ::testing::Values(CasoDuplicado{"cuatro_59_con_5", 5, 299, true}, CasoDuplicado{"cinco_exactos_con_5", 5, 300, false},
                      CasoDuplicado{"tabla_vacia_usa_5", std::nullopt, 299, true},
                      CasoDuplicado{"tabla_vacia_nueve_minutos", std::nullopt, 540, false},
                      CasoDuplicado{"ventana_0_no_comprueba", 0, 1, false},
                      CasoDuplicado{"sin_registro_previo", 5, -1, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Marcacion, UnRegistroQueNoSePuedeGuardarNoSeMuestraNiSeEnvia) {
    empleadoConHuella(7, "ana");
    // The trigger makes SQLite abort each insert into this table while reads still work, so only
    // the saving of the record fails.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_registros BEFORE INSERT ON registro_asistencia_local "
        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    LoginOverviewController& p = crearPantallaConectada();
    // Chosen by hand so that the end of the test can tell a failed clocking, which keeps the
    // choice, from a completed one, which drops it.
    p.handleSalida();
    pulsar("ana");
    QMessageBox* caja = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (caja = alertaVisible(QStringLiteral("Error de registro"))); }, 5000));
    EXPECT_EQ(caja->text(), QStringLiteral("No se pudo guardar el registro de asistencia"));
    EXPECT_EQ(caja->informativeText(), QStringLiteral("Por favor intente nuevamente"));
    EXPECT_EQ(caja->icon(), QMessageBox::Critical);
    // What the capture thread posted before the alert has been shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(resultado(), QStringLiteral("|")) << "nothing said it was saved";
    EXPECT_FALSE(fs->isEstado_identificando()) << "identification waits for the alert";
    // Identification resumes only once the alert has been dismissed, so the test presses its
    // button itself.
    caja->buttons().at(0)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 2000));
    EXPECT_TRUE(registros().isEmpty());
    EXPECT_TRUE(servidor.peticiones().empty());
    EXPECT_TRUE(p.isTipoManual()) << "no clocking completed";
}

}  // namespace
