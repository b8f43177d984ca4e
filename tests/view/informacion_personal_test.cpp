// The personal-data dialog of the employee table: its form by identification type, the focus
// rules of the identifier fields with the cloud lookup, the validation before it closes, and
// the save with its push.
#include "EmpleadosPrueba.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>

#include "NubePrueba.h"
#include "TextoVisible.h"
#include "gestionusuarios/DialogoInformacionPersonal.h"

namespace {

using Dialogo = DialogoInformacionPersonal;

// Fixture for tests that work inside the dialog. The dialog is modal, so the test's actions are
// handed over as a function that runs once it has appeared, and what was stored, sent or shown in
// the table is checked after editar() returns.
class InformacionPersonal : public EmpleadosPrueba {
protected:
    // Checks the employee alone, opens its dialog and runs `accion` inside it; a dialog the
    // action leaves open is then cancelled.
    void editar(int32_t codigo, const std::function<void(Dialogo&)>& accion) {
        // Skipped when this employee is already the only one checked, as in a second edit of the
        // same person.
        if (!(codigosMarcados() == QList<int32_t>{codigo})) {
            // One press need not empty a selection, so the button is pressed again if something is
            // still selected. The employee's own box is then clicked from an empty selection.
            if (!pantalla->getEmpleadosSeleccionados().isEmpty()) QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
            if (!pantalla->getEmpleadosSeleccionados().isEmpty()) QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
            pulsarCasilla(codigo);
        }
        // A failed ASSERT here leaves just this helper, not the test that called it.
        ASSERT_TRUE(boton("editarInformacion")->isEnabled());
        // Registered before the click because the dialog takes over the event loop as soon as it
        // opens. The action is copied into the callback, so it does not depend on the caller's
        // reference.
        dialogos.alAparecer([accion](QWidget* w) {
            auto* d = qobject_cast<Dialogo*>(w);
            // Any other window is reported and closed, so that it does not stay open waiting for
            // an answer.
            if (!d) {
                ADD_FAILURE() << "se esperaba el diálogo de información personal";
                w->close();
                return;
            }
            accion(*d);
            if (d->isVisible()) d->reject();
        });
        QTest::mouseClick(boton("editarInformacion"), Qt::LeftButton);
        ASSERT_TRUE(dialogos.esperar());
    }

    // Moves the keyboard focus into the field and then away from it, as a user's Tab would.
    static void entrarYSalir(QLineEdit* campo, Dialogo& d) {
        // Qt delivers focus events only within the active window; without this the field's rules
        // for entering and leaving would not run.
        QApplication::setActiveWindow(&d);
        campo->setFocus(Qt::TabFocusReason);
        // The surname field is just where the focus goes; losing it is what triggers the rule of
        // the field under test.
        d.getCampoApellidos()->setFocus(Qt::TabFocusReason);
    }
    // A missing field is recorded as a failure with its name, but null is still returned.
    static QLineEdit* campo(Dialogo& d, const char* nombre) {
        auto* c = d.findChild<QLineEdit*>(QString::fromLatin1(nombre));
        EXPECT_NE(c, nullptr) << nombre;
        return c;
    }
    // The label in front of the identifier, which changes with the country and the kind of
    // identification.
    static QString etiqueta(Dialogo& d) {
        return d.findChild<QLabel*>(QStringLiteral("etiquetaIdentificador"))->text();
    }

