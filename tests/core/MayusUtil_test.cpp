/*
 * Tests the rewriting of employee names, either to capitals or to capitalised words, and that the
 * other columns keep their values. SetUp stores four employees in a temporary database; the tests
 * call cambiarMayus and read the rows back by employee code. A hook that runs before an employee
 * is written lets two tests save or delete rows in the middle of the rewrite. The hook is static
 * and captures objects of the test, so TearDown has to clear it before the next one runs.
 */
#include "util/MayusUtil.h"

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/DatabaseError.h"

#include <gtest/gtest.h>

namespace {

// Values of an employee before the rewrite. The flag and the stamp serve again as expected values
// afterwards, in a table that leaves the names blank because they are not compared there.
struct Antes {
    int32_t codigo;
    const char* nombres;
    const char* apellidos;
    bool pendiente;
    std::optional<int64_t> opstamp;
};

// Makes a null visible as text, so that a comparison tells it from an empty string.
std::string texto(const std::optional<QString>& t) {
    return t ? t->toStdString() : "<nulo>";
}

}  // namespace

class MayusUtilTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rows cover blanks at the ends and doubled inside, accented letters, particles such
        // as de and la, a surname that starts with one, and an absent stamp.
        const Antes filas[] = {
            {1, "  maría DE los ángeles ", "PÉREZ  de la fuente", true, 1'700'000'000},
            {2, "juan", "y pedro", false, 1000},
            {3, "ÑANDÚ", "lola", false, std::nullopt},
        };
        for (const Antes& f : filas) {
            auto e = inst.insertarEmpleado(f.codigo, QString::fromUtf8(f.nombres),
                                           QString::fromUtf8(f.apellidos), QStringLiteral("12.345.678-5"));
            e->setPendiente(f.pendiente);
            e->setOpstamp(f.opstamp);
            e->setUsaClave(true);
            e->setClaveRegistro(QStringLiteral("1234"));
            ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
        }
        // One employee without surnames.
        auto sinApellidos = inst.insertarEmpleado(4, QStringLiteral("ana"));
        // After a rewrite these null surnames are expected as an empty string; a remaining null
        // would read as <nulo> and fail.
        sinApellidos->setApellidos(std::nullopt);
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), sinApellidos).ok());
    }

    void TearDown() override { MayusUtil::setAntesDeEscribir({}); }

    // An object without an id fails the check just like a null one. The check does not stop the
    // test, so callers that must not go on assert the result again.
    std::shared_ptr<Empleado> leer(int32_t codigo) {
        auto e = EmpleadoDAO().obtenerEmpleadoPorCodigo(codigo);
        EXPECT_TRUE(e && e->getIdEmpleado());
        return e;
    }

    InstalacionTemporal inst;
};

TEST_F(MayusUtilTest, ReescribeLosNombresSinTocarLoDemas) {
    struct Despues {
        int32_t codigo;
        const char* nombres;
        const char* apellidos;
    };
    // Capitals drop the blanks at the ends but keep those inside: the surname of employee 1 still
    // has two after PÉREZ.
    const Despues mayusculas[] = {
        {1, "MARÍA DE LOS ÁNGELES", "PÉREZ  DE LA FUENTE"},
        {2, "JUAN", "Y PEDRO"},
        {3, "ÑANDÚ", "LOLA"},
        {4, "ANA", ""},
    };
    // This form also folds doubled blanks into one and leaves particles in lower case, except as
    // the first word: "y pedro" becomes "Y Pedro".
    const Despues capitalizados[] = {
        {1, "María de los Ángeles", "Pérez de la Fuente"},
        {2, "Juan", "Y Pedro"},
        {3, "Ñandú", "Lola"},
        {4, "Ana", ""},
    };
    // The steps run in turn on the same rows, so the second starts from names in capitals and has
    // to lower letters, not just raise the first ones.
    const std::pair<bool, const Despues*> pasos[] = {{true, mayusculas}, {false, capitalizados}};
    for (const auto& [mayus, esperados] : pasos) {
        SCOPED_TRACE(mayus);
        MayusUtil::cambiarMayus(mayus);
        for (int i = 0; i < 4; ++i) {
            const Despues& d = esperados[i];
            SCOPED_TRACE(d.codigo);
            const auto e = leer(d.codigo);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->getNombres().value_or(QStringLiteral("<nulo>")).toStdString(), d.nombres);
            EXPECT_EQ(e->getApellidos().value_or(QStringLiteral("<nulo>")).toStdString(), d.apellidos);
        }
    }

    // Nothing the server would see changed: pending flag, stamp, identity, password.
    const Antes filas[] = {
        {1, "", "", true, 1'700'000'000}, {2, "", "", false, 1000}, {3, "", "", false, std::nullopt}};
    for (const Antes& f : filas) {
        SCOPED_TRACE(f.codigo);
        const auto e = leer(f.codigo);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->isPendiente(), f.pendiente);
        EXPECT_EQ(e->getOpstamp(), f.opstamp);
        EXPECT_EQ(e->getRut(), std::optional<QString>(QStringLiteral("12.345.678-5")));
        EXPECT_TRUE(e->isUsaClave());
        EXPECT_EQ(e->getClaveRegistro(), std::optional<QString>(QStringLiteral("1234")));
    }
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 4);
}

