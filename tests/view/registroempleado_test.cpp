/*
 * Drives step 2 of the employee registration wizard through its widgets and checks what ends up in
 * the database, the session, the view history and the requests to a local server. abrir() opens
 * the screen by one of two ways and stores it in pantalla, and the small accessors and helpers of
 * the fixture work on that pointer. Whatever the screen should see on opening, such as settings or
 * scripted server replies, is set before abrir(). Dialog answers are queued before the action that
 * opens the dialog, then dialogos.esperar() is checked. Uploads run apart from the click, so a
 * test that counts their lines calls esperarEnvios() first.
 */
#include "AsistentePrueba.h"
#include "ClienteConexion.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "gestionusuarios/GestionUsuariosOverviewController.h"
#include "gestionusuarios/NuevoEmpleadoGEOverviewController.h"
#include "gestionusuarios/RegistroEmpleadoEROverviewController.h"
#include "gestionusuarios/RegistroEmpleadoGEOverviewController.h"
#include "util/EstiloCampo.h"
#include "util/TextoUtil.h"

#include <functional>
#include <utility>

namespace {

// The two ways into step 2.
struct Camino {
    const char* nombre;
    // View codes from the first screen to step 2. Tests derive the expected history from it: one
    // entry removed gives step 1, two removed give the screen before the wizard.
    QStringList historial;
    // A pointer to member lets abrir() serve both ways with one call. The two loaders must keep
    // the same signature.
    void (MainApp::*cargador)(const std::shared_ptr<Empleado>&, const MainApp::ListaHuellas&);
    const char* paso1;   // the step-1 loader that "Nuevo Registro" and "< Volver" call
    const char* previo;  // the loader of the screen before step 1
};

// Reached from the table of employees. "< Volver" leaves {"L", "M", "GE", "ER", "NE_ER"}, and
// finishing leaves {"L", "M", "GE", "ER"}.
const Camino kTabla{"tabla",
                    {"L", "M", "GE", "ER", "NE_ER", "RE_ER"},
                    &MainApp::showRegistrarEmpleadoEROverviewController,
                    "showNuevoEmpleadoEROverviewController",
                    "showEmpleadosRegistradosOverviewController"};
// Reached from the management menu, which is one level less deep: finishing leaves {"L", "M",
// "GE"}.
const Camino kMenu{"menú",
                   {"L", "M", "GE", "NE_GE", "RE_GE"},
                   &MainApp::showRegistrarEmpleadoGEOverviewController,
                   "showNuevoEmpleadoGEOverviewController",
                   "showGestionEmpleadosOverviewController"};

// Fixture for step 2. It adds to the common wizard fixture the current screen, named access to its
// fields and an optional lookup server, which stays null until activarNube() is called.
class RegistroEmpleado : public AsistentePrueba {
protected:
    // The lookup server is dropped before the base class takes its environment down. Left to the
    // member destructor it would outlive TearDown(), while its certificate was generated under
    // carpeta().
    void TearDown() override {
        nube.reset();
        AsistentePrueba::TearDown();
    }

    // The employee as step 1 hands it over.
    static std::shared_ptr<Empleado> delPaso1(int32_t codigo = 5, bool usaClave = false,
                                              const QString& clave = QString()) {
        // Step 1 settles the code and the password; identity, names and privilege are left for
        // step 2 to fill in.
        auto e = std::make_shared<Empleado>();
        e->setCodigo(codigo);
        e->setUsaClave(usaClave);
        e->setClaveRegistro(clave);
        return e;
    }

    // Builds the app again on each call, so a test may loop over cases. pantalla is replaced, and
    // fields must be fetched again through the accessors after a second call.
    RegistroEmpleadoBaseController* abrir(const std::shared_ptr<Empleado>& empleado,
                                          const MainApp::ListaHuellas& huellas = {},
                                          const Camino& camino = kTabla) {
        abrirApp(camino.historial);
        (app.get()->*camino.cargador)(empleado, huellas);
        // The calls recorded so far belong to opening the screen. With them cleared, a test can
        // compare llamadas with a list of one entry and see just what step 2 called.
        app->llamadas.clear();
        app->conDatos = false;
        pantalla = qobject_cast<RegistroEmpleadoBaseController*>(app->getPantallaCentral());
        // An EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_NE(pantalla, nullptr);
        return pantalla;
    }

