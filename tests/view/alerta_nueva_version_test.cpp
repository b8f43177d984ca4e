/*
 * Checks the alert that announces a newer version, from the server's JSON answer to the address
 * handed to the browser. The fixture points the update setting at a test server and takes over the
 * opening of https addresses, so a followed link ends in a list instead of a real browser. Each
 * test scripts the server's answer and the reaction to a dialog first and then calls
 * comprobarNuevaVersion, because the alert is answered while it is on view. The tests cover one
 * alert per run, the answers that must stay silent, and a version text that holds markup.
 */
#include "MainApp.h"
#include "NubePrueba.h"
#include "PruebaGui.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QUrl>

namespace {

// Stands in for the system browser: records the addresses it is asked to open.
class Navegador : public QObject {
    Q_OBJECT
public:
    QList<QUrl> abiertas;
public slots:
    // QDesktopServices calls this by its name, given as a string in SetUp. It therefore has to
    // stay a slot with this exact name and a QUrl parameter; a rename would still compile.
    void abrir(const QUrl& url) { abiertas.append(url); }
};

const QString kRuta = QStringLiteral("/Movil-public/version-zolbix.json");
const char* kDescarga = "https://descargas.example/terminal/setup.exe?v=2.0.0.10&canal=estable";

RespuestaGuion anuncio(const QString& version) {
    QJsonObject o{{"versionZolbix", version}, {"url", QLatin1String(kDescarga)}};
    return RespuestaGuion::ok(QJsonDocument(o).toJson());
}

class AlertaNuevaVersion : public PruebaGui {
protected:
    void SetUp() override {
        PruebaGui::SetUp();
        nube_ = std::make_unique<NubePrueba>();
        nube_->ajustar("update/url", nube_->direccion("Movil-public/version-zolbix.json"));
        nube_->ajustar("update/timeoutMs", "30000");  // no reply that comes is late, also on a loaded machine
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &navegador_, "abrir");
        // Created after the settings and the handler, so whatever it reads while being built is
        // already the test's.
        app_ = std::make_unique<MainApp>();
    }
    void TearDown() override {
        // The reverse of SetUp: the application goes while its server still exists, and the
        // handler is removed before navegador_, which it points to, is destroyed with the fixture.
        app_.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        nube_.reset();
        PruebaGui::TearDown();
    }
    ServidorAsistenciaPrueba& servidor() { return nube_->servidor(); }

    // The link of the alert on view, with its text as the user reads it.
    static QLabel* enlace(QWidget* dialogo) { return dialogo->findChild<QLabel*>(QStringLiteral("enlaceDescarga")); }
    // Rich text is reduced to what the user reads: tags that act as markup vanish, while escaped
    // ones come out as literal characters.
    static QString textoVisible(QLabel* etiqueta) {
        return QTextDocumentFragment::fromHtml(etiqueta->text()).toPlainText();
    }

    std::unique_ptr<NubePrueba> nube_;
    Navegador navegador_;
    std::unique_ptr<MainApp> app_;
};

TEST_F(AlertaNuevaVersion, UnaSolaVezPorEjecucionConEnlaceDeDescarga) {
    servidor().responder(kRuta, anuncio(QStringLiteral("2.0.0.10")));
    QString textoEnlace;
    bool seguiaAbierta = false;
    dialogos.alAparecer([&](QWidget* dialogo) {
        QLabel* e = enlace(dialogo);
        ASSERT_NE(e, nullptr);
        textoEnlace = textoVisible(e);
        // The argument is the label's whole rich text, not an address. The browser must still
        // receive kDescarga exactly, so the signal's argument cannot simply be opened.
        emit e->linkActivated(e->text());
        seguiaAbierta = dialogo->isVisible();
        qobject_cast<QMessageBox*>(dialogo)->button(QMessageBox::Ok)->click();
    });
    dialogos.pulsar(QMessageBox::Ok);  // would answer a second alert

    app_->comprobarNuevaVersion();
    EXPECT_TRUE(app_->isAlertaNuevaVersionMostrada());
    // Two calls must give two requests but one alert, so the answer scripted for a second one is
    // still pending afterwards.
    app_->comprobarNuevaVersion();  // the clocking screen loaded again

    ASSERT_EQ(dialogos.vistos().size(), 1);
    EXPECT_EQ(dialogos.pendientes(), 1) << "no second alert";
    EXPECT_EQ(servidor().peticiones().size(), 2u) << "the check itself runs on every load";
    const auto& visto = dialogos.vistos().first();
    EXPECT_EQ(visto.titulo, QStringLiteral("Actualización disponible"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("Hay una nueva versión de Marvistelo Desk disponible"));
    EXPECT_EQ(visto.icono, QMessageBox::Information);
    EXPECT_TRUE(visto.iconoVentana);
    EXPECT_TRUE(visto.modal);
    EXPECT_EQ(visto.botones.size(), 1);
    EXPECT_EQ(textoEnlace, QStringLiteral("Descargar Zolbix v2.0.0.10"));
    EXPECT_TRUE(seguiaAbierta);
    ASSERT_EQ(navegador_.abiertas.size(), 1);
    EXPECT_EQ(navegador_.abiertas.first(), QUrl(QLatin1String(kDescarga)));
}

TEST_F(AlertaNuevaVersion, SinNovedadNoHayAlerta) {
    const struct {
        const char* nombre;
        RespuestaGuion respuesta;
    } casos[] = {
        {"404", RespuestaGuion::conEstado(404, anuncio(QStringLiteral("9.0")).cuerpo)},
        {"no es JSON", RespuestaGuion::ok("Servicio no disponible")},
        {"misma versión", anuncio(QStringLiteral("2.0.0.8"))},
    };
    dialogos.pulsar(QMessageBox::Ok);  // would answer an alert that must not appear
    // Each round queues one answer and uses it. The 404 carries a body announcing 9.0, so the
    // status alone has to keep the alert away.
    for (const auto& c : casos) {
        servidor().encolar(kRuta, c.respuesta);
        app_->comprobarNuevaVersion();
        EXPECT_TRUE(dialogos.vistos().isEmpty()) << c.nombre;
        EXPECT_FALSE(app_->isAlertaNuevaVersionMostrada()) << c.nombre;
    }
    // Three requests for three cases show that the silence came from the answers and not from a
    // check that never ran.
    EXPECT_EQ(servidor().peticiones().size(), 3u);
}

TEST_F(AlertaNuevaVersion, LaVersionPublicadaSeMuestraComoTexto) {
    // Only the first differing segment has to be a number, so the rest may hold anything.
    servidor().responder(kRuta, anuncio(QStringLiteral("2.0.0.9.<b>beta</b>")));
    QString textoEnlace;
    dialogos.alAparecer([&](QWidget* dialogo) {
        if (QLabel* e = enlace(dialogo)) textoEnlace = textoVisible(e);
        qobject_cast<QMessageBox*>(dialogo)->button(QMessageBox::Ok)->click();
    });
    app_->comprobarNuevaVersion();
    ASSERT_TRUE(dialogos.esperar());
    // Had the label read the version as markup, the visible text would end in "2.0.0.9.beta",
    // without the tags.
    EXPECT_EQ(textoEnlace, QStringLiteral("Descargar Zolbix v2.0.0.9.<b>beta</b>"));
}

}  // namespace

#include "alerta_nueva_version_test.moc"
