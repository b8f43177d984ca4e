/*
 * Checks how an Alerta description becomes a message box, how its answer comes back, and how fatal
 * alerts and signals end the program. Tests of appearance build the box with Alertas::crear and
 * inspect it; tests of answers script a press through dialogos and then call mostrar or
 * mostrarFatal, which return once the box is answered. The end of the program is recorded in fin,
 * with its count, its status and whether the reader was closed, so a test can go on after it. The
 * last part shows real windows and measures width, line breaks, default button and position.
 */
#include "util/Alertas.h"
#include "MainApp.h"
#include "PruebaGui.h"
#include "gestionusuarios/InscripcionHuellas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include <memory>

namespace {

using Alertas::Alerta;
using Alertas::Boton;
using Alertas::Tipo;

class AlertasPrueba : public PruebaGui {};

// The three texts differ, so a test can tell which one landed in which place. The order of the
// list matters: an answer is reported as the index of the button in it.
Alerta conBotones(QList<Boton> botones) {
    Alerta a;
    a.tipo = Tipo::Advertencia;
    a.titulo = QStringLiteral("Título");
    a.cabecera = QStringLiteral("Cabecera");
    a.contenido = QStringLiteral("Contenido");
    a.botones = std::move(botones);
    return a;
}

TEST_F(AlertasPrueba, MuestraTituloCabeceraContenidoIconoYEsModal) {
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    // The press was scripted beforehand because this call does not return until the box is
    // answered; scripted after it, the press would come too late.
    const auto r = Alertas::mostrar(conBotones({{QStringLiteral("Aceptar")}}));
    ASSERT_TRUE(dialogos.esperar());
    ASSERT_EQ(dialogos.vistos().size(), 1);
    const auto& visto = dialogos.vistos().first();
    EXPECT_EQ(visto.titulo, QStringLiteral("Título"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("Cabecera"));
    EXPECT_EQ(visto.contenido, QStringLiteral("Contenido"));
    EXPECT_EQ(visto.icono, QMessageBox::Warning);
    EXPECT_TRUE(visto.iconoVentana);
    EXPECT_TRUE(visto.modal);
    EXPECT_TRUE(r.es(0));
}

TEST_F(AlertasPrueba, SinCabeceraElContenidoEsElTextoPrincipal) {
    Alerta a = conBotones({{QStringLiteral("Aceptar")}});
    // With no header the content moves up to the main text and the informative text stays empty,
    // so the message is not shown twice.
    a.cabecera.clear();
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    Alertas::mostrar(a);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().first().cabecera, QStringLiteral("Contenido"));
    EXPECT_TRUE(dialogos.vistos().first().contenido.isEmpty());
}

// Names and values from the server or the database reach alerts as they are: no label of
// the alert may read them as markup.
TEST_F(AlertasPrueba, CabeceraYContenidoSeMuestranComoTextoSinMarcas) {
    Alerta a = conBotones({{QStringLiteral("Aceptar")}});
    a.cabecera = QStringLiteral("<h1><font color=red>Ana</font></h1>");
    a.contenido = QStringLiteral("El empleado <img src=\"huellas/ultimaHuella.bmp\"> no será enviado");
    // crear hands over a box that is not shown, and the caller owns it; the unique_ptr deletes it
    // even when an assertion fails.
    std::unique_ptr<QMessageBox> caja(Alertas::crear(a));
    QStringList vistos;
    for (const QLabel* l : caja->findChildren<QLabel*>()) {
        // A message box may have other labels, such as the one of its icon, so the two wanted are
        // picked by their text. Comparing with the raw strings also shows that the markup was left
        // unchanged.
        if (l->text() != a.cabecera && l->text() != a.contenido) continue;
        vistos << l->text();
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
    // Without this count the loop would pass even if no label had matched.
    EXPECT_EQ(vistos.size(), 2) << "both texts are on labels of their own";
}

TEST_F(AlertasPrueba, CadaTipoLlevaSuIcono) {
    const struct {
        Tipo tipo;
        QMessageBox::Icon icono;
    } casos[] = {
        {Tipo::Informacion, QMessageBox::Information}, {Tipo::Advertencia, QMessageBox::Warning},
        {Tipo::Error, QMessageBox::Critical},          {Tipo::Confirmacion, QMessageBox::Question},
        {Tipo::Ninguno, QMessageBox::NoIcon},
    };
    for (const auto& caso : casos) {
        Alerta a = conBotones({{QStringLiteral("Aceptar")}});
        a.tipo = caso.tipo;
        std::unique_ptr<QMessageBox> caja(Alertas::crear(a));
        EXPECT_EQ(caja->icon(), caso.icono);
    }
}

TEST_F(AlertasPrueba, SinArchivoDeIconoLaAlertaNoTieneIcono) {
    // Has to come before crear, since the icon is looked at on the finished box.
    quitarIcono();
    std::unique_ptr<QMessageBox> caja(Alertas::crear(conBotones({{QStringLiteral("Aceptar")}})));
    EXPECT_TRUE(caja->windowIcon().isNull());
}

TEST_F(AlertasPrueba, CerrarLaVentanaEquivaleAlPrimerBotonConRolCancelar) {
    // Only "Reintentar" is given a role here; the other two keep the default one. Closing the
    // window must give index 1: not 0, which accepts, and not 2, which has the same role but comes
    // later.
    const Alerta a = conBotones({{QStringLiteral("Reintentar"), QMessageBox::AcceptRole},
                                 {QStringLiteral("Salir")},
                                 {QStringLiteral("Otro")}});
    dialogos.cerrarVentana();
    const auto r = Alertas::mostrar(a);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_TRUE(r.es(1));
}

TEST_F(AlertasPrueba, LosBotonesPropiosSeDistinguenPorNombreYPorTexto) {
    // The second button has a name, "reintentar", that differs from its text in the capital
    // letter, so each look-up can match in one way only. The same description is shown twice, and
    // the index reported follows the list, not the order of the presses.
    const Alerta a =
        conBotones({{QStringLiteral("Continuar sin lector"), QMessageBox::RejectRole},
                    {QStringLiteral("Reintentar"), QMessageBox::AcceptRole, QStringLiteral("reintentar")}});
    dialogos.pulsarNombre(QStringLiteral("reintentar"));
    EXPECT_TRUE(Alertas::mostrar(a).es(1));
    dialogos.pulsarTexto(QStringLiteral("Continuar sin lector"));
    EXPECT_TRUE(Alertas::mostrar(a).es(0));
    ASSERT_TRUE(dialogos.esperar());
}

TEST_F(AlertasPrueba, LosBotonesEstandarLlevanLasEtiquetasDelSistemaEnEspanol) {
    Alerta a;
    a.tipo = Tipo::Confirmacion;
    a.titulo = QStringLiteral("Confirmación");
    a.estandar = QMessageBox::Yes | QMessageBox::No;
    dialogos.pulsar(QMessageBox::No);
    const auto r = Alertas::mostrar(a);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_TRUE(r.es(QMessageBox::No));
    // A standard button has no place in the list of own buttons, so propio stays at -1 and the
    // answer is asked for by the button's code.
    EXPECT_EQ(r.propio, -1);
    QStringList botones = dialogos.vistos().first().botones;
    // The order in which a message box lays out its buttons depends on the platform, so the labels
    // are sorted before they are compared.
    botones.sort();
    EXPECT_EQ(botones, (QStringList{QStringLiteral("No"), QStringLiteral("Sí")}));

    const struct {
        QMessageBox::StandardButton boton;
        const char* etiqueta;
    } etiquetas[] = {
        {QMessageBox::Ok, "Aceptar"}, {QMessageBox::Cancel, "Cancelar"}, {QMessageBox::Close, "Cerrar"}};
    for (const auto& e : etiquetas) {
        Alerta b;
        b.estandar = e.boton;
        std::unique_ptr<QMessageBox> caja(Alertas::crear(b));
        // Qt button texts may hold an ampersand that marks the shortcut key, so the label is
        // compared without it.
        EXPECT_EQ(ConductorDialogos::sinMnemonico(caja->button(e.boton)->text()),
                  QString::fromUtf8(e.etiqueta));
    }
}

TEST_F(AlertasPrueba, SinBotonesLlevaElAceptarDelSistema) {
    // An alert with neither own nor standard buttons would leave nothing to press. A default
    // Alerta gets Ok alone, while a Confirmacion gets Ok and Cancel, so that the question can be
    // declined.
    std::unique_ptr<QMessageBox> informacion(Alertas::crear(Alerta{}));
    EXPECT_NE(informacion->button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(informacion->buttons().size(), 1);

    Alerta pregunta;
    pregunta.tipo = Tipo::Confirmacion;
    std::unique_ptr<QMessageBox> confirmacion(Alertas::crear(pregunta));
    EXPECT_NE(confirmacion->button(QMessageBox::Ok), nullptr);
    EXPECT_NE(confirmacion->button(QMessageBox::Cancel), nullptr);
}

TEST_F(AlertasPrueba, CerrarDespuesCierraLaAlertaAunqueNoTengaBotonCancelar) {
    const Alerta a = conBotones({{QStringLiteral("Aceptar"), QMessageBox::AcceptRole}});
    std::unique_ptr<QMessageBox> caja(Alertas::crear(a));
    caja->show();
    ASSERT_TRUE(caja->isVisible());
    // The closing runs on a timer, so it needs the event loop that qWaitFor keeps turning. The
    // wait of 2000 ms is a limit for slow machines and ends as soon as the box is hidden.
    Alertas::cerrarDespues(caja.get(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !caja->isVisible(); }, 2000));
    // Being closed by time is no answer: the result must be -1 and not 0, the index of the only
    // button.
    EXPECT_EQ(Alertas::respuesta(caja.get()).propio, -1);
}

TEST_F(AlertasPrueba, CerrarDespuesDeUnaAlertaYaBorradaNoHaceNada) {
    // A plain pointer, because the test itself deletes the box while the closing is still pending;
    // a unique_ptr would delete it a second time.
    auto* caja = Alertas::crear(conBotones({{QStringLiteral("Aceptar")}}));
    caja->show();
    Alertas::cerrarDespues(caja, 30);
    delete caja;
    // A later timer of the same thread fires after the one that would have closed it.
    bool despues = false;
    QTimer::singleShot(60, [&despues] { despues = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return despues; }, 5000)) << "el temporizador de control no llegó";
}

TEST_F(AlertasPrueba, LaAlertaFatalTerminaElProgramaUnaVezRespondida) {
    Alerta a = conBotones({{QStringLiteral("Aceptar")}});
    a.tipo = Tipo::Error;
    a.contenido = QStringLiteral("El programa debe cerrarse");
    // The count is read while the alert is still open: it must be 0 here and 1 once mostrarFatal
    // has returned.
    dialogos.alAparecer([this](QWidget* dialogo) {
        EXPECT_EQ(fin.veces, 0) << "el programa termina después de la respuesta, no antes";
        qobject_cast<QMessageBox*>(dialogo)->buttons().first()->click();
    });
    // The last argument decides whether the reader is closed with the program. It is true here and
    // false in the database alert's test, and fin.lectorCerrado has to follow it.
    Alertas::mostrarFatal(a, Salida::Causa::ErrorGuardado, true);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorGuardado)) << "a failure, with its own status";
    EXPECT_TRUE(fin.lectorCerrado);
}

