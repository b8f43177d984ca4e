/*
 * Tests the first step of adding an employee, where a code, an optional password and fingerprints
 * are gathered while the reader's capture thread is running. `abrir` starts the shell and opens
 * the screen by one of two routes, whose codes, loaders and reader views are held in `Camino`.
 * Enrolling a finger takes three presses while a waiting dialog is open, and the result reaches
 * the screen after that dialog has closed, so tests wait for the list to grow before reading it.
 * Continue hands the employee and the fingerprints to step 2, and back drops them; both close the
 * reader. Coming back from step 2 puts the data into a new screen.
 */
#include "AsistentePrueba.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "bean/Empleado.h"
#include "gestionusuarios/NuevoEmpleadoEROverviewController.h"
#include "gestionusuarios/NuevoEmpleadoGEOverviewController.h"
#include "gestionusuarios/RegistroEmpleadoEROverviewController.h"
#include "gestionusuarios/RegistroEmpleadoGEOverviewController.h"
#include "util/EstiloCampo.h"

namespace {

// The texts the waiting dialog goes through in one enrolment: `kTres` when it opens, `kDos` after
// the first press and `kUna` after the second. They also show whether a count went on or started
// again.
const QString kTres = QStringLiteral("Presione 3 veces el sensor para completar el ingreso de una huella");
const QString kDos = QStringLiteral("Presione 2 veces el sensor para completar el ingreso de una huella");
const QString kUna = QStringLiteral("Presione 1 vez el sensor para completar el ingreso de una huella");

// The two ways into step 1.
struct Camino {
    const char* nombre;
    // The history with the code of step 1 already at its end, as the loader expects it. Back
    // removes that code and continue appends `codigoPaso2` after it.
    QStringList historial;
    void (MainApp::*cargador)();
    QString codigoPaso2;
    const char* cargadorPaso2;
    // While enrolling, the reader must hold this view number and must return the open screen from
    // `registrada`; together they show for which route it is working.
    int32_t vista;
    PantallaRegistroHuellas* (FS::*registrada)() const;
};

const Camino kTabla{"tabla",
                    {"L", "M", "GE", "ER", "NE_ER"},
                    &MainApp::showNuevoEmpleadoEROverviewController,
                    QStringLiteral("RE_ER"),
                    "showRegistrarEmpleadoEROverviewController",
                    FS::VISTA_NUEVO_EMPLEADO_ER,
                    &FS::getNuevoEmpleadoEROverview};
const Camino kMenu{"menú",
                   {"L", "M", "GE", "NE_GE"},
                   &MainApp::showNuevoEmpleadoGEOverviewController,
                   QStringLiteral("RE_GE"),
                   "showRegistrarEmpleadoGEOverviewController",
                   FS::VISTA_NUEVO_EMPLEADO_GE,
                   &FS::getNuevoEmpleadoGEOverview};

class NuevoEmpleado : public AsistentePrueba {
protected:
    // Step 1 as the application shell shows it, reached by `camino`.
    NuevoEmpleadoBaseController* abrir(const Camino& camino = kTabla) {
        abrirApp(camino.historial);
        (app.get()->*camino.cargador)();
        // Drops the call made by opening the screen, so a later check of the list sees what the
        // buttons did.
        app->llamadas.clear();
        pantalla = qobject_cast<NuevoEmpleadoBaseController*>(app->getPantallaCentral());
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. The test therefore goes on even when the pointer is null.
        EXPECT_NE(pantalla, nullptr);
        return pantalla;
    }

    // Looks in the current `pantalla`, so it has to be called again after another screen is
    // opened; widgets kept from the earlier one belong to that screen.
    template <class T = QLineEdit>
    T* control(const char* nombre) {
        T* w = pantalla->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    QLineEdit* codigo() { return control("codEmpleado"); }
    QComboBox* usoClave() { return control<QComboBox>("usoClave"); }
    QLineEdit* huellasIngresadas() { return control("huellas"); }
    QLabel* imagen() { return control<QLabel>("huellaBMP"); }
    // click() does nothing on a disabled button. The test of the finger still being merged counts
    // on this.
    void pulsarBoton(const char* nombre) { control<QPushButton>(nombre)->click(); }

    // A fingerprint in the visit's list without the reader.
    static std::shared_ptr<HuellaDigital> huellaSuelta(int32_t numero = 0) {
        auto h = std::make_shared<HuellaDigital>();
        h->setNumero(numero);
        // The number goes into the bytes, giving "t0", "t1" and so on, so fingerprints with
        // different numbers also have different templates.
        h->setTemplateByte(QByteArray("t") + QByteArray::number(numero));
        return h;
    }

    // One enrolment through the screen: three presses of `dedo` in the waiting dialog.
    void inscribir(const std::string& dedo) {
        // Taken before the enrolment, so the helper works for the first finger as well as for
        // later ones: with two in the list it waits for three.
        const int antes = pantalla->getHuellasIngresadas().size();
        tresPulsaciones(dedo);
        pulsarBoton("ingresarHuella");
        ASSERT_TRUE(dialogos.esperar());
        // The dialog closes before the fingerprint arrives at the screen, so the size read right
        // after esperar() may still be the old one. A failed ASSERT leaves this helper and not the
        // calling test.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == antes + 1; }, 5000));
    }

    NuevoEmpleadoBaseController* pantalla = nullptr;
};

}  // namespace

TEST_F(NuevoEmpleado, ElCodigoSugeridoEsElPrimerHuecoDesdeDos) {
    // The suggestion is the smallest free code from 2 up. With 2, 3 and 5 taken it is 4; with 3
    // alone it is 2; codes 0 and 1 lie below the start and do not move it.
    const struct {
        QList<int32_t> codigos;
        int32_t sugerido;
    } casos[] = {
        {{}, 2}, {{0, 1}, 2}, {{2, 3, 5}, 4}, {{2, 3, 4, 5, 6, 7, 8, 9}, 10}, {{3}, 2}, {{1, 2, 4}, 3},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sugerido);
        // Emptied in each pass, since codes left by an earlier row would fill the gaps this one is
        // about.
        instalacion->ejecutarSql("DELETE FROM empleado");
        for (int32_t c : caso.codigos) instalacion->insertarEmpleado(c);
        // Built without the shell and after the rows are in the table: the suggestion is worked
        // out from the codes stored when the screen is created.
        NuevoEmpleadoEROverviewController p(colaboradores());
        EXPECT_EQ(p.getCodigoSugerido(), caso.sugerido);
        EXPECT_EQ(p.findChild<QLineEdit*>(QStringLiteral("codEmpleado"))->text(),
                  QString::number(caso.sugerido));
    }
}

