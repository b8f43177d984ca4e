#pragma once

#include "LectorPrueba.h"
#include "SpoolPrueba.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EstadoSensorCodes.h"
#include "FS.h"
#include "HiloFondo.h"
#include "MainAppEspia.h"
#include "PantallaRegistroHuellas.h"
#include "PruebaGui.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/HuellaDigital.h"
#include "gestionusuarios/ColaboradoresNuevoEmpleado.h"
#include "util/VariablesSesion.h"

// The application object of the wizard's tests: every loader recorded, and no start-up
// connection screen (its task would talk to the server on its own).
class AppAsistente : public MainAppEspia {
public:
    using MainAppEspia::MainAppEspia;
    void showConexionServidorOverview() override {}
};

// An enrolment screen that only keeps the merged template.
class PlantillaDoble : public PantallaRegistroHuellas {
public:
    void setContextAlertaHuellasFaltantes(const QString&) override {}
    void cerrarAlertaActiva() override {}
    void setErrorIngresoHuella(bool) override {}
    QList<std::shared_ptr<HuellaDigital>> getHuellasIngresadas() override { return {}; }
    void mostrarAlertaErrorRegistro() override {}
    void mostrarAlertaErrorHuellaExistente() override {}
    void mostrarHuella(const QString& b, const QByteArray& p, int32_t) override {
        std::lock_guard lock(m);
        plantilla = p;
        base64 = b;
    }
    QByteArray tomar() {
        std::lock_guard lock(m);
        return plantilla;
    }
    std::mutex m;
    QByteArray plantilla;
    QString base64;
};

