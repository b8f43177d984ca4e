/*
 * Checks the queries of EmpleadoDAO against a temporary database that starts without employees:
 * counts, single lookups, pending employees, opstamp ranges and the sorted list. The tests insert
 * rows through InstalacionTemporal, adjust them with PersistenceExecutor where needed, and then
 * read them back through the DAO. Much of the contract lies in what a miss returns: a lookup by id
 * gives a null pointer, while lookups by code, RUT or fingerprint give a fresh employee without an
 * id.
 */
#include <gtest/gtest.h>

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "bean/SystemDataDAO.h"
#include "persistence/PersistenceExecutor.h"

namespace {

class EmpleadoDAOTest : public ::testing::Test {
protected:
    // Inserts the employee first and then stores opstamp and pending flag with an update. The
    // check is an EXPECT because an ASSERT returns without a value and so does not compile in a
    // function that returns one.
    std::shared_ptr<Empleado> conOpstamp(int32_t codigo, std::optional<int64_t> opstamp, bool pendiente = false) {
        auto e = inst.insertarEmpleado(codigo);
        e->setOpstamp(opstamp);
        e->setPendiente(pendiente);
        EXPECT_TRUE(PersistenceExecutor::ejecutar("update", e).ok());
        return e;
    }
    static QList<int32_t> codigos(const QList<std::shared_ptr<Empleado>>& l) {
        QList<int32_t> c;
        for (const auto& e : l) c.append(e->getCodigo());
        // Sorting keeps the comparisons independent of the order in which the queries return their
        // rows.
        std::sort(c.begin(), c.end());
        return c;
    }

    InstalacionTemporal inst;
    EmpleadoDAO dao;
};

TEST_F(EmpleadoDAOTest, EnUnaBaseVacia) {
    EXPECT_EQ(dao.obtenerCantidadAdmins(), 0);
    EXPECT_EQ(dao.obtenerCantidadEmpleados(), 0);
    EXPECT_EQ(dao.obtenerEmpleado(1), nullptr);
    // These three finders never give null for a plain miss, so callers must look at the id to know
    // whether the employee exists.
    for (const auto& fresco : {dao.obtenerEmpleadoPorCodigo(1), dao.obtenerEmpleadoPorRut(QStringLiteral("1-9")),
                               dao.obtenerEmpleadoPorIdHuella(1)}) {
        ASSERT_TRUE(fresco);
        EXPECT_FALSE(fresco->getIdEmpleado().has_value());
        EXPECT_TRUE(fresco->getHuellas().isEmpty());
    }
    // With nothing to return, the lists are present and empty, which callers can tell apart from a
    // missing list.
    EXPECT_EQ(dao.obtenerEmpleadosPendientes(), QList<std::shared_ptr<Empleado>>{});
    EXPECT_EQ(dao.obtenerEmpleadosPorOpStamp(0, INT64_MAX), QList<std::shared_ptr<Empleado>>{});
    EXPECT_TRUE(dao.obtenerListaEmpleados().isEmpty());
}

TEST_F(EmpleadoDAOTest, CuentasYBusquedaPorId) {
    auto a = inst.insertarEmpleado(1, "A", "A", std::nullopt, true);
    inst.insertarEmpleado(2);
    inst.insertarEmpleado(3, "C", "C", std::nullopt, true);
    EXPECT_EQ(dao.obtenerCantidadEmpleados(), 3);
    // Codes 1 and 3 were inserted as clock administrators, code 2 was not.
    EXPECT_EQ(dao.obtenerCantidadAdmins(), 2);
    auto leido = dao.obtenerEmpleado(*a->getIdEmpleado());
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->getCodigo(), 1);
    EXPECT_TRUE(leido->isAdministradorReloj());
    EXPECT_NE(leido, a);  // a new object on every read
}

TEST_F(EmpleadoDAOTest, PorCodigo) {
    inst.insertarEmpleado(100, "Cien", "X");
    inst.insertarEmpleado(99999999, "Max", "X");
    EXPECT_EQ(dao.obtenerEmpleadoPorCodigo(100)->getNombres(), QStringLiteral("Cien"));
    EXPECT_EQ(dao.obtenerEmpleadoPorCodigo(99999999)->getNombres(), QStringLiteral("Max"));
    EXPECT_FALSE(dao.obtenerEmpleadoPorCodigo(101)->getIdEmpleado().has_value());
}

