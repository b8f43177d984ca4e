// The clocking screen's lower roads: clocking by code and password, and the administrator's
// way into the menu by fingerprint or by code and password.
#include "MainAppEspia.h"
#include "MarcacionPrueba.h"
#include "TextoVisible.h"

#include <algorithm>
#include <condition_variable>
#include <set>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "IconoFuente.h"
#include "bean/EmpleadoDAO.h"

namespace {

// The application object without its start-up connection: these tests show the screens.
class AppPrueba : public MainAppEspia {
public:
    void showConexionServidorOverview() override {}
};

class Clave : public MarcacionPrueba {
protected:
    void TearDown() override {
        pantalla.reset();
        app.reset();
        MarcacionPrueba::TearDown();
    }

    AppPrueba& iniciarApp() {
        app = std::make_unique<AppPrueba>();
        app->start();
        app->llamadas.clear();
        return *app;
    }

    // Opens the dialog the way its button does and waits for it.
    DialogoCodigoClave* abrir(void (LoginOverviewController::*handler)()) {
        (pantalla.get()->*handler)();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pantalla->getDialogoActual() && pantalla->getDialogoActual()->isVisible(); }, 2000));
        return pantalla->getDialogoActual();
    }
    static void escribir(DialogoCodigoClave* d, const QString& codigo, const QString& clave) {
        d->campoCodigo()->clear();
        d->campoClave()->clear();
        QTest::keyClicks(d->campoCodigo(), codigo);
        QTest::keyClicks(d->campoClave(), clave);
    }
    static QPushButton* cancelar(DialogoCodigoClave* d) {
        return d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    }
    // Presses "Aceptar", expects the check's error alert, closes it with its Close button and
    // returns its message.
    QString rechazo(DialogoCodigoClave* d) {
        QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
        QMessageBox* caja = alertaVisible(QStringLiteral("Error"));
        if (!caja) return QStringLiteral("<sin alerta>");
        EXPECT_TRUE(caja->informativeText().isEmpty()) << "no header: the message is the content";
        EXPECT_EQ(caja->icon(), QMessageBox::Critical);
        const QString mensaje = caja->text();
        QAbstractButton* cerrar = caja->button(QMessageBox::Close);
        EXPECT_NE(cerrar, nullptr);
        if (cerrar) cerrar->click();
        QCoreApplication::processEvents();
        return mensaje;
    }

    std::unique_ptr<AppPrueba> app;
};

const QString kNoRegistrado =
    QStringLiteral("El código y contraseña ingresados no corresponden a los de un empleado registrado");
const QString kClaveIncorrecta = QStringLiteral("La contraseña ingresada es incorrecta");
const QString kNoAdministrador = QStringLiteral("El código de empleado ingresado no corresponde al de un administrador");

TEST_F(Clave, LosRechazosDejanElDialogoAbiertoYNoGuardanNada) {
    auto conClave = instalacion->insertarEmpleado(7);
    guardarClave(conClave, QStringLiteral("1234"));
    instalacion->insertarEmpleado(8);  // without a password
    crearPantallaConectada();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Marcación de usuario"));
    EXPECT_FALSE(d->windowIcon().isNull());
    EXPECT_FALSE(fs->isEstado_identificando()) << "no finger is identified while the dialog is open";
    EXPECT_TRUE(pantalla->isAlertaClaveAbierta());

    struct Caso {
        const char* codigo;
        const char* clave;
        const QString& mensaje;
    };
    for (const Caso& c : {Caso{"123456789", "1234", kNoRegistrado}, Caso{"99", "1234", kNoRegistrado},
                          Caso{"007", "1234", kClaveIncorrecta}, Caso{"7", "4321", kClaveIncorrecta},
                          Caso{"8", "", kClaveIncorrecta}}) {
        escribir(d, QString::fromLatin1(c.codigo), QString::fromLatin1(c.clave));
        EXPECT_EQ(rechazo(d), c.mensaje) << c.codigo;
        EXPECT_TRUE(d->isVisible()) << c.codigo;
        EXPECT_EQ(d->campoCodigo()->text(), QString::fromLatin1(c.codigo)) << "what was typed stays";
    }
    EXPECT_TRUE(registros().isEmpty());

    QTest::mouseClick(cancelar(d), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pantalla->getDialogoActual(); }, 2000));
    EXPECT_TRUE(fs->isEstado_identificando()) << "cancel brings identification back at once";
    EXPECT_FALSE(pantalla->isAlertaClaveAbierta());
}

