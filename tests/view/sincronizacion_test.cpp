// The running terminal's periodic synchronisation against a scripted attendance server, its
// command cycles, and the connectivity footer.
#include "CiclosComandos.h"
#include "SincronizacionPrueba.h"
#include "ComandosSinFin.h"
#include "EnlaceClienteConexion.h"
#include "EnlaceServidor.h"
#include "Espera.h"
#include "FilasPendientes.h"
#include "FooterInfoOverviewController.h"
#include "MilesDeFilas.h"
#include "PruebaGui.h"
#include "ServidorAsistenciaPrueba.h"
#include "SincronizacionPeriodica.h"
#include "TareaConexionInicial.h"
#include "TraficoPrueba.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemDataDAO.h"
#include "util/Reloj.h"
#include "util/VariablesSesion.h"

#include <QLabel>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// An hour is far longer than these scripts take, so the time allowed for commands never decides a
// result: only the scripted polls, a stopped pause or a lost server can end the cycles.
constexpr std::chrono::milliseconds kSinLimite = std::chrono::hours(1);

// ---- Command cycles ----

// Answers the polls from a list: a number, a failure raised when it is kFalla, or a poll
// without reply (-1, the server gone) when it is kPerdido.
class EnlaceGuionado : public EnlaceServidor {
public:
    // The markers stay below -1 because the scripts also hold real poll results: -1 is an ordinary
    // failed poll and 0 or more a number of commands. A marker in that range could not be told
    // from a result.
    static constexpr int32_t kFalla = -100;
    static constexpr int32_t kFallaRara = -200;  // not a std::exception
    static constexpr int32_t kPerdido = -300;
    // A poll that queues one new command whose reply gets no complete answer, the server
    // still there.
    static constexpr int32_t kSinRespuesta = -400;
    explicit EnlaceGuionado(std::vector<int32_t> consultas) : consultas_(std::move(consultas)) {}

    // The handshake and both sends just succeed: the cycles under test are about polls and runs,
    // so nothing but the script varies.
    int32_t iniciarConexion() override { return 200; }
    bool ejecutarEnviosPorStamp(std::optional<int64_t>, std::optional<int64_t>) override { return true; }
    bool ejecutarEnviosPendientes() override { return true; }
    int32_t consultarComandosAEjecutar() override {
        // sondeos is also the index into the script. Past its end each poll returns 0, nothing to
        // run, so cycles that go on too long still end and show up as a wrong count instead of a
        // hang.
        const int32_t r = sondeos < consultas_.size() ? consultas_[sondeos] : 0;
        // Counted before the throws below, so a poll that fails is counted too and the next one
        // moves on to the following entry. Otherwise a kFalla would repeat for ever.
        ++sondeos;
        if (r == kFalla) throw std::runtime_error("falla de prueba");
        if (r == kFallaRara) throw 5;
        if (r == kPerdido) {
            // The flag stays set for the rest of the object's life, so rondaTerminada() and
            // servidorPerdido() answer true from here on.
            perdido = true;
            ++sinRespuesta;
            return -1;
        }
        if (r == kSinRespuesta) {
            // The poll itself returns 1 like a good one. Only the growing count of requests
            // without reply tells the two apart, so the caller has to compare that count between
            // cycles.
            ++sinRespuesta;
            return 1;
        }
        return r;
    }
    // Runs nothing and ignores its time limit; the count shows how often the cycles got as far as
    // running commands.
    int32_t ejecutarComandos(const PlazoComandos&) override {
        ++ejecuciones;
        return 0;
    }
    // One flag answers both this and servidorPerdido(), so this link cannot show a round that
    // ended with the server still there.
    bool rondaTerminada() const override { return perdido; }
    bool servidorPerdido() const override { return perdido; }
    uint64_t peticionesSinRespuesta() const override { return sinRespuesta; }
    std::chrono::milliseconds tiempoPeticion() const override { return {}; }

