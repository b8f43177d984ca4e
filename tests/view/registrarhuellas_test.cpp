/*
 * Drives the screen that adds fingerprints to an existing employee, from button clicks and
 * simulated finger presses through to database rows, the session cache and the upload request.
 * Presses go into a spool folder, the reader takes them and merges three into a template, and the
 * screen collects the results until the visit is finished or abandoned. The reader answers
 * asynchronously, so results are awaited in the Qt event loop instead of being read right after a
 * press. Dialog answers are scripted, and a scripted server records what is uploaded. The session
 * is a process-wide singleton, so the fixture resets it around each test.
 */
#include "EstadoSensorCodes.h"
#include "FS.h"
#include "HiloFondo.h"
#include "LectorPrueba.h"
#include "MainAppEspia.h"
#include "PruebaGui.h"
#include "ServidorAsistenciaPrueba.h"
#include "SpoolPrueba.h"
#include "TextoVisible.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "gestionusuarios/RegistrarHuellasOverviewController.h"
#include "persistence/PersistenceExecutor.h"
#include "util/VariablesSesion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>

namespace {

// The window without the start-up connection screen, whose task would reach for a server
// and change the session clocks meanwhile.
class AppPrueba : public MainAppEspia {
public:
    void showConexionServidorOverview() override {}
};

// The informative text of the waiting dialog counts down the presses still needed: 3 at the start
// and again after a failed attempt, then 2, then 1 with the singular "vez". The tests compare it
// literally, so a change of wording on the screen must be made here too.
const QString kEsperando =
    QStringLiteral("Presione 3 veces el sensor para completar el ingreso de una huella");
const QString kFaltanDos =
    QStringLiteral("Presione 2 veces el sensor para completar el ingreso de una huella");
const QString kFaltaUna = QStringLiteral("Presione 1 vez el sensor para completar el ingreso de una huella");

// The extra-fingerprint screen over a fresh installation, with a reader of its own on the
// simulated device (fed through a spool folder of the test), no pauses in the light patterns,
// a scripted attendance server that the stored address points to, and the upload threads
// kept so that the test can wait for them.
class RegistrarHuellas : public PruebaGui {
protected:
    // A fixed instant for both session clocks, so that the time stamp of a new fingerprint can be
    // compared exactly.
    static QDateTime ahora() { return QDateTime(QDate(2024, 5, 20), QTime(11, 30, 0)); }

    void SetUp() override {
        // The base class goes first because the steps below already use the installation.
        PruebaGui::SetUp();
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(true);
        s.setFechaHoraServidor(ahora());
        s.setFechaHoraReloj(ahora());
        s.setSensorConectado(true);
        // The cached list and map start empty, whatever an earlier test left in the singleton. A
        // test that then finds two fingerprints in them knows that both came from its own visit.
        s.setHuellasListBD(VariablesSesion::ListaHuellas());
        s.setHuellasMapBD({});

        instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
        // The usual answer to an upload is success. A test that needs a refusal replaces the
        // answer for this same path.
        servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());

        spool = QDir(carpeta()).filePath(QStringLiteral("spool"));
        // A failure here leaves SetUp before the reader exists, and TearDown still runs. That is
        // why TearDown checks the reader for null.
        ASSERT_TRUE(QDir().mkpath(spool));
        // The reader is only constructed here, not opened: its device handle stays 0 until a
        // fingerprint is asked for or a test opens it by hand.
        fs = crearLector(false);
        empleado =
            instalacion->insertarEmpleado(41, QStringLiteral("Marta"), QStringLiteral("Fuentes Lagos"));
    }

    // The order matters. The screen holds a plain pointer to the reader, so it goes first; the
    // reader is then shut down and the upload tasks awaited; events still queued are delivered
    // while the reader object exists; only then is it destroyed. The base class comes last, once
    // no task of the test is running.
    void TearDown() override {
        pantalla.reset();
        ConductorDialogos::cerrarModalesRestantes();
        if (fs) fs->FreeSensor();
        esperarTareas();
        QCoreApplication::processEvents();
        fs.reset();
        // The singleton outlives the test, so the values changed for it are put back for whichever
        // test runs next.
        VariablesSesion::getInstance().setOffline(false);
        VariablesSesion::getInstance().setSensorConectado(true);
        PruebaGui::TearDown();
    }

    // With sinDispositivo set, the reader behaves as if nothing were plugged in and opening it
    // fails.
    std::unique_ptr<FS> crearLector(bool sinDispositivo) {
        return std::make_unique<FS>(LectorPrueba::opciones(spool, sinDispositivo));
    }

    // Without arguments the screen shows the fixture's employee and has no main application to
    // navigate with. Calling it again replaces the previous screen, so pointers to the old one or
    // its children must not be kept across the call. The screen borrows the reader that is current
    // at this moment, so a test that wants a different reader must replace fs before calling.
    RegistrarHuellasOverviewController& crearPantalla(MainApp* app = nullptr,
                                                      std::shared_ptr<Empleado> e = nullptr) {
        RegistrarHuellasOverviewController::Colaboradores c;
        c.fs = fs.get();
        pantalla = std::make_unique<RegistrarHuellasOverviewController>(c);
        pantalla->setMainApp(app);
        pantalla->setEmpleado(e ? e : empleado);
        pantalla->show();
        return *pantalla;
    }

