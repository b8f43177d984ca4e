#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

#include "EnlaceServidor.h"
#include "Espera.h"
#include "PantallaVerificacionAdmin.h"
#include "TareaConexionInicial.h"
#include "bean/AdmsDAO.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/SystemDataDAO.h"

namespace Ui {
class ConexionServidorOverview;
}
class DialogoVerificacionAdministrador;
class FS;
class MainApp;
class QLabel;
class QMessageBox;

// The first screen in the center: it checks the reader library, then runs the start-up task
// (handshake tries, offline start or the connection-error dialog, synchronisation) and hands
// over to the running screens. The connection-error dialog, the administrator verification
// and the server settings asked for while start-up waits live here too.
class ConexionServidorOverviewController : public QWidget,
                                           public TareaConexionInicial::Vista,
                                           public PantallaVerificacionAdmin {
    Q_OBJECT
public:
    struct Colaboradores {
        // Empty: a protocol client of its own, talking to the stored server.
        std::unique_ptr<EnlaceServidor> enlace;
        // Empty: the session's reader front end.
        FS* fs = nullptr;
    };

    explicit ConexionServidorOverviewController(QWidget* parent = nullptr);
    explicit ConexionServidorOverviewController(Colaboradores colaboradores, QWidget* parent = nullptr);
    ~ConexionServidorOverviewController() override;

    void setMainApp(MainApp* mainApp) { mainApp_ = mainApp; }
    // The reader-library check, then the start-up task on its own thread (GUI thread).
    void consultarConexion();
    bool driverInstalado();
    // The explicit offline start, also allowed for later start-ups (GUI or capture thread).
    void setInicioOffline();

    // Kind 1 (server settings) or 2 (offline start): an administrator's finger? (capture thread)
    void verificarAdmin(const QByteArray& plantilla, const QString& base64, int32_t tipo) override;

    // The dialogs and alerts (GUI thread).
    void mostrarAlertaSinConexion();
    void mostrarAlertaLogin();
    void mostrarAlertaLoginModoOffline();
    void mostrarAlertaEditarADMS();
    void mostrarAlertaConfirmarCambios();
    void mostrarAlertaErrorBD();
    void mostrarAlertaErrorDriverNotFound();
    void mostrarAlertaErrorSensor();
    void mostrarAlertaNoAdmin();
    void mostrarAlertaVerificacionFallida();
    void mostrarAlertaDireccionInvalida();
    void mostrarAlertaDireccionMuyLarga();
    void mostrarAlertaPuertoInvalido();
    void mostrarAlertaGuardadoExitoso();
    void mostrarAlertaGuardadoFallido();
    static void mostrarAlertaAvisoSinConexion(QWidget* padre = nullptr);

    bool isReintentar() const { return estado_.reintentar.load(); }
    void setReintentar(bool v) { estado_.reintentar.store(v); }
    int32_t getIntentos() const { return estado_.intentos.load(); }
    bool isHuellaEnVerificacion() const { return huellaEnVerificacion_.load(); }
    QString getDireccionIngresada() const { return direccionIngresada_; }
    QString getPuertoIngresado() const { return puertoIngresado_; }
    QLabel* mensaje() const;

    // TareaConexionInicial::Vista: called on the task's thread, each posts to the GUI thread.
    void pedirMensaje(const QString& texto) override;
    void pedirAlertaErrorBD() override;
    void pedirAlertaSinConexion() override;
    void pedirAlertaAvisoSinConexion() override;
    void pedirPantallasPrincipales() override;

private:
    // Where the administrator verification on screen stands. Cancel, an accepted password and
    // an administrator's finger each decide it; whichever comes first wins and the others
    // find it decided, so a late finger (the reader plays its pattern before handing it on)
    // is ignored and only one start-up dialog is ever on screen.
    enum class Verificacion { Ninguna, Esperando, Comprobando, Fallo, Decidida };

    // A new verification, waiting for a finger or a password; its number.
    uint64_t abrirVerificacion();
    // Moves verification `numero` from one of `desde` to `hacia`; false when it is elsewhere
    // (or another verification has started).
    bool pasarVerificacion(std::initializer_list<Verificacion> desde, Verificacion hacia, uint64_t numero);
    uint64_t verificacionActual() const;

    void mostrarVerificacion(bool offline);
    void abrirLectorParaVerificacion(int32_t vistaActiva);
    bool comprobarCodigoYClave(const QString& codigo, const QString& clave);
    // The alert of a finger that did not verify, unless its verification ended meanwhile.
    void mostrarFalloHuella(bool noAdmin, uint64_t numero);
    void alResponderFalloHuella(uint64_t numero);
    void mostrarErrorInformacion(const QString& cabecera);
    // Runs f on the GUI thread while this screen exists.
    void enGui(std::function<void(ConexionServidorOverviewController&)> f);
    QWidget* ventana() const;

    std::unique_ptr<Ui::ConexionServidorOverview> ui_;
    MainApp* mainApp_ = nullptr;
    std::unique_ptr<EnlaceServidor> enlace_;
    FS& fs_;
    EmpleadoDAO empleadoDAO_;
    HuellaDigitalDAO huellaDigitalDAO_;
    AdmsDAO admsDAO_;
    SystemDataDAO systemDataDAO_;

    TareaConexionInicial::Estado estado_;
    std::atomic<bool> huellaEnVerificacion_{false};
    mutable std::mutex bloqueoVerificacion_;
    Verificacion verificacion_ = Verificacion::Ninguna;
    uint64_t numeroVerificacion_ = 0;
    QPointer<DialogoVerificacionAdministrador> alertaVerificacion_;
    QPointer<QMessageBox> alertaError_;
    QString direccionIngresada_;
    QString puertoIngresado_;

    Espera espera_;
    std::thread tarea_;
};
