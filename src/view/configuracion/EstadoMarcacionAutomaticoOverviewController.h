#pragma once

#include "bean/EstadoAutomaticoRegistro.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <memory>

class DialogoPeriodos;
class EstadoAutomaticoTableModel;
class MainApp;
class QLineEdit;
class QModelIndex;
class QTableView;

namespace Ui {
class EstadoMarcacionAutomaticoOverview;
}

// The rules of the automatic record type ("EA"): per weekday one entry rule (type 0) and one
// exit rule (type 1), each with its "active" flag and up to three period starts. Building the
// screen reads the rules (creating the missing weekdays of a type that has fewer than seven);
// every change stays in the rule objects until "Guardar" writes them all and goes back.
class EstadoMarcacionAutomaticoOverviewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int32_t kTipoEntrada = 0;
    static constexpr int32_t kTipoSalida = 1;

    // Lets DatabaseError through when the rules cannot be read: the screen is not shown.
    explicit EstadoMarcacionAutomaticoOverviewController(QWidget* parent = nullptr);
    ~EstadoMarcacionAutomaticoOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleGuardar();
    void handleCancelar();

    // The edit dialog of the rule's three period starts (GUI thread; waits for the answer).
    void mostrarEditarCelda(const std::shared_ptr<EstadoAutomaticoRegistro>& estado);
    void mostrarAlertaGuardadoFallido();

    // The name of a record type, as the edit dialog's header shows it.
    static QString tipoTexto(int32_t tipo);
    // Digits only; entering empties the field; leaving pads one digit with a zero, keeps the
    // last two of three or more, and empties an hour above 23 or a minute above 59.
    static void configurarCampoHora(QLineEdit* campo);
    static void configurarCampoMinuto(QLineEdit* campo);
    // The dialog's starts must not repeat a start of the other type's rule of the same weekday;
    // a repeated one is reported, its fields marked, and false returned.
    bool validarHoras(const EstadoAutomaticoRegistro& estado, DialogoPeriodos& dialogo);

    const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& getEstadosEntrada() const;
    const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& getEstadosSalida() const;

private:
    void initialize();
    QList<std::shared_ptr<EstadoAutomaticoRegistro>> cargarTipo(int32_t tipo);
    void prepararTabla(QTableView* tabla, EstadoAutomaticoTableModel* modelo);
    void alPulsarCelda(EstadoAutomaticoTableModel* modelo, const QModelIndex& indice);
    // The rule of the other type on the same weekday; null when there is none.
    std::shared_ptr<EstadoAutomaticoRegistro> otroDelMismoDia(const EstadoAutomaticoRegistro& estado) const;

    std::unique_ptr<Ui::EstadoMarcacionAutomaticoOverview> ui;
    MainApp* mainApp = nullptr;
    EstadoAutomaticoRegistroDAO estadoAutomaticoRegistroDAO;
    EstadoAutomaticoTableModel* modeloEntrada = nullptr;
    EstadoAutomaticoTableModel* modeloSalida = nullptr;
};
