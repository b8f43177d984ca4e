/*
 * Drives the screen of saved attendance records through its own widgets and compares what its
 * table shows with the rows written to the local database. The usual path is to insert rows
 * through `instalacion`, call `abrir()`, which makes the screen read its initial range, and then
 * search, filter or sort and read the texts back from the table's model. The session clocks live
 * in the `VariablesSesion` singleton and decide that initial range, so they must be set before the
 * screen is opened. The last two tests reach the screen through the main window instead, to check
 * the view history, the way back and a load that fails.
 */
#include "BreadCrumbBar.h"
#include "MainAppEspia.h"
#include "PruebaGui.h"
#include "registrosasistencia/RegistrosAsistenciaOverviewController.h"
#include "registrosasistencia/RegistrosGuardadosOverviewController.h"
#include "util/VariablesSesion.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// The window without the start-up connection screen, whose task would reach for a server
// and change the session clocks meanwhile.
class AppPrueba : public MainAppEspia {
public:
    void showConexionServidorOverview() override {}
};

// Test dates fall in March 2024 so that a case needs only day and time: `momento(12, 8, 5, 9)` is
// 2024-03-12 08:05:09.
QDateTime momento(int dia, int hora, int minuto = 0, int segundo = 0) {
    return QDateTime(QDate(2024, 3, dia), QTime(hora, minuto, segundo));
}

// The fixture keeps three employees and at most one screen. The helpers that read or operate the
// screen go through `pantalla`, so they can be used only after `abrir()`.
class RegistrosGuardados : public PruebaGui {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the inserts below already use `instalacion`.
        PruebaGui::SetUp();
        // With the clock at 10:00 on the 12th, the screen opens on the range from the 12th to the
        // 13th, so a test's rows of the 12th are on view without a search.
        fijarReloj(momento(12, 10));
        // The stored capitals differ on purpose between "ana maría", "LUIS" and "Pía": the filter
        // tests show that case is ignored, and the sorting test that it is not.
        ana = instalacion->insertarEmpleado(7, QStringLiteral("ana maría"), QStringLiteral("Rojas"),
                                            QStringLiteral("12.345.678-5"));
        luis = instalacion->insertarEmpleado(12, QStringLiteral("LUIS"), QStringLiteral("Soto"),
                                             QStringLiteral("9.876.543-3"));
        // A passport: the fixture stores the code as its identifier.
        pasaporte = instalacion->insertarEmpleado(300, QStringLiteral("Pía"), QStringLiteral("Díaz"));
    }
    void TearDown() override {
        // The screen goes before the base class tears down the environment it was opened in. The
        // offline flag belongs to a singleton that outlives the test, so it is put back by hand.
        pantalla.reset();
        VariablesSesion::getInstance().setOffline(false);
        PruebaGui::TearDown();
    }

    // Both session clocks at `t`, running offline (no time-zone offset).
    static void fijarReloj(const QDateTime& t) {
        VariablesSesion& s = VariablesSesion::getInstance();
        s.setOffline(true);
        s.setFechaHoraServidor(t);
        s.setFechaHoraReloj(t);
    }

    // Builds a new screen each time, replacing an earlier one, so a test can reopen it after
    // moving the clock. It must be shown as well as built: `isVisible()` on a child is false while
    // its window is hidden, and `placeholderVisible()` depends on it.
    RegistrosGuardadosOverviewController& abrir() {
        pantalla = std::make_unique<RegistrosGuardadosOverviewController>();
        pantalla->show();
        return *pantalla;
    }

    template <class T>
    T* control(const char* nombre) const {
        // Widgets are found by object name, so renaming one in the screen breaks the tests at run
        // time and not when compiling. The check is an EXPECT because gtest's ASSERT macros cannot
        // be used in a function that returns a value.
        auto* w = pantalla->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    QTableView* tabla() const { return control<QTableView>("registrosTable"); }

    // The rows on view, each as "code|identifier|names|surnames|date|type".
    QStringList filas() const {
        QStringList r;
        // Reading the model attached to the view gives the rows after filtering and in the current
        // sort order, not everything the search brought.
        const QAbstractItemModel* m = tabla()->model();
        for (int f = 0; f < m->rowCount(); ++f) {
            QStringList celdas;
            for (int c = 0; c < m->columnCount(); ++c) celdas.append(m->index(f, c).data().toString());
            r.append(celdas.join(QLatin1Char('|')));
        }
        return r;
    }
    // One column of the rows on view.
    QStringList columna(int c) const {
        QStringList r;
        const QAbstractItemModel* m = tabla()->model();
        for (int f = 0; f < m->rowCount(); ++f) r.append(m->index(f, c).data().toString());
        return r;
    }
    // Only the click starts the search; the two dates set before it leave the rows alone. The
    // dates stay in the fields even when the search is rejected or fails.
    void buscar(QDate inicio, QDate termino) {
        control<QDateEdit>("fechaInicio")->setDate(inicio);
        control<QDateEdit>("fechaTermino")->setDate(termino);
        QTest::mouseClick(control<QPushButton>("buscar"), Qt::LeftButton);
    }
    // `setText` emits `textChanged` but not `textEdited`, so the filter is applied at once,
    // without simulated key presses. Filters stay in place until they are set to an empty string.
    void escribir(const char* filtro, const QString& texto) { control<QLineEdit>(filtro)->setText(texto); }
    bool placeholderVisible() const { return control<QLabel>("placeholderRegistros")->isVisible(); }

    // The one alert of the test is the non-fatal "Error de lectura".
    void esperarErrorDeLectura() {
        // An ASSERT that fails here leaves only this helper, which is why the callers wrap it in
        // `ASSERT_NO_FATAL_FAILURE` to stop the test too.
        ASSERT_TRUE(dialogos.esperar()) << "no se avisó del error de lectura";
        // The count covers the whole test so far, so this helper does not suit a test that has
        // already caused another alert.
        ASSERT_EQ(dialogos.vistos().size(), 1);
        const auto& visto = dialogos.vistos().first();
        EXPECT_EQ(visto.titulo, QStringLiteral("Error de lectura"));
        EXPECT_EQ(visto.cabecera, QStringLiteral("Ha ocurrido un error mientras se accedía a su información."));
        EXPECT_EQ(visto.contenido, QStringLiteral("Por favor intente nuevamente"));
        EXPECT_EQ(visto.icono, QMessageBox::Critical);
        EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Cerrar")});
        EXPECT_TRUE(visto.modal);
    }

    std::shared_ptr<Empleado> ana, luis, pasaporte;
    // Null until `abrir()` is called, and it stays null in the tests that open the screen from the
    // main window.
    std::unique_ptr<RegistrosGuardadosOverviewController> pantalla;
};

