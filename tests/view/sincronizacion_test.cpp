// The running terminal's periodic synchronisation against a scripted attendance server, its
// command cycles, and the connectivity footer.
#include "CiclosComandos.h"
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

constexpr std::chrono::milliseconds kSinLimite = std::chrono::hours(1);

const QString kHandshake = QStringLiteral("GET /iclock/cdata");
const QString kSubida = QStringLiteral("POST /iclock/cdata");
const QString kConsulta = QStringLiteral("GET /iclock/getrequest");
const QByteArray kPaginaError = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";

// ---- Command cycles ----

// Answers the polls from a list: a number, a failure raised when it is kFalla, or a poll
// without reply (-1, the server gone) when it is kPerdido.
class EnlaceGuionado : public EnlaceServidor {
public:
    static constexpr int32_t kFalla = -100;
    static constexpr int32_t kFallaRara = -200;  // not a std::exception
    static constexpr int32_t kPerdido = -300;
    // A poll that queues one new command whose reply gets no complete answer, the server
    // still there.
    static constexpr int32_t kSinRespuesta = -400;
    explicit EnlaceGuionado(std::vector<int32_t> consultas) : consultas_(std::move(consultas)) {}

    int32_t iniciarConexion() override { return 200; }
    bool ejecutarEnviosPorStamp(std::optional<int64_t>, std::optional<int64_t>) override { return true; }
    bool ejecutarEnviosPendientes() override { return true; }
    int32_t consultarComandosAEjecutar() override {
        const int32_t r = sondeos < consultas_.size() ? consultas_[sondeos] : 0;
        ++sondeos;
        if (r == kFalla) throw std::runtime_error("falla de prueba");
        if (r == kFallaRara) throw 5;
        if (r == kPerdido) {
            perdido = true;
            ++sinRespuesta;
            return -1;
        }
        if (r == kSinRespuesta) {
            ++sinRespuesta;
            return 1;
        }
        return r;
    }
    int32_t ejecutarComandos(const PlazoComandos&) override {
        ++ejecuciones;
        return 0;
    }
    bool rondaTerminada() const override { return perdido; }
    bool servidorPerdido() const override { return perdido; }
    uint64_t peticionesSinRespuesta() const override { return sinRespuesta; }

    size_t sondeos = 0;
    int ejecuciones = 0;
    bool perdido = false;
    uint64_t sinRespuesta = 0;

private:
    std::vector<int32_t> consultas_;
};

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

    EnlaceGuionado yaIdo({3});
    yaIdo.perdido = true;
    EXPECT_TRUE(CiclosComandos::ejecutar(yaIdo, detenida, std::chrono::milliseconds(1000), kSinLimite));
    EXPECT_EQ(yaIdo.sondeos, 0u) << "a poll to a server already gone";
}

TEST(SincronizacionPeriodica, UnDelayMenorQueUnSegundoUsaElPorDefecto) {
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(30), 30);
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(1), 1);
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(0), 60);
    EXPECT_EQ(SincronizacionPeriodica::delayEfectivo(-1), 60);
}

// ---- The loop against a scripted server ----