TEST_F(AlertasPrueba, LaAlertaDeBaseDeDatosEsErrorDeLecturaConElAceptarDelSistema) {
    dialogos.pulsar(QMessageBox::Ok);
    // errorBaseDatos brings no cause of its own, so the caller passes it, and the exit status is
    // that cause as a number.
    Alertas::mostrarFatal(Alertas::errorBaseDatos(), Salida::Causa::ErrorLectura, false);
    ASSERT_TRUE(dialogos.esperar());
    const auto& visto = dialogos.vistos().first();
    EXPECT_EQ(visto.titulo, QStringLiteral("Error de lectura"));
    EXPECT_EQ(visto.cabecera, QStringLiteral("Ha ocurrido un error mientras se accedía a su información. \n"
                                             "El programa debe cerrarse."));
    EXPECT_FALSE(visto.contenido.isEmpty());
    EXPECT_EQ(visto.icono, QMessageBox::Critical);
    EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Aceptar")});
    EXPECT_TRUE(visto.iconoVentana);
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, static_cast<int>(Salida::Causa::ErrorLectura));
    EXPECT_FALSE(fin.lectorCerrado);
}

TEST_F(AlertasPrueba, CerrarLaVentanaDeLaAlertaDeBaseDeDatosTambienTermina) {
    // Dismissing the window must not be a way to keep running after a fatal error: the program
    // ends once, as if the button had been pressed.
    dialogos.cerrarVentana();
    Alertas::mostrarFatal(Alertas::errorBaseDatos(), Salida::Causa::ErrorLectura, false);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(fin.veces, 1);
}

