// The dialog driver itself: it must answer every modal dialog, also one opened inside the
// nested event loop of its own answer, and give up a dialog nobody answers instead of hanging.
#include "ConductorDialogos.h"
#include "Pasos.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A message box run as the program runs its alerts: exec() inside whatever called it.
int mostrar(const QString& titulo, QWidget* padre = nullptr) {
    QMessageBox caja(QMessageBox::Information, titulo, titulo, QMessageBox::Ok | QMessageBox::Cancel, padre);
    return caja.exec();
}

class Conductor : public ::testing::Test {
protected:
    void TearDown() override { ConductorDialogos::cerrarModalesRestantes(); }
    ConductorDialogos dialogos;
};

TEST_F(Conductor, ResponderAbreOtroDialogoDentroDeSuBucle) {
    // "Aceptar" on the first dialog opens the second one inside the first answer's click.
    int segundo = -1;
    dialogos.alAparecer([&](QWidget* d) {
        auto* caja = qobject_cast<QMessageBox*>(d);
        segundo = mostrar(QStringLiteral("segundo"), caja);
        caja->button(QMessageBox::Ok)->click();
    });
    dialogos.pulsar(QMessageBox::Cancel);
    const int primero = mostrar(QStringLiteral("primero"));
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(primero, QMessageBox::Ok);
    EXPECT_EQ(segundo, QMessageBox::Cancel);
    ASSERT_EQ(dialogos.vistos().size(), 2);
    EXPECT_EQ(dialogos.vistos()[1].titulo, QStringLiteral("segundo"));
}

TEST_F(Conductor, UnDialogoAbiertoMientrasLaRespuestaEsperaTambienSeResponde) {
    // The fault of a blocking answer: it waits, and what it waits for opens a dialog.
    int tardio = -1;
    dialogos.alAparecer([&](QWidget* d) {
        QTimer::singleShot(20, [&] { tardio = mostrar(QStringLiteral("tardío")); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return tardio != -1; }, 5000))
            << "el diálogo tardío no se respondió";
        qobject_cast<QMessageBox*>(d)->button(QMessageBox::Ok)->click();
    });
    dialogos.pulsar(QMessageBox::Cancel);
    EXPECT_EQ(mostrar(QStringLiteral("primero")), QMessageBox::Ok);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(tardio, QMessageBox::Cancel);
}

TEST_F(Conductor, LosPasosDeUnaRespuestaNoLaDetienen) {
    // The answer queues what it does over time; a dialog opened between the steps is answered.
    QPointer<QMessageBox> primero;
    int intermedio = -1;
    dialogos.alAparecer([&](QWidget* d) {
        primero = qobject_cast<QMessageBox*>(d);
        dialogos.pasos()
            .hacer(
                [&] { QTimer::singleShot(0, [&] { intermedio = mostrar(QStringLiteral("intermedio")); }); })
            .cuando([&] { return intermedio != -1; }, QStringLiteral("se respondió el diálogo intermedio"))
            .hacer([&] { primero->button(QMessageBox::Ok)->click(); });
    });
    dialogos.pulsar(QMessageBox::Cancel);
    EXPECT_EQ(mostrar(QStringLiteral("primero")), QMessageBox::Ok);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(intermedio, QMessageBox::Cancel);
}

TEST_F(Conductor, UnDialogoSinRespuestaSeAbandonaConUnFallo) {
    dialogos.setLimiteMs(200);
    int resultado = -1;
    EXPECT_NONFATAL_FAILURE(resultado = mostrar(QStringLiteral("olvidado")), "olvidado");
    EXPECT_EQ(resultado, QDialog::Rejected);
}

TEST_F(Conductor, UnaCondicionQueNoLlegaFallaDiciendoQueFaltaYAbandona) {
    bool abandonado = false;
    bool despues = false;
    Pasos pasos;
    pasos.cuando([] { return false; }, QStringLiteral("llegó la señal"), 50, [&] { abandonado = true; })
        .hacer([&] { despues = true; });
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(QTest::qWaitFor([&] { return pasos.terminado(); }, 5000)),
                            "llegó la señal");
    EXPECT_TRUE(abandonado);
    EXPECT_FALSE(despues);
}

TEST_F(Conductor, EsperarDiceQueRespuestaQuedoSinDar) {
    dialogos.pulsar(QMessageBox::Ok);
    bool resultado = true;
    EXPECT_NONFATAL_FAILURE(resultado = dialogos.esperar(50), "1 respuestas sin dar");
    EXPECT_FALSE(resultado);
}

}  // namespace