TEST_F(Clave, MarcacionAceptadaGuardaMuestraEnviaYReanuda) {
    // The result stays long enough to be looked at on a busy machine.
    auto t = tiemposCortos();
    t.resultadoMs = 3000;
    LoginOverviewController::fijarTiempos(t);
    auto e = instalacion->insertarEmpleado(7, QStringLiteral("Luis"), QStringLiteral("Soto"));
    guardarClave(e, QStringLiteral("1234"));
    LoginOverviewController& p = crearPantallaConectada();
    p.handleSalidaExtra();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    escribir(d, QStringLiteral("7"), QStringLiteral("1234"));
    QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.getDialogoActual(); }, 2000));
    EXPECT_EQ(resultado(), QStringLiteral("Registro exitoso: Luis Soto|Salida extraordinaria - 10-01-2024 10:00:00"))
        << "the lines are filled at once";
    ASSERT_EQ(registros().size(), 1);
    const auto r = registros().at(0);
    EXPECT_EQ(r->getTipo(), 2) << "the type in force when the dialog opened";
    EXPECT_EQ(r->getStamp(), ahora().toMSecsSinceEpoch() / 1000);
    EXPECT_FALSE(p.isTipoManual());
    EXPECT_TRUE(p.isResultadoClaveMostrado());
    EXPECT_FALSE(fs->isEstado_identificando());

    ASSERT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(servidor.peticiones().at(0).texto().startsWith(QLatin1String("7\t2024-01-10 10:00:00\t2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultado() == QLatin1String("|"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 2000));
    EXPECT_FALSE(p.isResultadoClaveMostrado());
    EXPECT_FALSE(p.isAlertaClaveAbierta());
    EXPECT_FALSE(registros().at(0)->isPendiente());
}

// The pause after a password clocking runs from the clocking, not from the end of its upload: a
// server that keeps the upload waiting does not swallow the next finger.
TEST_F(Clave, ConElServidorCalladoUnaHuellaTrasLaMarcacionPorClaveSeGuarda) {
    instalacion->limitarPeticiones(60000);
    // Only the first upload (the password clocking's) is held; it is let go at the end.
    servidor.encolar(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"),
                     RespuestaGuion::ok().conDemora(std::chrono::seconds(30)));
    auto luis = instalacion->insertarEmpleado(7, QStringLiteral("Luis"), QStringLiteral("Soto"));
    guardarClave(luis, QStringLiteral("1234"));
    empleadoConHuella(8, "ana");
    LoginOverviewController& p = crearPantallaConectada();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    escribir(d, QStringLiteral("7"), QStringLiteral("1234"));
    QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.getDialogoActual(); }, 2000));
    ASSERT_TRUE(servidor.esperarPeticiones(1, std::chrono::milliseconds(5000)));

    ASSERT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 10000))
        << "identification did not come back while the server held the upload";
    ASSERT_TRUE(registros().at(0)->isPendiente()) << "the server was to hold the upload all along";
    pulsar("ana");
    ASSERT_TRUE(QTest::qWaitFor([&] { return registros().size() == 2; }, 10000)) << "the press was swallowed";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return resultado().startsWith(QLatin1String("Registro exitoso: Ana Rojas")); }, 5000))
        << resultado().toStdString();
    QList<int32_t> codigos;
    for (const auto& r : registros()) codigos << r->getEmpleado()->getCodigo();
    std::sort(codigos.begin(), codigos.end());
    EXPECT_EQ(codigos, (QList<int32_t>{7, 8}));

    servidor.soltarDemoras();
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            const auto lista = registros();
            return std::none_of(lista.begin(), lista.end(), [](const auto& r) { return r->isPendiente(); });
        },
        10000));
}

// The password clocking's display runs its course while the administrator dialog, or a new
// password dialog, is on view: when it ends it must not switch employee identification on
// under that dialog, nor take away the mark of a dialog it did not open.
class ClaveDuranteElResultado : public Clave {
protected:
    void SetUp() override {
        Clave::SetUp();
        // Long enough for the next dialog to open while the result lines are still shown.
        LoginOverviewController::Tiempos t = tiemposCortos();
        t.resultadoMs = 2000;
        LoginOverviewController::fijarTiempos(t);
    }
    // A password clocking of employee 7 accepted; its result lines are on view.
    void marcarConClave(LoginOverviewController& p) {
        DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
        ASSERT_NE(d, nullptr);
        escribir(d, QStringLiteral("7"), QStringLiteral("1234"));
        QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.getDialogoActual(); }, 2000));
        ASSERT_TRUE(p.isResultadoClaveMostrado());
    }
    bool esperarFinDelResultado(LoginOverviewController& p) {
        return QTest::qWaitFor([&] { return !p.isResultadoClaveMostrado(); }, 10000);
    }
};

TEST_F(ClaveDuranteElResultado,
       LaHuellaDelAdministradorAbreElMenuAunqueElResultadoTermineConElDialogoAbierto) {
    AppPrueba& a = iniciarApp();
    empleadoConHuella(9, "jefa", true);
    guardarClave(instalacion->insertarEmpleado(7), QStringLiteral("1234"));
    LoginOverviewController& p = crearPantallaConectada(&a);
    marcarConClave(p);
    ASSERT_EQ(registros().size(), 1);

    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleOpcionesAvanzadas);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(p.isResultadoClaveMostrado()) << "the dialog opened while the result was on view";
    ASSERT_TRUE(esperarFinDelResultado(p));
    EXPECT_FALSE(fs->isEstado_identificando()) << "the administrator dialog still waits for a finger";
    EXPECT_TRUE(fs->isEstado_identificando_admin());

    pulsar("jefa");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return a.llamadas.contains(QStringLiteral("showMenuOverview")); }, 5000));
    EXPECT_EQ(a.getSecuenciaVistas(), (QStringList{QStringLiteral("L"), QStringLiteral("M")}));
    EXPECT_EQ(registros().size(), 1) << "the administrator's finger is no clocking";
}

