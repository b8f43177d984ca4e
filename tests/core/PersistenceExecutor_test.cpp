/*
 * Drives the write side of PersistenceExecutor with words such as "save" or "delete list", and
 * reads the outcome back through DAOs, so a check concerns stored rows as well as the returned
 * result. Rows that a test needs beforehand come from the fixture's installation object, which
 * also runs raw SQL. Triggers created that way make the database refuse a chosen statement, which
 * shows whether the earlier writes of the same call are undone. The result keeps three outcomes
 * apart: no result for an unknown word, a failed write, and a completed one with its ids. Errors
 * of the caller, such as a null entity, surface as exceptions instead, except in a list deletion.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "InstalacionTemporal.h"
#include "bean/Adms.h"
#include "bean/EliminacionPendienteDAO.h"
#include "bean/EmpleadoDAO.h"
#include "bean/EstadoAutomaticoRegistro.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "bean/FichajeDuplicado.h"
#include "bean/FichajeDuplicadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemDataDAO.h"
#include "persistence/PersistenceExecutor.h"

namespace {

using PE = PersistenceExecutor;

// GoogleTest builds a new fixture object for each test. Members are constructed in declaration
// order and destroyed in reverse, so the installation exists before the DAOs and outlives them.
class PersistenceExecutorTest : public ::testing::Test {
protected:
    InstalacionTemporal inst;
    EmpleadoDAO empleados;
    HuellaDigitalDAO huellas;
    RegistroAsistenciaLocalDAO registros;

    // A new employee and two new fingerprints of it, as the new-employee wizard saves them.
    struct Alta {
        // Both fingerprints hold this same object, not a copy. When a list save writes the new id
        // into it, h0 and h1 see that id at once and can be stored under it.
        std::shared_ptr<Empleado> e = std::make_shared<Empleado>();
        std::shared_ptr<HuellaDigital> h0 = std::make_shared<HuellaDigital>();
        std::shared_ptr<HuellaDigital> h1 = std::make_shared<HuellaDigital>();
        // No ids are set here: a test that needs an object with an earlier id sets one itself.
        explicit Alta(int32_t codigo) {
            e->setCodigo(codigo);
            h0->setEmpleado(e);
            h0->setNumero(0);
            h1->setEmpleado(e);
            h1->setNumero(1);
        }
        // The employee has to come first, because the fingerprints can only be stored once the
        // employee they refer to has an id.
        QList<std::shared_ptr<Entidad>> lista() const { return {e, h0, h1}; }
    };
};

// Words are matched exactly: a different case, an extra blank or a missing word makes them
// unknown, and an unknown word is answered without a result instead of an exception.
TEST_F(PersistenceExecutorTest, PalabrasDesconocidasNoDevuelvenNadaNiTocanLaBase) {
    for (const char* palabra : {"Save", "SAVE", "save ", " update", "Delete", "update List", "Save list",
                                "save  list", "", "guardar"}) {
        SCOPED_TRACE(palabra);
        auto e = std::make_shared<Empleado>();
        e->setCodigo(1);
        // Both the single object and the list are filled, so a word wrongly taken for either kind
        // of write would have something to store and would show up in the checks below.
        const auto r = PE::ejecutar(QString::fromLatin1(palabra), e, {e});
        // No result at all is what sets an unknown word apart from a refused write; a refused
        // "save" does have a result, with id 0.
        EXPECT_FALSE(r.hayResultado());
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(e->getIdEmpleado().has_value());
    }
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 0);
}

TEST_F(PersistenceExecutorTest, SaveDaAlObjetoSuNuevoIdYLasReferenciasLoUsan) {
    auto e = std::make_shared<Empleado>();
    e->setCodigo(77);
    const auto r = PE::ejecutar("save", e);
    ASSERT_TRUE(r.hayResultado());
    // Ids of stored rows are positive, which leaves 0 free to mean that the save failed.
    ASSERT_GT(r.id(), 0);
    EXPECT_TRUE(r.ok());
    // An optional equals a plain number only when it holds that number, so this fails as well if
    // the save left the object without an id.
    EXPECT_EQ(e->getIdEmpleado(), r.id());

    // A fingerprint that refers to the same object is stored under that employee.
    auto h = std::make_shared<HuellaDigital>();
    // The fingerprint keeps the pointer, so it needs no separate step to learn the id that the
    // save gave to the employee.
    h->setEmpleado(e);
    ASSERT_GT(PE::ejecutar("save", h).id(), 0);
    auto leida = huellas.obtenerHuellaDigital(*h->getIdHuellaDigital());
    // Stops the test here if the row or its employee is absent, since the next line dereferences
    // both.
    ASSERT_TRUE(leida && leida->getEmpleado());
    EXPECT_EQ(leida->getEmpleado()->getIdEmpleado(), e->getIdEmpleado());
}

// "save" always means a new row: an id already in the object is neither reused nor taken as a
// reason to update.
TEST_F(PersistenceExecutorTest, SaveDeUnObjetoYaGuardadoCreaOtraFila) {
    auto e = inst.insertarEmpleado(5);
    const int64_t primero = *e->getIdEmpleado();
    e->setCodigo(6);  // no two employees share a code
    const int64_t segundo = PE::ejecutar("save", e).id();
    EXPECT_GT(segundo, primero);
    // The object now stands for the second row. The first one is still stored but no longer
    // reachable through this object, which is why its id was kept in a variable beforehand.
    EXPECT_EQ(e->getIdEmpleado(), segundo);
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 2);
}

TEST_F(PersistenceExecutorTest, SaveDeUnaHuellaDeEmpleadoNoGuardadoFallaConCero) {
    auto h = std::make_shared<HuellaDigital>();
    // This employee was never saved and has no id, so the fingerprint has no row to refer to.
    h->setEmpleado(std::make_shared<Empleado>());
    const auto r = PE::ejecutar("save", h);
    // The word was understood, so there is a result; the failure shows in the id 0 and in ok(),
    // not in an exception.
    EXPECT_TRUE(r.hayResultado());
    EXPECT_EQ(r.id(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(h->getIdHuellaDigital().has_value());
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 0);
}

// Changes the columns of an existing row to values that differ from the inserted ones, so a column
// left out of the update would read back with its old content.
TEST_F(PersistenceExecutorTest, UpdateEscribeCadaColumnaGuardada) {
    auto e = inst.insertarEmpleado(10, "Ana", "Soto", QStringLiteral("11.111.111-1"));
    e->setCodigo(11);
    e->setRut(QStringLiteral("P123"));
    e->setClaveRegistro(QStringLiteral("1234"));
    e->setNombres(QStringLiteral("Ána María"));
    // An absent surname replaces "Soto" and must read back as absent, not as an empty text or the
    // old value.
    e->setApellidos(std::nullopt);
    e->setAdministradorReloj(true);
    // 2^40 is 1,099,511,627,776, beyond 32 bits, so a value narrowed anywhere on the way to the
    // column or back would not compare equal.
    e->setOpstamp(int64_t{1} << 40);
    e->setPendiente(true);
    e->setUsaClave(true);
    e->setNuevo(true);
    e->setIsRut(false);
    // This and the count below get values other than the false and 0 expected after reading,
    // otherwise the test could not tell whether they had been stored.
    e->setSeleccionado(true);
    e->setCantidadHuellas(9);
    ASSERT_TRUE(PE::ejecutar("update", e).ok());

    // Reads a separate object from the database; checking e itself would only show what the
    // setters did.
    auto l = empleados.obtenerEmpleado(*e->getIdEmpleado());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getCodigo(), 11);
    EXPECT_EQ(l->getRut(), QStringLiteral("P123"));
    EXPECT_EQ(l->getClaveRegistro(), QStringLiteral("1234"));
    EXPECT_EQ(l->getNombres(), QStringLiteral("Ána María"));
    EXPECT_FALSE(l->getApellidos().has_value());
    EXPECT_TRUE(l->isAdministradorReloj());
    EXPECT_EQ(l->getOpstamp(), int64_t{1} << 40);
    EXPECT_TRUE(l->isPendiente());
    EXPECT_TRUE(l->isUsaClave());
    EXPECT_TRUE(l->isNuevo());
    EXPECT_FALSE(l->isRut());
    // Display-only fields are not stored.
    EXPECT_FALSE(l->isSeleccionado());
    EXPECT_EQ(l->getCantidadHuellas(), 0);
}

TEST_F(PersistenceExecutorTest, GuardaYLeeCadaEntidadDeConfiguracion) {
    const QDateTime p1(QDate(2024, 1, 1), QTime(8, 30, 0));
    // The second period is left absent on purpose, between two that are set, so a shift of one
    // column into the next would be noticed.
    auto estado = std::make_shared<EstadoAutomaticoRegistro>(1, true, 3, p1, std::nullopt, p1.addSecs(3600));
    ASSERT_GT(PE::ejecutar("save", estado).id(), 0);
    auto leido = EstadoAutomaticoRegistroDAO().obtenerEstadoAutomaticoRegistro(*estado->getIdEstadoAutomaticoRegistro());
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->getTipo(), 1);
    EXPECT_EQ(leido->getDia(), 3);
    EXPECT_EQ(leido->getActivado(), true);
    EXPECT_EQ(leido->getPeriodo1(), p1);
    EXPECT_FALSE(leido->getPeriodo2().has_value());
    // The third period is 08:30:00 plus 3600 seconds, and the property shows it as hours and
    // minutes only: "09:30".
    EXPECT_EQ(leido->periodo3Property(), QStringLiteral("09:30"));

    auto fichaje = std::make_shared<FichajeDuplicado>();
    fichaje->setTiempo(20);
    ASSERT_GT(PE::ejecutar("save", fichaje).id(), 0);
    fichaje->setTiempo(40);
    // The update finds its row through the id that the save before it put into the same object.
    ASSERT_TRUE(PE::ejecutar("update", fichaje).ok());
    EXPECT_EQ(FichajeDuplicadoDAO().obtenerFichajeDuplicado(*fichaje->getIdFichajeDuplicado())->getTiempo(), 40);

    // This row is not saved by the test: the installation already has it, so it is read, changed
    // and updated.
    auto sd = SystemDataDAO().obtenerSystemData();
    ASSERT_TRUE(sd);
    sd->setStamp(1700000000);
    sd->setOpStamp(1700000001);
    sd->setDelay(30);
    sd->setTimeZone(-180);
    sd->setInicioOffline(true);
    ASSERT_TRUE(PE::ejecutar("update", sd).ok());
    auto sd2 = SystemDataDAO().obtenerSystemData();
    EXPECT_EQ(sd2->getStamp(), 1700000000);
    EXPECT_EQ(sd2->getOpStamp(), 1700000001);
    EXPECT_EQ(sd2->getDelay(), 30);
    EXPECT_EQ(sd2->getTimeZone(), -180);
    EXPECT_TRUE(sd2->isInicioOffline());
    // The serial number and the country were not touched above. An update of the row must leave
    // them as they were, including the reference to the country.
    EXPECT_EQ(sd2->getSerialNumber(), QStringLiteral("TEST-0001"));
    ASSERT_TRUE(sd2->getPais());
    EXPECT_EQ(sd2->getPais()->getIdPais(), 152);
}

TEST_F(PersistenceExecutorTest, UpdateYDeleteDeUnaFilaQueYaNoExisteDevuelvenFalso) {
    auto e = inst.insertarEmpleado(3, "Luis", "Rojas");
    // The copy has its own fields, id included, so it still names the deleted row whatever the
    // deletion does to the original object.
    auto copia = std::make_shared<Empleado>(*e);
    ASSERT_TRUE(PE::ejecutar("delete", e).ok());

    copia->setNombres(QStringLiteral("Otro"));
    // An update that matches no row counts as a failure and does not insert one, as the count of 0
    // below confirms.
    EXPECT_FALSE(PE::ejecutar("update", copia).ok());
    EXPECT_FALSE(PE::ejecutar("delete", copia).ok());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 0);

    // Without an id there is no row to find either.
    auto nuevo = std::make_shared<Empleado>();
    EXPECT_FALSE(PE::ejecutar("update", nuevo).ok());
    EXPECT_FALSE(PE::ejecutar("delete", nuevo).ok());
}

TEST_F(PersistenceExecutorTest, ActualizarNombresEscribeSoloLosNombresDeLaFilaActual) {
    auto e = inst.insertarEmpleado(4, "ana", "soto", QStringLiteral("11.111.111-1"));
    // The row changes after this copy was read; the copy's other columns must not come back.
    auto viejo = std::make_shared<Empleado>(*e);
    e->setNombres(QStringLiteral("ana maría"));
    e->setClaveRegistro(QStringLiteral("4321"));
    e->setPendiente(true);
    ASSERT_TRUE(PE::ejecutar("update", e).ok());

    QStringList leidos;
    // The function is called once for each of the two name columns, first names before surnames,
    // with the text now in the row, and what it returns is stored. Only the id is taken from the
    // old copy.
    ASSERT_TRUE(PE::actualizarNombres(*viejo->getIdEmpleado(), [&](const std::optional<QString>& t) {
        // The marker makes an absent name distinguishable from an empty one in the recorded list.
        leidos.append(t.value_or(QStringLiteral("<nulo>")));
        return t.value_or(QString()).toUpper();
    }));
    // "ana maría" proves that the row was read afresh; the old copy would have given "ana".
    EXPECT_EQ(leidos, (QStringList{"ana maría", "soto"}));
    auto l = empleados.obtenerEmpleado(*e->getIdEmpleado());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getNombres(), QStringLiteral("ANA MARÍA"));
    EXPECT_EQ(l->getApellidos(), QStringLiteral("SOTO"));
    // The password and the pending mark come from the later update. Writing the whole old copy
    // back would have undone them.
    EXPECT_EQ(l->getClaveRegistro(), QStringLiteral("4321"));
    EXPECT_TRUE(l->isPendiente());
    EXPECT_EQ(l->getRut(), QStringLiteral("11.111.111-1"));

    // A refused write and a row that is gone are failures, and change nothing.
    inst.ejecutarSql(
        "CREATE TRIGGER sin_cambios BEFORE UPDATE ON empleado BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_FALSE(PE::actualizarNombres(*e->getIdEmpleado(),
                                       [](const std::optional<QString>&) { return QStringLiteral("x"); }));
    EXPECT_EQ(empleados.obtenerEmpleado(*e->getIdEmpleado())->getNombres(), QStringLiteral("ANA MARÍA"));
    // The only employee has the id before this one, so no row matches. The trigger fires per
    // updated row and plays no part here: the failure comes from the missing row.
    EXPECT_FALSE(PE::actualizarNombres(*e->getIdEmpleado() + 1,
                                       [](const std::optional<QString>&) { return QString(); }));
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
}

// Deleting an employee does not take its fingerprints along. As long as one refers to it the
// deletion is refused, so a caller has to delete the dependants first or in the same list.
TEST_F(PersistenceExecutorTest, BorrarUnEmpleadoConHuellasFallaYLoDejaTodo) {
    auto e = inst.insertarEmpleado(4);
    inst.insertarHuella(e, 0);
    EXPECT_FALSE(PE::ejecutar("delete", e).ok());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 1);
}

TEST_F(PersistenceExecutorTest, DeleteListConUnElementoQueFaltaNoBorraNinguno) {
    auto e = inst.insertarEmpleado(1);
    auto h1 = inst.insertarHuella(e, 0);
    auto h2 = inst.insertarHuella(e, 1);
    // Keeps the id of the second fingerprint for the list below, after its row has been deleted.
    auto copia2 = std::make_shared<HuellaDigital>(*h2);
    ASSERT_TRUE(PE::ejecutar("delete", h2).ok());

    // The existing row stands first, so its deletion is carried out before the missing one is
    // found and has to be rolled back.
    EXPECT_FALSE(PE::ejecutar("delete list", nullptr, QList<std::shared_ptr<HuellaDigital>>{h1, copia2}).ok());
    EXPECT_TRUE(huellas.obtenerHuellaDigital(*h1->getIdHuellaDigital()));
}

TEST_F(PersistenceExecutorTest, UpdateListEsTodoONada) {
    auto a = inst.insertarEmpleado(1, "A", "A");
    auto b = inst.insertarEmpleado(2, "B", "B");
    auto fantasma = std::make_shared<Empleado>(*b);
    // An id without a row. The object goes last in the list, so that both valid updates have been
    // made by the time the failure occurs.
    fantasma->setIdEmpleado(999999);
    a->setNombres(QStringLiteral("A2"));
    b->setNombres(QStringLiteral("B2"));

    EXPECT_FALSE(PE::ejecutar("update list", nullptr, QList<std::shared_ptr<Empleado>>{a, b, fantasma}).ok());
    // The check has to read the database: a failed list undoes the rows but leaves the changed
    // names in the objects.
    EXPECT_EQ(empleados.obtenerEmpleado(*a->getIdEmpleado())->getNombres(), QStringLiteral("A"));
    EXPECT_EQ(empleados.obtenerEmpleado(*b->getIdEmpleado())->getNombres(), QStringLiteral("B"));

    // The same two objects, still holding their new names, succeed once the missing row is out of
    // the list.
    EXPECT_TRUE(PE::ejecutar("update list", nullptr, QList<std::shared_ptr<Empleado>>{a, b}).ok());
    EXPECT_EQ(empleados.obtenerEmpleado(*a->getIdEmpleado())->getNombres(), QStringLiteral("A2"));
    EXPECT_EQ(empleados.obtenerEmpleado(*b->getIdEmpleado())->getNombres(), QStringLiteral("B2"));
}

// A new employee and its fingerprints in one write: each row refers to the object saved before
// it, and every object carries its new id, handed back in list order.
TEST_F(PersistenceExecutorTest, SaveListGuardaEntidadesMezcladasYDevuelveSusIds) {
    const Alta alta(30);
    // The names are bound to the three members in their declaration order. The structure is const,
    // yet the objects behind its pointers can still be changed.
    const auto& [e, h0, h1] = alta;
    h1->setIdHuellaDigital(12345);  // a temporary id of the reader's cache: a new row all the same

    const auto r = PE::ejecutar("save list", nullptr, alta.lista());
    ASSERT_TRUE(r.hayResultado());
    ASSERT_TRUE(r.ok());
    // The size is asserted first because the next lines index the list of ids.
    ASSERT_EQ(r.ids().size(), 3);
    EXPECT_EQ(e->getIdEmpleado(), r.ids()[0]);
    EXPECT_EQ(h0->getIdHuellaDigital(), r.ids()[1]);
    // The id from the insert has replaced 12345, so an id present before a save says nothing about
    // the stored row.
    EXPECT_EQ(h1->getIdHuellaDigital(), r.ids()[2]);
    const auto filas = huellas.obtenerHuellasDeEmpleado(e);
    ASSERT_TRUE(filas);
    ASSERT_EQ(filas->size(), 2);
    EXPECT_EQ(filas->at(0)->getEmpleado()->getIdEmpleado(), e->getIdEmpleado());
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 2);
}

// Refused at its second row: nothing of the list is stored and every object has the id it had
// before, so that the same list saved again stores each row once.
TEST_F(PersistenceExecutorTest, UnSaveListRechazadoNoGuardaNadaYSePuedeRepetir) {
    const Alta alta(31);
    const auto& [e, h0, h1] = alta;
    // A previous id, unlike the empty one of h1, shows whether a failure puts the old value back
    // or merely clears the id.
    h0->setIdHuellaDigital(10001);
    const auto lista = alta.lista();
    // The employee's insert passes and the first fingerprint's is aborted, so the failure comes
    // when one row is already written and its object may already have received an id.
    inst.ejecutarSql(
        "CREATE TRIGGER sin_huellas BEFORE INSERT ON huella_digital BEGIN SELECT RAISE(ABORT, 'no'); END");
    // Forbids the deletion of employees. Undoing the first insert with a DELETE would therefore
    // fail too; only a rollback of the transaction leaves the table empty.
    inst.ejecutarSql(
        "CREATE TRIGGER sin_borrar BEFORE DELETE ON empleado BEGIN SELECT RAISE(ABORT, 'no'); END");

    const auto r = PE::ejecutar("save list", nullptr, lista);
    EXPECT_TRUE(r.hayResultado());
    EXPECT_FALSE(r.ok());
    // No partial list of ids is handed out: the id of the employee that was inserted and rolled
    // back must not reach the caller.
    EXPECT_TRUE(r.ids().isEmpty());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 0);
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 0);
    EXPECT_FALSE(e->getIdEmpleado().has_value());
    EXPECT_EQ(h0->getIdHuellaDigital(), 10001);
    EXPECT_FALSE(h1->getIdHuellaDigital().has_value());

    // Only the insert trigger is removed. The other one may stay, as a save deletes no employee.
    inst.ejecutarSql("DROP TRIGGER sin_huellas");
    ASSERT_TRUE(PE::ejecutar("save list", nullptr, lista).ok());
    // One employee and two fingerprints in total: the first attempt left nothing behind that the
    // second one duplicated.
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 2);
}

TEST_F(PersistenceExecutorTest, ListasVaciasConfirmanSinCambiar) {
    // One stored row, so that an empty list taken to mean the whole table would be noticed.
    inst.insertarEmpleado(1);
    const auto guardados = PE::ejecutar("save list", nullptr, {});
    // An empty list is a success with no ids, while a refused one also has no ids. Only ok() tells
    // the two apart.
    EXPECT_TRUE(guardados.ok());
    EXPECT_TRUE(guardados.ids().isEmpty());
    EXPECT_TRUE(PE::ejecutar("update list", nullptr, {}).ok());
    EXPECT_TRUE(PE::ejecutar("delete list", nullptr, {}).ok());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
}

TEST_F(PersistenceExecutorTest, ListasMezclanTiposYSiguenElOrden) {
    auto e = inst.insertarEmpleado(1);
    auto h = inst.insertarHuella(e, 0);
    auto r = inst.insertarRegistro(e, QDateTime::currentDateTime());
    // Dependants first, then the employee, in one transaction.
    EXPECT_TRUE(PE::ejecutar("delete list", nullptr, QList<std::shared_ptr<Entidad>>{h, r, e}).ok());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 0);
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 0);
    EXPECT_EQ(registros.obtenerCantidadRegistros(), 0);
}

TEST_F(PersistenceExecutorTest, UnaListaMezcladaConUnBorradoRechazadoNoBorraNinguno) {
    auto e = inst.insertarEmpleado(1);
    auto h = inst.insertarHuella(e, 0);
    auto r = inst.insertarRegistro(e, QDateTime::currentDateTime());
    // The refusal hits the second element of the list, after the fingerprint has been deleted and
    // before the employee's turn.
    inst.ejecutarSql(
        "CREATE TRIGGER sin_borrar BEFORE DELETE ON registro_asistencia_local BEGIN SELECT RAISE(ABORT, "
        "'no'); END");
    EXPECT_FALSE(PE::ejecutar("delete list", nullptr, QList<std::shared_ptr<Entidad>>{h, r, e}).ok());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
    EXPECT_EQ(huellas.obtenerCantidadHuellas(), 1) << "the fingerprint deleted before the refusal is back";
    EXPECT_EQ(registros.obtenerCantidadRegistros(), 1);
}

// A finger that takes the place of another: the update and the delete are committed together
// or not at all, whichever of them the database refuses; another word writes nothing.
TEST_F(PersistenceExecutorTest, EscriturasJuntasSonTodoONada) {
    auto a = inst.insertarEmpleado(1);
    auto b = inst.insertarEmpleado(2);
    auto reemplazada = inst.insertarHuella(a, 5);
    auto movida = inst.insertarHuella(b, 1);
    // Builds the pair of writes anew for each attempt. The moved fingerprint is a copy, so the
    // original keeps its old employee and number, and the delete comes first to vacate finger 5 of
    // employee a before the update moves into it.
    auto cambio = [&] {
        auto m = std::make_shared<HuellaDigital>(*movida);
        m->setEmpleado(a);
        m->setNumero(5);
        return QList<PE::Escritura>{{QStringLiteral("delete"), reemplazada}, {QStringLiteral("update"), m}};
    };
    // Describes the table as sorted "code:number" texts, here "1:5" and "2:1" at the start.
    // Sorting keeps the comparison independent of the order in which rows are read.
    auto foto = [&] {
        QStringList f;
        for (const auto& h : huellas.obtenerListaHuellasDigitales())
            f << QString::number(h->getEmpleado()->getCodigo()) + ":" + QString::number(h->getNumero());
        f.sort();
        return f;
    };
    const QStringList antes = foto();
    // The first trigger stops the first write. The second one lets the delete happen and stops the
    // update, so the deleted row has to return.
    for (const char* rechazo : {"BEFORE DELETE ON huella_digital", "BEFORE UPDATE ON huella_digital"}) {
        SCOPED_TRACE(rechazo);
        inst.ejecutarSql(
            (QByteArray("CREATE TRIGGER rechazo ") + rechazo + " BEGIN SELECT RAISE(ABORT, 'no'); END")
                .constData());
        EXPECT_FALSE(PE::ejecutarJuntas(cambio()));
        EXPECT_EQ(foto(), antes);
        // The name is used again in the next round, and creating a second trigger with it would
        // fail.
        inst.ejecutarSql("DROP TRIGGER rechazo");
    }
    auto otraPalabra = cambio();
    // "save list" is a valid word for a single call but not for one element of a joint write. It
    // stands second, so the delete before it must not take effect either.
    otraPalabra[1].palabra = QStringLiteral("save list");
    EXPECT_FALSE(PE::ejecutarJuntas(otraPalabra));
    EXPECT_EQ(foto(), antes);

    EXPECT_TRUE(PE::ejecutarJuntas(cambio()));
    EXPECT_EQ(foto(), QStringList{"1:5"});
    // The text "1:5" would also describe the replaced fingerprint; the id proves that the
    // remaining row is the moved one.
    EXPECT_EQ(huellas.obtenerHuellasDeEmpleado(a)->first()->getIdHuellaDigital(),
              movida->getIdHuellaDigital());
}

// A row written in the same transaction as deletions: a refusal of either leaves both undone
// and the new row without an id; once committed it carries its id.
TEST_F(PersistenceExecutorTest, UnaFilaNuevaJuntoConBorradosEsTodoONada) {
    auto e = inst.insertarEmpleado(7);
    auto h = inst.insertarHuella(e, 0);
    // The triggers refuse the second and the third write in turn, so in one case the fingerprint,
    // and in the other the fingerprint and the employee, must come back.
    for (const char* rechazo : {"BEFORE DELETE ON empleado", "BEFORE INSERT ON eliminacion_pendiente"}) {
        SCOPED_TRACE(rechazo);
        inst.ejecutarSql(
            (QByteArray("CREATE TRIGGER rechazo ") + rechazo + " BEGIN SELECT RAISE(ABORT, 'no'); END")
                .constData());
        // A new object in each round, so an id left by an earlier attempt cannot influence the
        // check. It carries the employee's code 7, not a reference, and can therefore outlast the
        // employee's row.
        auto nueva = std::make_shared<EliminacionPendiente>(7, false);
        EXPECT_FALSE(PE::ejecutarJuntas(
            {{QStringLiteral("delete"), h}, {QStringLiteral("delete"), e}, {QStringLiteral("save"), nueva}}));
        EXPECT_FALSE(nueva->getIdEliminacionPendiente());
        EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
        EXPECT_EQ(huellas.obtenerCantidadHuellas(), 1);
        EXPECT_TRUE(EliminacionPendienteDAO().obtenerEliminacionesPendientes()->isEmpty());
        inst.ejecutarSql("DROP TRIGGER rechazo");
    }
    auto nueva = std::make_shared<EliminacionPendiente>(7, false);
    EXPECT_TRUE(PE::ejecutarJuntas(
        {{QStringLiteral("delete"), h}, {QStringLiteral("delete"), e}, {QStringLiteral("save"), nueva}}));
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 0);
    const auto guardadas = EliminacionPendienteDAO().obtenerEliminacionesPendientes();
    ASSERT_TRUE(guardadas && guardadas->size() == 1);
    // The id in the object after the commit is that of the stored row, so the caller can go on to
    // update or delete it without reading it first.
    EXPECT_EQ(guardadas->first()->getIdEliminacionPendiente(), nueva->getIdEliminacionPendiente());
    EXPECT_EQ(guardadas->first()->getCodigo(), 7);
    EXPECT_FALSE(guardadas->first()->isSoloHuellas());
}

// A null entity is a mistake of the caller and raises an exception, unlike a refusal by the
// database, which is returned as a failed result.
TEST_F(PersistenceExecutorTest, ErroresDelLlamadorLleganAlLlamador) {
    auto e = inst.insertarEmpleado(1);
    EXPECT_THROW(PE::ejecutar("save", nullptr), std::invalid_argument);
    EXPECT_THROW(PE::ejecutar("update", nullptr), std::invalid_argument);
    EXPECT_THROW(PE::ejecutar("delete", nullptr), std::invalid_argument);
    e->setNombres(QStringLiteral("Cambiado"));
    // The null stands behind a valid element whose name has changed, to show that the element
    // before it is not written on its own.
    EXPECT_THROW(PE::ejecutar("update list", nullptr, QList<std::shared_ptr<Empleado>>{e, nullptr}),
                 std::invalid_argument);
    auto otro = std::make_shared<Empleado>();
    EXPECT_THROW(PE::ejecutar("save list", nullptr, QList<std::shared_ptr<Empleado>>{otro, nullptr}),
                 std::invalid_argument);
    // An exception, like a refused write, must leave the new object without an id.
    EXPECT_FALSE(otro->getIdEmpleado().has_value());
    // ... and what came before them in the list was not written.
    EXPECT_EQ(empleados.obtenerEmpleado(*e->getIdEmpleado())->getNombres(), QStringLiteral("Juan"));
    // A list deletion reports every failure as false.
    EXPECT_FALSE(PE::ejecutar("delete list", nullptr, QList<std::shared_ptr<Empleado>>{e, nullptr}).ok());
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), 1);
    // The lock was released every time.
    EXPECT_GT(PE::ejecutar("save", std::make_shared<Empleado>()).id(), 0);
}

TEST_F(PersistenceExecutorTest, DosHilosGuardandoALaVezRecibenIdsDistintos) {
    constexpr int kHilos = 8;
    constexpr int kPorHilo = 25;
    // Sized before the threads start: each thread appends only to its own inner vector, so no lock
    // is needed and the outer one is never reallocated meanwhile.
    std::vector<std::vector<int64_t>> ids(kHilos);
    // Holds the threads back until all have been created, so that their saves overlap instead of
    // running one after the other.
    std::atomic<bool> salida{false};
    std::vector<std::thread> hilos;
    for (int t = 0; t < kHilos; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        hilos.emplace_back([&, t] {
            while (!salida.load()) std::this_thread::yield();
            for (int i = 0; i < kPorHilo; ++i) {
                auto e = std::make_shared<Empleado>();
                // Codes must be unique among employees. With i below 25 the blocks of 1000 cannot
                // overlap: thread 3 at i = 7 uses 3007.
                e->setCodigo(t * 1000 + i);
                ids[t].push_back(PE::ejecutar("save", e).id());
            }
        });
    }
    salida = true;
    // The vectors may only be read after the threads have ended.
    for (auto& h : hilos) h.join();
    std::set<int64_t> distintos;
    for (const auto& v : ids) {
        for (int64_t id : v) {
            EXPECT_GT(id, 0);
            distintos.insert(id);
        }
    }
    // 8 threads with 25 saves each give 200 ids. A set drops duplicates, so any id handed out
    // twice would make it smaller.
    EXPECT_EQ(distintos.size(), size_t{kHilos * kPorHilo});
    EXPECT_EQ(empleados.obtenerCantidadEmpleados(), kHilos * kPorHilo);
}

TEST_F(PersistenceExecutorTest, UnaBaseQueNoSePuedeAbrirDaCeroYFalso) {
    auto e = inst.insertarEmpleado(1);
    // Takes away the table the record belongs to, while the employee it refers to remains stored.
    inst.ejecutarSql("DROP TABLE registro_asistencia_local");
    auto r = std::make_shared<RegistroAsistenciaLocal>();
    r->setEmpleado(e);
    // A failure of this kind reaches the caller as the id 0, not as an exception.
    EXPECT_EQ(PE::ejecutar("save", r).id(), 0);
    EXPECT_FALSE(PE::ejecutar("update", r).ok());
}

}  // namespace