    // An employee identified by passport.
    std::shared_ptr<Empleado> crearConPasaporte(int32_t codigo, const QString& pasaporte, int huellas = 0) {
        // Created like any other employee and then changed to a passport by a second write, which
        // has to happen before a test opens the screen.
        auto e = crear(codigo, QStringLiteral("Luis"), QStringLiteral("Rojas"), pasaporte, QString(), huellas);
        e->setIsRut(false);
        EXPECT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
        return e;
    }
};

// An employee with a national identifier gets the short form: no choice of type, the passport
// field hidden and the stored values filled in. The second half checks that password use switches
// its fields on and off.
TEST_F(InformacionPersonal, UnIdentificadorNacionalNoOfreceTipoDeIdentificacion) {
    auto ana = crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"),
                     QStringLiteral("1234"), 1);
    // Set after creation, so it needs its own update for the dialog to find it in the stored row.
    ana->setAdministradorReloj(true);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), ana).ok());
    abrir();

    editar(7, [&](Dialogo& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Información personal"));
        EXPECT_FALSE(d.windowIcon().isNull());
        EXPECT_TRUE(d.isModal() || d.windowModality() != Qt::NonModal);
        // The form with the type row is 30 pixels taller: 360 against 330.
        EXPECT_EQ(d.size(), QSize(400, 330));
        EXPECT_TRUE(d.getTipoIdentificacion()->isHidden());
        EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("labelTipoIdentificacion"))->isHidden());
        // The identity number's name is the stored country's.
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("etiquetaIdentificador"))->textFormat(), Qt::PlainText);
        EXPECT_TRUE(d.isIdentificadorMostrado());
        EXPECT_TRUE(d.getCampoIdentificador()->isVisible());
        EXPECT_FALSE(d.getCampoPasaporte()->isVisible());
        EXPECT_EQ(etiqueta(d), QStringLiteral("RUT:"));
        EXPECT_EQ(d.getCampoIdentificador()->text(), QStringLiteral("12.345.678-5"));
        EXPECT_EQ(d.getCampoNombres()->text(), QStringLiteral("Ana"));
        EXPECT_EQ(d.getCampoApellidos()->text(), QStringLiteral("Pérez"));
        EXPECT_EQ(d.getPrivilegios()->currentText(), QStringLiteral("Administrador"));
        EXPECT_EQ(d.getUsoClave()->currentText(), QStringLiteral("Permitido"));
        // Both fields start with the stored password, so saving without touching them passes the
        // check that they match.
        for (QLineEdit* c : {d.getCampoClave(), d.getCampoConfirmacion()}) {
            EXPECT_EQ(c->text(), QStringLiteral("1234"));
            EXPECT_EQ(c->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(c->isEnabled());
        }
        QStringList botones;
        // Button texts carry an ampersand for the keyboard shortcut, which is removed before
        // comparing.
        for (auto* b : d.findChildren<QPushButton*>()) botones.append(ConductorDialogos::sinMnemonico(b->text()));
        EXPECT_EQ(botones, (QStringList{"Aceptar", "Cancelar"}));

        // Forbidding the password disables both fields, and allowing it again brings them back.
        d.getUsoClave()->setCurrentText(QStringLiteral("No permitido"));
        EXPECT_FALSE(d.getCampoClave()->isEnabled());
        EXPECT_FALSE(d.getCampoConfirmacion()->isEnabled());
        d.getUsoClave()->setCurrentText(QStringLiteral("Permitido"));
        EXPECT_TRUE(d.getCampoClave()->isEnabled());

        // The password fields keep only digits.
        QTest::keyClicks(d.getCampoClave(), QStringLiteral("5a"));
        // The keys go after the stored 1234: the 5 is appended and the a is dropped.
        EXPECT_EQ(d.getCampoClave()->text(), QStringLiteral("12345"));
        d.findChild<QPushButton*>(QStringLiteral("cancelar"))->click();
    });

    // Cancelling writes nothing.
    EXPECT_EQ(guardado(7)->getClaveRegistro(), QStringLiteral("1234"));
    // Pushes run on background threads, so the threads must finish before an empty list proves
    // that nothing was sent.
    EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(5)));
    EXPECT_TRUE(lineasRecibidas().isEmpty());
}

// The dialog shows the stored names whole, however long the forms let them be, for either kind
// of identification: its fields, and the dialog with them, are as wide as the names need.
TEST_F(InformacionPersonal, LosNombresMasLargosSeMuestranEnteros) {
    crear(7, TextoVisible::kNombresLargos, TextoVisible::kApellidosLargos, QStringLiteral("12.345.678-5"),
          QStringLiteral("1234"), 1);
    // The passport helper has fixed short names, so the long ones are set afterwards and stored
    // with a further update.
    auto pasaporte = crearConPasaporte(8, QStringLiteral("AB123"), 1);
    pasaporte->setNombres(TextoVisible::kNombresLargos);
    pasaporte->setApellidos(TextoVisible::kApellidosLargos);
    ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), pasaporte).ok());
    abrir();
    for (int32_t codigo : {7, 8}) {
        SCOPED_TRACE(codigo);
        editar(codigo, [&](Dialogo& d) {
            for (QLineEdit* c : {d.getCampoNombres(), d.getCampoApellidos()}) {
                // Two separate conditions: the field is wide enough for the text, and it shows the
                // text from its first character instead of scrolled to the end.
                EXPECT_TRUE(TextoVisible::campoEntero(c));
                EXPECT_TRUE(TextoVisible::campoDesdeElInicio(c));
            }
            // The complete text is compared too, since a name cut short would also fit its field.
            EXPECT_EQ(d.getCampoNombres()->text(), TextoVisible::kNombresLargos);
            EXPECT_EQ(d.getCampoApellidos()->text(), TextoVisible::kApellidosLargos);
        });
    }
}