TEST_F(ClaveDuranteElResultado, UnNuevoDialogoDeClaveSigueSinIdentificarCuandoTerminaElResultadoAnterior) {
    guardarClave(instalacion->insertarEmpleado(7), QStringLiteral("1234"));
    LoginOverviewController& p = crearPantallaConectada();
    marcarConClave(p);

    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(p.isResultadoClaveMostrado());
    ASSERT_TRUE(esperarFinDelResultado(p));
    EXPECT_TRUE(p.isAlertaClaveAbierta()) << "the mark belongs to the dialog on view";
    EXPECT_FALSE(fs->isEstado_identificando());

    QTest::mouseClick(cancelar(d), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.getDialogoActual(); }, 2000));
    EXPECT_FALSE(p.isAlertaClaveAbierta());
    EXPECT_TRUE(fs->isEstado_identificando());
}

// The result pauses of the screen, each held until the test lets it go (at most 30 s, so that
// a failed test leaves no pause behind for long).
class PausasRetenidas {
public:
    std::function<bool(std::chrono::milliseconds)> pausa() {
        return [e = estado_](std::chrono::milliseconds) { return e->pausar(); };
    }
    int comenzadas() const {
        std::lock_guard lock(estado_->m);
        return estado_->comenzadas;
    }
    // The n-th pause begun (from 1) ends.
    void soltar(int n) {
        {
            std::lock_guard lock(estado_->m);
            estado_->sueltas.insert(n);
        }
        estado_->cv.notify_all();
    }
    void soltarTodas() {
        {
            std::lock_guard lock(estado_->m);
            estado_->todas = true;
        }
        estado_->cv.notify_all();
    }

private:
    struct Estado {
        bool pausar() {
            std::unique_lock lock(m);
            const int n = ++comenzadas;
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return todas || sueltas.count(n) > 0; });
            return true;
        }
        mutable std::mutex m;
        std::condition_variable cv;
        int comenzadas = 0;
        std::set<int> sueltas;
        bool todas = false;
    };
    std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

enum class Via { Huella, Clave };

// Clockings of two people, each with a password and a finger, on a screen whose result pauses
// the test holds.
class DosPersonas : public Clave {
protected:
    void TearDown() override {
        pausas.soltarTodas();
        if (retencion) retencion->soltar();
        Clave::TearDown();
    }

    struct Persona {
        const char* nombre;
        const char* codigo;
        const char* clave;
        const char* dedo;
    };
    static constexpr Persona ana{"Ana Rojas", "7", "1111", "ana"};
    static constexpr Persona beto{"Beto Paz", "8", "2222", "beto"};

    void alta(const Persona& p) {
        const QStringList partes = QString::fromLatin1(p.nombre).split(u' ');
        auto e =
            instalacion->insertarEmpleado(QString::fromLatin1(p.codigo).toInt(), partes.at(0), partes.at(1));
        guardarClave(e, QString::fromLatin1(p.clave));
        instalacion->insertarHuella(e, 0, inscribir(p.dedo));
    }

    // The screen, connected, with its result pauses held; with `conRetencion` its reader can
    // also be held inside a light pattern.
    void crearPantallaRetenida(bool conRetencion = false) {
        if (conRetencion) {
            retencion = std::make_unique<LectorPrueba::RetencionPausa>();
            fs->FreeSensor();
            fs = std::make_unique<FS>(retencion->opciones(spool));
            retencion->vigilar(fs.get());
        }
        LoginOverviewController::Colaboradores col;
        col.fs = fs.get();
        col.pausaResultado = pausas.pausa();
        pantalla = std::make_unique<LoginOverviewController>(col);
        pantalla->show();
        ASSERT_EQ(pantalla->iniciarVerificacion(), 0);
    }

    static QString resultadoDe(const Persona& p) {
        return QStringLiteral("Registro exitoso: ") + QString::fromLatin1(p.nombre) +
               QStringLiteral("|Entrada - 10-01-2024 10:00:00");
    }

    // Accepts `p`'s password clocking in the dialog.
    void aceptarClave(const Persona& p) {
        DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
        ASSERT_NE(d, nullptr);
        escribir(d, QString::fromLatin1(p.codigo), QString::fromLatin1(p.clave));
        QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pantalla->getDialogoActual(); }, 2000));
    }

    void marcar(Via via, const Persona& p) {
        if (via == Via::Clave) {
            ASSERT_NO_FATAL_FAILURE(aceptarClave(p));
        } else {
            ASSERT_TRUE(fs->isEstado_identificando());
            pulsar(p.dedo);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return resultado() == resultadoDe(p); }, 5000))
            << p.nombre << ": " << resultado().toStdString();
    }

    // Presses `dedo` and waits until the reader has done with the press, whatever it did with it.
    void pulsarYAtender(const std::string& dedo) {
        const uint64_t antes = fs->getCapturasAtendidas();
        pulsar(dedo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs->getCapturasAtendidas() > antes; }, 5000))
            << "the reader did not deal with the press of " << dedo;
    }

    PausasRetenidas pausas;
    std::unique_ptr<LectorPrueba::RetencionPausa> retencion;
};