// A service manager's stop, Ctrl-C and a closed terminal end the program as closing its window
// does: status 0, the reader closed.
TEST_F(AlertasPrueba, UnaSenalDeTerminoTerminaComoCerrarLaVentana) {
    MainApp app;
    // Must come before the first raise: the default action of these three signals is to kill the
    // process, and the whole test program with it.
    app.atenderSenales();
    for (const int senal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(senal);
        // fin keeps counting through the loop, so each signal is measured against the count before
        // it. The wait ends at the first increase, and the check after it catches a signal that
        // ended the program twice.
        const int antes = fin.veces;
        ASSERT_EQ(::raise(senal), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fin.veces > antes; }, 10000)) << "the signal ended nothing";
        EXPECT_EQ(fin.veces, antes + 1);
        EXPECT_EQ(fin.estado, 0);
        EXPECT_TRUE(fin.lectorCerrado);
    }
}

// While a fatal alert waits for its answer, a signal ends the program with that alert's status:
// the failure has happened, whichever way the program then ends.
TEST_F(AlertasPrueba, UnaSenalConUnaAlertaFatalAbiertaTerminaConElEstadoDeLaAlerta) {
    MainApp app;
    app.atenderSenales();
    Alerta a = conBotones({{QStringLiteral("Aceptar")}});
    a.tipo = Tipo::Error;
    a.contenido = QStringLiteral("El programa debe cerrarse");
    // Both start at values the final checks reject, so the test fails if the callback never gets
    // to copy the real ones.
    int estadoDeLaSenal = -1;
    bool lectorDeLaSenal = true;
    dialogos.alAparecer([&](QWidget* dialogo) {
        ::raise(SIGTERM);
        // Answered once the signal's end has come, from the alert's own event loop.
        auto* caja = qobject_cast<QMessageBox*>(dialogo);
        // The box is the timer's parent, so polling cannot outlive the dialog. The captured locals
        // stay valid because mostrarFatal does not return before the answer.
        auto* sondeo = new QTimer(caja);
        QObject::connect(sondeo, &QTimer::timeout, caja, [&, caja, sondeo] {
            if (fin.veces == 0) return;
            sondeo->stop();
            // Copied before the click: the answer makes mostrarFatal end the program again, and
            // from then on fin no longer tells what the signal alone did.
            estadoDeLaSenal = fin.estado;
            lectorDeLaSenal = fin.lectorCerrado;
            caja->buttons().first()->click();
        });
        sondeo->start(10);
    });
    Alertas::mostrarFatal(a, Salida::Causa::ErrorEscritura, false);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(estadoDeLaSenal, static_cast<int>(Salida::Causa::ErrorEscritura));
    EXPECT_FALSE(lectorDeLaSenal) << "the alert leaves the reader alone";
}

