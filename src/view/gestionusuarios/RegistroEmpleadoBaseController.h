#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "gestionusuarios/ColaboradoresNuevoEmpleado.h"
#include "util/AlertaActiva.h"

class Empleado;
class HuellaDigital;
class MainApp;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;

// Step 2 of the new-employee wizard, shared by its two screens ("RE_ER" after the table path's
// step 1, "RE_GE" after the menu path's): the identity number of the terminal's country (for
// Chile the cloud lookup fills the names) or a passport, the names and the privileges. The
// form below the identity number stays locked until a valid identity number or passport that
// no stored employee has is given. "Registrar empleado" re-checks the code, the identity text
// and the fingerprints against what the server may have stored meanwhile, saves the employee
// and its fingerprints, adds them to the session, closes the reader and uploads them in the
// background.
class RegistroEmpleadoBaseController : public QWidget {
    Q_OBJECT
public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;

    static constexpr int32_t kLargoMaximoNombre = 40;
    static constexpr int32_t kLargoMaximoPasaporte = 19;
    static constexpr const char* kPasaporte = "Pasaporte";
    static constexpr const char* kUsuarioNormal = "Usuario normal";
    static constexpr const char* kAdministrador = "Administrador";

    // The widgets of the screen's layout.
    struct Controles {
        QComboBox* tipoIdentificacion = nullptr;
        QLabel* identificacion = nullptr;
        QLineEdit* rut = nullptr;
        QLineEdit* pasaporte = nullptr;
        QLineEdit* nombres = nullptr;
        QLineEdit* apellidos = nullptr;
        QComboBox* privilegios = nullptr;
        QPushButton* volver = nullptr;
        QPushButton* registrar = nullptr;
    };

    ~RegistroEmpleadoBaseController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }
    std::shared_ptr<Empleado> getEmpleadoNuevo() const { return empleadoNuevo; }
    void setEmpleadoNuevo(const std::shared_ptr<Empleado>& empleado) { empleadoNuevo = empleado; }
    ListaHuellas getHuellasIngresadas() const { return huellasIngresadas; }
    void setHuellasIngresadas(const ListaHuellas& huellas) { huellasIngresadas = huellas; }
    bool isCamposEditables() const { return camposEditables; }

    void handleRegistrarEmpleado();
    void handleVolver();

    // Leaving the identity-number field: validates it by the country's rule and, when no
    // stored employee has it, opens the form (for Chile after the names lookup).
    void checkGeneralIdentificador();
    // True when a stored employee has exactly that identity text; nothing when the query failed.
    std::optional<bool> rutRegistrado(const QString& rut);
    // The names and the privileges are complete; marks what is not.
    bool validarDatos();
    void setCamposEditables(bool editables);
    void setCamposActivados(bool activados);
    void vaciarCampos();
    void cerrarAlertaActiva();

    // Dialogs.
    void mostrarAlertaRutRegistrado();
    void mostrarAlertaPasaporteRegistrado();
    void mostrarAlertaErrorCodigoRecibido();
    void mostrarAlertaErrorRutRecibido();
    void mostrarAlertaErrorHuellasRecibidas();
    void mostrarAlertaRegistroExitoso();
    void mostrarAlertaNuevoRegistro();
    void mostrarAlertaCodigo();
    void mostrarAlertaRegistroFallido();
    void mostrarAlertaDatosFaltantes();

protected:
    RegistroEmpleadoBaseController(const ColaboradoresNuevoEmpleado& colaboradores, QWidget* parent);
    // Wires the layout's widgets and sets the screen up; the subclass calls it once its
    // layout is built.
    void initialize(const Controles& controles);

    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void alCambiarTipo();
    void alSalirDelPasaporte();
    // Red identity field, names emptied, form locked.
    void rechazarIdentificador(QLineEdit* campo);
    bool guardar();
    // "Nuevo Registro" (a fresh step 1) or the way out of the wizard.
    void salir(bool nuevoRegistro);
    Alertas::Respuesta mostrarError(const QString& titulo, const QString& cabecera, const QString& contenido);

    ColaboradoresNuevoEmpleado colaboradores;
    AlertaActiva alerta;
    Controles c;
    MainApp* mainApp = nullptr;
    std::shared_ptr<Empleado> empleadoNuevo;
    ListaHuellas huellasIngresadas;
    QString nombreIdentificador;
    bool camposEditables = false;
    bool saliendo = false;
    bool cambiandoTipo = false;
    QList<QGraphicsOpacityEffect*> atenuados;
};