TEST_F(RegistrosGuardados, LaPantallaTieneSusControlesTextosYColumnas) {
    abrir();
    EXPECT_EQ(control<QLabel>("labelInicio")->text(), QStringLiteral("Inicio: "));
    EXPECT_EQ(control<QLabel>("labelTermino")->text(), QStringLiteral("       Término:  "));
    EXPECT_EQ(control<QPushButton>("buscar")->text(), QStringLiteral("Buscar"));
    EXPECT_EQ(control<QPushButton>("volver")->text(), QStringLiteral("< volver"));

    // The filters, titles and widths below are parallel lists in column order: index `c` stands
    // for the same column in all three.
    const struct {
        const char* campo;
        const char* ayuda;
    } filtros[] = {{"filtroCodigo", "Buscar código"}, {"filtroRut", "Buscar identificador"},
                   {"filtroNombre", "Buscar nombre"}, {"filtroApellido", "Buscar apellido"},
                   {"filtroFecha", "Buscar fecha"},   {"filtroTipo", "Buscar tipo"}};
    const QStringList titulos{"Código", "Identificador", "Nombres", "Apellidos", "Fecha", "Tipo registro"};
    const int anchos[] = {95, 120, 150, 150, 130, 100};
    // The screen was opened with no rows, so this one appears only after
    // `inicializarTablaRegistros()` reads the table again. It supplies the cell texts whose width
    // is checked below.
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    pantalla->inicializarTablaRegistros();
    // Pending layout and resize events must run first, or the widths measured below could be those
    // from before the row was loaded.
    QCoreApplication::processEvents();
    QHeaderView* cabecera = tabla()->horizontalHeader();
    ASSERT_EQ(tabla()->model()->columnCount(), 6);
    // The columns fill the table's width in the proportions of their widths.
    const int disponible = tabla()->viewport()->width();
    int suma = 0;
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(tabla()->model()->headerData(c, Qt::Horizontal).toString(), titulos.at(c));
        EXPECT_EQ(control<QLineEdit>(filtros[c].campo)->placeholderText(),
                  QString::fromUtf8(filtros[c].ayuda));
        EXPECT_EQ(cabecera->sectionResizeMode(c), QHeaderView::Fixed);
        // The listed widths are also minimums, which holds only if the viewport is at least as
        // wide as their sum.
        EXPECT_GE(cabecera->sectionSize(c), anchos[c]);
        // The last one also takes what the rounding of the others left.
        EXPECT_NEAR(cabecera->sectionSize(c), anchos[c] * disponible / 745.0, c == 5 ? 6.0 : 1.0);
        EXPECT_EQ(control<QLineEdit>(filtros[c].campo)->width(), cabecera->sectionSize(c))
            << "alineado con su columna";
        // The text has to fit with 8 pixels to spare, measured in the table's own font.
        const QString texto = tabla()->model()->index(0, c).data().toString();
        EXPECT_LE(tabla()->fontMetrics().horizontalAdvance(texto) + 8, cabecera->sectionSize(c))
            << "el contenido cabe sin cortarse";
        suma += cabecera->sectionSize(c);
    }
    // The match must be exact, with no strip left over and nothing to scroll sideways; the column
    // that absorbs the rounding makes this possible.
    EXPECT_EQ(suma, disponible);
    EXPECT_FALSE(cabecera->sectionsMovable());
    EXPECT_EQ(control<QLabel>("placeholderRegistros")->text(),
              QStringLiteral("No se encontraron registros de asistencia en el periodo seleccionado"));
}

