/*
 * Checks the administrator verification rules, the server address and port rules, the digit filter
 * for line edits and the two dialogs that use such fields. The rule tests are tables of inputs and
 * expected results run in a loop, with a trace that names the failing row. Employees come from an
 * in-memory lookup passed to the verification as a function, so no database is involved. The same
 * lookup serves the dialog test that first has a password refused and then accepted.
 */
#include "CampoNumerico.h"
#include "DialogoConfiguracionServidor.h"
#include "DialogoVerificacionAdministrador.h"
#include "RevisionServidor.h"
#include "MarcacionClave.h"
#include "bean/Empleado.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using MarcacionClave::Resultado;

namespace {

// Employees 7 (administrator with password 1234), 8 (administrator without password) and
// 9 (not an administrator).
std::shared_ptr<Empleado> empleado(int32_t codigo, bool admin, bool usaClave, std::optional<QString> clave) {
    // The code doubles as the id, so a found employee has an id, unlike the empty object the
    // lookup returns for an unknown code.
    auto e = std::make_shared<Empleado>();
    e->setIdEmpleado(codigo);
    e->setCodigo(codigo);
    e->setAdministradorReloj(admin);
    e->setUsaClave(usaClave);
    e->setClaveRegistro(std::move(clave));
    return e;
}

// Builds a new object on each call, so a test cannot alter what a later lookup sees. An unknown
// code yields an object and not null.
std::shared_ptr<Empleado> buscar(int32_t codigo) {
    switch (codigo) {
        case 7: return empleado(7, true, true, QStringLiteral("1234"));
        case 8: return empleado(8, true, false, std::nullopt);
        case 9: return empleado(9, false, true, QStringLiteral("1111"));
        default: return std::make_shared<Empleado>();  // no row: a fresh employee without id
    }
}

// The start-up verification takes codes of up to 10 characters.
constexpr int kLargoConexion = 10;

// Reduces the verification to yes or no for the dialog, using the same lookup and length limit as
// the table of cases. The reason for a refusal is dropped here.
bool aceptado(const QString& codigo, const QString& clave) {
    return MarcacionClave::verificarAdministrador(codigo, clave, buscar, kLargoConexion).resultado ==
           Resultado::Aceptado;
}

struct CasoVerificacion {
    const char* codigo;
    const char* clave;
    Resultado esperado;
};

}  // namespace

TEST(VerificacionAdministrador, ResultadoPorCodigoYClave) {
    // The limit of 10 characters is inclusive: 0000000007 still gets as far as a password refusal,
    // while the 11-character code counts as not registered. 2147483648 has 10 characters and
    // passes that limit, but is one above the largest signed 32-bit value. 2147483647 fits and
    // simply has no employee.
    const CasoVerificacion casos[] = {
        {"7", "1234", Resultado::Aceptado},
        {"7", "4321", Resultado::ClaveIncorrecta},
        {"7", "", Resultado::ClaveIncorrecta},
        {"007", "1234", Resultado::ClaveIncorrecta},         // leading zeros are not the code
        {"000000007", "1234", Resultado::ClaveIncorrecta},   // 9 characters
        {"0000000007", "1234", Resultado::ClaveIncorrecta},  // 10 characters
        {"8", "", Resultado::ClaveIncorrecta},               // an administrator without password
        {"9", "1111", Resultado::NoAdministrador},
        {"10", "1234", Resultado::NoRegistrado},
        {"", "1234", Resultado::NoRegistrado},
        {"00000000007", "1234", Resultado::NoRegistrado},  // 11 characters
        {"2147483648", "1234", Resultado::NoRegistrado},   // too large for 32 bits
        {"2147483647", "1234", Resultado::NoRegistrado},
        {"7a", "1234", Resultado::NoRegistrado},
    };
    for (const auto& c : casos) {
        // Puts the code and password of the row into a failure message, since all rows share the
        // same expectation.
        SCOPED_TRACE(std::string(c.codigo) + "/" + c.clave);
        EXPECT_EQ(MarcacionClave::verificarAdministrador(QString::fromLatin1(c.codigo),
                                                         QString::fromLatin1(c.clave), buscar, kLargoConexion)
                      .resultado,
                  c.esperado);
    }
}

