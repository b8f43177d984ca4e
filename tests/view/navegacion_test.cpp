/*
 * Tests how the shell moves between screens, starts and ends. The history is a list of short codes
 * whose last entry stands for the screen on view. Going forward appends a code and calls a loader;
 * `manejarVolver` removes the last code and picks the loader from the one that is then last. The
 * tests compare the history, the loader calls in `llamadas` and the widget at the center, which
 * have to agree with one another. Ends of the program are recorded in `fin` with their count, exit
 * state and whether the reader was closed, so a test can go on after them.
 */
#include "MainAppEspia.h"
#include "bean/Empleado.h"
#include "bean/HuellaDigital.h"
#include "PruebaGui.h"
#include "configuracion/ConfiguracionOverviewController.h"

#include <QGraphicsDropShadowEffect>
#include "util/Ajustes.h"
#include "util/BaseDatosUtil.h"
#include "util/Instalacion.h"
#include "util/VariablesSesion.h"
#include "EstadoSensorCodes.h"
#include "FS.h"

#include <QLabel>
#include <QSettings>
#include <QPushButton>
#include <QTest>

#include "ConexionServidorOverviewController.h"

namespace {

class Navegacion : public PruebaGui {
protected:
    // The application is already started when a test begins, with L as its history and no recorded
    // calls. Tests that need other start conditions throw this application away and build a second
    // one.
    void SetUp() override {
        PruebaGui::SetUp();
        app = std::make_unique<MainAppEspia>();
        app->start();
        app->llamadas.clear();
    }
    void TearDown() override {
        app.reset();
        PruebaGui::TearDown();
    }

    // Opens a screen as the callers do: append its code, call its loader.
    void abrir(const QString& codigo, void (MainApp::*cargador)()) {
        // The code goes in before the loader runs, as in the real callers. If the screen then
        // cannot be built, the shell takes the code out again, which the test with the hidden
        // tables relies on.
        app->getSecuenciaVistas().append(codigo);
        (app.get()->*cargador)();
    }