// The initial day is the date of the clock plus five hours, and the range runs from that day's
// midnight to the next. At 18:59:59 the sum is 23:59:59, still the 12th, and Ana's row shows; at
// 19:00:00 it is midnight of the 13th and Luis's row shows instead. At 20:00 on the 13th the range
// starts on the 14th, where there are no rows, and the placeholder appears.
TEST_F(RegistrosGuardados, ElRangoInicialEsElDiaDelRelojMasCincoHoras) {
    instalacion->insertarRegistro(ana, momento(12, 8, 30), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(13, 9, 15), std::nullopt, 1);
    const struct {
        QDateTime reloj;
        QDate dia;
        QStringList codigos;
    } casos[] = {
        {momento(12, 10), QDate(2024, 3, 12), {"7"}},
        {momento(12, 18, 59, 59), QDate(2024, 3, 12), {"7"}},
        {momento(12, 19), QDate(2024, 3, 13), {"12"}},
        {momento(13, 20), QDate(2024, 3, 14), {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.reloj.toString(Qt::ISODate).toStdString());
        // The clock is moved before the screen is rebuilt, since the range is worked out when it
        // opens.
        fijarReloj(caso.reloj);
        abrir();
        EXPECT_EQ(control<QDateEdit>("fechaInicio")->date(), caso.dia);
        EXPECT_EQ(control<QDateEdit>("fechaTermino")->date(), caso.dia.addDays(1));
        EXPECT_EQ(pantalla->getInicio(), QDateTime(caso.dia, QTime(0, 0)));
        EXPECT_EQ(pantalla->getTermino(), QDateTime(caso.dia.addDays(1), QTime(0, 0)));
        EXPECT_EQ(columna(0), caso.codigos);
        EXPECT_EQ(placeholderVisible(), caso.codigos.isEmpty());
    }
}

// Type codes 0 to 3 show as Entrada, Salida, Salida extra and Entrada extra, and an unlisted code
// such as 9 shows as "-". Names keep the capitals they were stored with.
TEST_F(RegistrosGuardados, CadaColumnaMuestraSuDatoYElTipoSuNombre) {
    instalacion->insertarRegistro(ana, momento(12, 8, 5, 9), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(12, 9), std::nullopt, 1);
    instalacion->insertarRegistro(ana, momento(12, 10), std::nullopt, 2);
    instalacion->insertarRegistro(luis, momento(12, 11), std::nullopt, 3);
    instalacion->insertarRegistro(pasaporte, momento(12, 12), std::nullopt, 9);
    abrir();
    EXPECT_EQ(filas(), (QStringList{
                           "300|300|Pía|Díaz|12-03-2024 12:00:00|-",
                           "12|9.876.543-3|LUIS|Soto|12-03-2024 11:00:00|Entrada extra",
                           "7|12.345.678-5|ana maría|Rojas|12-03-2024 10:00:00|Salida extra",
                           "12|9.876.543-3|LUIS|Soto|12-03-2024 09:00:00|Salida",
                           "7|12.345.678-5|ana maría|Rojas|12-03-2024 08:05:09|Entrada",
                       }))
        << "el más reciente primero, como los entrega la consulta";
    EXPECT_FALSE(placeholderVisible());
}

// Covers both an end date equal to the start and one before it. Neither range holds 08:00 on the
// 12th, so if the search had run, the row on view would have gone; finding it unchanged shows that
// the rejection came first.
TEST_F(RegistrosGuardados, UnTerminoQueNoEsPosteriorAlInicioSeRechazaYLaTablaConservaSusFilas) {
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    instalacion->insertarRegistro(ana, momento(10, 8), std::nullopt, 0);
    abrir();
    ASSERT_EQ(columna(4), QStringList{"12-03-2024 08:00:00"});
    for (const QDate& termino : {QDate(2024, 3, 10), QDate(2024, 3, 9)}) {
        SCOPED_TRACE(termino.toString(Qt::ISODate).toStdString());
        // The answer to the alert is prepared before the click that raises it, and again on each
        // pass because each pass raises its own.
        dialogos.pulsar(QMessageBox::Close);
        buscar(QDate(2024, 3, 10), termino);
        ASSERT_TRUE(dialogos.esperar());
        // The second pass comes after an earlier alert, so the newest entry is the one to check.
        const auto& visto = dialogos.vistos().last();
        EXPECT_EQ(visto.titulo, QStringLiteral("Fechas inválidas"));
        EXPECT_EQ(visto.cabecera,
                  QStringLiteral("No se puede realizar una búsqueda para las fechas seleccionadas"));
        EXPECT_EQ(
            visto.contenido,
            QStringLiteral("Por favor verifique que la fecha de inicio sea menor a la fecha de término"));
        EXPECT_EQ(visto.icono, QMessageBox::Critical);
        EXPECT_EQ(visto.botones, QStringList{QStringLiteral("Cerrar")});
        EXPECT_TRUE(visto.modal);
        EXPECT_TRUE(visto.iconoVentana);
        EXPECT_EQ(columna(4), QStringList{"12-03-2024 08:00:00"});
    }
}

TEST_F(RegistrosGuardados, UnaLecturaFallidaAlBuscarConservaLasFilasYLoAvisa) {
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(12, 9), std::nullopt, 1);
    instalacion->insertarRegistro(luis, momento(11, 9), std::nullopt, 1);
    abrir();
    const QStringList antes = filas();
    ASSERT_EQ(antes.size(), 2);
    // Renaming the table makes the next read fail while keeping its rows, so the same search can
    // be repeated successfully further down.
    instalacion->ejecutarSql("ALTER TABLE registro_asistencia_local RENAME TO registros_ocultos");

    dialogos.pulsar(QMessageBox::Close);
    ::testing::internal::CaptureStderr();
    // This range would bring a third row, that of the 11th, so a successful read could not be
    // mistaken for the old rows.
    buscar(QDate(2024, 3, 11), QDate(2024, 3, 13));
    const std::string consola = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(filas(), antes) << "las filas a la vista siguen ahí";
    EXPECT_FALSE(placeholderVisible());
    // The getters keep describing the rows on view, from the 12th to the 13th, although the date
    // fields already hold the 11th and the 13th.
    EXPECT_EQ(pantalla->getInicio(), QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
    EXPECT_EQ(pantalla->getTermino(), QDateTime(QDate(2024, 3, 13), QTime(0, 0)));
    ASSERT_NO_FATAL_FAILURE(esperarErrorDeLectura());
    EXPECT_NE(consola.find("No se pudieron leer los registros de asistencia"), std::string::npos) << consola;
    EXPECT_EQ(fin.veces, 0) << "el programa sigue";

    // Once the table can be read again, the same search replaces them.
    instalacion->ejecutarSql("ALTER TABLE registros_ocultos RENAME TO registro_asistencia_local");
    buscar(QDate(2024, 3, 11), QDate(2024, 3, 13));
    EXPECT_EQ(columna(4), (QStringList{"12-03-2024 09:00:00", "12-03-2024 08:00:00", "11-03-2024 09:00:00"}));
    EXPECT_EQ(pantalla->getInicio(), QDateTime(QDate(2024, 3, 11), QTime(0, 0)));
    // Still the one alert from the failed attempt: the successful search added none.
    EXPECT_EQ(dialogos.vistos().size(), 1);
}

// Both ends of the range are included. Searching from the 10th to the 11th takes 00:00:00 of each
// day, while 23:59:59 on the 9th and 00:00:01 on the 11th, one second outside at either end, stay
// out.
TEST_F(RegistrosGuardados, BuscarDeUnDiaAlSiguienteTraeEseDiaYLaMedianocheFinal) {
    instalacion->insertarRegistro(ana, momento(9, 23, 59, 59), std::nullopt, 0);
    instalacion->insertarRegistro(ana, momento(10, 0, 0, 0), std::nullopt, 0);
    instalacion->insertarRegistro(ana, momento(10, 17, 30), std::nullopt, 1);
    instalacion->insertarRegistro(ana, momento(11, 0, 0, 0), std::nullopt, 0);
    instalacion->insertarRegistro(ana, momento(11, 0, 0, 1), std::nullopt, 1);
    abrir();

    buscar(QDate(2024, 3, 10), QDate(2024, 3, 11));
    EXPECT_EQ(columna(4), (QStringList{"11-03-2024 00:00:00", "10-03-2024 17:30:00", "10-03-2024 00:00:00"}));

    // The wider range finds all five rows, which proves that the two missing before were left out
    // by the range and not lost when inserted.
    buscar(QDate(2024, 3, 9), QDate(2024, 3, 12));
    EXPECT_EQ(columna(4).size(), 5);
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

TEST_F(RegistrosGuardados, LosFiltrosIgnoranMayusculasSeCombinanYSiguenTrasUnaNuevaBusqueda) {
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(12, 9), std::nullopt, 1);
    instalacion->insertarRegistro(pasaporte, momento(12, 10), std::nullopt, 2);
    instalacion->insertarRegistro(luis, momento(11, 9), std::nullopt, 3);
    abrir();

    escribir("filtroNombre", QStringLiteral("LUIS"));
    EXPECT_EQ(columna(2), QStringList{"LUIS"});
    escribir("filtroNombre", QStringLiteral("AnA"));
    EXPECT_EQ(columna(2), QStringList{"ana maría"});
    // A single "A" matches inside "Pía" and "ana maría", so two rows remain. That gives the
    // surname filter something to narrow: "ROJ" fits only Rojas, and a row must pass both filters.
    escribir("filtroNombre", QStringLiteral("A"));
    EXPECT_EQ(columna(2), (QStringList{"Pía", "ana maría"}));
    escribir("filtroApellido", QStringLiteral("ROJ"));
    EXPECT_EQ(columna(2), QStringList{"ana maría"}) << "los dos filtros a la vez";

    escribir("filtroApellido", QString());
    escribir("filtroNombre", QStringLiteral("luis"));
    // The new range holds four rows, two of them Luis's. The name filter typed before the search
    // still applies, so only his two appear.
    buscar(QDate(2024, 3, 11), QDate(2024, 3, 13));
    EXPECT_EQ(columna(4), (QStringList{"12-03-2024 09:00:00", "11-03-2024 09:00:00"}))
        << "el filtro sigue filtrando las filas de la nueva búsqueda";

    // The placeholder also appears when the filters hide every row, even though the search itself
    // found some.
    escribir("filtroNombre", QStringLiteral("nadie"));
    EXPECT_TRUE(columna(0).isEmpty());
    EXPECT_TRUE(placeholderVisible());
    escribir("filtroNombre", QString());
    EXPECT_EQ(columna(0).size(), 4) << "sin filtros vuelven todas las filas del rango";
    EXPECT_FALSE(placeholderVisible());
}

// Filters match any part of the shown text, so "1" finds code 12 and "entrada" also finds "Entrada
// extra". The identifier also matches without its punctuation: "5433" is found in 9.876.543-3 read
// as 98765433, while "9.87" matches it as shown. ":00:00" leaves out the rows at 08:15 and 09:45.
TEST_F(RegistrosGuardados, CadaFiltroBuscaEnElTextoDeSuColumna) {
    instalacion->insertarRegistro(ana, momento(12, 8, 15), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(12, 9, 45), std::nullopt, 1);
    instalacion->insertarRegistro(ana, momento(12, 10), std::nullopt, 2);
    instalacion->insertarRegistro(luis, momento(12, 11), std::nullopt, 3);
    instalacion->insertarRegistro(pasaporte, momento(12, 12), std::nullopt, 7);
    const struct {
        const char* campo;
        const char* texto;
        QStringList horas;  // the matching rows' dates, newest first
    } casos[] = {
        {"filtroCodigo", "1", {"11:00", "09:45"}},
        {"filtroCodigo", "30", {"12:00"}},
        {"filtroRut", "12345678", {"10:00", "08:15"}},
        {"filtroRut", "6785", {"10:00", "08:15"}},
        {"filtroRut", "345.678-5", {"10:00", "08:15"}},
        {"filtroRut", "5433", {"11:00", "09:45"}},
        {"filtroRut", "9.87", {"11:00", "09:45"}},
        {"filtroFecha", "12-03-2024 09", {"09:45"}},
        {"filtroFecha", ":00:00", {"12:00", "11:00", "10:00"}},
        {"filtroTipo", "extra", {"11:00", "10:00"}},
        {"filtroTipo", "SALIDA", {"10:00", "09:45"}},
        {"filtroTipo", "-", {"12:00"}},
        {"filtroTipo", "entrada", {"11:00", "08:15"}},
    };
    abrir();
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.campo) + " " + caso.texto);
        escribir(caso.campo, QString::fromUtf8(caso.texto));
        QStringList horas;
        // Takes hour and minute out of the shown date: in "12-03-2024 09:45:00" the time starts at
        // position 11, which gives "09:45".
        for (const QString& f : columna(4)) horas.append(f.mid(11, 5));
        EXPECT_EQ(horas, caso.horas);
        // The filters add up, so each case clears its own field before the next. Seeing all five
        // rows again confirms that nothing is left filtering.
        escribir(caso.campo, QString());
        EXPECT_EQ(columna(4).size(), 5);
    }
}