// ---- How alerts are drawn: width, lines, default button, place ----

Alerta alerta(Tipo tipo, const char* titulo, const char* cabecera, const char* contenido,
              QList<Boton> botones = {}) {
    Alerta a;
    a.tipo = tipo;
    a.titulo = QString::fromUtf8(titulo);
    a.cabecera = QString::fromUtf8(cabecera);
    a.contenido = QString::fromUtf8(contenido);
    a.botones = std::move(botones);
    return a;
}

// Shows the alert and lets the toolkit lay it out as on screen.
std::unique_ptr<QMessageBox> mostrada(const Alerta& a, QWidget* padre = nullptr) {
    std::unique_ptr<QMessageBox> caja(Alertas::crear(a, padre));
    caja->show();
    // An expectation and not an assertion, because the ASSERT macros of Google Test return without
    // a value and cannot be used in a function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(caja.get()));
    // Layout and moves still queued after the first exposure are carried out here, so callers
    // measure the final size and place.
    QCoreApplication::processEvents();
    return caja;
}

// The names looked up are the ones QMessageBox gives its own labels. The result is null when the
// box has no such label, which sinCortes checks before using it.
QLabel* etiqueta(const QMessageBox& caja, const char* nombre) {
    return caja.findChild<QLabel*>(QString::fromLatin1(nombre));
}