TEST_F(NuevoEmpleado, AlAbrirseMuestraCeroHuellasYLaContrasenaNoPermitida) {
    abrir();
    EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("0"));
    EXPECT_TRUE(huellasIngresadas()->isReadOnly());
    ASSERT_EQ(usoClave()->count(), 2);
    EXPECT_EQ(usoClave()->itemText(0), QStringLiteral("Permitido"));
    EXPECT_EQ(usoClave()->itemText(1), QStringLiteral("No permitido"));
    EXPECT_EQ(usoClave()->currentText(), QStringLiteral("No permitido"));
    EXPECT_FALSE(control("contrasenia")->isEnabled());
    EXPECT_FALSE(control("contrasenia2")->isEnabled());
    EXPECT_EQ(control("contrasenia")->placeholderText(), QStringLiteral("(opcional, sólo números)"));

    // Switching the use on and off keeps what was typed.
    usoClave()->setCurrentText(QStringLiteral("Permitido"));
    EXPECT_TRUE(control("contrasenia")->isEnabled());
    EXPECT_TRUE(control("contrasenia2")->isEnabled());
    control("contrasenia")->setText(QStringLiteral("1234"));
    usoClave()->setCurrentText(QStringLiteral("No permitido"));
    EXPECT_FALSE(control("contrasenia")->isEnabled());
    EXPECT_EQ(control("contrasenia")->text(), QStringLiteral("1234"));
}

TEST_F(NuevoEmpleado, ElCodigoSoloAceptaDigitos) {
    abrir();
    enfocar(codigo());
    // The field opens with the suggested code in it. Selecting it all lets the typed digits
    // replace it; otherwise they would be added to that code.
    codigo()->selectAll();
    QTest::keyClicks(codigo(), QStringLiteral("1a2"));
    EXPECT_EQ(codigo()->text(), QStringLiteral("12"));
    // A pasted text with one non-digit is refused whole.
    codigo()->insert(QStringLiteral("3b"));
    EXPECT_EQ(codigo()->text(), QStringLiteral("12"));
}

TEST_F(NuevoEmpleado, SalirDelCodigoSugiereOMarcaSegunElCamino) {
    instalacion->insertarEmpleado(2);
    // With 2 and 3 taken the suggestion is 4, which is the text expected below wherever `queda` is
    // null.
    instalacion->insertarEmpleado(3);
    const QString rojo = EstiloCampo::error();
    const QString normal = EstiloCampo::normal();
    // On both routes an empty field takes the suggestion. On `kTabla` a 0 stays and is marked and
    // a 1 stays unmarked, while `kMenu` replaces both with the suggestion. The "00" rows show that
    // `kMenu` goes by the text and not by the value, since it keeps and marks it. Codes in use and
    // codes of nine digits are marked; eight digits pass.
    const struct {
        const Camino& camino;
        const char* texto;
        const char* queda;  // nullptr: the suggestion
        QString estilo;
    } casos[] = {
        {kTabla, "", nullptr, normal},
        {kMenu, "", nullptr, normal},
        {kTabla, "0", "0", rojo},
        {kMenu, "0", nullptr, normal},
        {kTabla, "1", "1", normal},
        {kMenu, "1", nullptr, normal},
        {kTabla, "00", "00", rojo},
        {kMenu, "00", "00", rojo},
        {kTabla, "3", "3", rojo},
        {kMenu, "2", "2", rojo},
        {kTabla, "12345678", "12345678", normal},
        {kMenu, "123456789", "123456789", rojo},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.camino.nombre) + " \"" + caso.texto + "\"");
        abrir(caso.camino);
        ASSERT_EQ(pantalla->getCodigoSugerido(), 4);
        escribirYSalir(codigo(), QString::fromLatin1(caso.texto));
        EXPECT_EQ(codigo()->text(), caso.queda ? QString::fromLatin1(caso.queda) : QStringLiteral("4"));
        EXPECT_EQ(codigo()->styleSheet(), caso.estilo);
        // Entering the field again clears the mark.
        enfocar(codigo());
        EXPECT_EQ(codigo()->styleSheet(), normal);
    }
}

