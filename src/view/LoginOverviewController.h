#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "DialogoCodigoClave.h"
#include "Espera.h"
#include "HiloFondo.h"
#include "PantallaMarcacion.h"

class ClienteConexion;
class Empleado;
class EmpleadoDAO;
class EstadoAutomaticoRegistroDAO;
class FichajeDuplicadoDAO;
class FS;
class MainApp;
class QLabel;
class QMessageBox;
class RegistroAsistenciaLocal;
class RegistroAsistenciaLocalDAO;

namespace Ui {
class LoginOverview;
}

// The clocking screen ("L"): connects the reader for identification, shows its state and the
// record type in force, lets the user choose a type by hand, and clocks employees in and out
// by fingerprint or by code and password; its advanced options lead administrators into the
// menu. The reader calls it back on its capture thread; every change of a control is handed
// to the GUI thread.
class LoginOverviewController : public QWidget, public PantallaMarcacion {
    Q_OBJECT
public:
    // The pauses of the screen; tests shorten them.
    struct Tiempos {
        int expiracionTipoMs = 15000;       // a hand-chosen type, from the last press
        int resultadoMs = 4000;             // the result lines of a clocking
        int alertaFallidaMs = 2000;         // "Error de verificación" closes by itself
        int alertaDuplicadoMs = 5000;       // the duplicate alert closes by itself
        int alertaNoAdminMs = 2000;         // the fingerprint-verification alerts
    };
    static void fijarTiempos(const Tiempos& tiempos);
    static Tiempos tiempos();

    // What the screen works with; anything left empty is the program's own.
    struct Colaboradores {
        std::shared_ptr<EmpleadoDAO> empleadoDAO;
        std::shared_ptr<RegistroAsistenciaLocalDAO> registroAsistenciaLocalDAO;
        std::shared_ptr<EstadoAutomaticoRegistroDAO> estadoAutomaticoRegistroDAO;
        std::shared_ptr<FichajeDuplicadoDAO> fichajeDuplicadoDAO;
        // Uploads each new record at once.
        std::shared_ptr<ClienteConexion> clienteConexion;
        FS* fs = nullptr;
        // The pause of a clocking's result lines (false: the screen is going); tests hold it.
        std::function<bool(std::chrono::milliseconds)> pausaResultado;
    };

    // Record types and the names this screen shows for them.
    static constexpr int32_t kEntrada = 0;
    static constexpr int32_t kSalida = 1;
    static constexpr int32_t kSalidaExtra = 2;
    static constexpr int32_t kEntradaExtra = 3;
    static QString nombreTipo(int32_t tipo);

    // Windows of the duplicate check when no window is stored.
    static constexpr int32_t kVentanaHuellaPorDefecto = 5;
    static constexpr int32_t kVentanaClavePorDefecto = 10;

    explicit LoginOverviewController(QWidget* parent = nullptr);
    explicit LoginOverviewController(Colaboradores colaboradores, QWidget* parent = nullptr);
    ~LoginOverviewController() override;

    void initialize();
    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    // Opens the reader for clocking: 0 when it opened, -1 otherwise.
    int iniciarVerificacion();
    // Re-applies the session's automatic type unless one was chosen by hand; any thread.
    void actualizarTipoRegistro();

    void handleConectarSensor();
    void handleEntrada();
    void handleSalida();
    void handleEntradaExtra();
    void handleSalidaExtra();
    void handleMarcacionClave();
    void handleOpcionesAvanzadas();

    // Reader callbacks (capture thread).
    void mostrarValidandoRegistro() override;
    void huellaAVerificar(const QByteArray& plantilla, const QString& base64) override;
    void verificarAdmin(const QByteArray& plantilla, const QString& base64) override;

    // Post the result lines and their clearing to the GUI thread.
    void mostrarMensajeVerificacionExitosa(const std::shared_ptr<RegistroAsistenciaLocal>& registro);
    void limpiarMensajeRegistro();

    // Alerts and dialogs (GUI thread).
    void mostrarAlertaErrorSensor();
    void mostrarAlertaVerificacionFallida();
    void mostrarAlertaRegistroDuplicado();
    void mostrarAlertaErrorRegistro();
    void mostrarAlertaRegistroClave();
    void mostrarAlertaLogin();
    void mostrarAlertaNoAdmin();
    void mostrarAlertaVerificacionAdminFallida();

    // The dialogs' checks; true lets the dialog close.
    bool registrarMarcacionClave(const QString& codigo, const QString& clave, int32_t tipo);
    bool verificarAdministradorClave(const QString& codigo, const QString& clave);

    // 1 to 4 names the type button pressed last (Entrada, Salida, Salida extra, Entrada
    // extra); any other value changes nothing.
    void setOcupado(int32_t boton);
    bool isOcupadoEntrada() const;
    bool isOcupadoSalida() const;
    bool isOcupadoSalidaExtra() const;
    bool isOcupadoEntradaExtra() const;

    int32_t getTipoRegistro() const;
    bool isTipoManual() const;
    bool isAlertaAdminAbierta() const;
    bool isAlertaClaveAbierta() const;
    bool isResultadoClaveMostrado() const;
    std::shared_ptr<Empleado> getEmpleadoVerificado() const;
    // The code-and-password dialog on view, if any.
    DialogoCodigoClave* getDialogoActual() const { return dialogoActual.data(); }

private:
    struct Estado;

    void obtenerEstadoInicial();
    void elegirTipo(int32_t boton, int32_t tipo);
    void mostrarTipoActual();
    void mostrarSensor(bool activado);
    void ponerValidando();
    void ponerResultado(const std::shared_ptr<RegistroAsistenciaLocal>& registro);
    void ponerLimpio();
    void entrarAlMenu(bool conUltimaActividad);
    void alertaErrorClave(const QString& mensaje);
    void cerrarDialogoYAlertaPorHuella();
    QMessageBox* mostrarNoBloqueante(QMessageBox* caja, std::function<void(QMessageBox*)> alCerrar);
    int32_t ventanaDuplicado(int32_t porDefecto) const;
    bool esDuplicado(const std::shared_ptr<Empleado>& empleado, int32_t porDefecto) const;
    std::shared_ptr<RegistroAsistenciaLocal> guardarRegistro(const std::shared_ptr<Empleado>& empleado,
                                                             const QDateTime& fechaHora, int32_t tipo);
    // A finger's clocking that ends in one of the clocking's alerts instead of its pause.
    void terminarSinPausa(uint64_t marcacion, void (LoginOverviewController::*alerta)());
    void identificacionFallida(uint64_t marcacion);

    std::unique_ptr<Ui::LoginOverview> ui;
    MainApp* mainApp = nullptr;
    std::shared_ptr<Estado> estado;
    QPointer<DialogoCodigoClave> dialogoActual;
    QPointer<QMessageBox> alertaErrorActual;
};