// Follows one change of identification type from the form through the save to the line sent, the
// stored row and the table.
TEST_F(InformacionPersonal, UnPasaportePuedeCambiarseAlIdentificadorNacional) {
    crearConPasaporte(8, QStringLiteral("AB123"));
    abrir();

    editar(8, [&](Dialogo& d) {
        EXPECT_EQ(d.size(), QSize(400, 360));
        QComboBox* tipo = d.getTipoIdentificacion();
        EXPECT_FALSE(tipo->isHidden());
        // Stops here if an entry is missing, because the texts below are read by index.
        ASSERT_EQ(tipo->count(), 2);
        EXPECT_EQ(tipo->itemText(0), QStringLiteral("RUT"));
        EXPECT_EQ(tipo->itemText(1), QStringLiteral("Pasaporte"));
        EXPECT_EQ(tipo->currentText(), QStringLiteral("Pasaporte"));
        EXPECT_EQ(etiqueta(d), QStringLiteral("Pasaporte:"));
        EXPECT_FALSE(d.getCampoIdentificador()->isVisible());
        EXPECT_TRUE(d.getCampoPasaporte()->isVisible());
        EXPECT_EQ(d.getCampoPasaporte()->text(), QStringLiteral("AB123"));
        EXPECT_EQ(d.getUsoClave()->currentText(), QStringLiteral("No permitido"));
        EXPECT_FALSE(d.getCampoClave()->isEnabled());

        // Switched there, back and there again to show that field and label follow each change. It
        // ends on RUT, which the rest of the save needs.
        tipo->setCurrentText(QStringLiteral("RUT"));
        EXPECT_TRUE(d.getCampoIdentificador()->isVisible());
        EXPECT_FALSE(d.getCampoPasaporte()->isVisible());
        EXPECT_EQ(etiqueta(d), QStringLiteral("RUT:"));
        tipo->setCurrentText(QStringLiteral("Pasaporte"));
        EXPECT_EQ(etiqueta(d), QStringLiteral("Pasaporte:"));
        tipo->setCurrentText(QStringLiteral("RUT"));

        // Typed without separators, and with no focus change made afterwards, so the save has to
        // do the formatting: 111111111 is stored as 11.111.111-1.
        d.getCampoIdentificador()->setText(QStringLiteral("111111111"));
        d.getUsoClave()->setCurrentText(QStringLiteral("Permitido"));
        // This employee was created with no fingerprints, so a password is required for the save
        // to pass.
        d.getCampoClave()->setText(QStringLiteral("4321"));
        d.getCampoConfirmacion()->setText(QStringLiteral("4321"));
        // Queued first, because accepting opens the confirmation before the click returns.
        dialogos.pulsar(QMessageBox::Yes);
        d.getBotonAceptar()->click();
        EXPECT_FALSE(d.isVisible());
    });

    // The push runs in the background, so the test waits for its line before reading what arrived.
    ASSERT_TRUE(esperarLineas(1));
    // The stored settings row asks for upper-case names.
    EXPECT_EQ(lineasRecibidas(), QStringList{"USER PIN=8\tNombre=LUIS\tApellido=ROJAS\tPri=0\tPasswd=4321\t"
                                             "UsePasswd=1\tRut=11.111.111-1\tIsRut=1\tDesk=1\tNew=0"});
    const auto luis = guardado(8);
    ASSERT_NE(luis, nullptr);
    EXPECT_EQ(luis->getRut(), QStringLiteral("11.111.111-1"));
    EXPECT_TRUE(luis->isRut());
    EXPECT_TRUE(luis->isUsaClave());
    EXPECT_EQ(luis->getClaveRegistro(), QStringLiteral("4321"));
    EXPECT_EQ(luis->getOpstamp(), selloAhora());
    EXPECT_FALSE(luis->isPendiente()) << "the server took it";
    // The table shows what was stored; the check stays.
    EXPECT_EQ(celda(8, EmpleadosTableModel::kRut), QStringLiteral("11.111.111-1"));
    EXPECT_EQ(codigosMarcados(), QList<int32_t>{8});
    // With one employee still checked, all the actions stay available.
    EXPECT_EQ(acciones(), todas(true));
}