    // A non-fatal check, so a task that overruns the ten seconds is reported and the rest of
    // TearDown still runs.
    static void esperarTareas() { EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10))); }
    // Counts upload requests only, whatever they contain: an upload with an empty body counts as
    // one too.
    size_t envios() const {
        return servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")).size();
    }

    // ---- reader ----

    void pulsar(const std::string& dedo) { ASSERT_TRUE(SpoolPrueba::pulsar(spool, dedo)); }
    bool spoolVacio() const { return SpoolPrueba::vacio(spool); }
    // Presses go in one at a time, each waiting until the reader has taken the previous one, so
    // they keep their order. An empty spool means that the press was taken, not that its effect
    // has reached the screen, so callers wait separately for the text, list or dialog they expect.
    void pulsarYEsperar(const std::string& dedo) {
        pulsar(dedo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return spoolVacio(); }, 5000));
    }
    // Three presses of one finger with the waiting dialog on view; waits for the result.
    void tresPulsaciones(const std::string& dedo) {
        for (int i = 0; i < 3; ++i) pulsarYEsperar(dedo);
    }
    // "Ingresar nueva huella" and three presses: one more new fingerprint.
    void inscribir(const std::string& dedo) {
        // Compared with the size before the click, so the helper works for the first finger of a
        // visit as well as for later ones.
        const qsizetype antes = pantalla->getHuellasIngresadas().size();
        pulsarBoton("ingresarNuevaHuella");
        ASSERT_NE(alertaVisible(QStringLiteral("Registro de usuario")), nullptr);
        tresPulsaciones(dedo);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == antes + 1; }, 5000));
        // The list and the dialog are awaited separately, since one changing does not mean the
        // other has. Returning with the waiting dialog still modal would get in the way of the
        // next click.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !alertaVisible(QStringLiteral("Registro de usuario")); }, 5000));
    }

    // The merged template of three presses of a finger, as an enrolment gives it.
    QByteArray plantillaDe(const std::string& dedo) {
        struct Inscripcion : PantallaRegistroHuellas {
            void setContextAlertaHuellasFaltantes(const QString&) override {}
            void cerrarAlertaActiva() override {}
            void setErrorIngresoHuella(bool) override {}
            QList<std::shared_ptr<HuellaDigital>> getHuellasIngresadas() override { return {}; }
            void mostrarAlertaErrorRegistro() override {}
            void mostrarAlertaErrorHuellaExistente() override {}
            void mostrarHuella(const QString&, const QByteArray& p, int32_t) override { plantilla = p; }
            QByteArray plantilla;
        } doble;
        // These steps do by hand what the screen does when a new fingerprint is requested: open
        // the reader, register as receiver, select the view and switch enrolment on. No widget is
        // needed for it.
        EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
        fs->setRegistrarHuellasOverview(&doble);
        fs->setVistaActiva(FS::VISTA_REGISTRAR_HUELLAS);
        fs->setEstado_registrando(true);
        tresPulsaciones(dedo);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !doble.plantilla.isEmpty(); }, 5000));
        // The double lives on this stack frame, so the reader must let go of it before the
        // function returns. The reader is then closed, and the test proper starts with a closed
        // device.
        fs->setRegistrarHuellasOverview(nullptr);
        fs->FreeSensor();
        return doble.plantilla;
    }

    // ---- screen ----

    void pulsarBoton(const char* nombre) {
        // Buttons are found by object name, not by their text. A click on a disabled button has no
        // effect in Qt, which one of the tests below relies on.
        auto* b = pantalla->findChild<QPushButton*>(QString::fromLatin1(nombre));
        ASSERT_NE(b, nullptr) << nombre;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QLabel* nombre() const { return pantalla->findChild<QLabel*>(QStringLiteral("nombre")); }
    // A missing field gives a marker text with its name instead of a null access, so the failing
    // comparison says which field was not found.
    QString campo(const char* nombre) const {
        auto* c = pantalla->findChild<QLineEdit*>(QString::fromLatin1(nombre));
        return c ? c->text() : QStringLiteral("<sin %1>").arg(QString::fromLatin1(nombre));
    }
    // Gives the dialog only while it is the active modal window, visible and of that title. With
    // no modal window, or another kind of window on top, the cast gives null and so does the
    // function.
    static QMessageBox* alertaVisible(const QString& titulo) {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return caja && caja->isVisible() && caja->windowTitle() == titulo ? caja : nullptr;
    }
    // Waits for the dialog of that title to be the modal one on view.
    static QMessageBox* esperarAlerta(const QString& titulo) {
        // Null after five seconds without the dialog. Otherwise it is looked up once more, because
        // the wait reports only whether the condition was met.
        if (!QTest::qWaitFor([&] { return alertaVisible(titulo) != nullptr; }, 5000)) return nullptr;
        return alertaVisible(titulo);
    }

    // Reads the rows from the database, not from the session cache, so a test can compare the two.
    // A query without a result reads as an empty list.
    static QList<std::shared_ptr<HuellaDigital>> huellasGuardadas(const std::shared_ptr<Empleado>& e) {
        return HuellaDigitalDAO().obtenerHuellasDeEmpleado(e).value_or(
            QList<std::shared_ptr<HuellaDigital>>());
    }
    // A fingerprint with nothing but its number, which is enough for the tests on numbering and on
    // the limit of a visit and spares them real presses.
    std::shared_ptr<HuellaDigital> nuevaDeVisita(int32_t numero) {
        auto h = std::make_shared<HuellaDigital>();
        h->setNumero(numero);
        return h;
    }

    ServidorAsistenciaPrueba servidor;
    QString spool;
    std::unique_ptr<FS> fs;
    std::shared_ptr<Empleado> empleado;
    // Declared after the reader, so it is also destroyed before it if the members are ever
    // released without TearDown having reset them.
    std::unique_ptr<RegistrarHuellasOverviewController> pantalla;
};

TEST_F(RegistrarHuellas, MuestraAlEmpleadoYLaCantidadQueTraeDeLaTabla) {
    // No fingerprint row is stored for this employee, so the 3 expected in the field can only come
    // from this object.
    empleado->setCantidadHuellas(3);
    crearPantalla();
    ASSERT_NE(nombre(), nullptr);
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("titulo"))->text(),
              QStringLiteral("Registro de huellas"));
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("labelCodigo"))->text(), QStringLiteral("Código:"));
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("labelNombre"))->text(), QStringLiteral("Nombre:"));
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("labelCantidadHuellas"))->text(),
              QStringLiteral("Huellas ingresadas:"));
    EXPECT_EQ(campo("codigo"), QStringLiteral("41"));
    EXPECT_EQ(nombre()->text(), QStringLiteral("Marta Fuentes Lagos"));
    EXPECT_EQ(campo("cantidadHuellas"), QStringLiteral("3"));
    for (const char* c : {"codigo", "cantidadHuellas"}) {
        EXPECT_TRUE(pantalla->findChild<QLineEdit*>(QString::fromLatin1(c))->isReadOnly()) << c;
    }
    // The name is read only too, as a text that wraps when one line cannot hold it.
    EXPECT_FALSE(nombre()->textInteractionFlags() & Qt::TextEditable);
    // As plain text, a name containing markup characters is shown as written and not interpreted.
    EXPECT_EQ(nombre()->textFormat(), Qt::PlainText);
    const struct {
        const char* nombre;
        const char* texto;
    } botones[] = {
        {"ingresarNuevaHuella", "Ingresar nueva huella"}, {"volver", "< volver"}, {"finalizar", "Finalizar"}};
    for (const auto& b : botones) {
        EXPECT_EQ(pantalla->findChild<QPushButton*>(QString::fromLatin1(b.nombre))->text(),
                  QString::fromUtf8(b.texto));
    }
    // A handle of 0 means a closed device. Showing the screen must leave it so.
    EXPECT_EQ(fs->getDispositivo(), 0) << "la pantalla no abre el lector hasta que se pide una huella";
}

