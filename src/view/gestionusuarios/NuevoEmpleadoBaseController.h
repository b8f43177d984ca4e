#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "MainApp.h"
#include "PantallaRegistroHuellas.h"
#include "gestionusuarios/ColaboradoresNuevoEmpleado.h"
#include "gestionusuarios/InscripcionHuellas.h"

class Empleado;
class EmpleadoDAO;
class HuellaDigital;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Step 1 of the new-employee wizard, shared by its two screens (reached from the employee
// table, "NE_ER", or from the employee-management menu, "NE_GE"): the employee code with a
// suggested free code, the optional numeric password typed twice, and up to 10 fingerprints
// enrolled by three presses each. "continuar >" hands a new employee with the code and the
// password data, and the enrolled fingerprints, to step 2; nothing is stored here.
class NuevoEmpleadoBaseController : public QWidget, public PantallaRegistroHuellas {
    Q_OBJECT
public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;

    static constexpr int32_t kCodigoMaximo = 99999999;
    static constexpr const char* kPermitido = "Permitido";
    static constexpr const char* kNoPermitido = "No permitido";

    ~NuevoEmpleadoBaseController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }
    // Back from step 2: the code (or a new suggestion when the code was taken meanwhile),
    // the password data and the fingerprints come back.
    void actualizarInfo(const std::shared_ptr<Empleado>& empleado, const ListaHuellas& huellas);

    void handleIngresarHuella();
    void handleVolver();
    void handleContinuar();

    // Reader callbacks; the first four on the capture thread.
    void cerrarAlertaActiva() override;
    void setContextAlertaHuellasFaltantes(const QString& texto) override;
    void setErrorIngresoHuella(bool error) override;
    ListaHuellas getHuellasIngresadas() override;
    void mostrarHuella(const QString& base64, const QByteArray& plantilla, int32_t longitud) override;
    void mostrarAlertaErrorRegistro() override;
    void mostrarAlertaErrorHuellaExistente() override;

    bool isErrorIngresoHuella() const;
    void setHuellasIngresadas(const ListaHuellas& huellas);

    // The first gap in the run of stored codes that starts at 2; remembered as the suggestion.
    int32_t obtenerCodigoSugerido();
    int32_t getCodigoSugerido() const { return codigoSugerido; }
    // Whether a fingerprint of the list has that finger number.
    static bool huellaExiste(const ListaHuellas& huellas, int32_t numero);

    // Dialogs.
    void mostrarAlertaErrorCodigoCero();
    void mostrarAlertaErrorCodigoMaximo();
    void mostrarAlertaErrorCodigoInvalido();
    void mostrarAlertaErrorContraseniasNoCoinciden();
    void mostrarAlertaErrorContraseniasMuyCortas();
    void mostrarAlertaErrorContraseniasMuyLargas();
    void mostrarAlertaErrorFaltanDatos();
    void mostrarAlertaErrorHuellasRecibidas();

    // The widgets of the screen's layout.
    struct Controles {
        QLineEdit* codEmpleado = nullptr;
        QComboBox* usoClave = nullptr;
        QLineEdit* contrasenia = nullptr;
        QLineEdit* contrasenia2 = nullptr;
        QLineEdit* huellas = nullptr;
        QLabel* huellaBMP = nullptr;
        QPushButton* ingresarHuella = nullptr;
        QPushButton* volver = nullptr;
        QPushButton* continuar = nullptr;
    };
    // What differs between the two screens.
    struct Camino {
        InscripcionHuellas::Modo modo;
        // Code texts that leaving the code field replaces by the suggested code.
        QStringList textosSugerido;
        // Step 2: its history code and its loader.
        QString codigoPaso2;
        void (MainApp::*mostrarPaso2)(const std::shared_ptr<Empleado>&,
                                      const MainApp::ListaHuellas&) = nullptr;
    };

protected:
    NuevoEmpleadoBaseController(const Camino& camino, const ColaboradoresNuevoEmpleado& colaboradores,
                                QWidget* parent);
    // Wires the layout's widgets and sets the screen up; the subclass calls it once its
    // layout is built.
    void initialize(const Controles& controles);

    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void alSalirDelCodigo();
    void actualizarUsoClave();
    void mostrarCantidad();
    void marcarContrasenias();
    Alertas::Respuesta mostrarError(const QString& titulo, const QString& cabecera, const QString& contenido);

    Camino camino;
    ColaboradoresNuevoEmpleado colaboradores;
    std::unique_ptr<InscripcionHuellas> inscripcion;
    Controles c;
    MainApp* mainApp = nullptr;
    int32_t codigoSugerido = 2;
};
