#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "InscripcionHuellas.h"
#include "PantallaRegistroHuellas.h"
#include "util/Alertas.h"

class ClienteConexion;
class Empleado;
class EmpleadoDAO;
class FS;
class HuellaDigital;
class HuellaDigitalDAO;
class MainApp;
class QMessageBox;

namespace Ui {
class RegistrarHuellasOverview;
}

// Extra fingerprints of one existing employee ("RH"): up to 10 new fingerprints per visit,
// each by three presses on the reader (mode 3 of FS). Nothing is written until "Finalizar",
// which checks again that the employee still exists and that no new finger arrived from the
// server meanwhile, saves the new fingerprints as pending (all of them or none), adds them to
// the session and starts their upload on a thread of its own.
//
// The screen keeps one current alert: every dialog but the deleted-employee warning first
// closes the current one and then becomes the current one. Dialogs are modal and answered
// without blocking the caller; the answer runs the step that follows.
//
// The reader's capture thread calls the PantallaRegistroHuellas operations marked as such;
// they only post work to the GUI thread. The screen closes the reader on every way out, so no
// capture callback outlives it.
class RegistrarHuellasOverviewController : public QWidget, public PantallaRegistroHuellas {
    Q_OBJECT

public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;

    static constexpr int kMaximoHuellasPorVisita = InscripcionHuellas::kMaximoHuellas;

    // What the screen works with; anything left empty is the program's own.
    struct Colaboradores {
        FS* fs = nullptr;
        std::shared_ptr<EmpleadoDAO> empleadoDAO;
        std::shared_ptr<HuellaDigitalDAO> huellaDigitalDAO;
        // Uploads the new fingerprints after "Finalizar".
        std::shared_ptr<ClienteConexion> clienteConexion;
    };

    explicit RegistrarHuellasOverviewController(QWidget* parent = nullptr);
    explicit RegistrarHuellasOverviewController(Colaboradores colaboradores, QWidget* parent = nullptr);
    ~RegistrarHuellasOverviewController() override;

    void initialize() {}
    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }
    // Shows the employee's code, full name and the count of fingerprints the table gave it.
    void setEmpleado(const std::shared_ptr<Empleado>& empleado);
    std::shared_ptr<Empleado> getEmpleado() const { return empleado; }

    void handleIngresarNuevaHuella();
    void handleVolver();
    void handleFinalizar();

    // Reader callbacks, capture thread.
    void setContextAlertaHuellasFaltantes(const QString& texto) override;
    void cerrarAlertaActiva() override;
    void setErrorIngresoHuella(bool error) override { errorIngresoHuella = error; }
    ListaHuellas getHuellasIngresadas() override;
    // Reader callbacks, GUI thread.
    void mostrarAlertaErrorRegistro() override;
    void mostrarAlertaErrorHuellaExistente() override;
    void mostrarHuella(const QString& base64, const QByteArray& plantilla, int32_t longitud) override;

    bool isErrorIngresoHuella() const { return errorIngresoHuella; }
    void setHuellasIngresadas(const ListaHuellas& huellas);

    // The smallest finger number used by neither the stored nor the new fingerprints (at
    // most 11); reloads the employee's stored fingerprints first.
    int siguienteNumeroHuella();

    void mostrarAlertaRegistroEsperando();
    void mostrarAlertaErrorMaximoHuellas();
    void mostrarAlertaErrorHuellasRecibidas();
    void mostrarAlertaNuevoRegistro();
    void mostrarAlertaErrorSensor();
    void mostrarAlertaModificacionDesdeServidor();
    // "Finalizar" could not save every new fingerprint: none was kept, the screen stays.
    void mostrarAlertaRegistroFallido();

    // The current alert (null when it is gone); showing or not.
    QMessageBox* getAlertaActual() const { return alertaActual.data(); }

private:
    // Shows `alerta` without blocking; `alResponder` runs with the answer once it is closed.
    // A current alert first closes the one before it.
    void mostrar(const Alertas::Alerta& alerta, bool esActual,
                 std::function<void(const Alertas::Respuesta&)> alResponder);
    void cerrarActual();
    // Posts `cambio` for the current alert as it is now, if it is showing; any thread.
    void enAlertaActual(std::function<void(QMessageBox&)> cambio);
    // Ends enrolment, drops the visit's temporary cache entries and closes the reader.
    void cerrarLector();
    void dejarLector();

    std::unique_ptr<Ui::RegistrarHuellasOverview> ui;
    MainApp* mainApp = nullptr;
    FS* fs = nullptr;
    std::shared_ptr<EmpleadoDAO> empleadoDAO;
    std::shared_ptr<HuellaDigitalDAO> huellaDigitalDAO;
    std::shared_ptr<ClienteConexion> clienteConexion;

    std::shared_ptr<Empleado> empleado;
    // Appended on the GUI thread, read by the capture thread.
    mutable std::mutex bloqueoHuellas;
    ListaHuellas huellasIngresadas;
    std::atomic<bool> errorIngresoHuella{false};
    // This visit opened the reader and has not closed it.
    bool lectorAbierto = false;
    // While an enrolment's result is on its way, "Finalizar" and "< volver" are off.
    EsperaResultado espera{this};

    // The current alert; `generacion` names it for posts made on other threads.
    QPointer<QMessageBox> alertaActual;
    mutable std::mutex bloqueoAlerta;
    uint64_t generacion = 0;
    bool alertaVisible = false;
};
