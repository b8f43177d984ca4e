/*
 * Checks the menu screens by clicking their real widgets and watching two things on the shell: the
 * history of screen codes and the loader names recorded in `llamadas`. A case sets a history,
 * calls the loader of the menu under test and looks up a widget by object name in the screen now
 * at the center. A forward button must append its code and call one loader, while a back button
 * must drop the last code and load the screen before it. Other tests look at button texts and at
 * the identifying flag of the session's fingerprint reader. The last one follows a click to the
 * new screen and waits for the old one to be destroyed.
 */
#include "MainAppEspia.h"
#include "FS.h"
#include "PruebaGui.h"
#include "util/VariablesSesion.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class Menus : public PruebaGui {
protected:
    // The base fixture goes first and the application is built on top of it; TearDown undoes this
    // in reverse, so the shell is gone before the base cleans up.
    void SetUp() override {
        PruebaGui::SetUp();
        app = std::make_unique<MainAppEspia>();
        app->start();
    }
    void TearDown() override {
        app.reset();
        PruebaGui::TearDown();
    }

    // Shows a menu with the history its callers leave.
    QWidget* mostrar(const QStringList& historial, void (MainApp::*cargador)()) {
        // The menu loaders do not append their own code, so the list must already stand as a
        // button would have left it. The tests compare against this list after the click.
        app->setSecuenciaVistas(historial);
        (app.get()->*cargador)();
        // Emptied after the loader has run, so what a test later finds in the list comes from its
        // click and not from start-up or from loading the menu.
        app->llamadas.clear();
        return app->getPantallaCentral();
    }

    std::unique_ptr<MainAppEspia> app;
};

// One forward step: `historial` is the list before the click and `menu` loads the screen that owns
// `boton`. For "nuevoEmpleado" the history goes from L, M, GE to L, M, GE, NE_GE, and `llamadas`
// ends with the single entry showNuevoEmpleadoGEOverviewController.
struct CasoBoton {
    QStringList historial;
    void (MainApp::*menu)();
    const char* boton;
    const char* codigo;
    const char* cargador;
};

TEST_F(Menus, CadaBotonAgregaSuCodigoYLlamaASuCargador) {
    const QStringList enMenu{"L", "M"};
    const QStringList enGE{"L", "M", "GE"};
    const QStringList enRA{"L", "M", "RA"};
    const QStringList enCO{"L", "M", "CO"};
    const CasoBoton casos[] = {
        {enMenu, &MainApp::showMenuOverview, "gestionUsuarios", "GE", "showGestionEmpleadosOverviewController"},
        {enMenu, &MainApp::showMenuOverview, "registrosAsistencia", "RA", "showRegistrosAsistencia"},
        {enMenu, &MainApp::showMenuOverview, "conexionServidor", "CS", "showInfoServidorOverview"},
        {enMenu, &MainApp::showMenuOverview, "configuracion", "CO", "showConfiguracionOverview"},
        {enGE, &MainApp::showGestionEmpleadosOverviewController, "nuevoEmpleado", "NE_GE",
         "showNuevoEmpleadoGEOverviewController"},
        {enGE, &MainApp::showGestionEmpleadosOverviewController, "empleadosRegistrados", "ER",
         "showEmpleadosRegistradosOverviewController"},
        {enRA, &MainApp::showRegistrosAsistencia, "registrosGuardados", "RG", "showRegistrosGuardados"},
        {enCO, &MainApp::showConfiguracionOverview, "fichajeDuplicado", "FD", "showFichajeDuplicado"},
        {enCO, &MainApp::showConfiguracionOverview, "adms", "ADMS", "showAdms"},
        {enCO, &MainApp::showConfiguracionOverview, "estadoAutomatico", "EA", "showEstadoAutomatico"},
        {enCO, &MainApp::showConfiguracionOverview, "modoOffline", "MO", "showActivarModoOffline"},
    };
    for (const auto& caso : casos) {
        // The cases share the same assertion lines, so the button name is attached to a failure to
        // tell which row broke.
        SCOPED_TRACE(caso.boton);
        QWidget* menu = mostrar(caso.historial, caso.menu);
        // A null here would be dereferenced on the next line. ASSERT leaves the whole test, so the
        // remaining rows do not run after such a failure.
        ASSERT_NE(menu, nullptr);
        auto* boton = menu->findChild<QPushButton*>(QString::fromLatin1(caso.boton));
        ASSERT_NE(boton, nullptr);

        QTest::mouseClick(boton, Qt::LeftButton);

        // The whole list is compared, so a code appended twice or an earlier code lost fails just
        // as a missing one does.
        EXPECT_EQ(app->getSecuenciaVistas(), caso.historial + QStringList{QString::fromLatin1(caso.codigo)});
        // Comparing with a list of one name also catches a second loader call from the same click.
        EXPECT_EQ(app->llamadas, QStringList{QString::fromLatin1(caso.cargador)});
    }
}

