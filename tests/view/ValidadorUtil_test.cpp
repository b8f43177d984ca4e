/*
 * Drives a pair of password fields as a user would, with keys, paste and focus changes in an
 * active window, and checks what the validators leave in them. Refusing non-digits happens at
 * once, while trimming, the length mark and the prompt are checked after focus has left a field. A
 * separate test, without the fixture, compares the height of marked and neutral fields.
 */
#include "util/ValidadorUtil.h"
#include "util/EstiloCampo.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString kAyuda = QStringLiteral("(opcional, sólo números)");

class ValidadorUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window owns its layout and the three fields, so the raw pointers need no delete and
        // stay valid as long as the fixture does.
        auto* capa = new QVBoxLayout(&ventana);
        a = new QLineEdit(&ventana);
        b = new QLineEdit(&ventana);
        otro = new QLineEdit(&ventana);
        a->setObjectName(QStringLiteral("contrasenia"));
        b->setObjectName(QStringLiteral("contrasenia2"));
        capa->addWidget(a);
        capa->addWidget(b);
        capa->addWidget(otro);
    }

    // A field reports focus only inside an active window, so this must come before enfocar.
    void mostrar() {
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    }

    // Focus may arrive after the call returns, hence the wait. A failed ASSERT here ends only this
    // helper, and the test itself goes on.
    void enfocar(QLineEdit* campo) {
        campo->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([campo] { return campo->hasFocus(); }, 2000));
    }

    QWidget ventana;
    QLineEdit* a = nullptr;
    QLineEdit* b = nullptr;
    // Takes no part in the validation; it gives the focus somewhere to go when b or a has to lose
    // it.
    QLineEdit* otro = nullptr;
};

}  // namespace

TEST_F(ValidadorUtilTest, SoloDigitosYSeDeshaceLoDemas) {
    ValidadorUtil::agregarValidadores(a, b);
    mostrar();
    for (QLineEdit* campo : {a, b}) {
        SCOPED_TRACE(campo->objectName().toStdString());
        enfocar(campo);
        // Keys arrive one at a time, so each bad one is undone alone: "12", then "a" is dropped,
        // "123", the space is dropped, "1234".
        QTest::keyClicks(campo, QStringLiteral("12a3 4"));
        EXPECT_EQ(campo->text(), QStringLiteral("1234"));

        // Pasting a text with a non-digit leaves the field as it was.
        QApplication::clipboard()->setText(QStringLiteral("5x6"));
        // The paste is refused as a whole: the 5 and the 6 are not picked out of "5x6". The next
        // one goes in at the cursor, after 1234, and gives 1234567.
        campo->paste();
        EXPECT_EQ(campo->text(), QStringLiteral("1234"));
        QApplication::clipboard()->setText(QStringLiteral("567"));
        campo->paste();
        EXPECT_EQ(campo->text(), QStringLiteral("1234567"));

        struct Caso {
            QString texto;
            QString queda;
        };
        // The cases run in order on the same field, so the refused ones must leave the 1234567 of
        // the pastes above. Empty text is accepted, and 0042 keeps its leading zeros because the
        // content is text, not a number.
        const Caso casos[] = {
            {QStringLiteral("abc"), QStringLiteral("1234567")},
            {QStringLiteral(" 12"), QStringLiteral("1234567")},
            {QString(QChar(0x0663)), QStringLiteral("1234567")},  // a digit of another script
            {QStringLiteral("-1"), QStringLiteral("1234567")},
            {QString(), QString()},
            {QStringLiteral("0042"), QStringLiteral("0042")},
        };
        for (const Caso& c : casos) {
            campo->setText(c.texto);
            EXPECT_EQ(campo->text(), c.queda) << c.texto.toStdString();
        }
        campo->clear();
    }
}

