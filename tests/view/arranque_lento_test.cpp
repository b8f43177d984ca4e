// The start-up task against a server that answers every request late, just inside the
// request time-out.

#include "MilesDeFilas.h"
#include "SincronizacionPrueba.h"

#include <QElapsedTimer>

namespace {

using namespace std::chrono_literals;

// Every request answered 4.9 s late: the running screens come within 20 s of the first
// handshake whatever the server serves, also a deletion of an employee whose clockings the
// server refuses ("ERROR"), which would have its own sending of them to do, and a backlog of
// many bodies. What the start-up does not reach waits for the periodic rounds.
TEST_F(Sincronizacion, ConCadaPeticionCasiFueraDeTiempoElArranqueAbreLasPantallasAntesDe20s) {
    constexpr auto kDemora = 4900ms;
    instalacion->limitarPeticiones(6000);
    Espera::fijarEscalaPorDefecto(1.0);
    const struct Caso {
        const char* caso;
        QByteArray comandos;
        bool registrosPendientes;
        int cola;  // records of other employees pending, only the pending send carries them
    } casos[] = {
        {"dos comandos", "C:1:CHECK_PC\nC:2:CHECK_PC\n", false, 0},
        {"el borrado de un empleado con marcaciones pendientes", "C:3:DATA_PC DEL_USER PIN=55\n", true, 0},
        {"una cola de 20.000 marcaciones", "C:4:CHECK_PC\n", false, 20000},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        LibroComandos::delProceso()->olvidar();
        instalacion->ejecutarSql("DELETE FROM asiento_comando");
        instalacion->ejecutarSql("DELETE FROM registro_asistencia_local");
        instalacion->ejecutarSql("DELETE FROM empleado");
        const auto empleado = instalacion->insertarEmpleado(55);
        if (c.registrosPendientes) {
            // Clocked long before the server's stamps: only the pending send carries them.
            for (int i = 0; i < 100; ++i)
                instalacion->insertarRegistro(empleado, horaServidor().addDays(-3).addSecs(60 * i), 100 + i);
        }
        if (c.cola > 0) MilesDeFilas::insertar(*instalacion, MilesDeFilas::Seccion::Registros, c.cola);
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"), handshake().conDemora(kDemora));
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"),
                           RespuestaGuion::ok("ERROR: no aceptado").conDemora(kDemora));
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok(c.comandos).conDemora(kDemora));
        servidor.responder(QStringLiteral("/iclock/devicecmd"), RespuestaGuion::ok("OK").conDemora(kDemora));

        EnlaceClienteConexion arranque(EnlaceClienteConexion::TrasSinRespuesta::Terminar);
        TareaConexionInicial::Estado estado;
        VistaArranque vista;
        Espera espera;
        TareaConexionInicial tarea(arranque, dao, estado, vista, espera);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        QElapsedTimer reloj;
        reloj.start();
        std::thread hilo([&] { tarea.ejecutar(); });
        const bool pantallas = esperar([&] { return vista.pantallas > 0; }, 60000);
        const qint64 ms = reloj.elapsed();
        espera.detener();
        servidor.cortarDemoras();
        hilo.join();
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();

        ASSERT_TRUE(pantallas) << "start-up never reached the running screens";
        EXPECT_LT(ms, 20000) << "the running screens " << ms << " ms after the first handshake";
        EXPECT_EQ(vista.alertasBD.load(), 0);
        EXPECT_TRUE(EmpleadoDAO().obtenerEmpleadoPorCodigo(55)->getIdEmpleado())
            << "an employee whose clockings the server lacks was deleted";
        EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(),
                  (c.registrosPendientes ? 100 : 0) + c.cola);
    }
}

}  // namespace