    // Looks the widget up by its object name and its type, at any depth below the screen. A wrong
    // name and a wrong type both give null, so the name is added to the failure message.
    template <class T = QLineEdit>
    T* control(const char* nombre) {
        T* w = pantalla->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    QLineEdit* rut() { return control("rut"); }
    QLineEdit* pasaporte() { return control("pasaporte"); }
    QLineEdit* nombres() { return control("nombres"); }
    QLineEdit* apellidos() { return control("apellidos"); }
    QComboBox* tipo() { return control<QComboBox>("tipoIdentificacion"); }
    QComboBox* privilegios() { return control<QComboBox>("privilegios"); }
    QPushButton* registrar() { return control<QPushButton>("registrar"); }

    // Checks the flag of the screen together with the real state of the widgets. This is not the
    // opposite of bloqueado(): a form opened halfway makes both return false, which is why some
    // tests check the two.
    bool abierto() {
        return pantalla->isCamposEditables() && !nombres()->isReadOnly() && !apellidos()->isReadOnly() &&
               registrar()->isEnabled() && privilegios()->isEnabled();
    }
    bool bloqueado() {
        return !pantalla->isCamposEditables() && nombres()->isReadOnly() && apellidos()->isReadOnly() &&
               !registrar()->isEnabled() && !privilegios()->isEnabled();
    }
    // The dimming is a graphics effect on the widget. No effect and a disabled effect both count
    // as 1.0, so a test does not depend on how the screen removes the dimming.
    static qreal opacidad(QWidget* w) {
        auto* efecto = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return efecto && efecto->isEnabled() ? efecto->opacity() : 1.0;
    }

    // A complete form with a passport.
    void completarConPasaporte(const QString& numero, const QString& n = QStringLiteral("ana maría"),
                               const QString& a = QStringLiteral("de la fuente"), int privilegio = 0) {
        // The identity goes first: a change of type empties the names and the privilege, so values
        // written earlier would be lost. Index 1 is the passport, which needs no check digit.
        tipo()->setCurrentIndex(1);
        escribirYSalir(pasaporte(), numero);
        // An ASSERT in a helper leaves the helper, not the test; the test goes on with its next
        // line and the failure stays recorded.
        ASSERT_TRUE(abierto());
        nombres()->setText(n);
        apellidos()->setText(a);
        // -1 leaves the privilege unselected, which the test of incomplete forms uses.
        privilegios()->setCurrentIndex(privilegio);
    }

    // The cloud person lookup on a local HTTPS server that the settings file points to.
    void activarNube(const RespuestaGuion& respuesta) {
        // Must run before abrir(). It starts a server with a certificate made on the spot, scripts
        // its reply and then points the settings file to it.
        const QString dir = QDir(carpeta()).filePath(QStringLiteral("nube"));
        tls = CertificadoPrueba::generar(dir);
        nube = std::make_unique<ServidorAsistenciaPrueba>(tls.certificado, tls.clavePrivada);
        nube->responder(QStringLiteral("/api/rutfind/find"), respuesta);
        QSettings s(instalacion->rutaAjustes(), QSettings::IniFormat);
        s.setValue(QStringLiteral("cloud/aesKey"), QStringLiteral("Kx6fG2pU6nF2rG2q"));
        s.setValue(QStringLiteral("cloud/ivPiece"), QStringLiteral("hgqmzsan"));
        // The path is appended without a leading slash because base() ends in one, while
        // responder() takes the path with it.
        s.setValue(QStringLiteral("cloud/lookupUrl"), nube->base() + QStringLiteral("api/rutfind/find"));
        s.setValue(QStringLiteral("cloud/timeoutMs"), QStringLiteral("30000"));
        // The TLS handshake counts as connecting, which a loaded machine stretches past the default.
        s.setValue(QStringLiteral("server/connectTimeoutMs"), QStringLiteral("30000"));
        // The certificate comes from a test authority, so the client has to be told to accept that
        // authority or the handshake fails.
        s.setValue(QStringLiteral("tls/caBundle"), tls.ca);
        // QSettings holds writes back for a while; sync() puts them in the file before the
        // application reads it through an object of its own.
        s.sync();
    }
    static RespuestaGuion persona(const QByteArray& json) {
        auto r = RespuestaGuion::ok(json);
        r.tipoContenido = "application/json";
        return r;
    }

    // The uploads (a handshake is no line sent).
    std::vector<PeticionRecibida> lineasEnviadas() {
        // Returns what has arrived so far without waiting. A test that counts uploads calls
        // esperarEnvios() before it.
        return servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"));
    }
    // Every request of the server, for a failure message.
    std::string todasLasPeticiones() const {
        std::string t;
        for (const auto& p : servidor.peticiones())
            t += (p.metodo + QLatin1Char(' ') + p.objetivo + QLatin1Char(' ') + p.texto()).toStdString() +
                 "\n";
        return t;
    }
    // Reads the count from the database. Tests compare it before and after the click, since some
    // have inserted employees of their own.
    static int cantidadEmpleados() { return EmpleadoDAO().obtenerCantidadEmpleados(); }

    // Not owned. abrir() sets it, and the test of the whole wizard sets it by hand when it gets to
    // step 2.
    RegistroEmpleadoBaseController* pantalla = nullptr;
    CertificadoPrueba tls;
    std::unique_ptr<ServidorAsistenciaPrueba> nube;
};

}  // namespace

// For each country the same name must appear in the label, with a colon, and as the first identity
// type, without it. The form opens locked and dimmed, with nothing chosen as privilege.
TEST_F(RegistroEmpleado, ElIdentificadorEsElDelPaisYElFormularioEmpiezaBloqueado) {
    const struct {
        const char* sql;
        QString nombre;
    } casos[] = {
        {"UPDATE system_data SET id_pais = 152", QStringLiteral("RUT")},
        {"UPDATE system_data SET id_pais = 604", QStringLiteral("DNI")},
        {"UPDATE system_data SET id_pais = 214", QStringLiteral("CÉDULA")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre.toStdString());
        // The country row is changed before abrir(), so that the new screen takes its names from
        // it.
        ajustarSystemData(caso.sql);
        abrir(delPaso1());
        EXPECT_EQ(control<QLabel>("identificacion")->text(), caso.nombre + QLatin1Char(':'));
        ASSERT_EQ(tipo()->count(), 2);
        EXPECT_EQ(tipo()->itemText(0), caso.nombre);
        EXPECT_EQ(tipo()->itemText(1), QStringLiteral("Pasaporte"));
        EXPECT_EQ(tipo()->currentIndex(), 0);
        EXPECT_FALSE(rut()->isHidden());
        EXPECT_TRUE(pasaporte()->isHidden());
        EXPECT_TRUE(bloqueado());
        EXPECT_DOUBLE_EQ(opacidad(nombres()), 0.4);
        EXPECT_DOUBLE_EQ(opacidad(registrar()), 0.4);
        ASSERT_EQ(privilegios()->count(), 2);
        EXPECT_EQ(privilegios()->itemText(0), QStringLiteral("Usuario normal"));
        EXPECT_EQ(privilegios()->itemText(1), QStringLiteral("Administrador"));
        // -1 means no choice. The user has to pick a privilege, and the form is refused while none
        // is picked.
        EXPECT_EQ(privilegios()->currentIndex(), -1);
    }
}

// The lookup answers in mixed case on purpose: with usa_mayus at 0 the words are capitalised and
// "de la" stays in lower case, with 1 everything is in capitals.
TEST_F(RegistroEmpleado, UnRutChilenoValidoSeFormateaYLaConsultaLlenaLosNombres) {
    activarNube(persona(R"({"nombres":"juan andrés","apellidos":"PÉREZ de la SOTO"})"));
    const struct {
        const char* sql;
        QString nombres;
        QString apellidos;
    } casos[] = {
        {"UPDATE system_data SET usa_mayus = 0", QStringLiteral("Juan Andrés"),
         QStringLiteral("Pérez de la Soto")},
        {"UPDATE system_data SET usa_mayus = 1", QStringLiteral("JUAN ANDRÉS"),
         QStringLiteral("PÉREZ DE LA SOTO")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sql);
        ajustarSystemData(caso.sql);
        // The server lives through both cases. Without this the second case would count two
        // requests instead of one.
        nube->olvidarPeticiones();
        abrir(delPaso1());
        // Typed without dots, and expected back with them. The check digit is valid by modulo 11:
        // 8*2 + 7*3 + 6*4 + 5*5 + 4*6 + 3*7 + 2*2 + 1*3 = 138, the remainder is 6, and 11 - 6 = 5.
        escribirYSalir(rut(), QStringLiteral("12345678-5"));
        EXPECT_EQ(rut()->text(), QStringLiteral("12.345.678-5"));
        EXPECT_EQ(rut()->styleSheet(), EstiloCampo::correcto());
        EXPECT_EQ(nombres()->text(), caso.nombres);
        EXPECT_EQ(apellidos()->text(), caso.apellidos);
        EXPECT_TRUE(abierto());
        EXPECT_DOUBLE_EQ(opacidad(nombres()), 1.0);
        // Leaving the field once asks once; a validation that ran twice would show here.
        EXPECT_EQ(nube->peticiones(QStringLiteral("/api/rutfind/find")).size(), 1u);
    }
}

// The lookup is a help, not a condition: with a 404 the valid number still opens the form, the
// names stay as they were and no dialog appears.
TEST_F(RegistroEmpleado, SinRespuestaDeLaConsultaLosNombresQuedanYElFormularioSeAbre) {
    activarNube(RespuestaGuion::conEstado(404));
    abrir(delPaso1());
    // setText() writes to the field although it is still read-only for the user. The text is there
    // to show that a lookup without a person does not empty the names.
    nombres()->setText(QStringLiteral("Ana"));
    // Neither dots nor hyphen this time, and the field still ends up in the full format.
    escribirYSalir(rut(), QStringLiteral("123456785"));
    EXPECT_EQ(rut()->text(), QStringLiteral("12.345.678-5"));
    EXPECT_EQ(nombres()->text(), QStringLiteral("Ana"));
    EXPECT_EQ(apellidos()->text(), QString());
    EXPECT_TRUE(abierto());
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

// The scripted reply would change "Ana" if the lookup were used, so the unchanged name and the
// empty request list prove the same point twice. A DNI passes with or without its check digit; a
// CÉDULA loses its hyphens.
TEST_F(RegistroEmpleado, OtrosPaisesValidanSinConsulta) {
    activarNube(persona(R"({"nombres":"x","apellidos":"y"})"));
    const struct {
        const char* sql;
        const char* texto;
        const char* queda;
    } casos[] = {
        {"UPDATE system_data SET id_pais = 604", "123456781", "12345678-1"},
        {"UPDATE system_data SET id_pais = 604", "12345678", "12345678"},
        {"UPDATE system_data SET id_pais = 214", "123-4567890-3", "12345678903"},
    };
    // In 123-4567890-3 the last digit fits a Luhn sum: 1+4+3+8+5+3+7+7+9+0 = 47, and 50 - 47 = 3.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        ajustarSystemData(caso.sql);
        abrir(delPaso1());
        nombres()->setText(QStringLiteral("Ana"));
        escribirYSalir(rut(), QString::fromLatin1(caso.texto));
        EXPECT_EQ(rut()->text(), QString::fromLatin1(caso.queda));
        EXPECT_EQ(rut()->styleSheet(), EstiloCampo::correcto());
        EXPECT_EQ(nombres()->text(), QStringLiteral("Ana"));
        EXPECT_TRUE(abierto());
    }
    // One check after the loop covers the three cases, because the recorded requests are not
    // cleared in between.
    EXPECT_TRUE(nube->peticiones().empty());
}

// A refused number must lock the form again and drop what was typed for another identity, so that
// names cannot be saved with a number they were not entered for.
TEST_F(RegistroEmpleado, UnIdentificadorInvalidoOVacioBloqueaYVaciaLosNombres) {
    // The first case ends in 4 where modulo 11 gives 5. The row with DELETE must stay at the end:
    // an UPDATE after it would match no row, and the later cases would run without a country.
    const struct {
        const char* sql;
        const char* texto;
    } casos[] = {
        {"UPDATE system_data SET id_pais = 152", "12.345.678-4"},
        {"UPDATE system_data SET id_pais = 152", "   "},
        {"UPDATE system_data SET id_pais = 152", "12345-6"},
        {"UPDATE system_data SET id_pais = 604", "12345678-2"},
        {"UPDATE system_data SET id_pais = 214", "12345678904"},
        // Last: with no settings row no country rule applies.
        {"DELETE FROM system_data", "12.345.678-5"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.sql) + " " + caso.texto);
        ajustarSystemData(caso.sql);
        abrir(delPaso1());
        // As after an accepted identity number, with names typed meanwhile.
        pantalla->setCamposEditables(true);
        // Filled in before the number is entered, so that the empty fields checked below are the
        // work of the refusal and not the state of a new form.
        nombres()->setText(QStringLiteral("Ana"));
        apellidos()->setText(QStringLiteral("Soto"));
        privilegios()->setCurrentIndex(0);

        escribirYSalir(rut(), QString::fromLatin1(caso.texto));

        EXPECT_EQ(rut()->styleSheet(), EstiloCampo::error());
        EXPECT_TRUE(bloqueado());
        EXPECT_EQ(nombres()->text(), QString());
        EXPECT_EQ(apellidos()->text(), QString());
        EXPECT_EQ(privilegios()->currentIndex(), -1);
        // A malformed number is shown by the mark on the field alone; the alert is kept for
        // numbers that are already registered.
        EXPECT_TRUE(dialogos.vistos().isEmpty());
        // Entering the field again clears the mark.
        enfocar(rut());
        EXPECT_EQ(rut()->styleSheet(), EstiloCampo::normal());
    }
}