class Sincronizacion : public PruebaGui {
protected:
    static QDateTime horaServidor() { return QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)); }
    static RespuestaGuion handshake(const QByteArray& opciones = "Delay=30\nTimeZone=-180\n") {
        return RespuestaGuion::ok("ATTLOGStamp=900\nOPERLOGStamp=950\n" + opciones)
            .conFecha(ServidorAsistenciaPrueba::fechaHttp(horaServidor()));
    }

    void SetUp() override {
        PruebaGui::SetUp();
        // One second of the loop's pauses lasts 5 ms: Delay 30 is 150 ms.
        Espera::fijarEscalaPorDefecto(0.005);
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(false);
        s.setConectado(true);
        s.setDelay(30);
        s.setTimeZoneMinute(-180);
        s.setUsaMayus(false);
        s.setSyncronizando(false);
        s.setFechaHoraServidor(horaServidor());
        s.setFechaHoraReloj(horaServidor());
        instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
        instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");
        enLinea();
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
    }
    void TearDown() override {
        pie.reset();
        sincronizacion.reset();
        Espera::fijarEscalaPorDefecto(1.0);
        Reloj::fijarFuente({});
        VariablesSesion::getInstance().setOffline(false);
        PruebaGui::TearDown();
    }

    void enLinea(const RespuestaGuion& r = handshake()) {
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), r);
    }
    void caido() {
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(503));
    }

    void iniciar() {
        sincronizacion = std::make_unique<SincronizacionPeriodica>(enlace, dao, [this] { ++alertas; });
        sincronizacion->iniciar();
    }
    FooterInfoOverviewController& iniciarPie() {
        pie = std::make_unique<FooterInfoOverviewController>();
        pie->show();
        pie->iniciarConsultaEstado();
        return *pie;
    }
    size_t handshakes() const {
        return servidor.peticiones(QStringLiteral("GET"), QStringLiteral("/iclock/cdata")).size();
    }
    size_t subidas() const {
        return servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")).size();
    }
    // "GET /iclock/cdata", "POST /iclock/cdata"... in arrival order.
    QStringList trafico() const {
        QStringList r;
        for (const auto& p : servidor.peticiones()) r.append(p.metodo + u' ' + p.ruta);
        return r;
    }
    static bool esperar(const std::function<bool()>& condicion, int ms = 10000) { return QTest::qWaitFor(condicion, ms); }

    ServidorAsistenciaPrueba servidor;
    EnlaceClienteConexion enlace;
    SystemDataDAO dao;
    std::atomic<int> alertas{0};
    std::unique_ptr<SincronizacionPeriodica> sincronizacion;
    std::unique_ptr<FooterInfoOverviewController> pie;
};

TEST_F(Sincronizacion, SinServidorQuedaDesconectadoYAlVolverEnviaLoMarcadoEntretanto) {
    auto empleado = instalacion->insertarEmpleado(7);
    iniciar();
    auto& p = iniciarPie();
    ASSERT_TRUE(esperar([&] { return handshakes() >= 2; }));
    EXPECT_TRUE(VariablesSesion::getInstance().isConectado());
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Conectado"); }));

    caido();
    ASSERT_TRUE(esperar([] { return !VariablesSesion::getInstance().isConectado(); }));
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Desconectado"); }));
    EXPECT_TRUE(p.estado()->styleSheet().contains(QLatin1String("rgb(255, 0, 0)")));

    // Clocked while the server is away; its stamp lies before the server's attendance stamp,
    // so only the pending send carries it.
    auto registro = instalacion->insertarRegistro(empleado, QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 100);
    servidor.olvidarPeticiones();
    enLinea();
    ASSERT_TRUE(esperar([&] {
        for (const auto& r : servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")))
            if (r.texto().startsWith(QLatin1String("7\t2024-03-05 09:30:00\t0"))) return true;
        return false;
    }));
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
    ASSERT_TRUE(esperar([&] { return handshakes() >= 8; }));
    EXPECT_LT(reloj.elapsed(), 1200 * 5) << "three more rounds take less than one pause of 1200 s";
    EXPECT_EQ(VariablesSesion::getInstance().getDelay(), 2);
}

TEST_F(Sincronizacion, UnInicioOfflinePasaAConectadoEnElPrimerHandshakeYLosRelojesSiguenAlServidor) {
    VariablesSesion& s = VariablesSesion::getInstance();
    const QDateTime equipo(QDate(2024, 3, 5), QTime(11, 22, 33));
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
    ASSERT_TRUE(esperar([&] { return s.getFechaHoraServidor() == equipo; }));
    EXPECT_TRUE(s.isOffline());

    enLinea();
    ASSERT_TRUE(esperar([&] { return !s.isOffline(); }));
    ASSERT_TRUE(esperar([&] { return p.estado()->text() == QLatin1String("Conectado"); }));
    EXPECT_TRUE(s.isConectado());
    EXPECT_EQ(s.getFechaHoraServidor(), horaServidor());
    EXPECT_EQ(s.getFechaHoraReloj(), horaServidor().addSecs(-180 * 60)) << "the server's time plus its time zone";
}

TEST_F(Sincronizacion, ElCambioDeMayusculasReescribeLosNombresUnaVez) {
    instalacion->insertarEmpleado(7, QStringLiteral("Ana"), QStringLiteral("Rojas"));
    enLinea(handshake("Delay=30\nMayus=1\n"));
    iniciar();
    ASSERT_TRUE(esperar([] { return EmpleadoDAO().obtenerEmpleadoPorCodigo(7)->getNombres() == QLatin1String("ANA"); }));
    ASSERT_TRUE(SystemDataDAO().obtenerSystemData()->isUsaMayus());
    // The same option from now on: a name written meanwhile is left as it is.
    instalacion->ejecutarSql("UPDATE empleado SET nombres = 'Ana' WHERE codigo = 7");
    const size_t antes = handshakes();
    ASSERT_TRUE(esperar([&] { return handshakes() >= antes + 4; }));
    EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(7)->getNombres(), QStringLiteral("Ana"));
}

