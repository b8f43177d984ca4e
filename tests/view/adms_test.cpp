/*
 * Drives the ADMS settings screen through a whole save: field checks, confirmation, a connection
 * test against a scripted server, and the alert with the result. A typical test opens the screen,
 * types an address and port, lines up the answers to the dialogs and clicks save, then waits for
 * the background work to end before it checks anything. The tests expect the address to be stored
 * only after an uncancelled reply of 200. To prove that nothing changed, they compare the stored
 * rows, and in one case the session too, with a copy taken beforehand.
 */
#include "HiloFondo.h"
#include "PantallaConfiguracionPrueba.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/AdmsDAO.h"
#include "bean/SystemDataDAO.h"
#include "configuracion/AdmsOverviewController.h"
#include "configuracion/DialogoProbandoConexion.h"
#include "util/SystemUtils.h"
#include "util/VariablesSesion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {

const QString kIntente = QStringLiteral("Por favor intente nuevamente");
const QString kConfirmar = QStringLiteral("Está seguro que desea modificar la información?");

// One stored address and port held as plain values, so that whole lists of rows can be compared
// with one EXPECT_EQ. An empty puerto means the row has no port, which is different from port 0.
struct Fila {
    QString direccion;
    std::optional<int64_t> puerto;
    bool operator==(const Fila&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fila& f) {
    return os << '"' << f.direccion.toStdString() << "\":" << (f.puerto ? std::to_string(*f.puerto) : "null");
}

// What a handshake may change in the settings row and in the session.
struct Ajustes {
    std::optional<int64_t> stamp, opStamp;
    std::optional<int32_t> delay, timeZone;
    bool usaMayus = false;
    std::optional<int64_t> sesionStamp, sesionOpStamp;
    int32_t sesionDelay = 0, sesionTimeZone = 0;
    bool sesionMayus = false, offline = false;
    std::optional<QDateTime> servidor, reloj;
    bool operator==(const Ajustes&) const = default;

    // Copies the settings row and the session singleton at the moment of the call. With no
    // settings row, the row fields keep their defaults, so two snapshots taken without one still
    // compare equal in that half.
    static Ajustes actuales() {
        Ajustes a;
        if (const auto f = SystemDataDAO().obtenerSystemData()) {
            a.stamp = f->getStamp();
            a.opStamp = f->getOpStamp();
            a.delay = f->getDelay();
            a.timeZone = f->getTimeZone();
            a.usaMayus = f->isUsaMayus();
        }
        const VariablesSesion& s = VariablesSesion::getInstance();
        a.sesionStamp = s.getStamp();
        a.sesionOpStamp = s.getOpStamp();
        a.sesionDelay = s.getDelay();
        a.sesionTimeZone = s.getTimeZoneMinute();
        a.sesionMayus = s.isUsaMayus();
        a.offline = s.isOffline();
        a.servidor = s.getFechaHoraServidor();
        a.reloj = s.getFechaHoraReloj();
        return a;
    }
};

std::ostream& operator<<(std::ostream& os, const Ajustes& a) {
    // Writes an empty optional as null so that it can't be mistaken for 0. A row filled by the
    // scripted handshake starts as "fila 900/950/7/-180/1".
    auto n = [](const auto& v) { return v ? std::to_string(*v) : std::string("null"); };
    return os << "fila " << n(a.stamp) << '/' << n(a.opStamp) << '/' << n(a.delay) << '/' << n(a.timeZone)
              << '/' << a.usaMayus << " sesión " << n(a.sesionStamp) << '/' << n(a.sesionOpStamp) << '/'
              << a.sesionDelay << '/' << a.sesionTimeZone << '/' << a.sesionMayus << " offline " << a.offline
              << " reloj " << (a.servidor ? a.servidor->toString(Qt::ISODate).toStdString() : "null");
}

// Reads the table through the DAO in the order it returns. A missing address becomes an empty
// string, and the result is an empty list both when the DAO returns no list and when the list has
// no rows.
QList<Fila> filasGuardadas() {
    QList<Fila> r;
    if (const auto lista = AdmsDAO().obtenerListaAdms()) {
        for (const auto& a : *lista) r.append({a->getDireccion().value_or(QString()), a->getPuerto()});
    }
    return r;
}

// Gives each test the configuration installation, a scripted server that answers 200 after half a
// second, and a session marked offline. Tests that need another status or delay replace the reply
// before they click save.
class Adms_ : public PantallaConfiguracionPrueba {
protected:
    void SetUp() override {
        PantallaConfiguracionPrueba::SetUp();
        servidor.responder(QStringLiteral("/iclock/cdata"), contestacion(200, 500ms));
        // Starts offline so that the flag tells the outcomes apart: a stored server must turn it
        // false, while a failed or cancelled test must leave it true.
        VariablesSesion::getInstance().setOffline(true);
    }
    void TearDown() override {
        // A test still running would outlive the installation it writes to.
        EXPECT_TRUE(HiloFondo::esperarTodos(15s));
        PantallaConfiguracionPrueba::TearDown();
    }