// Leaving the field goes through three stages: the identifier must be valid, it must not belong to
// someone else, and then the names are looked up. A failure at either of the first two marks the
// field and makes no request.
TEST_F(InformacionPersonal, AlSalirDelIdentificadorSeMarcaOSeFormateaYSeBuscaElNombre) {
    NubePrueba nube;
    nube.ajustar(QStringLiteral("database/key"), instalacion->clave());
    nube.ajustar(QStringLiteral("cloud/aesKey"), QStringLiteral("Kx6fG2pU6nF2rG2q"));
    nube.ajustar(QStringLiteral("cloud/ivPiece"), QStringLiteral("hgqmzsan"));
    // Points the lookup at the test's own server, whose answers are scripted and whose requests
    // can be counted.
    nube.ajustar(QStringLiteral("cloud/lookupUrl"), nube.direccion(QStringLiteral("api/rutfind/find")));
    nube.ajustar(QStringLiteral("cloud/timeoutMs"), QStringLiteral("30000"));
    // Mixed case and a double space on purpose: the form must turn "pérez  DE la soto" into "Pérez
    // de la Soto".
    auto persona = RespuestaGuion::ok(R"({"nombres":"JUAN ANDRÉS","apellidos":"pérez  DE la soto"})");
    persona.tipoContenido = "application/json";
    nube.servidor().responder(QStringLiteral("/api/rutfind/find"), persona);
    // Turns off upper-case names, which would hide how the capitals are placed.
    instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");

    // Employee 7 is the one edited. Employee 9 exists so that its identifier is already taken.
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("7.654.321-6"), QStringLiteral("1234"), 1);
    crear(9, QStringLiteral("Eva"), QStringLiteral("Díaz"), QStringLiteral("9.876.543-3"));
    abrir();

    editar(7, [&](Dialogo& d) {
        QLineEdit* id = d.getCampoIdentificador();
        // Refused text stays as typed, while accepted text is formatted. 12.345.678-4 fails on its
        // check digit, which should be 5. 98765433 is employee 9's identifier without separators,
        // so the comparison must not depend on how it is written. The employee's own identifier
        // does not count as taken.
        const struct {
            const char* texto;
            bool rojo;
            const char* queda;
        } casos[] = {
            {"", true, ""},
            {"   ", true, "   "},
            {"12.345.678-4", true, "12.345.678-4"},
            {"9.876.543-3", true, "9.876.543-3"},  // another employee's
            {"98765433", true, "98765433"},
            {"7654321-6", false, "7.654.321-6"},  // its own
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.texto);
            id->setText(QString::fromUtf8(c.texto));
            entrarYSalir(id, d);
            EXPECT_EQ(Dialogo::isMarcado(id), c.rojo);
            EXPECT_EQ(id->text(), QString::fromUtf8(c.queda));
            // Entering the field again clears the mark.
            if (c.rojo) {
                id->setFocus(Qt::TabFocusReason);
                EXPECT_FALSE(Dialogo::isMarcado(id));
                // Takes the focus away again, so the next case really enters the field.
                d.getCampoApellidos()->setFocus(Qt::TabFocusReason);
            }
        }
        // Read straight after the focus change with no waiting, so the lookup must have finished
        // and filled the names by then.
        EXPECT_EQ(d.getCampoNombres()->text(), QStringLiteral("Juan Andrés"));
        EXPECT_EQ(d.getCampoApellidos()->text(), QStringLiteral("Pérez de la Soto"));
        // Six texts were tried and just the last one led to a request.
        ASSERT_EQ(nube.servidor().peticiones().size(), 1u) << "only a valid, free identifier is looked up";
        const auto cuerpo = QJsonDocument::fromJson(nube.servidor().peticiones().front().cuerpo).object();
        EXPECT_TRUE(cuerpo.contains(QStringLiteral("rut")));

        // A lookup without an answer leaves the names alone.
        nube.servidor().responder(QStringLiteral("/api/rutfind/find"), RespuestaGuion::conEstado(404));
        // Set to something other than the name looked up before, so that an unwanted overwrite
        // would be noticed.
        d.getCampoNombres()->setText(QStringLiteral("Ana"));
        id->setText(QStringLiteral("123456785"));
        entrarYSalir(id, d);
        EXPECT_EQ(id->text(), QStringLiteral("12.345.678-5"));
        EXPECT_FALSE(Dialogo::isMarcado(id));
        EXPECT_EQ(d.getCampoNombres()->text(), QStringLiteral("Ana"));
        // The count went up, so the lookup was made and simply brought no names.
        EXPECT_EQ(nube.servidor().peticiones().size(), 2u);
    });

    // Other countries have no lookup, and their own rule and label.
    instalacion->ejecutarSql("UPDATE system_data SET id_pais = 604");
    // Forgets the two requests made so far, so that the last check counts those of this country
    // alone.
    nube.servidor().olvidarPeticiones();
    editar(7, [&](Dialogo& d) {
        // The screen was not reopened after the country changed, so the dialog must take the
        // country from the settings when it opens.
        EXPECT_EQ(etiqueta(d), QStringLiteral("DNI:"));
        QLineEdit* id = d.getCampoIdentificador();
        // Here the check digit of 12345678 is 1, not the 5 of the earlier rule, and the format has
        // a hyphen but no dots.
        id->setText(QStringLiteral("12345678-2"));
        entrarYSalir(id, d);
        EXPECT_TRUE(Dialogo::isMarcado(id));
        id->setText(QStringLiteral("123456781"));
        entrarYSalir(id, d);
        EXPECT_FALSE(Dialogo::isMarcado(id));
        EXPECT_EQ(id->text(), QStringLiteral("12345678-1"));
        // The first dialog was cancelled, so the names it had looked up were not stored.
        EXPECT_EQ(d.getCampoNombres()->text(), QStringLiteral("Ana"));
    });
    EXPECT_TRUE(nube.servidor().peticiones().empty());
}

