/*
 * Inserts attendance records through the installation object and checks which of them each DAO
 * query returns, and in which order where the query promises one. Records are told apart by their
 * stamp, so a list of records is reduced to a list of numbers and compared with the expected one.
 * Empty results, absent results and misuse are kept distinct: an empty list, a null pointer and an
 * exception respectively.
 */
#include <gtest/gtest.h>

#include "InstalacionTemporal.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"

namespace {

class RegistroAsistenciaLocalDAOTest : public ::testing::Test {
protected:
    // A fixed moment instead of the current time, so offsets of seconds or hours from it give the
    // same results on each run.
    const QDateTime base{QDate(2024, 3, 11), QTime(8, 0, 0)};

    // Keeps the order of the records, which makes it usable for checking sorting too. A record
    // without a stamp becomes -1, a value not used as a stamp here.
    static QList<int64_t> stamps(const QList<std::shared_ptr<RegistroAsistenciaLocal>>& l) {
        QList<int64_t> s;
        for (const auto& r : l) s.append(r->getStamp().value_or(-1));
        return s;
    }
    // For queries whose order the tests leave open. The list is taken by value, so the caller's
    // list is not rearranged.
    static QList<int64_t> ordenados(QList<int64_t> s) {
        std::sort(s.begin(), s.end());
        return s;
    }

    InstalacionTemporal inst;
    RegistroAsistenciaLocalDAO dao;
};

TEST_F(RegistroAsistenciaLocalDAOTest, EnUnaBaseVacia) {
    // The employee is saved although it has no records: queries by employee reject one without an
    // id.
    auto e = inst.insertarEmpleado(1);
    EXPECT_EQ(dao.obtenerCantidadRegistros(), 0);
    EXPECT_TRUE(dao.obtenerListaRegistrosAsistenciaLocal().isEmpty());
    EXPECT_TRUE(dao.obtenerListaRegistrosAsistenciaLocal(base, base.addDays(1)).isEmpty());
    EXPECT_TRUE(dao.obtenerListaRegistrosAsistenciaLocalPorEmpleado(e).isEmpty());
    EXPECT_EQ(dao.obtenerRegistroAsistenciaLocal(1), nullptr);
    // The comparison holds only if the query returned a list and that list is empty; an absent
    // result would not be equal.
    EXPECT_EQ(dao.obtenerRegistrosPendientes(), QList<std::shared_ptr<RegistroAsistenciaLocal>>{});
    EXPECT_EQ(dao.obtenerRegistrosPorStamp(0, INT64_MAX), QList<std::shared_ptr<RegistroAsistenciaLocal>>{});
    EXPECT_EQ(dao.obtenerUltimoRegistroAsistenciaLocal(e), nullptr);
}

TEST_F(RegistroAsistenciaLocalDAOTest, UnRegistroSeLeeConSuEmpleado) {
    auto e = inst.insertarEmpleado(5, "Cinco", "C");
    // The 123 milliseconds show whether the stored time keeps more than whole seconds.
    const QDateTime cuando = base.addMSecs(123);
    auto r = inst.insertarRegistro(e, cuando, 1710000000, 3, true);
    auto l = dao.obtenerRegistroAsistenciaLocal(*r->getIdRegistroAsistenciaLocal());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getFechaHora(), cuando);
    EXPECT_EQ(l->getStamp(), 1710000000);
    EXPECT_EQ(l->getTipo(), 3);
    EXPECT_TRUE(l->isPendiente());
    ASSERT_TRUE(l->getEmpleado());
    // The code is checked because it proves that the employee's own data was loaded, not just a
    // reference by id.
    EXPECT_EQ(l->getEmpleado()->getCodigo(), 5);
}