    std::unique_ptr<MainAppEspia> app;
};

TEST_F(Navegacion, ElArranqueDejaLaVentanaConLaCabeceraEstaticaYElHistorialL) {
    QWidget* ventana = app->getPrimaryStage();
    ASSERT_NE(ventana, nullptr);
    EXPECT_TRUE(ventana->isVisible());
    EXPECT_EQ(ventana->windowTitle(), QStringLiteral("Emulador de reloj de marcaciones - Marvistelo"));
    EXPECT_FALSE(ventana->windowIcon().isNull());
    EXPECT_GE(ventana->width(), 820);
    EXPECT_GE(ventana->height(), 669);
    EXPECT_EQ(ventana->minimumSize(), ventana->maximumSize()) << "la ventana no debe poder cambiar de tamaño";

    EXPECT_EQ(app->getSecuenciaVistas(), QStringList{QStringLiteral("L")});
    // qobject_cast gives null both for an empty center and for a screen of another class, so this
    // one check covers the two.
    EXPECT_NE(qobject_cast<ConexionServidorOverviewController*>(app->getPantallaCentral()), nullptr)
        << "the connection screen takes the center at start-up";

    QWidget* cabecera = app->getPantallaSuperior();
    ASSERT_NE(cabecera, nullptr);
    EXPECT_EQ(cabecera->property("class").toString(), QStringLiteral("background-header"));
    EXPECT_GE(cabecera->height(), 120);
    auto* titulo = cabecera->findChild<QLabel*>(QStringLiteral("titulo"));
    ASSERT_NE(titulo, nullptr);
    EXPECT_EQ(titulo->text(), QStringLiteral("Emulador de reloj de asistencia"));
    EXPECT_EQ(titulo->font().pixelSize(), 18);
    auto* logo = cabecera->findChild<QLabel*>(QStringLiteral("logo"));
    ASSERT_NE(logo, nullptr);
    const QPixmap imagen = logo->pixmap();
    ASSERT_FALSE(imagen.isNull());
    // Both bounds are upper limits: the logo has to fit into 451 by 120, and the test does not fix
    // its exact size.
    EXPECT_LE(imagen.width(), 451);
    EXPECT_LE(imagen.height(), 120);
}

TEST_F(Navegacion, SinArchivoDeIconoLaVentanaNoTieneIconoYElArranqueSigue) {
    // The fixture's application has already started with its icon. It is destroyed and the icon
    // file removed before a second start, since the test is about what start() does without the
    // file.
    app.reset();
    quitarIcono();
    app = std::make_unique<MainAppEspia>();
    app->start();
    EXPECT_TRUE(app->getPrimaryStage()->windowIcon().isNull());
    EXPECT_EQ(app->getSecuenciaVistas(), QStringList{QStringLiteral("L")});
}

TEST_F(Navegacion, ConUnaClaveErroneaMuestraErrorDeLecturaYTerminaSinPantallaCentral) {
    app.reset();
    {
        // A freshly generated key replaces the stored one, so the database no longer opens with
        // the settings. The inner block matters: QSettings writes its pending changes when it is
        // destroyed, which must happen before the next start reads the file.
        QSettings ajustes(instalacion->rutaAjustes(), QSettings::IniFormat);
        ajustes.setValue(QString::fromLatin1(Ajustes::kClaveBaseDatos), Instalacion::generarClave());
    }
    // The fixture's start has already used the database with the right key; this resets the helper
    // so that the second start has to go by the new one.
    BaseDatosUtil::reiniciar();
    app = std::make_unique<MainAppEspia>();
    dialogos.pulsar(QMessageBox::Ok);

    app->start();

    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().first().titulo, QStringLiteral("Error de lectura"));
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorLectura));
    // The start stops at the database step, and this way out ends the program without closing the
    // reader.
    EXPECT_FALSE(fin.lectorCerrado);
    // Nothing after the database step ran.
    EXPECT_TRUE(app->getSecuenciaVistas().isEmpty());
    EXPECT_EQ(app->getPantallaCentral(), nullptr);
    EXPECT_TRUE(app->llamadas.isEmpty());
}

TEST_F(Navegacion, VolverDesdeFichajeDuplicadoMuestraElMenuDeConfiguracion) {
    abrir(QStringLiteral("M"), &MainApp::showMenuOverview);
    abrir(QStringLiteral("CO"), &MainApp::showConfiguracionOverview);
    abrir(QStringLiteral("FD"), &MainApp::showFichajeDuplicado);
    app->llamadas.clear();

    app->manejarVolver();

    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "CO"}));
    EXPECT_EQ(app->llamadas, QStringList{"showConfiguracionOverview"});
    EXPECT_NE(qobject_cast<ConfiguracionOverviewController*>(app->getPantallaCentral()), nullptr);
}

// What a plain back shows for each code that becomes the last one.
TEST_F(Navegacion, VolverMuestraLaPantallaQueLaTablaIndicaParaCadaCodigo) {
    // What a plain back loads for the code that becomes the last one. The rows with nullptr, which
    // include the unknown code XX, must still shorten the history but load nothing.
    const struct {
        const char* codigo;
        const char* cargador;  // nullptr: no screen
    } casos[] = {
        {"L", "showLoginOverview"},
        {"M", "showMenuOverview"},
        {"GE", "showGestionEmpleadosOverviewController"},
        {"ER", "showEmpleadosRegistradosOverviewController"},
        {"NE_ER", "showNuevoEmpleadoEROverviewController"},
        {"NE_GE", "showNuevoEmpleadoGEOverviewController"},
        {"RE_ER", nullptr},
        {"RE_GE", nullptr},
        {"RH", nullptr},
        {"RA", "showRegistrosAsistencia"},
        {"RG", "showRegistrosGuardados"},
        {"CS", "showInfoServidorOverview"},
        {"CO", "showConfiguracionOverview"},
        {"ADMS", "showAdms"},
        {"FD", nullptr},
        {"EA", "showEstadoAutomatico"},
        {"MO", "showActivarModoOffline"},
        {"XX", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.codigo);
        // Z is a throwaway last entry. Back removes it and leaves the code under test at the end:
        // L, GE, Z becomes L, GE and the loader for GE is called.
        app->setSecuenciaVistas({"L", QString::fromLatin1(caso.codigo), "Z"});
        app->llamadas.clear();
        // Cleared in each pass, so a true found after the call can only come from a loader that
        // was given data in this pass.
        app->conDatos = false;

        app->manejarVolver();

        EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", QString::fromLatin1(caso.codigo)}));
        const QStringList esperado = caso.cargador ? QStringList{QString::fromLatin1(caso.cargador)} : QStringList{};
        EXPECT_EQ(app->llamadas, esperado);
        EXPECT_FALSE(app->conDatos) << "la vuelta simple carga las pantallas sin datos";
    }
}