// The two checks differ: leaving the field marks a passport that is too long, but saving takes it.
// Someone who ignores the red mark can still finish.
TEST_F(InformacionPersonal, UnPasaporteLargoSeMarcaAlSalirPeroSeAceptaAlGuardar) {
    crearConPasaporte(8, QStringLiteral("AB123"), 1);
    abrir();
    // Twenty-five characters, which gets marked; the nineteen-character case below does not.
    const QString largo = QStringLiteral("abcdefghijklmnopqrstuvwxy");

    editar(8, [&](Dialogo& d) {
        QLineEdit* p = d.getCampoPasaporte();
        // Passports are trimmed and put in upper case even when they end up marked. A blank one
        // becomes empty, whereas a blank national identifier keeps its spaces.
        const struct {
            QString texto;
            bool rojo;
            QString queda;
        } casos[] = {
            {QStringLiteral("  ab12 "), false, QStringLiteral("AB12")},
            {QStringLiteral(" "), true, QString()},
            {QStringLiteral("abcdefghijklmnopqrs"), false, QStringLiteral("ABCDEFGHIJKLMNOPQRS")},
            {largo, true, largo.toUpper()},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.texto.toStdString());
            p->setText(c.texto);
            entrarYSalir(p, d);
            EXPECT_EQ(Dialogo::isMarcado(p), c.rojo);
            EXPECT_EQ(p->text(), c.queda);
        }
        // The long passport of the last case is still in the field, so this is the text being
        // saved. The employee has a fingerprint and therefore needs no password.
        dialogos.pulsar(QMessageBox::Yes);
        d.getBotonAceptar()->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(esperarLineas(1));
    EXPECT_EQ(guardado(8)->getRut(), largo.toUpper());
    EXPECT_FALSE(guardado(8)->isRut());
}

// Each case starts from a valid stored employee, spoils one thing and expects one message with its
// own set of marked fields.
TEST_F(InformacionPersonal, LaValidacionRechazaCadaCampoInvalidoYElDialogoSigueAbierto) {
    // Employees 7 and 11 have a fingerprint and are edited with one identification type each.
    // Employees 9 and 10 hold the identifiers that count as taken. Employee 12 has no fingerprint,
    // which makes its password compulsory.
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"), QStringLiteral("1234"), 1);
    crear(9, QStringLiteral("Eva"), QStringLiteral("Díaz"), QStringLiteral("9.876.543-3"));
    crearConPasaporte(10, QStringLiteral("XP-1"));
    crearConPasaporte(11, QStringLiteral("P-77"), 1);
    crear(12, QStringLiteral("Sin"), QStringLiteral("Huellas"), QStringLiteral("11.111.111-1"), QStringLiteral("1234"));
    abrir();
    // Forty-one characters, refused for names and for surnames alike.
    const QString cuarentaYUno(41, QLatin1Char('a'));
    const QString sinHuellas = QStringLiteral(
        "El empleado seleccionado no cuenta con huellas registradas, por lo que debe ingresar una contraseña "
        "válida para guardar su información");
    // `rojos` lists the fields expected to be marked; an empty list means that none may be. The
    // taken identifiers are typed with spaces, in lower case or without separators, since the
    // comparison is made on the cleaned text: " xp-1" collides with XP-1.
    const struct {
        int32_t codigo;
        std::function<void(Dialogo&)> preparar;
        QString texto;
        QString titulo;
        QStringList rojos;
    } casos[] = {
        {7, [](Dialogo& d) { d.getCampoIdentificador()->setText(QStringLiteral("12.345.678-4")); },
         QStringLiteral("Debe ingresar un identificador válido para guardar la información del empleado"),
         QStringLiteral("Error de información"), {"identificador"}},
        {7, [](Dialogo& d) { d.getCampoIdentificador()->setText(QStringLiteral("  ")); },
         QStringLiteral("Debe ingresar un identificador válido para guardar la información del empleado"),
         QStringLiteral("Error de información"), {"identificador"}},
        {7, [](Dialogo& d) { d.getCampoIdentificador()->setText(QStringLiteral(" 98765433 ")); },
         QStringLiteral("El identificador ingresado ya se encuentra registrado"), QStringLiteral("Error de registro"),
         {"identificador"}},
        {11, [](Dialogo& d) { d.getCampoPasaporte()->setText(QStringLiteral("  ")); },
         QStringLiteral("Debe ingresar un pasaporte válido para guardar la información del empleado"),
         QStringLiteral("Error de información"), {"pasaporte"}},
        {11, [](Dialogo& d) { d.getCampoPasaporte()->setText(QStringLiteral(" xp-1")); },
         QStringLiteral("El pasaporte ingresado ya se encuentra registrado"), QStringLiteral("Error de registro"),
         {"pasaporte"}},
        {7, [](Dialogo& d) { d.getCampoNombres()->setText(QStringLiteral("   ")); },
         QStringLiteral("Debe ingresar nombres válidos para guardar la información del empleado"),
         QStringLiteral("Error de información"), {"nombres"}},
        {7, [&](Dialogo& d) { d.getCampoNombres()->setText(cuarentaYUno); },
         QStringLiteral("Debe ingresar nombres válidos para guardar la información del empleado"),
         QStringLiteral("Error de información"), {"nombres"}},
        {7, [&](Dialogo& d) { d.getCampoApellidos()->setText(cuarentaYUno); },
         QStringLiteral("Debe ingresar apellidos válidos para guardar la información del empleado"),
         QStringLiteral("Error de información"), {"apellidos"}},
        {7, [](Dialogo& d) { d.getCampoConfirmacion()->setText(QStringLiteral("1235")); },
         QStringLiteral("Las contraseñas ingresadas no coinciden"), QStringLiteral("Error de información"),
         {"clave", "confirmacionClave"}},
        {7, [](Dialogo& d) { d.getCampoClave()->clear(); },
         QStringLiteral("Las contraseñas ingresadas no coinciden"), QStringLiteral("Error de información"),
         {"clave", "confirmacionClave"}},
        {7,
         [](Dialogo& d) {
             // Both fields get the same three digits, so the length is refused and not a mismatch.
             d.getCampoClave()->setText(QStringLiteral("123"));
             d.getCampoConfirmacion()->setText(QStringLiteral("123"));
         },
         QStringLiteral("Las contraseñas no deben tener menos de 4 caracteres"), QStringLiteral("Error de información"),
         {"clave", "confirmacionClave"}},
        {7,
         [](Dialogo& d) {
             // Nine digits in both fields, one more than the eight allowed.
             d.getCampoClave()->setText(QStringLiteral("123456789"));
             d.getCampoConfirmacion()->setText(QStringLiteral("123456789"));
         },
         QStringLiteral("Las contraseñas no deben tener más de 8 caracteres"), QStringLiteral("Error de información"),
         {"clave", "confirmacionClave"}},
        {12, [](Dialogo& d) { d.getUsoClave()->setCurrentText(QStringLiteral("No permitido")); }, sinHuellas,
         QStringLiteral("Error de registro"), {}},
        {12, [](Dialogo& d) { d.getCampoConfirmacion()->clear(); }, sinHuellas, QStringLiteral("Error de registro"),
         {}},
    };
    // Clearing the confirmation of employee 12 gives the fingerprint message, not the mismatch
    // one, so the check for a missing fingerprint comes before the comparison of the two
    // passwords.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        // Each case opens a new dialog that editar() then cancels, so nothing typed in one case
        // reaches the next.
        editar(caso.codigo, [&](Dialogo& d) {
            caso.preparar(d);
            // Queued before accepting, as the alert appears during the click.
            dialogos.pulsar(QMessageBox::Close);
            d.getBotonAceptar()->click();
            // Inside a lambda, a failed ASSERT ends this case's action but not the loop.
            ASSERT_TRUE(dialogos.esperar());
            const auto& alerta = dialogos.vistos().last();
            EXPECT_EQ(alerta.titulo, caso.titulo);
            EXPECT_EQ(alerta.cabecera, caso.texto);
            EXPECT_EQ(alerta.icono, QMessageBox::Critical);
            EXPECT_TRUE(alerta.iconoVentana);
            EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
            // Goes over all six fields, including the one hidden for this type, so a mark in the
            // wrong place fails as well as a missing one.
            for (const char* nombre : {"identificador", "pasaporte", "nombres", "apellidos", "clave",
                                       "confirmacionClave"}) {
                EXPECT_EQ(Dialogo::isMarcado(campo(d, nombre)), caso.rojos.contains(QString::fromLatin1(nombre)))
                    << nombre;
            }
        });
    }
    // One employee of each identification type is read back to show that the refused values were
    // not stored.
    EXPECT_EQ(guardado(7)->getNombres(), QStringLiteral("Ana"));
    EXPECT_EQ(guardado(11)->getRut(), QStringLiteral("P-77"));
    // Waits for the background threads, so that a push still on its way is not mistaken for none.
    EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(5)));
    EXPECT_TRUE(lineasRecibidas().isEmpty());
}

