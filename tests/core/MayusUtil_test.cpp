#include "util/MayusUtil.h"

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/DatabaseError.h"

#include <gtest/gtest.h>

namespace {

struct Antes {
    int32_t codigo;
    const char* nombres;
    const char* apellidos;
    bool pendiente;
    std::optional<int64_t> opstamp;
};

}  // namespace

class MayusUtilTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        sinApellidos->setApellidos(std::nullopt);
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), sinApellidos).ok());
    }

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
    const Despues mayusculas[] = {
        {1, "MARÍA DE LOS ÁNGELES", "PÉREZ  DE LA FUENTE"},
        {2, "JUAN", "Y PEDRO"},
        {3, "ÑANDÚ", "LOLA"},
        {4, "ANA", ""},
    };
    const Despues capitalizados[] = {
        {1, "María de los Ángeles", "Pérez de la Fuente"},
        {2, "Juan", "Y Pedro"},
        {3, "Ñandú", "Lola"},
        {4, "Ana", ""},
    };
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
    EXPECT_THROW(MayusUtil::cambiarMayus(true), DatabaseError);
}
