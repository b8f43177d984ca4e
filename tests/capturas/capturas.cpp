// Pictures of the screens and dialogs as a person sees them: each case builds a screen of the
// program over a test installation, in a real window of the display it runs on, brings it
// into the state worth looking at (a field marked, a dialog open, a table sorted) and writes
// the screen area of the program's windows as a PNG into $TERMINAL_CAPTURAS (build/capturas by
// default; scripts/screenshots makes it docs/img, the pictures the repository keeps). Beside each
// picture it prints the geometry of the windows on view, so that a dialog's size and place can be
// read as numbers too. Run it with scripts/screenshots.
#include "AsistentePrueba.h"
#include "MarcacionPrueba.h"
#include "PantallaConfiguracionPrueba.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTextStream>

#include <cstdio>

#include "ConexionServidorOverviewController.h"
#include "DialogoCodigoClave.h"
#include "DialogoVerificacionAdministrador.h"
#include "PrincipalOverviewController.h"
#include "configuracion/DialogoPeriodos.h"
#include "configuracion/EstadoAutomaticoTableModel.h"
#include "configuracion/EstadoMarcacionAutomaticoOverviewController.h"
#include "gestionusuarios/DialogoInformacionPersonal.h"
#include "gestionusuarios/EmpleadosRegistradosOverviewController.h"
#include "gestionusuarios/EmpleadosTableModel.h"
#include "gestionusuarios/NuevoEmpleadoBaseController.h"
#include "gestionusuarios/RegistrarHuellasOverviewController.h"
#include "gestionusuarios/RegistroEmpleadoBaseController.h"
#include "util/Ajustes.h"
#include "util/BaseDatosUtil.h"
#include "util/Instalacion.h"
#include "util/ValidadorUtil.h"

namespace {

// Time given to the window manager and the painting before a picture is taken.
constexpr int kAsentarMs = 600;

QString carpetaCapturas() {
    QString carpeta = qEnvironmentVariable("TERMINAL_CAPTURAS");
    if (carpeta.isEmpty())
        carpeta = qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/capturas");
    QDir().mkpath(carpeta);
    return carpeta;
}

QString describir(const QWidget* w) {
    const QRect marco = w->frameGeometry();
    return QStringLiteral("%1 \"%2\" %3x%4 en %5,%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle())
        .arg(marco.width())
        .arg(marco.height())
        .arg(marco.x())
        .arg(marco.y());
}

// Writes the part of the screen covered by the program's windows, with a small margin.
void capturar(const QString& nombre) {
    QCoreApplication::processEvents();
    QScreen* pantalla = QGuiApplication::primaryScreen();
    QRect zona;
    QStringList ventanas;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        zona |= w->frameGeometry();
        ventanas.append(describir(w));
    }
    zona = zona.adjusted(-6, -6, 6, 6) & pantalla->geometry();
    const QPixmap imagen = pantalla->grabWindow(0, zona.x(), zona.y(), zona.width(), zona.height());
    const QString ruta = QDir(carpetaCapturas()).filePath(nombre + QStringLiteral(".png"));
    // The highest compression: the pictures are kept in the repository.
    imagen.save(ruta, "PNG", 0);
    QString foco;
    if (QWidget* f = QApplication::focusWidget()) {
        foco =
            QStringLiteral("%1 %2").arg(QString::fromLatin1(f->metaObject()->className()), f->objectName());
    }
    QTextStream salida(stdout);
    salida << "captura " << ruta << "\n";
    for (const QString& v : std::as_const(ventanas)) salida << "  ventana " << v << "\n";
    salida << "  foco " << foco << "\n";
    if (QWidget* modal = QApplication::activeModalWidget()) {
        QString defecto = QStringLiteral("(ninguno)");
        for (QPushButton* b : modal->findChildren<QPushButton*>()) {
            if (b->isDefault()) defecto = b->text();
        }
        salida << "  botón por defecto " << defecto << "\n";
    }
    salida.flush();
}

// Lets the window manager place and the toolkit paint what was just shown.
void asentar() {
    QTest::qWait(kAsentarMs);
}

// A picture of the next dialog once it is on view, after `preparar` (when given) has set it
// up; then `luego` answers it. Nothing waits inside the answer: the wait and the picture are
// steps of the driver's script.
void capturarDialogo(ConductorDialogos& dialogos, const QString& nombre, std::function<void(QWidget*)> luego,
                     std::function<void(QWidget*)> preparar = {}) {
    dialogos.alAparecer([&dialogos, nombre, luego, preparar](QWidget* d) {
        QPointer<QWidget> dialogo = d;
        auto reloj = std::make_shared<QElapsedTimer>();
        reloj->start();
        if (preparar) {
            dialogos.pasos().hacer([dialogo, preparar] {
                if (dialogo) preparar(dialogo);
            });
        }
        dialogos.pasos()
            .cuando([reloj] { return reloj->elapsed() >= kAsentarMs; }, QStringLiteral("pausa"))
            .hacer([dialogo, nombre, luego] {
                capturar(nombre);
                if (dialogo) luego(dialogo);
            });
    });
}

void pulsarTexto(QWidget* dialogo, const QString& texto) {
    for (QAbstractButton* b : dialogo->findChildren<QAbstractButton*>()) {
        if (ConductorDialogos::sinMnemonico(b->text()) == texto) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no hay botón " << texto.toStdString();
    if (auto* d = qobject_cast<QDialog*>(dialogo)) d->done(QDialog::Rejected);
}

void rechazar(QWidget* dialogo) {
    if (auto* d = qobject_cast<QDialog*>(dialogo)) d->done(QDialog::Rejected);
}

// The window as the running program has it once start-up is over: the footer and the running
// header, its clock going and its breadcrumb following the screen; the screen a case opens
// then takes the center. The session runs offline at `momento`, as after "Iniciar sin conexión".
void ponerEnMarcha(MainApp& app, const QDateTime& momento) {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    sesion.setOffline(true);
    sesion.setFechaHoraServidor(momento);
    sesion.setFechaHoraReloj(momento);
    app.showFooterInfoOverview();
    app.showPrincipalOverview();
    PrincipalOverviewController* cabecera = app.getPrincipalOverviewController();
    ASSERT_NE(cabecera, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cabecera->getUltimaHoraMostrada() > momento; }, 5000))
        << "el reloj de la cabecera no avanzó";
}