int anchoTitulo(const QString& titulo) {
    // The title bar is drawn by the window system, so its text cannot be measured on the box
    // itself. The bold font of Qt's own title bars serves as the measure.
    QFont fuente = QApplication::font("QMdiSubWindowTitleBar");
    fuente.setBold(true);
    return QFontMetrics(fuente).horizontalAdvance(titulo);
}

// Every line of the label is as wide as the label lets it be: no line is broken again, unless
// it is longer than the widest line an alert takes.
void sinCortes(const QLabel* l) {
    ASSERT_NE(l, nullptr);
    for (const QString& linea : l->text().split(QLatin1Char('\n'))) {
        SCOPED_TRACE(linea.toStdString());
        EXPECT_FALSE(linea.startsWith(QLatin1Char(' '))) << "una línea no empieza con un blanco";
        const int ancho = l->fontMetrics().horizontalAdvance(linea);
        // A line narrower than the limit needs its full width. One that measures kAnchoMaximoLinea
        // + 200 needs only kAnchoMaximoLinea, and may wrap.
        EXPECT_GE(l->contentsRect().width(), std::min(ancho, Alertas::kAnchoMaximoLinea));
    }
}

TEST_F(AlertasPrueba, CadaAlertaEsTanAnchaComoSuTituloYSuLineaMasLarga) {
    const Boton aceptar{QStringLiteral("Aceptar")};
    const struct {
        const char* nombre;
        Alerta alerta;
    } casos[] = {
        {"esperando huellas", InscripcionHuellas::alertaRegistroEsperando()},
        {"error de lectura", Alertas::errorBaseDatos()},
        {"información faltante",
         alerta(Tipo::Error, "Error de registro", "Información faltante",
                "Para continuar el registro debe ingresar al menos una huella o una contraseña válida",
                {aceptar})},
        {"registro duplicado",
         alerta(Tipo::Error, "Estado de verificación", "Registro de asistencia duplicado",
                "El registro de asistencia del empleado MARÍA JOSÉ PÉREZ DE LA FUENTE\n no será enviado al "
                "servidor, ya que ha pasado menos tiempo\n desde su última marcación del establecido para el "
                "fichaje\n duplicado")},
        {"error de instalación",
         alerta(
             Tipo::Error, "Error de instalación",
             "El driver del sensor biométrico no se encuentra instalado o presenta problemas.\nEl programa "
             "debe cerrarse",
             "Si el problema persiste, comuníquese con el soporte técnico de su proveedor del sistema de "
             "asistencia.",
             {{QStringLiteral("Salir")}})},
        {"error de conexión, sin cabecera",
         alerta(Tipo::Error, "Error de conexión", "",
                "No se ha podido establecer la conexión con el servidor",
                {{QStringLiteral("Salir"), QMessageBox::ActionRole, {}, true},
                 {QStringLiteral("Configuración del servidor"), QMessageBox::ActionRole},
                 {QStringLiteral("Reintentar conexión"), QMessageBox::ActionRole},
                 {QStringLiteral("Iniciar sin conexión"), QMessageBox::ActionRole}})},
        {"nuevo registro, dos líneas",
         alerta(Tipo::Confirmacion, "Nuevo registro",
                "Si desea realizar un nuevo registro de empleado, presione\nNuevo Registo. De lo contrario "
                "presione salir",
                "",
                {{QStringLiteral("Salir")}, {QStringLiteral("Nuevo Registro"), QMessageBox::ActionRole}})},
        {"un párrafo más ancho que la alerta",
         alerta(
             Tipo::Error, "Error de dispositivo", "No se pudo iniciar el lector de huellas correctamente.",
             "Por favor verifique que este se encuentre correctamente conectado e inténtelo nuevamente. Si "
             "decide continuar sin iniciar el lector, no podrá hacer uso del reconocimiento biométrico",
             {{QStringLiteral("Reintentar")}, {QStringLiteral("Continuar sin lector")}})},
        {"un título largo y un texto corto",
         alerta(Tipo::Informacion, "Información del estado de la conexión con el servidor", "", "Listo",
                {aceptar})},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const auto caja = mostrada(caso.alerta);
        // Two lower limits hold at once: the fixed minimum, and the title plus the room its frame
        // takes. The last case, a long title over the text "Listo", is the one where the title
        // should set the width.
        EXPECT_GE(caja->width(), Alertas::kAnchoMinimo);
        EXPECT_GE(caja->width(), anchoTitulo(caja->windowTitle()) + Alertas::kMarcoTitulo);
        sinCortes(etiqueta(*caja, "qt_msgbox_label"));
        // The second label is expected only when header and content both have text; with one of
        // them empty, the other is in the main label checked above.
        if (!caso.alerta.cabecera.isEmpty() && !caso.alerta.contenido.isEmpty()) {
            sinCortes(etiqueta(*caja, "qt_msgbox_informativelabel"));
        }
        for (const QPushButton* b : caja->findChildren<QPushButton*>()) {
            // A button narrower than its size hint would cut its text, which matters most in the
            // case with four buttons in a row.
            EXPECT_GE(b->width(), b->sizeHint().width()) << "botón " << b->text().toStdString();
        }
        caja->close();
    }
}

