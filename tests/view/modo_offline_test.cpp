/*
 * Tests the screen that holds the offline-entry checkbox against the stored flag in `system_data`.
 * The flag is prepared with SQL, the screen is opened, the checkbox is toggled with the mouse and
 * then save or cancel is pressed. Answers to the dialogs are queued before the press that brings
 * them up. The outcome is read from the stored row, from the list of dialogs seen and from whether
 * the shell went back to the menu.
 */
#include "PantallaConfiguracionPrueba.h"
#include "bean/SystemDataDAO.h"
#include "configuracion/ModoOfflineOverviewController.h"
#include "util/VariablesSesion.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

class ModoOffline : public PantallaConfiguracionPrueba {
protected:
    // Keeps the new screen in `pantalla`, where `activar()` and `guardar()` look for their
    // widgets. Both dereference it, and it starts as null, so this must come first in a test.
    ModoOfflineOverviewController* abrirPantalla() {
        pantalla =
            abrir<ModoOfflineOverviewController>(QStringLiteral("MO"), &MainApp::showActivarModoOffline);
        return pantalla;
    }
    // Writes by SQL, so preparing a case does not depend on the screen's own saving. There is no
    // WHERE clause: whatever rows exist get the value.
    void guardarBandera(bool activa) {
        instalacion->ejecutarSql(activa ? "UPDATE system_data SET inicioOffline = 1"
                                        : "UPDATE system_data SET inicioOffline = 0");
    }
    // A missing row gives nullopt, which equals neither true nor false, so a comparison with
    // either value fails instead of taking "no row" for "off".
    std::optional<bool> banderaGuardada() const {
        const auto fila = SystemDataDAO().obtenerSystemData();
        if (!fila) return std::nullopt;
        return fila->isInicioOffline();
    }
    QCheckBox* activar() const { return pantalla->findChild<QCheckBox*>(QStringLiteral("checkActivar")); }
    QPushButton* guardar() const { return pantalla->findChild<QPushButton*>(QStringLiteral("guardar")); }

    ModoOfflineOverviewController* pantalla = nullptr;
};

TEST_F(ModoOffline, LaCasillaMuestraLaBanderaGuardada) {
    for (const bool activa : {true, false}) {
        SCOPED_TRACE(activa);
        // The flag has to be stored before the screen opens, because the checkbox shows what the
        // row held at that time.
        guardarBandera(activa);
        ASSERT_NE(abrirPantalla(), nullptr);
        EXPECT_EQ(activar()->isChecked(), activa);
    }
    EXPECT_EQ(activar()->text(), QStringLiteral("Activar ingreso sin conexión a internet"));
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("labelPermitir"))->text(),
              QStringLiteral("Permitir ingreso sin conexión"));
}

TEST_F(ModoOffline, GuardarConSiEscribeLaCasillaAunSinCambiosYVuelve) {
    // Covers the four combinations. In true -> true and false -> false the checkbox is not
    // touched, yet save must still ask, write, show its notice and go back.
    const struct {
        bool guardada;
        bool marcar;
    } casos[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    // Remembered before the four saves and compared after them: saving changes the stored row and
    // must leave the running session's own state as it was.
    const bool offlineSesion = VariablesSesion::getInstance().isOffline();
    for (const auto& caso : casos) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(caso.guardada).arg(caso.marcar).toStdString());
        guardarBandera(caso.guardada);
        ASSERT_NE(abrirPantalla(), nullptr);
        // A click toggles, so it is made only when the box differs from the wanted state; clicking
        // in true -> true would leave it off.
        if (activar()->isChecked() != caso.marcar) QTest::mouseClick(activar(), Qt::LeftButton);
        // The list of dialogs keeps growing over the passes, two for each save, so this pass's
        // dialogs are found from the count before it.
        const int antes = dialogos.vistos().size();

        // Queued in the order in which the dialogs come: Yes for the confirmation, then the accept
        // button of the notice that follows the write.
        dialogos.pulsar(QMessageBox::Yes);
        dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
        ASSERT_TRUE(pulsarYResponder(guardar()));

        EXPECT_EQ(banderaGuardada(), caso.marcar);
        ASSERT_EQ(dialogos.vistos().size(), antes + 2);
        EXPECT_EQ(dialogos.vistos()[antes].titulo, QStringLiteral("Confirmar modificación"));
        EXPECT_EQ(dialogos.vistos()[antes].cabecera,
                  QStringLiteral("Está seguro que desea guardar los cambios?"));
        EXPECT_EQ(dialogos.vistos()[antes + 1].titulo, QStringLiteral("Guardado exitoso"));
        EXPECT_TRUE(volvioAlMenu());
    }
    EXPECT_EQ(VariablesSesion::getInstance().isOffline(), offlineSesion) << "la sesión en curso no cambia";
    EXPECT_EQ(fin.veces, 0);
}