// A name as long as the forms take it is shown whole beside "Nombre:", over as many lines as it
// needs, and a short one on one line.
TEST_F(RegistrarHuellas, ElNombreMasLargoSeMuestraEntero) {
    auto largo =
        instalacion->insertarEmpleado(42, TextoVisible::kNombresLargos, TextoVisible::kApellidosLargos);
    crearPantalla(nullptr, largo);
    // As wide as the program's window gives it, which does not grow.
    pantalla->setFixedWidth(820);
    ASSERT_NE(nombre(), nullptr);
    EXPECT_EQ(nombre()->text(), TextoVisible::kNombresLargos + u' ' + TextoVisible::kApellidosLargos);
    EXPECT_TRUE(TextoVisible::esperarEtiquetaEntera(nombre()));

    // The same width with the fixture's short name is the counterpart: the label must not keep
    // room for lines it does not use.
    crearPantalla();
    pantalla->setFixedWidth(820);
    EXPECT_TRUE(TextoVisible::esperarEtiquetaEntera(nombre()));
    EXPECT_LT(nombre()->height(), 2 * nombre()->fontMetrics().lineSpacing() + 2 * nombre()->frameWidth() + 8)
        << "a short name is wrapped";
}

TEST_F(RegistrarHuellas, TresPulsacionesDeUnDedoDanUnaHuellaNuevaConSuImagenYSuNumero) {
    // Finger 0 is already taken, so the new fingerprint must get number 1 and the count on the
    // screen must become 2.
    instalacion->insertarHuella(empleado, 0, QByteArray("guardada"));
    crearPantalla();

    // The click returns with the waiting dialog open, so the test can go on feeding presses and
    // inspecting it.
    pulsarBoton("ingresarNuevaHuella");
    QMessageBox* espera = alertaVisible(QStringLiteral("Registro de usuario"));
    ASSERT_NE(espera, nullptr);
    EXPECT_EQ(espera->text(), QStringLiteral("Esperando huellas..."));
    EXPECT_EQ(espera->informativeText(), kEsperando);
    EXPECT_EQ(espera->icon(), QMessageBox::Question);
    ASSERT_EQ(espera->buttons().size(), 1);
    EXPECT_EQ(ConductorDialogos::sinMnemonico(espera->buttons().first()->text()), QStringLiteral("Cancelar"));
    EXPECT_FALSE(espera->windowIcon().isNull());
    // Asking for a fingerprint opened the device, switched enrolment on and made this screen the
    // receiver of the results.
    EXPECT_NE(fs->getDispositivo(), 0);
    EXPECT_TRUE(fs->isEstado_registrando());
    EXPECT_EQ(fs->getVistaActiva(), FS::VISTA_REGISTRAR_HUELLAS);
    EXPECT_EQ(fs->getRegistrarHuellasOverview(), pantalla.get());

    pulsarYEsperar("indice-derecho");
    // The text changes through the event loop some time after the press was taken, so it is
    // awaited. The same dialog object stays open for all three presses.
    EXPECT_TRUE(QTest::qWaitFor([&] { return espera->informativeText() == kFaltanDos; }, 5000))
        << espera->informativeText().toStdString();
    pulsarYEsperar("indice-derecho");
    EXPECT_TRUE(QTest::qWaitFor([&] { return espera->informativeText() == kFaltaUna; }, 5000))
        << espera->informativeText().toStdString();
    pulsarYEsperar("indice-derecho");
    // Fatal on failure, because the element is taken from the list just below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return alertaVisible(QStringLiteral("Registro de usuario")) == nullptr; }, 5000));

    const auto h = pantalla->getHuellasIngresadas().first();
    EXPECT_EQ(h->getNumero(), 1);
    ASSERT_TRUE(h->getTemplateStr().has_value());
    // The size counts characters of the encoded text, not bytes of the template. Base64 turns each
    // 3 bytes into 4 characters, so a template of 1000 bytes would have size 1336.
    EXPECT_EQ(h->getSize(), h->getTemplateStr()->size()) << "el tamaño es el del texto Base64";
    EXPECT_EQ(QByteArray::fromBase64(h->getTemplateStr()->toLatin1()), h->getTemplateByte());
    EXPECT_FALSE(h->getTemplateByte().isEmpty());
    // The stamp is in whole seconds since the epoch, hence the division of the milliseconds by
    // 1000.
    EXPECT_EQ(h->getOpstamp(), ahora().toMSecsSinceEpoch() / 1000);
    EXPECT_TRUE(h->isPendiente());
    EXPECT_EQ(h->getEmpleado(), nullptr) << "el empleado se asigna al finalizar";
    EXPECT_EQ(campo("cantidadHuellas"), QStringLiteral("2")) << "una guardada y una nueva";

    auto* imagen = pantalla->findChild<QLabel*>(QStringLiteral("huellaBMP"));
    ASSERT_TRUE(QFile::exists(QDir(carpeta()).filePath(QStringLiteral("huellas/ultimaHuella.bmp"))));
    const QPixmap mostrada = imagen->pixmap();
    ASSERT_FALSE(mostrada.isNull());
    // The picture is scaled into a box of 280 by 340 with its proportions kept, so neither side
    // may exceed the box and at least one must touch it. An image of 300 by 400, for example, is
    // limited by its height: factor 0.85, giving 255 by 340.
    EXPECT_LE(mostrada.width(), 280);
    EXPECT_LE(mostrada.height(), 340);
    EXPECT_TRUE(mostrada.width() == 280 || mostrada.height() == 340) << "ajustada al recuadro";
    // The waiting dialog is not in this list because the reader closed it and no scripted answer
    // was used on it.
    EXPECT_TRUE(dialogos.vistos().isEmpty()) << "ningún diálogo más";
    EXPECT_FALSE(fs->isEstado_registrando());
    EXPECT_NE(fs->getDispositivo(), 0) << "el lector sigue abierto entre huellas";
}