// A clocking taken while an earlier one's result is still on view: the display and the pause
// are the later one's, whatever the earlier one's pause does when it ends. Only a password
// clocking can be taken then, since no finger is identified during a pause.
class SucesionDeMarcaciones : public DosPersonas, public ::testing::WithParamInterface<Via> {};

TEST_P(SucesionDeMarcaciones, LaPausaDeUnaMarcacionAnteriorNoAcortaLaSiguiente) {
    alta(ana);
    alta(beto);
    ASSERT_NO_FATAL_FAILURE(crearPantallaRetenida());

    marcar(GetParam(), ana);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pausas.comenzadas() == 1; }, 5000))
        << "the first pause did not begin";
    marcar(Via::Clave, beto);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pausas.comenzadas() == 2; }, 5000))
        << "the second pause did not begin";
    ASSERT_FALSE(fs->isEstado_identificando());

    // The first pause ends; its thread, and the uploads, run to their end.
    pausas.soltar(1);
    ASSERT_TRUE(QTest::qWaitFor([] { return HiloFondo::activos() == 1; }, 10000))
        << "only the second clocking's pause should be left running";
    QCoreApplication::processEvents();
    EXPECT_EQ(resultado(), resultadoDe(beto)) << "the earlier pause ended the later display";
    EXPECT_FALSE(fs->isEstado_identificando()) << "the earlier pause gave the reader back before its time";
    EXPECT_TRUE(pantalla->isResultadoClaveMostrado());

    pausas.soltar(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultado() == QLatin1String("|"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 5000));
    EXPECT_FALSE(pantalla->isResultadoClaveMostrado());
    EXPECT_EQ(registros().size(), 2);
}

// A password dialog opened and given up inside a clocking's pause leaves the pause as it was:
// a finger pressed before the pause ends is no clocking.
TEST_P(SucesionDeMarcaciones, CancelarElDialogoDeClaveDentroDeLaPausaNoLaTermina) {
    alta(ana);
    alta(beto);
    ASSERT_NO_FATAL_FAILURE(crearPantallaRetenida());

    marcar(GetParam(), ana);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pausas.comenzadas() == 1; }, 5000)) << "the pause did not begin";
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(cancelar(d), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pantalla->getDialogoActual(); }, 2000));
    EXPECT_FALSE(fs->isEstado_identificando()) << "cancelling the dialog ended the pause";

    ASSERT_NO_FATAL_FAILURE(pulsarYAtender(beto.dedo));
    QCoreApplication::processEvents();
    EXPECT_EQ(registros().size(), 1) << "a finger inside the pause was clocked";
    EXPECT_EQ(resultado(), resultadoDe(ana));

    // Once the pause has ended, the same finger clocks.
    pausas.soltar(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 5000));
    marcar(Via::Huella, beto);
    EXPECT_EQ(registros().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(PrimeraMarcacion, SucesionDeMarcaciones, ::testing::Values(Via::Huella, Via::Clave),
                         [](const auto& info) {
                             return std::string(info.param == Via::Huella ? "huella" : "clave");
                         });

// A password clocking accepted while the reader plays a finger's light pattern (the pattern of
// the press, or the one after the finger has been identified) is the later clocking: its lines
// stay for its whole pause and the finger's, ready later, never replace them. Both are saved.
struct CasoClaveDuranteElPatron {
    const char* nombre;
    int32_t pausa;  // the pause of the pattern the reader is held in
};

class ClaveDuranteElPatron : public DosPersonas,
                             public ::testing::WithParamInterface<CasoClaveDuranteElPatron> {};

TEST_P(ClaveDuranteElPatron, LaMarcacionPorClaveConservaSusLineasHastaElFinDeSuPausa) {
    alta(ana);
    alta(beto);
    ASSERT_NO_FATAL_FAILURE(crearPantallaRetenida(true));

    retencion->retener(GetParam().pausa);
    const uint64_t atendidas = fs->getCapturasAtendidas();
    pulsar(ana.dedo);
    ASSERT_TRUE(retencion->esperarRetenido(std::chrono::seconds(10)))
        << "the reader did not play the pattern";
    ASSERT_NO_FATAL_FAILURE(aceptarClave(beto));
    ASSERT_EQ(resultado(), resultadoDe(beto));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pausas.comenzadas() == 1; }, 5000)) << "its pause did not begin";

    retencion->soltar();
    // Once the reader has done with the finger, whatever it asked the GUI thread for is queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs->getCapturasAtendidas() > atendidas; }, 5000))
        << "the reader did not finish with the finger";
    QCoreApplication::processEvents();
    EXPECT_EQ(registros().size(), 2) << "the finger's clocking is saved too";
    EXPECT_EQ(resultado(), resultadoDe(beto)) << "the finger's lines replaced the later clocking's";
    EXPECT_FALSE(fs->isEstado_identificando());

    pausas.soltar(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultado() == QLatin1String("|"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Patrones, ClaveDuranteElPatron,
                         ::testing::Values(CasoClaveDuranteElPatron{"de_la_pulsacion", 200},
                                           CasoClaveDuranteElPatron{"de_la_huella_identificada", 150}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// An alert of a clocking (a finger not identified, a duplicate) asked for just before the
// administrator dialog or a password dialog is opened (the button pressed before the alert has
// shown) closes while that dialog is open: identification stays off under the dialog, so the
// administrator's finger opens the menu and a finger given in the password dialog is no
// clocking.
struct CasoAlertaBajoDialogo {
    const char* nombre;
    const char* dedo;    // the finger that gets the alert
    bool duplicado;      // its employee clocked a minute ago
    int32_t pausa;       // the reader is held here while the button is pressed
    const char* alerta;  // the alert's title
    bool administrador;  // "Opciones avanzadas", else "Marcación con contraseña"
};

class AlertaBajoDialogo : public DosPersonas, public ::testing::WithParamInterface<CasoAlertaBajoDialogo> {};

TEST_P(AlertaBajoDialogo, AlCerrarseNoVuelveAIdentificarBajoElDialogo) {
    const CasoAlertaBajoDialogo& c = GetParam();
    AppPrueba& a = iniciarApp();
    empleadoConHuella(9, "jefa", true);
    alta(ana);
    alta(beto);
    if (c.duplicado)
        instalacion->insertarRegistro(EmpleadoDAO().obtenerEmpleadoPorCodigo(7), ahora().addSecs(-60));
    const int antes = registros().size();
    ASSERT_NO_FATAL_FAILURE(crearPantallaRetenida(true));
    pantalla->setMainApp(&a);

    retencion->retener(c.pausa);
    pulsar(c.dedo);
    // The GUI thread runs nothing meanwhile: the button is pressed before the alert has shown.
    ASSERT_TRUE(retencion->esperarRetenido(std::chrono::seconds(10)))
        << "the reader did not play the pattern";
    pantalla->findChild<QPushButton*>(QString::fromLatin1(c.administrador ? "buttonAdmin" : "buttonClave"))
        ->click();
    retencion->soltar();

    const QString titulo = QString::fromUtf8(c.alerta);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertaVisible(titulo) != nullptr; }, 5000)) << c.alerta;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pantalla->getDialogoActual() && pantalla->getDialogoActual()->isVisible(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertaVisible(titulo); }, 5000))
        << "the alert did not close by itself";
    EXPECT_FALSE(fs->isEstado_identificando())
        << "the alert's closing turned identification on under the dialog";

    if (c.administrador) {
        EXPECT_TRUE(fs->isEstado_identificando_admin());
        pulsar("jefa");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return a.llamadas.contains(QStringLiteral("showMenuOverview")); }, 5000))
            << "the administrator's finger did not open the menu";
    } else {
        ASSERT_NO_FATAL_FAILURE(pulsarYAtender(beto.dedo));
        EXPECT_TRUE(pantalla->getDialogoActual()) << "the dialog is still open";
    }
    EXPECT_EQ(registros().size(), antes) << "a finger given under the dialog was clocked";
}