TEST_F(ValidadorUtilTest, AlSalirRecortaMarcaLoLargoYMuestraLaAyuda) {
    // Set after the validators, this text would be refused for its spaces, as " 12" is in the test
    // above, and nothing would be left to trim.
    a->setText(QStringLiteral(" 12 "));  // already there before the validators
    ValidadorUtil::agregarValidadores(a, b);
    mostrar();

    enfocar(a);
    EXPECT_EQ(a->styleSheet(), QString::fromLatin1(ValidadorUtil::kEstiloNormal));
    enfocar(b);
    EXPECT_EQ(a->text(), QStringLiteral("12"));
    // Two digits are not an error, so there is no minimum length that "12" breaks.
    EXPECT_NE(a->styleSheet(), QString::fromLatin1(ValidadorUtil::kEstiloError));
    // B is still empty: both fields show the prompt.
    EXPECT_EQ(a->placeholderText(), kAyuda);
    EXPECT_EQ(b->placeholderText(), kAyuda);

    // Nine digits, one more than the eight accepted below. Typing is not cut short at the limit;
    // the mark shows once the focus has moved on.
    QTest::keyClicks(b, QStringLiteral("123456789"));
    enfocar(otro);
    EXPECT_EQ(b->styleSheet(), QString::fromLatin1(ValidadorUtil::kEstiloError));
    EXPECT_TRUE(a->placeholderText().isEmpty());
    EXPECT_TRUE(b->placeholderText().isEmpty());

    // Coming back clears the mark; eight digits are fine.
    enfocar(b);
    EXPECT_EQ(b->styleSheet(), QString::fromLatin1(ValidadorUtil::kEstiloNormal));
    b->setText(QStringLiteral("12345678"));
    enfocar(otro);
    EXPECT_EQ(b->styleSheet(), QString::fromLatin1(ValidadorUtil::kEstiloNormal));

    // Emptying one of them brings the prompt back on both.
    enfocar(a);
    a->clear();
    enfocar(otro);
    EXPECT_EQ(a->placeholderText(), kAyuda);
    EXPECT_EQ(b->placeholderText(), kAyuda);
}

// A field keeps its platform frame while neutral, and a marked one (red or green) draws a
// full frame of the same height, so a row does not jump when a field turns red.
TEST(EstiloCampoTest, UnCampoMarcadoConservaElAltoDelNeutro) {
    // With an empty style sheet the platform style goes on drawing the field, which is what keeps
    // its own frame.
    EXPECT_TRUE(QString::fromLatin1(ValidadorUtil::kEstiloNormal).isEmpty());
    EXPECT_TRUE(EstiloCampo::normal().isEmpty());
    const struct {
        const char* nombre;
        QString estilo;
    } marcas[] = {
        {"rojo", QString::fromLatin1(ValidadorUtil::kEstiloError)},
        {"rojo de formulario", EstiloCampo::error()},
        {"verde", EstiloCampo::correcto()},
    };
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    // The references never get a style sheet. They hold the same text as the marked widgets, so
    // only the sheet can make the heights differ.
    auto* neutro = new QLineEdit(QStringLiteral("12345"), &ventana);
    auto* listaNeutra = new QComboBox(&ventana);
    listaNeutra->addItem(QStringLiteral("Usuario normal"));
    capa->addWidget(neutro);
    capa->addWidget(listaNeutra);
    for (const auto& marca : marcas) {
        SCOPED_TRACE(marca.nombre);
        // An empty sheet would make the height checks below pass without testing anything.
        EXPECT_FALSE(marca.estilo.isEmpty());
        QLineEdit campo(QStringLiteral("12345"));
        campo.setStyleSheet(marca.estilo);
        // The field is never shown, so it is polished by hand to have the sheet applied before its
        // size is read.
        campo.ensurePolished();
        EXPECT_EQ(campo.sizeHint().height(), neutro->sizeHint().height());
        // A combo box has a frame and a size hint of its own, so a line edit of the right height
        // does not prove it right too.
        QComboBox lista;
        lista.addItem(QStringLiteral("Usuario normal"));
        lista.setStyleSheet(marca.estilo);
        lista.ensurePolished();
        EXPECT_EQ(lista.sizeHint().height(), listaNeutra->sizeHint().height());
    }
}
