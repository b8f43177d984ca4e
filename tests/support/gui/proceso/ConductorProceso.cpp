// Loaded with LD_PRELOAD into the real program by the tests that run it. Once the
// application object exists it watches the program as a user would:
//   CONDUCTOR_INFORME   file that receives one JSON object per line for what it saw
//   CONDUCTOR_BOTON     text of the button to press on each modal dialog (default: close it);
//                       texts separated by "|" press the first of them that the dialog has
//   CONDUCTOR_CAMPOS    NAME=TEXT pairs separated by ";": before pressing, a dialog's text field
//                       of that object name gets that text, as if typed
//   CONDUCTOR_CERRAR_MS close the main window once it has been on view, with no dialog,
//                       for this many milliseconds
//   CONDUCTOR_CERRAR_CON close the main window, when no dialog is on view, once this file
//                       exists (the test decides when it has seen enough)
// Nothing of the program itself is replaced.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

QString sinMnemonico(QString texto) { return texto.remove(QLatin1Char('&')); }

void informar(const QJsonObject& objeto) {
    const QString ruta = qEnvironmentVariable("CONDUCTOR_INFORME");
    if (ruta.isEmpty()) return;
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    archivo.write(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
    archivo.write("\n");
    archivo.flush();
}

QWidget* ventanaPrincipal() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->findChild<QWidget*>(QStringLiteral("center"))) return w;
    }
    return nullptr;
}

int visiblesEn(QWidget* region) {
    int n = 0;
    if (!region) return n;
    for (QWidget* w : region->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) ++n;
    }
    return n;
}

QJsonObject describirVentana(QWidget* v) {
    QJsonObject o;
    o["tipo"] = "ventana";
    if (!v) return o;
    o["titulo"] = v->windowTitle();
    o["ancho"] = v->width();
    o["alto"] = v->height();
    o["redimensionable"] = v->minimumSize() != v->maximumSize();
    o["icono"] = !v->windowIcon().isNull();
    o["superior"] = visiblesEn(v->findChild<QWidget*>(QStringLiteral("top")));
    o["centro"] = visiblesEn(v->findChild<QWidget*>(QStringLiteral("center")));
    o["inferior"] = visiblesEn(v->findChild<QWidget*>(QStringLiteral("bottom")));
    QJsonArray textos;
    for (QLabel* l : v->findChildren<QLabel*>()) {
        if (l->isVisible() && l->window() == v && !l->text().isEmpty()) textos.append(l->text());
    }
    o["textos"] = textos;
    return o;
}

QJsonObject describirDialogo(QWidget* d) {
    QJsonObject o;
    o["tipo"] = "dialogo";
    o["titulo"] = d->windowTitle();
    o["icono"] = !d->windowIcon().isNull();
    if (auto* caja = qobject_cast<QMessageBox*>(d)) {
        o["cabecera"] = caja->text();
        o["contenido"] = caja->informativeText();
        QJsonArray botones;
        for (QAbstractButton* b : caja->buttons()) botones.append(sinMnemonico(b->text()));
        o["botones"] = botones;
    }
    return o;
}

class Conductor : public QObject {
public:
    Conductor() {
        botones = qEnvironmentVariable("CONDUCTOR_BOTON").split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const QString& par :
             qEnvironmentVariable("CONDUCTOR_CAMPOS").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype igual = par.indexOf(QLatin1Char('='));
            if (igual > 0) campos.append({par.left(igual), par.mid(igual + 1)});
        }
        bool ok = false;
        cerrarMs = qEnvironmentVariableIntValue("CONDUCTOR_CERRAR_MS", &ok);
        if (!ok) cerrarMs = -1;
        archivoCierre = qEnvironmentVariable("CONDUCTOR_CERRAR_CON");
        connect(&sondeo, &QTimer::timeout, this, [this] { revisar(); });
        sondeo.start(20);
    }

private:
    void revisar() {
        if (QWidget* dialogo = QApplication::activeModalWidget()) {
            quieto.invalidate();
            if (dialogo == atendido) return;
            atendido = dialogo;
            informar(describirVentana(ventanaPrincipal()));
            informar(describirDialogo(dialogo));
            responder(dialogo);
            return;
        }
        QWidget* v = ventanaPrincipal();
        if (!v || cerrado) return;
        if (!archivoCierre.isEmpty() && QFile::exists(archivoCierre)) {
            cerrado = true;
            informar(describirVentana(v));
            v->close();
            return;
        }
        if (cerrarMs < 0) return;
        if (!quieto.isValid()) quieto.start();
        if (quieto.elapsed() < cerrarMs) return;
        cerrado = true;
        informar(describirVentana(v));
        v->close();
    }

    void responder(QWidget* dialogo) {
        for (const auto& [nombre, texto] : campos) {
            if (auto* campo = dialogo->findChild<QLineEdit*>(nombre)) campo->setText(texto);
        }
        const QList<QAbstractButton*> propios = dialogo->findChildren<QAbstractButton*>();
        for (const QString& boton : botones) {
            for (QAbstractButton* b : propios) {
                if (sinMnemonico(b->text()) == boton) {
                    b->click();
                    return;
                }
            }
        }
        dialogo->close();
    }

    QTimer sondeo;
    QElapsedTimer quieto;
    QPointer<QWidget> atendido;
    QStringList botones;
    QList<QPair<QString, QString>> campos;
    QString archivoCierre;
    int cerrarMs = -1;
    bool cerrado = false;
};

void arrancar() {
    // Runs inside the construction of the application object; start once it is complete.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { (new Conductor)->setParent(QCoreApplication::instance()); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(arrancar)
