/*
 * A 2 ms timer drives the queue of steps from the front: conditions are polled inside its slot,
 * actions are posted to the event loop one at a time. The timer runs only while steps are queued
 * or an action is in progress, and adding a step starts it again.
 */
#include "Pasos.h"

#include <QMetaObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

Pasos::Pasos(QObject* parent) : QObject(parent) {
    reloj.setInterval(2);
    connect(&reloj, &QTimer::timeout, this, &Pasos::avanzar);
}

Pasos::~Pasos() = default;

Pasos& Pasos::hacer(std::function<void()> accion) {
    pasos.push_back(Paso{std::move(accion), {}, {}, 0, {}});
    reloj.start();
    return *this;
}

Pasos& Pasos::cuando(std::function<bool()> condicion, QString queNoOcurrio, int ms,
                     std::function<void()> siVence) {
    pasos.push_back(Paso{{}, std::move(condicion), std::move(queNoOcurrio), ms, std::move(siVence)});
    reloj.start();
    return *this;
}

void Pasos::avanzar() {
    while (!enCurso && !pasos.empty()) {
        Paso& paso = pasos.front();
        if (paso.accion) {
            // Run outside this timer's slot: an action that opens a nested event loop must not
            // hold up the timers of the dialog driver or of other scripts.
            std::function<void()> accion = std::move(paso.accion);
            // The step leaves the queue and enCurso is set before the action runs, so ticks inside
            // a nested event loop neither repeat it nor start the next step.
            pasos.pop_front();
            enCurso = true;
            QMetaObject::invokeMethod(
                this,
                [self = QPointer<Pasos>(this), accion = std::move(accion)] {
                    accion();
                    // The action may have destroyed this object.
                    if (self) self->enCurso = false;
                },
                Qt::QueuedConnection);
            return;
        }
        if (!esperando) {
            // The limit counts from the first check of this step, not from when it was queued.
            esperando = true;
            desde.start();
        }
        if (paso.condicion()) {
            esperando = false;
            pasos.pop_front();
            continue;
        }
        if (desde.elapsed() < paso.ms) return;
        ADD_FAILURE() << "No ocurrió a tiempo (" << paso.ms << " ms): " << paso.queNoOcurrio.toStdString();
        // Taken out first because clear() destroys the step; running it after the clear lets it
        // queue new steps.
        std::function<void()> siVence = std::move(paso.siVence);
        pasos.clear();
        esperando = false;
        if (siVence) siVence();
    }
    if (pasos.empty() && !enCurso) reloj.stop();
}

// The limit covers the whole script: two conditions that take 8 s each pass their own 10 s but
// exceed the default 15 s here.
bool Pasos::esperar(int ms) {
    if (QTest::qWaitFor([this] { return terminado(); }, ms)) return true;
    ADD_FAILURE() << "Los pasos no terminaron en " << ms << " ms; quedan " << pasos.size()
                  << (pasos.empty()
                          ? ""
                          : (" y el siguiente espera: " + pasos.front().queNoOcurrio.toStdString()));
    return false;
}