    // Public so that the tests can read the counts and also set perdido beforehand, as if an
    // earlier request had lost the server.
    size_t sondeos = 0;
    int ejecuciones = 0;
    bool perdido = false;
    uint64_t sinRespuesta = 0;

private:
    std::vector<int32_t> consultas_;
};

// Each poll that returns is followed by a run, even one that returned 0 or -1; one that throws
// skips it, so F, F, F gives 3 polls and 0 runs. Failed polls count only in a row: in -1, -1, 3,
// -1, -1, 0 the 3 starts the count again and all 6 polls are made. Cycles without reply add up
// instead: in S, 1, S, S the 1 does not reset them, so the third S ends the cycles at poll 4.
TEST(CiclosComandos, HastaUnaConsultaVaciaTresFallosSeguidosOTresCiclosSinRespuesta) {
    const int32_t F = EnlaceGuionado::kFalla;
    const int32_t S = EnlaceGuionado::kSinRespuesta;
    const struct {
        const char* caso;
        std::vector<int32_t> consultas;
        size_t sondeos;
        int ejecuciones;
    } casos[] = {
        {"dos comandos y luego nada", {2, 0}, 2, 2},
        {"nada de entrada", {0}, 1, 1},
        {"tres consultas fallidas seguidas", {-1, -1, -1, 4, 0}, 3, 3},
        {"el servidor se fue", {2, EnlaceGuionado::kPerdido, 4, 0}, 2, 2},
        {"un éxito reinicia la cuenta", {-1, -1, 3, -1, -1, 0}, 6, 6},
        {"fallos lanzados cuentan como fallidos", {F, F, F, 0}, 3, 0},
        {"también los que no son excepciones estándar", {EnlaceGuionado::kFallaRara, 0}, 2, 1},
        {"comandos que siguen llegando", {1, 1, 1, 1, 0}, 5, 5},
        {"comandos nuevos cuyas respuestas no llegan", {S, 1, S, S, S, S, 0}, 4, 4},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EnlaceGuionado enlace(c.consultas);
        Espera espera(0.0);
        ::testing::internal::CaptureStderr();
        // True means the cycles ended by themselves, whatever the reason, failures included; false
        // is kept for a stopped pause.
        EXPECT_TRUE(CiclosComandos::ejecutar(enlace, espera, std::chrono::milliseconds(1000), kSinLimite));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(enlace.sondeos, c.sondeos);
        EXPECT_EQ(enlace.ejecuciones, c.ejecuciones);
    }
}

TEST(CiclosComandos, UnaEsperaDetenidaTerminaLosCiclos) {
    EnlaceGuionado enlace({5, 5, 5});
    Espera espera(1.0);
    espera.detener();
    // The stop is noticed at the pause and not before the poll, hence one poll although the pause
    // was stopped from the start.
    EXPECT_FALSE(CiclosComandos::ejecutar(enlace, espera, std::chrono::milliseconds(1000), kSinLimite));
    EXPECT_EQ(enlace.sondeos, 1u);
}

// A stopped pause would end the cycles with false: a lost server ends them before any pause.
TEST(CiclosComandos, SinServidorTerminanSinOtraConsultaNiPausa) {
    Espera detenida(1.0);
    detenida.detener();
    EnlaceGuionado seFue({EnlaceGuionado::kPerdido, 3});
    EXPECT_TRUE(CiclosComandos::ejecutar(seFue, detenida, std::chrono::milliseconds(1000), kSinLimite));
    EXPECT_EQ(seFue.sondeos, 1u);
    EXPECT_EQ(seFue.ejecuciones, 1) << "what is still queued is run";

    // Here the server was lost before the cycles began, for example during the uploads, so not
    // even the first poll may go out. The 3 in the script would show up as a poll if one did.
    EnlaceGuionado yaIdo({3});
    yaIdo.perdido = true;
    EXPECT_TRUE(CiclosComandos::ejecutar(yaIdo, detenida, std::chrono::milliseconds(1000), kSinLimite));
    EXPECT_EQ(yaIdo.sondeos, 0u) << "a poll to a server already gone";
}