// ---- Start-up: the connection screen, its error dialog and the fatal alerts ----

class Arranque : public PruebaGui {
protected:
    void TearDown() override {
        ConductorDialogos::cerrarModalesRestantes();
        app.reset();
        Espera::fijarEscalaPorDefecto(1.0);
        PruebaGui::TearDown();
    }
    void ajustar(const char* clave, const QString& valor) {
        QSettings ajustes(instalacion->rutaAjustes(), QSettings::IniFormat);
        ajustes.setValue(QString::fromLatin1(clave), valor);
    }
    void conLector() {
        ajustar(Ajustes::kLectorBiblioteca, LectorPrueba::rutaBiblioteca());
        const QString spool = QDir(carpeta()).filePath(QStringLiteral("spool"));
        QDir().mkpath(spool);
        ajustar(Ajustes::kLectorSpool, spool);
    }
    bool esperarFin() {
        return QTest::qWaitFor([&] { return fin.veces > 0; }, 20000);
    }

    std::unique_ptr<MainAppEspia> app;
};

TEST_F(Arranque, PantallaDeConexionYErrorDeConexion) {
    ServidorAsistenciaPrueba servidor;
    servidor.responderPorDefecto(RespuestaGuion::conEstado(503));
    instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
    conLector();
    Espera::fijarEscalaPorDefecto(0.3);
    capturarDialogo(dialogos, QStringLiteral("error-conexion"),
                    [](QWidget* d) { pulsarTexto(d, QStringLiteral("Salir")); });
    app = std::make_unique<MainAppEspia>();
    app->start();
    asentar();
    capturar(QStringLiteral("arranque"));
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar(20000));
}