TEST(VerificacionAdministrador, MensajesDeRechazo) {
    EXPECT_EQ(MarcacionClave::mensaje(Resultado::NoRegistrado),
              QStringLiteral("El código y contraseña ingresados no corresponden a los de un empleado registrado"));
    EXPECT_EQ(MarcacionClave::mensaje(Resultado::ClaveIncorrecta),
              QStringLiteral("La contraseña ingresada es incorrecta"));
    EXPECT_EQ(MarcacionClave::mensaje(Resultado::NoAdministrador),
              QStringLiteral("El código de empleado ingresado no corresponde al de un administrador"));
    EXPECT_TRUE(MarcacionClave::mensaje(Resultado::Aceptado).isEmpty());
}

TEST(RevisionServidor, ComprobacionesDeDireccionYPuerto) {
    using RevisionServidor::Resultado;
    // The last two fields hold what should be stored after trimming and defaulting. They are
    // compared for valid rows alone, so rejected rows leave them empty.
    struct Caso {
        QString direccion, puerto;
        Resultado esperado;
        QString direccionGuardada, puertoGuardado;
    };
    // The prefix has 7 characters and 92 more make 99, the longest accepted address. The blanks
    // put around it in one row do not count, because trimming comes before measuring; one more
    // letter makes 100 and is rejected. An empty port becomes 443, and 00080 keeps its zeros.
    const QString d99 = QStringLiteral("http://") + QString(92, u'a');
    const Caso casos[] = {
        {QStringLiteral("   "), QStringLiteral("80"), Resultado::DireccionInvalida, {}, {}},
        {QString(), QString(), Resultado::DireccionInvalida, {}, {}},
        {QStringLiteral("  ") + d99 + QStringLiteral(" "), QStringLiteral("80"), Resultado::Valido, d99,
         QStringLiteral("80")},
        {d99 + QStringLiteral("b"), QStringLiteral("80"), Resultado::DireccionMuyLarga, {}, {}},
        {QStringLiteral(" http://srv "), QString(), Resultado::Valido, QStringLiteral("http://srv"),
         QStringLiteral("443")},
        {QStringLiteral("http://srv"), QStringLiteral("65535"), Resultado::Valido,
         QStringLiteral("http://srv"), QStringLiteral("65535")},
        {QStringLiteral("http://srv"), QStringLiteral(" 1 "), Resultado::Valido, QStringLiteral("http://srv"),
         QStringLiteral("1")},
        {QStringLiteral("http://srv"), QStringLiteral("00080"), Resultado::Valido,
         QStringLiteral("http://srv"), QStringLiteral("00080")},
        // No server listens outside 1 to 65535.
        {QStringLiteral("http://srv"), QStringLiteral("99999"), Resultado::PuertoInvalido, {}, {}},
        {QStringLiteral("http://srv"), QStringLiteral("65536"), Resultado::PuertoInvalido, {}, {}},
        {QStringLiteral("http://srv"), QStringLiteral("0"), Resultado::PuertoInvalido, {}, {}},
        {QStringLiteral("http://srv"), QStringLiteral("00000"), Resultado::PuertoInvalido, {}, {}},
        {QStringLiteral("http://srv"), QStringLiteral("123456"), Resultado::PuertoInvalido, {}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.direccion.toStdString() + "|" + c.puerto.toStdString());
        const auto r = RevisionServidor::revisar(c.direccion, c.puerto);
        EXPECT_EQ(r.resultado, c.esperado);
        // A rejected row says nothing about the address and port returned with it, so callers
        // should not rely on them from this test.
        if (c.esperado == Resultado::Valido) {
            EXPECT_EQ(r.direccion, c.direccionGuardada);
            EXPECT_EQ(r.puerto, c.puertoGuardado);
        }
    }
}

TEST(CampoNumerico, DeshaceLoQueNoSonDigitos) {
    QLineEdit campo;
    CampoNumerico::soloDigitos(&campo);
    QTest::keyClicks(&campo, "12");
    QTest::keyClicks(&campo, "a");
    EXPECT_EQ(campo.text(), QStringLiteral("12"));
    // The whole change is undone, not just the blank: the field goes back to 12 and does not
    // become 34.
    campo.setText(QStringLiteral("3 4"));
    EXPECT_EQ(campo.text(), QStringLiteral("12"));
    // Emptying the field is a valid change and becomes the new text to go back to, which is why
    // the next insertion ends in an empty field and not in 12.
    campo.setText(QString());
    EXPECT_EQ(campo.text(), QString());
    campo.insert(QStringLiteral("٣"));  // a digit of another script is not a digit here
    EXPECT_EQ(campo.text(), QString());
}