TEST_F(NuevoEmpleado, ContinuarRechazaCodigosYContrasenasInvalidos) {
    // Takes code 2 for the row about a code in use. The next free one is then 3, which is the
    // suggestion its message must carry.
    instalacion->insertarEmpleado(2);
    const QString rojo = EstiloCampo::error();
    const struct {
        const char* nombre;
        // The twenty-digit row does not fit in an int, and toInt() gives 0 for such a text. It
        // must still get the message for codes that are too large and not the one for zero.
        const char* codigo;
        bool permitido;
        const char* clave;
        const char* clave2;
        // True in the rows about a bad code or password, so a lack of fingerprints cannot be the
        // reason for the refusal; false in the two rows that test just that lack.
        bool conHuella;
        QString titulo;
        QString cabecera;
        QString contenido;
        // True for the four password faults: one left empty, two that differ, 3 characters and 9
        // characters. The accepted length is thus 4 to 8, and faults in the code leave both fields
        // unmarked.
        bool clavesEnRojo;
    } casos[] = {
        {"código cero", "0", false, "", "", true, "Error de información",
         "El código de empleado debe ser superior a cero", "Por favor intente nuevamente", false},
        {"código sobre el máximo", "100000000", false, "", "", true, "Error de información",
         "Código inválido",
         "El código de empleado debe ser inferior a 99.999.999. Por favor intente nuevamente", false},
        {"código que no cabe en un entero", "12345678901234567890", false, "", "", true,
         "Error de información", "Código inválido",
         "El código de empleado debe ser inferior a 99.999.999. Por favor intente nuevamente", false},
        {"código en uso", "2", false, "", "", true, "Error de registro",
         "El código ingresado ya se encuentra registrado.\nPor favor intente nuevamente.",
         "Código sugerido: 3", false},
        {"una contraseña vacía", "5", true, "1234", "", true, "Error de información",
         "Las contraseñas ingresadas no coinciden", "Por favor intente nuevamente", true},
        {"contraseñas distintas", "5", true, "1234", "1235", true, "Error de información",
         "Las contraseñas ingresadas no coinciden", "Por favor intente nuevamente", true},
        {"contraseña corta", "5", true, "123", "123", true, "Error de información",
         "Las contraseñas no deben tener menos de 4 caracteres", "Por favor intente nuevamente", true},
        {"contraseña larga", "5", true, "123456789", "123456789", true, "Error de información",
         "Las contraseñas no deben tener más de 8 caracteres", "Por favor intente nuevamente", true},
        {"ni huella ni contraseña", "5", false, "", "", false, "Error de registro", "Información faltante",
         "Para continuar el registro debe ingresar al menos una huella o una contraseña válida", false},
        {"contraseña permitida vacía y sin huella", "5", true, "", "", false, "Error de registro",
         "Información faltante",
         "Para continuar el registro debe ingresar al menos una huella o una contraseña válida", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        abrir();
        // Taken before the press as a copy, so it can be compared with the history after the
        // refusal.
        const QStringList historial = app->getSecuenciaVistas();
        codigo()->setText(QString::fromLatin1(caso.codigo));
        usoClave()->setCurrentText(caso.permitido ? QStringLiteral("Permitido")
                                                  : QStringLiteral("No permitido"));
        // setText() also writes into a disabled field, so both texts can be set whatever the
        // choice in the combo box.
        control("contrasenia")->setText(QString::fromLatin1(caso.clave));
        control("contrasenia2")->setText(QString::fromLatin1(caso.clave2));
        if (caso.conHuella) pantalla->setHuellasIngresadas({huellaSuelta()});

        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        pulsarBoton("continuar");
        ASSERT_TRUE(dialogos.esperar());

        const auto visto = ultimoVisto();
        EXPECT_EQ(visto.titulo, caso.titulo);
        EXPECT_EQ(visto.cabecera, caso.cabecera);
        EXPECT_EQ(visto.contenido, caso.contenido);
        EXPECT_EQ(visto.botones, QStringList{"Aceptar"});
        EXPECT_EQ(visto.icono, QMessageBox::Critical);
        EXPECT_TRUE(visto.modal);
        EXPECT_TRUE(visto.iconoVentana);
        EXPECT_EQ(control("contrasenia")->styleSheet() == rojo, caso.clavesEnRojo);
        EXPECT_EQ(control("contrasenia2")->styleSheet() == rojo, caso.clavesEnRojo);
        // The screen stays.
        EXPECT_EQ(app->getSecuenciaVistas(), historial);
        EXPECT_TRUE(app->llamadas.isEmpty());
    }
}

TEST_F(NuevoEmpleado, ContinuarPasaAlPaso2ConElEmpleadoYLasHuellas) {
    const struct {
        const char* nombre;
        const Camino& camino;
        const char* codigo;
        bool permitido;
        const char* clave;
        bool conHuella;
        bool usaClave;
        const char* claveRegistro;
    } casos[] = {
        {"contraseña válida sin huella", kTabla, "7", true, "1234", false, true, "1234"},
        {"contraseña permitida vacía con huella", kMenu, "99999999", true, "", true, true, ""},
        {"textos ignorados sin permiso", kTabla, "1", false, "5678", true, false, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        abrir(caso.camino);
        codigo()->setText(QString::fromLatin1(caso.codigo));
        usoClave()->setCurrentText(QStringLiteral("Permitido"));
        control("contrasenia")->setText(QString::fromLatin1(caso.clave));
        control("contrasenia2")->setText(QString::fromLatin1(caso.clave));
        // Permission is withdrawn after the passwords are filled in, so the last row still has
        // 5678 in both fields. The employee must nevertheless go on with an empty password and
        // `isUsaClave()` false.
        if (!caso.permitido) usoClave()->setCurrentText(QStringLiteral("No permitido"));
        const auto huella = huellaSuelta();
        if (caso.conHuella) pantalla->setHuellasIngresadas({huella});

        pulsarBoton("continuar");

        EXPECT_EQ(app->getSecuenciaVistas(), caso.camino.historial + QStringList{caso.camino.codigoPaso2});
        EXPECT_EQ(app->llamadas, QStringList{QString::fromLatin1(caso.camino.cargadorPaso2)});
        ASSERT_TRUE(app->empleadoRecibido);
        const Empleado& e = *app->empleadoRecibido;
        EXPECT_EQ(e.getCodigo(), QString::fromLatin1(caso.codigo).toInt());
        EXPECT_EQ(e.isUsaClave(), caso.usaClave);
        EXPECT_EQ(e.getClaveRegistro(), QString::fromLatin1(caso.claveRegistro));
        // Id and names are still unset when step 2 gets the employee; step 1 fills in just the
        // code and the password data.
        EXPECT_FALSE(e.getIdEmpleado());
        EXPECT_FALSE(e.getNombres());
        EXPECT_EQ(app->huellasRecibidas,
                  caso.conHuella ? MainApp::ListaHuellas{huella} : MainApp::ListaHuellas{});
        // Step 2 is on view and the reader is closed.
        EXPECT_NE(qobject_cast<RegistroEmpleadoBaseController*>(app->getPantallaCentral()), nullptr);
        EXPECT_EQ(fs->getDispositivo(), 0);
    }
}

TEST_F(NuevoEmpleado, TresPulsacionesInscribenUnaHuella) {
    for (const Camino* camino : {&kTabla, &kMenu}) {
        SCOPED_TRACE(camino->nombre);
        abrir(*camino);
        QStringList textos;
        dialogos.alAparecer([&](QWidget* d) {
            // Held by a QPointer because the steps below run later, from the event loop, when the
            // dialog may already be gone; they test it before use.
            QPointer<QMessageBox> caja = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(caja, nullptr);
            // The front end is enrolling for this screen.
            EXPECT_TRUE(fs->isEstado_registrando());
            EXPECT_EQ(fs->getVistaActiva(), camino->vista);
            EXPECT_EQ((fs.get()->*camino->registrada)(), pantalla);
            // First press, wait for `kDos` and note it; second press, wait for `kUna` and note it.
            // The press after the loop is the third and completes the enrolment. Waiting in
            // between keeps a press from coming before the previous one was counted.
            for (const QString& esperado : {kDos, kUna}) {
                pulsarEnPasos("ana-indice")
                    .cuando([caja, esperado] { return caja && caja->informativeText() == esperado; },
                            QStringLiteral("el diálogo de espera pasó a \"%1\"").arg(esperado), 10000,
                            abandonar(caja))
                    .hacer([&textos, caja] {
                        if (caja) textos.append(caja->informativeText());
                    });
            }
            pulsarEnPasos("ana-indice");
        });
        pulsarBoton("ingresarHuella");
        ASSERT_TRUE(dialogos.esperar());

        const auto visto = dialogos.vistos().last();
        EXPECT_EQ(visto.titulo, QStringLiteral("Registro de usuario"));
        EXPECT_EQ(visto.cabecera, QStringLiteral("Esperando huellas..."));
        // The record keeps the text the dialog had when it appeared, so it is still `kTres`
        // although the dialog has since shown the other two, which `textos` holds.
        EXPECT_EQ(visto.contenido, kTres);
        EXPECT_EQ(visto.botones, QStringList{"Cancelar"});
        EXPECT_EQ(visto.icono, QMessageBox::Question);
        EXPECT_TRUE(visto.iconoVentana);
        EXPECT_EQ(textos, (QStringList{kDos, kUna}));

        ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
        EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("1"));
        const auto h = pantalla->getHuellasIngresadas().first();
        // Numbering starts at 0 in each visit to the screen; the field above shows the count,
        // which is 1 by now.
        EXPECT_EQ(h->getNumero(), 0);
        EXPECT_EQ(h->getTemplateStr(), fs->getUltimoBase64());
        EXPECT_EQ(h->getTemplateByte(), fs->getUltimaPlantillaFusionada());
        // The size is the length of the base64 text, not the number of bytes in the template.
        EXPECT_EQ(h->getSize(), fs->getUltimoBase64().size());
        EXPECT_TRUE(h->isPendiente());
        EXPECT_EQ(h->getOpstamp(), ahoraSegundos());
        EXPECT_FALSE(h->getEmpleado());
        // A temporary cache id, above every stored one.
        EXPECT_GE(h->getIdHuellaDigital().value_or(0), 10000);
        EXPECT_TRUE(QFileInfo::exists(QDir(carpeta()).filePath(QStringLiteral("huellas/ultimaHuella.bmp"))));
        EXPECT_FALSE(imagen()->pixmap().isNull());
        EXPECT_LE(imagen()->pixmap().width(), 280);
        EXPECT_LE(imagen()->pixmap().height(), 340);
        // Enrolment is over; the reader stays open for the next finger.
        EXPECT_FALSE(fs->isEstado_registrando());
        EXPECT_NE(fs->getDispositivo(), 0);
        // The screen leaves the reader open after an enrolment, so it is released here before the
        // next pass opens the screen by the other route.
        fs->FreeSensor();
    }
}

// The capture thread is held in the light pattern that follows a good merge: the waiting
// dialog has closed and the finger has not reached the screen. "continuar >" and "< volver"
// are off and refuse until it has; then the finger is in what step 2 gets.
TEST_F(NuevoEmpleado, ContinuarYVolverEsperanLaHuellaQueSeEstaFusionando) {
    const struct {
        bool continuar;  // else "< volver"
        const Camino& camino;
        QStringList llamadas;
    } casos[] = {
        {true, kTabla, {QString::fromLatin1(kTabla.cargadorPaso2)}},
        {true, kMenu, {QString::fromLatin1(kMenu.cargadorPaso2)}},
        {false, kTabla, {QStringLiteral("showEmpleadosRegistradosOverviewController")}},
    };
    for (const auto& caso : casos) {
        const char* boton = caso.continuar ? "continuar" : "volver";
        SCOPED_TRACE(std::string(boton) + " " + caso.camino.nombre);
        // The screens that hold the previous reader go before it.
        app.reset();
        // Holding the capture thread needs options that are given when the reader is constructed,
        // so the fixture's reader is replaced by a new one here.
        LectorPrueba::RetencionPatron retencion;
        fs = std::make_unique<FS>(retencion.opciones(spool));
        retencion.vigilar(fs.get());
        // The defaults handed to new screens still refer to the previous reader, which has just
        // been replaced, so they are set again before the screen is opened.
        ColaboradoresNuevoEmpleado::fijarPorDefecto(colaboradores());
        abrir(caso.camino);
        // A valid password: step 1 would go on without the finger and say nothing.
        usoClave()->setCurrentText(QStringLiteral("Permitido"));
        control("contrasenia")->setText(QStringLiteral("1234"));
        control("contrasenia2")->setText(QStringLiteral("1234"));
        // One finger is enrolled without any hold, so the list stands at 1 and can be seen to stay
        // there until the held finger brings it to 2.
        inscribir("ana-indice");
        const QStringList historial = app->getSecuenciaVistas();

        // Asked for before the presses, so the thread is caught as soon as the second finger has
        // been merged.
        retencion.retener();
        tresPulsaciones("ana-medio");
        pulsarBoton("ingresarHuella");
        ASSERT_TRUE(dialogos.esperar());
        // The end of the dialog is not enough: the checks below need the thread to be stopped in
        // the pattern, or the finger could arrive in the middle of them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return retencion.retenido(); }, 5000))
            << "the reader did not reach the pattern after the merge";
        auto* continuar = control<QPushButton>("continuar");
        auto* volver = control<QPushButton>("volver");
        EXPECT_FALSE(continuar->isEnabled());
        EXPECT_FALSE(volver->isEnabled());
        // The button is disabled, so this click must have no effect at all.
        pulsarBoton(boton);
        ASSERT_TRUE(app->llamadas.isEmpty()) << "step 1 did not end without its last finger";
        if (caso.continuar) {
            // Called directly, since a click on a disabled button never gets to the handler; this
            // shows that the handler refuses by itself while the finger is pending.
            pantalla->handleContinuar();
        } else {
            pantalla->handleVolver();
        }
        ASSERT_TRUE(app->llamadas.isEmpty()) << "its handler refuses too";
        EXPECT_EQ(app->getSecuenciaVistas(), historial);
        EXPECT_NE(fs->getDispositivo(), 0);
        // The held finger is merged in the reader but does not count as entered until it reaches
        // the screen.
        EXPECT_EQ(pantalla->getHuellasIngresadas().size(), 1);

        // Lets the thread go on. The finger then arrives through the event loop, and the two
        // buttons must come back on with it.
        retencion.soltar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 2; }, 5000));
        EXPECT_TRUE(continuar->isEnabled());
        EXPECT_TRUE(volver->isEnabled());
        // Copied before the press, because continue replaces step 1 by another screen, and the
        // list must be compared with what step 2 received.
        const auto huellas = pantalla->getHuellasIngresadas();
        pulsarBoton(boton);
        EXPECT_EQ(app->llamadas, caso.llamadas);
        if (caso.continuar) {
            EXPECT_EQ(app->huellasRecibidas, huellas);
        }
        EXPECT_EQ(fs->getDispositivo(), 0);
    }
}