TEST_F(RegistrarHuellas, VariasHuellasSeguidasEnUnaVisitaSinErrorDelLector) {
    crearPantalla();
    inscribir("pulgar");
    inscribir("indice");
    inscribir("medio");
    EXPECT_TRUE(dialogos.vistos().isEmpty());
    QList<int> numeros;
    for (const auto& h : pantalla->getHuellasIngresadas()) numeros.append(h->getNumero());
    // With nothing stored, the numbers run from 0 without gaps, in the order of enrolment.
    EXPECT_EQ(numeros, (QList<int>{0, 1, 2}));
    EXPECT_EQ(campo("cantidadHuellas"), QStringLiteral("3"));
    EXPECT_TRUE(VariablesSesion::getInstance().isSensorConectado());
}

// Stored and new fingerprints are pooled and the lowest unused number wins. With 0, 1 and 3 stored
// the answer is 2; once 2 is taken in the visit it is 4, because 3 is stored. The last row fixes
// the upper end: with 0 to 11 all in use the answer stays at 11 and does not go on to 12.
TEST_F(RegistrarHuellas, ElNumeroDeDedoEsElMenorLibreEntreGuardadasYNuevas) {
    const struct {
        QList<int> guardadas;
        QList<int> nuevas;
        int esperado;
    } casos[] = {
        {{}, {}, 0},
        {{0, 1, 3}, {}, 2},
        {{0, 1, 3}, {2}, 4},
        {{0, 1, 3}, {2, 4}, 5},
        {{1}, {0}, 2},
        {{}, {0, 2}, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 10},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10}, 11},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11}, 11},
    };
    // Each case gets an employee code of its own, starting at 101, so the rows stored for one case
    // do not count in the next.
    int codigo = 100;
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.guardadas) + " + " +
                     ::testing::PrintToString(caso.nuevas));
        auto e = instalacion->insertarEmpleado(++codigo);
        for (int n : caso.guardadas) instalacion->insertarHuella(e, n, QByteArray::number(n));
        crearPantalla(nullptr, e);
        QList<std::shared_ptr<HuellaDigital>> nuevas;
        for (int n : caso.nuevas) nuevas.append(nuevaDeVisita(n));
        // The new fingerprints are handed to the screen directly. The number is then computed from
        // them and from the rows in the database.
        pantalla->setHuellasIngresadas(nuevas);
        EXPECT_EQ(pantalla->siguienteNumeroHuella(), caso.esperado);
    }
}

TEST_F(RegistrarHuellas, UnDedoGuardadoPorElServidorDuranteLaVisitaSeSalta) {
    instalacion->insertarHuella(empleado, 0, QByteArray("cero"));
    crearPantalla();
    inscribir("anular");
    EXPECT_EQ(pantalla->getHuellasIngresadas().first()->getNumero(), 1);
    // Number 2 is taken while the screen is open. The next finger must therefore skip from 1 to 3,
    // which works only if the stored rows are looked up at each enrolment and not just once when
    // the screen opens.
    instalacion->insertarHuella(empleado, 2, QByteArray("del servidor"));
    inscribir("menique");
    EXPECT_EQ(pantalla->getHuellasIngresadas().last()->getNumero(), 3);
    EXPECT_EQ(campo("cantidadHuellas"), QStringLiteral("4")) << "dos guardadas y dos nuevas";
}

TEST_F(RegistrarHuellas, UnDedoYaRegistradoSeRechazaYLaEsperaVuelve) {
    // A finger stored for another employee.
    instalacion->insertarHuella(instalacion->insertarEmpleado(77), 0, plantillaDe("guardado-de-otro"));
    crearPantalla();
    inscribir("pulgar");
    const struct {
        const char* dedo;
        const char* porque;
    } casos[] = {{"pulgar", "inscrito antes en la visita"},
                 {"guardado-de-otro", "guardado para otro empleado"}};

    // Both kinds of duplicate must end alike: one is known only from this visit, the other only
    // from the database and under another employee.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.porque);
        pulsarBoton("ingresarNuevaHuella");
        ASSERT_NE(alertaVisible(QStringLiteral("Registro de usuario")), nullptr);
        tresPulsaciones(caso.dedo);
        QMessageBox* error = esperarAlerta(QStringLiteral("Error de registro"));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), QStringLiteral("La huella ingresada ya se encuentra registrada"));
        EXPECT_EQ(error->informativeText(), QStringLiteral("Por favor intente nuevamente"));
        EXPECT_EQ(error->icon(), QMessageBox::Critical);
        // Enrolment is off while the error is on view, so a press made meanwhile does not count
        // towards a new attempt.
        EXPECT_FALSE(fs->isEstado_registrando());
        EXPECT_EQ(pantalla->getHuellasIngresadas().size(), 1);

        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        ASSERT_TRUE(dialogos.esperar());
        // Accepting the error clears the error mark and starts the wait afresh, with all three
        // presses to be made again.
        EXPECT_FALSE(pantalla->isErrorIngresoHuella());
        QMessageBox* espera = esperarAlerta(QStringLiteral("Registro de usuario"));
        ASSERT_NE(espera, nullptr) << "la espera vuelve sin pasar por el lector otra vez";
        EXPECT_EQ(espera->informativeText(), kEsperando);
        EXPECT_TRUE(fs->isEstado_registrando());

        // Leaves the wait so that the next case can start from the button. The list still holds
        // only the finger enrolled at the beginning.
        dialogos.pulsarTexto(QStringLiteral("Cancelar"));
        ASSERT_TRUE(dialogos.esperar());
    }
    EXPECT_EQ(pantalla->getHuellasIngresadas().size(), 1);
}