// 1 is the smallest delay taken as it is; 0 and negative values become 60 s, so the loop cannot
// run without a pause.
TEST(SincronizacionPeriodica, UnDelayMenorQueUnSegundoUsaElPorDefecto) {
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(30), 30);
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(1), 1);
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(0), 60);
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(-1), 60);
}

// ---- The loop against a scripted server ----

TEST_F(Sincronizacion, SinServidorQuedaDesconectadoYAlVolverEnviaLoMarcadoEntretanto) {
    auto empleado = instalacion->insertarEmpleado(7);
    iniciar();
    auto& p = iniciarPie();
    // The second handshake closes the first round, so by then the reply to the first one has been
    // handled and the session is already marked as connected.
    ASSERT_TRUE(esperar([&] { return handshakes() >= 2; }));
    EXPECT_TRUE(VariablesSesion::getInstance().isConectado());
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Conectado"); }));

    caido();
    // The session learns of the outage only at its next handshake, and the footer only at its next
    // refresh after that, so each needs a wait of its own.
    ASSERT_TRUE(esperar([] { return !VariablesSesion::getInstance().isConectado(); }));
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Desconectado"); }));
    EXPECT_TRUE(p.estado()->styleSheet().contains(QLatin1String("rgb(255, 0, 0)")));

    // Clocked while the server is away; its stamp lies before the server's attendance stamp,
    // so only the pending send carries it.
    auto registro = instalacion->insertarRegistro(empleado, QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 100);
    // Forgets the requests made so far, so the search below only finds uploads made from here on.
    servidor.olvidarPeticiones();
    enLinea();
    ASSERT_TRUE(esperar([&] {
        for (const auto& r : servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")))
            if (r.texto().startsWith(QLatin1String("7\t2024-03-05 09:30:00\t0"))) return true;
        return false;
    }));
    // The server records the upload before the terminal has read the reply and cleared the mark,
    // so the row may still be pending for a moment after the request is seen.
    ASSERT_TRUE(esperar([] {
        const auto pendientes = RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes();
        return pendientes && pendientes->isEmpty();
    }));
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Conectado"); }));
    EXPECT_TRUE(p.estado()->styleSheet().contains(QLatin1String("rgb(0, 128, 0)")));
    EXPECT_EQ(alertas, 0);
}

TEST_F(Sincronizacion, ElDelayDelServidorSeLeeAntesDeCadaPausa) {
    // Twenty minutes (6 s here) against 2 s (10 ms): far apart, also on a busy machine.
    VariablesSesion::getInstance().setDelay(1200);
    enLinea(handshake("Delay=2\n"));
    iniciar();
    // The first pause is the 1200 s the session held; then 2 s apart.
    ASSERT_TRUE(esperar([&] { return handshakes() >= 2; }));
    QElapsedTimer reloj;
    reloj.start();
    // A round has an opening and a closing handshake, so going from 2 to 8 takes three rounds. The
    // clock starts after the second one to leave the long first pause out of the measure.
    ASSERT_TRUE(esperar([&] { return handshakes() >= 8; }));
    // Pauses run here at 5 ms for each second, so 1200 s are 6000 ms; three pauses of 2 s add only
    // about 30 ms to the rounds themselves.
    EXPECT_LT(reloj.elapsed(), 1200 * 5) << "three more rounds take less than one pause of 1200 s";
    EXPECT_EQ(VariablesSesion::getInstance().getDelay(), 2);
}

TEST_F(Sincronizacion, UnInicioOfflinePasaAConectadoEnElPrimerHandshakeYLosRelojesSiguenAlServidor) {
    VariablesSesion& s = VariablesSesion::getInstance();
    const QDateTime equipo(QDate(2024, 3, 5), QTime(11, 22, 33));
    // A fixed source makes the computer's time a constant, so the clocks can be compared for
    // equality below. It has to be in place before the loop starts reading the time.
    Reloj::fijarFuente([equipo] { return equipo; });
    s.setOffline(true);
    s.setConectado(false);
    s.setFechaHoraServidor(equipo);
    s.setFechaHoraReloj(equipo);
    caido();
    iniciar();
    auto& p = iniciarPie();
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QStringLiteral("Inicio sin conexión"); }));
    EXPECT_TRUE(p.estado()->styleSheet().contains(QLatin1String("rgb(255, 140, 0)")));
    ASSERT_TRUE(esperar([&] { return handshakes() >= 1; }));
    // While the server does not answer, every round puts the clocks back to the computer's time.
    s.setFechaHoraServidor(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    // The 2020 date differs from the computer's time, so the two can only match again once a later
    // round has written the clock.
    ASSERT_TRUE(esperar([&] { return s.getFechaHoraServidor() == equipo; }));
    // A failed handshake leaves the offline start as it was; only one that is answered ends it, as
    // the next step shows.
    EXPECT_TRUE(s.isOffline());

    enLinea();
    ASSERT_TRUE(esperar([&] { return !s.isOffline(); }));
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Conectado"); }));
    EXPECT_TRUE(s.isConectado());
    EXPECT_EQ(s.getFechaHoraServidor(), horaServidor());
    // -180 minutes is -10800 s, so the clock shown runs three hours behind the server's.
    EXPECT_EQ(s.getFechaHoraReloj(), horaServidor().addSecs(-180 * 60)) << "the server's time plus its time zone";
}