INSTANTIATE_TEST_SUITE_P(Alertas, AlertaBajoDialogo,
                         ::testing::Values(CasoAlertaBajoDialogo{"no_identificada_y_administrador",
                                                                 "desconocido", false, 180,
                                                                 "Error de verificación", true},
                                           CasoAlertaBajoDialogo{"no_identificada_y_clave", "desconocido",
                                                                 false, 180, "Error de verificación", false},
                                           CasoAlertaBajoDialogo{"duplicada_y_administrador", "ana", true,
                                                                 150, "Estado de verificación", true},
                                           CasoAlertaBajoDialogo{"duplicada_y_clave", "ana", true, 150,
                                                                 "Estado de verificación", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A name the server stored with markup in it is shown as the text it is, on the result lines
// and in the duplicate alert that names the employee.
TEST_F(Clave, UnNombreConMarcasSeMuestraTalCual) {
    const QString nombres = QStringLiteral("<img src=\"huellas/ultimaHuella.bmp\">");
    const QString apellidos = QStringLiteral("<h1><font color=red>Soto</font></h1>");
    guardarClave(instalacion->insertarEmpleado(7, nombres, apellidos), QStringLiteral("1234"));
    LoginOverviewController& p = crearPantallaConectada();
    for (int vez = 0; vez < 2; ++vez) {
        DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
        ASSERT_NE(d, nullptr);
        escribir(d, QStringLiteral("7"), QStringLiteral("1234"));
        QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.getDialogoActual(); }, 2000));
        if (vez == 0) {
            EXPECT_EQ(texto("verSuccNombre"), nombres + u' ' + apellidos);
            for (const char* nombre : {"regSucc", "verSuccNombre", "verSuccTipo", "verSuccHora"}) {
                EXPECT_EQ(p.findChild<QLabel*>(QString::fromLatin1(nombre))->textFormat(), Qt::PlainText)
                    << nombre;
            }
        }
    }
    // The second clocking within ten minutes is a duplicate; its alert names the employee.
    QMessageBox* caja = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (caja = alertaVisible(QStringLiteral("Estado de verificación"))); }, 2000));
    auto* contenido = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(contenido, nullptr);
    EXPECT_TRUE(contenido->text().contains(nombres + u' ' + apellidos));
    EXPECT_EQ(contenido->textFormat(), Qt::PlainText);
}