// Line breaks stay where the texts put them; the blanks after them are not shown.
TEST_F(AlertasPrueba, LosSaltosDeLineaQuedanSinBlancosAlComienzo) {
    const auto caja =
        mostrada(alerta(Tipo::Error, "Estado de verificación", "Registro de asistencia duplicado",
                        "El registro de asistencia del empleado Ana Rojas\n no será enviado al "
                        "servidor\n desde su última marcación\n duplicado"));
    // The three breaks are kept and give four lines; the blank that followed each one is gone, so
    // "\n no será" becomes "\nno será".
    EXPECT_EQ(caja->informativeText(),
              QStringLiteral("El registro de asistencia del empleado Ana Rojas\nno será "
                             "enviado al servidor\ndesde su última marcación\nduplicado"));
}

// The waiting dialog's content is rewritten at each press; the dialog keeps its width.
TEST_F(AlertasPrueba, ElAnchoNoCambiaMientrasCambiaElContenido) {
    const auto caja = mostrada(InscripcionHuellas::alertaRegistroEsperando());
    const int ancho = caja->width();
    // Short and long texts alternate, so the width is tested against both growing and shrinking.
    // They are set on the box directly, after crear has finished, so the width has to allow for
    // them from the start.
    for (const char* texto :
         {"Ingresando huella...", "Presione 2 veces el sensor para completar el ingreso de una huella",
          "Ingresando huella...", "Presione 1 vez el sensor para completar el ingreso de una huella"}) {
        SCOPED_TRACE(texto);
        caja->setInformativeText(QString::fromUtf8(texto));
        QCoreApplication::processEvents();
        EXPECT_EQ(caja->width(), ancho);
        sinCortes(etiqueta(*caja, "qt_msgbox_informativelabel"));
    }
}