// Same effect on the form as a malformed number, plus an alert.
TEST_F(RegistroEmpleado, ElIdentificadorDeUnEmpleadoGuardadoSeRechazaConAviso) {
    // Stored with dots and hyphen while the test types bare digits. The duplicate is found only if
    // the number is formatted before it is searched.
    instalacion->insertarEmpleado(2, QStringLiteral("Juan"), QStringLiteral("Pérez"),
                                  QStringLiteral("12.345.678-5"));
    abrir(delPaso1());
    nombres()->setText(QStringLiteral("Ana"));
    // Queued before leaving the field, because that is the step that opens the dialog.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    escribirYSalir(rut(), QStringLiteral("123456785"));
    ASSERT_TRUE(dialogos.esperar());

    const auto visto = ultimoVisto();
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("El identificador ingresado ya se encuentra registrado"));
    EXPECT_EQ(visto.contenido, QStringLiteral("Por favor ingrese un identificador diferente"));
    EXPECT_EQ(visto.botones, QStringList{"Aceptar"});
    EXPECT_EQ(visto.icono, QMessageBox::Critical);
    EXPECT_EQ(rut()->styleSheet(), EstiloCampo::error());
    EXPECT_EQ(nombres()->text(), QString());
    EXPECT_TRUE(bloqueado());
}