TEST_F(RegistrarHuellas, TresDedosDistintosNoSeFusionanYSeReintentaEnLaMismaEspera) {
    crearPantalla();
    pulsarBoton("ingresarNuevaHuella");
    // Each press is accepted on its own; the mismatch shows up only when the three are merged,
    // after the last one.
    pulsarYEsperar("uno");
    pulsarYEsperar("dos");
    pulsarYEsperar("tres");
    QMessageBox* error = esperarAlerta(QStringLiteral("Error de registro"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Error al al obtener template"));
    EXPECT_EQ(error->informativeText(), QStringLiteral("Por favor intente nuevamente"));
    // The mark stays set while the error dialog is open. It tells a wait closed because of a
    // failure from one that was cancelled.
    EXPECT_TRUE(pantalla->isErrorIngresoHuella());

    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ASSERT_TRUE(dialogos.esperar());
    ASSERT_NE(esperarAlerta(QStringLiteral("Registro de usuario")), nullptr);
    EXPECT_EQ(fs->getIndicePulsacion(), 0) << "la próxima pulsación es otra vez la primera de tres";

    tresPulsaciones("uno");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
    // Only the error dialog needed an answer. The second attempt ended without one.
    EXPECT_EQ(dialogos.vistos().size(), 1);
}

// A failed enrolment marks itself failed before the reader asks for the waiting dialog to
// close: with the GUI thread running that closing first, the closing does not cancel the
// enrolment (lights off, count and enrolment reset) under the error dialog that follows, and
// from that dialog the enrolment goes on.
TEST_F(RegistrarHuellas, UnaInscripcionFallidaCierraLaEsperaSinCancelarlaAunqueLaPantallaCorraPrimero) {
    // The template is made before the screen exists, since making it attaches another receiver to
    // the reader and closes the device at the end.
    instalacion->insertarHuella(instalacion->insertarEmpleado(77), 0, plantillaDe("guardado-de-otro"));
    for (const auto& caso : LectorPrueba::inscripcionesFallidas("guardado-de-otro")) {
        SCOPED_TRACE(caso.caso);
        crearPantalla();
        pulsarBoton("ingresarNuevaHuella");
        ASSERT_NE(alertaVisible(QStringLiteral("Registro de usuario")), nullptr);
        // Placed between reader and screen once the waiting dialog is open, it notes after each
        // closing request whether enrolment is still on. It refers to this round's screen, so it
        // must be gone before the next round replaces that screen, which its scope ensures.
        LectorPrueba::GuiPrimero intermedio(*fs, *pantalla);
        intermedio.ocupar();
        for (const std::string& dedo : caso.dedos) pulsarYEsperar(dedo);

        QMessageBox* error = esperarAlerta(QStringLiteral("Error de registro"));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), caso.cabecera);
        const std::vector<bool> cierres = intermedio.registrandoTrasCierres();
        ASSERT_FALSE(cierres.empty());
        // Only the first closing is judged, the one caused by the failure. Later ones are left out
        // of the check.
        EXPECT_TRUE(cierres.front()) << "closing the waiting dialog cancelled the enrolment";

        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        ASSERT_TRUE(dialogos.esperar());
        ASSERT_NE(esperarAlerta(QStringLiteral("Registro de usuario")), nullptr);
        // No button is clicked again: the wait that came back after the error takes these presses.
        // The expected size is 1 in each round because each has a new screen.
        tresPulsaciones("cuatro");
        EXPECT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
    }
}

