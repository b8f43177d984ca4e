// The server's commands run by a terminal that is killed at any moment and started again: in
// a process of its own (this program run again with one test), against a server in this one.

#include "ColaComandos.h"
#include "ComandosPrueba.h"
#include "bean/EmpleadoDAO.h"
#include "util/BaseDatosUtil.h"
#include "util/SessionFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

constexpr const char* kHijo = "COMANDOS_INTERRUMPIDOS_HIJO";

QByteArray usuario(int pin, const QByteArray& nombre) {
    return "DATA_PC USER PIN=" + QByteArray::number(pin) + "\tNombre=" + nombre +
           "\tApellido=Paz\tPri=0\tPasswd=\tUsePasswd=0\tRut=\tIsRut=0\tDesk=1";
}

// What the database says, read anew.
struct Estado {
    std::map<int, QString> nombres;  // employee code -> given names, in lower case
    std::map<int, int> empleados;    // employee code -> rows
    std::map<int, bool> ejecutados;  // command id -> recorded as run
};

Estado leer() {
    BaseDatosUtil::reiniciar();
    Estado e;
    Session s = BaseDatosUtil::getSessionFactory()->openSession();
    s.begin();
    Statement empleados = s.prepare("SELECT codigo, nombres FROM empleado");
    while (empleados.step()) {
        const int codigo = static_cast<int>(empleados.int64(0));
        e.nombres[codigo] = empleados.optText(1).value_or(QString()).toLower();
        ++e.empleados[codigo];
    }
    Statement asientos = s.prepare("SELECT id_comando FROM asiento_comando WHERE ejecutado = 1");
    while (asientos.step()) e.ejecutados[static_cast<int>(asientos.int64(0))] = true;
    return e;
}

// Each employee k gets two commands, in this order: "Uno" (id 2k-1) creates it, and the server
// never takes its reply, so it serves it for ever; "Dos" (id 2k) renames it, its reply taken a
// little later. Killed at a random moment, and started again eight times, then to the end: after
// each kill every change has its record (or the server took its reply) and every record its
// change; at the end each employee is "Dos", once, every "Dos" answered once: no "Uno" ran again.
TEST(ComandosInterrumpidos, UnTerminalMatadoEnCualquierMomentoNoDejaCambiosSinAsientoNiRepiteComandos) {
    constexpr int kEmpleados = 30;
    EntornoCliente entorno;
    ColaComandos cola(entorno.servidor);
    for (int k = 1; k <= kEmpleados; ++k) {
        cola.encolar(2 * k - 1, usuario(k, "Uno"), RespuestaGuion::conEstado(500));
        cola.encolar(2 * k, usuario(k, "Dos"), RespuestaGuion::ok("OK").conDemora(std::chrono::milliseconds(15)));
    }
    const auto respuestas = [&] {
        int n = 0;
        for (int id = 1; id <= 2 * kEmpleados; ++id) n += cola.respuestas(id);
        return n;
    };
    const auto iniciar = [&](QProcess& hijo) {
        QProcessEnvironment entornoHijo = QProcessEnvironment::systemEnvironment();
        entornoHijo.insert(QString::fromLatin1(kHijo), QStringLiteral("1"));
        hijo.setProcessEnvironment(entornoHijo);
        hijo.setWorkingDirectory(entorno.instalacion.ruta());
        hijo.setProcessChannelMode(QProcess::MergedChannels);
        hijo.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=ComandosInterrumpidosHijo.*")});
        return hijo.waitForStarted(10000);
    };

    constexpr int kVeces = 9;
    for (int vez = 0; vez < kVeces; ++vez) {
        SCOPED_TRACE(vez);
        const bool ultima = vez == kVeces - 1;
        const int hasta = respuestas() + 1 + QRandomGenerator::global()->bounded(2 * kEmpleados / 3);
        // A little after that reply arrives: waiting for its answer, writing, or between.
        const int luego = QRandomGenerator::global()->bounded(40);
        QProcess hijo;
        ASSERT_TRUE(iniciar(hijo));
        if (ultima) {
            ASSERT_TRUE(hijo.waitForFinished(60000)) << "the terminal never finished";
            ASSERT_EQ(hijo.exitCode(), 0) << hijo.readAll().toStdString();
        } else {
            // Killed as it reaches that reply, or when it has ended by itself.
            esperarHasta([&] { return respuestas() >= hasta || hijo.state() == QProcess::NotRunning; }, 60000);
            QThread::msleep(luego);
            hijo.kill();
            ASSERT_TRUE(hijo.waitForFinished(10000));
        }

        const Estado e = leer();
        for (int k = 1; k <= kEmpleados; ++k) {
            SCOPED_TRACE(k);
            const auto nombre = e.nombres.find(k);
            const bool uno = e.ejecutados.count(2 * k - 1) > 0;
            const bool dos = e.ejecutados.count(2 * k) > 0;
            EXPECT_LE(e.empleados.count(k) ? e.empleados.at(k) : 0, 1) << "a code stored twice";
            if (nombre == e.nombres.end()) {
                EXPECT_FALSE(uno || dos) << "a record without its change";
                continue;
            }
            EXPECT_TRUE(uno) << "a change without its record";
            if (nombre->second == QLatin1String("dos")) {
                EXPECT_TRUE(dos || cola.respuestas(2 * k) > 0) << "a change without its record";
            } else {
                EXPECT_FALSE(dos) << "a record without its change, or a command run again";
            }
            if (ultima) {
                EXPECT_EQ(nombre->second, QStringLiteral("dos")) << "a command ran again";
                EXPECT_EQ(cola.respuestas(2 * k), 1) << "answered other than once";
            }
        }
        if (ultima) {
            EXPECT_EQ(e.nombres.size(), static_cast<size_t>(kEmpleados));
        }
    }
}

// The terminal's side, in a process of its own started by the test above: it polls and runs
// the server's commands until none are left to run.
TEST(ComandosInterrumpidosHijo, EjecutaHastaQueNoQuedenComandos) {
    if (!qEnvironmentVariableIsSet(kHijo)) GTEST_SKIP() << "started by ComandosInterrumpidos";
    ClienteConexion cliente;
    for (int ciclo = 0; ciclo < 100; ++ciclo) {
        const int32_t porEjecutar = cliente.consultarComandosAEjecutar();
        cliente.ejecutarComandos();
        if (porEjecutar == 0) return;
    }
    FAIL() << "the commands never ran out";
}

}  // namespace
