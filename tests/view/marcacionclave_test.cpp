/*
 * Checks the code-and-password rules for clocking and for administrator access, with no screen or
 * database. Each test builds a Plantilla, a small in-memory staff list, and passes its busqueda()
 * to verificarEmpleado or verificarAdministrador as the look-up. The list also notes which codes
 * were asked for, so a test can tell a refusal made before the look-up from one made after it.
 * Cases that look at those notes need a new Plantilla each time, or earlier look-ups would count.
 */
#include "MarcacionClave.h"

#include <gtest/gtest.h>
#include <map>

using MarcacionClave::Resultado;

namespace {
// The cases below rely on this being 8: "12345678" just fits and "123456789" is one too long.
constexpr int kOcho = MarcacionClave::kLargoMaximoCodigo;

// clave has three states worth telling apart: a stored password, an empty string, and no value at
// all.
std::shared_ptr<Empleado> empleado(int64_t id, int32_t codigo, bool usaClave, std::optional<QString> clave,
                                   bool admin = false) {
    auto e = std::make_shared<Empleado>();
    e->setIdEmpleado(id);
    e->setCodigo(codigo);
    e->setUsaClave(usaClave);
    e->setClaveRegistro(std::move(clave));
    e->setAdministradorReloj(admin);
    return e;
}

struct Plantilla {
    std::map<int32_t, std::shared_ptr<Empleado>> porCodigo;
    std::vector<int32_t> buscados;
    // When set, the look-up returns null, which stands for a failed read and is different from not
    // finding the code.
    bool fallaLectura = false;
    // The returned function holds a pointer to this object, so the Plantilla must outlive it; a
    // copy would still log into the original.
    MarcacionClave::Busqueda busqueda() {
        return [this](int32_t codigo) -> std::shared_ptr<Empleado> {
            // Noted before the failure check, so a failed read still counts as a look-up.
            buscados.push_back(codigo);
            if (fallaLectura) return nullptr;
            auto it = porCodigo.find(codigo);
            // An unknown code yields a blank employee and not null, so the check has to recognise
            // a blank one as nobody.
            return it == porCodigo.end() ? std::make_shared<Empleado>() : it->second;
        };
    }
};

// Codes 7 and 8 are plain employees with and without a password, 9 and 10 the same for
// administrators. 12345678 has the longest code allowed and a password with leading zeros, and 11
// uses a password but has none stored.
Plantilla plantilla() {
    Plantilla p;
    p.porCodigo[7] = empleado(1, 7, true, QStringLiteral("1234"));
    p.porCodigo[8] = empleado(2, 8, false, QString());
    p.porCodigo[9] = empleado(3, 9, true, QStringLiteral("5555"), true);
    p.porCodigo[10] = empleado(4, 10, false, QString(), true);
    p.porCodigo[12345678] = empleado(5, 12345678, true, QStringLiteral("00001111"));
    p.porCodigo[11] = empleado(6, 11, true, std::nullopt);
    return p;
}
}  // namespace

// An empty password is refused even where none is stored, as for 8 and 11. "007" with the right
// password is refused as a wrong password, not as an unknown code, while "7a" is no code at all.
TEST(MarcacionClave, EmployeeCheck) {
    struct Caso {
        const char* codigo;
        const char* clave;
        Resultado esperado;
    };
    const Caso casos[] = {
        {"7", "1234", Resultado::Aceptado},
        {"12345678", "00001111", Resultado::Aceptado},
        {"9", "5555", Resultado::Aceptado},  // an administrator clocks like anybody else
        {"7", "12345", Resultado::ClaveIncorrecta},
        {"7", "", Resultado::ClaveIncorrecta},
        {"007", "1234", Resultado::ClaveIncorrecta},
        {"8", "", Resultado::ClaveIncorrecta},   // no password
        {"11", "", Resultado::ClaveIncorrecta},  // uses a password that was never stored
        {"99", "1234", Resultado::NoRegistrado},
        {"", "1234", Resultado::NoRegistrado},
        {"123456789", "1234", Resultado::NoRegistrado},
        {"7a", "1234", Resultado::NoRegistrado},
    };
    for (const Caso& c : casos) {
        Plantilla p = plantilla();
        const auto v = MarcacionClave::verificarEmpleado(c.codigo, c.clave, p.busqueda(), kOcho);
        EXPECT_EQ(v.resultado, c.esperado) << c.codigo << "/" << c.clave;
        // The employee is handed back only on acceptance, so a caller cannot go on with one whose
        // password failed.
        EXPECT_EQ(v.empleado != nullptr, c.esperado == Resultado::Aceptado) << c.codigo;
    }
}

