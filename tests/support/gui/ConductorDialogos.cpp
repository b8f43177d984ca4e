/*
 * Polls for the active modal dialog with a timer and gives it the next queued answer. The pressing
 * methods only store a closure in acciones; revisar, on a tick, checks the time limit through
 * vigilar, records what the dialog shows and posts the closure to the event loop, where it finds
 * its button and clicks it. The counters enCola and ejecutando follow an answer from posting to
 * its end, and esperar pumps events until they settle. All of this needs a running event loop,
 * either the test's wait or the dialog's own.
 */
#include "ConductorDialogos.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kIntervaloMs = 10;

// A message box is asked for its own list; for other dialogs the search covers children at any
// depth, hidden buttons included.
QList<QAbstractButton*> botonesDe(QWidget* dialogo) {
    if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) return caja->buttons();
    return dialogo->findChildren<QAbstractButton*>();
}

void pulsarBoton(QWidget* dialogo, QAbstractButton* boton, const QString& buscado) {
    if (!boton) {
        ADD_FAILURE() << "El diálogo \"" << dialogo->windowTitle().toStdString() << "\" no tiene el botón "
                      << buscado.toStdString();
        // Give the dialog up, or the test would wait inside it for ever.
        if (auto* d = qobject_cast<QDialog*>(dialogo))
            d->done(QDialog::Rejected);
        else
            dialogo->close();
        return;
    }
    boton->click();
}

}  // namespace

ConductorDialogos::ConductorDialogos(QObject* parent) : QObject(parent) {
    sondeo.setInterval(kIntervaloMs);
    connect(&sondeo, &QTimer::timeout, this, &ConductorDialogos::revisar);
    // Always on: it also gives up dialogs that nobody answers.
    sondeo.start();
}

ConductorDialogos::~ConductorDialogos() = default;

void ConductorDialogos::alAparecer(Accion accion) {
    acciones.append(std::move(accion));
}

void ConductorDialogos::pulsar(QMessageBox::StandardButton estandar) {
    alAparecer([estandar](QWidget* dialogo) {
        QAbstractButton* boton = nullptr;
        if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) {
            boton = caja->button(estandar);
        } else if (auto* barra = dialogo->findChild<QDialogButtonBox*>()) {
            // The cast holds because both Qt enums give a standard button the same value.
            boton = barra->button(static_cast<QDialogButtonBox::StandardButton>(estandar));
        }
        pulsarBoton(dialogo, boton, QStringLiteral("estándar %1").arg(int(estandar)));
    });
}

void ConductorDialogos::pulsarRol(QMessageBox::ButtonRole rol) {
    alAparecer([rol](QWidget* dialogo) {
        QAbstractButton* boton = nullptr;
        if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) {
            for (QAbstractButton* b : caja->buttons()) {
                if (caja->buttonRole(b) == rol) {
                    boton = b;
                    break;
                }
            }
        } else if (auto* barra = dialogo->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* b : barra->buttons()) {
                // Roles are compared as integers because the two classes have separate enums with
                // matching values. The first button with the role wins.
                if (int(barra->buttonRole(b)) == int(rol)) {
                    boton = b;
                    break;
                }
            }
        }
        pulsarBoton(dialogo, boton, QStringLiteral("de rol %1").arg(int(rol)));
    });
}

void ConductorDialogos::pulsarNombre(const QString& nombre) {
    alAparecer([nombre](QWidget* dialogo) {
        pulsarBoton(dialogo, dialogo->findChild<QAbstractButton*>(nombre), nombre);
    });
}

void ConductorDialogos::pulsarTexto(const QString& texto) {
    alAparecer([texto](QWidget* dialogo) {
        QAbstractButton* boton = nullptr;
        for (QAbstractButton* b : botonesDe(dialogo)) {
            // Hidden buttons are passed over, and "&Aceptar" on screen matches the text "Aceptar".
            if (b->isVisible() && sinMnemonico(b->text()) == texto) {
                boton = b;
                break;
            }
        }
        pulsarBoton(dialogo, boton, QStringLiteral("\"%1\"").arg(texto));
    });
}

void ConductorDialogos::cerrarVentana() {
    alAparecer([](QWidget* dialogo) { dialogo->close(); });
}