// With an administrator stored, the server settings and the offline start of "Error de
// conexión" ask for an administrator first: the two verification dialogs over the start-up
// screen, each cancelled back to "Error de conexión".
TEST_F(Arranque, VerificacionesDeAdministradorDelErrorDeConexion) {
    ServidorAsistenciaPrueba servidor;
    servidor.responderPorDefecto(RespuestaGuion::conEstado(503));
    instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
    conLector();
    instalacion->insertarEmpleado(1, QStringLiteral("ANA"), QStringLiteral("ROJAS"), std::nullopt, true);
    Espera::fijarEscalaPorDefecto(0.3);
    const auto escribirCodigo = [](QWidget* w) {
        auto* dialogo = qobject_cast<DialogoVerificacionAdministrador*>(w);
        if (!dialogo) return rechazar(w);
        QApplication::setActiveWindow(dialogo);
        dialogo->campoCodigo()->setText(QStringLiteral("1"));
        dialogo->campoClave()->setFocus(Qt::TabFocusReason);
    };
    dialogos.pulsarTexto(QStringLiteral("Configuración del servidor"));
    capturarDialogo(dialogos, QStringLiteral("verificacion-admin-servidor"), rechazar, escribirCodigo);
    dialogos.pulsarTexto(QStringLiteral("Iniciar sin conexión"));
    capturarDialogo(dialogos, QStringLiteral("verificacion-admin-sin-conexion"), rechazar, escribirCodigo);
    dialogos.pulsarTexto(QStringLiteral("Salir"));
    app = std::make_unique<MainAppEspia>();
    app->start();
    ASSERT_TRUE(esperarFin());
    ASSERT_TRUE(dialogos.esperar(20000));
}

TEST_F(Arranque, ErrorDeInstalacion) {
    ajustar(Ajustes::kLectorBiblioteca, QDir(carpeta()).filePath(QStringLiteral("no-existe.so")));
    capturarDialogo(dialogos, QStringLiteral("error-instalacion"),
                    [](QWidget* d) { pulsarTexto(d, QStringLiteral("Salir")); });
    app = std::make_unique<MainAppEspia>();
    ::testing::internal::CaptureStderr();
    app->start();
    ASSERT_TRUE(esperarFin());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dialogos.esperar());
}

TEST_F(Arranque, ErrorDeLectura) {
    ajustar(Ajustes::kClaveBaseDatos, Instalacion::generarClave());
    BaseDatosUtil::reiniciar();
    capturarDialogo(dialogos, QStringLiteral("error-lectura"),
                    [](QWidget* d) { qobject_cast<QMessageBox*>(d)->button(QMessageBox::Ok)->click(); });
    app = std::make_unique<MainAppEspia>();
    ::testing::internal::CaptureStderr();
    app->start();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dialogos.esperar());
}

// ---- The running terminal: the clocking screen and the saved records under the running header ----

class Ventana : public MarcacionPrueba {
protected:
    void SetUp() override {
        MarcacionPrueba::SetUp();
        // The program's reader takes its presses from this case's spool.
        for (const auto& [clave, valor] : {std::pair<const char*, std::string>{"spool", spool.toStdString()},
                                           {"noDevice", "0"},
                                           {"readFailureEvery", "0"}}) {
            lib().Configure(clave, valor.c_str());
        }
    }
    void TearDown() override {
        VariablesSesion::getFS().FreeSensor();
        app.reset();
        MarcacionPrueba::TearDown();
    }
    // The window as after start-up: footer, clocking screen and the running header, its clock going.
    void abrirTerminal() {
        app = std::make_unique<MainAppSinConexionInicial>();
        app->start();
        app->showLoginOverview();
        ponerEnMarcha(*app, ahora());
    }
    // A click on a button of the screen in the center, as the user gives it.
    bool pulsarEnPantalla(const char* boton) {
        QWidget* pantalla = app->getPantallaCentral();
        auto* b = pantalla ? pantalla->findChild<QPushButton*>(QString::fromLatin1(boton)) : nullptr;
        if (!b) {
            ADD_FAILURE() << "no hay botón " << boton;
            return false;
        }
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    // A click that leads to the screen of `codigo` (its loader runs inside the click), and its
    // picture when named.
    bool abrirYCapturar(const char* boton, const QString& codigo, const QString& nombre = {}) {
        if (!pulsarEnPantalla(boton)) return false;
        if (app->getSecuenciaVistas().value(app->getSecuenciaVistas().size() - 1) != codigo) {
            ADD_FAILURE() << boton << " no llevó a " << codigo.toStdString();
            return false;
        }
        if (nombre.isEmpty()) return true;
        asentar();
        capturar(nombre);
        return true;
    }

    std::unique_ptr<MainAppSinConexionInicial> app;
};

TEST_F(Ventana, PantallaDeMarcacion) {
    abrirTerminal();
    asentar();
    capturar(QStringLiteral("marcacion"));
}

// The duplicate-clocking alert over the clocking screen of the window.
TEST_F(Ventana, RegistroDuplicado) {
    auto e =
        instalacion->insertarEmpleado(7, QStringLiteral("MARÍA JOSÉ"), QStringLiteral("PÉREZ DE LA FUENTE"));
    instalacion->insertarHuella(e, 0, inscribir("ana"));
    instalacion->insertarRegistro(e, ahora().addSecs(-60));
    VariablesSesion::getInstance().iniciarSesion();
    LoginOverviewController::Tiempos t = tiemposCortos();
    t.alertaDuplicadoMs = 60000;
    LoginOverviewController::fijarTiempos(t);
    abrirTerminal();
    pulsar("ana");
    QMessageBox* caja = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (caja = alertaVisible(QStringLiteral("Estado de verificación"))); }, 5000));
    asentar();
    capturar(QStringLiteral("duplicado"));
    caja->button(QMessageBox::Close)->click();
}

