/*
 * Drives the duplicate clock-in settings screen with simulated clicks and checks which box is
 * ticked, which row ends up in the table and which dialogs appear. Each test puts the table in a
 * known state with SQL, opens the screen through the fixture and then clicks. Answers to the
 * coming dialogs are queued before the click that opens them, in the order the dialogs will
 * appear. Stored values are read back through the DAO, not from the screen, so a screen that looks
 * right but wrote something else still fails.
 */
#include "PantallaConfiguracionPrueba.h"
#include "bean/FichajeDuplicadoDAO.h"
#include "configuracion/FichajeDuplicadoOverviewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Object names of the boxes in screen order. The text check pairs entry i here with entry i of its
// own list, so the two must keep the same order.
const char* const kCasillas[] = {"checkNinguno", "check5m", "check10m", "check20m", "check30m", "check40m"};

// Asked when a box is ticked, including the one the screen ticked by itself on opening.
const QString kConfirmarCambios = QStringLiteral("Está seguro que desea guardar los cambios?");
// Asked when every box has been unticked; a Yes then stores 5.
const QString kConfirmarSinEleccion = QStringLiteral(
    "Si no selecciona alguna alternativa se guardará por defecto el intervalo de 5 minutos. "
    "Está seguro que desea continuar?");

// Fixture around one open screen. The box and button helpers look inside `pantalla`, so
// abrirPantalla() has to run before them.
class FichajeDuplicado_ : public PantallaConfiguracionPrueba {
protected:
    // Replaces `pantalla` on each call, so a loop that reopens the screen works on the newest one.
    // The pointer is also returned so that the test can stop at once if opening failed.
    FichajeDuplicadoOverviewController* abrirPantalla() {
        pantalla =
            abrir<FichajeDuplicadoOverviewController>(QStringLiteral("FD"), &MainApp::showFichajeDuplicado);
        return pantalla;
    }
    // Empties the table first, so exactly one row exists afterwards and the lists compared later
    // can be expected to hold one value.
    void guardarFila(int tiempo) {
        instalacion->ejecutarSql("DELETE FROM fichaje_duplicado");
        const QByteArray sql =
            "INSERT INTO fichaje_duplicado (tiempo) VALUES (" + QByteArray::number(tiempo) + ")";
        instalacion->ejecutarSql(sql.constData());
    }
    // Gives null when no child has that object name, so the names must match the screen's exactly.
    QCheckBox* casilla(const char* nombre) const {
        return pantalla->findChild<QCheckBox*>(QString::fromLatin1(nombre));
    }
    // The names of the checked boxes, in screen order.
    QStringList marcadas() const {
        QStringList r;
        for (const char* n : kCasillas) {
            if (casilla(n)->isChecked()) r.append(QString::fromLatin1(n));
        }
        return r;
    }
    // On the box's indicator, where a user clicks.
    static void clic(QCheckBox* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2)); }
    // Returns the time of each row, not just the first, so comparing with a one-value list also
    // shows that no second row was added.
    QList<int> tiemposGuardados() const {
        QList<int> r;
        const auto filas = FichajeDuplicadoDAO().obtenerListaFichajeDuplicado();
        // Without a list from the DAO the result is empty, the same as for an empty table.
        if (filas) {
            for (const auto& f : *filas) r.append(f->getTiempo());
        }
        return r;
    }
    QPushButton* guardar() const { return pantalla->findChild<QPushButton*>(QStringLiteral("guardar")); }

    // Null until abrirPantalla() has been called.
    FichajeDuplicadoOverviewController* pantalla = nullptr;
};

// The offered times tick their own box, a missing row ticks 5 minutes, and any other stored time
// falls back to 10 minutes. The fallback is not the nearest value: 35 ticks 10, not 30 or 40.
TEST_F(FichajeDuplicado_, MuestraSusTextosYLaCasillaDelTiempoGuardado) {
    const struct {
        std::optional<int> guardado;
        const char* marcada;
    } casos[] = {
        {std::nullopt, "check5m"}, {0, "checkNinguno"}, {5, "check5m"},   {10, "check10m"},
        {20, "check20m"},          {30, "check30m"},    {40, "check40m"}, {15, "check10m"},
        {3, "check10m"},           {-5, "check10m"},    {41, "check10m"}, {35, "check10m"},
    };
    for (const auto& caso : casos) {
        // -1000 marks the case without a row in a failure message; no case stores that number.
        SCOPED_TRACE(caso.guardado ? caso.guardado.value() : -1000);
        if (caso.guardado) {
            guardarFila(*caso.guardado);
        } else {
            instalacion->ejecutarSql("DELETE FROM fichaje_duplicado");
        }
        ASSERT_NE(abrirPantalla(), nullptr);
        // Compares the complete list of ticked boxes, so an extra tick fails as well as a missing
        // one.
        EXPECT_EQ(marcadas(), QStringList{QString::fromLatin1(caso.marcada)});
        // The screen counts as new just when it found no row, which later decides between
        // inserting and updating.
        EXPECT_EQ(pantalla->isNuevo(), !caso.guardado.has_value());
    }

    // Read from the screen that the last case left open.
    const QStringList textos{"Ninguno", "5 minutos", "10 minutos", "20 minutos", "30 minutos", "40 minutos"};
    for (int i = 0; i < textos.size(); ++i) EXPECT_EQ(casilla(kCasillas[i])->text(), textos[i]);
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("labelTiempo"))->text(),
              QStringLiteral("Tiempo para el fichaje duplicado"));
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardar"));
    EXPECT_EQ(pantalla->findChild<QPushButton*>(QStringLiteral("cancelar"))->text(),
              QStringLiteral("Cancelar"));
}

