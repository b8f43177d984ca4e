/*
 * Drives a code-and-password dialog through simulated keys and clicks and checks what the user
 * would see. Each test builds its own dialog without a parent, shows it and waits for exposure
 * before sending input. Typed text passes through the digit filter into the two fields, the code
 * field switches the accept button, and that button hands both texts to the installed check, whose
 * answer decides between closing and staying open. Cancelling goes round the check.
 */
#include "DialogoCodigoClave.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "IconoFuente.h"

namespace {
// Looks the button up through the button box, because the dialog is not asked for it by an
// accessor here. The dialog must own a QDialogButtonBox with a Cancel button, or the pointers used
// here are null.
QPushButton* botonCancelar(DialogoCodigoClave& d) {
    return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
}
}  // namespace

TEST(DialogoCodigoClave, FieldsKeepDigitsOnlyAndAceptarFollowsTheCode) {
    DialogoCodigoClave d(nullptr, QStringLiteral("Marcación de usuario"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Marcación de usuario"));
    EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("cabeceraDialogo")), nullptr);
    // Exposure does not mean focus: activation arrives later through the event loop, so the focus
    // is polled for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.campoCodigo()->hasFocus(); }, 2000));
    EXPECT_FALSE(d.botonAceptar()->isEnabled());
    EXPECT_EQ(d.botonAceptar()->text(), QStringLiteral("Aceptar"));
    EXPECT_EQ(d.campoClave()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(d.campoCodigo(), QStringLiteral("12a3"));
    EXPECT_EQ(d.campoCodigo()->text(), QStringLiteral("123"));
    EXPECT_TRUE(d.botonAceptar()->isEnabled());
    QTest::keyClicks(d.campoClave(), QStringLiteral("x9 8"));
    EXPECT_EQ(d.campoClave()->text(), QStringLiteral("98"));

    d.campoCodigo()->clear();
    EXPECT_FALSE(d.botonAceptar()->isEnabled());
    // With the code empty the accept button is disabled, so Return must not close the dialog
    // either.
    QTest::keyClick(d.campoCodigo(), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
}

TEST(DialogoCodigoClave, CheckDecidesWhetherAceptarCloses) {
    DialogoCodigoClave d(nullptr, QStringLiteral("Verificación de administrador"), QStringLiteral("  texto"),
                         IconoFuente::kCandado);
    int llamadas = 0;
    bool dejar = false;
    QString codigoVisto, claveVista;
    // The lambda holds references, so changing dejar later changes the answer without installing
    // another check.
    d.setVerificacion([&](const QString& codigo, const QString& clave) {
        ++llamadas;
        codigoVisto = codigo;
        claveVista = clave;
        return dejar;
    });
    QSignalSpy terminado(&d, &QDialog::finished);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* grafico = d.findChild<QLabel*>(QStringLiteral("graficoCabecera"));
    ASSERT_NE(grafico, nullptr);
    EXPECT_EQ(grafico->text(), QString(QChar(IconoFuente::kCandado)));
    EXPECT_EQ(grafico->font().pixelSize(), 72);
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("textoCabecera"))->text(), QStringLiteral("  texto"));

    QTest::keyClicks(d.campoCodigo(), QStringLiteral("42"));
    QTest::keyClicks(d.campoClave(), QStringLiteral("7"));
    QTest::mouseClick(d.botonAceptar(), Qt::LeftButton);
    EXPECT_EQ(llamadas, 1);
    EXPECT_EQ(codigoVisto, QStringLiteral("42"));
    EXPECT_EQ(claveVista, QStringLiteral("7"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(terminado.count(), 0);

    dejar = true;
    QTest::mouseClick(d.botonAceptar(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(terminado.count(), 1);
    // The first index picks the emission and the second its argument, the result code of finished.
    EXPECT_EQ(terminado.at(0).at(0).toInt(), QDialog::Accepted);
}

TEST(DialogoCodigoClave, CancelClosesWithoutTheCheck) {
    DialogoCodigoClave d(nullptr, QStringLiteral("Marcación de usuario"));
    int llamadas = 0;
    // The comma expression counts the call and answers true, so a check run by mistake would show
    // in llamadas.
    d.setVerificacion([&](const QString&, const QString&) { return ++llamadas, true; });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTest::keyClicks(d.campoCodigo(), QStringLiteral("1"));
    QTest::mouseClick(botonCancelar(d), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(llamadas, 0);
}