// The result lines show a name as long as the forms take it whole, wrapped beside "Registro
// exitoso: " when one line cannot hold it; a short name stays on one line.
TEST_F(Clave, ElNombreMasLargoSeMuestraEnteroEnElResultado) {
    ASSERT_EQ(TextoVisible::kNombresLargos.size(), 40);
    ASSERT_EQ(TextoVisible::kApellidosLargos.size(), 40);
    auto t = tiemposCortos();
    t.resultadoMs = 20000;  // the lines stay while they are looked at
    LoginOverviewController::fijarTiempos(t);
    guardarClave(
        instalacion->insertarEmpleado(7, TextoVisible::kNombresLargos, TextoVisible::kApellidosLargos),
        QStringLiteral("1234"));
    guardarClave(instalacion->insertarEmpleado(8, QStringLiteral("LUIS"), QStringLiteral("SOTO")),
                 QStringLiteral("5678"));
    LoginOverviewController& p = crearPantallaConectada();
    // As wide as the program's window gives it, which does not grow.
    p.setFixedWidth(820);
    auto* nombre = p.findChild<QLabel*>(QStringLiteral("verSuccNombre"));
    ASSERT_NE(nombre, nullptr);
    for (const auto& [codigo, clave] : {std::pair{"7", "1234"}, std::pair{"8", "5678"}}) {
        SCOPED_TRACE(codigo);
        DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
        ASSERT_NE(d, nullptr);
        escribir(d, QString::fromLatin1(codigo), QString::fromLatin1(clave));
        QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.getDialogoActual(); }, 2000));
        // The screen lays itself out again for the new lines.
        EXPECT_TRUE(TextoVisible::esperarEtiquetaEntera(nombre));
        for (const char* n : {"regSucc", "verSuccNombre", "verSuccTipo", "verSuccHora"})
            EXPECT_TRUE(TextoVisible::etiquetaEntera(p.findChild<QLabel*>(QString::fromLatin1(n)))) << n;
        ASSERT_TRUE(resultado().startsWith(QStringLiteral("Registro exitoso: ")));
    }
    EXPECT_EQ(nombre->text(), QStringLiteral("LUIS SOTO"));
    EXPECT_LT(nombre->height(), 2 * nombre->fontMetrics().lineSpacing()) << "a short name is wrapped";
}

TEST_F(Clave, SinVentanaGuardadaLaMarcacionPorClaveUsaDiezMinutos) {
    auto e = instalacion->insertarEmpleado(7);
    guardarClave(e, QStringLiteral("1234"));
    instalacion->insertarRegistro(e, ahora().addSecs(-9 * 60));
    crearPantallaConectada();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    escribir(d, QStringLiteral("7"), QStringLiteral("1234"));
    QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pantalla->getDialogoActual(); }, 2000)) << "the dialog closes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertaVisible(QStringLiteral("Estado de verificación")) != nullptr; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertaVisible(QStringLiteral("Estado de verificación")); }, 5000));
    EXPECT_TRUE(fs->isEstado_identificando());
    EXPECT_EQ(registros().size(), 1);
    EXPECT_EQ(resultado(), QStringLiteral("|"));
}

TEST_F(Clave, UnRegistroQueNoSePuedeGuardarPorClaveNoSeMuestraNiSeEnvia) {
    auto e = instalacion->insertarEmpleado(7);
    guardarClave(e, QStringLiteral("1234"));
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_registros BEFORE INSERT ON registro_asistencia_local "
        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    LoginOverviewController& p = crearPantallaConectada();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleMarcacionClave);
    ASSERT_NE(d, nullptr);
    escribir(d, QStringLiteral("7"), QStringLiteral("1234"));
    QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
    QMessageBox* caja = alertaVisible(QStringLiteral("Error de registro"));
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->text(), QStringLiteral("No se pudo guardar el registro de asistencia"));
    EXPECT_EQ(resultado(), QStringLiteral("|"));
    EXPECT_FALSE(p.isResultadoClaveMostrado());
    caja->buttons().at(0)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 2000));
    // An upload would have been started with the saving.
    ASSERT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    EXPECT_TRUE(servidor.peticiones().empty());
    EXPECT_TRUE(registros().isEmpty());
}

TEST_F(Clave, SinAdministradoresLasOpcionesAvanzadasAbrenElMenuDeInmediato) {
    AppPrueba& a = iniciarApp();
    instalacion->insertarEmpleado(7);
    crearPantallaConectada(&a);
    pantalla->handleOpcionesAvanzadas();
    EXPECT_EQ(a.llamadas, QStringList{QStringLiteral("showMenuOverview")});
    EXPECT_EQ(a.getSecuenciaVistas(), (QStringList{QStringLiteral("L"), QStringLiteral("M")}));
    EXPECT_EQ(fs->getDispositivo(), 0) << "entering the menu closes the reader";
    QCoreApplication::processEvents();
    EXPECT_EQ(pantalla->getDialogoActual(), nullptr);
}

