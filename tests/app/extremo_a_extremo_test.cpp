// The real program from start-up to a fingerprint clocking, in its own temporary installation,
// against a scripted attendance server, with presses put on the simulated reader.
#include "TerminalConServidor.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"

#include <QRegularExpression>

namespace {

class ExtremoAExtremo : public TerminalConServidor {};

// Starts with no employee inserted by the test: both the employee and the fingerprint have to come
// from the queued commands for the later press to be identified.
TEST_F(ExtremoAExtremo, LosComandosDelServidorDanDeAltaAlEmpleadoYSuHuellaLoMarca) {
    // The template comes from a press of the finger on the simulated reader.
    const QByteArray plantilla = plantillaDe(QStringLiteral("ana-indice-derecho"),
                                             QDir(carpeta.path()).filePath(QStringLiteral("enrolamiento")));
    ASSERT_FALSE(plantilla.isEmpty());
    instalar(bibliotecaLector());
    // Queued before the program starts, since it asks for commands during start-up. A newline
    // separates the two commands and tabs separate their fields; the employee comes first because
    // the fingerprint refers to PIN 7. Size counts the raw bytes, not the base64 text: a template
    // of 512 bytes travels as 684 characters.
    servidor.encolar(
        QStringLiteral("/iclock/getrequest"),
        RespuestaGuion::ok("C:101:DATA_PC USER PIN=7\tNombre=ana\tApellido=rojas\tPri=0\tPasswd=\t"
                           "UsePasswd=0\tRut=11111111-1\tIsRut=1\tDesk=1\n"
                           "C:102:DATA_PC FP PIN=7\tFID=6\tSize=" +
                           QByteArray::number(plantilla.size()) + "\tValid=1\tTMP=" + plantilla.toBase64()));

    arrancar(QString());
    // Start-up ends with the second handshake; then the clocking screen opens the reader.
    ASSERT_TRUE(esperarHasta([&] { return handshakes() >= 2; }, 60000)) << proceso.readAll().toStdString();
    // One reply for each command, 101 and 102, is in by the end of start-up.
    EXPECT_EQ(servidor.peticiones(QStringLiteral("/iclock/devicecmd")).size(), 2u);
    // The result is kept and asserted after terminar, so that the program is closed in order and
    // its console text can explain a failure.
    const bool marcado = marcarConLaHerramienta(QStringLiteral("ana-indice-derecho"));
    const Ejecucion e = terminar();
    ASSERT_TRUE(marcado) << e.consola.toStdString();

    // The server received the clocking: code, the terminal's clock (the server's time, which
    // the header has advanced since start-up) and the automatic type "Entrada".
    static const QRegularExpression linea(QStringLiteral("^7\\t2024-03-05 10:0(\\d):(\\d\\d)\\t0\\t1\\s*$"));
    // value(0) gives an empty string when nothing arrived, so the match fails with a message
    // instead of reading past the list. The pattern takes minutes 10:00 to 10:09, as in "7",
    // "2024-03-05 10:01:23", "0", "1" separated by tabs.
    const QString recibida = lineasAsistencia().value(0);
    EXPECT_TRUE(linea.match(recibida).hasMatch()) << recibida.toStdString();
    // The loop would pass with no replies at all; the count checked above rules that out.
    for (const auto& p : servidor.peticiones(QStringLiteral("/iclock/devicecmd")))
        EXPECT_TRUE(p.texto().contains(QLatin1String("Return=0"))) << p.texto().toStdString();

    // An exit code means something only after a normal exit, so the two are checked together.
    EXPECT_EQ(e.estado, QProcess::NormalExit);
    EXPECT_EQ(e.codigo, 0) << e.consola.toStdString();
    EXPECT_TRUE(e.dialogos.isEmpty()) << e.consola.toStdString();

    // What the program left in its database.
    const auto empleado = EmpleadoDAO().obtenerEmpleadoPorCodigo(7);
    // The database is read after terminar, when the program can no longer change it.
    ASSERT_TRUE(empleado && empleado->getIdEmpleado());
    // The server sent no Mayus option, so the session's upper case stays.
    EXPECT_EQ(empleado->getNombres(), QStringLiteral("ANA"));
    const auto huellas = HuellaDigitalDAO().obtenerHuellasDeEmpleado(empleado);
    ASSERT_TRUE(huellas);
    EXPECT_EQ(huellas->size(), 1);
    const auto registros = RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocal();
    // The size is asserted, not just expected, because first() needs a list that is not empty.
    ASSERT_EQ(registros.size(), 1);
    EXPECT_FALSE(registros.first()->isPendiente()) << "sent at once";
}

// Each of the three moments gets a different finger, so the code in the clocking tells which press
// was taken: BETO before the program starts, CARLA during start-up and ANA on the clocking screen.
TEST_F(ExtremoAExtremo, SoloLaPulsacionEnLaPantallaDeMarcacionSeVuelveMarcacion) {
    // Three employees, each with a fingerprint enrolled elsewhere.
    const QString enrolamiento = QDir(carpeta.path()).filePath(QStringLiteral("enrolamiento"));
    const QByteArray ana = plantillaDe(QStringLiteral("ana-indice"), enrolamiento);
    const QByteArray beto = plantillaDe(QStringLiteral("beto-pulgar"), enrolamiento);
    const QByteArray carla = plantillaDe(QStringLiteral("carla-anular"), enrolamiento);
    ASSERT_FALSE(ana.isEmpty() || beto.isEmpty() || carla.isEmpty());
    // The first handshake waits until the test lets it go, well inside the terminal's time-out.
    instalar(bibliotecaLector(), {{QStringLiteral("server/timeoutMs"), QStringLiteral("120000")}});
    // The rows go in after instalar has created the installation and before the program starts.
    // The templates come from the same finger names pressed later, so BETO or CARLA would be
    // recognised if their presses were read.
    instalacion->insertarHuella(instalacion->insertarEmpleado(7, QStringLiteral("ANA")), 0, ana);
    instalacion->insertarHuella(instalacion->insertarEmpleado(8, QStringLiteral("BETO")), 0, beto);
    instalacion->insertarHuella(instalacion->insertarEmpleado(9, QStringLiteral("CARLA")), 0, carla);
    // The delay of 100 s is below the 120000 ms set above, so the terminal keeps waiting instead
    // of giving up. Only this first handshake is held back; the next one gets the answer from
    // SetUp.
    servidor.encolar(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
                     RespuestaGuion::ok("GET OPTION FROM: TERMINAL-E2E\nATTLOGStamp=0\nOPERLOGStamp=0\n"
                                        "Delay=60\nTimeZone=0\n")
                         .conFecha(ServidorAsistenciaPrueba::fechaHttp(kHoraServidor))
                         .conDemora(std::chrono::seconds(100)));

    // Before the program starts.
    pulsar(carpetaSpool, QStringLiteral("beto-pulgar"));
    arrancar(QString());
    // The program runs, its reader closed: the clocking screen is not open yet.
    ASSERT_TRUE(esperarHasta([&] { return handshakes() >= 1; }, 60000)) << proceso.readAll().toStdString();
    pulsar(carpetaSpool, QStringLiteral("carla-anular"));
    // Released only once CARLA's press is in the spool. The other way round, the clocking screen
    // could open first and take that press as a valid one.
    servidor.soltarDemoras();
    ASSERT_TRUE(esperarHasta([&] { return handshakes() >= 2; }, 60000)) << proceso.readAll().toStdString();
    // On the clocking screen.
    const bool marcado = marcarConLaHerramienta(QStringLiteral("ana-indice"));
    const Ejecucion e = terminar();
    ASSERT_TRUE(marcado) << e.consola.toStdString();

    const QStringList lineas = lineasAsistencia();
    // Exactly one line means that neither earlier press was sent. The tab in the next check keeps
    // a code such as 70 from passing for 7.
    ASSERT_EQ(lineas.size(), 1) << lineas.join(u'|').toStdString();
    EXPECT_TRUE(lineas.first().startsWith(QStringLiteral("7\t"))) << lineas.first().toStdString();
    // The local table is checked too, since a clocking recorded but never sent would not show at
    // the server.
    const auto registros = RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocal();
    ASSERT_EQ(registros.size(), 1);
    ASSERT_TRUE(registros.first()->getEmpleado());
    EXPECT_EQ(registros.first()->getEmpleado()->getCodigo(), 7);
    EXPECT_EQ(e.codigo, 0) << e.consola.toStdString();
}

// The second terminal shares the first one's installation folder, and the first must be past
// start-up before the second is launched.
TEST_F(ExtremoAExtremo, UnaSegundaTerminalEnLaInstalacionTerminaConSuAvisoYLaPrimeraSigue) {
    const QByteArray ana = plantillaDe(QStringLiteral("ana-indice"),
                                       QDir(carpeta.path()).filePath(QStringLiteral("enrolamiento")));
    ASSERT_FALSE(ana.isEmpty());
    instalar(bibliotecaLector());
    instalacion->insertarHuella(instalacion->insertarEmpleado(7, QStringLiteral("ANA")), 0, ana);
    arrancar(QString());
    ASSERT_TRUE(esperarHasta([&] { return handshakes() >= 2; }, 60000)) << proceso.readAll().toStdString();
    // The count covers both terminals, so the comparison further down also needs the first to send
    // nothing while the second runs.
    const size_t peticionesAntes = servidor.peticiones().size();

    QProcess segunda;
    // A report of its own keeps this dialog out of the first terminal's list, which must end up
    // empty.
    const QString informeSegunda = QDir(carpeta.path()).filePath(QStringLiteral("informe-segunda.jsonl"));
    // The file that asks for closing does not exist yet, so the second terminal has to end through
    // its own dialog, answered with "Aceptar".
    arrancar(QStringLiteral("Aceptar"), segunda, informeSegunda);
    const bool termino = segunda.waitForFinished(30000);
    if (!termino) segunda.kill();
    // Collects the process after a kill; if it had already ended, this returns at once and changes
    // nothing.
    segunda.waitForFinished(5000);
    const QString consola = QString::fromUtf8(segunda.readAll());
    EXPECT_TRUE(termino) << consola.toStdString();
    EXPECT_EQ(segunda.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(segunda.exitCode(), 2) << "the status of \"Terminal en ejecución\"";
    EXPECT_TRUE(consola.contains(QStringLiteral("Ya hay una terminal en ejecución en esta carpeta: ") +
                                 QDir(instalacion->ruta()).absolutePath()))
        << consola.toStdString();
    // The second terminal has to stop because of the first one, not over a database problem.
    EXPECT_FALSE(consola.contains(QStringLiteral("base de datos"))) << consola.toStdString();
    const QList<QJsonObject> dialogos = dialogosDe(informeSegunda);
    ASSERT_EQ(dialogos.size(), 1) << consola.toStdString();
    EXPECT_EQ(dialogos.first()[QStringLiteral("titulo")].toString(), QStringLiteral("Terminal en ejecución"));
    EXPECT_TRUE(dialogos.first()[QStringLiteral("cabecera")].toString().endsWith(
        QStringLiteral("El programa debe cerrarse.")));
    EXPECT_EQ(servidor.peticiones().size(), peticionesAntes) << "the second terminal spoke to the server";

    // The first one goes on reading its reader.
    EXPECT_EQ(proceso.state(), QProcess::Running);
    // Still being alive is not enough: a full clocking shows that the second terminal did not take
    // over the reader or the database.
    const bool marcado = marcarConLaHerramienta(QStringLiteral("ana-indice"));
    const Ejecucion e = terminar();
    EXPECT_TRUE(marcado) << e.consola.toStdString();
    EXPECT_EQ(e.codigo, 0) << e.consola.toStdString();
    EXPECT_TRUE(e.dialogos.isEmpty()) << e.consola.toStdString();
}

TEST_F(ExtremoAExtremo, SinLaBibliotecaDelLectorErrorDeInstalacionAntesDeCualquierPeticion) {
    instalar(QDir(carpeta.path()).filePath(QStringLiteral("no-existe/libfpreader.so")));
    arrancar(QStringLiteral("Salir"));
    // The wait comes before terminar, which would create the file that asks for closing; this way
    // the exit is due to the dialog's "Salir".
    ASSERT_TRUE(proceso.waitForFinished(30000));
    // The process has already ended, so this only gathers its status, console text and dialogs.
    const Ejecucion e = terminar();
    EXPECT_EQ(e.estado, QProcess::NormalExit);
    EXPECT_EQ(e.codigo, 4) << "the status of \"Error de instalación\"";
    ASSERT_EQ(e.dialogos.size(), 1) << e.consola.toStdString();
    EXPECT_EQ(e.dialogos.first()[QStringLiteral("titulo")].toString(),
              QStringLiteral("Error de instalación"));
    // Not even a handshake may go out, so the library has to be checked before the first contact
    // with the server.
    EXPECT_TRUE(servidor.peticiones().empty());
}

}  // namespace
