#include "PruebaGui.h"
#include "util/Alertas.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using Alertas::Alerta;
using Alertas::Boton;
using Alertas::Tipo;

class AlertasPrueba : public PruebaGui {};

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
    std::unique_ptr<QMessageBox> caja(Alertas::crear(a));
    QStringList vistos;
    for (const QLabel* l : caja->findChildren<QLabel*>()) {
        if (l->text() != a.cabecera && l->text() != a.contenido) continue;
        vistos << l->text();
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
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
    quitarIcono();
    std::unique_ptr<QMessageBox> caja(Alertas::crear(conBotones({{QStringLiteral("Aceptar")}})));
    EXPECT_TRUE(caja->windowIcon().isNull());
}

TEST_F(AlertasPrueba, CerrarLaVentanaEquivaleAlPrimerBotonConRolCancelar) {
    const Alerta a = conBotones({{QStringLiteral("Reintentar"), QMessageBox::AcceptRole},
                                 {QStringLiteral("Salir")},
                                 {QStringLiteral("Otro")}});
    dialogos.cerrarVentana();
    const auto r = Alertas::mostrar(a);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_TRUE(r.es(1));
}

TEST_F(AlertasPrueba, LosBotonesPropiosSeDistinguenPorNombreYPorTexto) {
    const Alerta a = conBotones({{QStringLiteral("Continuar sin lector"), QMessageBox::RejectRole},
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
    EXPECT_EQ(r.propio, -1);
    QStringList botones = dialogos.vistos().first().botones;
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
        EXPECT_EQ(ConductorDialogos::sinMnemonico(caja->button(e.boton)->text()), QString::fromUtf8(e.etiqueta));
    }
}

TEST_F(AlertasPrueba, SinBotonesLlevaElAceptarDelSistema) {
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
    Alertas::cerrarDespues(caja.get(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !caja->isVisible(); }, 2000));
    EXPECT_EQ(Alertas::respuesta(caja.get()).propio, -1);
}

TEST_F(AlertasPrueba, CerrarDespuesDeUnaAlertaYaBorradaNoHaceNada) {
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
    dialogos.alAparecer([this](QWidget* dialogo) {
        EXPECT_EQ(fin.veces, 0) << "el programa termina después de la respuesta, no antes";
        qobject_cast<QMessageBox*>(dialogo)->buttons().first()->click();
    });
    Alertas::mostrarFatal(a, true);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(fin.veces, 1);
    EXPECT_EQ(fin.estado, 0);
    EXPECT_TRUE(fin.lectorCerrado);
}

TEST_F(AlertasPrueba, LaAlertaDeBaseDeDatosEsErrorDeLecturaConElAceptarDelSistema) {
    dialogos.pulsar(QMessageBox::Ok);
    Alertas::mostrarFatal(Alertas::errorBaseDatos(), false);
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
    EXPECT_EQ(fin.estado, 0);
    EXPECT_FALSE(fin.lectorCerrado);
}

TEST_F(AlertasPrueba, CerrarLaVentanaDeLaAlertaDeBaseDeDatosTambienTermina) {
    dialogos.cerrarVentana();
    Alertas::mostrarFatal(Alertas::errorBaseDatos(), false);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(fin.veces, 1);
}

}  // namespace