// Two blanks in the name field hide both rows, since "ana maría" has only a single blank and
// "LUIS" none. Once another field changes to empty and the rest hold only blanks, all the rows are
// shown, although the blanks are still in the name field.
TEST_F(RegistrosGuardados, UnCampoConSoloBlancosFiltraPeroBorrarOtroCampoDejaVerTodo) {
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(12, 9), std::nullopt, 1);
    abrir();
    escribir("filtroNombre", QStringLiteral("  "));
    EXPECT_TRUE(columna(0).isEmpty()) << "los blancos no se recortan al filtrar";
    escribir("filtroCodigo", QStringLiteral("7"));
    escribir("filtroCodigo", QString());
    EXPECT_EQ(columna(0).size(), 2) << "el campo que cambió está vacío y los demás solo tienen blancos";
}

TEST_F(RegistrosGuardados, OrdenarPorColumna) {
    // Code 9 and an identifier of 11 characters are what tell the orders apart: as text, code 9
    // would come after 12 and 300, and "1.234.567-4" would not line up with "12.345.678-5".
    auto corto = instalacion->insertarEmpleado(9, QStringLiteral("Beto"), QStringLiteral("Ávila"),
                                               QStringLiteral("1.234.567-4"));
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    instalacion->insertarRegistro(luis, momento(12, 11), std::nullopt, 1);
    instalacion->insertarRegistro(corto, momento(12, 9), std::nullopt, 3);
    instalacion->insertarRegistro(pasaporte, momento(12, 10), std::nullopt, 2);
    abrir();
    // Codes sort as numbers. Identifiers compare as "01.234.567-4", "0300", "09.876.543-3" and
    // "12.345.678-5". Names and surnames go by character code, which puts "ana maría" after "Pía"
    // and "Ávila" after "Soto". Dates run the other way round: ascending shows the newest first.
    // Types follow the shown text and not their code, so "Entrada extra" (3) comes before "Salida"
    // (1).
    const struct {
        int columna;
        Qt::SortOrder orden;
        // The column whose texts are compared; in these cases it is the sorted one.
        int mostrada;
        QStringList esperado;
    } casos[] = {
        {0, Qt::AscendingOrder, 0, {"7", "9", "12", "300"}},
        {0, Qt::DescendingOrder, 0, {"300", "12", "9", "7"}},
        // A text shorter than 12 characters lines up with one leading "0" (a passport "300" too).
        {1, Qt::AscendingOrder, 1, {"1.234.567-4", "300", "9.876.543-3", "12.345.678-5"}},
        {2, Qt::AscendingOrder, 2, {"Beto", "LUIS", "Pía", "ana maría"}},
        {3, Qt::AscendingOrder, 3, {"Díaz", "Rojas", "Soto", "Ávila"}},
        {4,
         Qt::AscendingOrder,
         4,
         {"12-03-2024 11:00:00", "12-03-2024 10:00:00", "12-03-2024 09:00:00", "12-03-2024 08:00:00"}},
        {4,
         Qt::DescendingOrder,
         4,
         {"12-03-2024 08:00:00", "12-03-2024 09:00:00", "12-03-2024 10:00:00", "12-03-2024 11:00:00"}},
        {5, Qt::AscendingOrder, 5, {"Entrada", "Entrada extra", "Salida", "Salida extra"}},
    };
    for (const auto& caso : casos) {
        // Packs column and direction into one number for the failure message: column 4 descending
        // gives 41, as `Qt::DescendingOrder` is 1.
        SCOPED_TRACE(caso.columna * 10 + int(caso.orden));
        tabla()->sortByColumn(caso.columna, caso.orden);
        EXPECT_EQ(columna(caso.mostrada), caso.esperado);
    }
}