    // The handshake's reply; it stays unanswered for `demora`, long enough to see the progress dialog.
    static RespuestaGuion contestacion(int estado, std::chrono::milliseconds demora) {
        // Only a 200 carries the settings body; any other status is built from its code alone. The
        // current date and the delay are added to both kinds.
        RespuestaGuion r = estado == 200 ? RespuestaGuion::ok(
                                               "ATTLOGStamp=900\nOPERLOGStamp=950\nDelay=7\n"
                                               "TimeZone=-180\nMayus=1\n")
                                         : RespuestaGuion::conEstado(estado);
        r.conFecha(ServidorAsistenciaPrueba::fechaHttp(QDateTime::currentDateTime()));
        r.conDemora(demora);
        return r;
    }

    // Sets the pointer that the field accessors and escribir dereference, so it has to succeed
    // before they are used. Opening the screen again points them at the new one.
    AdmsOverviewController* abrirPantalla() {
        pantalla = abrir<AdmsOverviewController>(QStringLiteral("ADMS"), &MainApp::showAdms);
        return pantalla;
    }
    QLineEdit* direccion() const { return pantalla->findChild<QLineEdit*>(QStringLiteral("direccion")); }
    QLineEdit* puerto() const { return pantalla->findChild<QLineEdit*>(QStringLiteral("puerto")); }
    QPushButton* guardar() const { return pantalla->findChild<QPushButton*>(QStringLiteral("guardar")); }
    void escribir(const QString& dir, const QString& port) {
        direccion()->setText(dir);
        puerto()->setText(port);
    }

    // The progress dialog as it was seen; the test closes it itself unless `alVerlo` does.
    struct Progreso {
        bool visto = false;
        QString contenido;
        QStringList botones;
        bool indicador = false;
        bool iconoVentana = false;
    };
    // Registers what to do when the progress dialog appears. The callback keeps a reference to p,
    // so p must outlive the dialog, while alVerlo is copied into it.
    void enProgreso(Progreso& p, std::function<void(DialogoProbandoConexion*)> alVerlo = {}) {
        dialogos.alAparecer([&p, alVerlo](QWidget* w) {
            auto* d = qobject_cast<DialogoProbandoConexion*>(w);
            if (!d) {
                ADD_FAILURE() << "se esperaba el diálogo de espera, apareció "
                              << w->windowTitle().toStdString();
                // Closes the unexpected dialog and other modal ones left open, so that the test
                // fails with the message above instead of staying blocked behind them.
                ConductorDialogos::cerrarModalesRestantes();
                return;
            }
            p.visto = true;
            p.contenido = d->findChild<QLabel*>(QStringLiteral("contenido"))->text();
            for (auto* b : d->findChildren<QPushButton*>()) p.botones << b->text();
            p.indicador = d->findChild<QWidget*>(QStringLiteral("indicador")) != nullptr;
            p.iconoVentana = !d->windowIcon().isNull();
            // Runs after everything has been copied into p, because alVerlo may cancel or close
            // the dialog.
            if (alVerlo) alVerlo(d);
        });
    }
    // The whole road of one confirmed change: Yes, the progress dialog, and the answer to the
    // alert that follows it.
    void probar(Progreso& p, std::function<void(DialogoProbandoConexion*)> alVerlo = {},
                bool conResultado = true) {
        // The answers are lined up before the click and in the order the dialogs appear:
        // confirmation, progress, result. conResultado is false for the tests in which no alert
        // may follow the progress dialog.
        dialogos.pulsar(QMessageBox::Yes);
        enProgreso(p, std::move(alVerlo));
        if (conResultado) dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
        QTest::mouseClick(guardar(), Qt::LeftButton);
        // A failed ASSERT here leaves only probar, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(dialogos.esperar(15000));
        ASSERT_TRUE(HiloFondo::esperarTodos(15s));
        // Handles the events still pending on the GUI thread once the background work has ended,
        // so that the screen and dialogs are up to date for the checks.
        QCoreApplication::processEvents();
    }