// "Marcación con contraseña": the code-and-password dialog, then the result lines of the clocking.
TEST_F(Ventana, MarcacionConClaveYRegistroExitoso) {
    auto e =
        instalacion->insertarEmpleado(7, QStringLiteral("MARÍA JOSÉ"), QStringLiteral("PÉREZ DE LA FUENTE"));
    guardarClave(e, QStringLiteral("1234"));
    // The result lines stay as long as in the program.
    LoginOverviewController::Tiempos t = tiemposCortos();
    t.resultadoMs = LoginOverviewController::Tiempos{}.resultadoMs;
    LoginOverviewController::fijarTiempos(t);
    abrirTerminal();
    capturarDialogo(
        dialogos, QStringLiteral("marcacion-clave"),
        [](QWidget* w) {
            if (auto* d = qobject_cast<DialogoCodigoClave*>(w)) return d->botonAceptar()->click();
            rechazar(w);
        },
        [](QWidget* w) {
            auto* d = qobject_cast<DialogoCodigoClave*>(w);
            if (!d) return rechazar(w);
            QApplication::setActiveWindow(d);
            d->campoCodigo()->setText(QStringLiteral("7"));
            d->campoClave()->setText(QStringLiteral("1234"));
            d->campoClave()->setFocus(Qt::TabFocusReason);
        });
    ASSERT_TRUE(pulsarEnPantalla("buttonClave"));
    ASSERT_TRUE(dialogos.esperar(20000));
    auto* linea = app->getPantallaCentral()->findChild<QLabel*>(QStringLiteral("regSucc"));
    ASSERT_NE(linea, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return linea->text().startsWith(QStringLiteral("Registro exitoso")); }, 5000))
        << "no se mostró el resultado de la marcación";
    asentar();
    capturar(QStringLiteral("registro-exitoso"));
}

// "Opciones avanzadas" once an administrator is stored.
TEST_F(Ventana, VerificacionDeAdministrador) {
    instalacion->insertarEmpleado(1, QStringLiteral("ANA"), QStringLiteral("ROJAS"), std::nullopt, true);
    abrirTerminal();
    capturarDialogo(dialogos, QStringLiteral("verificacion-admin"), rechazar, [](QWidget* w) {
        auto* d = qobject_cast<DialogoCodigoClave*>(w);
        if (!d) return rechazar(w);
        QApplication::setActiveWindow(d);
        d->campoCodigo()->setText(QStringLiteral("1"));
        d->campoClave()->setFocus(Qt::TabFocusReason);
    });
    ASSERT_TRUE(pulsarEnPantalla("buttonAdmin"));
    ASSERT_TRUE(dialogos.esperar(20000));
}