TEST_F(Clave, LaHuellaDeUnAdministradorConElDialogoAbiertoAbreElMenu) {
    AppPrueba& a = iniciarApp();
    empleadoConHuella(9, "jefa", true);
    empleadoConHuella(7, "ana");
    crearPantallaConectada(&a);
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleOpcionesAvanzadas);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Verificación de administrador"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("textoCabecera"))->text(),
              QStringLiteral("  El acceso a opciones avanzadas está permitido sólo\n  para administradores. Por favor "
                             "ingrese su contraseña\n  o huella digital como verificación."));
    auto* grafico = d->findChild<QLabel*>(QStringLiteral("graficoCabecera"));
    ASSERT_NE(grafico, nullptr);
    EXPECT_EQ(grafico->text(), QString(QChar(IconoFuente::kCandado)));
    EXPECT_FALSE(fs->isEstado_identificando());
    EXPECT_TRUE(fs->isEstado_identificando_admin());

    // Somebody who is not an administrator: refused, verification stays on.
    pulsar("ana");
    QMessageBox* caja = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (caja = alertaVisible(QStringLiteral("Error de verificación"))); }, 5000));
    EXPECT_EQ(caja->text(), QStringLiteral("La huella ingresada no corresponde a la de un administrador"));
    EXPECT_TRUE(caja->informativeText().isEmpty());
    EXPECT_NE(caja->button(QMessageBox::Close), nullptr);
    EXPECT_TRUE(fs->isEstado_identificando_admin());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(a.llamadas.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertaVisible(QStringLiteral("Error de verificación")); }, 5000));

    pulsar("jefa");
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.llamadas.contains(QStringLiteral("showMenuOverview")); }, 5000));
    EXPECT_EQ(a.getSecuenciaVistas(), (QStringList{QStringLiteral("L"), QStringLiteral("M")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pantalla->getDialogoActual(); }, 2000)) << "the dialog is closed";
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_FALSE(fs->isEstado_identificando_admin());
    EXPECT_FALSE(fs->isEstado_identificando()) << "closing the dialog for the menu does not identify again";
    EXPECT_FALSE(pantalla->isAlertaAdminAbierta());
}

TEST_F(Clave, UnaHuellaDesconocidaEnLaVerificacionAvisaYVuelveAEsperarHuella) {
    empleadoConHuella(9, "jefa", true);
    crearPantallaConectada();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleOpcionesAvanzadas);
    ASSERT_NE(d, nullptr);
    pulsar("desconocido");
    QMessageBox* caja = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (caja = alertaVisible(QStringLiteral("Error de verificación"))); }, 5000));
    EXPECT_EQ(caja->text(), QStringLiteral("No se pudo validar la huella ingresada"));
    EXPECT_EQ(caja->informativeText(), QStringLiteral("Por favor intente nuevamente"));
    EXPECT_FALSE(fs->isEstado_identificando_admin());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertaVisible(QStringLiteral("Error de verificación")); }, 5000));
    EXPECT_TRUE(fs->isEstado_identificando_admin());
    EXPECT_TRUE(d->isVisible());
}

TEST_F(Clave, VerificacionDeAdministradorPorCodigoYClave) {
    AppPrueba& a = iniciarApp();
    auto jefa = instalacion->insertarEmpleado(9, QStringLiteral("Eva"), QStringLiteral("Paz"), std::nullopt, true);
    guardarClave(jefa, QStringLiteral("5555"));
    instalacion->insertarEmpleado(10, QStringLiteral("Sin"), QStringLiteral("Clave"), std::nullopt, true);
    auto otro = instalacion->insertarEmpleado(7);
    guardarClave(otro, QStringLiteral("1234"));
    crearPantallaConectada(&a);
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleOpcionesAvanzadas);
    ASSERT_NE(d, nullptr);

    struct Caso {
        const char* codigo;
        const char* clave;
        const QString& mensaje;
    };
    for (const Caso& c : {Caso{"123456789", "5555", kNoRegistrado}, Caso{"7", "1234", kNoAdministrador},
                          Caso{"10", "", kClaveIncorrecta}, Caso{"09", "5555", kClaveIncorrecta},
                          Caso{"9", "5556", kClaveIncorrecta}}) {
        escribir(d, QString::fromLatin1(c.codigo), QString::fromLatin1(c.clave));
        EXPECT_EQ(rechazo(d), c.mensaje) << c.codigo;
        EXPECT_TRUE(d->isVisible());
    }
    EXPECT_TRUE(a.llamadas.isEmpty());

    escribir(d, QStringLiteral("9"), QStringLiteral("5555"));
    QTest::mouseClick(d->botonAceptar(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.llamadas.contains(QStringLiteral("showMenuOverview")); }, 5000));
    EXPECT_EQ(a.getSecuenciaVistas(), (QStringList{QStringLiteral("L"), QStringLiteral("M")}));
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_FALSE(pantalla->isAlertaAdminAbierta());
}

TEST_F(Clave, CancelarLaVerificacionVuelveAIdentificarEmpleados) {
    instalacion->insertarEmpleado(9, QStringLiteral("Eva"), QStringLiteral("Paz"), std::nullopt, true);
    crearPantallaConectada();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleOpcionesAvanzadas);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(cancelar(d), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pantalla->getDialogoActual(); }, 2000));
    EXPECT_FALSE(fs->isEstado_identificando_admin());
    EXPECT_TRUE(fs->isEstado_identificando());
    EXPECT_FALSE(pantalla->isAlertaAdminAbierta());
}