// The wizard over a fresh installation: a reader front end of its own on the simulated
// device (presses through a spool folder of the test, no pauses), a scripted attendance
// server that the stored address points to, the session's server clock at a known moment,
// and the wizard's screens built with these (also those the application shell builds).
// TearDown waits for the uploads' threads.
class AsistentePrueba : public PruebaGui {
protected:
    static QDateTime ahora() { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); }
    static int64_t ahoraSegundos() { return ahora().toMSecsSinceEpoch() / 1000; }


    void SetUp() override {
        PruebaGui::SetUp();
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setFechaHoraServidor(ahora());
        s.setSensorConectado(true);
        s.setHuellasListBD(VariablesSesion::ListaHuellas());
        s.setHuellasMapBD({});

        instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
        servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());

        spool = QDir(carpeta()).filePath(QStringLiteral("spool"));
        ASSERT_TRUE(QDir().mkpath(spool));
        fs = crearFS(false);
        ColaboradoresNuevoEmpleado::fijarPorDefecto(colaboradores());
    }

    void TearDown() override {
        ConductorDialogos::cerrarModalesRestantes();
        // The capture thread is gone before the screens it calls back.
        if (fs) fs->FreeSensor();
        app.reset();
        QCoreApplication::processEvents();
        esperarEnvios();
        ColaboradoresNuevoEmpleado::fijarPorDefecto(std::nullopt);
        fs.reset();
        VariablesSesion::getInstance().setHuellasListBD(VariablesSesion::ListaHuellas());
        VariablesSesion::getInstance().setHuellasMapBD({});
        PruebaGui::TearDown();
    }

    std::unique_ptr<FS> crearFS(bool sinDispositivo) {
        return std::make_unique<FS>(LectorPrueba::opciones(spool, sinDispositivo));
    }

    ColaboradoresNuevoEmpleado colaboradores(FS* lector = nullptr) {
        ColaboradoresNuevoEmpleado c;
        c.fs = lector ? lector : fs.get();
        return c;
    }

    static void esperarEnvios() { EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10))); }

    // The application window with the given history, active so that focus changes arrive.
    AppAsistente& abrirApp(const QStringList& historial) {
        app = std::make_unique<AppAsistente>();
        app->start();
        app->setSecuenciaVistas(historial);
        QWidget* ventana = app->getPrimaryStage();
        QApplication::setActiveWindow(ventana);
        EXPECT_TRUE(QTest::qWaitForWindowActive(ventana));
        return *app;
    }

    template <class Pantalla>
    Pantalla* central() {
        return qobject_cast<Pantalla*>(app->getPantallaCentral());
    }

    // One press of a finger on the simulated reader.
    void pulsar(const std::string& dedo) { ASSERT_TRUE(SpoolPrueba::pulsar(spool, dedo)); }
    // One press, waited for until the reader has taken it.
    void pulsarYEsperar(const std::string& dedo) {
        pulsar(dedo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return SpoolPrueba::vacio(spool); }, 5000));
    }
    // Queued on the driver's script, so an answer never waits: one press of `dedo`, and
    // the next step only once the reader has taken it.
    Pasos& pulsarEnPasos(const std::string& dedo) {
        return dialogos.pasos()
            .hacer([this, dedo] { EXPECT_TRUE(SpoolPrueba::pulsar(spool, dedo)) << dedo; })
            .cuando([this] { return SpoolPrueba::vacio(spool); },
                    QStringLiteral("el lector tomó la pulsación de %1").arg(QString::fromStdString(dedo)));
    }
    // Gives up a dialog a script was waiting on.
    static std::function<void()> abandonar(QWidget* abierto) {
        return [dialogo = QPointer<QWidget>(abierto)] {
            if (auto* d = qobject_cast<QDialog*>(dialogo.data())) d->done(QDialog::Rejected);
        };
    }
    // What the next waiting dialog gets: three presses of `dedo`.
    // Any other dialog, or a waiting dialog that stays open, fails the test instead of hanging it.
    void tresPulsaciones(const std::string& dedo) {
        dialogos.alAparecer([this, dedo](QWidget* d) {
            QPointer<QWidget> dialogo = d;
            if (d->windowTitle() != QStringLiteral("Registro de usuario")) {
                ADD_FAILURE() << "se esperaba el diálogo de espera y apareció \""
                              << d->windowTitle().toStdString() << "\"";
                abandonar(dialogo)();
                return;
            }
            for (int i = 0; i < 3; ++i) pulsarEnPasos(dedo);
            // What follows the presses may be a dialog of its own, which the driver answers.
            dialogos.pasos().cuando([dialogo] { return !dialogo || !dialogo->isVisible(); },
                                    QStringLiteral("el diálogo de espera se cerró tras tres pulsaciones"),
                                    10000, abandonar(dialogo));
        });
    }

    // The merged template of three presses of `dedo`, enrolled outside any screen.
    QByteArray plantillaDe(const std::string& dedo) {
        PlantillaDoble doble;
        EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
        fs->setRegistrarHuellasOverview(&doble);
        fs->setVistaActiva(FS::VISTA_REGISTRAR_HUELLAS);
        fs->setEstado_registrando(true);
        for (int i = 0; i < 3; ++i) pulsarYEsperar(dedo);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !doble.tomar().isEmpty(); }, 5000));
        fs->setRegistrarHuellasOverview(nullptr);
        fs->FreeSensor();
        return doble.tomar();
    }

    // A fingerprint of the wizard not yet stored, as step 1 builds it.
    std::shared_ptr<HuellaDigital> huellaNueva(const std::string& dedo, int32_t numero) {
        auto h = std::make_shared<HuellaDigital>();
        h->setTemplateByte(plantillaDe(dedo));
        h->setTemplateStr(QString::fromLatin1(h->getTemplateByte().toBase64()));
        h->setSize(static_cast<int32_t>(h->getTemplateStr()->size()));
        h->setNumero(numero);
        h->setOpstamp(ahoraSegundos());
        h->setPendiente(true);
        return h;
    }

    // A stored fingerprint the session knows, as the server's commands leave it.
    std::shared_ptr<HuellaDigital> huellaGuardada(const std::shared_ptr<Empleado>& empleado,
                                                  const QByteArray& plantilla, int32_t numero = 0) {
        auto h = instalacion->insertarHuella(empleado, numero, plantilla);
        VariablesSesion::getInstance().actualizarHuellasBD(
            [&](std::optional<VariablesSesion::ListaHuellas>& lista, VariablesSesion::MapaHuellas& mapa) {
                if (!lista) lista = VariablesSesion::ListaHuellas();
                lista->append(h);
                mapa.insert(*h->getIdHuellaDigital(), h);
            });
        return h;
    }

    void ajustarSystemData(const char* sql) { instalacion->ejecutarSql(sql); }

    static void enfocar(QWidget* campo) {
        // A dialog that just closed may have left no window active.
        if (QApplication::activeWindow() != campo->window()) {
            QApplication::setActiveWindow(campo->window());
            EXPECT_TRUE(QTest::qWaitForWindowActive(campo->window()));
        }
        campo->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([campo] { return campo->hasFocus(); }, 2000));
    }
    // The user leaves the field (its checks run), and what they posted runs too.
    static void salir(QWidget* campo) {
        campo->clearFocus();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Types into a field as the user would: focus, text, leave.
    static void escribirYSalir(QLineEdit* campo, const QString& texto) {
        enfocar(campo);
        campo->setText(texto);
        salir(campo);
    }

    // The last dialog answered.
    ConductorDialogos::Visto ultimoVisto() const {
        return dialogos.vistos().isEmpty() ? ConductorDialogos::Visto{} : dialogos.vistos().last();
    }
    QStringList cabecerasVistas() const {
        QStringList r;
        for (const auto& v : dialogos.vistos()) r.append(v.cabecera);
        return r;
    }

    ServidorAsistenciaPrueba servidor;
    QString spool;
    std::unique_ptr<FS> fs;
    std::unique_ptr<AppAsistente> app;
};