// The administration menus and the screens behind "Conexión servidor" and "Configuración", each
// reached by its button from the clocking screen ("Opciones avanzadas" opens the menu at once
// while no administrator is stored).
TEST_F(Ventana, MenusYConfiguracion) {
    abrirTerminal();
    ASSERT_TRUE(abrirYCapturar("buttonAdmin", QStringLiteral("M"), QStringLiteral("menu")));
    ASSERT_TRUE(
        abrirYCapturar("gestionUsuarios", QStringLiteral("GE"), QStringLiteral("menu-gestion-empleados")));
    ASSERT_TRUE(abrirYCapturar("volver", QStringLiteral("M")));
    ASSERT_TRUE(abrirYCapturar("registrosAsistencia", QStringLiteral("RA"),
                               QStringLiteral("menu-registros-asistencia")));
    ASSERT_TRUE(abrirYCapturar("volver", QStringLiteral("M")));
    ASSERT_TRUE(
        abrirYCapturar("conexionServidor", QStringLiteral("CS"), QStringLiteral("conexion-servidor")));
    ASSERT_TRUE(abrirYCapturar("volver", QStringLiteral("M")));
    ASSERT_TRUE(abrirYCapturar("configuracion", QStringLiteral("CO"), QStringLiteral("menu-configuracion")));
    ASSERT_TRUE(
        abrirYCapturar("fichajeDuplicado", QStringLiteral("FD"), QStringLiteral("fichaje-duplicado")));
    ASSERT_TRUE(abrirYCapturar("cancelar", QStringLiteral("CO")));
    ASSERT_TRUE(abrirYCapturar("adms", QStringLiteral("ADMS"), QStringLiteral("configuracion-servidor")));
    ASSERT_TRUE(abrirYCapturar("cancelar", QStringLiteral("CO")));
    ASSERT_TRUE(abrirYCapturar("modoOffline", QStringLiteral("MO"), QStringLiteral("modo-sin-conexion")));
}

TEST_F(Ventana, RegistrosGuardados) {
    auto ana = instalacion->insertarEmpleado(3, QStringLiteral("ANA MARÍA"), QStringLiteral("SOTO PÉREZ"),
                                             QStringLiteral("11.111.111-1"));
    auto luis = instalacion->insertarEmpleado(12, QStringLiteral("LUIS"), QStringLiteral("ROJAS"),
                                              QStringLiteral("12.345.678-5"));
    const QDate dia = ahora().date();
    instalacion->insertarRegistro(ana, QDateTime(dia, QTime(8, 2, 11)), std::nullopt, 0, false);
    instalacion->insertarRegistro(luis, QDateTime(dia, QTime(8, 15, 40)), std::nullopt, 0, false);
    instalacion->insertarRegistro(ana, QDateTime(dia, QTime(13, 1, 5)), std::nullopt, 2, false);
    instalacion->insertarRegistro(ana, QDateTime(dia, QTime(13, 58, 30)), std::nullopt, 3, false);
    abrirTerminal();
    app->setSecuenciaVistas(
        {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("RA"), QStringLiteral("RG")});
    app->showRegistrosGuardados();
    auto* tabla = app->getPantallaCentral()->findChild<QTableView*>(QStringLiteral("registrosTable"));
    ASSERT_NE(tabla, nullptr);
    asentar();
    capturar(QStringLiteral("registros-guardados"));
    tabla->sortByColumn(tabla->model()->columnCount() - 1, Qt::AscendingOrder);
    asentar();
    capturar(QStringLiteral("registros-guardados-ordenados"));
}

// ---- New employee: step 1 with its fields and dialogs, step 2, extra fingerprints ----