// Two clicks on one of the lower buttons that reach a busy window: both are queued before the
// event loop runs either, so the second is handled before the dialog the first asked for has
// shown. One dialog opens, and a finger given under it is that dialog's: the administrator's
// opens the menu, an employee's is no clocking; nothing is saved.
struct CasoDosPeticiones {
    const char* nombre;
    const char* boton;
    const char* titulo;
    bool administrador;
};

class DosPeticiones : public Clave, public ::testing::WithParamInterface<CasoDosPeticiones> {
protected:
    static QList<DialogoCodigoClave*> dialogosVisibles() {
        QList<DialogoCodigoClave*> r;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<DialogoCodigoClave*>(w);
            if (d && d->isVisible()) r.append(d);
        }
        return r;
    }
    // Waits until everything posted so far, and whatever that posts in turn, has run.
    static bool esperarColaVacia() {
        auto hecho = std::make_shared<bool>(false);
        QObject contexto;
        QMetaObject::invokeMethod(
            &contexto,
            [&contexto, hecho] {
                QMetaObject::invokeMethod(
                    &contexto, [hecho] { *hecho = true; }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return QTest::qWaitFor([hecho] { return *hecho; }, 5000);
    }
    void pulsarYAtender(const std::string& dedo) {
        const uint64_t antes = fs->getCapturasAtendidas();
        pulsar(dedo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs->getCapturasAtendidas() > antes; }, 5000))
            << "the reader did not deal with the press of " << dedo;
    }
};

TEST_P(DosPeticiones, UnSoloDialogoYLaHuellaEsDeEseDialogo) {
    const CasoDosPeticiones& c = GetParam();
    AppPrueba& a = iniciarApp();
    empleadoConHuella(9, "jefa", true);
    empleadoConHuella(7, "ana");
    LoginOverviewController& p = crearPantallaConectada(&a);
    auto* boton = p.findChild<QPushButton*>(QString::fromLatin1(c.boton));
    ASSERT_NE(boton, nullptr);
    for (int i = 0; i < 2; ++i)
        QMetaObject::invokeMethod(
            boton, [boton] { boton->click(); }, Qt::QueuedConnection);
    ASSERT_TRUE(esperarColaVacia());
    ASSERT_FALSE(dialogosVisibles().isEmpty());
    EXPECT_EQ(dialogosVisibles().size(), 1)
        << "one dialog per request, whatever reaches the window meanwhile";
    EXPECT_EQ(dialogosVisibles().first()->windowTitle(), QString::fromUtf8(c.titulo));

    // Should more have opened, the person gives up the one on top, as they would.
    while (dialogosVisibles().size() > 1) {
        dialogosVisibles().last()->reject();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(fs->isEstado_identificando()) << "no finger is identified while a dialog is open";
    if (c.administrador) {
        EXPECT_TRUE(fs->isEstado_identificando_admin());
        pulsar("jefa");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return a.llamadas.contains(QStringLiteral("showMenuOverview")); }, 5000))
            << "the administrator's finger did not open the menu";
        EXPECT_TRUE(QTest::qWaitFor([] { return dialogosVisibles().isEmpty(); }, 2000))
            << "a dialog was left open";
    } else {
        ASSERT_NO_FATAL_FAILURE(pulsarYAtender("ana"));
        ASSERT_TRUE(esperarColaVacia());
        EXPECT_EQ(dialogosVisibles().size(), 1) << "the dialog is still open";
        EXPECT_EQ(resultado(), QStringLiteral("|"));
        dialogosVisibles().first()->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs->isEstado_identificando(); }, 2000));
        EXPECT_FALSE(p.isAlertaClaveAbierta());
    }
    ASSERT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    EXPECT_TRUE(registros().isEmpty()) << "a finger given under a dialog was clocked";
}

INSTANTIATE_TEST_SUITE_P(Botones, DosPeticiones,
                         ::testing::Values(CasoDosPeticiones{"opciones_avanzadas", "buttonAdmin",
                                                             "Verificación de administrador", true},
                                           CasoDosPeticiones{"marcacion_con_contrasena", "buttonClave",
                                                             "Marcación de usuario", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A count of administrators that cannot be read.
class EmpleadoDAOSinCuenta : public EmpleadoDAO {
public:
    int32_t obtenerCantidadAdmins() override { return -1; }
};

TEST_F(Clave, SiNoSePuedenContarLosAdministradoresSeExigeVerificacion) {
    AppPrueba& a = iniciarApp();
    LoginOverviewController::Colaboradores c;
    c.fs = fs.get();
    c.empleadoDAO = std::make_shared<EmpleadoDAOSinCuenta>();
    pantalla = std::make_unique<LoginOverviewController>(c);
    pantalla->setMainApp(&a);
    pantalla->show();
    DialogoCodigoClave* d = abrir(&LoginOverviewController::handleOpcionesAvanzadas);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Verificación de administrador"));
    EXPECT_TRUE(a.llamadas.isEmpty());
}

}  // namespace