TEST_F(RegistrarHuellas, CancelarTerminaElIntentoYConservaLasHuellasDeLaVisita) {
    crearPantalla();
    inscribir("pulgar");
    pulsarBoton("ingresarNuevaHuella");
    // One press of three is already in when the attempt is cancelled. The press index must go back
    // from 1 to 0, or the next attempt would finish after two presses.
    pulsarYEsperar("indice");
    dialogos.pulsarTexto(QStringLiteral("Cancelar"));
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_FALSE(fs->isEstado_registrando());
    EXPECT_EQ(fs->getIndicePulsacion(), 0);

    // Presses with no enrolment going are taken and dropped.
    tresPulsaciones("indice");
    // Nothing is expected to happen, so there is no condition to wait for. The short pause gives
    // an unwanted result time to arrive before the checks.
    QTest::qWait(50);
    EXPECT_EQ(pantalla->getHuellasIngresadas().size(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The limit of ten applies to the new fingerprints of the visit, not to the employee's total. Ten
// new ones plus the stored one are refused, while nine new plus the stored one, ten in all, still
// allow another.
TEST_F(RegistrarHuellas, ConDiezHuellasNuevasNoSeTocaElLector) {
    instalacion->insertarHuella(empleado, 0, QByteArray("guardada"));
    crearPantalla();
    QList<std::shared_ptr<HuellaDigital>> diez;
    for (int i = 1; i <= 10; ++i) diez.append(nuevaDeVisita(i));
    pantalla->setHuellasIngresadas(diez);

    // The answer is lined up before the click, so it is ready when the dialog appears.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    pulsarBoton("ingresarNuevaHuella");
    ASSERT_TRUE(dialogos.esperar());
    const auto& visto = dialogos.vistos().last();
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("Ya ha registrado la cantidad máxima de huellas"));
    EXPECT_TRUE(visto.contenido.isEmpty());
    EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(visto.icono, QMessageBox::Critical);
    // The limit is checked before the reader is touched, so the device was never opened.
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_FALSE(fs->isEstado_registrando());

    pantalla->setHuellasIngresadas(diez.mid(0, 9));
    pulsarBoton("ingresarNuevaHuella");
    EXPECT_NE(alertaVisible(QStringLiteral("Registro de usuario")), nullptr) << "con nueve aún se puede";
}

TEST_F(RegistrarHuellas, SiElLectorNoAbreSeAvisaYQuedaDesconectado) {
    // Replaced before the screen is created, because the screen takes its pointer to the reader at
    // that moment.
    fs = crearLector(true);
    crearPantalla();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    pulsarBoton("ingresarNuevaHuella");
    ASSERT_TRUE(dialogos.esperar());
    const auto& visto = dialogos.vistos().last();
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de dispositivo"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("No se pudo iniciar el lector de huellas correctamente"));
    EXPECT_EQ(
        visto.contenido,
        QStringLiteral(
            "Por favor verifique que este se encuentre correctamente conectado e inténtelo nuevamente"));
    EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_TRUE(visto.iconoVentana);
    EXPECT_TRUE(visto.modal);
    EXPECT_FALSE(VariablesSesion::getInstance().isSensorConectado());
    // The attempt ends with the error: no waiting dialog is left open for a reader that cannot
    // answer.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RegistrarHuellas, FinalizarGuardaLasHuellasPendientesLasPoneEnLaSesionYLasSube) {
    instalacion->insertarHuella(empleado, 0, QByteArray("guardada"));
    AppPrueba app;
    app.start();
    // The history of screens, with the current one last. Finishing must drop "RH" and go back to
    // "ER".
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    crearPantalla(&app);
    inscribir("pulgar");
    inscribir("indice");
    const auto nuevas = pantalla->getHuellasIngresadas();
    // Forgets the calls made so far, so that the list below holds only what the button causes.
    app.llamadas.clear();

    // Saving, closing the reader and navigating are all done when the click returns, so they are
    // checked without waiting. Only the upload goes on in another thread.
    pulsarBoton("finalizar");

    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER"}));
    EXPECT_EQ(app.llamadas, QStringList{"showEmpleadosRegistradosOverviewController"});
    EXPECT_EQ(fs->getDispositivo(), 0) << "el lector queda cerrado";
    EXPECT_FALSE(fs->isEstado_registrando());
    EXPECT_EQ(fs->getRegistrarHuellasOverview(), nullptr);

    // The session has the stored rows at once, before the upload answered.
    const auto lista = VariablesSesion::getInstance().getHuellasListBD().value();
    const auto mapa = VariablesSesion::getInstance().getHuellasMapBD();
    // Two and not three: the fingerprint stored beforehand went straight into the database, and
    // the cache was emptied in SetUp. The cache gains just the rows of this visit, while the table
    // holds all three.
    ASSERT_EQ(lista.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& h = lista.at(i);
        ASSERT_TRUE(h->getIdHuellaDigital().has_value());
        EXPECT_EQ(h->getIdHuellaDigital(), nuevas.at(i)->getIdHuellaDigital());
        // List and map share one object for each fingerprint, so a change made through one is seen
        // through the other.
        EXPECT_EQ(mapa.value(*h->getIdHuellaDigital()), h);
        EXPECT_TRUE(h->isPendiente());
        EXPECT_EQ(h->getNumero(), i + 1);
        ASSERT_NE(h->getEmpleado(), nullptr);
        EXPECT_EQ(h->getEmpleado()->getIdEmpleado(), empleado->getIdEmpleado());
        EXPECT_EQ(h->getTemplateByte(), nuevas.at(i)->getTemplateByte());
    }
    EXPECT_EQ(huellasGuardadas(empleado).size(), 3);

    esperarTareas();
    const auto envios = servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"));
    // Both fingerprints travel in one request, a line for each. In a line PIN carries the
    // employee's code and FID the number of the fingerprint, with tabs between the fields.
    ASSERT_EQ(envios.size(), 1u);
    EXPECT_EQ(envios.front().parametro(QStringLiteral("table")), QStringLiteral("OPERLOG"));
    const QStringList lineas = envios.front().texto().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_TRUE(lineas.at(0).startsWith(QStringLiteral("FP PIN=41\tFID=1\tSize=")))
        << lineas.at(0).toStdString();
    EXPECT_TRUE(lineas.at(1).startsWith(QStringLiteral("FP PIN=41\tFID=2\tSize=")))
        << lineas.at(1).toStdString();
    for (const auto& h : huellasGuardadas(empleado)) {
        // Number 0 was stored before the visit and was not among the lines sent, so its state says
        // nothing about this upload.
        if (h->getNumero() > 0) {
            EXPECT_FALSE(h->isPendiente()) << "el servidor respondió 200";
        }
    }
}

// The database refuses the second fingerprint, and every deletion too: the first one is not
// stored either, nothing is sent, the screen says so and stays with both for another try,
// which then stores each of them once.
TEST_F(RegistrarHuellas, UnaHuellaRechazadaAlFinalizarNoDejaNadaGuardadoYLaPantallaSigue) {
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    crearPantalla(&app);
    inscribir("pulgar");
    inscribir("indice");
    // The visit's fingers have numbers 0 and 1, so the first insert passes and the second is
    // aborted. Both must then be undone together.
    instalacion->ejecutarSql(
        "CREATE TRIGGER segunda_rechazada BEFORE INSERT ON huella_digital WHEN NEW.numero = 1 "
        "BEGIN SELECT RAISE(ABORT, 'no'); END");
    // With deletions refused as well, a clean-up that deleted the first row again would fail and
    // leave it behind. Only undoing the whole transaction gives the empty table expected below.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_borrar BEFORE DELETE ON huella_digital BEGIN SELECT RAISE(ABORT, 'no'); END");
    app.llamadas.clear();
    // The identifiers are noted before the attempt, because saving may fill them in and a failed
    // attempt must take that back.
    QList<std::optional<int64_t>> idsAntes;
    for (const auto& h : pantalla->getHuellasIngresadas()) idsAntes.append(h->getIdHuellaDigital());

    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ::testing::internal::CaptureStderr();
    pulsarBoton("finalizar");
    ASSERT_TRUE(dialogos.esperar());
    ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(dialogos.vistos().size(), 1);
    const auto& visto = dialogos.vistos().first();
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("No se pudo realizar el registro del usuario"));
    EXPECT_EQ(visto.contenido, QStringLiteral("Por favor intente nuevamente"));
    EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0) << "the first one is not kept alone";
    EXPECT_TRUE(VariablesSesion::getInstance()
                    .getHuellasListBD()
                    .value_or(QList<std::shared_ptr<HuellaDigital>>())
                    .isEmpty());
    EXPECT_TRUE(app.llamadas.isEmpty()) << "the screen stays";
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER", "RH"}));
    ASSERT_EQ(pantalla->getHuellasIngresadas().size(), 2);
    QList<std::optional<int64_t>> idsDespues;
    for (const auto& h : pantalla->getHuellasIngresadas()) {
        idsDespues.append(h->getIdHuellaDigital());
        // The link to the employee, which is set on finishing, must be undone too, so that the
        // objects are as before the attempt.
        EXPECT_FALSE(h->getEmpleado());
    }
    EXPECT_EQ(idsDespues, idsAntes) << "no fingerprint keeps the id of a row that is not there";
    esperarTareas();
    EXPECT_EQ(envios(), 0u) << "nothing is sent that the terminal does not hold";

    // Only the refusal of the insert is lifted. Deletions are still blocked, so the second attempt
    // has to succeed without any.
    instalacion->ejecutarSql("DROP TRIGGER segunda_rechazada");
    pulsarBoton("finalizar");
    EXPECT_EQ(app.llamadas, QStringList{"showEmpleadosRegistradosOverviewController"});
    QList<int32_t> numeros;
    for (const auto& h : huellasGuardadas(empleado)) numeros.append(h->getNumero());
    EXPECT_EQ(numeros, (QList<int32_t>{0, 1}));
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 2);
    esperarTareas();
    // The failed attempt sent nothing, so the single request belongs to the second one.
    EXPECT_EQ(envios(), 1u);
}