// The boxes exclude one another like radio buttons, but unlike those the ticked one can be clicked
// off, leaving none.
TEST_F(FichajeDuplicado_, UnClicDejaMarcadaSoloLaCasillaPulsadaYPulsarLaMarcadaLasDesmarcaTodas) {
    guardarFila(20);
    ASSERT_NE(abrirPantalla(), nullptr);

    clic(casilla("check40m"));
    EXPECT_EQ(marcadas(), QStringList{"check40m"});
    clic(casilla("checkNinguno"));
    EXPECT_EQ(marcadas(), QStringList{"checkNinguno"});
    clic(casilla("checkNinguno"));
    EXPECT_TRUE(marcadas().isEmpty());

    // Setting the time from code must also work from the state with nothing ticked.
    pantalla->marcarTiempo(30);
    EXPECT_EQ(marcadas(), QStringList{"check30m"});
}

// Yes in the confirmation stores the value, "Guardado exitoso" follows and the screen goes back.
TEST_F(FichajeDuplicado_, GuardarConSiEscribeElValorElegidoYVuelve) {
    // In the first case 15 ticks the 10-minute box on opening, so saving untouched turns 15 into
    // 10. In the last two the clicked box is the one already ticked, so the click leaves none and
    // 5 is stored.
    const struct {
        const char* nombre;
        std::optional<int> guardado;  // the row before; none: no row
        const char* pulsar;           // box clicked before "Guardar"; nullptr: none
        QString confirmacion;
        int esperado;
    } casos[] = {
        {"15 sin tocar se guarda como 10", 15, nullptr, kConfirmarCambios, 10},
        {"sin fila se inserta 5", std::nullopt, nullptr, kConfirmarCambios, 5},
        {"Ninguno guarda 0", 20, "checkNinguno", kConfirmarCambios, 0},
        {"40 minutos", 5, "check40m", kConfirmarCambios, 40},
        {"ninguna casilla guarda 5", 20, "check20m", kConfirmarSinEleccion, 5},
        {"ninguna casilla sin fila inserta 5", std::nullopt, "check5m", kConfirmarSinEleccion, 5},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        if (caso.guardado) {
            guardarFila(*caso.guardado);
        } else {
            instalacion->ejecutarSql("DELETE FROM fichaje_duplicado");
        }
        ASSERT_NE(abrirPantalla(), nullptr);
        if (caso.pulsar) clic(casilla(caso.pulsar));
        // The list of seen dialogs keeps growing across the cases, so this count is the index of
        // the case's first dialog.
        const int antes = dialogos.vistos().size();

        // Yes answers the confirmation and botonAceptar closes the success notice that follows it.
        dialogos.pulsar(QMessageBox::Yes);
        dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
        ASSERT_TRUE(pulsarYResponder(guardar()));

        // One value in the list means the old row was updated in place, or a single row was
        // inserted where there was none.
        EXPECT_EQ(tiemposGuardados(), QList<int>{caso.esperado});
        ASSERT_EQ(dialogos.vistos().size(), antes + 2);
        const auto& confirmacion = dialogos.vistos()[antes];
        EXPECT_EQ(confirmacion.titulo, QStringLiteral("Confirmar modificación"));
        EXPECT_EQ(confirmacion.cabecera, caso.confirmacion);
        EXPECT_EQ(confirmacion.icono, QMessageBox::Question);
        EXPECT_TRUE(confirmacion.iconoVentana);
        const auto& exito = dialogos.vistos()[antes + 1];
        EXPECT_EQ(exito.titulo, QStringLiteral("Guardado exitoso"));
        EXPECT_EQ(exito.cabecera, QStringLiteral("La información ingresada se guardó correctamente"));
        EXPECT_EQ(exito.icono, QMessageBox::Information);
        EXPECT_EQ(exito.botones, QStringList{"Aceptar"});
        EXPECT_TRUE(volvioAlMenu());
    }
    // None of these saves may end the program.
    EXPECT_EQ(fin.veces, 0);
}

