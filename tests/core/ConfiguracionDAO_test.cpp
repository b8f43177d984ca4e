/*
 * Checks what the settings DAOs read back from a temporary installation: rules per type and day,
 * the server address, FichajeDuplicado rows and the system data row. The tests change rows through
 * PersistenceExecutor and then query through a DAO, so the assertions see what was stored.
 * Googletest builds a new fixture for each test, and the expected counts rest on the rows a new
 * InstalacionTemporal starts with.
 */
#include <gtest/gtest.h>

#include "InstalacionTemporal.h"
#include "bean/AdmsDAO.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "bean/FichajeDuplicadoDAO.h"
#include "bean/SystemDataDAO.h"
#include "persistence/PersistenceExecutor.h"

namespace {

using PE = PersistenceExecutor;

class ConfiguracionDAOTest : public ::testing::Test {
protected:
    // Turns the stored rule of (tipo, dia) on or off.
    void activar(int32_t tipo, int32_t dia, bool activo) {
        // The search goes by type because that query also returns rules that are off; the general
        // list and the list per day return active ones, so a rule could not be found there to turn
        // it on.
        for (const auto& e : estados.obtenerListaEstadoAutomaticoRegistroPorTipo(tipo)) {
            if (e->getDia() == dia) {
                e->setActivado(activo);
                ASSERT_TRUE(PE::ejecutar("update", e).ok());
            }
        }
    }
    static QList<int32_t> dias(const QList<std::shared_ptr<EstadoAutomaticoRegistro>>& l) {
        QList<int32_t> d;
        // A rule without a day shows up as -1, which no expected list contains.
        for (const auto& e : l) d.append(e->getDia().value_or(-1));
        return d;
    }

    InstalacionTemporal inst;
    EstadoAutomaticoRegistroDAO estados;
};

TEST_F(ConfiguracionDAOTest, ReglasActivasPorDiaYTodasPorTipo) {
    activar(0, 5, true);
    activar(1, 2, true);
    activar(0, 2, true);
    // Day 2 appears twice, once for type 0 and once for type 1. The order is by day, although day
    // 5 was turned on first.
    EXPECT_EQ(dias(estados.obtenerListaEstadoAutomaticoRegistro()), (QList<int32_t>{2, 2, 5}));
    EXPECT_EQ(estados.obtenerListaEstadoAutomaticoRegistroPorDia(2).size(), 2);
    EXPECT_EQ(estados.obtenerListaEstadoAutomaticoRegistroPorDia(5).size(), 1);
    EXPECT_TRUE(estados.obtenerListaEstadoAutomaticoRegistroPorDia(3).isEmpty());
    const auto entradas = estados.obtenerListaEstadoAutomaticoRegistroPorTipo(0);
    EXPECT_EQ(dias(entradas), (QList<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    int activas = 0;
    for (const auto& e : entradas) activas += e->getActivado().value_or(false) ? 1 : 0;
    EXPECT_EQ(activas, 2);
    EXPECT_TRUE(estados.obtenerListaEstadoAutomaticoRegistroPorTipo(2).isEmpty());
}

TEST_F(ConfiguracionDAOTest, ReglaPorIdYCuenta) {
    const auto primera = estados.obtenerListaEstadoAutomaticoRegistroPorTipo(1).first();
    auto leida = estados.obtenerEstadoAutomaticoRegistro(*primera->getIdEstadoAutomaticoRegistro());
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->getTipo(), 1);
    EXPECT_EQ(estados.obtenerEstadoAutomaticoRegistro(9999), nullptr);
    // A rule without any value still counts.
    ASSERT_GT(PE::ejecutar("save", std::make_shared<EstadoAutomaticoRegistro>()).id(), 0);
    // Fourteen rules exist from the start, and the empty one just saved makes 15.
    EXPECT_EQ(estados.obtenerCantidadEstadosNoNulos(), 15);
}

TEST_F(ConfiguracionDAOTest, DireccionDelServidor) {
    AdmsDAO dao;
    auto lista = dao.obtenerListaAdms();
    ASSERT_TRUE(lista && lista->size() == 1);
    auto adms = lista->first();
    EXPECT_EQ(dao.obtenerAdms(*adms->getIdAdms())->getDireccion(), QStringLiteral("http://127.0.0.1"));
    // The table holds a single row, so the id after it belongs to nothing.
    EXPECT_EQ(dao.obtenerAdms(*adms->getIdAdms() + 1), nullptr);
    adms->setPuerto(std::nullopt);
    ASSERT_TRUE(PE::ejecutar("update", adms).ok());
    EXPECT_FALSE(dao.obtenerAdms(*adms->getIdAdms())->getPuerto().has_value());
    ASSERT_TRUE(PE::ejecutar("delete", adms).ok());
    // An empty table gives a list that is present but empty; a missing list would compare unequal
    // here.
    EXPECT_EQ(dao.obtenerListaAdms(), QList<std::shared_ptr<Adms>>{});
}

TEST_F(ConfiguracionDAOTest, FichajeDuplicado) {
    FichajeDuplicadoDAO dao;
    EXPECT_EQ(dao.obtenerFichajeDuplicado(1), nullptr);
    auto f = std::make_shared<FichajeDuplicado>();
    f->setTiempo(5);
    ASSERT_GT(PE::ejecutar("save", f).id(), 0);
    // Saving has put the new id into f itself, so it can be used for the lookup.
    EXPECT_EQ(dao.obtenerFichajeDuplicado(*f->getIdFichajeDuplicado())->getTiempo(), 5);
    EXPECT_EQ(dao.obtenerListaFichajeDuplicado()->size(), 1);
}

TEST_F(ConfiguracionDAOTest, SinFilaDeAjustesNoHayNada) {
    SystemDataDAO dao;
    auto sd = dao.obtenerSystemData();
    ASSERT_TRUE(sd);
    EXPECT_EQ(dao.obtenerListaSystemData()->size(), 1);
    ASSERT_TRUE(PE::ejecutar("delete", sd).ok());
    EXPECT_EQ(dao.obtenerSystemData(), nullptr);
    EXPECT_EQ(dao.obtenerListaSystemData(), QList<std::shared_ptr<SystemData>>{});
}

}  // namespace
