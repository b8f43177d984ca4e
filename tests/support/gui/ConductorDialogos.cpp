#include "ConductorDialogos.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kIntervaloMs = 10;

QList<QAbstractButton*> botonesDe(QWidget* dialogo) {
    if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) return caja->buttons();
    return dialogo->findChildren<QAbstractButton*>();
}

void pulsarBoton(QWidget* dialogo, QAbstractButton* boton, const QString& buscado) {
    if (!boton) {
        ADD_FAILURE() << "El diálogo \"" << dialogo->windowTitle().toStdString() << "\" no tiene el botón "
                      << buscado.toStdString();
        // Give the dialog up, or the test would wait inside it for ever.
        if (auto* d = qobject_cast<QDialog*>(dialogo)) d->done(QDialog::Rejected);
        else dialogo->close();
        return;
    }
    boton->click();
}

}  // namespace

ConductorDialogos::ConductorDialogos(QObject* parent) : QObject(parent) {
    sondeo.setInterval(kIntervaloMs);
    connect(&sondeo, &QTimer::timeout, this, &ConductorDialogos::revisar);
}

ConductorDialogos::~ConductorDialogos() = default;

void ConductorDialogos::alAparecer(Accion accion) {
    acciones.append(std::move(accion));
    sondeo.start();
}

void ConductorDialogos::pulsar(QMessageBox::StandardButton estandar) {
    alAparecer([estandar](QWidget* dialogo) {
        QAbstractButton* boton = nullptr;
        if (auto* caja = qobject_cast<QMessageBox*>(dialogo)) {
            boton = caja->button(estandar);
        } else if (auto* barra = dialogo->findChild<QDialogButtonBox*>()) {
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

bool ConductorDialogos::esperar(int ms) { return QTest::qWaitFor([this] { return acciones.isEmpty(); }, ms); }

void ConductorDialogos::revisar() {
    if (acciones.isEmpty()) {
        sondeo.stop();
        return;
    }
    QWidget* dialogo = QApplication::activeModalWidget();
    if (!dialogo || !dialogo->isVisible()) return;
    for (const auto& visto : std::as_const(atendidos)) {
        if (visto == dialogo) return;
    }
    atendidos.append(dialogo);
    registro.append(describir(dialogo));
    const Accion accion = acciones.takeFirst();
    accion(dialogo);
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
    for (int intento = 0; intento < 20; ++intento) {
        QWidget* dialogo = QApplication::activeModalWidget();
        if (!dialogo) return;
        if (auto* d = qobject_cast<QDialog*>(dialogo)) d->done(QDialog::Rejected);
        else dialogo->hide();
        QCoreApplication::processEvents();
    }
}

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
