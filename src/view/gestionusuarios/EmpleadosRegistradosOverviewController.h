#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ClienteConexion;
class DialogoInformacionPersonal;
class Empleado;
class EmpleadoDAO;
class EmpleadosTableModel;
class FiltroEmpleadosProxy;
class HuellaDigitalDAO;
class MainApp;
class QLineEdit;
class QPushButton;
class QTableView;
class RegistroAsistenciaLocalDAO;
class SystemDataDAO;

namespace Ui {
class EmpleadosRegistradosOverview;
}

// The employee table ("ER"): every stored employee with its number of fingerprints, five
// filters, a check box per row, and the actions on the checked employees (extra fingerprints,
// personal data, deletion of fingerprints or employees, a new employee). Each change is
// written locally and then pushed to the attendance server on a thread of its own. Before
// acting the screen reads each affected employee again, because a server command may have
// deleted it meanwhile; then it warns and rebuilds the table.
//
// GUI thread only, database reads and writes included.
class EmpleadosRegistradosOverviewController : public QWidget {
    Q_OBJECT

public:
    using ListaEmpleados = QList<std::shared_ptr<Empleado>>;

    // What the screen works with; anything left empty is the program's own.
    struct Colaboradores {
        std::shared_ptr<EmpleadoDAO> empleadoDAO;
        std::shared_ptr<HuellaDigitalDAO> huellaDigitalDAO;
        std::shared_ptr<RegistroAsistenciaLocalDAO> registroAsistenciaLocalDAO;
        std::shared_ptr<SystemDataDAO> systemDataDAO;
        std::shared_ptr<ClienteConexion> clienteConexion;
    };

    // Loads the table; a database failure while reading it throws DatabaseError (the
    // loader then keeps the previous screen).
    explicit EmpleadosRegistradosOverviewController(QWidget* parent = nullptr);
    explicit EmpleadosRegistradosOverviewController(Colaboradores colaboradores, QWidget* parent = nullptr);
    ~EmpleadosRegistradosOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    // (Re)loads the rows from the database; the checks of employees that still exist stay.
    void inicializarTablaEmpleados();

    void handleCheck();
    void handleNuevoEmpleado();
    void handleRegistrarHuellas();
    void handleEditarInformacion();
    void handleEliminarHuellas();
    void handleEliminarEmpleado();
    void handleVolver();

    // All four actions on the checked employees / only the two for a single employee.
    void activarBotonesSeleccionEmpleado(bool activar);
    void activarBotonesUnEmpleado(bool activar);
    void seleccionarEmpleado(const std::shared_ptr<Empleado>& empleado);
    void actualizarBotones();
    void actualizarBotonesDesmarcado();
    void handleLimpiarEmpleado();

    // Another employee holds `nuevo` (exact text); never the employee's own `actual`.
    bool rutRegistrado(const QString& nuevo, const QString& actual);
    // The checks of the personal-data dialog, run when its "Aceptar" is pressed; true when
    // the dialog may close.
    bool validarEdicion(DialogoInformacionPersonal& dialogo);

    // The employee (or one of the employees) was deleted by the server meanwhile: after the
    // warning the filters and checks are cleared and the table is rebuilt.
    void mostrarAlertaModificacionDesdeServidor();
    void mostrarAlertaModificacionDesdeServidorList();
    void mostrarAlertaRutRegistrado();
    // A change the database refused: nothing of it was kept and nothing is sent; the
    // administrator may try again.
    void mostrarAlertaGuardadoFallido();

    // State, for the screen's tests.
    std::shared_ptr<Empleado> getEmpleadoSeleccionado() const { return empleadoSeleccionado; }
    const ListaEmpleados& getEmpleadosSeleccionados() const { return empleadosSeleccionados; }
    const ListaEmpleados& getEmpleados() const;
    bool isMarcarTodos() const { return marcarTodos; }
    QTableView* getTabla() const;
    FiltroEmpleadosProxy* getVistaFiltrada() const { return vistaFiltrada; }

    // The glyphs of the check-all button (an empty and a checked square of the icon font).
    static const QString& glifoSinMarcar();
    static const QString& glifoMarcado();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void configurarTabla();
    void ajustarFiltros();
    void colocarBotonCheck();
    void alMarcar(const std::shared_ptr<Empleado>& empleado, bool marcado);
    void alCambiarFiltro(QLineEdit* campo);
    void aplicarFiltros(bool aceptarTodo);
    void limpiarMarcas();
    void refrescarColumnaCheck();
    void mostrarPlaceholder();
    // The employee still has its row in the database (by code).
    bool existe(const std::shared_ptr<Empleado>& empleado);
    bool existenTodos(const ListaEmpleados& empleados);
    // False only when the database refused the update: the employee is as it was, the dialog
    // may try again.
    bool guardarEdicion(DialogoInformacionPersonal& dialogo);
    // Removes the employee's fingerprints, records and row in one write, all or nothing; false
    // (and nothing removed) when one of them cannot be read or the write fails. Never while
    // the employee has clockings the server has not accepted: they would be lost for good, so
    // it stays whole and `sinEnviar` says how many there are (otherwise 0).
    bool eliminarDeBase(const std::shared_ptr<Empleado>& empleado, int& sinEnviar);
    // The checks and buttons once the deleted employees' rows are gone.
    void soltarQuitados();
    // The employees kept for their unsent clockings, each with how many.
    void mostrarAlertaRegistrosSinEnviar(const QList<QPair<std::shared_ptr<Empleado>, int>>& empleados);
    // A push on a thread of its own, with a copy of the employee as it is now.
    void enviarEnSegundoPlano(const std::shared_ptr<Empleado>& empleado,
                              std::function<void(ClienteConexion&, const std::shared_ptr<Empleado>&)> envio);
    // Sends the deletions the server has not taken on a background thread.
    void enviarEliminaciones();
    // Runs a handler; an unexpected failure is printed and leaves the screen as it is.
    void proteger(const char* accion, const std::function<void()>& paso);

    std::unique_ptr<Ui::EmpleadosRegistradosOverview> ui;
    MainApp* mainApp = nullptr;

    std::shared_ptr<EmpleadoDAO> empleadoDAO;
    std::shared_ptr<HuellaDigitalDAO> huellaDigitalDAO;
    std::shared_ptr<RegistroAsistenciaLocalDAO> registroAsistenciaLocalDAO;
    std::shared_ptr<SystemDataDAO> systemDataDAO;
    std::shared_ptr<ClienteConexion> clienteConexion;

    EmpleadosTableModel* modelo = nullptr;
    FiltroEmpleadosProxy* vistaFiltrada = nullptr;
    QList<QLineEdit*> filtros;

    ListaEmpleados empleadosSeleccionados;  // the checked list, in checking order
    std::shared_ptr<Empleado> empleadoSeleccionado;
    bool marcarTodos = true;
};
