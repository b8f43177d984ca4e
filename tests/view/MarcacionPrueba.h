#pragma once

#include "LectorPrueba.h"
#include "SpoolPrueba.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "BibliotecaLector.h"
#include "EstadoSensorCodes.h"
#include "FS.h"
#include "HiloFondo.h"
#include "LoginOverviewController.h"
#include "PantallaRegistroHuellas.h"
#include "PruebaGui.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/EstadoAutomaticoRegistro.h"
#include "bean/FichajeDuplicado.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/VariablesSesion.h"

// An enrolment screen that only keeps the merged template.
class InscripcionDoble : public PantallaRegistroHuellas {
public:
    void setContextAlertaHuellasFaltantes(const QString&) override {}
    void cerrarAlertaActiva() override {}
    void setErrorIngresoHuella(bool) override {}
    QList<std::shared_ptr<HuellaDigital>> getHuellasIngresadas() override { return {}; }
    void mostrarAlertaErrorRegistro() override {}
    void mostrarAlertaErrorHuellaExistente() override {}
    void mostrarHuella(const QString&, const QByteArray& p, int32_t) override { plantilla = p; }
    QByteArray plantilla;
};

// A clocking screen over a fresh installation, a reader of its own on the simulated device
// (fed through a spool folder of the test), short pauses, a scripted attendance server
// that the stored address points to, and the session clocks set at a known moment.
class MarcacionPrueba : public PruebaGui {
protected:
    // Wednesday 10 January 2024 (weekday 3), 10:00:00.
    static QDateTime ahora() { return QDateTime(QDate(2024, 1, 10), QTime(10, 0, 0)); }

    static LoginOverviewController::Tiempos tiemposCortos() {
        LoginOverviewController::Tiempos t;
        t.expiracionTipoMs = 600;
        t.resultadoMs = 500;
        // Long enough for a loaded machine to see the alerts before they close by themselves.
        t.alertaFallidaMs = 800;
        t.alertaDuplicadoMs = 800;
        t.alertaNoAdminMs = 800;
        return t;
    }

    // The loaded reader library; its settings are the process's, whichever front end uses it.
    static BibliotecaLector& lib() {
        static std::shared_ptr<BibliotecaLector> b = BibliotecaLector::cargar(LectorPrueba::rutaBiblioteca(), nullptr);
        return *b;
    }

    void SetUp() override {
        PruebaGui::SetUp();
        LoginOverviewController::fijarTiempos(tiemposCortos());
        fijarReloj(ahora());
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setTipoRegistroDefault(0);
        s.setSensorConectado(true);
        s.setHuellasListBD(VariablesSesion::ListaHuellas());
        s.setHuellasMapBD({});

        instalacion->apuntarServidor(servidor.direccion(), servidor.puerto());
        servidor.responder(QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());

        spool = QDir(carpeta()).filePath(QStringLiteral("spool"));
        ASSERT_TRUE(QDir().mkpath(spool));
        fs = std::make_unique<FS>(LectorPrueba::opciones(spool));
    }

    void TearDown() override {
        pantalla.reset();
        ConductorDialogos::cerrarModalesRestantes();
        if (fs) fs->FreeSensor();
        EXPECT_TRUE(QTest::qWaitFor([] { return HiloFondo::activos() == 0; }, 10000));
        QCoreApplication::processEvents();
        fs.reset();
        LoginOverviewController::fijarTiempos({});
        VariablesSesion::getInstance().setOffline(false);
        PruebaGui::TearDown();
    }

    // Both session clocks at `momento`, running offline (no time-zone offset).
    static void fijarReloj(const QDateTime& momento) {
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(true);
        s.setFechaHoraServidor(momento);
        s.setFechaHoraReloj(momento);
    }