TEST_F(NuevoEmpleado, OtraHuellaEnLaMismaVisitaUsaElLectorAbiertoYSigueLaNumeracion) {
    abrir();
    inscribir("ana-indice");
    // The device value opened by the first enrolment. Finding the same one after two more shows
    // that they used the reader already open.
    const int64_t lector = fs->getDispositivo();
    ASSERT_NE(lector, 0);
    inscribir("ana-medio");
    inscribir("ana-anular");

    // No device error in between: every waiting dialog led to a fingerprint.
    for (const auto& v : dialogos.vistos()) EXPECT_EQ(v.titulo, QStringLiteral("Registro de usuario"));
    EXPECT_EQ(fs->getDispositivo(), lector);
    const auto huellas = pantalla->getHuellasIngresadas();
    ASSERT_EQ(huellas.size(), 3);
    // Numbers follow the order of enrolment, 0, 1, 2, with no gap or repeat.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(huellas[i]->getNumero(), i);
    EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("3"));
}

TEST_F(NuevoEmpleado, UnaHuellaYaRegistradaORepetidaVuelveAlDialogoDeEspera) {
    const auto empleado = instalacion->insertarEmpleado(2);
    // Stored under another employee before the screen opens, so the reader can meet it as an
    // already registered finger.
    huellaGuardada(empleado, plantillaDe("guardada"));
    abrir();
    inscribir("ana-indice");

    // The two sources of a repeated finger: one stored in the database, and one enrolled earlier
    // in this visit and not saved yet.
    for (const char* dedo : {"guardada", "ana-indice"}) {
        SCOPED_TRACE(dedo);
        const int vistosAntes = dialogos.vistos().size();
        tresPulsaciones(dedo);
        // Actions are queued one for each dialog, in order: the three presses go to the first
        // waiting dialog, this answer to the error, and the handler below to the waiting dialog
        // that comes back.
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        // Back in the waiting dialog the count starts again at the first press.
        QString trasUnaPulsacion;
        dialogos.alAparecer([&](QWidget* d) {
            // The dialog closes itself in the last step below, and the steps hold it weakly for
            // that reason.
            QPointer<QMessageBox> caja = qobject_cast<QMessageBox*>(d);
            EXPECT_TRUE(fs->isEstado_registrando());
            EXPECT_FALSE(pantalla->isErrorIngresoHuella());
            pulsarEnPasos("otro-dedo")
                .cuando([caja] { return !caja || caja->informativeText() == kDos; },
                        QStringLiteral("el diálogo de espera volvió a contar desde la primera pulsación"), 10000,
                        abandonar(caja))
                .hacer([&trasUnaPulsacion, caja] {
                    if (!caja) return;
                    trasUnaPulsacion = caja->informativeText();
                    // Closing the dialog counts as its cancel button, which ends the attempt
                    // without a fingerprint.
                    caja->close();
                });
        });
        pulsarBoton("ingresarHuella");
        ASSERT_TRUE(dialogos.esperar());

        const auto vistos = dialogos.vistos().mid(vistosAntes);
        // Waiting dialog, error, waiting dialog again. The slice starts at the count before this
        // pass, so the records of `inscribir` and of an earlier pass are left out.
        ASSERT_EQ(vistos.size(), 3);
        EXPECT_EQ(vistos[1].titulo, QStringLiteral("Error de registro"));
        EXPECT_EQ(vistos[1].cabecera, QStringLiteral("La huella ingresada ya se encuentra registrada"));
        EXPECT_EQ(vistos[1].contenido, QStringLiteral("Por favor intente nuevamente"));
        EXPECT_EQ(vistos[1].botones, QStringList{"Aceptar"});
        EXPECT_EQ(vistos[2].titulo, QStringLiteral("Registro de usuario"));
        // One press led to "2 more", so the three presses of the refused finger were forgotten.
        // Had they still counted, the text would be another.
        EXPECT_EQ(trasUnaPulsacion, kDos);
        // "Cancelar" ended the attempt; the fingerprint of the visit stays.
        EXPECT_FALSE(fs->isEstado_registrando());
        EXPECT_EQ(fs->getIndicePulsacion(), 0);
        EXPECT_EQ(pantalla->getHuellasIngresadas().size(), 1);
    }
}