// The capture thread is held in the success pattern that follows the merge, after the waiting
// dialog has closed and before the new fingerprint reaches the screen: "Finalizar" and
// "< volver" are off then, and the finger is not lost.
TEST_F(RegistrarHuellas, FinalizarEsperaLaHuellaQueSeEstaFusionando) {
    LectorPrueba::RetencionPatron retencion;
    // This reader takes its options from the object that can hold its light pattern. It has to be
    // in place before the screen is created, and the hold has to be set before the presses arrive.
    fs = std::make_unique<FS>(retencion.opciones(spool));
    retencion.vigilar(fs.get());
    retencion.retener();
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    crearPantalla(&app);
    app.llamadas.clear();

    pulsarBoton("ingresarNuevaHuella");
    ASSERT_NE(alertaVisible(QStringLiteral("Registro de usuario")), nullptr);
    tresPulsaciones("pulgar");
    // Both conditions are needed: the capture thread has reached the hold and the dialog is gone.
    // This is the interval in which the user could reach the buttons although the finger is not
    // yet in the list.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return retencion.retenido() && !alertaVisible(QStringLiteral("Registro de usuario")); }, 5000))
        << "the waiting dialog closed while the result was still on its way";
    EXPECT_TRUE(pantalla->getHuellasIngresadas().isEmpty());
    auto* finalizar = pantalla->findChild<QPushButton*>(QStringLiteral("finalizar"));
    auto* volver = pantalla->findChild<QPushButton*>(QStringLiteral("volver"));
    EXPECT_FALSE(finalizar->isEnabled());
    EXPECT_FALSE(volver->isEnabled());
    // Clicks on the disabled buttons must be ignored: no navigation takes place and the device
    // stays open for the pending result.
    pulsarBoton("finalizar");
    pulsarBoton("volver");
    EXPECT_TRUE(app.llamadas.isEmpty()) << "the visit did not end without its last finger";
    EXPECT_EQ(fs->getDispositivo() != 0, true);

    // Releasing the hold lets the result through. The buttons come back with it, and finishing
    // then stores that finger.
    retencion.soltar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
    EXPECT_TRUE(finalizar->isEnabled());
    EXPECT_TRUE(volver->isEnabled());
    pulsarBoton("finalizar");
    EXPECT_EQ(app.llamadas, QStringList{"showEmpleadosRegistradosOverviewController"});
    EXPECT_EQ(huellasGuardadas(empleado).size(), 1);
}

TEST_F(RegistrarHuellas, SinRespuestaDelServidorLasHuellasQuedanPendientes) {
    // A server error takes the place of the default success. The fingerprint must be stored all
    // the same and keep its pending mark, since that mark is cleared only when the server accepts
    // it.
    servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(500));
    crearPantalla();
    inscribir("pulgar");
    pulsarBoton("finalizar");
    esperarTareas();
    const auto guardadas = huellasGuardadas(empleado);
    ASSERT_EQ(guardadas.size(), 1);
    EXPECT_TRUE(guardadas.first()->isPendiente());
}

TEST_F(RegistrarHuellas, FinalizarSinHuellasCierraElLectorSubeLaListaVaciaYVuelve) {
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    crearPantalla(&app);
    // No finger is enrolled here, so nothing else would have opened the device. Without this the
    // check that finishing closes it would pass trivially.
    ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
    app.llamadas.clear();

    pulsarBoton("finalizar");

    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER"}));
    esperarTareas();
    const auto envios = servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"));
    // Finishing with nothing new still sends one request, with an empty body. The cases below that
    // give up the registration send none at all.
    ASSERT_EQ(envios.size(), 1u);
    EXPECT_TRUE(envios.front().cuerpo.isEmpty());
}

TEST_F(RegistrarHuellas, UnEmpleadoEliminadoDesdeElServidorNoGuardaNadaYVuelve) {
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    crearPantalla(&app);
    inscribir("pulgar");
    // The row disappears while the screen still holds the employee object, so finishing must check
    // the database and not rely on the object.
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("delete"), empleado).ok());
    app.llamadas.clear();

    dialogos.pulsarTexto(QStringLiteral("Actualizar"));
    pulsarBoton("finalizar");
    ASSERT_TRUE(dialogos.esperar());

    const auto& visto = dialogos.vistos().last();
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de información"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("El empleado seleccionado fue eliminado desde el\n"
                                             "servidor mientras se realizaba esta operación."));
    EXPECT_EQ(visto.contenido, QStringLiteral("La lista de empleados debe actualizarse"));
    EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Actualizar")});
    EXPECT_EQ(visto.icono, QMessageBox::Warning);
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    esperarTareas();
    EXPECT_EQ(envios(), 0u) << "nada que subir";
    // Unlike a failed save, which keeps the screen open for another try, a deleted employee leaves
    // nothing to retry, so the visit ends and its fingerprints are dropped.
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER"}));
    EXPECT_EQ(app.llamadas, QStringList{"showEmpleadosRegistradosOverviewController"});
    EXPECT_EQ(fs->getDispositivo(), 0);
}