TEST(DialogoVerificacionAdministrador, AceptarSegunElCodigoSinBlancos) {
    // Both kinds share title and enabling rule and differ here in the text of the accept button.
    for (auto tipo : {DialogoVerificacionAdministrador::Tipo::ConfiguracionServidor,
                      DialogoVerificacionAdministrador::Tipo::InicioOffline}) {
        DialogoVerificacionAdministrador d(tipo);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Verificación de administrador"));
        EXPECT_EQ(d.botonAceptar()->text(), tipo == DialogoVerificacionAdministrador::Tipo::InicioOffline
                                                ? QStringLiteral("Permitir inicio sin conexión")
                                                : QStringLiteral("Aceptar"));
        EXPECT_FALSE(d.botonAceptar()->isEnabled());
        d.campoClave()->setText(QStringLiteral("1234"));
        EXPECT_FALSE(d.botonAceptar()->isEnabled()) << "the password does not enable it";
        d.campoCodigo()->setText(QStringLiteral("7"));
        EXPECT_TRUE(d.botonAceptar()->isEnabled());
        d.campoCodigo()->setText(QString());
        EXPECT_FALSE(d.botonAceptar()->isEnabled());
        // A text with a letter is refused as a whole, so the previous 1234 returns and not the
        // digits 12.
        d.campoClave()->setText(QStringLiteral("12x"));
        EXPECT_EQ(d.campoClave()->text(), QStringLiteral("1234"));
    }
}

TEST(DialogoVerificacionAdministrador, UnRechazoLoDejaAbiertoConLoEscrito) {
    DialogoVerificacionAdministrador d(DialogoVerificacionAdministrador::Tipo::ConfiguracionServidor);
    int llamadas = 0;
    d.setValidacion([&](const QString& codigo, const QString& clave) {
        ++llamadas;
        return aceptado(codigo, clave);
    });
    // exec() blocks until the dialog closes, so the steps are queued first and run once its event
    // loop starts. Password 9 is refused and leaves the dialog open; 1234 is accepted, which ends
    // exec() and gives two calls in total.
    QTimer::singleShot(0, &d, [&] {
        d.campoCodigo()->setText(QStringLiteral("7"));
        d.campoClave()->setText(QStringLiteral("9"));
        d.botonAceptar()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.campoCodigo()->text(), QStringLiteral("7"));
        // Focus changes travel through the event loop, so the return to the code field is waited
        // for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.campoCodigo()->hasFocus(); }, 2000));
        d.campoClave()->setText(QStringLiteral("1234"));
        d.botonAceptar()->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(llamadas, 2);
}

TEST(DialogoConfiguracionServidor, GuardarSegunElCampoQueCambia) {
    DialogoConfiguracionServidor d(QStringLiteral("http://srv"), QStringLiteral("8081"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Configuración del servidor"));
    EXPECT_EQ(d.direccion(), QStringLiteral("http://srv"));
    EXPECT_EQ(d.puerto(), QStringLiteral("8081"));
    EXPECT_FALSE(d.botonGuardar()->isEnabled()) << "disabled even with stored values";
    // The button follows the text of the field edited last: port 80 turns it on, a blank address
    // turns it off, and port 8 turns it on again while the address is still blank.
    d.campoPuerto()->setText(QStringLiteral("80"));
    EXPECT_TRUE(d.botonGuardar()->isEnabled());
    d.campoDireccion()->setText(QStringLiteral("  "));
    EXPECT_FALSE(d.botonGuardar()->isEnabled()) << "only the changed field counts";
    d.campoPuerto()->setText(QStringLiteral("8"));
    EXPECT_TRUE(d.botonGuardar()->isEnabled());
    // The letter is undone by the digit filter, so the port read from the dialog remains 8.
    d.campoPuerto()->setText(QStringLiteral("8a"));
    EXPECT_EQ(d.puerto(), QStringLiteral("8"));
    EXPECT_EQ(d.botonGuardar()->text(), QStringLiteral("Guardar y reintentar"));
    EXPECT_EQ(d.botonCancelar()->text(), QStringLiteral("Cancelar"));
}