TEST_F(Sincronizacion, ElCambioDeMayusculasReescribeLosNombresUnaVez) {
    instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"));
    enLinea(handshake("Delay=30\nMayus=1\n"));
    iniciar();
    ASSERT_TRUE(esperar([] { return EmpleadoDAO().obtenerEmpleadoPorCodigo(7)->getNombres() == QLatin1String("ANA"); }));
    // The stored option is what later rounds compare with; the names are rewritten when it
    // changes, not whenever it is on.
    ASSERT_TRUE(SystemDataDAO().obtenerSystemData()->isUsaMayus());
    // The same option from now on: a name written meanwhile is left as it is.
    instalacion->ejecutarSql("UPDATE empleado SET nombres = 'Ana' WHERE codigo = 7");
    const size_t antes = handshakes();
    // Four more handshakes cover at least one whole round begun after the UPDATE, even if the
    // count was read in the middle of a round: the close of that round, then an opening, a close
    // and another opening.
    ASSERT_TRUE(esperar([&] { return handshakes() >= antes + 4; }));
    EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(7)->getNombres(), QStringLiteral("Ana"));
}

TEST_F(Sincronizacion, UnEnvioPorSelloFallidoPideLaAlertaYTerminaElBucle) {
    // Without the table the send by stamp fails in the local database and not at the server, and
    // that is the failure that ends the loop.
    instalacion->ejecutarSql("DROP TABLE registro_asistencia_local");
    ::testing::internal::CaptureStderr();
    iniciar();
    ASSERT_TRUE(esperar([&] { return !sincronizacion->enCurso(); }));
    ::testing::internal::GetCapturedStderr();
    // One alert and one handshake: the round stops at the failed send, so its closing handshake is
    // not made either.
    EXPECT_EQ(alertas, 1);
    const size_t tras = handshakes();
    EXPECT_EQ(tras, 1u) << "no second handshake after the failed send";
}

