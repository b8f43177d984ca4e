// The periodic synchronisation against servers that serve more commands than a round has time for.

#include "SincronizacionPrueba.h"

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
// in the order served, until every command has run once. Where the replies are answered, the
// server holds one of them past the round's time, so the time runs out however fast the
// commands run.
TEST_F(Sincronizacion, LoQueUnaRondaNoAlcanzaLoEjecutaLaSiguienteEnOrden) {
    const struct {
        const char* caso;
        int cantidad;
        RespuestaGuion respuesta;
        int limiteMs;  // of each request
        int retenida;  // the command (counted from 1) whose reply comes 600 ms late; 0: none
    } casos[] = {
        {"respuestas contestadas", 200, RespuestaGuion::ok("OK"), 5000, 20},
        {"respuestas que no llegan", 6, RespuestaGuion::ok().conDemora(std::chrono::seconds(60)), 400, 0},
    };
    int primero = 1;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servidor.olvidarPeticiones();
        instalacion->limitarPeticiones(c.limiteMs);
        if (c.retenida != 0) {
            const QString retenida = QStringLiteral("ID=%1&").arg(primero + c.retenida - 1);
            servidor.responderSi(
                [retenida](const PeticionRecibida& p) {
                    return p.ruta == QLatin1String("/iclock/devicecmd") && p.texto().startsWith(retenida);
                },
                RespuestaGuion::ok("OK").conDemora(std::chrono::milliseconds(600)));
        }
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