TEST_F(ModoOffline, ConNoNadaSeEscribeYLaCasillaQuedaComoLaDejoElUsuario) {
    guardarBandera(false);
    ASSERT_NE(abrirPantalla(), nullptr);
    QTest::mouseClick(activar(), Qt::LeftButton);

    dialogos.pulsar(QMessageBox::No);
    ASSERT_TRUE(pulsarYResponder(guardar()));

    EXPECT_EQ(banderaGuardada(), false);
    // Refusing does not reload the stored false into the checkbox; the user's edit stays on the
    // screen and can be saved with another press.
    EXPECT_TRUE(activar()->isChecked());
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
    EXPECT_TRUE(app->llamadas.isEmpty());
}

TEST_F(ModoOffline, CancelarVuelveSinGuardar) {
    guardarBandera(true);
    ASSERT_NE(abrirPantalla(), nullptr);
    // Takes the checkbox from the stored true to false, so a cancel that saved by mistake would
    // show up as false in the row.
    QTest::mouseClick(activar(), Qt::LeftButton);
    QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    EXPECT_TRUE(volvioAlMenu());
    EXPECT_EQ(banderaGuardada(), true);
}

// The row is read again on Yes: without one nothing happens and the screen stays.
TEST_F(ModoOffline, SinFilaDeAjustesAlConfirmarNoPasaNada) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // Deleted after opening, so the screen was built with a row and finds it gone only when the
    // save is confirmed.
    instalacion->ejecutarSql("DELETE FROM system_data");
    const int antes = dialogos.vistos().size();

    dialogos.pulsar(QMessageBox::Yes);
    ASSERT_TRUE(pulsarYResponder(guardar()));

    // The one new dialog is the confirmation itself; neither a success notice nor an error follows
    // it.
    EXPECT_EQ(dialogos.vistos().size(), antes + 1);
    EXPECT_EQ(app->getPantallaCentral(), pantalla);
    EXPECT_EQ(fin.veces, 0);
}

TEST_F(ModoOffline, UnaEscrituraFallidaMuestraErrorDeGuardadoYTerminaCerrandoElLector) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // The trigger aborts updates on the table but lets reads through, so the confirmation still
    // comes up and the failure happens in the write.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_cambios BEFORE UPDATE ON system_data BEGIN SELECT RAISE(ABORT, 'bloqueada'); "
        "END");
    QTest::mouseClick(activar(), Qt::LeftButton);

    dialogos.pulsar(QMessageBox::Yes);
    dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
    ASSERT_TRUE(pulsarYResponder(guardar()));

    const auto& error = dialogos.vistos().last();
    EXPECT_EQ(error.titulo, QStringLiteral("Error de guardado"));
    EXPECT_EQ(error.cabecera, QStringLiteral("Ha ocurrido un error al intentar guardar la información."));
    EXPECT_EQ(error.contenido, QStringLiteral("El programa debe cerrarse"));
    // The end of the program is recorded in `fin` without ending the test process, which is why
    // the row can still be read below.
    EXPECT_EQ(fin.veces, 1);
    EXPECT_TRUE(fin.lectorCerrado);
    // The click had turned the box on, so a false here shows that the aborted update left the
    // earlier value in place.
    EXPECT_EQ(banderaGuardada(), false);
}

}  // namespace