// The length is that of the typed text, not of the number: "0000000007" is worth 7, a known code,
// yet its ten characters are refused.
TEST(MarcacionClave, TooLongOrEmptyCodeIsRefusedBeforeAnyLookUp) {
    for (const char* codigo : {"", "123456789", "0000000007"}) {
        Plantilla p = plantilla();
        EXPECT_EQ(MarcacionClave::verificarEmpleado(codigo, "1", p.busqueda(), kOcho).resultado,
                  Resultado::NoRegistrado);
        EXPECT_EQ(MarcacionClave::verificarAdministrador(codigo, "1", p.busqueda(), kOcho).resultado,
                  Resultado::NoRegistrado);
        EXPECT_TRUE(p.buscados.empty()) << codigo;
    }
}

// Each screen gives the check its own limit: 8 on the clocking screen, 10 at start-up.
TEST(MarcacionClave, TheLimitIsTheCallersOwn) {
    struct Caso {
        const char* codigo;
        int largoMaximo;
        bool buscado;
    };
    const Caso casos[] = {
        {"12345678", 8, true},    {"123456789", 8, false},    {"123456789", 10, true},
        {"0000000007", 10, true}, {"00000000007", 10, false}, {"", 10, false},
    };
    for (const Caso& c : casos) {
        Plantilla p = plantilla();
        // The result is ignored on purpose; whether the look-up was called shows on which side of
        // the limit the code fell.
        MarcacionClave::verificarAdministrador(c.codigo, "1", p.busqueda(), c.largoMaximo);
        EXPECT_EQ(!p.buscados.empty(), c.buscado) << c.codigo << " / " << c.largoMaximo;
    }
}

TEST(MarcacionClave, FailedReadCountsAsNoEmployee) {
    Plantilla p = plantilla();
    p.fallaLectura = true;
    EXPECT_EQ(MarcacionClave::verificarEmpleado("7", "1234", p.busqueda(), kOcho).resultado,
              Resultado::NoRegistrado);
    // Shows that the refusal came from the failed read itself: code 7 was looked up, exactly once,
    // and not tried again.
    EXPECT_EQ(p.buscados, std::vector<int32_t>{7});
}

// The role is judged before the password: 7 gets NoAdministrador with its right password and with
// a wrong one alike. An administrator without a password, such as 10, cannot get in by leaving the
// field empty.
TEST(MarcacionClave, AdministratorCheck) {
    struct Caso {
        const char* codigo;
        const char* clave;
        Resultado esperado;
    };
    const Caso casos[] = {
        {"9", "5555", Resultado::Aceptado},
        {"9", "5556", Resultado::ClaveIncorrecta},
        {"09", "5555", Resultado::ClaveIncorrecta},
        {"10", "", Resultado::ClaveIncorrecta},  // administrator without a password
        {"7", "1234", Resultado::NoAdministrador},
        {"7", "0000", Resultado::NoAdministrador},
        {"99", "", Resultado::NoRegistrado},
    };
    for (const Caso& c : casos) {
        Plantilla p = plantilla();
        EXPECT_EQ(MarcacionClave::verificarAdministrador(c.codigo, c.clave, p.busqueda(), kOcho).resultado,
                  c.esperado)
            << c.codigo << "/" << c.clave;
    }
}

TEST(MarcacionClave, Messages) {
    EXPECT_EQ(MarcacionClave::mensaje(Resultado::NoRegistrado),
              QStringLiteral("El código y contraseña ingresados no corresponden a los de un empleado registrado"));
    EXPECT_EQ(MarcacionClave::mensaje(Resultado::ClaveIncorrecta), QStringLiteral("La contraseña ingresada es incorrecta"));
    EXPECT_EQ(MarcacionClave::mensaje(Resultado::NoAdministrador),
              QStringLiteral("El código de empleado ingresado no corresponde al de un administrador"));
    // Acceptance has no text of its own, so an empty message means there is nothing to report.
    EXPECT_TRUE(MarcacionClave::mensaje(Resultado::Aceptado).isEmpty());
}