TEST_F(Sincronizacion, UnEnvioPorSelloFallidoPideLaAlertaYTerminaElBucle) {
    instalacion->ejecutarSql("DROP TABLE registro_asistencia_local");
    ::testing::internal::CaptureStderr();
    iniciar();
    ASSERT_TRUE(esperar([&] { return !sincronizacion->enCurso(); }));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(alertas, 1);
    const size_t tras = handshakes();
    EXPECT_EQ(tras, 1u) << "no second handshake after the failed send";
}

TEST_F(Sincronizacion, UnEnvioPendienteQueNoPuedeMarcarPideLaAlertaYSigue) {
    auto empleado = instalacion->insertarEmpleado(7);
    instalacion->insertarRegistro(empleado, QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 100);
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_marca BEFORE UPDATE ON registro_asistencia_local "
        "BEGIN SELECT RAISE(ABORT, 'sin escritura'); END");
    ::testing::internal::CaptureStderr();
    iniciar();
    const bool alertado = esperar([&] { return alertas >= 2; });
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(alertado) << "no alert in two rounds";
    EXPECT_TRUE(sincronizacion->enCurso());
    EXPECT_TRUE(servidor.peticiones(QStringLiteral("/iclock/getrequest")).empty())
        << "a failed pending send goes back to the pause";
}

// One section whose upload never gets its reply, in every round, holds back nothing else: in
// each round the other sections reach the server and the commands are polled, and only that
// section's rows stay pending until the server takes them. A loaded machine may make another
// request time out now and then; that only delays what is counted here.
TEST_F(Sincronizacion, UnaSeccionSinRespuestaEnCadaRondaNoDetieneLasDemasNiLosComandos) {
    using namespace TraficoPrueba;
    instalacion->limitarPeticiones(400);
    constexpr int kRondas = 3;
    // Changed after the server's stamps and pending: both sends of every round carry them.
    FilasPendientes filas(*instalacion, horaServidor().toSecsSinceEpoch() - 60);
    for (const auto& seccion : seccionesQueFallan()) {
        for (const auto& falla : fallasSubida(std::chrono::milliseconds(400))) {
            SCOPED_TRACE(std::string(seccion.seccion) + ", " + falla.caso);
            filas.marcarPendientes();
            fallarSoloSeccion(servidor, seccion.letra, falla.respuesta);
            // Every round sends each section by stamp (the failing one by the pending send
            // too) and polls once.
            const auto cuenta = [&](QChar letra) { return letras(servidor.peticiones()).count(letra); };
            const auto rondasHechas = [&] {
                for (const QChar l : {u'E', u'F', u'R', u'P'}) {
                    if (cuenta(l) < (l == seccion.letra ? 2 * kRondas : kRondas)) return false;
                }
                return true;
            };
            ::testing::internal::CaptureStderr();
            iniciar();
            const bool rondas = esperar([&] { return rondasHechas() || !sincronizacion->enCurso(); }, 60000);
            const bool siguio = sincronizacion->enCurso();
            const QString trafico = letras(servidor.peticiones());
            const QStringList pendientes = filas.pendientes();
            // The server takes that section again.
            servidor.olvidarReglas();
            servidor.cortarDemoras();
            const bool enviadas = siguio && esperar([&] { return filas.pendientes().isEmpty(); }, 20000);
            sincronizacion.reset();
            ::testing::internal::GetCapturedStderr();

            ASSERT_TRUE(rondas) << "rounds missing: " << trafico.toStdString();
            EXPECT_TRUE(siguio) << "the loop ended";
            EXPECT_TRUE(trafico.contains(QString(seccion.letra) + u'H'))
                << "a handshake right after the upload without reply: " << trafico.toStdString();
            EXPECT_EQ(pendientes, QStringList{seccion.fila})
                << "only the rows the server did not take stay pending";
            EXPECT_TRUE(enviadas) << "the rows were not sent once the server took them";
            EXPECT_EQ(alertas, 0) << "no fatal database alert";
            EXPECT_EQ(fin.veces, 0);
        }
    }
}