// The counterpart of the refusals for employee 12: a registered fingerprint lets the password be
// empty.
TEST_F(InformacionPersonal, ConHuellasSeGuardaSinContrasena) {
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"), QStringLiteral("1234"), 1);
    abrir();
    editar(7, [&](Dialogo& d) {
        // Both are cleared, because one empty field alone would be refused as a mismatch.
        d.getCampoClave()->clear();
        d.getCampoConfirmacion()->clear();
        dialogos.pulsar(QMessageBox::Yes);
        d.getBotonAceptar()->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(esperarLineas(1));
    EXPECT_EQ(guardado(7)->getClaveRegistro(), QString());
    // Password use stays permitted even though no password is stored.
    EXPECT_TRUE(guardado(7)->isUsaClave());
}

// Answering No must bring back the same dialog with its edits, and not one filled again from the
// stored row.
TEST_F(InformacionPersonal, ResponderNoALaConfirmacionVuelveAlDialogoConTodoIntacto) {
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"), QStringLiteral("1234"), 1);
    abrir();
    editar(7, [&](Dialogo& d) {
        // A text field and a list are both changed, so each kind is checked for keeping its value.
        d.getCampoNombres()->setText(QStringLiteral("Pedro"));
        d.getPrivilegios()->setCurrentText(QStringLiteral("Administrador"));
        dialogos.pulsar(QMessageBox::No);
        d.getBotonAceptar()->click();
        ASSERT_TRUE(dialogos.esperar());
        const auto& confirmacion = dialogos.vistos().last();
        EXPECT_EQ(confirmacion.titulo, QStringLiteral("Confirmar modificación"));
        EXPECT_EQ(confirmacion.cabecera, QStringLiteral("Está seguro que desea modificar la información?"));
        EXPECT_EQ(confirmacion.botones, (QStringList{"Sí", "No"}));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.getCampoNombres()->text(), QStringLiteral("Pedro"));
        EXPECT_EQ(d.getPrivilegios()->currentText(), QStringLiteral("Administrador"));
        EXPECT_EQ(d.getCampoClave()->text(), QStringLiteral("1234"));
    });
    EXPECT_EQ(guardado(7)->getNombres(), QStringLiteral("Ana"));
    // The privilege chosen in the dialog did not reach the database either.
    EXPECT_FALSE(guardado(7)->isAdministradorReloj());
}

// Saving and sending are separate: the row is stored first and marked as pending, and the mark is
// removed once the server accepts the push. Here the server refuses, so the mark must remain.
TEST_F(InformacionPersonal, GuardarDejaElEmpleadoPendienteConElSelloDelServidorHastaQueElServidorLoAcepte) {
    // The server answers the push with 503, but it still records the line it received.
    servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::conEstado(503));
    instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"), QStringLiteral("1234"), 1);
    abrir();
    editar(7, [&](Dialogo& d) {
        // Names are trimmed, double spaces are reduced to one, and small words such as "de" and
        // "los" go in lower case. At the start of a name even such a word gets a capital, so "de
        // la fuente" becomes "De la Fuente".
        d.getCampoNombres()->setText(QStringLiteral("  maría  DE los ángeles "));
        d.getCampoApellidos()->setText(QStringLiteral("de la fuente"));
        // Sent as Pri=14 in the line below; a plain user goes as Pri=0.
        d.getPrivilegios()->setCurrentText(QStringLiteral("Administrador"));
        dialogos.pulsar(QMessageBox::Yes);
        d.getBotonAceptar()->click();
    });
    // Arrival of the line shows that the push was tried, not that it was accepted.
    ASSERT_TRUE(esperarLineas(1));
    EXPECT_EQ(lineasRecibidas(), QStringList{"USER PIN=7\tNombre=María de los Ángeles\tApellido=De la Fuente\tPri=14\t"
                                             "Passwd=1234\tUsePasswd=1\tRut=12.345.678-5\tIsRut=1\tDesk=1\tNew=0"});
    const auto ana = guardado(7);
    EXPECT_EQ(ana->getNombres(), QStringLiteral("María de los Ángeles"));
    EXPECT_EQ(ana->getApellidos(), QStringLiteral("De la Fuente"));
    EXPECT_TRUE(ana->isAdministradorReloj());
    EXPECT_TRUE(ana->isPendiente()) << "the refused push leaves it for the pending sends";
    EXPECT_EQ(ana->getOpstamp(), selloAhora());
    // The table shows the new name although the server has not taken it.
    EXPECT_EQ(celda(7, EmpleadosTableModel::kNombre), QStringLiteral("María de los Ángeles"));
}