// The text is trimmed and put in capitals, and inner spaces stay. The limit lies between 19 and 20
// characters, so both sides of it are tested.
TEST_F(RegistroEmpleado, ReglasDelPasaporte) {
    instalacion->insertarEmpleado(2, QStringLiteral("Juan"), QStringLiteral("Pérez"), QStringLiteral("P-77"));
    const QString diecinueve(19, QLatin1Char('A'));
    const struct {
        QString texto;
        QString queda;
        bool abre;
        bool aviso;
    } casos[] = {
        {QStringLiteral("  ab 123 "), QStringLiteral("AB 123"), true, false},
        {diecinueve, diecinueve, true, false},
        {diecinueve + QLatin1Char('b'), diecinueve + QLatin1Char('B'), false, false},
        {QStringLiteral("   "), QString(), false, false},
        {QStringLiteral("p-77"), QStringLiteral("P-77"), false, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        abrir(delPaso1());
        tipo()->setCurrentIndex(1);
        // Only the repeated passport raises a dialog. With no answer queued, esperar() returns
        // true at once or after its wait, so the check below serves the other cases as well.
        if (caso.aviso) dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        escribirYSalir(pasaporte(), caso.texto);
        ASSERT_TRUE(dialogos.esperar());

        // "p-77" is compared after it is put in capitals, which is how it meets the stored "P-77".
        // The field shows the normalised text even when it is refused.
        EXPECT_EQ(pasaporte()->text(), caso.queda);
        EXPECT_EQ(abierto(), caso.abre);
        // Checked apart from abierto(), since a form left half locked would make both false.
        EXPECT_EQ(bloqueado(), !caso.abre);
        // An accepted passport goes back to the normal style, unlike a valid country number, which
        // gets the style for a correct field.
        EXPECT_EQ(pasaporte()->styleSheet(), caso.abre ? EstiloCampo::normal() : EstiloCampo::error());
        if (caso.aviso) {
            EXPECT_EQ(ultimoVisto().titulo, QStringLiteral("Error de registro"));
            EXPECT_EQ(ultimoVisto().cabecera,
                      QStringLiteral("El pasaporte ingresado ya se encuentra registrado"));
            EXPECT_EQ(ultimoVisto().contenido, QStringLiteral("Por favor ingrese un pasaporte diferente"));
        }
    }
}

// The names and the privilege belong to the identity entered, so they go when its type changes.
// The lock stays as it was, in both directions.
TEST_F(RegistroEmpleado, CambiarElTipoVaciaElOtroCampoYLosNombres) {
    abrir(delPaso1());
    escribirYSalir(rut(), QStringLiteral("123456785"));
    ASSERT_TRUE(abierto());
    nombres()->setText(QStringLiteral("Ana"));
    privilegios()->setCurrentIndex(1);

    tipo()->setCurrentIndex(1);
    EXPECT_TRUE(rut()->isHidden());
    EXPECT_EQ(rut()->text(), QString());
    EXPECT_FALSE(pasaporte()->isHidden());
    // Focus moves through the event loop and may arrive late, so the test waits up to two seconds
    // instead of reading it once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasaporte()->hasFocus(); }, 2000));
    EXPECT_EQ(control<QLabel>("identificacion")->text(), QStringLiteral("Pasaporte:"));
    EXPECT_EQ(nombres()->text(), QString());
    EXPECT_EQ(privilegios()->currentIndex(), -1);
    // The lock does not change with the type.
    EXPECT_TRUE(abierto());

    // Written without leaving the field, so the passport is not validated before the type changes
    // back.
    pasaporte()->setText(QStringLiteral("X1"));
    tipo()->setCurrentIndex(0);
    EXPECT_TRUE(pasaporte()->isHidden());
    EXPECT_EQ(pasaporte()->text(), QString());
    EXPECT_FALSE(rut()->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rut()->hasFocus(); }, 2000));
    EXPECT_EQ(control<QLabel>("identificacion")->text(), QStringLiteral("RUT:"));
    EXPECT_TRUE(abierto());
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

// Names cannot be edited until the number is accepted, so the Tab key has to validate and open the
// form while the focus is on its way to them.
TEST_F(RegistroEmpleado, TabEnElIdentificadorLlevaALosNombres) {
    abrir(delPaso1());
    // The field needs the focus first: without it the Tab key would cause no loss of focus, and
    // that is what starts the validation.
    enfocar(rut());
    rut()->setText(QStringLiteral("123456785"));
    QTest::keyClick(rut(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nombres()->hasFocus(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rut()->text(), QStringLiteral("12.345.678-5"));
    EXPECT_TRUE(abierto());
}

// Each refused row breaks one rule and names the field to be marked. Blank text counts as empty,
// 40 characters pass and 41 do not, and a privilege of -1 is no choice.
TEST_F(RegistroEmpleado, UnFormularioIncompletoMarcaElCampoYNoGuarda) {
    const QString cuarenta(40, QLatin1Char('a'));
    const struct {
        QString nombres;
        QString apellidos;
        int privilegio;
        const char* enRojo;  // nullptr: accepted
    } casos[] = {
        {QString(), QStringLiteral("Soto"), 0, "nombres"},
        {QStringLiteral("   "), QStringLiteral("Soto"), 0, "nombres"},
        {cuarenta + QLatin1Char('a'), QStringLiteral("Soto"), 0, "nombres"},
        {QStringLiteral("Ana"), cuarenta + QLatin1Char('a'), 0, "apellidos"},
        {QStringLiteral("Ana"), QStringLiteral("Soto"), -1, "privilegios"},
        {cuarenta, cuarenta, 1, nullptr},
    };
    // Counts the cases to keep codes and passports apart: the first uses code 10 and P1, the last
    // code 15 and P6. The name hides the pasaporte() accessor within this test.
    int pasaporte = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.enRojo ? caso.enRojo : "completo");
        abrir(delPaso1(10 + pasaporte));
        completarConPasaporte(QStringLiteral("P%1").arg(++pasaporte), caso.nombres, caso.apellidos,
                              caso.privilegio);
        const int antes = cantidadEmpleados();
        // Only the accepted row opens a dialog. For the refused rows the empty list of dialogs
        // seen is part of the result.
        if (!caso.enRojo) dialogos.pulsarTexto(QStringLiteral("Finalizar"));

        registrar()->click();
        ASSERT_TRUE(dialogos.esperar());

        if (caso.enRojo) {
            QWidget* marcado = pantalla->findChild<QWidget*>(QString::fromLatin1(caso.enRojo));
            EXPECT_EQ(marcado->styleSheet(), EstiloCampo::error());
            EXPECT_EQ(cantidadEmpleados(), antes);
            EXPECT_TRUE(dialogos.vistos().isEmpty());
        } else {
            EXPECT_EQ(cantidadEmpleados(), antes + 1);
        }
        // Also read for the accepted row, after the wizard has moved on, so it needs the step-2
        // widgets to be still alive. The fields hold the trimmed text.
        EXPECT_EQ(nombres()->text(), TextoUtil::recortar(caso.nombres));
    }
}

