#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <QElapsedTimer>
#include <deque>
#include <functional>

// A short script of steps that runs on the GUI thread without ever blocking it: each action
// runs once the condition before it holds, so a dialog opened meanwhile (a nested event loop)
// is still answered by the dialog driver. A condition that does not hold in time fails the
// test with what did not happen, runs its give-up action and drops the rest of the script.
class Pasos : public QObject {
public:
    explicit Pasos(QObject* parent = nullptr);
    ~Pasos() override;

    Pasos& hacer(std::function<void()> accion);
    Pasos& cuando(std::function<bool()> condicion, QString queNoOcurrio, int ms = 10000,
                  std::function<void()> siVence = {});

    bool terminado() const { return pasos.empty() && !enCurso; }
    // Waits for the whole script; false (and a failure) when it did not end in time.
    bool esperar(int ms = 15000);

private:
    struct Paso {
        std::function<void()> accion;
        std::function<bool()> condicion;
        QString queNoOcurrio;
        int ms = 0;
        std::function<void()> siVence;
    };
    void avanzar();

    QTimer reloj;
    std::deque<Paso> pasos;
    QElapsedTimer desde;
    bool esperando = false;
    bool enCurso = false;
};