TEST_F(RegistrarHuellas, UnaHuellaQueElServidorGuardoDuranteLaVisitaAnulaTodoElRegistro) {
    auto otro = instalacion->insertarEmpleado(88);
    // Both answers discard the registration and differ only in the way out: a new registration
    // keeps "RH" at the end of the history and loads the screen again, while leaving removes it.
    const struct {
        const char* respuesta;
        QStringList historial;
        QStringList llamadas;
    } casos[] = {
        {"Nuevo Registro", {"L", "M", "GE", "ER", "RH"}, {"showRegistrarHuellasOverviewController"}},
        {"Salir", {"L", "M", "GE", "ER"}, {"showEmpleadosRegistradosOverviewController"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.respuesta);
        AppPrueba app;
        app.start();
        app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
        crearPantalla(&app);
        // The answer is part of the finger's name, so the second round enrols fingers that the
        // reader, which both rounds share, has not seen in the first.
        inscribir(std::string("primero-") + caso.respuesta);
        inscribir(std::string("segundo-") + caso.respuesta);
        // The server stores the second finger for someone else; its command fills the cache.
        auto delServidor =
            instalacion->insertarHuella(otro, 0, pantalla->getHuellasIngresadas().last()->getTemplateByte());
        // The reader must know the template before "Finalizar" is pressed. A result of -1 or less
        // would mean it was not loaded, and the test would then check nothing.
        ASSERT_GT(fs->cargarTemplateEnMemoriaFromDB(delServidor), -1);
        app.llamadas.clear();

        // Two dialogs follow one another on the same click, so both answers are lined up in the
        // order in which they are needed.
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        dialogos.pulsarTexto(QString::fromLatin1(caso.respuesta));
        pulsarBoton("finalizar");
        ASSERT_TRUE(dialogos.esperar());

        // The list of answered dialogs keeps growing over the rounds: in the second one it has
        // four entries, and the last two belong to this round.
        const auto vistos = dialogos.vistos().mid(dialogos.vistos().size() - 2);
        EXPECT_EQ(vistos.at(0).titulo, QStringLiteral("Error de información"));
        EXPECT_EQ(vistos.at(0).cabecera,
                  QStringLiteral("Huellas duplicadas. No se guardarán los cambios realizados."));
        EXPECT_EQ(
            vistos.at(0).contenido,
            QStringLiteral("Durante el registro de empleado se recibió nueva información del servidor. Al "
                           "menos una de las huellas ingresadas ya se encuentra registrada."));
        EXPECT_EQ(vistos.at(0).icono, QMessageBox::Critical);
        EXPECT_EQ(vistos.at(1).titulo, QStringLiteral("Nuevo registro"));
        EXPECT_EQ(vistos.at(1).cabecera,
                  QStringLiteral("Si desea realizar un nuevo registro de huellas, presione\n"
                                 "Nuevo Registo. De lo contrario presione salir"));
        EXPECT_TRUE(vistos.at(1).contenido.isEmpty());
        EXPECT_EQ(vistos.at(1).botones, (QStringList{"Salir", "Nuevo Registro"}));
        EXPECT_EQ(vistos.at(1).icono, QMessageBox::Question);

        EXPECT_TRUE(huellasGuardadas(empleado).isEmpty()) << "tampoco la primera, que no chocaba";
        esperarTareas();
        EXPECT_EQ(envios(), 0u) << "nada que subir";
        EXPECT_EQ(app.getSecuenciaVistas(), caso.historial);
        EXPECT_EQ(app.llamadas, caso.llamadas);
        if (app.conDatos) {
            EXPECT_EQ(app.empleadoRecibido, empleado);
            // A new registration starts on a different screen object, with the same employee but
            // none of the fingerprints of the rejected visit.
            auto* nueva = qobject_cast<RegistrarHuellasOverviewController*>(app.getPantallaCentral());
            ASSERT_NE(nueva, nullptr);
            EXPECT_NE(nueva, pantalla.get());
            EXPECT_TRUE(nueva->getHuellasIngresadas().isEmpty());
            EXPECT_EQ(nueva->getEmpleado(), empleado);
        }
        EXPECT_EQ(fs->getDispositivo(), 0) << "la visita se cierra con el lector";
        pantalla.reset();
        // The server's row is stored under number 0 of the same employee in both rounds, so it is
        // removed before the next one.
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("delete"), delServidor).ok());
    }
}

TEST_F(RegistrarHuellas, ReintentosEnLaVisitaNoCuentanComoDuplicadosAlFinalizar) {
    crearPantalla();
    inscribir("pulgar");
    // A failed merge and a rejected duplicate, with the reader open all the time.
    pulsarBoton("ingresarNuevaHuella");
    pulsarYEsperar("a");
    pulsarYEsperar("b");
    pulsarYEsperar("c");
    ASSERT_NE(esperarAlerta(QStringLiteral("Error de registro")), nullptr);
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ASSERT_TRUE(dialogos.esperar());
    ASSERT_NE(esperarAlerta(QStringLiteral("Registro de usuario")), nullptr);
    // The wait that returned after the failed merge is used again, now for a finger already
    // enrolled in this visit. Neither failure may leave anything behind that finishing would later
    // take for a registered fingerprint.
    tresPulsaciones("pulgar");
    ASSERT_NE(esperarAlerta(QStringLiteral("Error de registro")), nullptr);
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ASSERT_TRUE(dialogos.esperar());
    ASSERT_NE(esperarAlerta(QStringLiteral("Registro de usuario")), nullptr);
    tresPulsaciones("indice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 2; }, 5000));
    inscribir("medio");

    pulsarBoton("finalizar");
    // The thumb, "indice" from the continued wait and "medio" from a fresh one are stored; the
    // attempts in between add no row.
    EXPECT_EQ(huellasGuardadas(empleado).size(), 3);
    EXPECT_EQ(dialogos.vistos().size(), 2) << "solo los dos errores de la inscripción";
}

TEST_F(RegistrarHuellas, VolverDescartaLasHuellasNuevasYCierraElLector) {
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    crearPantalla(&app);
    inscribir("pulgar");
    app.llamadas.clear();

    // Going back takes the same way out as finishing, closing the reader and dropping "RH" from
    // the history, but it neither saves nor uploads.
    pulsarBoton("volver");

    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_FALSE(fs->isEstado_registrando());
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER"}));
    EXPECT_EQ(app.llamadas, QStringList{"showEmpleadosRegistradosOverviewController"});
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    esperarTareas();
    EXPECT_EQ(envios(), 0u) << "nada que subir";
}

TEST_F(RegistrarHuellas, ElCargadorMuestraLaPantallaConElEmpleadoYNoTocaElHistorial) {
    empleado->setCantidadHuellas(2);
    AppPrueba app;
    app.start();
    app.setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    app.showRegistrarHuellasOverviewController(empleado);
    // This screen was built by the application, not by crearPantalla, so it is reached through the
    // application's central widget.
    auto* rh = qobject_cast<RegistrarHuellasOverviewController*>(app.getPantallaCentral());
    ASSERT_NE(rh, nullptr);
    EXPECT_EQ(rh->getEmpleado(), empleado);
    EXPECT_EQ(rh->findChild<QLineEdit*>(QStringLiteral("codigo"))->text(), QStringLiteral("41"));
    EXPECT_EQ(rh->findChild<QLineEdit*>(QStringLiteral("cantidadHuellas"))->text(), QStringLiteral("2"));
    // The history already ended in "RH" before the call. Loading the screen must not add a second
    // entry, or going back would lead to the same screen again.
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER", "RH"}));
}

}  // namespace