// The database refuses the update: "Error de guardado", nothing stored or sent, and the
// dialog comes back with what was typed; a second try, once the database takes it, saves.
TEST_F(InformacionPersonal, UnaActualizacionRechazadaAvisaYVuelveAlDialogoConLoEscrito) {
    instalacion->ejecutarSql("UPDATE system_data SET usa_mayus = 0");
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"),
          QStringLiteral("1234"), 1);
    // Makes the database abort each update of an employee. It is created after the employee, so
    // that it is the dialog's save that meets it.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_cambios BEFORE UPDATE ON empleado BEGIN SELECT RAISE(ABORT, 'no'); END");
    abrir();
    // These are filled in from a step that runs while the dialog is open and are checked after it
    // has closed.
    bool vuelto = false;
    QString nombreAlVolver;
    QString nombreGuardadoAlVolver;
    // Starts at a count that is not expected, so the check for 0 fails if the step never ran.
    size_t lineasAlVolver = 99;
    editar(7, [&](Dialogo& d) {
        d.getCampoNombres()->setText(QStringLiteral("Pedro"));
        // Yes is for the confirmation; the callback queued next is for the error alert that
        // follows it.
        dialogos.pulsar(QMessageBox::Yes);
        // The QPointer turns null if the dialog is destroyed, which lets the later steps test for
        // it before using it.
        dialogos.alAparecer([&, dialogo = QPointer<Dialogo>(&d)](QWidget* alerta) {
            static_cast<QMessageBox*>(alerta)->buttons().first()->click();
            // The steps run one after another: wait until the dialog is visible again, note its
            // state and start the second try, then wait until it has closed.
            dialogos.pasos()
                .cuando([dialogo] { return dialogo && dialogo->isVisible(); },
                        QStringLiteral("el diálogo volvió"))
                .hacer([&, dialogo] {
                    vuelto = true;
                    nombreAlVolver = dialogo->getCampoNombres()->text();
                    // Read while the trigger is still in place, so it shows the result of the
                    // first try alone.
                    nombreGuardadoAlVolver = guardado(7)->getNombres().value_or(QString());
                    lineasAlVolver =
                        servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata")).size();
                    // Removed before the second accept, which can then succeed.
                    instalacion->ejecutarSql("DROP TRIGGER sin_cambios");
                    dialogos.pulsar(QMessageBox::Yes);
                    // Accepting opens another modal confirmation, so a direct click would keep
                    // this step from ending until that was answered. The zero timer lets the step
                    // return first, and its click is dropped if the dialog is gone.
                    QTimer::singleShot(0, dialogo, [dialogo] { dialogo->getBotonAceptar()->click(); });
                })
                .cuando([dialogo] { return !dialogo || !dialogo->isVisible(); },
                        QStringLiteral("el segundo intento cerró el diálogo"));
        });
        ::testing::internal::CaptureStderr();
        // Starts the first try; both answers to it are already queued at this point.
        d.getBotonAceptar()->click();
    });
    ::testing::internal::GetCapturedStderr();
    ASSERT_GE(dialogos.vistos().size(), 3);
    // The third window seen: the edit dialog is at 0, the confirmation at 1 and the error at 2.
    const auto& alerta = dialogos.vistos().at(2);
    EXPECT_EQ(alerta.titulo, QStringLiteral("Error de guardado"));
    EXPECT_EQ(alerta.cabecera, QStringLiteral("Ha ocurrido un error al intentar guardar la información."));
    EXPECT_EQ(alerta.contenido, QStringLiteral("Por favor intente nuevamente"));
    // This error allows another try, so the program must keep running.
    EXPECT_EQ(fin.veces, 0);
    EXPECT_TRUE(vuelto) << "the dialog came back for another try";
    EXPECT_EQ(nombreAlVolver, QStringLiteral("Pedro"));
    EXPECT_EQ(nombreGuardadoAlVolver, QStringLiteral("Ana")) << "nothing was stored";
    EXPECT_EQ(lineasAlVolver, 0u) << "nothing was sent";
    // One line in all, sent by the second try.
    ASSERT_TRUE(esperarLineas(1));
    EXPECT_EQ(guardado(7)->getNombres(), QStringLiteral("Pedro"));
    EXPECT_EQ(celda(7, EmpleadosTableModel::kNombre), QStringLiteral("Pedro"));
}