TEST_F(EmpleadoDAOTest, PorRutComparaElTextoTalCual) {
    inst.insertarEmpleado(1, "Ana", "B", QStringLiteral("12.345.678-K"));
    EXPECT_EQ(dao.obtenerEmpleadoPorRut(QStringLiteral("12.345.678-K"))->getCodigo(), 1);
    // The variants change separators, letter case or leading space, and the last one is empty.
    // None may match, since the stored text is not normalised before comparing.
    for (const char* otro : {"12345678-K", "12.345.678K", "12345678K", "12.345.678-k", " 12.345.678-K", ""}) {
        auto e = dao.obtenerEmpleadoPorRut(QString::fromLatin1(otro));
        ASSERT_TRUE(e) << otro;
        EXPECT_FALSE(e->getIdEmpleado().has_value()) << otro;
    }
}

TEST_F(EmpleadoDAOTest, PorIdDeHuella) {
    auto e = inst.insertarEmpleado(7, "Siete", "S");
    auto h = inst.insertarHuella(e, 0);
    auto dueno = dao.obtenerEmpleadoPorIdHuella(*h->getIdHuellaDigital());
    ASSERT_TRUE(dueno);
    EXPECT_EQ(dueno->getIdEmpleado(), e->getIdEmpleado());
    // No fingerprint has this id, so the result is a fresh employee; the orphan below does exist
    // and gives null instead.
    EXPECT_FALSE(dao.obtenerEmpleadoPorIdHuella(*h->getIdHuellaDigital() + 1)->getIdEmpleado().has_value());

    // A fingerprint without an employee: the finder returns nothing, not a fresh employee.
    auto huerfana = std::make_shared<HuellaDigital>();
    ASSERT_GT(PersistenceExecutor::ejecutar("save", huerfana).id(), 0);
    EXPECT_EQ(dao.obtenerEmpleadoPorIdHuella(*huerfana->getIdHuellaDigital()), nullptr);
}

TEST_F(EmpleadoDAOTest, PendientesYRangoDeOpstampIncluyeLosExtremos) {
    conOpstamp(1, 99);
    conOpstamp(2, 100, true);
    conOpstamp(3, 150);
    conOpstamp(4, 200, true);
    conOpstamp(5, 201);
    conOpstamp(6, std::nullopt);
    EXPECT_EQ(codigos(*dao.obtenerEmpleadosPendientes()), (QList<int32_t>{2, 4}));
    // Opstamps 99 and 201 lie just outside the range, 100 and 200 on its ends. The employee
    // without an opstamp matches no range, and reversed ends give an empty list.
    EXPECT_EQ(codigos(*dao.obtenerEmpleadosPorOpStamp(100, 200)), (QList<int32_t>{2, 3, 4}));
    EXPECT_EQ(codigos(*dao.obtenerEmpleadosPorOpStamp(150, 150)), (QList<int32_t>{3}));
    EXPECT_EQ(codigos(*dao.obtenerEmpleadosPorOpStamp(200, 100)), (QList<int32_t>{}));
}

TEST_F(EmpleadoDAOTest, ListaOrdenadaPorCodigoEnAmbasClases) {
    // Inserted out of order on purpose. The sort must be numeric: as text, 1000 would come before
    // 5.
    for (int c : {30, 5, 1000, 7}) inst.insertarEmpleado(c);
    const QList<int32_t> esperado{5, 7, 30, 1000};
    QList<int32_t> vistos;
    for (const auto& e : dao.obtenerListaEmpleados()) vistos.append(e->getCodigo());
    EXPECT_EQ(vistos, esperado);
    vistos.clear();
    for (const auto& e : SystemDataDAO().obtenerListaEmpleados()) vistos.append(e->getCodigo());
    EXPECT_EQ(vistos, esperado);
}

}  // namespace