TEST_F(RegistroAsistenciaLocalDAOTest, ListasPorFechaMasNuevoPrimeroConExtremosIncluidos) {
    auto e = inst.insertarEmpleado(1);
    // Saved out of order, with the hour as the stamp, so that sorting by time and the order of
    // insertion give different lists.
    for (int h : {0, 2, 1, 4, 3}) inst.insertarRegistro(e, base.addSecs(h * 3600), h);
    EXPECT_EQ(stamps(dao.obtenerListaRegistrosAsistenciaLocal()), (QList<int64_t>{4, 3, 2, 1, 0}));
    // From hour 1 to hour 3, both ends included, leaves out 0 and 4.
    EXPECT_EQ(stamps(dao.obtenerListaRegistrosAsistenciaLocal(base.addSecs(3600), base.addSecs(3 * 3600))),
              (QList<int64_t>{3, 2, 1}));
    // Ends in the wrong order match nothing; they are not swapped.
    EXPECT_EQ(stamps(dao.obtenerListaRegistrosAsistenciaLocal(base.addSecs(3 * 3600), base.addSecs(3600))),
              (QList<int64_t>{}));
    // A millisecond outside either end is outside.
    EXPECT_EQ(stamps(dao.obtenerListaRegistrosAsistenciaLocal(base.addMSecs(1), base.addSecs(4 * 3600).addMSecs(-1))),
              (QList<int64_t>{3, 2, 1}));
}

TEST_F(RegistroAsistenciaLocalDAOTest, PendientesYRangoDeStamp) {
    auto e = inst.insertarEmpleado(1);
    // Even stamps are marked as pending: 100, 150 and 200. The odd 99 and 201 lie one step outside
    // the range queried below, so both queries expect the same three.
    for (int64_t s : {99, 100, 150, 200, 201}) inst.insertarRegistro(e, base.addSecs(s), s, 0, s % 2 == 0);
    EXPECT_EQ(ordenados(stamps(*dao.obtenerRegistrosPendientes())), (QList<int64_t>{100, 150, 200}));
    EXPECT_EQ(ordenados(stamps(*dao.obtenerRegistrosPorStamp(100, 200))), (QList<int64_t>{100, 150, 200}));
    EXPECT_EQ(stamps(*dao.obtenerRegistrosPorStamp(201, 200)), (QList<int64_t>{}));
    EXPECT_EQ(dao.obtenerCantidadRegistros(), 5);
}

TEST_F(RegistroAsistenciaLocalDAOTest, PorEmpleadoYUltimoRegistro) {
    auto a = inst.insertarEmpleado(1);
    auto b = inst.insertarEmpleado(2);
    inst.insertarRegistro(a, base.addSecs(10), 10);
    inst.insertarRegistro(a, base.addSecs(30), 30);
    // Saved after the later record of second 30, so the latest by time is not the last one
    // inserted.
    inst.insertarRegistro(a, base.addSecs(20), 20);
    inst.insertarRegistro(b, base.addSecs(40), 40);
    EXPECT_EQ(ordenados(stamps(dao.obtenerListaRegistrosAsistenciaLocalPorEmpleado(a))),
              (QList<int64_t>{10, 20, 30}));
    auto ultimo = dao.obtenerUltimoRegistroAsistenciaLocal(a);
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->getStamp(), 30);
    EXPECT_EQ(dao.obtenerUltimoRegistroAsistenciaLocal(b)->getStamp(), 40);
    // Two records of the same moment: the one saved last.
    inst.insertarRegistro(a, base.addSecs(30), 31);
    // Stamps 30 and 31 share the same moment, so time alone cannot decide between them.
    EXPECT_EQ(dao.obtenerUltimoRegistroAsistenciaLocal(a)->getStamp(), 31);
}

TEST_F(RegistroAsistenciaLocalDAOTest, ConsultasPorUnEmpleadoNoGuardadoLleganAlLlamador) {
    EXPECT_THROW(dao.obtenerUltimoRegistroAsistenciaLocal(nullptr), std::invalid_argument);
    // An employee that exists as an object but was never saved is rejected like a null one;
    // returning nothing would look like an employee without records.
    EXPECT_THROW(dao.obtenerUltimoRegistroAsistenciaLocal(std::make_shared<Empleado>()), std::invalid_argument);
    EXPECT_THROW(dao.obtenerListaRegistrosAsistenciaLocalPorEmpleado(nullptr), std::invalid_argument);
}

}  // namespace