// Ascending puts the newest date first, so 4 February precedes 5 January. Comparing the texts in
// that same reversed order would put "05-01-2024" ahead of "04-02-2024", so only a comparison of
// real dates gives this result.
TEST_F(RegistrosGuardados, ElOrdenDeFechasSigueLaFechaYNoElTexto) {
    instalacion->insertarRegistro(ana, QDateTime(QDate(2024, 1, 5), QTime(10, 0)), std::nullopt, 0);
    instalacion->insertarRegistro(ana, QDateTime(QDate(2024, 2, 4), QTime(9, 0)), std::nullopt, 0);
    abrir();
    // Both rows lie well before the initial range, so they need a search to appear.
    buscar(QDate(2024, 1, 1), QDate(2024, 3, 1));
    tabla()->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(columna(4), (QStringList{"04-02-2024 09:00:00", "05-01-2024 10:00:00"}));
}

TEST_F(RegistrosGuardados, SeAbreDesdeElMenuDeRegistrosYVolverRegresaAEl) {
    instalacion->insertarRegistro(ana, momento(12, 8), std::nullopt, 0);
    AppPrueba app;
    app.start();
    // The history is set by hand to what a user would have behind them at the records menu,
    // because opening the saved records adds "RG" to it and going back removes it.
    app.setSecuenciaVistas({"L", "M", "RA"});
    app.showRegistrosAsistencia();
    QTest::mouseClick(app.getPantallaCentral()->findChild<QPushButton*>(QStringLiteral("registrosGuardados")),
                      Qt::LeftButton);
    // The central view is asked for again after the click, since opening the screen replaced the
    // menu. The fixture's helpers look inside `pantalla`, which is null here, so the widgets are
    // searched from this pointer.
    auto* rg = qobject_cast<RegistrosGuardadosOverviewController*>(app.getPantallaCentral());
    ASSERT_NE(rg, nullptr);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "RA", "RG"}));
    EXPECT_EQ(rg->findChild<QTableView*>(QStringLiteral("registrosTable"))->model()->rowCount(), 1);

    // Emptied so that the list holds only the calls caused by "volver".
    app.llamadas.clear();
    QTest::mouseClick(rg->findChild<QPushButton*>(QStringLiteral("volver")), Qt::LeftButton);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "RA"}));
    EXPECT_EQ(app.llamadas, QStringList{"showRegistrosAsistencia"});
    EXPECT_NE(qobject_cast<RegistrosAsistenciaOverviewController*>(app.getPantallaCentral()), nullptr);
}