// A button that ends the program is never pressed by Enter: the first of the others is the
// default one and has the focus.
TEST_F(AlertasPrueba, EnterNuncaPulsaUnBotonQueTerminaElPrograma) {
    // The fourth value of the first button, true, marks it as one that ends the program. It is
    // also first in the list, where a plain rule of taking the first button would choose it.
    const Alerta a =
        alerta(Tipo::Error, "Error de conexión", "", "No se ha podido establecer la conexión con el servidor",
               {{QStringLiteral("Salir"), QMessageBox::ActionRole, {}, true},
                {QStringLiteral("Configuración del servidor"), QMessageBox::ActionRole},
                {QStringLiteral("Reintentar conexión"), QMessageBox::ActionRole}});
    bool salirPorDefecto = true;
    QString enfocado;
    dialogos.alAparecer([&](QWidget* d) {
        auto* caja = qobject_cast<QMessageBox*>(d);
        // The button was given an empty name in the list, yet it is looked up as "botonSalir". The
        // variable starts as true, the failing value, in case this callback never runs.
        salirPorDefecto = caja->findChild<QPushButton*>(QStringLiteral("botonSalir"))->isDefault();
        if (auto* b = qobject_cast<QPushButton*>(caja->focusWidget())) enfocado = b->text();
        // A timer of zero sends the key once the event loop runs again, so this callback has
        // returned before Enter closes the dialog. The key goes to the box and not to a chosen
        // button, as the default button is what is being tested.
        QTimer::singleShot(0, caja, [caja] { QTest::keyClick(caja, Qt::Key_Return); });
    });
    const auto r = Alertas::mostrar(a);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_FALSE(salirPorDefecto);
    EXPECT_EQ(enfocado, QStringLiteral("Configuración del servidor"));
    EXPECT_TRUE(r.es(1)) << "Enter pulsó el botón " << r.propio;
}

// Alerts open centred on the main window, also when the window manager places the window
// only after the alert, and on the screen while there is no window yet.
TEST_F(AlertasPrueba, LaAlertaSeCentraEnLaVentanaPrincipalOEnLaPantalla) {
    const Alerta a =
        alerta(Tipo::Error, "Error de lectura", "Cabecera", "Contenido", {{QStringLiteral("Aceptar")}});
    // Compares the centre of the frame, title bar included, and allows two pixels on each axis for
    // the rounding of halved sizes.
    const auto centrada = [](const QWidget& caja, const QRect& zona) {
        const QPoint d = caja.frameGeometry().center() - zona.center();
        return std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2;
    };
    {
        SCOPED_TRACE("sin ventana");
        const auto caja = mostrada(a);
        EXPECT_TRUE(centrada(*caja, caja->screen()->availableGeometry()));
        caja->close();
    }
    // Inside the test screen, which is smaller than the program's window: alerts stay on the screen.
    QWidget ventana;
    ventana.setGeometry(20, 20, 500, 400);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    auto* pantalla = new QWidget(&ventana);
    // The child starts 100 pixels down and is 300 high, so its centre lies at about 250 within a
    // window whose own centre is at about 200. An alert centred on its parent widget instead of
    // the window would be some 50 pixels off and fail.
    pantalla->setGeometry(0, 100, 500, 300);
    for (QWidget* padre : {static_cast<QWidget*>(nullptr), pantalla}) {
        SCOPED_TRACE(padre ? "con la pantalla como padre" : "sin padre");
        // Puts the window back where it began, since the round before has moved it.
        ventana.move(20, 20);
        const auto caja = mostrada(a, padre);
        EXPECT_TRUE(centrada(*caja, ventana.frameGeometry()));
        // Moved while the alert is open. The alert follows through events, so its new place is
        // waited for and not checked at once.
        ventana.move(250, 150);
        EXPECT_TRUE(QTest::qWaitFor([&] { return centrada(*caja, ventana.frameGeometry()); }, 2000))
            << "la alerta sigue a la ventana";
        caja->close();
    }
}

}  // namespace