// A body of a section that the server never answers, among several, in every round: only its
// rows stay pending; the other bodies of the section reach the server in every round, and so
// do the later sections and the poll.
TEST_F(Sincronizacion, UnCuerpoSinRespuestaEnCadaRondaNoDetieneLosDemasCuerposDeSuSeccion) {
    constexpr int kRondas = 3;
    const int64_t cambio = horaServidor().toSecsSinceEpoch() - 60;
    auto empleado = instalacion->insertarEmpleado(6);
    // A template of 30,000 bytes is 40,000 characters of Base64: one fingerprint per body.
    QList<std::shared_ptr<HuellaDigital>> huellas;
    for (int32_t numero = 0; numero < 4; ++numero) {
        huellas.append(
            instalacion->insertarHuella(empleado, numero, QByteArray(30000, char('a' + numero)), true));
    }
    auto registro = instalacion->insertarRegistro(empleado, QDateTime::fromSecsSinceEpoch(cambio), cambio);
    // Changed after the server's operation stamp: the send by stamp of every round carries them.
    instalacion->ejecutarSql(
        QStringLiteral("UPDATE huella_digital SET opstamp = %1").arg(cambio).toUtf8().constData());
    const auto dedo = [](const PeticionRecibida& p) -> std::optional<int> {
        if (p.metodo != QLatin1String("POST") || !p.texto().startsWith(QLatin1String("FP ")))
            return std::nullopt;
        return p.texto().section(u'\t', 1, 1).mid(4).toInt();
    };
    // The server closes the connection on the body of finger 1, and answers the rest.
    servidor.responderSi([dedo](const PeticionRecibida& p) { return dedo(p) == 1; },
                         RespuestaGuion::cortada());
    const auto cuerpos = [&](int numero) {
        int n = 0;
        for (const auto& p : servidor.peticiones()) n += dedo(p) == numero ? 1 : 0;
        return n;
    };
    const auto pendiente = [](const std::shared_ptr<HuellaDigital>& h) {
        return HuellaDigitalDAO().obtenerHuellaDigital(*h->getIdHuellaDigital())->isPendiente();
    };
    ::testing::internal::CaptureStderr();
    iniciar();
    const bool rondas = esperar(
        [&] {
            return (cuerpos(0) >= kRondas && cuerpos(2) >= kRondas && cuerpos(3) >= kRondas &&
                    servidor.peticiones(QStringLiteral("/iclock/getrequest")).size() >= size_t(kRondas)) ||
                   !sincronizacion->enCurso();
        },
        60000);
    const bool siguio = sincronizacion->enCurso();
    const bool registroEnviado =
        !RegistroAsistenciaLocalDAO()
             .obtenerRegistroAsistenciaLocal(*registro->getIdRegistroAsistenciaLocal())
             ->isPendiente();
    std::vector<bool> pendientes;
    for (const auto& h : huellas) pendientes.push_back(pendiente(h));
    // The server takes that body again.
    servidor.olvidarReglas();
    const bool enviadas = siguio && esperar([&] { return !pendiente(huellas[1]); }, 20000);
    sincronizacion.reset();
    ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(rondas) << "bodies 0, 2 and 3 arrived " << cuerpos(0) << ", " << cuerpos(2) << " and "
                        << cuerpos(3) << " times";
    EXPECT_TRUE(siguio) << "the loop ended";
    EXPECT_EQ(pendientes, (std::vector<bool>{false, true, false, false}))
        << "only the rows of that body stay pending";
    EXPECT_TRUE(cuerpos(1) >= kRondas) << "the body was tried again in every round";
    EXPECT_TRUE(registroEnviado) << "the next section";
    EXPECT_TRUE(enviadas) << "the rows of the body were not sent once the server took it";
    EXPECT_EQ(alertas, 0);
}