TEST_F(NuevoEmpleado, UnaFusionFallidaMuestraSuErrorYPermiteReintentar) {
    abrir();
    dialogos.alAparecer([this](QWidget*) {
        // Three different fingers within one enrolment: each press is taken, but they cannot be
        // merged into one template.
        for (const char* dedo : {"dedo-a", "dedo-b", "dedo-c"}) pulsarEnPasos(dedo);
    });
    // The queue matches the dialogs: mixed fingers in the first wait, accept in the error, and
    // three equal presses in the second wait, which then succeeds.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    tresPulsaciones("dedo-a");
    pulsarBoton("ingresarHuella");
    ASSERT_TRUE(dialogos.esperar());

    ASSERT_EQ(dialogos.vistos().size(), 3);
    EXPECT_EQ(dialogos.vistos()[1].titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(dialogos.vistos()[1].cabecera, QStringLiteral("Error al al obtener template"));
    EXPECT_EQ(dialogos.vistos()[1].contenido, QStringLiteral("Por favor intente nuevamente"));
    // The dialog that comes back asks for three presses again, so nothing of the failed attempt is
    // kept.
    EXPECT_EQ(dialogos.vistos()[2].contenido, kTres);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
    // The failed attempt did not use up a number; the first finger that succeeds is still 0.
    EXPECT_EQ(pantalla->getHuellasIngresadas().first()->getNumero(), 0);
}

// A failed enrolment marks itself failed before the reader asks for the waiting dialog to
// close: with the GUI thread running that closing first, the closing does not cancel the
// enrolment under the error dialog that follows, and from that dialog the enrolment goes on.
TEST_F(NuevoEmpleado, UnaInscripcionFallidaCierraLaEsperaSinCancelarlaAunqueLaPantallaCorraPrimero) {
    // One stored finger is needed by the failing cases, which are given its name to press it again
    // as a duplicate.
    huellaGuardada(instalacion->insertarEmpleado(2), plantillaDe("guardada"));
    for (const auto& caso : LectorPrueba::inscripcionesFallidas("guardada")) {
        SCOPED_TRACE(caso.caso);
        abrir();
        // Declared outside the handler so that it outlives the dialog and can be asked afterwards
        // what happened at each closing.
        std::unique_ptr<LectorPrueba::GuiPrimero> intermedio;
        dialogos.alAparecer([&](QWidget*) {
            intermedio = std::make_unique<LectorPrueba::GuiPrimero>(*fs, *pantalla);
            // Put in place before any press, so it is already there when the reader reports the
            // failure and asks for the dialog to close.
            intermedio->ocupar();
            for (const std::string& dedo : caso.dedos) pulsarEnPasos(dedo);
        });
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        // Meant for the third dialog of the case, the wait that returns after the error. It
        // completes the enrolment and so shows that it was not cancelled.
        tresPulsaciones("dedo-d");
        pulsarBoton("ingresarHuella");
        ASSERT_TRUE(dialogos.esperar());

        // Each case brings three dialogs: wait, error, wait. The total must therefore be a
        // multiple of three, and the last three belong to the case just run.
        ASSERT_EQ(dialogos.vistos().size() % 3, 0);
        const auto vistos = dialogos.vistos().mid(dialogos.vistos().size() - 3);
        EXPECT_EQ(vistos[1].cabecera, caso.cabecera);
        ASSERT_NE(intermedio, nullptr);
        // One entry for each closing, telling whether the reader was still enrolling after it. The
        // first entry belongs to the failed attempt; a later closing follows the attempt that
        // succeeds.
        const std::vector<bool> cierres = intermedio->registrandoTrasCierres();
        ASSERT_FALSE(cierres.empty());
        EXPECT_TRUE(cierres.front()) << "closing the waiting dialog cancelled the enrolment";
        EXPECT_TRUE(QTest::qWaitFor([&] { return pantalla->getHuellasIngresadas().size() == 1; }, 5000));
        // Destroyed while the reader and the screen it was given still exist; the next pass opens
        // a new screen.
        intermedio.reset();
    }
}

TEST_F(NuevoEmpleado, CancelarTerminaElIntentoSinHuella) {
    abrir();
    dialogos.alAparecer([this](QWidget* d) {
        QPointer<QWidget> dialogo = d;
        // The cancel waits until the reader has counted one press, so the index of 0 checked below
        // is a real reset and not its starting value.
        pulsarEnPasos("ana-indice")
            .cuando([this] { return fs->getIndicePulsacion() == 1; },
                    QStringLiteral("el lector contó la primera pulsación"), 10000, abandonar(dialogo))
            .hacer([dialogo] {
                if (dialogo) dialogo->close();
            });
    });
    pulsarBoton("ingresarHuella");
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_FALSE(fs->isEstado_registrando());
    EXPECT_EQ(fs->getIndicePulsacion(), 0);
    EXPECT_TRUE(pantalla->getHuellasIngresadas().isEmpty());
    EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("0"));
}

