// The periodic synchronisation against a server that fails upload bodies by chance or by their
// size: everything arrives, with about the requests that whole bodies would take.

#include "SincronizacionPrueba.h"

#include <cmath>

namespace {

using MilesDeFilas::Seccion;
constexpr Seccion kSecciones[] = {Seccion::Empleados, Seccion::Huellas, Seccion::Registros};

// 2,000 employees, 2,000 fingerprints and 10,000 records over `parte`, all pending, and
// nothing else.
void llenar(InstalacionTemporal& instalacion, int parte) {
    instalacion.ejecutarSql("DELETE FROM huella_digital");
    instalacion.ejecutarSql("DELETE FROM registro_asistencia_local");
    instalacion.ejecutarSql("DELETE FROM empleado");
    MilesDeFilas::insertar(instalacion, Seccion::Empleados, 2000 / parte);
    MilesDeFilas::insertar(instalacion, Seccion::Huellas, 2000 / parte);
    MilesDeFilas::insertar(instalacion, Seccion::Registros, 10000 / parte);
}

qsizetype pendientes() {
    qsizetype n = 0;
    for (const Seccion s : kSecciones) n += MilesDeFilas::lineasPendientes(s).size();
    return n;
}

// The bodies of fewer than `limite` characters that the pending rows fill, section by section.
int cuerpos(qsizetype limite) {
    int n = 0;
    for (const Seccion s : kSecciones)
        n += TraficoPrueba::cuerposEnteros(MilesDeFilas::lineasPendientes(s), limite);
    return n;
}

// The requests that whole bodies of fewer than `limite` characters take when each one fails at
// random with probability 1/2 and is sent again by the next round: every body goes twice and
// each failure is followed by a handshake (3 requests a body), and the rounds until the last one
// gets through, about log2(bodies) + 2 of them, cost a handshake, a poll and a closing handshake.
int enteros(int cuerpos) {
    return 3 * cuerpos + 3 * (static_cast<int>(std::ceil(std::log2(cuerpos))) + 2);
}

}  // namespace

TEST_F(Sincronizacion, UnServidorQueFallaCuerposAlAzarOPorSuTamanoLoRecibeTodo) {
    using namespace TraficoPrueba;
    const struct {
        const char* caso;
        int parte;  // of the rows of the figures: the size cases need fewer to show it
        std::function<void(ServidorAsistenciaPrueba&)> fallar;
        // Requests at most: the whole bodies a healthy server takes, counted as above, twice.
        std::function<int()> limite;
    } casos[] = {
        {"la mitad de los cuerpos cerrados al azar, semilla 7", 1,
         [](ServidorAsistenciaPrueba& s) { fallarSubidasAlAzar(s, 0.5, 7, RespuestaGuion::cortada()); },
         [] { return 2 * enteros(cuerpos(ClienteConexion::kLimiteCuerpo)); }},
        {"la mitad de los cuerpos cerrados al azar, semilla 2", 1,
         [](ServidorAsistenciaPrueba& s) { fallarSubidasAlAzar(s, 0.5, 2, RespuestaGuion::cortada()); },
         [] { return 2 * enteros(cuerpos(ClienteConexion::kLimiteCuerpo)); }},
        {"413 a los cuerpos de más de 20.000 bytes", 4,
         [](ServidorAsistenciaPrueba& s) {
             fallarSubidasMayoresQue(s, 20000, RespuestaGuion::conEstado(413, "Payload Too Large"));
         },
         [] { return 2 * enteros(cuerpos(20000)); }},
        {"cerrados los cuerpos de más de 20.000 bytes", 4,
         [](ServidorAsistenciaPrueba& s) { fallarSubidasMayoresQue(s, 20000, RespuestaGuion::cortada()); },
         [] { return 2 * enteros(cuerpos(20000)); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        llenar(*instalacion, c.parte);
        const int limite = c.limite();
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        c.fallar(servidor);
        // What is pending is read again once a round has polled.
        const auto rondas = [&] { return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size(); };
        size_t leidas = 0;
        qsizetype quedan = pendientes();
        const auto todo = [&] {
            if (rondas() != leidas) {
                leidas = rondas();
                quedan = pendientes();
            }
            return quedan == 0 || !sincronizacion->enCurso();
        };
        // A terminal of its own for each case: what one learnt of its server is no business of
        // the next.
        EnlaceClienteConexion propio;
        sincronizacion = std::make_unique<SincronizacionPeriodica>(propio, dao, [this] { ++alertas; });
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        sincronizacion->iniciar();
        const bool recibido = esperar(todo, 120000);
        sincronizacion.reset();
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        const auto p = servidor.peticiones();
        EXPECT_TRUE(recibido) << quedan << " rows still pending after " << leidas << " rounds";
        EXPECT_LE(p.size(), size_t(limite)) << leidas << " rounds: " << letras(p).toStdString();
        EXPECT_EQ(alertas, 0);
    }
}
