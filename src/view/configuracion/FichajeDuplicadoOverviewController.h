#pragma once

#include "bean/FichajeDuplicado.h"
#include "bean/FichajeDuplicadoDAO.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <memory>

class MainApp;
class QCheckBox;

namespace Ui {
class FichajeDuplicadoOverview;
}

// The duplicate-clocking window ("FD"): six boxes, at most one checked, one per number of
// minutes. Building the screen reads the stored row; "Guardar" asks for confirmation and
// writes it ("save" while no row was stored, "update" otherwise).
class FichajeDuplicadoOverviewController : public QWidget {
    Q_OBJECT

public:
    explicit FichajeDuplicadoOverviewController(QWidget* parent = nullptr);
    ~FichajeDuplicadoOverviewController() override;

    void setMainApp(MainApp* mainApp) { this->mainApp = mainApp; }

    void handleGuardar();
    void handleCancelar();

    // Unchecks all six boxes, then checks the box of `tiempo`: 0, 5, 20, 30 and 40 have their
    // own box, every other value shows as 10 minutes.
    void marcarTiempo(int32_t tiempo);

    void mostrarAlertaConfirmarGuardado();
    void mostrarAlertaGuardadoExitoso();
    void mostrarAlertaGuardadoFallido();

    std::shared_ptr<FichajeDuplicado> getFichajeDuplicado() const { return fichajeDuplicado; }
    bool isNuevo() const { return nuevo; }
    bool isNingunoElegido() const { return ningunoElegido; }

private:
    struct Opcion {
        QCheckBox* casilla;
        int32_t tiempo;
    };

    void initialize();
    void marcar(QCheckBox* casilla);
    // The shared click handler: the clicked box has toggled itself; the other five are cleared.
    void alPulsar(QCheckBox* pulsada);
    bool guardar();

    std::unique_ptr<Ui::FichajeDuplicadoOverview> ui;
    MainApp* mainApp = nullptr;
    FichajeDuplicadoDAO fichajeDuplicadoDAO;
    std::shared_ptr<FichajeDuplicado> fichajeDuplicado;
    // In the order "Guardar" looks at them.
    QList<Opcion> opciones;
    bool nuevo = true;
    bool ningunoElegido = false;
    // The stored rows could not be read: a "save" would add a second row that nobody reads.
    bool lecturaFallida = false;
};
