/*
 * Checks how Esquema brings a database up to date: which version a new installation has, what an
 * older one gains on opening, and how a list of steps behaves when repeated, failing or outrun by
 * the database. BaseDirecta opens the encrypted file beside the application's own session factory,
 * so the tests can inspect and prepare it with plain SQL. Tests of an upgrade reset the factory,
 * strip the database with volverAlEsquemaBase() and let getSessionFactory() open it again. The
 * EsquemaPasos fixture calls Esquema::actualizar() directly with steps of its own.
 */
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "util/BaseDatosUtil.h"
#include "util/Cifrado.h"
#include "util/DatabaseError.h"
#include "util/Esquema.h"
#include "util/Instalacion.h"

namespace {

// The test installation's database opened directly, as the pool opens it.
class BaseDirecta {
public:
    // The order of the calls matters: SQLCipher needs the key before anything reads the file, and
    // the page size setting must follow the key and still precede the first read.
    explicit BaseDirecta(const InstalacionTemporal& inst) {
        const QByteArray clave = inst.clave().toUtf8();
        if (sqlite3_open_v2(QFile::encodeName(inst.rutaBase()).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK ||
            sqlite3_key(m_db, clave.constData(), static_cast<int>(clave.size())) != SQLITE_OK ||
            sqlite3_exec(m_db, Cifrado::kTamanoPagina, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("No se pudo abrir la base de prueba");
    }
    ~BaseDirecta() { sqlite3_close_v2(m_db); }
    sqlite3* db() const { return m_db; }

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message belongs to SQLite and is released on the next line, so its text is
            // copied first for the exception.
            const std::string texto = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(texto);
        }
    }
    // Gives the first column of the first row. The result is -1 when the statement does not
    // compile or yields no row, so a count of 0 remains distinct from a failed query.
    int64_t entero(const QByteArray& sql) {
        sqlite3_stmt* stmt = nullptr;
        int64_t valor = -1;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            valor = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return valor;
    }
    // Every table and index with its definition, to compare two databases.
    QStringList objetos() {
        // Entries have the form "type name: sql", which volverAlEsquemaBase() takes apart again.
        // The fixed sort order lets two lists be compared directly, and the filter leaves out
        // SQLite's internal objects. The query does not filter by type, so triggers are included
        // too.
        QStringList lista;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db,
                           "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master "
                           "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            lista << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return lista;
    }

private:
    sqlite3* m_db = nullptr;
};

// Turns an installation back into one made before any step: the schema alone, version 0.
void volverAlEsquemaBase(InstalacionTemporal& inst) {
    BaseDirecta base(inst);
    const QStringList antes = base.objetos();
    // One transaction covers the drops and the version, so the database cannot end up stripped but
    // still marked as current.
    base.exec("BEGIN IMMEDIATE");
    // What the steps made is what the base schema lacks: its tables, indexes and triggers (an
    // index or trigger on a table of its own goes with that table).
    const QString esquema = Instalacion::esquema();
    for (const QString& objeto : antes) {
        const QString tipo = objeto.section(QLatin1Char(' '), 0, 0);
        // For "index idx_a: CREATE ..." section 0 is "index" and section 1 is "idx_a:", from which
        // the colon is cut off.
        const QString nombre = objeto.section(QLatin1Char(' '), 1, 1).chopped(1);
        // An object belongs to the base if the schema text creates it by this type and name. The
        // space after the name keeps a name from matching a longer one that begins with it.
        const bool enLaBase = QRegularExpression(QStringLiteral("CREATE (UNIQUE )?%1 %2 ")
                                                     .arg(tipo.toUpper(), QRegularExpression::escape(nombre)))
                                  .match(esquema)
                                  .hasMatch();
        if (enLaBase || (tipo != QLatin1String("table") && tipo != QLatin1String("index") &&
                         tipo != QLatin1String("trigger")))
            continue;
        // The list was read before the first drop and is sorted by type, so tables come before
        // triggers. A trigger may therefore have vanished together with its table, and dropping it
        // again would fail.
        if (base.entero(("SELECT count(*) FROM sqlite_master WHERE name = '" + nombre + "'").toUtf8()) == 0)
            continue;
        base.exec(("DROP " + tipo.toUpper() + " " + nombre).toUtf8().constData());
    }
    base.exec("PRAGMA user_version = 0");
    base.exec("COMMIT");
}

TEST(Esquema, UnaInstalacionNuevaEstaEnLaUltimaVersion) {
    // Both ways of making an installation must end at the same version.
    for (auto origen : {InstalacionTemporal::Origen::Copia, InstalacionTemporal::Origen::Initdb}) {
        InstalacionTemporal inst(InstalacionTemporal::opcionesPorDefecto(), origen);
        BaseDirecta base(inst);
        EXPECT_EQ(Esquema::version(base.db()), Esquema::ultimaVersion());
    }
}

TEST(Esquema, UnaInstalacionAnteriorRecibeLoQueLeFaltaAlAbrirseSinPerderNada) {
    InstalacionTemporal inst;
    QStringList nueva;
    {
        BaseDirecta base(inst);
        // Taken from the untouched installation, this list is the yardstick for the upgraded one
        // at the end.
        nueva = base.objetos();
    }
    inst.insertarEmpleado(42, QStringLiteral("Ana"), QStringLiteral("Soto"));
    // The factory is reset before the schema goes back, so getSessionFactory() has to open the
    // stripped database, and that opening must bring in the missing steps.
    BaseDatosUtil::reiniciar();
    volverAlEsquemaBase(inst);

    ASSERT_TRUE(BaseDatosUtil::getSessionFactory());
    EXPECT_EQ(EmpleadoDAO().obtenerEmpleadoPorCodigo(42)->getNombres(), QStringLiteral("Ana"));
    BaseDatosUtil::reiniciar();
    BaseDirecta base(inst);
    EXPECT_EQ(Esquema::version(base.db()), Esquema::ultimaVersion());
    EXPECT_EQ(base.objetos(), nueva) << "an upgraded installation holds what a new one holds";
}

// Steps of a test's own, to see each run once, in order, whole or not at all.
class EsquemaPasos : public ::testing::Test {
protected:
    InstalacionTemporal inst;
    // Declared after inst because it opens the database of inst; members are destroyed in reverse
    // order, so the connection closes before the installation goes.
    std::unique_ptr<BaseDirecta> base = std::make_unique<BaseDirecta>(inst);
    // The test steps are numbered from the latest real version upwards, so they count as new to
    // this database.
    const int desde = Esquema::ultimaVersion();
    std::vector<Esquema::Paso> pasos() const {
        // The second step needs the table made by the first, so running them out of order would
        // fail.
        return {{desde + 1, "a.sql", "CREATE TABLE prueba_a (x INTEGER); INSERT INTO prueba_a VALUES (1);"},
                {desde + 2, "b.sql", "INSERT INTO prueba_a VALUES (2);"}};
    }
};

// An installation made before codes were kept unique may hold two employees with one code:
// it opens with both, their fingerprints and records; from then on no further pair is made,
// neither by a new employee nor by a change of code.
TEST(Esquema, UnaInstalacionConCodigosRepetidosLosConservaYNoAdmiteOtros) {
    InstalacionTemporal inst;
    BaseDatosUtil::reiniciar();
    volverAlEsquemaBase(inst);
    {
        BaseDirecta base(inst);
        // This works because the database is back at the base schema, which lacks the guard
        // against repeated codes.
        base.exec("INSERT INTO empleado (codigo, nombres) VALUES (7, 'Ana'), (7, 'Eva'), (8, 'Luis')");
        base.exec("INSERT INTO huella_digital (id_empleado, numero) SELECT id_empleado, 0 FROM empleado");
        base.exec(
            "INSERT INTO registro_asistencia_local (id_empleado, pendiente) SELECT id_empleado, 1 FROM "
            "empleado");
    }
    ASSERT_TRUE(BaseDatosUtil::getSessionFactory());
    EXPECT_EQ(EmpleadoDAO().obtenerCantidadEmpleados(), 3);
    BaseDatosUtil::reiniciar();
    BaseDirecta base(inst);
    EXPECT_EQ(Esquema::version(base.db()), Esquema::ultimaVersion());
    EXPECT_EQ(base.entero("SELECT count(*) FROM empleado WHERE codigo = 7"), 2);
    EXPECT_EQ(base.entero("SELECT count(*) FROM huella_digital"), 3);
    EXPECT_EQ(base.entero("SELECT count(*) FROM registro_asistencia_local"), 3);
    // Code 8 is taken once, so neither a new row nor a changed one may use it.
    EXPECT_THROW(base.exec("INSERT INTO empleado (codigo, nombres) VALUES (8, 'Otro')"), std::runtime_error);
    EXPECT_THROW(base.exec("UPDATE empleado SET codigo = 8 WHERE nombres = 'Ana'"), std::runtime_error);
    // Eva still shares code 7 with Ana, yet other fields of such a row must remain editable. Ana
    // can then leave the pair by moving to the free code 9.
    base.exec("UPDATE empleado SET nombres = 'Eva María' WHERE nombres = 'Eva'");
    base.exec("UPDATE empleado SET codigo = 9 WHERE nombres = 'Ana'");
    base.exec("INSERT INTO empleado (codigo, nombres) VALUES (10, 'Nuevo')");
    // Three original employees plus Nuevo; the refused insert left no row.
    EXPECT_EQ(base.entero("SELECT count(*) FROM empleado"), 4);
}

TEST_F(EsquemaPasos, CadaPasoCorreUnaSolaVezYEnOrden) {
    Esquema::actualizar(base->db(), pasos());
    // Nothing is left to do on the second call. If the first step ran again, its CREATE TABLE
    // would fail on the existing table.
    Esquema::actualizar(base->db(), pasos());
    EXPECT_EQ(Esquema::version(base->db()), desde + 2);
    EXPECT_EQ(base->entero("SELECT count(*) FROM prueba_a"), 2);
    EXPECT_EQ(base->entero("SELECT sum(x) FROM prueba_a"), 3);
}

TEST_F(EsquemaPasos, UnPasoQueFallaNoDejaNadaSuyoYLoAnteriorQueda) {
    auto lista = pasos();
    // The first statement succeeds before the second hits a missing table, so there is a row that
    // the step has to take back.
    lista[1].sql = "INSERT INTO prueba_a VALUES (2); INSERT INTO no_existe VALUES (3);";
    try {
        Esquema::actualizar(base->db(), lista);
        FAIL() << "a failing step must throw";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("b.sql"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Esquema::version(base->db()), desde + 1);
    EXPECT_EQ(base->entero("SELECT count(*) FROM prueba_a"), 1) << "the failed step left a row";

    // With the correct steps, only the second one runs, because the version already stands at the
    // first. The row it lost before is now added, which makes two.
    Esquema::actualizar(base->db(), pasos());
    EXPECT_EQ(Esquema::version(base->db()), desde + 2);
    EXPECT_EQ(base->entero("SELECT count(*) FROM prueba_a"), 2);
}

TEST_F(EsquemaPasos, UnaBaseMasNuevaQueLosPasosNoSeToca) {
    // The version is set above both test steps. Neither may run, and the version must not be
    // lowered to theirs.
    base->exec(("PRAGMA user_version = " + std::to_string(desde + 5)).c_str());
    Esquema::actualizar(base->db(), pasos());
    EXPECT_EQ(Esquema::version(base->db()), desde + 5);
    EXPECT_EQ(base->entero("SELECT count(*) FROM sqlite_master WHERE name = 'prueba_a'"), 0);
}

}  // namespace