TEST_F(Sincronizacion, UnEnvioPendienteQueNoPuedeMarcarPideLaAlertaYSigue) {
    auto empleado = instalacion->insertarEmpleado(7);
    instalacion->insertarRegistro(empleado, QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 100);
    // The trigger aborts each UPDATE of the table while reads still work, so the row can be read
    // and sent but not marked as sent.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_marca BEFORE UPDATE ON registro_asistencia_local "
        "BEGIN SELECT RAISE(ABORT, 'sin escritura'); END");
    ::testing::internal::CaptureStderr();
    iniciar();
    // The second alert can only come from a later round, so waiting for two also shows that the
    // loop went on after the first.
    const bool alertado = esperar([&] { return alertas >= 2; });
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(alertado) << "no alert in two rounds";
    EXPECT_TRUE(sincronizacion->enCurso());
    EXPECT_TRUE(servidor.peticiones(QStringLiteral("/iclock/getrequest")).empty())
        << "a failed pending send goes back to the pause";
}

TEST_F(Sincronizacion, UnServidorQueCallaTrasElHandshakeCierraLaRondaYLoPendienteSaleAlVolver) {
    // With 400 ms for each request, the silent server costs the round a short time-out instead of
    // the default wait.
    instalacion->limitarPeticiones(400);
    // Declared outside the loop and filled only in the second case: the first one needs a database
    // with nothing to send. An empty value also tells the checks below that there are no rows to
    // look at.
    std::optional<FilasPendientes> filas;
    const struct {
        const char* caso;
        bool conFilas;
        QStringList ronda;
    } casos[] = {
        // Without rows to send the poll is the first request the server does not answer.
        {"sin filas pendientes", false, {kHandshake, kConsulta, kHandshake}},
        {"con filas pendientes", true, {kHandshake, kSubida, kHandshake}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.conFilas) filas.emplace(*instalacion, horaServidor().toSecsSinceEpoch() - 60);
        servidor.olvidarPeticiones();
        servidor.callarTrasHandshake(handshake());
        ::testing::internal::CaptureStderr();
        iniciar();
        // The closing handshake is the round's last request.
        const bool cerrada = esperar([&] { return handshakes() >= 2; });
        // The loop keeps running while this is read, so only the first requests are compared; a
        // later round may already have added more.
        const QStringList ronda = trafico().mid(0, c.ronda.size());
        // Read before the server answers again, since the next round would send these rows and
        // clear their marks.
        const QStringList pendientes = filas ? filas->pendientes() : QStringList();

        // The server answers again.
        const size_t consultas = servidor.peticiones(QStringLiteral("/iclock/getrequest")).size();
        // The normal replies are set before the held ones are cut, so a request made as soon as
        // the cut frees the terminal already finds a server that answers.
        enLinea();
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
        servidor.cortarDemoras();
        const auto rondaCompleta = [&] {
            return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size() > consultas &&
                   (!filas || filas->pendientes().isEmpty());
        };
        // If the round never closed, the 20 s wait is skipped, as the test fails below anyway.
        const bool despues = cerrada && esperar(rondaCompleta, 20000);
        // Stops the loop before the captured output is collected and before the ASSERT, which may
        // leave the test at once.
        sincronizacion.reset();
        ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(cerrada) << "no closing handshake: " << trafico().join(u',').toStdString();
        EXPECT_EQ(ronda, c.ronda) << "no upload or poll after the first silent request";
        EXPECT_EQ(pendientes, c.conFilas ? FilasPendientes::todas() : QStringList());
        EXPECT_TRUE(despues) << "a later round did not poll, or left the rows pending";
        EXPECT_EQ(alertas, 0);
    }
}