// Follows one registration through everything it must leave behind: the dialog, the rows, the
// session, the closed reader and the upload.
TEST_F(RegistroEmpleado, RegistrarGuardaAgregaALaSesionCierraElLectorYEnvia) {
    // The server does not take the upload: the rows stay as saved.
    servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(500));
    ajustarSystemData("UPDATE system_data SET usa_mayus = 0");
    const MainApp::ListaHuellas huellas{huellaNueva("ana-indice", 0), huellaNueva("ana-medio", 1)};
    const auto empleado = delPaso1(7, true, QStringLiteral("1234"));
    abrir(empleado, huellas);
    // Spaces at the ends and repeated inside, and mixed capitals. The stored names show the
    // clean-up: "  ana   maría " becomes "Ana María", and "de la FUENTE" becomes "De la Fuente",
    // as a first word is capitalised even if it is a particle.
    completarConPasaporte(QStringLiteral("ab123"), QStringLiteral("  ana   maría "),
                          QStringLiteral("de la FUENTE"), 1);

    dialogos.pulsarTexto(QStringLiteral("Finalizar"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());

    const auto visto = ultimoVisto();
    EXPECT_EQ(visto.titulo, QStringLiteral("Estado de registro"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("El registro se realizó exitosamente"));
    EXPECT_EQ(visto.contenido,
              QStringLiteral("Si desea registrar otro empleado, presione Nuevo registro. De lo "
                             "contrario presione Finalizar."));
    EXPECT_TRUE(visto.botones.contains(QStringLiteral("Finalizar")));
    EXPECT_TRUE(visto.botones.contains(QStringLiteral("Nuevo Registro")));
    EXPECT_EQ(visto.icono, QMessageBox::Information);
    // A disabled button ignores clicks, so the same form cannot be registered a second time.
    EXPECT_FALSE(registrar()->isEnabled());

    // The stored rows.
    const auto guardado = EmpleadoDAO().obtenerEmpleadoPorCodigo(7);
    ASSERT_TRUE(guardado && guardado->getIdEmpleado());
    // Saving writes the new database id back into the object that step 1 handed over.
    EXPECT_EQ(guardado->getIdEmpleado(), empleado->getIdEmpleado());
    EXPECT_EQ(guardado->getRut(), QStringLiteral("AB123"));
    EXPECT_FALSE(guardado->isRut());
    EXPECT_EQ(guardado->getNombres(), QStringLiteral("Ana María"));
    EXPECT_EQ(guardado->getApellidos(), QStringLiteral("De la Fuente"));
    EXPECT_TRUE(guardado->isAdministradorReloj());
    EXPECT_TRUE(guardado->isUsaClave());
    EXPECT_EQ(guardado->getClaveRegistro(), QStringLiteral("1234"));
    EXPECT_EQ(guardado->getOpstamp(), ahoraSegundos());
    // Still pending because the server answered 500; the mark is what tells that the employee has
    // not been delivered.
    EXPECT_TRUE(guardado->isPendiente());
    EXPECT_TRUE(guardado->isNuevo());
    const auto filas = HuellaDigitalDAO().obtenerHuellasDeEmpleado(guardado);
    ASSERT_TRUE(filas);
    ASSERT_EQ(filas->size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(filas->at(i)->getNumero(), i);
        EXPECT_TRUE(filas->at(i)->isPendiente());
        EXPECT_EQ(filas->at(i)->getTemplateByte(), huellas[i]->getTemplateByte());
        // The ids were written back into the same objects, and the session map below is keyed by
        // them.
        EXPECT_EQ(filas->at(i)->getIdHuellaDigital(), huellas[i]->getIdHuellaDigital());
    }

    // The session knows the fingerprints under their database ids.
    const auto lista = VariablesSesion::getInstance().getHuellasListBD();
    ASSERT_TRUE(lista);
    // The lists hold shared pointers, so this compares identity: the session must contain the very
    // objects of the wizard, in the same order.
    EXPECT_EQ(*lista, huellas);
    const auto mapa = VariablesSesion::getInstance().getHuellasMapBD();
    // Keyed by database id, so the session can be filled only after the rows have been stored.
    for (const auto& h : huellas) EXPECT_EQ(mapa.value(*h->getIdHuellaDigital()), h);

    // The reader and its cache are closed.
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(fs->getCache(), 0);

    // The upload: the USER line, then the FP lines of these fingerprints.
    esperarEnvios();
    const auto enviadas = lineasEnviadas();
    // Two requests for three lines: the employee goes alone, then both fingerprints go in one
    // body, split by a line break. The 500 on the first does not hold back the second.
    ASSERT_EQ(enviadas.size(), 2u);
    // An administrator is sent with Pri=14.
    EXPECT_TRUE(enviadas[0].texto().startsWith(
        QStringLiteral("USER PIN=7\tNombre=Ana María\tApellido=De la Fuente\tPri=14\t")))
        << enviadas[0].texto().toStdString();
    EXPECT_TRUE(enviadas[0].texto().contains(QStringLiteral("\tRut=AB123\tIsRut=0\t")));
    EXPECT_TRUE(enviadas[1].texto().startsWith(QStringLiteral("FP PIN=7\tFID=0\t")));
    EXPECT_TRUE(enviadas[1].texto().contains(QStringLiteral("\nFP PIN=7\tFID=1\t")));
}

// Both ways into step 2 are tried with both buttons. Closing the window has no button of its own
// and must act like "Finalizar".
TEST_F(RegistroEmpleado, LasRespuestasAlExitoLlevanAlPaso1OFueraDelAsistente) {
    const struct {
        const char* nombre;
        const Camino& camino;
        // The answer is kept as a function because closing the window is not a button text.
        std::function<void(ConductorDialogos&)> responder;
        bool nuevo;
    } casos[] = {
        {"Nuevo Registro, tabla", kTabla,
         [](ConductorDialogos& d) { d.pulsarTexto(QStringLiteral("Nuevo Registro")); }, true},
        {"Nuevo Registro, menú", kMenu,
         [](ConductorDialogos& d) { d.pulsarTexto(QStringLiteral("Nuevo Registro")); }, true},
        {"Finalizar, tabla", kTabla, [](ConductorDialogos& d) { d.pulsarTexto(QStringLiteral("Finalizar")); },
         false},
        {"Finalizar, menú", kMenu, [](ConductorDialogos& d) { d.pulsarTexto(QStringLiteral("Finalizar")); },
         false},
        {"ventana cerrada", kMenu, [](ConductorDialogos& d) { d.cerrarVentana(); }, false},
    };
    int32_t codigo = 20;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Raised before use, so the cases run with codes 21 to 25 and passports Q21 to Q25. They
        // share one database and may not repeat either.
        abrir(delPaso1(++codigo, true, QStringLiteral("1234")), {}, caso.camino);
        completarConPasaporte(QStringLiteral("Q%1").arg(codigo));
        caso.responder(dialogos);
        registrar()->click();
        ASSERT_TRUE(dialogos.esperar());

        QStringList esperado = caso.camino.historial;
        // For the menu, "Nuevo Registro" drops "RE_GE" and leaves {"L", "M", "GE", "NE_GE"};
        // finishing drops "NE_GE" too.
        esperado.removeLast();
        if (!caso.nuevo) esperado.removeLast();
        EXPECT_EQ(app->getSecuenciaVistas(), esperado);
        EXPECT_EQ(app->llamadas,
                  QStringList{QString::fromLatin1(caso.nuevo ? caso.camino.paso1 : caso.camino.previo)});
        // Step 1 was called without data, so the next employee does not inherit the code, password
        // or fingerprints of the last one.
        EXPECT_FALSE(app->conDatos);
    }
}