// "Registros guardados" whose records cannot be read: the records menu stays on view with its
// history and its breadcrumb, the user is told, and "volver" goes back from the menu on view.
TEST_F(RegistrosGuardados, SiLaLecturaFallaAlCargarQuedaElMenuConSuHistorialYSeAvisa) {
    AppPrueba app;
    app.start();
    app.showPrincipalOverview();
    app.setSecuenciaVistas({"L", "M", "RA"});
    app.showRegistrosAsistencia();
    // Kept to compare by identity after the failure: the same menu widget must still be in place,
    // not a rebuilt copy.
    QWidget* menu = app.getPantallaCentral();
    ASSERT_NE(qobject_cast<RegistrosAsistenciaOverviewController*>(menu), nullptr);
    auto* miga = app.getPantallaSuperior()->findChild<BreadCrumbBar*>(QStringLiteral("breadcrumb"));
    ASSERT_NE(miga, nullptr);
    ASSERT_EQ(miga->codigoSeleccionado(), QStringLiteral("RA"));
    // The table is dropped once the menu is on view and before the click, so the read that fails
    // is the one made when loading the saved records. Nothing reads it again afterwards, so it
    // need not be restored.
    instalacion->ejecutarSql("DROP TABLE registro_asistencia_local");

    dialogos.pulsar(QMessageBox::Close);
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(menu->findChild<QPushButton*>(QStringLiteral("registrosGuardados")), Qt::LeftButton);
    const std::string consola = ::testing::internal::GetCapturedStderr();

    ASSERT_NO_FATAL_FAILURE(esperarErrorDeLectura());
    EXPECT_TRUE(dialogos.vistos().first().iconoVentana);
    EXPECT_EQ(fin.veces, 0) << "el programa sigue";
    // The console message must name the view that could not be loaded by its code, "RG".
    EXPECT_NE(consola.find("RG"), std::string::npos) << consola;

    EXPECT_EQ(app.getPantallaCentral(), menu);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "RA"}));
    EXPECT_EQ(miga->codigoSeleccionado(), QStringLiteral("RA"));

    // Going back is the real test of the history: had "RG" stayed in it, this click would have
    // removed that entry and ended at "RA" instead of "M".
    app.llamadas.clear();
    QTest::mouseClick(menu->findChild<QPushButton*>(QStringLiteral("volver")), Qt::LeftButton);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M"}));
    EXPECT_EQ(app.llamadas, QStringList{"showMenuOverview"});
    EXPECT_EQ(miga->codigoSeleccionado(), QStringLiteral("M"));
}

}  // namespace