TEST_F(Navegacion, VolverConDatosDevuelveElPaso1ConElEmpleadoYSusHuellas) {
    const auto empleado = std::make_shared<Empleado>();
    const MainApp::ListaHuellas huellas{std::make_shared<HuellaDigital>(), std::make_shared<HuellaDigital>()};
    // The table for a back that carries an employee and fingerprints. It differs from the plain
    // one: RH loads its screen here and loads nothing there, while ER loads its screen there and
    // nothing here.
    const struct {
        QStringList antes;
        QStringList despues;
        const char* cargador;
    } casos[] = {
        {{"L", "M", "GE", "NE_GE", "RE_GE"}, {"L", "M", "GE", "NE_GE"}, "showNuevoEmpleadoGEOverviewController"},
        {{"L", "M", "GE", "ER", "NE_ER", "RE_ER"}, {"L", "M", "GE", "ER", "NE_ER"}, "showNuevoEmpleadoEROverviewController"},
        {{"L", "M", "GE", "ER", "RH", "Z"}, {"L", "M", "GE", "ER", "RH"}, "showRegistrarHuellasOverviewController"},
        {{"L", "M", "GE", "ER", "Z"}, {"L", "M", "GE", "ER"}, nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.antes.join(QLatin1Char(',')).toStdString());
        app->setSecuenciaVistas(caso.antes);
        app->llamadas.clear();
        // What the spy received is wiped before each call, so values left by an earlier row cannot
        // satisfy the checks of this one.
        app->empleadoRecibido.reset();
        app->huellasRecibidas.clear();

        app->manejarVolver(empleado, huellas);

        EXPECT_EQ(app->getSecuenciaVistas(), caso.despues);
        if (!caso.cargador) {
            EXPECT_TRUE(app->llamadas.isEmpty());
            continue;
        }
        EXPECT_EQ(app->llamadas, QStringList{QString::fromLatin1(caso.cargador)});
        // Shared pointers compare by address, so this asks for the same employee object and not
        // for one with equal contents.
        EXPECT_EQ(app->empleadoRecibido, empleado);
        // For the RH screen only the employee is compared; the other two loaders must also receive
        // the same fingerprint objects in the same order.
        if (QString::fromLatin1(caso.cargador) != QLatin1String("showRegistrarHuellasOverviewController")) {
            EXPECT_EQ(app->huellasRecibidas, huellas);
        }
    }
}

TEST_F(Navegacion, VolverCuyoNuevoUltimoEsRHDejaLaPantallaActual) {
    abrir(QStringLiteral("M"), &MainApp::showMenuOverview);
    QWidget* menu = app->getPantallaCentral();
    ASSERT_NE(menu, nullptr);
    // The history is replaced directly and no longer matches the menu on view. That is intended:
    // the menu must stay at the center because back loads nothing for RH, whatever was there
    // before.
    app->setSecuenciaVistas({"L", "M", "GE", "ER", "RH", "NE_ER"});
    app->llamadas.clear();

    app->manejarVolver();

    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER", "RH"}));
    EXPECT_TRUE(app->llamadas.isEmpty());
    EXPECT_EQ(app->getPantallaCentral(), menu);
    EXPECT_TRUE(menu->isVisible());
}