    ServidorAsistenciaPrueba servidor;
    AdmsOverviewController* pantalla = nullptr;
};

TEST_F(Adms_, LosCamposMuestranLaFilaGuardada) {
    const struct {
        const char* nombre;
        const char* sql;
        const char* direccion;
        const char* puerto;
    } casos[] = {
        {"fila completa", "UPDATE adms SET direccion = ' https://reloj.ejemplo.cl', puerto = 443",
         " https://reloj.ejemplo.cl", "443"},
        {"fila sin puerto", "UPDATE adms SET puerto = NULL", " https://reloj.ejemplo.cl", ""},
        {"sin fila", "DELETE FROM adms", "", ""},
    };
    // The cases build on one another: the second clears only the port and relies on the address
    // set by the first, and the third removes the row. The screen is opened again each time
    // because the SQL changes the table behind it. The leading blank of the address is expected to
    // be shown as stored.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        instalacion->ejecutarSql(caso.sql);
        ASSERT_NE(abrirPantalla(), nullptr);
        EXPECT_EQ(direccion()->text(), QString::fromUtf8(caso.direccion));
        EXPECT_EQ(puerto()->text(), QString::fromUtf8(caso.puerto));
    }
    const QStringList etiquetas{pantalla->findChild<QLabel*>(QStringLiteral("labelDireccion"))->text(),
                                pantalla->findChild<QLabel*>(QStringLiteral("labelPuerto"))->text()};
    EXPECT_EQ(etiquetas, (QStringList{"Dirección del servidor:", "Puerto del servidor:"}));
}

TEST_F(Adms_, ElPuertoSoloGuardaDigitos) {
    ASSERT_NE(abrirPantalla(), nullptr);
    puerto()->clear();
    // Typed key by key, as a user would, instead of set as a whole text. The letter, the blank and
    // the hyphen are dropped, which leaves 808.
    QTest::keyClicks(puerto(), QStringLiteral("80a8 -"));
    EXPECT_EQ(puerto()->text(), QStringLiteral("808"));
}

