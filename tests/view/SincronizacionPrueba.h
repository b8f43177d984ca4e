/*
 * Each test starts from an online session with fixed clocks and a stored address that leads to a
 * scripted server, which accepts uploads and has no commands to give. A test picks the handshake
 * answer with enLinea or caido, starts the loop or the footer, and waits with esperar until the
 * counted requests or alerts show what happened. The time scale, the clock source and the session
 * outlive a test, so TearDown stops the running objects first and then resets what the next test
 * would inherit.
 */
#pragma once

// What the tests of the periodic synchronisation share: a scripted server, the loop over a real
// protocol client, the footer, and the request names of the traffic.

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

// These names have the form that trafico() builds, method, space and path, so a test can compare
// them with its entries directly.
inline const QString kHandshake = QStringLiteral("GET /iclock/cdata");
inline const QString kSubida = QStringLiteral("POST /iclock/cdata");
inline const QString kConsulta = QStringLiteral("GET /iclock/getrequest");
inline const QByteArray kPaginaError = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";

// The start-up task's screen: counts the running screens and the database alerts it is asked
// for (from the task's thread).
class VistaArranque : public TareaConexionInicial::Vista {
public:
    void pedirMensaje(const QString&) override {}
    void pedirAlertaErrorBD() override { ++alertasBD; }
    void pedirAlertaSinConexion() override {}
    void pedirAlertaAvisoSinConexion() override {}
    void pedirPantallasPrincipales() override { ++pantallas; }
    // Atomic because the test's thread may read the counts while the task's thread is adding to
    // them.
    std::atomic<int> pantallas{0};
    std::atomic<int> alertasBD{0};
};

class Sincronizacion : public PruebaGui {
protected:
    static QDateTime horaServidor() { return QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)); }
    // `opciones` replaces both default lines: a test that passes only "Delay=5\n" sends no
    // TimeZone. The answer is dated with the moment SetUp puts in the session clocks, so the two
    // agree.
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
        // Delay and time zone equal the defaults of handshake(), so a default handshake brings no
        // new values for them.
        s.setDelay(30);
        s.setTimeZoneMinute(-180);
        s.setUsaMayus(false);
        s.setSyncronizando(false);
        s.setFechaHoraServidor(horaServidor());
        s.setFechaHoraReloj(horaServidor());
        instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
        // The session flag set above has a stored counterpart; both are off, so reading the row
        // again does not switch it on.
        instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");
        enLinea();
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
    }
    void TearDown() override {
        // The footer and the loop go while the server, the database and the shortened pauses are
        // still in place; only then are the process-wide settings restored.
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
    // The server keeps listening and only the handshake gets a 503; uploads and command requests
    // keep their scripted answers.
    void caido() {
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(503));
    }

    void iniciar() {
        // The callback captures the fixture, so the loop must not outlive it; TearDown destroys it
        // before the counter goes.
        sincronizacion = std::make_unique<SincronizacionPeriodica>(enlace, dao, [this] { ++alertas; });
        sincronizacion->iniciar();
    }
    FooterInfoOverviewController& iniciarPie() {
        pie = std::make_unique<FooterInfoOverviewController>();
        pie->show();
        pie->iniciarConsultaEstado();
        return *pie;
    }
    // Handshakes and uploads share one path, and only the method tells them apart.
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
    // Qt events are processed during the wait, so timers and queued calls go on running; the
    // result is false if the condition still fails after `ms`.
    static bool esperar(const std::function<bool()>& condicion, int ms = 10000) { return QTest::qWaitFor(condicion, ms); }

    ServidorAsistenciaPrueba servidor;
    EnlaceClienteConexion enlace;
    SystemDataDAO dao;
    std::atomic<int> alertas{0};
    std::unique_ptr<SincronizacionPeriodica> sincronizacion;
    std::unique_ptr<FooterInfoOverviewController> pie;
};
