// The server screen's command run against a server that keeps its commands queued until it
// takes their replies: beside a periodic round, and against a server that answers late.

#include "ColaComandos.h"
#include "HiloFondo.h"
#include "SincronizacionPrueba.h"
#include "conexionservidor/InfoServidorOverviewController.h"
#include "util/BaseDatosUtil.h"
#include "util/SessionFactory.h"

#include <QElapsedTimer>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;

class PantallaServidor : public Sincronizacion {
protected:
    void TearDown() override {
        pantalla.reset();
        EXPECT_TRUE(HiloFondo::esperarTodos(30s));
        Sincronizacion::TearDown();
    }
    void abrirPantalla() {
        pantalla = std::make_unique<InfoServidorOverviewController>();
        pantalla->show();
    }
    QPushButton* boton(const char* nombre) const {
        return pantalla->findChild<QPushButton*>(QString::fromLatin1(nombre));
    }
    // The busy pane gone and every button enabled again.
    bool libre() const {
        return !pantalla->findChild<QWidget*>(QStringLiteral("paneAvisoSincro"))->isVisible() &&
               boton("volver")->isEnabled() && boton("consultarComandos")->isEnabled();
    }
    static int filas(const QByteArray& sql) {
        Session s = BaseDatosUtil::getSessionFactory()->openSession();
        Statement st = s.prepare(sql.constData());
        return st.step() ? static_cast<int>(st.int64(0)) : -1;
    }
    static QByteArray usuario(int pin, const QByteArray& nombre, const QByteArray& clave = {}) {
        return "DATA_PC USER PIN=" + QByteArray::number(pin) + "\tNombre=" + nombre +
               "\tApellido=Paz\tPri=0\tPasswd=" + clave + "\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1";
    }

    std::unique_ptr<InfoServidorOverviewController> pantalla;
};

// "Consultar comandos a ejecutar" pressed while a periodic round runs the commands: each
// serving runs once, whichever client polled it, so the last command stands and no code is
// stored twice. The screen's poll is asked for while the round waits for a reply and arrives
// after the command the server queued next has run: a list fetched before a reply was taken
// still holds that command, which ran already.
TEST_F(PantallaServidor, DuranteUnaRondaCadaServicioCorreUnaVezYElUltimoComandoQueda) {
    const RespuestaGuion lenta = RespuestaGuion::ok("OK").conDemora(1500ms);
    const struct Caso {
        const char* caso;
        std::function<void(ColaComandos&)> cola;
        int ultimo;                                 // the last command's id
        std::function<bool(ColaComandos&)> pulsar;  // when the button is pressed
        std::function<void()> comprobar;
    } casos[] = {
        {"una contraseña y luego otra",
         [&](ColaComandos& c) {
             c.encolar(1, "CHECK_PC");
             c.encolar(2, usuario(2003, "Eva", "1111"), lenta);
             c.encolarTras(2, 3, usuario(2003, "Eva", "2222"));
         },
         3,
         [](ColaComandos& c) { return c.respuestas(2) > 0; },
         [] {
             EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(2003)->getClaveRegistro(),
                       QStringLiteral("2222"));
         }},
        {"borrar y volver a crear al empleado",
         [&](ColaComandos& c) {
             c.encolar(1, "DATA_PC DEL_USER PIN=2002", lenta);
             c.encolarTras(1, 2, usuario(2002, "Nuevo"));
         },
         2,
         [](ColaComandos& c) { return c.respuestas(1) > 0; },
         [] { EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(2002)->getNombres(), QStringLiteral("Nuevo")); }},
        {"doscientos empleados nuevos",
         [&](ColaComandos& c) {
             for (int id = 1; id <= 200; ++id)
                 c.encolar(id, usuario(5000 + id, "Eva"), RespuestaGuion::ok("OK").conDemora(20ms));
         },
         200,
         [](ColaComandos& c) {
             int n = 0;
             for (int id = 1; id <= 200; ++id) n += c.respuestas(id);
             return n >= 20;
         },
         [] { EXPECT_EQ(filas("SELECT count(*) FROM empleado WHERE codigo > 5000"), 200); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        LibroComandos::delProceso()->olvidar();
        instalacion->ejecutarSql("DELETE FROM asiento_comando");
        instalacion->ejecutarSql("DELETE FROM empleado");
        instalacion->insertarEmpleado(2002);
        instalacion->insertarEmpleado(2003);
        servidor.olvidarReglas();
        servidor.olvidarPeticiones();
        ColaComandos cola(servidor);
        c.cola(cola);
        abrirPantalla();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        iniciar();
        const bool enRonda = esperar([&] { return c.pulsar(cola); }, 20000);
        // The next poll, the screen's, is answered after the reply the round waits for.
        cola.demorarSiguienteConsulta(2500ms);
        QTest::mouseClick(boton("consultarComandos"), Qt::LeftButton);
        const bool pulsada = esperar([&] { return !libre(); }, 5000);
        const bool terminada = esperar([&] { return libre(); }, 30000);
        const bool vacia = esperar([&] { return cola.vacia(); }, 30000);
        // One more round after the queue emptied: nothing it holds runs again.
        const size_t consultas = servidor.peticiones(QStringLiteral("/iclock/getrequest")).size();
        const bool otraRonda = esperar(
            [&] { return servidor.peticiones(QStringLiteral("/iclock/getrequest")).size() > consultas + 1; }, 30000);
        sincronizacion.reset();
        pantalla.reset();
        ASSERT_TRUE(HiloFondo::esperarTodos(30s));
        servidor.cortarDemoras();
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();

        ASSERT_TRUE(enRonda) << "the round never got that far";
        EXPECT_TRUE(pulsada && terminada) << "the screen's run did not come and go";
        EXPECT_TRUE(vacia && otraRonda) << "the server still waits for replies";
        c.comprobar();
        EXPECT_EQ(filas("SELECT count(*) FROM empleado"), filas("SELECT count(DISTINCT codigo) FROM empleado"))
            << "a code stored twice";
        for (int id = 1; id <= c.ultimo; ++id) EXPECT_EQ(cola.respuestas(id), 1) << "command " << id;
        EXPECT_EQ(alertas, 0);
    }
}

// The screen's run has the time of a periodic round: a server that answers every reply late
// (inside the time-out) does not keep the busy pane, and "< Volver" with it, for all of its
// commands. What the press did not reach waits, in the database, for the next round.
TEST_F(PantallaServidor, LaConsultaDeLaPantallaTieneElTiempoDeUnaRonda) {
    constexpr int kComandos = 30;
    instalacion->limitarPeticiones(2000);
    ColaComandos cola(servidor);
    for (int id = 1; id <= kComandos; ++id) cola.encolar(id, "CHECK_PC", RespuestaGuion::ok("OK").conDemora(900ms));
    abrirPantalla();
    ::testing::internal::CaptureStdout();
    QElapsedTimer reloj;
    reloj.start();
    QTest::mouseClick(boton("consultarComandos"), Qt::LeftButton);
    const bool pulsada = esperar([&] { return !libre(); }, 5000);
    const bool terminada = esperar([&] { return libre(); }, 60000);
    const qint64 ms = reloj.elapsed();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(pulsada && terminada);
    const auto tiempo = TiemposSincronizacion{}.comandos + 3 * 2000ms;
    EXPECT_LT(ms, tiempo.count()) << "busy for " << ms << " ms";
    EXPECT_GT(filas("SELECT count(*) FROM asiento_comando WHERE ejecutado = 0"), 0) << "one press ran them all";
}

}  // namespace
