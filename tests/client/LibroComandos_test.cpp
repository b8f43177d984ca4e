// What the terminal knows of the server's commands beyond one poll, through the real protocol
// client against scripted servers: when a serving is the same command served again and when a
// new one, and what of it holds across a restart.

#include "LibroComandos.h"
#include "ComandosPrueba.h"
#include "ComandosSinFin.h"
#include "util/BaseDatosUtil.h"

#include <numeric>

namespace {

QStringList respuestasRecibidas(const ServidorAsistenciaPrueba& servidor) {
    QStringList r;
    for (const auto& p : servidor.peticiones("POST", "/iclock/devicecmd"))
        r << p.texto().section(u'\n', 0, 0);
    return r;
}

// A restart as far as commands go: nothing in memory, the database opened anew.
void reiniciar() {
    LibroComandos::delProceso()->olvidar();
    BaseDatosUtil::reiniciar();
}

class LibroComandosPrueba : public Comandos {
protected:
    void SetUp() override {
        Comandos::SetUp();
        entorno.servidor.responder(
            "GET", "/iclock/cdata",
            RespuestaGuion::ok("Delay=30\n")
                .conFecha(ServidorAsistenciaPrueba::fechaHttp(EntornoCliente::reloj())));
    }
    // One periodic round's poll of `cuerpo` and its execution, by a client of its own.
    void ronda(const QByteArray& cuerpo, const PlazoComandos& plazo = PlazoComandos::sinLimite()) {
        entorno.servidor.encolar("/iclock/getrequest", RespuestaGuion::ok(cuerpo));
        ClienteConexion periodico;
        ASSERT_EQ(periodico.iniciarConexion(), 200);
        periodico.consultarComandosAEjecutar();
        periodico.ejecutarComandos(plazo);
    }
    QString clave(int32_t codigo) { return empleado(codigo)->getClaveRegistro().value_or(QString()); }
};

// Servers that count a command done once they serve it and number every command alike: a
// serving is the same command served again only while the server goes on serving it. After one
// lost reply, or against a server without a reply route (every reply 404), the same id and text
// served after a poll without it is a new command: it runs and gets a reply of its own. Two
// equal lines in one poll are two commands.
TEST_F(LibroComandosPrueba, ElMismoComandoServidoTrasUnaConsultaSinElEsOtroYCorre) {
    entorno.instalacion.limitarPeticiones(1000);
    const QByteArray c1111 = comandoClave(10, 2004, "1111");
    const QByteArray c2222 = comandoClave(10, 2004, "2222");
    RegistroAsistenciaLocalDAO registros;
    struct Consulta {
        QByteArray cuerpo;
        std::function<void()> antes;
    };
    int siguienteCodigo = 3000;
    const auto registroEnviado = [&] {
        entorno.instalacion.insertarRegistro(entorno.instalacion.insertarEmpleado(siguienteCodigo++),
                                             EntornoCliente::reloj(), 1000, 0, false);
    };
    const struct Caso {
        const char* caso;
        RespuestaGuion respuestas;  // how the server answers every reply but the first
        RespuestaGuion primera;     // how it answers the first
        QList<Consulta> consultas;  // one round each
        std::function<void()> comprobar;
        int cuantas;  // replies the server gets
    } casos[] = {
        {"una respuesta perdida, uno por consulta",
         RespuestaGuion::ok("OK"),
         RespuestaGuion::cortada(),
         {{c1111, {}}, {c2222, {}}, {c1111, {}}},
         [&] { EXPECT_EQ(clave(2004), QStringLiteral("1111")); },
         3},
        {"una respuesta perdida, todos en una consulta",
         RespuestaGuion::ok("OK"),
         RespuestaGuion::cortada(),
         {{c1111 + "\n" + c2222 + "\n" + c1111 + "\n", {}}},
         [&] { EXPECT_EQ(clave(2004), QStringLiteral("1111")); },
         3},
        {"sin ruta de respuestas, uno por consulta",
         RespuestaGuion::conEstado(404),
         RespuestaGuion::conEstado(404),
         {{c1111, {}}, {c2222, {}}, {c1111, {}}},
         [&] { EXPECT_EQ(clave(2004), QStringLiteral("1111")); },
         3},
        {"sin ruta de respuestas, CLEAR LOG_PC otra vez más tarde",
         RespuestaGuion::conEstado(404),
         RespuestaGuion::conEstado(404),
         {{"C:11:CLEAR LOG_PC", registroEnviado}, {"OK", {}}, {"C:11:CLEAR LOG_PC", registroEnviado}},
         [&] { EXPECT_EQ(registros.obtenerCantidadRegistros(), 0); },
         2},
        {"sin ruta de respuestas, INFO_PC dos veces en una consulta",
         RespuestaGuion::conEstado(404),
         RespuestaGuion::conEstado(404),
         {{"C:12:INFO_PC\nC:12:INFO_PC\n", {}}},
         [] {},
         2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        LibroComandos::delProceso()->olvidar();
        entorno.instalacion.ejecutarSql("DELETE FROM asiento_comando");
        entorno.instalacion.ejecutarSql("DELETE FROM registro_asistencia_local");
        entorno.instalacion.ejecutarSql("DELETE FROM empleado");
        entorno.instalacion.insertarEmpleado(2004);
        entorno.servidor.olvidarPeticiones();
        entorno.servidor.responder("/iclock/devicecmd", c.respuestas);
        entorno.servidor.encolar("/iclock/devicecmd", c.primera);
        ::testing::internal::CaptureStderr();
        for (const Consulta& consulta : c.consultas) {
            if (consulta.antes) consulta.antes();
            ronda(consulta.cuerpo);
        }
        ::testing::internal::GetCapturedStderr();
        c.comprobar();
        const QStringList respuestas = respuestasRecibidas(entorno.servidor);
        EXPECT_EQ(respuestas.size(), c.cuantas) << respuestas.join(u',').toStdString();
        for (const QString& r : respuestas) EXPECT_TRUE(r.contains(u"&Return=0&")) << r.toStdString();
    }
}

// A server that serves more than ten thousand commands on every poll and refuses every reply
// (500): each runs once, however many wait for a reply the server never takes. Served again,
// the oldest are only answered again, so what came after them (here: their employees deleted)
// stands.
TEST_F(LibroComandosPrueba, DiezMilComandosConLasRespuestasRechazadasCorrenUnaVezCadaUno) {
    constexpr int kComandos = 10050;
    constexpr int kEmpleados = 100;  // the oldest ones create employees: a second run would show
    QByteArray todos;
    QByteArray primeros;
    for (int id = 1; id <= kComandos; ++id) {
        const QByteArray linea =
            id <= kEmpleados ? comandoUsuario(id, id, "Eva") : "C:" + QByteArray::number(id) + ":CHECK_PC";
        todos += linea + '\n';
        if (id <= kEmpleados) primeros += linea + '\n';
    }
    entorno.servidor.responder("/iclock/devicecmd", RespuestaGuion::conEstado(500));
    ::testing::internal::CaptureStdout();
    entorno.servidor.encolar("/iclock/getrequest", RespuestaGuion::ok(todos));
    EXPECT_EQ(cliente.consultarComandosAEjecutar(), kComandos);
    cliente.ejecutarComandos();
    const int32_t creados = EmpleadoDAO().obtenerCantidadEmpleados();
    entorno.instalacion.ejecutarSql("DELETE FROM empleado");

    std::vector<int32_t> porEjecutar;
    std::vector<qsizetype> respuestas;
    for (int vez = 0; vez < 2; ++vez) {
        entorno.servidor.olvidarPeticiones();
        entorno.servidor.encolar("/iclock/getrequest", RespuestaGuion::ok(primeros));
        cliente.iniciarConexion();
        porEjecutar.push_back(cliente.consultarComandosAEjecutar());
        cliente.ejecutarComandos();
        respuestas.push_back(respuestasRecibidas(entorno.servidor).size());
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(creados, kEmpleados);
    EXPECT_EQ(porEjecutar, (std::vector<int32_t>{0, 0})) << "served again, they are nothing to run";
    EXPECT_EQ(respuestas, (std::vector<qsizetype>{kEmpleados, kEmpleados}))
        << "each answered again, once a round";
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 0) << "a command ran again";
}

// What the terminal knows of commands is in the database: after a restart, the commands a
// round had no time for run first, in the order served, though the server (which counts them
// done once served) never serves them again; and a command served again whose reply the
// server never got is answered, not run again over what the server sent after it.
TEST_F(LibroComandosPrueba, TrasReiniciarCorreLoQueQuedabaYNoRepiteLoQueCorrio) {
    entorno.instalacion.limitarPeticiones(1000);
    const RespuestaGuion retenida = RespuestaGuion::ok().conDemora(std::chrono::seconds(60));
    QByteArray treinta;
    for (int pin = 101; pin <= 130; ++pin) treinta += comandoUsuario(pin, pin, "Eva") + '\n';
    const struct Caso {
        const char* caso;
        QByteArray antes;                 // the round before the restart
        std::chrono::milliseconds plazo;  // its time for commands
        QByteArray despues;               // what the server serves after the restart
        std::function<void()> comprobar;
        QStringList respuestas;  // the replies after the restart
    } casos[] = {
        {"lo que una ronda dejó",
         treinta,
         std::chrono::milliseconds(100),
         "OK",
         [&] {
             std::optional<int64_t> anterior;
             for (int pin = 101; pin <= 130; ++pin) {
                 const auto e = empleado(pin);
                 ASSERT_TRUE(e->getIdEmpleado()) << "command " << pin << " never ran";
                 if (anterior) {
                     EXPECT_GT(*e->getIdEmpleado(), *anterior) << "command " << pin << " out of order";
                 }
                 anterior = e->getIdEmpleado();
             }
         },
         {}},
        {"borrar y volver a crear al empleado",
         "C:20:DATA_PC DEL_USER PIN=2002\n" + comandoUsuario(21, 2002, "Nuevo") + '\n',
         std::chrono::hours(1),
         "C:20:DATA_PC DEL_USER PIN=2002\n",
         [&] { EXPECT_EQ(empleado(2002)->getNombres(), QStringLiteral("Nuevo")); },
         {"ID=20&Return=0&CMD=DATA"}},
        {"cambiar dos veces la contraseña",
         comandoClave(20, 2003, "1111") + '\n' + comandoClave(21, 2003, "9999") + '\n',
         std::chrono::hours(1),
         comandoClave(20, 2003, "1111") + '\n',
         [&] { EXPECT_EQ(clave(2003), QStringLiteral("9999")); },
         {"ID=20&Return=0&CMD=DATA"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        reiniciar();
        entorno.instalacion.ejecutarSql("DELETE FROM asiento_comando");
        entorno.instalacion.ejecutarSql("DELETE FROM empleado");
        entorno.instalacion.insertarEmpleado(2002);
        entorno.instalacion.insertarEmpleado(2003);
        entorno.servidor.olvidarPeticiones();
        entorno.servidor.olvidarReglas();
        entorno.servidor.responder("/iclock/devicecmd", RespuestaGuion::ok("OK"));
        // The first reply: later than the round's time, or never answered at all.
        entorno.servidor.encolar("/iclock/devicecmd",
                                 c.despues == "OK" ? RespuestaGuion::ok().conDemora(c.plazo * 3) : retenida);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ronda(c.antes, PlazoComandos(c.plazo));
        entorno.servidor.cortarDemoras();

        reiniciar();
        entorno.servidor.olvidarPeticiones();
        ronda(c.despues);
        ronda("OK");
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        c.comprobar();
        if (!c.respuestas.isEmpty()) {
            EXPECT_EQ(respuestasRecibidas(entorno.servidor), c.respuestas);
        } else {
            std::vector<int> esperadas(29);
            std::iota(esperadas.begin(), esperadas.end(), 102);
            EXPECT_EQ(ComandosSinFin::respondidos(entorno.servidor), esperadas)
                << "each left one answered once";
        }
    }
}

// A command's own work counts in the round's time: the deletion of an employee with pending
// clockings sends them only while the round's time holds that sending and the command's reply
// after it; otherwise it is answered -3 at once and nothing is deleted. Served again once the
// server has taken that reply, it is a new command: it sends them, and deletes.
TEST_F(LibroComandosPrueba, ElEnvioDeLasMarcacionesDeUnBorradoCuentaEnElTiempoDeLaRonda) {
    const auto e = entorno.instalacion.insertarEmpleado(55);
    for (int i = 0; i < 5; ++i)
        entorno.instalacion.insertarRegistro(e, EntornoCliente::reloj().addSecs(-60 * i));
    const auto subidas = [&] {
        size_t n = 0;
        for (const auto& p : entorno.servidor.peticiones("POST", "/iclock/cdata"))
            if (p.parametro("table") == QStringLiteral("ATTLOG")) ++n;
        return n;
    };
    // Time for a command and its reply, each request lasting as long as that time at the most:
    // none for a sending before the reply.
    ::testing::internal::CaptureStderr();
    ronda("C:1:DATA_PC DEL_USER PIN=55\n", PlazoComandos(std::chrono::seconds(5), std::chrono::seconds(5)));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(respuestasRecibidas(entorno.servidor), QStringList{"ID=1&Return=-3&CMD=DATA"});
    EXPECT_EQ(subidas(), 0u);
    EXPECT_TRUE(empleado(55)->getIdEmpleado());
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 5);

    ronda("C:1:DATA_PC DEL_USER PIN=55\n");
    EXPECT_EQ(respuestasRecibidas(entorno.servidor),
              (QStringList{"ID=1&Return=-3&CMD=DATA", "ID=1&Return=0&CMD=DATA"}));
    EXPECT_EQ(subidas(), 1u);
    EXPECT_FALSE(empleado(55)->getIdEmpleado());
}

}  // namespace