class Asistente : public AsistentePrueba {
protected:
    void TearDown() override {
        AsistentePrueba::TearDown();
        VariablesSesion::getInstance().setOffline(false);
    }
    // The window under the running header with the given history; the case opens its screen.
    void abrirEnMarcha(const QStringList& historial) {
        abrirApp(historial);
        ponerEnMarcha(*app, ahora());
    }
    template <class T = QLineEdit>
    T* control(QWidget* pantalla, const char* nombre) {
        T* w = pantalla->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
};

TEST_F(Asistente, Paso1CamposYDialogos) {
    abrirEnMarcha({"L", "M", "GE", "NE_GE"});
    app->showNuevoEmpleadoGEOverviewController();
    QWidget* p = app->getPantallaCentral();
    ASSERT_NE(p, nullptr);
    asentar();
    capturar(QStringLiteral("paso1"));

    control<QComboBox>(p, "usoClave")->setCurrentText(QStringLiteral("Permitido"));
    QLineEdit* clave = control(p, "contrasenia");
    QLineEdit* clave2 = control(p, "contrasenia2");
    enfocar(clave);
    QTest::keyClicks(clave, QStringLiteral("1234"));
    asentar();
    capturar(QStringLiteral("paso1-clave-enfocada"));
    QTest::keyClicks(clave, QStringLiteral("56789"));
    enfocar(clave2);
    QTest::keyClicks(clave2, QStringLiteral("1234"));
    enfocar(control(p, "codEmpleado"));
    asentar();
    capturar(QStringLiteral("paso1-clave-larga"));

    // "Información faltante": no password and no fingerprint.
    control<QComboBox>(p, "usoClave")->setCurrentText(QStringLiteral("No permitido"));
    capturarDialogo(dialogos, QStringLiteral("informacion-faltante"),
                    [](QWidget* d) { pulsarTexto(d, QStringLiteral("Aceptar")); });
    control<QPushButton>(p, "continuar")->click();
    ASSERT_TRUE(dialogos.esperar());

    // The waiting dialog, then its text after the first press.
    dialogos.alAparecer([this](QWidget* d) {
        QPointer<QWidget> dialogo = d;
        auto reloj = std::make_shared<QElapsedTimer>();
        reloj->start();
        dialogos.pasos()
            .cuando([reloj] { return reloj->elapsed() >= kAsentarMs; }, QStringLiteral("pausa"))
            .hacer([] { capturar(QStringLiteral("esperando-huellas")); });
        pulsarEnPasos("ana");
        dialogos.pasos()
            .cuando(
                [dialogo] {
                    auto* caja = qobject_cast<QMessageBox*>(dialogo.data());
                    return caja && caja->informativeText().startsWith(QStringLiteral("Presione 2"));
                },
                QStringLiteral("el texto de la segunda pulsación"))
            .hacer([reloj] { reloj->restart(); })
            .cuando([reloj] { return reloj->elapsed() >= kAsentarMs; }, QStringLiteral("pausa"))
            .hacer([dialogo] {
                capturar(QStringLiteral("esperando-huellas-2"));
                if (dialogo) pulsarTexto(dialogo, QStringLiteral("Cancelar"));
            });
    });
    control<QPushButton>(p, "ingresarHuella")->click();
    ASSERT_TRUE(dialogos.esperar(20000));
}

TEST_F(Asistente, Paso2RutInvalido) {
    abrirEnMarcha({"L", "M", "GE", "NE_GE", "RE_GE"});
    auto e = std::make_shared<Empleado>();
    e->setCodigo(5);
    e->setUsaClave(false);
    app->showRegistrarEmpleadoGEOverviewController(e, {});
    QWidget* p = app->getPantallaCentral();
    ASSERT_NE(p, nullptr);
    QLineEdit* rut = control(p, "rut");
    enfocar(rut);
    QTest::keyClicks(rut, QStringLiteral("12345-6"));
    QTest::keyClick(rut, Qt::Key_Tab);
    asentar();
    capturar(QStringLiteral("paso2-rut-invalido"));
}

TEST_F(Asistente, RegistroDeHuellas) {
    abrirEnMarcha({"L", "M", "GE", "ER", "RH"});
    auto e = instalacion->insertarEmpleado(41, QStringLiteral("MARTA"), QStringLiteral("FUENTES LAGOS"));
    e->setCantidadHuellas(0);
    app->showRegistrarHuellasOverviewController(e);
    asentar();
    capturar(QStringLiteral("registro-huellas"));
}

// ---- The employee table and its personal-data dialog ----

TEST_F(Asistente, EmpleadosYDialogoDeInformacionPersonal) {
    // In code order the fingerprint counts are 1, 3, 2: sorted by them the rows change places.
    const struct {
        int32_t codigo;
        const char* nombres;
        const char* apellidos;
        const char* rut;
        int huellas;
    } empleados[] = {{3, "ANA MARÍA", "SOTO PÉREZ", "11.111.111-1", 1},
                     {12, "LUIS", "ROJAS", "12.345.678-5", 3},
                     {20, "MARTA", "FUENTES LAGOS", "9.876.543-3", 2}};
    for (const auto& d : empleados) {
        auto e = instalacion->insertarEmpleado(d.codigo, QString::fromUtf8(d.nombres),
                                               QString::fromUtf8(d.apellidos), QString::fromUtf8(d.rut));
        for (int n = 0; n < d.huellas; ++n) instalacion->insertarHuella(e, n);
    }
    abrirEnMarcha({"L", "M", "GE", "ER"});
    app->showEmpleadosRegistradosOverviewController();
    auto* pantalla = qobject_cast<EmpleadosRegistradosOverviewController*>(app->getPantallaCentral());
    ASSERT_NE(pantalla, nullptr);
    asentar();
    capturar(QStringLiteral("empleados"));
    QTableView* tabla = pantalla->getTabla();
    tabla->sortByColumn(EmpleadosTableModel::kHuellas, Qt::DescendingOrder);
    asentar();
    capturar(QStringLiteral("empleados-ordenados"));

    const QRect casilla = tabla->visualRect(tabla->model()->index(1, EmpleadosTableModel::kCheck));
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, casilla.center());
    capturarDialogo(dialogos, QStringLiteral("informacion-personal"), rechazar, [](QWidget* w) {
        auto* dialogo = qobject_cast<DialogoInformacionPersonal*>(w);
        if (!dialogo) return rechazar(w);
        QApplication::setActiveWindow(dialogo);
        dialogo->getUsoClave()->setCurrentText(QStringLiteral("Permitido"));
        dialogo->getCampoNombres()->clear();
        DialogoInformacionPersonal::marcar(dialogo->getCampoNombres(), true);
        dialogo->getCampoClave()->setFocus(Qt::TabFocusReason);
        dialogo->getCampoClave()->setText(QStringLiteral("1234"));
    });
    pantalla->findChild<QPushButton*>(QStringLiteral("editarInformacion"))->click();
    ASSERT_TRUE(dialogos.esperar(20000));
}