// A line end after OK must still read as no commands: one poll, then the closing handshake. An
// error page is a failed poll and is repeated up to the limit of failures in a row, so that the
// round ends all the same.
TEST_F(Sincronizacion, ConsultasSinComandosOConPaginaDeErrorLleganAlHandshakeFinalYALaRondaSiguiente) {
    const struct {
        const char* caso;
        RespuestaGuion consulta;
        int consultas;
    } casos[] = {
        {"OK con salto de línea", RespuestaGuion::ok("OK\n"), 1},
        {"OK con CR LF", RespuestaGuion::ok("OK\r\n"), 1},
        {"página de error 500", RespuestaGuion::conEstado(500, kPaginaError),
         CiclosComandos::kFallosSeguidosMaximos},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servidor.responder(QStringLiteral("/iclock/getrequest"), c.consulta);
        servidor.olvidarPeticiones();
        iniciar();
        // The third handshake opens the second round, which proves that the first one closed and
        // the loop went on.
        const bool dosRondas = esperar([&] { return handshakes() >= 3; });
        sincronizacion.reset();
        ASSERT_TRUE(dosRondas) << "the round never reached its closing handshake: "
                               << trafico().join(u',').left(300).toStdString();
        // The expected requests are an opening handshake, the polls of the case, the closing
        // handshake and the opening one of the next round.
        QStringList esperado{kHandshake};
        for (int i = 0; i < c.consultas; ++i) esperado << kConsulta;
        esperado << kHandshake << kHandshake;
        EXPECT_EQ(trafico().mid(0, esperado.size()), esperado) << trafico().join(u',').toStdString();
        EXPECT_EQ(alertas, 0);
    }
}

TEST_F(Sincronizacion, UnHandshakeFinalFallidoDejaElPieEnDesconectado) {
    // The round's first handshake answers and sets a pause longer than the test; the closing
    // one, after uploads and commands, does not answer.
    servidor.encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake("Delay=4000\n"));
    caido();
    iniciar();
    auto& p = iniciarPie();
    ASSERT_TRUE(esperar([&] { return handshakes() >= 2; }));
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Desconectado"); }))
        << "the footer still says " << p.estado()->text().toStdString();
    EXPECT_FALSE(VariablesSesion::getInstance().isConectado());
    // The delay of 4000 s is a pause of 20 s at 5 ms for each second, so no third handshake comes
    // while the footer is awaited.
    EXPECT_EQ(handshakes(), 2u) << "decided by the closing handshake, not by a later round";
    EXPECT_FALSE(servidor.peticiones(QStringLiteral("/iclock/getrequest")).empty());
    EXPECT_EQ(alertas, 0);
}

TEST_F(Sincronizacion, LosComandosSiguenHastaQueElServidorNoTengaMas) {
    // Commands 20, 21 and 22 come one to a poll, so the terminal has to ask again after each to
    // get them all.
    for (int i = 0; i < 3; ++i)
        servidor.encolar(QStringLiteral("/iclock/getrequest"),
                         RespuestaGuion::ok(QByteArray("C:") + QByteArray::number(20 + i) + ":CHECK_PC"));
    servidor.responder(QStringLiteral("/iclock/devicecmd"), RespuestaGuion::ok("OK"));
    iniciar();
    ASSERT_TRUE(esperar([&] { return handshakes() >= 2; }));
    // Three polls that bring a command and a fourth that finds none and ends the cycles; the three
    // replies are one for each command.
    EXPECT_EQ(servidor.peticiones(QStringLiteral("/iclock/getrequest")).size(), 4u);
    EXPECT_EQ(servidor.peticiones(QStringLiteral("/iclock/devicecmd")).size(), 3u);
}

// ---- The footer ----