// Employee 2 was there before and 3 is registered here, so the new step 1 must suggest 4. That
// shows the suggestion is worked out after the save.
TEST_F(RegistroEmpleado, NuevoRegistroAbreUnPaso1NuevoConOtroCodigoSugerido) {
    instalacion->insertarEmpleado(2);
    abrir(delPaso1(3, true, QStringLiteral("1234")), {}, kMenu);
    completarConPasaporte(QStringLiteral("Z9"));
    dialogos.pulsarTexto(QStringLiteral("Nuevo Registro"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());
    QCoreApplication::processEvents();

    auto* paso1 = qobject_cast<NuevoEmpleadoGEOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(paso1, nullptr);
    EXPECT_EQ(paso1->getCodigoSugerido(), 4);
    EXPECT_TRUE(paso1->getHuellasIngresadas().isEmpty());
}

// Step 1 accepted the code, but it may be taken by the time the user registers, so it has to be
// checked again on saving. As the code cannot be changed in step 2, the registration is given up.
TEST_F(RegistroEmpleado, UnCodigoRecibidoDelServidorAnulaElRegistro) {
    abrir(delPaso1(8, true, QStringLiteral("1234")));
    completarConPasaporte(QStringLiteral("C8"));
    // The server stored code 8 while step 2 was open.
    instalacion->insertarEmpleado(8);
    const int antes = cantidadEmpleados();
    // Answers are used in the order in which the dialogs open: first the error, then the question
    // about a new registration.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    dialogos.pulsarTexto(QStringLiteral("Salir"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());

    ASSERT_EQ(dialogos.vistos().size(), 2);
    const auto error = dialogos.vistos()[0];
    EXPECT_EQ(error.titulo, QStringLiteral("Error de información"));
    EXPECT_EQ(error.cabecera, QStringLiteral("Código inválido. No se guardarán los cambios realizados."));
    EXPECT_EQ(error.contenido,
              QStringLiteral("Durante el registro de empleado se recibió nueva información del "
                             "servidor. El código ingresado ya se encuentra registrado."));
    const auto pregunta = dialogos.vistos()[1];
    EXPECT_EQ(pregunta.titulo, QStringLiteral("Nuevo registro"));
    EXPECT_EQ(pregunta.cabecera, QStringLiteral("Si desea realizar un nuevo registro de empleado, presione\n"
                                                "Nuevo Registo. De lo contrario presione salir"));
    EXPECT_EQ(pregunta.contenido, QString());
    EXPECT_EQ(pregunta.icono, QMessageBox::Question);
    EXPECT_TRUE(pregunta.botones.contains(QStringLiteral("Salir")));
    EXPECT_TRUE(pregunta.botones.contains(QStringLiteral("Nuevo Registro")));

    // antes was taken after the server's employee was inserted, so an equal count means the wizard
    // added nothing.
    EXPECT_EQ(cantidadEmpleados(), antes);
    // "Salir" leaves both steps and goes back to the table, as "Finalizar" does after a success.
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER"}));
    EXPECT_EQ(app->llamadas, QStringList{"showEmpleadosRegistradosOverviewController"});
    EXPECT_TRUE(lineasEnviadas().empty());
}

// A server command stores the same code while the wizard saves, after the wizard's check of
// the code and before its write: the database keeps one employee with that code, the
// command's, and the wizard tells the user that the code came from the server.
TEST_F(RegistroEmpleado, UnCodigoQueUnComandoGuardaMientrasSeRegistraNoQuedaDosVeces) {
    // The wizard's look-up of a code, once armed, with a server command run right after it.
    class ComandoTrasLaBusqueda : public EmpleadoDAO {
    public:
        explicit ComandoTrasLaBusqueda(ServidorAsistenciaPrueba& s) : servidor(s) {}
        // The base look-up runs first and its result is returned at the end, so the wizard is told
        // that the code is free although the command has stored it meanwhile.
        std::shared_ptr<Empleado> obtenerEmpleadoPorCodigo(int32_t codigo) override {
            auto e = EmpleadoDAO::obtenerEmpleadoPorCodigo(codigo);
            // exchange() disarms before the command runs, so it happens once, and look-ups made
            // after that behave as usual.
            if (std::exchange(armada, false)) {
                // 70 is the id of the command; the client sends it back with the result, which the
                // end of the test checks.
                servidor.encolar(
                    QStringLiteral("/iclock/getrequest"),
                    RespuestaGuion::ok("C:70:DATA_PC USER PIN=" + QByteArray::number(codigo) +
                                       "\tNombre=Del\tApellido=Servidor\tPri=0\tPasswd=\tUsePasswd=0"
                                       "\tRut=\tIsRut=0\tDesk=1\n"));
                // Fetched and run inside the wizard's own look-up call. This fixes the order of
                // the two writes without threads or waits.
                ClienteConexion cliente;
                cliente.consultarComandosAEjecutar();
                cliente.ejecutarComandos();
            }
            return e;
        }
        ServidorAsistenciaPrueba& servidor;
        bool armada = false;
    };
    auto dao = std::make_shared<ComandoTrasLaBusqueda>(servidor);
    auto c = colaboradores();
    c.empleadoDAO = dao;
    // Set before abrir(), so that the screen is built with the look-up defined above.
    ColaboradoresNuevoEmpleado::fijarPorDefecto(c);
    abrir(delPaso1(9, true, QStringLiteral("1234")));
    completarConPasaporte(QStringLiteral("C9"));
    const int antes = cantidadEmpleados();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    dialogos.pulsarTexto(QStringLiteral("Salir"));
    // Armed only once the form is full. A look-up made while opening or filling it would otherwise
    // use up the single shot too early.
    dao->armada = true;
    ::testing::internal::CaptureStderr();
    registrar()->click();
    // Kept in a variable so that the capture of the error output is ended before an ASSERT can
    // leave the test.
    const bool respondidos = dialogos.esperar();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(respondidos);

    // The one new employee is the command's. A second one would mean that the wizard relied on its
    // earlier look-up alone.
    EXPECT_EQ(cantidadEmpleados(), antes + 1) << "two employees with code 9";
    EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(9)->getNombres()->toLower(), QStringLiteral("del"));
    ASSERT_EQ(dialogos.vistos().size(), 2);
    EXPECT_EQ(dialogos.vistos()[0].cabecera,
              QStringLiteral("Código inválido. No se guardarán los cambios realizados."));
    EXPECT_EQ(dialogos.vistos()[1].titulo, QStringLiteral("Nuevo registro"));
    // The command must have succeeded from the server's side too: it is answered once, with
    // Return=0.
    ASSERT_EQ(servidor.peticiones(QStringLiteral("/iclock/devicecmd")).size(), 1u);
    EXPECT_EQ(servidor.peticiones(QStringLiteral("/iclock/devicecmd")).front().texto(),
              QStringLiteral("ID=70&Return=0&CMD=DATA"));
}

