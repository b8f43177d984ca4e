/*
 * Exercises the fingerprint DAO against a temporary installation that is built anew for each test.
 * Rows go in through the installation's insert helpers or PersistenceExecutor and come back
 * through the DAO, so a check covers both the write and the read. Lists are compared by their
 * sorted finger numbers, not by row order. The last test shares one DAO and one installation
 * between threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "InstalacionTemporal.h"
#include "bean/HuellaDigitalDAO.h"
#include "persistence/PersistenceExecutor.h"

namespace {

class HuellaDigitalDAOTest : public ::testing::Test {
protected:
    // Writes twice: the row is inserted first, and the stamp goes in with an update, where nullopt
    // stores no stamp. A failed update is reported but does not stop the test.
    std::shared_ptr<HuellaDigital> conOpstamp(const std::shared_ptr<Empleado>& e, int32_t numero,
                                              std::optional<int64_t> opstamp) {
        auto h = inst.insertarHuella(e, numero);
        h->setOpstamp(opstamp);
        EXPECT_TRUE(PersistenceExecutor::ejecutar("update", h).ok());
        return h;
    }
    // Sorting makes the comparisons independent of the order in which the DAO returns rows; a
    // duplicate would stay in the list and show as a mismatch.
    static QList<int32_t> numeros(const QList<std::shared_ptr<HuellaDigital>>& l) {
        QList<int32_t> n;
        for (const auto& h : l) n.append(h->getNumero());
        std::sort(n.begin(), n.end());
        return n;
    }

    // Declared before the DAO because members are built in order and destroyed in reverse, so the
    // installation outlives the DAO.
    InstalacionTemporal inst;
    HuellaDigitalDAO dao;
};

TEST_F(HuellaDigitalDAOTest, EnUnaBaseVacia) {
    EXPECT_EQ(dao.obtenerCantidadHuellas(), 0);
    EXPECT_EQ(dao.obtenerHuellaDigital(1), nullptr);
    EXPECT_TRUE(dao.obtenerHuellasPendientes().isEmpty());
    // No rows in the range is an empty list, not the empty optional that stands for a failure.
    EXPECT_EQ(dao.obtenerHuellasPorOpStamp(0, 10), QList<std::shared_ptr<HuellaDigital>>{});
    EXPECT_TRUE(dao.obtenerListaHuellasDigitales().isEmpty());
    EXPECT_EQ(dao.obtenerTodasLasHuellas(), QList<std::shared_ptr<HuellaDigital>>{});
    EXPECT_TRUE(dao.obtenerMapIdEmpleadoCantHuellas().isEmpty());
    // With no rows the answer is 1, the same as with a single row of id 1, so this value alone
    // does not tell whether the table is empty.
    EXPECT_EQ(dao.obtenerMaxId(), 1);
    auto e = inst.insertarEmpleado(1);
    EXPECT_EQ(dao.obtenerHuellasDeEmpleado(e), QList<std::shared_ptr<HuellaDigital>>{});
}

TEST_F(HuellaDigitalDAOTest, UnaHuellaSeLeeConSuEmpleadoYSuPlantilla) {
    auto e = inst.insertarEmpleado(8, "Ocho", "O");
    QByteArray plantilla(2048, '\0');
    // The bytes wrap past 255 (index 37 gives 259, stored as 3), so zeros and high bytes must
    // survive both storage and the base64 form.
    for (int i = 0; i < plantilla.size(); ++i) plantilla[i] = static_cast<char>(i * 7);
    auto h = inst.insertarHuella(e, 3, plantilla, true);
    auto l = dao.obtenerHuellaDigital(*h->getIdHuellaDigital());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getNumero(), 3);
    EXPECT_EQ(l->getSize(), 2048);
    EXPECT_EQ(l->getTemplateByte(), plantilla);
    EXPECT_EQ(l->getTemplateStr(), QString::fromLatin1(plantilla.toBase64()));
    EXPECT_TRUE(l->isPendiente());
    ASSERT_TRUE(l->getEmpleado());
    EXPECT_EQ(l->getEmpleado()->getNombres(), QStringLiteral("Ocho"));
    // The employee that comes with a fingerprint has an empty fingerprint list, although one is
    // stored: the link back is not filled in.
    EXPECT_TRUE(l->getEmpleado()->getHuellas().isEmpty());
}

TEST_F(HuellaDigitalDAOTest, HuellasDeUnEmpleadoCompartenSuObjeto) {
    auto a = inst.insertarEmpleado(1);
    auto b = inst.insertarEmpleado(2);
    inst.insertarHuella(a, 0);
    inst.insertarHuella(a, 1);
    inst.insertarHuella(b, 0);
    auto deA = dao.obtenerHuellasDeEmpleado(a);
    ASSERT_TRUE(deA);
    EXPECT_EQ(numeros(*deA), (QList<int32_t>{0, 1}));
    // Compares pointers, so two equal copies of the employee would fail.
    EXPECT_EQ(deA->at(0)->getEmpleado(), deA->at(1)->getEmpleado());
    // Asking about nobody, or about an employee that was never stored, fails.
    EXPECT_FALSE(dao.obtenerHuellasDeEmpleado(nullptr).has_value());
    EXPECT_FALSE(dao.obtenerHuellasDeEmpleado(std::make_shared<Empleado>()).has_value());
}

TEST_F(HuellaDigitalDAOTest, PendientesRangoYLista) {
    auto e = inst.insertarEmpleado(1);
    inst.insertarHuella(e, 0, "t", true);
    conOpstamp(e, 1, 10);
    conOpstamp(e, 2, 20);
    conOpstamp(e, 3, 30);
    conOpstamp(e, 4, std::nullopt);
    EXPECT_EQ(numeros(dao.obtenerHuellasPendientes()), (QList<int32_t>{0}));
    // Both ends of the range count: 10 to 20 gives fingers 1 and 2, stamped 10 and 20. Finger 4,
    // without a stamp, is in none of the ranges asked for here.
    EXPECT_EQ(numeros(*dao.obtenerHuellasPorOpStamp(10, 20)), (QList<int32_t>{1, 2}));
    EXPECT_EQ(numeros(*dao.obtenerHuellasPorOpStamp(20, 30)), (QList<int32_t>{2, 3}));
    // An inverted range gives an empty list and not a failure.
    EXPECT_EQ(numeros(*dao.obtenerHuellasPorOpStamp(31, 30)), (QList<int32_t>{}));
    EXPECT_EQ(numeros(dao.obtenerListaHuellasDigitales()), (QList<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(numeros(*dao.obtenerTodasLasHuellas()), (QList<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(dao.obtenerCantidadHuellas(), 5);
}

TEST_F(HuellaDigitalDAOTest, MapaDeCantidadesPorEmpleado) {
    auto tres = inst.insertarEmpleado(1);
    auto una = inst.insertarEmpleado(2);
    auto ninguna = inst.insertarEmpleado(3);
    for (int n = 0; n < 3; ++n) inst.insertarHuella(tres, n);
    inst.insertarHuella(una, 0);
    // A fingerprint without an employee is stored too, and must not add an entry to the map.
    ASSERT_GT(PersistenceExecutor::ejecutar("save", std::make_shared<HuellaDigital>()).id(), 0);
    const auto mapa = dao.obtenerMapIdEmpleadoCantHuellas();
    EXPECT_EQ(mapa.size(), 2);
    EXPECT_EQ(mapa.value(*tres->getIdEmpleado()), 3);
    EXPECT_EQ(mapa.value(*una->getIdEmpleado()), 1);
    // An employee without fingerprints has no key at all, rather than a key with the value zero.
    EXPECT_FALSE(mapa.contains(*ninguna->getIdEmpleado()));
}

TEST_F(HuellaDigitalDAOTest, MaxIdEsElMayorId) {
    auto e = inst.insertarEmpleado(1);
    auto h1 = inst.insertarHuella(e, 0);
    EXPECT_EQ(dao.obtenerMaxId(), 1);
    EXPECT_EQ(*h1->getIdHuellaDigital(), 1);
    auto h2 = inst.insertarHuella(e, 1);
    EXPECT_EQ(dao.obtenerMaxId(), *h2->getIdHuellaDigital());
    // Deleted ids are not handed out again.
    ASSERT_TRUE(PersistenceExecutor::ejecutar("delete", h2).ok());
    // h2 had the highest id when it was deleted, so taking the current maximum plus one would give
    // 2 again and fail the check.
    auto h3 = inst.insertarHuella(e, 2);
    EXPECT_GT(*h3->getIdHuellaDigital(), *h2->getIdHuellaDigital());
}

TEST_F(HuellaDigitalDAOTest, UnObjetoCompartidoEntreHilos) {
    auto e = inst.insertarEmpleado(1);
    for (int n = 0; n < 5; ++n) inst.insertarHuella(e, n);
    std::atomic<int> malos{0};
    std::vector<std::thread> hilos;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop changes it while the threads run; what is
        // captured by reference lives until after the joins.
        hilos.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                // Threads 0, 2 and 4 read. Threads 1, 3 and 5 write thirty numbers each, starting
                // at 200, 400 and 600, so no two writers use the same one.
                if (t % 2 == 0) {
                    if (dao.obtenerListaHuellasDigitales().size() < 5) ++malos;
                } else {
                    // Writers meanwhile do not disturb the readers' sessions.
                    inst.insertarHuella(e, 100 + t * 100 + i);
                    // This thread has just added a row to the first five and nobody deletes, so
                    // fewer than 6 means a lost write or a failed read.
                    if (dao.obtenerCantidadHuellas() < 6) ++malos;
                }
            }
        });
    }
    for (auto& h : hilos) h.join();
    EXPECT_EQ(malos.load(), 0);
    EXPECT_EQ(dao.obtenerCantidadHuellas(), 5 + 3 * 30);
}

}  // namespace