TEST_F(Menus, LosTextosDeLosBotonesSonLosDelMenuYCabenEnEllos) {
    const struct {
        void (MainApp::*menu)();
        const char* boton;
        const char* texto;
    } casos[] = {
        {&MainApp::showMenuOverview, "volver", "< Inicio"},
        {&MainApp::showGestionEmpleadosOverviewController, "nuevoEmpleado", "Nuevo empleado"},
        {&MainApp::showGestionEmpleadosOverviewController, "empleadosRegistrados", "Empleados registrados"},
        {&MainApp::showGestionEmpleadosOverviewController, "volver", "< Volver"},
        {&MainApp::showRegistrosAsistencia, "registrosGuardados", "Registros guardados"},
        {&MainApp::showRegistrosAsistencia, "volver", "< Volver"},
        {&MainApp::showConfiguracionOverview, "fichajeDuplicado", "Aministrar fichaje duplicado"},
        {&MainApp::showConfiguracionOverview, "adms", "Configuración del servidor"},
        {&MainApp::showConfiguracionOverview, "estadoAutomatico", "Estado de marcación automático"},
        {&MainApp::showConfiguracionOverview, "modoOffline", "Permitir ingreso sin conexión"},
        {&MainApp::showConfiguracionOverview, "volver", "< Volver"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.boton);
        // The same short history serves for each menu, because nothing is clicked here and the
        // step it would give is not used.
        QWidget* menu = mostrar({"L", "M"}, caso.menu);
        auto* boton = menu->findChild<QPushButton*>(QString::fromLatin1(caso.boton));
        ASSERT_NE(boton, nullptr);
        // The expected texts carry accented letters and are stored as UTF-8, so reading them as
        // Latin-1 would turn each such letter into two wrong ones. Object names are plain ASCII,
        // where Latin-1 is enough.
        EXPECT_EQ(boton->text(), QString::fromUtf8(caso.texto));
        // Lets pending layout events run first; without this, width() could still be a size from
        // before the layout and the next check would compare the wrong number.
        QCoreApplication::processEvents();
        // sizeHint() is the width the button asks for with its present text, font and style. If it
        // exceeds the width given by the layout, the text does not fit.
        EXPECT_LE(boton->sizeHint().width(), boton->width()) << "el texto no cabe en el botón";
    }
}

// The click lands on the label itself, not on the button above it, and has to give the same code
// and loader as the button rows of the first test.
TEST_F(Menus, PulsarLaEtiquetaBajoUnBotonDelMenuEsComoPulsarElBoton) {
    const struct {
        const char* etiqueta;
        const char* texto;
        const char* codigo;
        const char* cargador;
    } casos[] = {
        {"labelGestionUsuarios", "Gestión de empleados", "GE", "showGestionEmpleadosOverviewController"},
        {"labelRegistrosAsistencia", "Registros de asistencia", "RA", "showRegistrosAsistencia"},
        {"labelConexionServidor", "Conexión servidor", "CS", "showInfoServidorOverview"},
        {"labelConfiguracion", "Configuración", "CO", "showConfiguracionOverview"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.etiqueta);
        QWidget* menu = mostrar({"L", "M"}, &MainApp::showMenuOverview);
        auto* etiqueta = menu->findChild<QLabel*>(QString::fromLatin1(caso.etiqueta));
        ASSERT_NE(etiqueta, nullptr);
        EXPECT_EQ(etiqueta->text(), QString::fromUtf8(caso.texto));

        // The click changes the screen, so `menu` and `etiqueta` are not used again in this pass;
        // the next one loads a new menu and looks its label up afresh.
        QTest::mouseClick(etiqueta, Qt::LeftButton);

        EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", QString::fromLatin1(caso.codigo)}));
        EXPECT_EQ(app->llamadas, QStringList{QString::fromLatin1(caso.cargador)});
    }
}