// Unlike the code, the identity number can be corrected in step 2, so the screen stays open and
// ready for another try.
TEST_F(RegistroEmpleado, UnIdentificadorRecibidoDelServidorDejaLaPantalla) {
    abrir(delPaso1(9, true, QStringLiteral("1234")));
    escribirYSalir(rut(), QStringLiteral("123456785"));
    nombres()->setText(QStringLiteral("Ana"));
    apellidos()->setText(QStringLiteral("Soto"));
    privilegios()->setCurrentIndex(0);
    // Inserted after the field has accepted the number, so only the check made on registering can
    // find it.
    instalacion->insertarEmpleado(30, QStringLiteral("Otro"), QStringLiteral("Nombre"),
                                  QStringLiteral("12.345.678-5"));
    const int antes = cantidadEmpleados();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());

    EXPECT_EQ(ultimoVisto().titulo, QStringLiteral("Error de información"));
    EXPECT_EQ(ultimoVisto().cabecera,
              QStringLiteral("Identificador inválido. No se guardarán los cambios realizados."));
    EXPECT_EQ(ultimoVisto().contenido,
              QStringLiteral("Durante el registro de empleado se recibió nueva información "
                             "del servidor. El identificador ingresado ya se encuentra "
                             "registrado."));
    // One dialog and no question about a new registration, since the user stays on the form.
    EXPECT_EQ(dialogos.vistos().size(), 1);
    EXPECT_EQ(rut()->styleSheet(), EstiloCampo::error());
    EXPECT_EQ(cantidadEmpleados(), antes);
    // Compares pointers: it is the same screen, not a new step 2.
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
    EXPECT_TRUE(registrar()->isEnabled());
}

// Fingerprints cannot be changed in step 2 either, so a repeated one ends the registration as a
// repeated code does.
TEST_F(RegistroEmpleado, UnaHuellaRecibidaDelServidorAnulaElRegistro) {
    const MainApp::ListaHuellas huellas{huellaNueva("ana-indice", 0), huellaNueva("ana-medio", 1)};
    abrir(delPaso1(11), huellas);
    completarConPasaporte(QStringLiteral("H11"));
    // The server stored the second finger for another employee meanwhile.
    const auto otro = instalacion->insertarEmpleado(40);
    // The same template as the second of the two fingerprints, so a check that stopped at the
    // first would miss it.
    huellaGuardada(otro, plantillaDe("ana-medio"));
    const int antes = cantidadEmpleados();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    dialogos.pulsarTexto(QStringLiteral("Nuevo Registro"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());

    ASSERT_EQ(dialogos.vistos().size(), 2);
    EXPECT_EQ(dialogos.vistos()[0].cabecera,
              QStringLiteral("Huellas duplicadas. No se guardarán los cambios realizados."));
    EXPECT_EQ(
        dialogos.vistos()[0].contenido,
        QStringLiteral(
            "Durante el registro de empleado se recibió nueva información del servidor. Al menos una de "
            "las huellas ingresadas ya se encuentra registrada."));
    EXPECT_EQ(dialogos.vistos()[1].titulo, QStringLiteral("Nuevo registro"));
    EXPECT_EQ(cantidadEmpleados(), antes);
    // The single row is the one just inserted for the other employee; the first finger, which was
    // not repeated, must not be stored either.
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 1);
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER", "NE_ER"}));
    EXPECT_EQ(app->llamadas, QStringList{"showNuevoEmpleadoEROverviewController"});
    // A sender started by the refusal would have ended by now.
    esperarEnvios();
    EXPECT_TRUE(lineasEnviadas().empty()) << todasLasPeticiones();
}

