/*
 * Asks whether a new version exists and, the first time an answer comes back, shows a modal notice
 * with a download link. The flag alertaNuevaVersionMostrada keeps later calls from showing it
 * again. The version only fills the link's text, while the url is kept apart and used when the
 * link is activated.
 */
#include "LlamadosRest.h"
#include "MainApp.h"
#include "util/Alertas.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include <memory>

void MainApp::comprobarNuevaVersion() {
    const auto nueva = LlamadosRest::consultarNuevaVersion();
    if (!nueva || alertaNuevaVersionMostrada) return;
    // A version or url missing from the answer becomes an empty string, so the notice is still
    // shown.
    mostrarAlertaNuevaVersion(nueva->getVersionZolbix().value_or(QString()), nueva->getUrl().value_or(QString()));
    alertaNuevaVersionMostrada = true;
}

void MainApp::mostrarAlertaNuevaVersion(const QString& version, const QString& url) {
    Alertas::Alerta alerta;
    alerta.tipo = Alertas::Tipo::Informacion;
    alerta.titulo = QStringLiteral("Actualización disponible");
    alerta.cabecera = QStringLiteral("Hay una nueva versión de Marvistelo Desk disponible");
    // The version comes from outside: it is shown as text, never read as markup.
    alerta.contenido = QStringLiteral("<a href=\"#descargar\">Descargar Zolbix v%1</a>").arg(version.toHtmlEscaped());
    alerta.estandar = QMessageBox::Ok;
    const std::unique_ptr<QMessageBox> caja(Alertas::crear(alerta, getPrimaryStage()));

    for (auto* etiqueta : caja->findChildren<QLabel*>()) {
        // The box holds other labels too; the one to turn into a link is found by its exact text.
        if (etiqueta->text() != alerta.contenido) continue;
        etiqueta->setObjectName(QStringLiteral("enlaceDescarga"));
        etiqueta->setTextFormat(Qt::RichText);
        // The link opens the address it was given, not whatever the label's markup names.
        etiqueta->setOpenExternalLinks(false);
        etiqueta->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        const QUrl destino(url, QUrl::StrictMode);
        // destino is captured by value, and the handler ignores the "#descargar" that the signal
        // carries.
        connect(etiqueta, &QLabel::linkActivated, etiqueta, [destino] { QDesktopServices::openUrl(destino); });
    }
    caja->exec();
}