// Each attempt on the texts typed: the alert it gets, or the confirmation (answered No).
TEST_F(Adms_, GuardarCompruebaDireccionYPuertoAntesDeConfirmar) {
    // The prefix has 7 characters and the filler 92, which makes 99, the longest address accepted.
    // Adding "b" gives 100 and is refused. Two blanks at each end make 103 typed characters but
    // still pass, so the length is measured without the outer blanks.
    const QString de99 = QStringLiteral("http://") + QString(92, u'a');
    // The address is checked before the port: with both empty, the alert is about the address. The
    // port must lie between 1 and 65535; a refused one is cleared from the field, and an empty one
    // becomes 80. An address error leaves the port text as it was.
    const struct {
        const char* nombre;
        QString direccion;
        QString puerto;
        QString cabecera;       // of the input alert; empty: the confirmation comes
        QString puertoDespues;  // the port field afterwards
    } casos[] = {
        {"dirección en blanco", "   ", "8080", "La dirección ingresada no es válida.", "8080"},
        {"dirección vacía y puerto vacío", "", "", "La dirección ingresada no es válida.", ""},
        {"100 caracteres", de99 + "b", "80", "La dirección ingresada es demasiado larga.", "80"},
        {"99 caracteres con blancos", "  " + de99 + "  ", "80", "", "80"},
        {"puerto de 6 dígitos", "http://a", "123456", "El puerto ingresado no es válido.", ""},
        {"puerto vacío", "http://a", "", "", "80"},
        {"puerto 0", "http://a", "0", "El puerto ingresado no es válido.", ""},
        {"puerto 99999", "http://a", "99999", "El puerto ingresado no es válido.", ""},
        {"puerto 65535", "http://a", "65535", "", "65535"},
        {"puerto 1", "http://a", "1", "", "1"},
    };
    ASSERT_NE(abrirPantalla(), nullptr);
    const QList<Fila> antes = filasGuardadas();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        escribir(caso.direccion, caso.puerto);
        // The list of dialogs seen grows through the whole loop, so each case counts from here and
        // expects exactly one more.
        const int vistos = dialogos.vistos().size();
        if (caso.cabecera.isEmpty()) {
            dialogos.pulsar(QMessageBox::No);
        } else {
            dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
        }
        ASSERT_TRUE(pulsarYResponder(guardar()));

        ASSERT_EQ(dialogos.vistos().size(), vistos + 1);
        const auto& visto = dialogos.vistos().last();
        if (caso.cabecera.isEmpty()) {
            EXPECT_EQ(visto.titulo, QStringLiteral("Confirmar modificación"));
            EXPECT_EQ(visto.cabecera, kConfirmar);
            EXPECT_EQ(visto.icono, QMessageBox::Question);
            // The bean behind the screen must already hold the port when the confirmation appears,
            // including the 80 filled in for an empty field, although the answer is No and nothing
            // reaches the table.
            EXPECT_EQ(pantalla->getAdms()->getPuerto(), caso.puertoDespues.toLongLong());
        } else {
            EXPECT_EQ(visto.titulo, QStringLiteral("Error de información"));
            EXPECT_EQ(visto.cabecera, caso.cabecera);
            EXPECT_EQ(visto.contenido, kIntente);
            EXPECT_EQ(visto.icono, QMessageBox::Critical);
            EXPECT_EQ(visto.botones, QStringList{"Aceptar"});
            EXPECT_TRUE(visto.iconoVentana);
        }
        EXPECT_EQ(puerto()->text(), caso.puertoDespues);
    }
    // Ten attempts, valid and invalid, must leave the table as it was, since none of them was
    // confirmed.
    EXPECT_EQ(filasGuardadas(), antes);
    EXPECT_TRUE(servidor.peticiones().empty()) << "nada se prueba sin confirmar";
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
}