// A row the server chokes on among thousands of one section: the server closes the connection
// on every body that holds it. Round after round the bodies holding it get smaller, so within a
// few rounds every other row of the section has reached the server and only that row stays
// pending; once the server takes it, it goes too.
TEST_F(Sincronizacion, UnaFilaQueElServidorNoTomaEntreMilesSoloSeRetieneAElla) {
    using MilesDeFilas::Seccion;
    constexpr int kFilas = 2500;
    constexpr size_t kRondasMaximas = 12;
    const struct {
        const char* seccion;
        Seccion filas;
    } casos[] = {
        {"empleados", Seccion::Empleados},
        {"huellas", Seccion::Huellas},
        {"registros", Seccion::Registros},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.seccion);
        instalacion->ejecutarSql("DELETE FROM huella_digital");
        instalacion->ejecutarSql("DELETE FROM registro_asistencia_local");
        instalacion->ejecutarSql("DELETE FROM empleado");
        MilesDeFilas::insertar(*instalacion, c.filas, kFilas);
        const QStringList todas = MilesDeFilas::lineasPendientes(c.filas);
        ASSERT_EQ(todas.size(), kFilas);
        const QString veneno = todas.at(kFilas / 2);
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        servidor.responderSi(
            [veneno](const PeticionRecibida& p) {
                return TraficoPrueba::esSubida(p) && MilesDeFilas::llevaLinea(p.texto(), veneno);
            },
            RespuestaGuion::cortada());
        // Each round polls once; what is pending is read again after each.
        const auto rondas = [&] { return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size(); };
        size_t leidas = 0;
        QStringList pendientes = todas;
        const auto soloElla = [&] {
            if (rondas() != leidas) {
                leidas = rondas();
                pendientes = MilesDeFilas::lineasPendientes(c.filas);
            }
            return pendientes == QStringList{veneno} || leidas > kRondasMaximas || !sincronizacion->enCurso();
        };
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool terminado = esperar(soloElla, 240000);
        const bool siguio = sincronizacion->enCurso();
        // The server takes that row again.
        servidor.olvidarReglas();
        const bool enviada =
            siguio && esperar([&] { return MilesDeFilas::lineasPendientes(c.filas).isEmpty(); }, 60000);
        sincronizacion.reset();
        ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(terminado) << "still " << pendientes.size() << " rows pending after " << leidas
                               << " rounds";
        EXPECT_TRUE(siguio) << "the loop ended";
        EXPECT_EQ(pendientes, QStringList{veneno})
            << pendientes.size() << " rows pending after " << leidas << " rounds";
        EXPECT_TRUE(enviada) << "the row was not sent once the server took it";
        EXPECT_EQ(alertas, 0);
    }
}

// A server that serves a new command on every poll, at the default time-outs, whether it answers
// the replies, cuts them or leaves them to time out, does not keep one round going: the round
// spends a bounded time on commands, and what was clocked meanwhile goes out with the next round,
// well within 30 s. Once the server has no more, every command it served has run once and, where
// it answers, been answered once, in order.
TEST_F(Sincronizacion, UnComandoNuevoEnCadaConsultaNoRetieneLaRondaNiLoMarcado) {
    const struct {
        const char* caso;
        RespuestaGuion respuesta;
    } casos[] = {
        {"respuestas contestadas", RespuestaGuion::ok("OK")},
        {"respuestas cortadas", RespuestaGuion::cortada()},
        {"respuestas que no llegan", RespuestaGuion::ok().conDemora(std::chrono::seconds(60))},
    };
    auto empleado = instalacion->insertarEmpleado(7);
    int primero = 1000;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        instalacion->ejecutarSql("DELETE FROM registro_asistencia_local");
        ComandosSinFin comandos(servidor, primero, [](int id) {
            return "DATA_PC USER PIN=" + QByteArray::number(id) +
                   "\tNombre=Eva\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1";
        });
        primero += 100000;
        servidor.responder(QStringLiteral("/iclock/devicecmd"), c.respuesta);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool respondiendo =
            esperar([&] { return !servidor.peticiones(QStringLiteral("/iclock/devicecmd")).empty(); });
        // Clocked during the first round's cycles; its stamp lies before the server's, so only
        // the pending send carries it.
        instalacion->insertarRegistro(empleado, QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 100);
        const bool subido =
            respondiendo && esperar(
                                [&] {
                                    for (const auto& p : servidor.peticiones(QStringLiteral("POST"),
                                                                             QStringLiteral("/iclock/cdata")))
                                        if (p.texto().startsWith(QLatin1String("7\t2024-03-05 09:30:00\t")))
                                            return true;
                                    return false;
                                },
                                30000);
        const size_t servidos = comandos.servidos().size();

        // The server runs out: the next round runs what this one left.
        comandos.detener();
        const size_t consultas = servidor.peticiones(QStringLiteral("/iclock/getrequest")).size();
        const bool vacia = esperar(
            [&] { return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size() > consultas + 1; },
            30000);
        sincronizacion.reset();
        servidor.cortarDemoras();
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();

        ASSERT_TRUE(respondiendo) << "no command reply";
        EXPECT_TRUE(subido) << "the round never ended: " << servidos << " commands served";
        EXPECT_TRUE(vacia) << "no round after the server ran out";
        for (int id : comandos.servidos())
            EXPECT_TRUE(EmpleadoDAO().obtenerEmpleadoPorCodigo(id)->getIdEmpleado())
                << "command " << id << " never ran";
        if (&c == &casos[0]) {
            EXPECT_EQ(ComandosSinFin::respondidos(servidor), comandos.servidos());
        }
        EXPECT_EQ(alertas, 0);
    }
}

