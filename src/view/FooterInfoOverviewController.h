#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <thread>

namespace Ui {
class FooterInfoOverview;
}
class Espera;
class MainApp;
class QLabel;

// The connectivity footer: every few seconds "Conectado", "Desconectado" or "Inicio sin
// conexión" in its colour, and the synchronising notice while a poll or command execution runs.
class FooterInfoOverviewController : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriodo{5000};

    explicit FooterInfoOverviewController(QWidget* parent = nullptr);
    ~FooterInfoOverviewController() override;

    void setMainApp(MainApp* mainApp) { mainApp_ = mainApp; }
    // Starts the timer thread: a refresh at once, then one per period, until the program ends.
    void iniciarConsultaEstado();

    // The refresh itself (GUI thread).
    void actualizarEstado();

    QLabel* estado() const;
    QLabel* mensajeSync() const;

private:
    std::unique_ptr<Ui::FooterInfoOverview> ui_;
    MainApp* mainApp_ = nullptr;
    std::unique_ptr<Espera> espera_;
    std::thread temporizador_;
};