TEST_F(Adms_, UnaPruebaConRespuesta200GuardaLaDireccionSinBlancosYVuelve) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // The blanks around the address must be gone from the stored row, which is compared further
    // down with the server's bare address.
    escribir(QStringLiteral("  ") + servidor.direccion() + QStringLiteral(" "),
             QString::number(servidor.puerto()));

    Progreso progreso;
    probar(progreso);

    EXPECT_TRUE(progreso.visto);
    EXPECT_EQ(progreso.contenido,
              QStringLiteral("  Por favor espere mientras se prueba\n  la conexión con el servidor."));
    EXPECT_EQ(progreso.botones, QStringList{"Cancelar"});
    EXPECT_TRUE(progreso.indicador);
    EXPECT_TRUE(progreso.iconoVentana);
    // Position 0 is the confirmation, 1 the progress dialog and 2 the result. The size is asserted
    // first because the indexes below would otherwise run past the end.
    ASSERT_GE(dialogos.vistos().size(), 3);
    EXPECT_EQ(dialogos.vistos()[1].titulo, QStringLiteral("Estableciendo conexión"));
    EXPECT_TRUE(dialogos.vistos()[1].modal);
    const auto& exito = dialogos.vistos()[2];
    EXPECT_EQ(exito.titulo, QStringLiteral("Guardado exitoso"));
    EXPECT_EQ(exito.cabecera, QStringLiteral("La información ingresada se guardó correctamente"));

    const auto peticiones = servidor.peticiones(QStringLiteral("/iclock/cdata"));
    // One confirmed save makes exactly one handshake. The size is asserted before the first
    // element is read.
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].objetivo,
              QStringLiteral("/iclock/cdata?SN=TEST-0001&options=all&pushver=2.3.1&language=97&desktop=1"));
    EXPECT_EQ(filasGuardadas(), (QList<Fila>{{servidor.direccion(), servidor.puerto()}}));
    // What every later request of the protocol client starts with.
    EXPECT_EQ(SystemUtils::obtenerUrlServidor(), servidor.base());
    EXPECT_FALSE(VariablesSesion::getInstance().isOffline());
    // What the saved server said is the terminal's now.
    const Ajustes despues = Ajustes::actuales();
    // These numbers are the ones in the body built by contestacion, with Mayus=1 read as true. The
    // row and the session are checked separately because both have to be updated.
    EXPECT_EQ(despues.stamp, 900);
    EXPECT_EQ(despues.opStamp, 950);
    EXPECT_EQ(despues.delay, 7);
    EXPECT_EQ(despues.timeZone, -180);
    EXPECT_TRUE(despues.usaMayus);
    EXPECT_EQ(despues.sesionStamp, 900);
    EXPECT_EQ(despues.sesionDelay, 7);
    EXPECT_TRUE(volvioAlMenu());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Any status but 200 (an unreachable server gives -1, as the client's tests show) is an error.
TEST_F(Adms_, SinServidorQueConteste200SeMuestraErrorDeConexionYNadaCambia) {
    ASSERT_NE(abrirPantalla(), nullptr);
    const QList<Fila> antes = filasGuardadas();
    // Both statuses run on the same open screen, which also shows that a failed test leaves it
    // ready for another attempt.
    for (const int estado : {500, 404}) {
        SCOPED_TRACE(estado);
        servidor.responder(QStringLiteral("/iclock/cdata"), contestacion(estado, 500ms));
        escribir(servidor.direccion(), QString::number(servidor.puerto()));
        const int vistos = dialogos.vistos().size();

        Progreso progreso;
        probar(progreso);

        // Three more dialogs for each status: the confirmation, the progress dialog and the error
        // alert.
        ASSERT_EQ(dialogos.vistos().size(), vistos + 3);
        const auto& error = dialogos.vistos().last();
        EXPECT_EQ(error.titulo, QStringLiteral("Error de conexión"));
        EXPECT_EQ(
            error.cabecera,
            QStringLiteral("No se ha podido establecer la conexión con\nel servidor y puerto ingresados."));
        EXPECT_EQ(error.contenido, kIntente);
        EXPECT_EQ(error.icono, QMessageBox::Critical);
        EXPECT_EQ(error.botones, QStringList{"Aceptar"});
        EXPECT_EQ(filasGuardadas(), antes);
        EXPECT_TRUE(VariablesSesion::getInstance().isOffline());
        EXPECT_EQ(app->getPantallaCentral(), pantalla);
        EXPECT_EQ(direccion()->text(), servidor.direccion()) << "lo escrito queda para otro intento";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A cancelled test runs to its end but stores and shows nothing: neither the address nor
// what the tested server said reaches the settings row or the session.
TEST_F(Adms_, CancelarLaPruebaNoGuardaNadaNiMuestraResultado) {
    // The reply is held back for a second and a half so that the cancel click comes while the
    // handshake is still unanswered.
    servidor.responder(QStringLiteral("/iclock/cdata"), contestacion(200, 1500ms));
    ASSERT_NE(abrirPantalla(), nullptr);
    const QList<Fila> antes = filasGuardadas();
    // Taken before the save, so the later comparison covers the stamps, delay, time zone, capitals
    // flag, offline flag and both clocks, each of which the reply might have changed.
    const Ajustes ajustesAntes = Ajustes::actuales();
    escribir(servidor.direccion(), QString::number(servidor.puerto()));

    Progreso progreso;
    probar(
        progreso,
        [this](DialogoProbandoConexion* d) {
            // Once the handshake is under way.
            EXPECT_TRUE(servidor.esperarPeticiones(1, 10s));
            d->botonCancelar()->click();
        },
        false);

    // Only the confirmation and the progress dialog; a third would be a result shown after the
    // cancel.
    EXPECT_EQ(dialogos.vistos().size(), 2);
    EXPECT_EQ(filasGuardadas(), antes);
    EXPECT_EQ(Ajustes::actuales(), ajustesAntes);
    EXPECT_TRUE(VariablesSesion::getInstance().isOffline()) << "the stored server is still the old one";
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
    // Both flags must be down again once the test has ended, so that the cancelled attempt doesn't
    // affect the next one.
    EXPECT_FALSE(pantalla->getEstadoPrueba().cancelado.load());
    EXPECT_FALSE(pantalla->getEstadoPrueba().dialogoMostrado.load());
}

// Closed at once, most often before the test has looked at the dialog: the test ends all the
// same instead of waiting for ever, and nothing is stored.
TEST_F(Adms_, CerrarLaEsperaEnseguidaTerminaLaPrueba) {
    servidor.responder(QStringLiteral("/iclock/cdata"), contestacion(200, 1000ms));
    ASSERT_NE(abrirPantalla(), nullptr);
    const QList<Fila> antes = filasGuardadas();
    escribir(servidor.direccion(), QString::number(servidor.puerto()));

    Progreso progreso;
    // Closes the dialog itself instead of pressing its button, and doesn't wait for the request,
    // unlike the cancel test above.
    probar(
        progreso, [](DialogoProbandoConexion* d) { d->close(); }, false);

    // probar has already waited for the threads, so a count above 0 would mean that the connection
    // test is still running.
    EXPECT_EQ(HiloFondo::activos(), 0);
    EXPECT_EQ(dialogos.vistos().size(), 2);
    EXPECT_EQ(filasGuardadas(), antes);
}

TEST_F(Adms_, UnaEscrituraFallidaTrasEl200MuestraErrorDeGuardadoYTerminaCerrandoElLector) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // The trigger aborts each update of the table while reads go on working, so the screen opens
    // and the handshake succeeds, and only the final write fails.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_cambios BEFORE UPDATE ON adms BEGIN SELECT RAISE(ABORT, 'bloqueada'); END");
    escribir(servidor.direccion(), QString::number(servidor.puerto()));

    Progreso progreso;
    probar(progreso);

    const auto& error = dialogos.vistos().last();
    EXPECT_EQ(error.titulo, QStringLiteral("Error de guardado"));
    EXPECT_EQ(error.cabecera, QStringLiteral("Ha ocurrido un error al intentar guardar la información."));
    EXPECT_EQ(error.contenido, QStringLiteral("El programa debe cerrarse"));
    // The program's ending must run exactly once, and with the reader closed.
    EXPECT_EQ(fin.veces, 1);
    EXPECT_TRUE(fin.lectorCerrado);
}

TEST_F(Adms_, SinFilaGuardadaUnaPruebaExitosaLaCrea) {
    // The row is removed before the screen opens, so the save has nothing to update and must
    // insert. Comparing the whole list afterwards also proves that just one row was added.
    instalacion->ejecutarSql("DELETE FROM adms");
    ASSERT_NE(abrirPantalla(), nullptr);
    EXPECT_TRUE(direccion()->text().isEmpty());
    escribir(servidor.direccion(), QString::number(servidor.puerto()));

    Progreso progreso;
    probar(progreso);

    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Guardado exitoso"));
    EXPECT_EQ(filasGuardadas(), (QList<Fila>{{servidor.direccion(), servidor.puerto()}}));
}

// When the stored row could not be read, a new row would sit unread behind it.
TEST_F(Adms_, SiLaFilaNoSePudoLeerNoSeAgregaOtra) {
    // With the table under another name, the screen can't read the row when it opens. The name is
    // restored before the save, so the table is there again and the expected error comes from the
    // earlier failed read.
    instalacion->ejecutarSql("ALTER TABLE adms RENAME TO adms_aparte");
    ASSERT_NE(abrirPantalla(), nullptr);
    instalacion->ejecutarSql("ALTER TABLE adms_aparte RENAME TO adms");
    // Read only after the table has its name back, so that it holds the real rows to compare with.
    const QList<Fila> antes = filasGuardadas();
    escribir(servidor.direccion(), QString::number(servidor.puerto()));

    Progreso progreso;
    probar(progreso);

    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Error de guardado"));
    EXPECT_EQ(filasGuardadas(), antes);
    EXPECT_EQ(fin.veces, 1);
}

TEST_F(Adms_, CancelarVuelveSinGuardar) {
    ASSERT_NE(abrirPantalla(), nullptr);
    const QList<Fila> antes = filasGuardadas();
    // Values unlike the stored ones, so that a save made by mistake would show up in the
    // comparison.
    escribir(QStringLiteral("http://otro"), QStringLiteral("1"));
    QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    EXPECT_TRUE(volvioAlMenu());
    EXPECT_EQ(filasGuardadas(), antes);
}

}  // namespace