// ---- The automatic record-type tables and their edit dialog ----

class EstadoAutomatico : public PantallaConfiguracionPrueba {
protected:
    void TearDown() override {
        PantallaConfiguracionPrueba::TearDown();
        VariablesSesion::getInstance().setOffline(false);
    }
};

TEST_F(EstadoAutomatico, TablasYDialogoDePeriodos) {
    ponerEnMarcha(*app, QDateTime(QDate(2024, 1, 10), QTime(10, 0, 0)));
    auto* pantalla = abrir<EstadoMarcacionAutomaticoOverviewController>(QStringLiteral("EA"),
                                                                        &MainApp::showEstadoAutomatico);
    ASSERT_NE(pantalla, nullptr);
    asentar();
    capturar(QStringLiteral("estado-automatico"));

    QTableView* t = pantalla->findChild<QTableView*>(QStringLiteral("entradaTable"));
    ASSERT_NE(t, nullptr);
    capturarDialogo(dialogos, QStringLiteral("dialogo-periodos"), rechazar, [](QWidget* w) {
        auto* dialogo = qobject_cast<DialogoPeriodos*>(w);
        if (!dialogo) return rechazar(w);
        QApplication::setActiveWindow(dialogo);
        dialogo->hora(0)->setText(QStringLiteral("08"));
        dialogo->minuto(0)->setText(QStringLiteral("30"));
        dialogo->hora(1)->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloError));
        dialogo->minuto(1)->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloError));
        dialogo->minuto(0)->setFocus(Qt::TabFocusReason);
    });
    const QRect r = t->visualRect(t->model()->index(0, EstadoAutomaticoTableModel::ColPeriodo1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(dialogos.esperar(20000));
}

}  // namespace