// A screen whose data cannot be read when it is built is not shown: the screen on view stays
// with the history it had, so that the breadcrumb and "volver" go on matching it, and the user
// is told. Forward (the caller appended the code) and back (a back removed one) alike.
TEST_F(Navegacion, UnaPantallaQueNoSePuedeLeerDejaLaAnteriorConSuHistorialYLoAvisa) {
    using Cargador = void (MainApp::*)();
    const struct {
        const char* codigo;
        Cargador cargador;
        // The table the screen reads while it is being built; hiding it makes that read fail.
        const char* tabla;
    } casos[] = {
        {"RG", &MainApp::showRegistrosGuardados, "registro_asistencia_local"},
        {"ER", &MainApp::showEmpleadosRegistradosOverviewController, "empleado"},
        {"NE_ER", static_cast<Cargador>(&MainApp::showNuevoEmpleadoEROverviewController), "empleado"},
        {"NE_GE", static_cast<Cargador>(&MainApp::showNuevoEmpleadoGEOverviewController), "empleado"},
        {"EA", &MainApp::showEstadoAutomatico, "estado_automatico_registro"},
    };
    abrir(QStringLiteral("M"), &MainApp::showMenuOverview);
    QWidget* menu = app->getPantallaCentral();
    // Renames the table instead of dropping it, so its rows survive: `empleado` becomes
    // `empleado_oculta` and the second call gives it its old name back.
    const auto ocultar = [&](const char* tabla, bool oculta) {
        const QString t = QString::fromLatin1(tabla);
        const QString sql = oculta ? QStringLiteral("ALTER TABLE %1 RENAME TO %1_oculta").arg(t)
                                   : QStringLiteral("ALTER TABLE %1_oculta RENAME TO %1").arg(t);
        instalacion->ejecutarSql(sql.toUtf8().constData());
    };
    // ASSERT inside a lambda returns from the lambda alone, so the test goes on to its next checks
    // after a failure here; `que` tells the forward step from the back one.
    const auto leidaSinExito = [&](const char* que) {
        ASSERT_TRUE(dialogos.esperar()) << que << ": no se avisó del error de lectura";
        ASSERT_FALSE(dialogos.vistos().isEmpty());
        EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Error de lectura")) << que;
    };

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.codigo);
        ocultar(caso.tabla, true);
        // The answer is queued before the load that brings up the dialog. What the failing load
        // prints to stderr is captured and dropped, which keeps expected errors out of the test
        // output.
        dialogos.pulsar(QMessageBox::Close);
        ::testing::internal::CaptureStderr();
        abrir(QString::fromLatin1(caso.codigo), caso.cargador);
        ::testing::internal::GetCapturedStderr();
        leidaSinExito("adelante");
        EXPECT_EQ(app->getPantallaCentral(), menu);
        EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M"}));
        // Three of the rows hide the same table, `empleado`, so it must have its name back before
        // the next pass renames it again.
        ocultar(caso.tabla, false);
    }

    // Back from step 1 to an employee table that cannot be read: step 1 stays, and so does its code.
    abrir(QStringLiteral("ER"), &MainApp::showEmpleadosRegistradosOverviewController);
    abrir(QStringLiteral("NE_ER"), static_cast<Cargador>(&MainApp::showNuevoEmpleadoEROverviewController));
    QWidget* paso1 = app->getPantallaCentral();
    ASSERT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "ER", "NE_ER"}));
    ocultar("empleado", true);
    dialogos.pulsar(QMessageBox::Close);
    ::testing::internal::CaptureStderr();
    // Back takes NE_ER off and tries the employee table, whose data cannot be read. The code has
    // to return to the history, since step 1 is still the screen on view.
    app->manejarVolver();
    ::testing::internal::GetCapturedStderr();
    leidaSinExito("atrás");
    EXPECT_EQ(app->getPantallaCentral(), paso1);
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "ER", "NE_ER"}));
    ocultar("empleado", false);

    // Once the data can be read, the same back works.
    app->manejarVolver();
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "ER"}));
    EXPECT_NE(app->getPantallaCentral(), paso1);
    EXPECT_EQ(fin.veces, 0);
}