TEST_F(Menus, LosBotonesVolverRetrocedenUnPasoEnElHistorial) {
    const struct {
        QStringList historial;
        void (MainApp::*menu)();
        const char* cargador;
    } casos[] = {
        {{"L", "M"}, &MainApp::showMenuOverview, "showLoginOverview"},
        {{"L", "M", "GE"}, &MainApp::showGestionEmpleadosOverviewController, "showMenuOverview"},
        {{"L", "M", "RA"}, &MainApp::showRegistrosAsistencia, "showMenuOverview"},
        {{"L", "M", "CO"}, &MainApp::showConfiguracionOverview, "showMenuOverview"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.historial.join(QLatin1Char(',')).toStdString());
        QWidget* menu = mostrar(caso.historial, caso.menu);
        auto* volver = menu->findChild<QPushButton*>(QStringLiteral("volver"));
        ASSERT_NE(volver, nullptr);

        QTest::mouseClick(volver, Qt::LeftButton);

        // mid(0, size - 1) is the history without its last code: L, M, GE becomes L, M and the
        // main menu is loaded, while L, M becomes L and leads to the login screen.
        EXPECT_EQ(app->getSecuenciaVistas(), caso.historial.mid(0, caso.historial.size() - 1));
        EXPECT_EQ(app->llamadas, QStringList{QString::fromLatin1(caso.cargador)});
    }
}

TEST_F(Menus, CadaBotonDeGestionDeEmpleadosApagaLaIdentificacionDelLector) {
    // The reader belongs to the session and not to a menu, so its flag lives on from one pass of
    // the loop to the next and has to be set again in each.
    FS& lector = VariablesSesion::getFS();
    for (const char* nombre : {"nuevoEmpleado", "empleadosRegistrados", "volver"}) {
        SCOPED_TRACE(nombre);
        QWidget* menu = mostrar({"L", "M", "GE"}, &MainApp::showGestionEmpleadosOverviewController);
        // Set after the menu has been loaded, so the click is what is left to turn it off.
        lector.setEstado_identificando(true);
        QTest::mouseClick(menu->findChild<QPushButton*>(QString::fromLatin1(nombre)), Qt::LeftButton);
        EXPECT_FALSE(lector.isEstado_identificando());
    }
}

TEST_F(Menus, LosOtrosMenusNoTocanElLector) {
    FS& lector = VariablesSesion::getFS();
    const struct {
        QStringList historial;
        void (MainApp::*menu)();
        const char* boton;
    } casos[] = {
        {{"L", "M"}, &MainApp::showMenuOverview, "configuracion"},
        {{"L", "M", "RA"}, &MainApp::showRegistrosAsistencia, "registrosGuardados"},
        {{"L", "M", "CO"}, &MainApp::showConfiguracionOverview, "adms"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.boton);
        QWidget* menu = mostrar(caso.historial, caso.menu);
        // Turned on after loading, as in the test before this one, but here the click must leave
        // it alone.
        lector.setEstado_identificando(true);
        QTest::mouseClick(menu->findChild<QPushButton*>(QString::fromLatin1(caso.boton)), Qt::LeftButton);
        EXPECT_TRUE(lector.isEstado_identificando());
    }
    // The clicks leave the flag on, which is what the loop checks, so it is put back by hand and
    // does not stay on in the session's reader.
    lector.setEstado_identificando(false);
}

TEST_F(Menus, ElMenuDeAdministracionAbreSusSubmenus) {
    QWidget* menu = mostrar({"L", "M"}, &MainApp::showMenuOverview);
    QTest::mouseClick(menu->findChild<QPushButton*>(QStringLiteral("configuracion")), Qt::LeftButton);
    QWidget* configuracion = app->getPantallaCentral();
    // The old menu still exists at this point, since its deletion waits for the event loop. Two
    // live widgets cannot share an address, so a different pointer does mean a new screen.
    ASSERT_NE(configuracion, menu);
    ASSERT_NE(configuracion->findChild<QPushButton*>(QStringLiteral("fichajeDuplicado")), nullptr);
    // The menu left behind goes away once the event loop runs again.
    QPointer<QWidget> anterior(menu);
    // QPointer turns null when its object is destroyed, and the wait keeps the event loop running
    // meanwhile. It ends as soon as the old menu is deleted and fails after two seconds if it is
    // not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return anterior.isNull(); }, 2000));
}

}  // namespace
