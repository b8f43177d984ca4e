#pragma once

#include <QDateTime>
#include <QWidget>

#include <memory>

class MainApp;
class QLabel;
class QLineEdit;
class RegistroAsistenciaLocalDAO;
class RegistrosGuardadosFiltro;
class RegistrosGuardadosModelo;

namespace Ui {
class RegistrosGuardadosOverview;
}

// The saved-records browser ("RG"): the attendance records stored for a range of days, one
// row per record, narrowed by six filter fields and sorted by any column. It only reads.
// Everything runs on the GUI thread, the queries included.
class RegistrosGuardadosOverviewController : public QWidget {
    Q_OBJECT

public:
    // Loading the screen reads the records of the initial range; a failing read throws
    // DatabaseError out of the constructor.
    explicit RegistrosGuardadosOverviewController(QWidget* parent = nullptr);
    explicit RegistrosGuardadosOverviewController(std::shared_ptr<RegistroAsistenciaLocalDAO> dao,
                                                  QWidget* parent = nullptr);
    ~RegistrosGuardadosOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    // The initial range (the day of the session clock plus 5 hours) and the table's set-up.
    void inicializarTablaRegistros();
    // A new search over the days of the two date pickers. When the read fails the rows on
    // view stay and the read-error alert is shown.
    void handleBuscar();
    void mostrarAlertaErrorFechas();
    void mostrarAlertaErrorLectura();
    void handleVolver();

    // The range of the rows on view (of the last query that succeeded).
    QDateTime getInicio() const { return inicio; }
    QDateTime getTermino() const { return termino; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void ajustarColumnas();
    void consultar(const QDateTime& desde, const QDateTime& hasta);
    void filtroCambiado(int columna);
    void actualizarPlaceholder();

    std::unique_ptr<Ui::RegistrosGuardadosOverview> ui;
    std::shared_ptr<RegistroAsistenciaLocalDAO> registroAsistenciaLocalDAO;
    MainApp* mainApp = nullptr;
    RegistrosGuardadosModelo* modelo = nullptr;
    RegistrosGuardadosFiltro* filtro = nullptr;
    QLabel* placeholder = nullptr;
    QList<QLineEdit*> camposFiltro;
    QDateTime inicio;
    QDateTime termino;
};