// One poll that serves more commands than a round has time for, their replies answered or left
// to time out: each round runs what it can, the next one first runs what the last one left,
// in the order served, until every command has run once.
TEST_F(Sincronizacion, LoQueUnaRondaNoAlcanzaLoEjecutaLaSiguienteEnOrden) {
    instalacion->limitarPeticiones(400);
    const struct {
        const char* caso;
        int cantidad;
        RespuestaGuion respuesta;
    } casos[] = {
        {"respuestas contestadas", 200, RespuestaGuion::ok("OK")},
        {"respuestas que no llegan", 6, RespuestaGuion::ok().conDemora(std::chrono::seconds(60))},
    };
    int primero = 1;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servidor.olvidarPeticiones();
        QByteArray cola;
        for (int id = primero; id < primero + c.cantidad; ++id)
            cola += "C:" + QByteArray::number(id) + ":DATA_PC USER PIN=" + QByteArray::number(id) +
                    "\tNombre=Eva\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1\n";
        servidor.encolar(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok(cola));
        servidor.responder(QStringLiteral("/iclock/devicecmd"), c.respuesta);
        SincronizacionPeriodica::Tiempos tiempos;
        tiempos.comandos = std::chrono::milliseconds(250);
        sincronizacion = std::make_unique<SincronizacionPeriodica>(
            enlace, dao, [this] { ++alertas; }, tiempos);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        sincronizacion->iniciar();
        const bool todos = esperar(
            [&] {
                return EmpleadoDAO()
                    .obtenerEmpleadoPorCodigo(primero + c.cantidad - 1)
                    ->getIdEmpleado()
                    .has_value();
            },
            60000);
        sincronizacion.reset();
        servidor.cortarDemoras();
        ::testing::internal::GetCapturedStderr();
        const std::string consola = ::testing::internal::GetCapturedStdout();

        ASSERT_TRUE(todos) << "the last command never ran";
        EXPECT_NE(consola.find("quedan para la siguiente"), std::string::npos) << "one round ran them all";
        // Employees are numbered as they are made: they were made in the order served.
        std::optional<int64_t> anterior;
        for (int id = primero; id < primero + c.cantidad; ++id) {
            const auto e = EmpleadoDAO().obtenerEmpleadoPorCodigo(id);
            ASSERT_TRUE(e->getIdEmpleado()) << "command " << id << " never ran";
            if (anterior) {
                EXPECT_GT(*e->getIdEmpleado(), *anterior) << "command " << id << " out of order";
            }
            anterior = e->getIdEmpleado();
        }
        if (&c == &casos[0]) {
            std::vector<int> esperados(c.cantidad);
            std::iota(esperados.begin(), esperados.end(), primero);
            EXPECT_EQ(ComandosSinFin::respondidos(servidor), esperados) << "each answered once, in order";
        }
        primero += c.cantidad;
        EXPECT_EQ(alertas, 0);
    }
}