TEST_F(FichajeDuplicado_, ConNoOCerrandoLaConfirmacionNadaSeGuardaYLaPantallaSigue) {
    guardarFila(30);
    ASSERT_NE(abrirPantalla(), nullptr);
    // Makes the screen (5) differ from the table (30), so an unwanted write would show.
    clic(casilla("check5m"));

    dialogos.pulsar(QMessageBox::No);
    ASSERT_TRUE(pulsarYResponder(guardar()));
    // Closing the window without choosing must count as No.
    dialogos.cerrarVentana();
    ASSERT_TRUE(pulsarYResponder(guardar()));

    EXPECT_EQ(tiemposGuardados(), QList<int>{30});
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
    EXPECT_EQ(marcadas(), QStringList{"check5m"});
    // The bean takes the ticked value even though no Yes was given: 5 in memory against 30 in the
    // table.
    EXPECT_EQ(pantalla->getFichajeDuplicado()->getTiempo(), 5) << "el valor queda en memoria";
    // The sequence still ends in FD, so no view was opened after this one.
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "CO", "FD"}));
    EXPECT_TRUE(app->llamadas.isEmpty());
}

// Cancelling drops the changed box without asking anything.
TEST_F(FichajeDuplicado_, CancelarVuelveSinGuardar) {
    guardarFila(30);
    ASSERT_NE(abrirPantalla(), nullptr);
    clic(casilla("checkNinguno"));
    QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    EXPECT_TRUE(volvioAlMenu());
    EXPECT_EQ(tiemposGuardados(), QList<int>{30});
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

// A write that fails ends the program once "Error de guardado" is answered, closing the reader.
TEST_F(FichajeDuplicado_, UnaEscrituraFallidaMuestraErrorDeGuardadoYTerminaElPrograma) {
    // One case per way of writing: a screen that opened with a row updates it, one that opened
    // without a row inserts.
    const struct {
        const char* nombre;
        bool conFila;
        const char* romper;
    } casos[] = {
        {"update de una fila que ya no existe", true, "DELETE FROM fichaje_duplicado"},
        {"save sin tabla", false, "DROP TABLE fichaje_duplicado"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Cleared for each case because each expects exactly one end of the program.
        fin = {};
        // The case without a row relies on the DELETE of the case before it, and its DROP TABLE
        // has to come last because guardarFila() needs the table.
        if (caso.conFila) guardarFila(10);
        ASSERT_NE(abrirPantalla(), nullptr);
        EXPECT_EQ(pantalla->isNuevo(), !caso.conFila);
        // Done after opening, when the screen has already settled whether it will update or
        // insert.
        instalacion->ejecutarSql(caso.romper);
        const int antes = dialogos.vistos().size();

        dialogos.pulsar(QMessageBox::Yes);
        // The error is dismissed by its window button instead of Aceptar, and the program must end
        // all the same.
        dialogos.cerrarVentana();
        ASSERT_TRUE(pulsarYResponder(guardar()));

        ASSERT_EQ(dialogos.vistos().size(), antes + 2);
        const auto& error = dialogos.vistos()[antes + 1];
        EXPECT_EQ(error.titulo, QStringLiteral("Error de guardado"));
        EXPECT_EQ(error.cabecera, QStringLiteral("Ha ocurrido un error al intentar guardar la información."));
        EXPECT_EQ(error.contenido, QStringLiteral("El programa debe cerrarse"));
        EXPECT_EQ(error.icono, QMessageBox::Critical);
        EXPECT_EQ(error.botones, QStringList{"Aceptar"});
        EXPECT_EQ(fin.veces, 1);
        EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorGuardado));
        EXPECT_TRUE(fin.lectorCerrado);
    }
}

// When the stored row could not be read, saving would add a second row that the clocking
// screen never reads; the save is refused as failed instead.
TEST_F(FichajeDuplicado_, SiLaFilaNoSePudoLeerNoSeAgregaOtra) {
    guardarFila(20);
    // With the table out of the way the read fails while the screen opens. Renaming it back keeps
    // the row and makes a write possible again, so a refusal can come only from the screen's own
    // check.
    instalacion->ejecutarSql("ALTER TABLE fichaje_duplicado RENAME TO fichaje_duplicado_aparte");
    ASSERT_NE(abrirPantalla(), nullptr);
    instalacion->ejecutarSql("ALTER TABLE fichaje_duplicado_aparte RENAME TO fichaje_duplicado");

    dialogos.pulsar(QMessageBox::Yes);
    dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
    ASSERT_TRUE(pulsarYResponder(guardar()));

    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Error de guardado"));
    // Still the single original row, neither changed nor joined by another.
    EXPECT_EQ(tiemposGuardados(), QList<int>{20});
    EXPECT_EQ(fin.veces, 1);
}

}  // namespace