TEST_F(NuevoEmpleado, ConDiezHuellasNoSeTocaElLector) {
    abrir();
    MainApp::ListaHuellas diez;
    for (int i = 0; i < 10; ++i) diez.append(huellaSuelta(i));
    // The list is filled directly, because the limit depends on how many fingerprints the screen
    // holds and not on how they were taken.
    pantalla->setHuellasIngresadas(diez);
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    pulsarBoton("ingresarHuella");
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(ultimoVisto().titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(ultimoVisto().cabecera, QStringLiteral("Ya ha registrado la cantidad máxima de huellas"));
    EXPECT_EQ(ultimoVisto().contenido, QString());
    // The limit is checked before the reader is opened: no device is in use, and the error is the
    // only dialog, with no waiting dialog before it.
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(dialogos.vistos().size(), 1);
}

TEST_F(NuevoEmpleado, SinLectorMuestraElErrorDeDispositivo) {
    // A separate reader that cannot be started; it is handed to the screen explicitly and the
    // fixture's own reader is not involved.
    auto sinLector = crearFS(true);
    // Declared after the reader on purpose: locals are destroyed in reverse order, so the screen
    // goes before the reader it points to.
    NuevoEmpleadoGEOverviewController p(colaboradores(sinLector.get()));
    p.show();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    p.handleIngresarHuella();
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(ultimoVisto().titulo, QStringLiteral("Error de dispositivo"));
    EXPECT_EQ(ultimoVisto().cabecera,
              QStringLiteral("No se pudo iniciar el lector de huellas correctamente"));
    EXPECT_EQ(ultimoVisto().contenido,
              QStringLiteral("Por favor verifique que este se encuentre correctamente "
                             "conectado e inténtelo nuevamente"));
    // The failed start must also be noted in the session, where other parts of the program can
    // read it.
    EXPECT_FALSE(VariablesSesion::getInstance().isSensorConectado());
    EXPECT_EQ(sinLector->getDispositivo(), 0);
    EXPECT_EQ(dialogos.vistos().size(), 1);
}

TEST_F(NuevoEmpleado, VolverDescartaLasHuellasYCierraElLector) {
    for (const Camino* camino : {&kTabla, &kMenu}) {
        SCOPED_TRACE(camino->nombre);
        abrir(*camino);
        inscribir("ana-indice");
        // The enrolment left the reader open; without this, finding it closed after the button
        // would say nothing.
        ASSERT_NE(fs->getDispositivo(), 0);

        pulsarBoton("volver");

        EXPECT_EQ(fs->getDispositivo(), 0);
        EXPECT_FALSE(fs->isEstado_registrando());
        // Back leads to the history the route had before step 1: L, M, GE, ER for `kTabla` and L,
        // M, GE for `kMenu`, which is why the loader expected below differs.
        QStringList esperado = camino->historial;
        esperado.removeLast();
        EXPECT_EQ(app->getSecuenciaVistas(), esperado);
        EXPECT_EQ(app->llamadas, QStringList{camino == &kTabla ? "showEmpleadosRegistradosOverviewController"
                                                               : "showGestionEmpleadosOverviewController"});
    }
}

TEST_F(NuevoEmpleado, UnaPantallaQueSeVaSinVolverNiContinuarCierraElLector) {
    for (const Camino* camino : {&kTabla, &kMenu}) {
        SCOPED_TRACE(camino->nombre);
        abrir(*camino);
        inscribir("ana-indice");
        // Between enrolments the reader stays open, enrolling into this screen.
        ASSERT_NE(fs->getDispositivo(), 0);
        // The enrolment above has ended, so the state is turned on by hand to check that leaving
        // the screen clears it too.
        fs->setEstado_registrando(true);

        // The shell shows another screen without going through the wizard's buttons.
        app->showMenuOverview();
        // The replaced screen is deleted through a deferred event, which no running event loop
        // would deliver here. Sending it now destroys the screen before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The capture thread is gone with the screen it would have called back.
        EXPECT_EQ(fs->getDispositivo(), 0);
        EXPECT_FALSE(fs->isEstado_registrando());
        // The reader must no longer name the destroyed screen, or it would call back into an
        // object that is gone.
        EXPECT_EQ((fs.get()->*camino->registrada)(), nullptr);
    }
}

TEST_F(NuevoEmpleado, VolverDelPaso2RestauraLosDatosYSigueLaNumeracion) {
    // Only the history says that step 2 is open; no such screen is built. The back below removes
    // RE_GE and loads step 1 from NE_GE with the data given.
    abrirApp({"L", "M", "GE", "NE_GE", "RE_GE"});
    auto empleado = std::make_shared<Empleado>();
    empleado->setCodigo(12);
    empleado->setUsaClave(true);
    empleado->setClaveRegistro(QStringLiteral("4321"));
    // Numbered 0 and 1, so that the finger enrolled further down has to come out as 2.
    const MainApp::ListaHuellas huellas{huellaNueva("ana-indice", 0), huellaNueva("ana-medio", 1)};

    app->manejarVolver(empleado, huellas);

    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "GE", "NE_GE"}));
    pantalla = qobject_cast<NuevoEmpleadoGEOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(pantalla, nullptr);
    EXPECT_EQ(codigo()->text(), QStringLiteral("12"));
    EXPECT_EQ(usoClave()->currentText(), QStringLiteral("Permitido"));
    EXPECT_TRUE(control("contrasenia")->isEnabled());
    EXPECT_EQ(control("contrasenia")->text(), QStringLiteral("4321"));
    EXPECT_EQ(control("contrasenia2")->text(), QStringLiteral("4321"));
    EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("2"));
    // The lists compare by pointer, so the screen must hold the same fingerprint objects and not
    // copies of them.
    EXPECT_EQ(pantalla->getHuellasIngresadas(), huellas);
    EXPECT_FALSE(imagen()->pixmap().isNull());
    // The reader is closed; the next enrolment opens it and numbers on.
    EXPECT_EQ(fs->getDispositivo(), 0);
    inscribir("ana-anular");
    EXPECT_EQ(pantalla->getHuellasIngresadas().last()->getNumero(), 2);
    EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("3"));
    EXPECT_FALSE(imagen()->pixmap().isNull());
}