// What the server deleted while the dialog was open is not written back.
TEST_F(InformacionPersonal, NoGuardaUnEmpleadoNiUnaContrasenaVaciaQueElServidorDejoSinSentido) {
    // In the first case the employee is gone before Aceptar is pressed. In the second the
    // fingerprint disappears while the confirmation is open, which leaves an employee with neither
    // fingerprint nor password.
    const struct {
        const char* caso;
        const char* sql;
        bool duranteLaConfirmacion;
        const char* clave;
    } casos[] = {
        {"empleado eliminado", "DELETE FROM huella_digital; DELETE FROM empleado WHERE codigo = 7", false, "1234"},
        {"huellas eliminadas sin contraseña", "DELETE FROM huella_digital", true, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Each case starts from empty tables, since the one before it may have left its employee
        // behind.
        instalacion->ejecutarSql("DELETE FROM huella_digital; DELETE FROM empleado");
        crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"),
              QString::fromLatin1(caso.clave), 1);
        abrir();
        // Gives the screen a filter, so that its being cleared at the end can be noticed.
        filtro("filtroApellido")->setText(QStringLiteral("p"));
        editar(7, [&](Dialogo& d) {
            d.getCampoNombres()->setText(QStringLiteral("Pedro"));
            if (!caso.duranteLaConfirmacion) {
                instalacion->ejecutarSql(caso.sql);
                dialogos.pulsar(QMessageBox::Yes);
            } else {
                // By now the empty password has passed validation, because the fingerprint still
                // existed when Aceptar was pressed. The save therefore has to look at the database
                // again after the Yes.
                dialogos.alAparecer([&](QWidget* confirmacion) {
                    instalacion->ejecutarSql(caso.sql);
                    static_cast<QMessageBox*>(confirmacion)->button(QMessageBox::Yes)->click();
                });
            }
            // Answers the notice about the deletion, which follows the confirmation in both cases.
            dialogos.pulsarTexto(QStringLiteral("Actualizar"));
            d.getBotonAceptar()->click();
        });
        EXPECT_EQ(dialogos.vistos().last().cabecera,
                  QStringLiteral("El empleado seleccionado fue eliminado desde el\nservidor mientras se realizaba "
                                 "esta operación."));
        // Refreshing starts the table afresh: filter and checks are both gone.
        EXPECT_TRUE(filtro("filtroApellido")->text().isEmpty());
        EXPECT_TRUE(codigosMarcados().isEmpty());
        const auto ana = guardado(7);
        // The row exists only in the second case, and there it must keep its old name.
        if (ana) {
            EXPECT_EQ(ana->getNombres(), QStringLiteral("Ana"));
        }
        // The table agrees with the database: it is empty exactly when the employee was deleted.
        EXPECT_EQ(codigosVisibles().isEmpty(), ana == nullptr);
    }
    // As nothing was stored, nothing may be pushed, and this can be told only once the background
    // threads are done.
    EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(5)));
    EXPECT_TRUE(lineasRecibidas().isEmpty());
}

}  // namespace