// An employee without fingerprints is complete if there is a password. The upload then carries the
// USER line and no FP line.
TEST_F(RegistroEmpleado, UnEmpleadoSoloConContrasenaSeGuardaYSeEnvia) {
    abrir(delPaso1(12, true, QStringLiteral("5678")));
    completarConPasaporte(QStringLiteral("S12"));
    dialogos.pulsarTexto(QStringLiteral("Finalizar"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());
    esperarEnvios();

    const auto guardado = EmpleadoDAO().obtenerEmpleadoPorCodigo(12);
    ASSERT_TRUE(guardado && guardado->getIdEmpleado());
    EXPECT_FALSE(guardado->isAdministradorReloj());
    const auto enviadas = lineasEnviadas();
    ASSERT_GE(enviadas.size(), 1u);
    EXPECT_TRUE(enviadas[0].texto().startsWith(QStringLiteral("USER PIN=12\t")));
    for (const auto& p : enviadas) EXPECT_FALSE(p.texto().contains(QStringLiteral("FP PIN=")));
    // The server took the employee: it is no longer pending.
    EXPECT_FALSE(EmpleadoDAO().obtenerEmpleadoPorCodigo(12)->isPendiente());
}

// The database refuses the second row of the registration (the first fingerprint, after the
// employee) and every deletion: nothing of it is stored, the alert says the registration
// failed, and a retry stores each row once.
TEST_F(RegistroEmpleado, UnGuardadoFallidoNoDejaNadaYSeAvisa) {
    const MainApp::ListaHuellas huellas{huellaNueva("ana-indice", 0), huellaNueva("ana-medio", 1)};
    abrir(delPaso1(13), huellas);
    completarConPasaporte(QStringLiteral("F13"));
    // ABORT undoes the failing insert and leaves earlier statements of the transaction in place,
    // so the employee row would remain unless the whole save is rolled back.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_huellas BEFORE INSERT ON huella_digital "
        "BEGIN SELECT RAISE(ABORT, 'sin espacio'); END");
    // With deletions refused too, a save that tried to clean up by deleting its own rows would
    // leave them behind; only a rollback passes.
    for (const char* tabla : {"empleado", "huella_digital"}) {
        instalacion->ejecutarSql(QStringLiteral("CREATE TRIGGER sin_borrar_%1 BEFORE DELETE ON %1 "
                                                "BEGIN SELECT RAISE(ABORT, 'no'); END")
                                     .arg(QLatin1String(tabla))
                                     .toUtf8()
                                     .constData());
    }
    const int antes = cantidadEmpleados();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    ::testing::internal::CaptureStderr();
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(ultimoVisto().titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(ultimoVisto().cabecera, QStringLiteral("No se pudo realizar el registro del usuario"));
    EXPECT_EQ(ultimoVisto().contenido, QStringLiteral("Por favor intente nuevamente"));
    EXPECT_EQ(dialogos.vistos().size(), 1);
    EXPECT_EQ(cantidadEmpleados(), antes);
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 0);
    // The objects in memory must be as new again, not just the tables: an id or an owner left over
    // would point to rows that do not exist, and the retry below uses these same objects.
    EXPECT_FALSE(pantalla->getEmpleadoNuevo()->getIdEmpleado());
    for (const auto& h : huellas) EXPECT_FALSE(h->getEmpleado());
    // The session is not filled by a failed save, or the fingerprints would be known without a row
    // behind them.
    EXPECT_TRUE(VariablesSesion::getInstance().getHuellasListBD()->isEmpty());
    EXPECT_TRUE(registrar()->isEnabled());
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
    esperarEnvios();
    EXPECT_TRUE(lineasEnviadas().empty());

    // Once the database takes it, the same form registers: no code "received from the server".
    instalacion->ejecutarSql("DROP TRIGGER sin_huellas");
    dialogos.pulsarTexto(QStringLiteral("Finalizar"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(ultimoVisto().cabecera, QStringLiteral("El registro se realizó exitosamente"));
    // The failure and the success, with no refusal in between: the first attempt left nothing that
    // the second could take for a duplicate.
    EXPECT_EQ(cabecerasVistas().size(), 2);
    EXPECT_EQ(cantidadEmpleados(), antes + 1);
    const auto guardado = EmpleadoDAO().obtenerEmpleadoPorCodigo(13);
    ASSERT_TRUE(guardado && guardado->getIdEmpleado());
    const auto filas = HuellaDigitalDAO().obtenerHuellasDeEmpleado(guardado);
    ASSERT_TRUE(filas);
    EXPECT_EQ(filas->size(), 2);
    // Counted over the whole table as well as by employee, so rows without an owner would be
    // noticed.
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 2);
}

// Going back must lose nothing of step 1. The contents of step 2 are given up, and the employee is
// not stored.
TEST_F(RegistroEmpleado, VolverDevuelveElPaso1ConSusDatos) {
    for (const Camino* camino : {&kTabla, &kMenu}) {
        SCOPED_TRACE(camino->nombre);
        const auto empleado = delPaso1(14, true, QStringLiteral("2468"));
        // An empty fingerprint is enough, since the test checks that the same pointer comes back
        // and not what it holds.
        const MainApp::ListaHuellas huellas{std::make_shared<HuellaDigital>()};
        abrir(empleado, huellas, *camino);
        completarConPasaporte(QStringLiteral("V14"));

        control<QPushButton>("volver")->click();

        QStringList esperado = camino->historial;
        esperado.removeLast();
        EXPECT_EQ(app->getSecuenciaVistas(), esperado);
        EXPECT_EQ(app->llamadas, QStringList{QString::fromLatin1(camino->paso1)});
        // The opposite of "Nuevo Registro": here step 1 is loaded with the employee and the
        // fingerprints.
        EXPECT_TRUE(app->conDatos);
        EXPECT_EQ(app->empleadoRecibido, empleado);
        EXPECT_EQ(app->huellasRecibidas, huellas);
        EXPECT_EQ(cantidadEmpleados(), 0);
    }
}

// The whole wizard from the employee-management menu, as a person goes through it.
TEST_F(RegistroEmpleado, ElAsistenteCompletoDesdeElMenu) {
    ajustarSystemData("UPDATE system_data SET usa_mayus = 0");
    // The history ends at the management menu, and the steps of the wizard must add their own
    // codes to it.
    abrirApp({"L", "M", "GE"});
    app->showGestionEmpleadosOverviewController();
    auto* menu = qobject_cast<GestionUsuariosOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(menu, nullptr);
    menu->findChild<QPushButton*>(QStringLiteral("nuevoEmpleado"))->click();

    auto* paso1 = qobject_cast<NuevoEmpleadoGEOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(paso1, nullptr);
    // No employee is stored yet, and the first code suggested is 2.
    EXPECT_EQ(paso1->findChild<QLineEdit*>(QStringLiteral("codEmpleado"))->text(), QStringLiteral("2"));
    // The three readings are prepared before the click that starts the capture.
    tresPulsaciones("pulgar");
    paso1->findChild<QPushButton*>(QStringLiteral("ingresarHuella"))->click();
    ASSERT_TRUE(dialogos.esperar());
    // The fingerprint may reach the list after the dialog has closed, and the wizard must not
    // continue without it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paso1->getHuellasIngresadas().size() == 1; }, 5000));
    paso1->findChild<QPushButton*>(QStringLiteral("continuar"))->click();

    // Set by hand because the wizard opened this screen itself and abrir() was not used. From here
    // the fixture's field helpers work.
    pantalla = qobject_cast<RegistroEmpleadoGEOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(pantalla, nullptr);
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "GE", "NE_GE", "RE_GE"}));
    escribirYSalir(rut(), QStringLiteral("12345678-5"));
    nombres()->setText(QStringLiteral("ana"));
    apellidos()->setText(QStringLiteral("soto"));
    privilegios()->setCurrentText(QStringLiteral("Administrador"));
    dialogos.pulsarTexto(QStringLiteral("Nuevo Registro"));
    registrar()->click();
    ASSERT_TRUE(dialogos.esperar());
    QCoreApplication::processEvents();

    auto* otro = qobject_cast<NuevoEmpleadoGEOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(otro, nullptr);
    // Code 2 has just been stored, so the new step 1 moves on to 3.
    EXPECT_EQ(otro->findChild<QLineEdit*>(QStringLiteral("codEmpleado"))->text(), QStringLiteral("3"));
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "GE", "NE_GE"}));

    // Looked up under the code that step 1 suggested, which shows that it went through both steps
    // unchanged.
    const auto guardado = EmpleadoDAO().obtenerEmpleadoPorCodigo(2);
    ASSERT_TRUE(guardado && guardado->getIdEmpleado());
    EXPECT_EQ(guardado->getRut(), QStringLiteral("12.345.678-5"));
    EXPECT_TRUE(guardado->isRut());
    EXPECT_TRUE(guardado->isAdministradorReloj());
    EXPECT_EQ(guardado->getNombres(), QStringLiteral("Ana"));
    EXPECT_EQ(HuellaDigitalDAO().obtenerCantidadHuellas(), 1);
    esperarEnvios();
    const auto enviadas = lineasEnviadas();
    // One request for the employee and one for the single finger, sent with number 0.
    ASSERT_EQ(enviadas.size(), 2u);
    EXPECT_TRUE(enviadas[0].texto().contains(QStringLiteral("\tPri=14\t")));
    EXPECT_TRUE(enviadas[1].texto().startsWith(QStringLiteral("FP PIN=2\tFID=0\t")));
    // The new fingerprint identifies at once: it is in the session for the clocking screen.
    ASSERT_TRUE(VariablesSesion::getInstance().getHuellasListBD());
    EXPECT_EQ(VariablesSesion::getInstance().getHuellasListBD()->size(), 1);
}