TEST_F(NuevoEmpleado, VolverDelPaso2ConElCodigoYaTomadoSugiereOtro) {
    instalacion->insertarEmpleado(2);
    abrirApp({"L", "M", "GE", "ER", "NE_ER", "RE_ER"});
    // Only the code is set on this employee, so the password stays off and the restored screen
    // must show it as not permitted.
    auto empleado = std::make_shared<Empleado>();
    empleado->setCodigo(3);
    // The server stored code 3 while step 2 was open.
    instalacion->insertarEmpleado(3);

    // The new screen finds codes 2 and 3 taken, so it cannot put back the employee's 3 and offers
    // 4, the next free one. The empty list means no count and no image.
    app->manejarVolver(empleado, {});

    pantalla = qobject_cast<NuevoEmpleadoEROverviewController*>(app->getPantallaCentral());
    ASSERT_NE(pantalla, nullptr);
    EXPECT_EQ(codigo()->text(), QStringLiteral("4"));
    EXPECT_EQ(pantalla->getCodigoSugerido(), 4);
    EXPECT_EQ(usoClave()->currentText(), QStringLiteral("No permitido"));
    EXPECT_FALSE(control("contrasenia")->isEnabled());
    EXPECT_EQ(huellasIngresadas()->text(), QStringLiteral("0"));
    EXPECT_TRUE(imagen()->pixmap().isNull());
}