TEST_F(Sincronizacion, ElPieMuestraElEstadoDeLaSesion) {
    VariablesSesion& s = VariablesSesion::getInstance();
    // Never started, so it does not refresh by itself and its text changes only when the test
    // calls actualizarEstado().
    FooterInfoOverviewController pieSinIniciar;
    EXPECT_EQ(pieSinIniciar.estado()->text(), QStringLiteral("Conectado")) << "before the first refresh";
    // The footer is not on screen, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the label itself is hidden within it.
    EXPECT_FALSE(pieSinIniciar.mensajeSync()->isVisibleTo(&pieSinIniciar));
    EXPECT_EQ(pieSinIniciar.mensajeSync()->text(), QStringLiteral("...sincronizando información..."));
    EXPECT_EQ(pieSinIniciar.findChild<QLabel*>(QStringLiteral("tituloEstado"))->text(),
              QStringLiteral("    Conexión a Internet: "));

    const struct {
        bool offline, conectado;
        const char* texto;
        const char* color;
    } casos[] = {
        {true, true, "Inicio sin conexión", "rgb(255, 140, 0)"},
        {true, false, "Inicio sin conexión", "rgb(255, 140, 0)"},
        {false, true, "Conectado", "rgb(0, 128, 0)"},
        {false, false, "Desconectado", "rgb(255, 0, 0)"},
    };
    // The offline start wins over the connection: with offline set, both values of conectado give
    // the same text and colour.
    for (const auto& c : casos) {
        s.setOffline(c.offline);
        s.setConectado(c.conectado);
        pieSinIniciar.actualizarEstado();
        EXPECT_EQ(pieSinIniciar.estado()->text(), QString::fromUtf8(c.texto));
        EXPECT_TRUE(pieSinIniciar.estado()->styleSheet().contains(QLatin1String(c.color)));
    }
}

TEST_F(Sincronizacion, ElAvisoDeSincronizacionSeVeDuranteUnaConsulta) {
    // The poll is answered once the notice has been seen; the client waits longer than that.
    instalacion->limitarPeticiones(60000);
    servidor.responder(QStringLiteral("/iclock/getrequest"),
                       RespuestaGuion::ok("OK").conDemora(std::chrono::seconds(30)));
    auto& p = iniciarPie();
    ClienteConexion cliente;
    // The poll blocks until its reply comes, so it runs in another thread and leaves this one free
    // to refresh the footer.
    std::thread consulta([&] { cliente.consultarComandosAEjecutar(); });
    // The result is kept and checked only after the join: leaving the test here would destroy a
    // thread still running, which ends the whole program.
    const bool visto = esperar([&] { return p.mensajeSync()->isVisible(); });
    // Has to come before the join, which would otherwise wait out the 30 s of the held reply.
    servidor.soltarDemoras();
    consulta.join();
    EXPECT_TRUE(visto);
    EXPECT_TRUE(esperar([&] { return !p.mensajeSync()->isVisible(); }, 3000)) << "hidden at the next refresh";
}

}  // namespace

// ---- Failures that are not standard exceptions ----

// Its handshake throws something that is not a std::exception.
class EnlaceQueLanza : public EnlaceGuionado {
public:
    EnlaceQueLanza() : EnlaceGuionado({}) {}
    int32_t iniciarConexion() override { throw 7; }
};

// A handler for std::exception alone would let the thrown int through, and an exception that
// leaves a thread's function ends the process. Both the periodic loop and the start-up task have
// to stop it themselves.
TEST_F(Sincronizacion, UnaFallaCualquieraTerminaLaTareaSinSalirDeSuHilo) {
    EnlaceQueLanza lanza;
    ::testing::internal::CaptureStderr();
    {
        // The block destroys the loop before the start-up task uses the same link, so the two
        // never run at once.
        SincronizacionPeriodica periodica(lanza, dao, [this] { ++alertas; });
        periodica.iniciar();
        EXPECT_TRUE(esperar([&] { return !periodica.enCurso(); }));
    }
    TareaConexionInicial::Estado estado;
    VistaArranque vista;
    Espera espera(0.0);
    TareaConexionInicial inicial(lanza, dao, estado, vista, espera);
    EXPECT_NO_THROW(inicial.ejecutar());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(vista.pantallas.load(), 0);
    // The two tasks report the failure differently: start-up raises one alert and opens no screen,
    // while the periodic loop ends without asking for its alert.
    EXPECT_EQ(vista.alertasBD.load(), 1) << "start-up does not stop without a word";
    EXPECT_EQ(alertas, 0);
}