TEST_F(MayusUtilTest, SinTablaDeEmpleadosElFalloLlegaAlLlamador) {
    inst.ejecutarSql("DROP TABLE empleado");
    // The error has to come out of cambiarMayus; if it were swallowed, the caller would take the
    // names as rewritten.
    EXPECT_THROW(MayusUtil::cambiarMayus(true), DatabaseError);
}

TEST_F(MayusUtilTest, UnGuardadoHechoDuranteLaReescrituraNoSePierde) {
    // While the rewrite runs, other writers save employees as an administrator or a server
    // command does: a fresh copy of the row, changed and written whole.
    const auto guardar = [this](int32_t codigo, const std::function<void(Empleado&)>& cambio) {
        const auto e = leer(codigo);
        ASSERT_TRUE(e);
        cambio(*e);
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
    };
    QList<int32_t> vistos;
    // Records the codes as the hook sees them. The check after the rewrite wants 1, 2, 3, 4, so
    // each employee comes once and in order even though two rows change on the way.
    MayusUtil::setAntesDeEscribir([&](int32_t codigo) {
        vistos.append(codigo);
        // Employee 2 changes only in columns that the rewrite must leave alone; employee 3 changes
        // in a name, which it does rewrite, and in the rut, which it does not.
        if (codigo == 2) {
            guardar(2, [](Empleado& e) {
                e.setClaveRegistro(QStringLiteral("98765"));
                e.setAdministradorReloj(true);
                e.setPendiente(true);
                e.setOpstamp(1'800'000'000);
            });
        } else if (codigo == 3) {
            guardar(3, [](Empleado& e) {
                e.setNombres(QStringLiteral("pedro pablo"));
                e.setRut(QStringLiteral("9.876.543-3"));
            });
        }
    });
    MayusUtil::cambiarMayus(true);
    EXPECT_EQ(vistos, (QList<int32_t>{1, 2, 3, 4}));

    const auto dos = leer(2);
    ASSERT_TRUE(dos);
    // The row must hold the work of both writers. Writing back a whole copy read before the hook
    // would restore the password 1234 and the stamp 1000.
    EXPECT_EQ(texto(dos->getClaveRegistro()), "98765");
    EXPECT_TRUE(dos->isAdministradorReloj());
    EXPECT_TRUE(dos->isPendiente());
    EXPECT_EQ(dos->getOpstamp(), std::optional<int64_t>(1'800'000'000));
    EXPECT_EQ(texto(dos->getNombres()), "JUAN");
    EXPECT_EQ(texto(dos->getApellidos()), "Y PEDRO");

    // The names are rewritten from the row as it is when the employee is written.
    const auto tres = leer(3);
    ASSERT_TRUE(tres);
    EXPECT_EQ(texto(tres->getNombres()), "PEDRO PABLO");
    EXPECT_EQ(texto(tres->getApellidos()), "LOLA");
    EXPECT_EQ(texto(tres->getRut()), "9.876.543-3");
    EXPECT_FALSE(tres->isPendiente());
    EXPECT_EQ(tres->getOpstamp(), std::nullopt);
}

TEST_F(MayusUtilTest, UnEmpleadoBorradoDuranteLaReescrituraNoDetieneALosDemas) {
    MayusUtil::setAntesDeEscribir([this](int32_t codigo) {
        if (codigo == 2) {
            // The row is gone when the rewrite comes to write employee 2. It must not be inserted
            // again, which the count of 3 would reveal, nor keep employees 3 and 4 from being
            // rewritten.
            EXPECT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("delete"), leer(2)).ok());
        }
    });
    MayusUtil::cambiarMayus(true);
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 3) << "el borrado no vuelve";
    EXPECT_EQ(texto(leer(3)->getNombres()), "ÑANDÚ");
    EXPECT_EQ(texto(leer(4)->getNombres()), "ANA");
}
