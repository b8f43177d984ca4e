/*
 * Sends simulated mouse and key input and checks when the session records it as the last activity.
 * The fixture starts the application, opens the configuration screen, fixes the server clock in
 * the session singleton and zeroes the last activity, so a later stamp comes from the test's own
 * input. The tests cover input inside the main window, input in another window and a session
 * without a server time.
 */
#include "MainAppEspia.h"
#include "PruebaGui.h"
#include "util/VariablesSesion.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class Actividad : public PruebaGui {
protected:
    void SetUp() override {
        PruebaGui::SetUp();
        app = std::make_unique<MainAppEspia>();
        app->start();
        app->setSecuenciaVistas({"L", "M", "CO"});
        app->showConfiguracionOverview();
        sesion().setFechaHoraServidor(servidor);
        // Zeroed last, so that starting the application and changing views leave no value behind.
        sesion().setUltimaActividad(0);
    }
    void TearDown() override {
        sesion().setFechaHoraServidor(QDateTime());
        app.reset();
        PruebaGui::TearDown();
    }

    static VariablesSesion& sesion() { return VariablesSesion::getInstance(); }
    QPushButton* boton(const char* nombre) {
        return app->getPantallaCentral()->findChild<QPushButton*>(QString::fromLatin1(nombre));
    }

    const QDateTime servidor{QDate(2024, 3, 5), QTime(10, 0, 0)};
    std::unique_ptr<MainAppEspia> app;
};

TEST_F(Actividad, UnClicGuardaLaHoraDelServidorAntesDeQueElControlReaccione) {
    QPushButton* adms = boton("adms");
    ASSERT_NE(adms, nullptr);
    std::optional<int64_t> vistaPorElControl;
    // Reads the session while the button is handling the press. The optional stays empty if the
    // signal never fires, which differs from a recorded 0.
    QObject::connect(adms, &QPushButton::pressed, [&] { vistaPorElControl = sesion().getUltimaActividad(); });

    QTest::mousePress(adms, Qt::LeftButton);

    ASSERT_TRUE(vistaPorElControl.has_value());
    EXPECT_EQ(*vistaPorElControl, servidor.toMSecsSinceEpoch());
    QTest::mouseRelease(adms, Qt::LeftButton);
}

TEST_F(Actividad, UnaTeclaEnLaVentanaTambienCuentaYElEventoSigueSuCamino) {
    QPushButton* volver = boton("volver");
    ASSERT_NE(volver, nullptr);
    int pulsado = 0;
    QObject::connect(volver, &QPushButton::clicked, [&] { ++pulsado; });
    // Keep the back from running: this test is about the key reaching the button.
    QObject::disconnect(volver, &QPushButton::clicked, app->getPantallaCentral(), nullptr);

    QTest::keyClick(volver, Qt::Key_Space);

    EXPECT_EQ(sesion().getUltimaActividad(), servidor.toMSecsSinceEpoch());
    EXPECT_EQ(pulsado, 1) << "el filtro no consume el evento";
}

TEST_F(Actividad, FueraDeLaVentanaOSinRelojDelServidorNoCambia) {
    QLineEdit otraVentana;
    otraVentana.show();
    QTest::keyClick(&otraVentana, Qt::Key_A);
    EXPECT_EQ(sesion().getUltimaActividad(), 0);

    // A null time takes the server clock away, so this click, although inside the window, must
    // leave 0.
    sesion().setFechaHoraServidor(QDateTime());
    QTest::mouseClick(boton("adms"), Qt::LeftButton);
    EXPECT_EQ(sesion().getUltimaActividad(), 0);
}

}  // namespace