TEST_F(Navegacion, VolverConHistorialCortoNoFalla) {
    // From the empty list both calls find nothing to remove. From L the first call empties the
    // list without loading a screen, and the second, with a null employee, runs on that empty
    // list.
    for (const QStringList& historial : {QStringList{}, QStringList{"L"}}) {
        app->setSecuenciaVistas(historial);
        app->manejarVolver();
        app->manejarVolver(nullptr, {});
        EXPECT_TRUE(app->getSecuenciaVistas().isEmpty());
        EXPECT_TRUE(app->llamadas.isEmpty());
    }
}

TEST_F(Navegacion, VolverAlInicioReiniciaElHistorialYCargaLaPantallaDespuesDeLoPendiente) {
    app->setSecuenciaVistas({"L", "M", "CO", "ADMS"});
    app->volverAlInicio();
    EXPECT_EQ(app->getSecuenciaVistas(), QStringList{"L"});
    EXPECT_TRUE(app->llamadas.isEmpty()) << "el cambio de pantalla va a la cola del hilo gráfico";
    // The wait runs the event loop, and the queued load takes place in there; it ends at the first
    // recorded call or fails after two seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !app->llamadas.isEmpty(); }, 2000));
    EXPECT_EQ(app->llamadas, QStringList{"showLoginOverview"});
}

TEST_F(Navegacion, LosPanelesDeClaseBordeDeLasPantallasLlevanSombra) {
    abrir(QStringLiteral("M"), &MainApp::showMenuOverview);
    QWidget* menu = app->getPantallaCentral();
    ASSERT_NE(menu, nullptr);
    QWidget* panel = menu->findChild<QWidget*>(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    // graphicsEffect() is null when no effect is set, and the cast gives null for an effect of
    // another kind, so either case fails here.
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(panel->graphicsEffect()), nullptr);
    // The style sheet paints the panel white.
    const QImage imagen = panel->grab().toImage();
    EXPECT_EQ(imagen.pixelColor(4, 4), QColor(Qt::white));
}

TEST_F(Navegacion, CerrarLaVentanaConElLectorAbiertoLoCierraYTerminaConEstado0) {
    FS& lector = VariablesSesion::getFS();
    // The reader has to be open before the window closes, otherwise the device value of 0 checked
    // afterwards would prove nothing.
    ASSERT_EQ(lector.iniciarFS(), EstadoSensorCodes::INICIADO);
    ASSERT_NE(lector.getDispositivo(), 0);

    // Closing the window is the only action of the test, so the closed reader and the recorded end
    // both come from the window's close handling.
    app->getPrimaryStage()->close();

    EXPECT_EQ(lector.getDispositivo(), 0);
    EXPECT_TRUE(lector.isDetenido());
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, 0);
    EXPECT_TRUE(fin.lectorCerrado);
}

// The two exits share the exit state and differ in the reader: the first closes it, the second
// does not. `veces` counts both ends, while the other fields of `fin` describe the latest.
TEST_F(Navegacion, LasDosSalidasDelProgramaTerminanConEstado0) {
    app->cerrarPrograma();
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, 0);
    EXPECT_TRUE(fin.lectorCerrado);

    app->cerrarProgramaNoDriver();
    EXPECT_EQ(fin.veces, 2);
    EXPECT_EQ(fin.estado, 0);
    EXPECT_FALSE(fin.lectorCerrado);
}

}  // namespace