bool ConductorDialogos::esperar(int ms) {
    QElapsedTimer reloj;
    reloj.start();
    // Called from inside an answer, the answers running below it cannot end meanwhile.
    const int debajo = ejecutando;
    // Called from inside one answer, debajo is 1, so the wait ends when ejecutando is back at 1;
    // asking for 0 would wait for the caller itself.
    if (!QTest::qWaitFor([this, debajo] { return acciones.isEmpty() && enCola == 0 && ejecutando <= debajo; },
                         ms)) {
        QWidget* abierto = QApplication::activeModalWidget();
        const QString vista =
            abierto ? QStringLiteral("\"%1\"").arg(abierto->windowTitle()) : QStringLiteral("ninguno");
        ADD_FAILURE() << "Tras " << ms << " ms quedan " << acciones.size() << " respuestas sin dar y "
                      << (enCola + ejecutando - debajo)
                      << " en curso; diálogo a la vista: " << vista.toStdString();
        return false;
    }
    // The script gets what is left of the same limit: with 10000 ms and 3000 used, 7000. The
    // minimum of 1 keeps the time from reaching zero or below.
    return guion.esperar(std::max<int>(1, ms - int(reloj.elapsed())));
}

void ConductorDialogos::revisar() {
    QWidget* dialogo = QApplication::activeModalWidget();
    if (!dialogo || !dialogo->isVisible()) {
        superior = nullptr;
        return;
    }
    // Runs before the checks below, so a dialog that was answered but did not close is still
    // timed.
    vigilar(dialogo);
    if (acciones.isEmpty()) return;
    // A dialog stays active for many ticks but gets one answer. QPointer turns null when its
    // dialog dies, so a new dialog at the same address is not taken for the old one.
    for (const auto& visto : std::as_const(atendidos)) {
        if (visto == dialogo) return;
    }
    atendidos.append(dialogo);
    registro.append(describir(dialogo));
    // The answer runs outside this timer's slot: Qt never fires a timer inside its own slot,
    // so a dialog opened by the answer (its nested event loop) would go unanswered.
    ++enCola;
    // The answer leaves the queue now, not when it runs, so a later tick cannot take it twice. The
    // QPointer detects a dialog destroyed in between.
    QMetaObject::invokeMethod(
        this,
        [this, accion = acciones.takeFirst(), destino = QPointer<QWidget>(dialogo)] {
            --enCola;
            // No events are processed between the two counter changes, so esperar cannot see both
            // at rest while this answer is still due.
            ++ejecutando;
            if (destino) {
                accion(destino);
            } else {
                ADD_FAILURE() << "El diálogo se cerró antes de recibir su respuesta";
            }
            --ejecutando;
        },
        Qt::QueuedConnection);
}

void ConductorDialogos::vigilar(QWidget* dialogo) {
    // The time counts from when a dialog comes on top; one covered by a nested dialog starts again
    // from zero once it is uncovered.
    if (superior != dialogo) {
        superior = dialogo;
        superiorDesde.start();
        return;
    }
    if (superiorDesde.elapsed() < limiteMs) return;
    // Described before closing, while the dialog is sure to exist and its texts can go into the
    // message.
    const Visto visto = describir(dialogo);
    ADD_FAILURE() << "El diálogo \"" << visto.titulo.toStdString() << "\" (" << visto.cabecera.toStdString()
                  << ") siguió abierto " << limiteMs << " ms sin que nadie lo cerrara; se abandona";
    superior = nullptr;
    if (auto* d = qobject_cast<QDialog*>(dialogo))
        d->done(QDialog::Rejected);
    else
        dialogo->close();
}

ConductorDialogos::Visto ConductorDialogos::describir(QWidget* dialogo) {
    Visto v;
    v.titulo = dialogo->windowTitle();
    v.iconoVentana = !dialogo->windowIcon().isNull();
    v.modal = dialogo->isModal() || dialogo->windowModality() != Qt::NonModal;
    if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) {
        v.cabecera = caja->text();
        v.contenido = caja->informativeText();
        v.icono = caja->icon();
    }
    for (QAbstractButton* b : botonesDe(dialogo)) v.botones.append(sinMnemonico(b->text()));
    return v;
}

void ConductorDialogos::cerrarModalesRestantes() {
    // Closing one dialog may uncover another or let its caller open one, so it repeats, with
    // events processed in between. The bound of 20 rounds keeps a dialog that keeps coming back
    // from looping for ever.
    for (int intento = 0; intento < 20; ++intento) {
        QWidget* dialogo = QApplication::activeModalWidget();
        if (!dialogo) return;
        if (auto* d = qobject_cast<QDialog*>(dialogo))
            d->done(QDialog::Rejected);
        else
            dialogo->hide();
        QCoreApplication::processEvents();
    }
}

// A single '&' is dropped and a pair becomes one: "&Guardar && salir" gives "Guardar & salir". A
// lone '&' at the end is dropped too.
QString ConductorDialogos::sinMnemonico(const QString& texto) {
    QString limpio;
    limpio.reserve(texto.size());
    for (int i = 0; i < texto.size(); ++i) {
        if (texto.at(i) == QLatin1Char('&')) {
            if (i + 1 < texto.size() && texto.at(i + 1) == QLatin1Char('&')) {
                limpio.append(QLatin1Char('&'));
                ++i;
            }
            continue;
        }
        limpio.append(texto.at(i));
    }
    return limpio;
}