    LoginOverviewController& crearPantalla(MainApp* app = nullptr) {
        LoginOverviewController::Colaboradores c;
        c.fs = fs.get();
        pantalla = std::make_unique<LoginOverviewController>(c);
        pantalla->setMainApp(app);
        pantalla->show();
        return *pantalla;
    }
    // The screen with its reader connected for clocking.
    LoginOverviewController& crearPantallaConectada(MainApp* app = nullptr) {
        crearPantalla(app);
        EXPECT_EQ(pantalla->iniciarVerificacion(), 0);
        return *pantalla;
    }

    // The merged template of three presses of a finger, as the enrolment screens get it.
    QByteArray inscribir(const std::string& dedo) {
        InscripcionDoble doble;
        EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
        fs->setRegistrarHuellasOverview(&doble);
        fs->setVistaActiva(FS::VISTA_REGISTRAR_HUELLAS);
        fs->setEstado_registrando(true);
        for (int i = 0; i < 3; ++i) pulsarYEsperar(dedo);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !doble.plantilla.isEmpty(); }, 5000));
        fs->setRegistrarHuellasOverview(nullptr);
        fs->FreeSensor();
        return doble.plantilla;
    }

    // An employee with one stored fingerprint of `dedo`; a password when `clave` is given.
    std::shared_ptr<Empleado> empleadoConHuella(int32_t codigo, const std::string& dedo, bool administrador = false,
                                                std::optional<QString> clave = std::nullopt) {
        auto e = instalacion->insertarEmpleado(codigo, QStringLiteral("Ana"), QStringLiteral("Rojas"), std::nullopt,
                                               administrador);
        if (clave) guardarClave(e, *clave);
        if (!dedo.empty()) instalacion->insertarHuella(e, 0, inscribir(dedo));
        return e;
    }
    static void guardarClave(const std::shared_ptr<Empleado>& e, const QString& clave) {
        e->setUsaClave(true);
        e->setClaveRegistro(clave);
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
    }

    static void guardarVentana(int32_t minutos) {
        auto f = std::make_shared<FichajeDuplicado>();
        f->setTiempo(minutos);
        ASSERT_NE(PersistenceExecutor::ejecutar(QStringLiteral("save"), f).id(), 0);
    }
    static void guardarRegla(int32_t dia, int32_t tipo, QTime p1, std::optional<QTime> p2 = {}) {
        auto hora = [](QTime t) { return QDateTime(QDate(1970, 1, 1), t); };
        auto r = std::make_shared<EstadoAutomaticoRegistro>(
            tipo, true, dia, hora(p1), p2 ? std::optional<QDateTime>(hora(*p2)) : std::nullopt, std::nullopt);
        ASSERT_NE(PersistenceExecutor::ejecutar(QStringLiteral("save"), r).id(), 0);
    }

    static QList<std::shared_ptr<RegistroAsistenciaLocal>> registros() {
        return RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocal();
    }

    void pulsar(const std::string& dedo) { ASSERT_TRUE(SpoolPrueba::pulsar(spool, dedo)); }
    bool spoolVacio() const { return SpoolPrueba::vacio(spool); }
    void pulsarYEsperar(const std::string& dedo) {
        pulsar(dedo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return spoolVacio(); }, 5000));
    }

    QString texto(const char* nombre) const {
        auto* l = pantalla->findChild<QLabel*>(QString::fromLatin1(nombre));
        return l ? l->text() : QStringLiteral("<sin %1>").arg(QString::fromLatin1(nombre));
    }
    QString resultado() const {
        return texto("regSucc") + texto("verSuccNombre") + QLatin1Char('|') + texto("verSuccTipo") +
               texto("verSuccHora");
    }
    // A message box on view with this title, if any.
    static QMessageBox* alertaVisible(const QString& titulo) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            if (caja && caja->isVisible() && caja->windowTitle() == titulo) return caja;
        }
        return nullptr;
    }

    ServidorAsistenciaPrueba servidor;
    QString spool;
    std::unique_ptr<FS> fs;
    std::unique_ptr<LoginOverviewController> pantalla;
};
