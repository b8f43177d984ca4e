#include "Alertas.h"

#include "Salida.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace Alertas {

namespace {

QMessageBox::Icon iconoDe(Tipo tipo) {
    switch (tipo) {
        case Tipo::Informacion: return QMessageBox::Information;
        case Tipo::Advertencia: return QMessageBox::Warning;
        case Tipo::Error: return QMessageBox::Critical;
        case Tipo::Confirmacion: return QMessageBox::Question;
        case Tipo::Ninguno: break;
    }
    return QMessageBox::NoIcon;
}

QString nombreDe(const Boton& boton) {
    if (!boton.nombre.isEmpty()) return boton.nombre;
    QString base;
    for (const QChar c : boton.texto) {
        if (c.isLetterOrNumber()) base.append(c);
    }
    return QStringLiteral("boton") + base;
}

const char* kIndicePropio = "indiceBotonPropio";

}  // namespace

QIcon iconoVentana() {
    const QString ruta = QDir::current().filePath(QStringLiteral("mvr/Marvistelo.png"));
    if (!QFileInfo::exists(ruta)) return {};
    QPixmap imagen(ruta);
    if (imagen.isNull()) return {};
    return QIcon(imagen);
}

QMessageBox* crear(const Alerta& alerta, QWidget* padre) {
    auto* caja = new QMessageBox(padre);
    caja->setWindowModality(Qt::ApplicationModal);
    caja->setIcon(iconoDe(alerta.tipo));
    caja->setWindowTitle(alerta.titulo);
    caja->setWindowIcon(iconoVentana());
    caja->setTextFormat(Qt::PlainText);
    if (!alerta.cabecera.isEmpty()) {
        caja->setText(alerta.cabecera);
        if (!alerta.contenido.isEmpty()) caja->setInformativeText(alerta.contenido);
    } else {
        caja->setText(alerta.contenido);
    }
    // The content may hold names and values from the server or the database: never markup.
    // The toolkit gives the content label no format of its own, so it is set on the label.
    if (auto* contenido = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        contenido->setTextFormat(Qt::PlainText);

    QMessageBox::StandardButtons estandar = alerta.estandar;
    if (alerta.botones.isEmpty() && estandar == QMessageBox::NoButton) {
        estandar = alerta.tipo == Tipo::Confirmacion ? (QMessageBox::Ok | QMessageBox::Cancel)
                                                     : QMessageBox::Ok;
    }
    caja->setStandardButtons(estandar);

    QAbstractButton* escape = nullptr;
    for (int i = 0; i < alerta.botones.size(); ++i) {
        const Boton& b = alerta.botones.at(i);
        QPushButton* boton = caja->addButton(b.texto, b.rol);
        boton->setObjectName(nombreDe(b));
        boton->setProperty(kIndicePropio, i);
        if (!escape && b.rol == QMessageBox::RejectRole) escape = boton;
    }
    // Closing the window answers with the first cancel-role button, as pressing it would.
    if (escape) caja->setEscapeButton(escape);
    return caja;
}

Respuesta respuesta(const QMessageBox* caja) {
    Respuesta r;
    QAbstractButton* pulsado = caja->clickedButton();
    if (!pulsado) return r;
    const QVariant indice = pulsado->property(kIndicePropio);
    if (indice.isValid()) {
        r.propio = indice.toInt();
    } else {
        r.estandar = caja->standardButton(pulsado);
    }
    return r;
}

Respuesta mostrar(const Alerta& alerta, QWidget* padre) {
    QMessageBox* caja = crear(alerta, padre);
    caja->exec();
    const Respuesta r = respuesta(caja);
    delete caja;
    return r;
}

void cerrar(QMessageBox* caja) {
    if (!caja || !caja->isVisible()) return;
    if (caja->escapeButton()) {
        caja->close();
    }
    // Without an escape button the toolkit refuses a close request; end the dialog instead.
    if (caja->isVisible()) caja->done(QDialog::Rejected);
}

void cerrarDespues(QMessageBox* caja, int ms) {
    QPointer<QMessageBox> guardada(caja);
    QTimer::singleShot(ms, caja, [guardada] { cerrar(guardada.data()); });
}

void mostrarFatal(const Alerta& alerta, bool cerrarLector, QWidget* padre) {
    mostrar(alerta, padre);
    Salida::terminar(cerrarLector);
}

Alerta errorBaseDatos() {
    Alerta a;
    a.tipo = Tipo::Error;
    a.titulo = QStringLiteral("Error de lectura");
    a.cabecera = QStringLiteral("Ha ocurrido un error mientras se accedía a su información. \n"
                                "El programa debe cerrarse.");
    a.contenido = QStringLiteral("Si el problema persiste, comuníquese con el soporte técnico de "
                                 "su proveedor del sistema de asistencia.");
    a.estandar = QMessageBox::Ok;
    return a;
}

}  // namespace Alertas