TEST_F(Sincronizacion, UnServidorQueCallaTrasElHandshakeCierraLaRondaYLoPendienteSaleAlVolver) {
    instalacion->limitarPeticiones(400);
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
        const QStringList ronda = trafico().mid(0, c.ronda.size());
        const QStringList pendientes = filas ? filas->pendientes() : QStringList();

        // The server answers again.
        const size_t consultas = servidor.peticiones(QStringLiteral("/iclock/getrequest")).size();
        enLinea();
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
        servidor.cortarDemoras();
        const auto rondaCompleta = [&] {
            return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size() > consultas &&
                   (!filas || filas->pendientes().isEmpty());
        };
        const bool despues = cerrada && esperar(rondaCompleta, 20000);
        sincronizacion.reset();
        ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(cerrada) << "no closing handshake: " << trafico().join(u',').toStdString();
        EXPECT_EQ(ronda, c.ronda) << "no upload or poll after the first silent request";
        EXPECT_EQ(pendientes, c.conFilas ? FilasPendientes::todas() : QStringList());
        EXPECT_TRUE(despues) << "a later round did not poll, or left the rows pending";
        EXPECT_EQ(alertas, 0);
    }
}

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
        const bool dosRondas = esperar([&] { return handshakes() >= 3; });
        sincronizacion.reset();
        ASSERT_TRUE(dosRondas) << "the round never reached its closing handshake: "
                               << trafico().join(u',').left(300).toStdString();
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
    EXPECT_EQ(handshakes(), 2u) << "decided by the closing handshake, not by a later round";
    EXPECT_FALSE(servidor.peticiones(QStringLiteral("/iclock/getrequest")).empty());
    EXPECT_EQ(alertas, 0);
}

TEST_F(Sincronizacion, LosComandosSiguenHastaQueElServidorNoTengaMas) {
    for (int i = 0; i < 3; ++i)
        servidor.encolar(QStringLiteral("/iclock/getrequest"),
                         RespuestaGuion::ok(QByteArray("C:") + QByteArray::number(20 + i) + ":CHECK_PC"));
    servidor.responder(QStringLiteral("/iclock/devicecmd"), RespuestaGuion::ok("OK"));
    iniciar();
    ASSERT_TRUE(esperar([&] { return handshakes() >= 2; }));
    EXPECT_EQ(servidor.peticiones(QStringLiteral("/iclock/getrequest")).size(), 4u);
    EXPECT_EQ(servidor.peticiones(QStringLiteral("/iclock/devicecmd")).size(), 3u);
}

// ---- The footer ----

TEST_F(Sincronizacion, ElPieMuestraElEstadoDeLaSesion) {
    VariablesSesion& s = VariablesSesion::getInstance();
    FooterInfoOverviewController pieSinIniciar;
    EXPECT_EQ(pieSinIniciar.estado()->text(), QStringLiteral("Conectado")) << "before the first refresh";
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
    std::thread consulta([&] { cliente.consultarComandosAEjecutar(); });
    const bool visto = esperar([&] { return p.mensajeSync()->isVisible(); });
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

class VistaMuda : public TareaConexionInicial::Vista {
public:
    void pedirMensaje(const QString&) override {}
    void pedirAlertaErrorBD() override { ++alertasBD; }
    void pedirAlertaSinConexion() override {}
    void pedirAlertaAvisoSinConexion() override {}
    void pedirPantallasPrincipales() override { ++pantallas; }
    int pantallas = 0;
    int alertasBD = 0;
};

TEST_F(Sincronizacion, UnaFallaCualquieraTerminaLaTareaSinSalirDeSuHilo) {
    EnlaceQueLanza lanza;
    ::testing::internal::CaptureStderr();
    {
        SincronizacionPeriodica periodica(lanza, dao, [this] { ++alertas; });
        periodica.iniciar();
        EXPECT_TRUE(esperar([&] { return !periodica.enCurso(); }));
    }
    TareaConexionInicial::Estado estado;
    VistaMuda vista;
    Espera espera(0.0);
    TareaConexionInicial inicial(lanza, dao, estado, vista, espera);
    EXPECT_NO_THROW(inicial.ejecutar());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(vista.pantallas, 0);
    EXPECT_EQ(vista.alertasBD, 1) << "start-up does not stop without a word";
    EXPECT_EQ(alertas, 0);
}
