// The employee table "ER": loading, checks and buttons, filters, sorting, the deletions with
// their pushes, the warnings when the server deleted an employee meanwhile, and navigation.
#include "EmpleadosPrueba.h"

#include <QLabel>

#include "ClienteConexion.h"
#include "PuertoLibre.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "util/BaseDatosUtil.h"

namespace {

// Adds to the shared fixture one helper for deletions that the database refuses. The tests below
// create employees first, open the screen with abrir() and then act through its widgets, comparing
// the table, the database, the dialogs seen and the lines the test server received.
class TablaEmpleados : public EmpleadosPrueba {
protected:
    // "Sí" to the confirmation of `accion`, whose write the database refuses: the saving-error
    // alert follows, and the program goes on.
    void confirmarYVerErrorDeGuardado(const char* accion) {
        // The list of seen dialogs grows during the whole test, so the helper compares against its
        // size on entry. It expects exactly two more: the confirmation and the saving error.
        const qsizetype antes = dialogos.vistos().size();
        // Answers are prepared in the order the dialogs will appear and before the click, because
        // a modal dialog blocks inside the click until something presses one of its buttons.
        dialogos.pulsar(QMessageBox::Yes);
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        ::testing::internal::CaptureStderr();
        QTest::mouseClick(boton(accion), Qt::LeftButton);
        // The result is kept and the capture ended before any assertion. A failed ASSERT returns
        // at once, and a capture left open would make the next CaptureStderr abort the test
        // program.
        const bool respondidos = dialogos.esperar();
        ::testing::internal::GetCapturedStderr();
        // An ASSERT here leaves this helper and not the test that called it, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(respondidos);
        ASSERT_EQ(dialogos.vistos().size(), antes + 2);
        const auto& alerta = dialogos.vistos().last();
        EXPECT_EQ(alerta.titulo, QStringLiteral("Error de guardado"));
        EXPECT_EQ(alerta.cabecera,
                  QStringLiteral("Ha ocurrido un error al intentar guardar la información."));
        EXPECT_EQ(alerta.contenido, QStringLiteral("Por favor intente nuevamente"));
        EXPECT_EQ(alerta.icono, QMessageBox::Critical);
        EXPECT_EQ(fin.veces, 0) << "the program goes on";
    }
};

// The employees are created as 30, 4 and 12 so that the expected 4, 12, 30 can come from ordering
// by code and not from insertion order. The rest pins down the state of a freshly loaded table:
// headers, widths, filter hints, disabled actions and the unmarked check-all button.
TEST_F(TablaEmpleados, CargaCadaEmpleadoPorCodigoConSuCantidadDeHuellas) {
    crear(30, QStringLiteral("Pedro"), QStringLiteral("Soto"), QStringLiteral("9.876.543-3"));
    crear(4, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"), QString(), 2);
    crear(12, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    abrir();

    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{4, 12, 30}));
    EXPECT_EQ(celda(4, EmpleadosTableModel::kRut), QStringLiteral("12.345.678-5"));
    EXPECT_EQ(celda(4, EmpleadosTableModel::kNombre), QStringLiteral("Ana"));
    EXPECT_EQ(celda(4, EmpleadosTableModel::kApellido), QStringLiteral("Pérez"));
    EXPECT_EQ(celda(4, EmpleadosTableModel::kHuellas), QStringLiteral("2"));
    EXPECT_EQ(celda(12, EmpleadosTableModel::kHuellas), QStringLiteral("0"));

    QHeaderView* cabecera = tabla()->horizontalHeader();
    const QStringList titulos{"", "Código", "Identificador", "Nombres", "Apellidos", "Nº Huellas"};
    const int anchos[] = {28, 100, 110, 135, 135, 75};
    // The index is the model column, so titles and widths must stay in the order of the columns.
    // Fixed sections keep these widths whatever the cells contain.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabla()->model()->headerData(i, Qt::Horizontal).toString(), titulos.at(i));
        EXPECT_EQ(cabecera->sectionSize(i), anchos[i]);
        EXPECT_EQ(cabecera->sectionResizeMode(i), QHeaderView::Fixed);
    }
    EXPECT_FALSE(cabecera->sectionsMovable());

    const struct {
        const char* nombre;
        const char* ayuda;
    } campos[] = {{"filtroCodigo", "Buscar código"},
                  {"filtroRut", "Buscar identificador"},
                  {"filtroNombre", "Buscar nombre"},
                  {"filtroApellido", "Buscar apellido"},
                  {"filtroHuellas", "Buscar cantidad"}};
    for (const auto& c : campos) EXPECT_EQ(filtro(c.nombre)->placeholderText(), QString::fromUtf8(c.ayuda));

    EXPECT_TRUE(boton("nuevoEmpleado")->isEnabled());
    EXPECT_EQ(acciones(), todas(false));
    EXPECT_EQ(boton("checkButton")->text(), Controlador::glifoSinMarcar());
    // True means that the next press of the check-all button will mark the rows; it turns false
    // once they are marked.
    EXPECT_TRUE(pantalla->isMarcarTodos());
    // The notice is a child of the viewport and exists even when there are rows, so its visibility
    // is what counts and not its presence.
    auto* aviso = tabla()->viewport()->findChild<QLabel*>(QStringLiteral("placeholder"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_FALSE(aviso->isVisible());
}

// Names the server stored with markup in them are text: in the cells and in the alerts that
// name the employee.
TEST_F(TablaEmpleados, UnNombreConMarcasSeMuestraTalCual) {
    // QLabel guesses the format of its text by default and would render tags like these. Cells
    // must return the stored text unchanged, and the alert has to set the plain format itself.
    const QString nombres = QStringLiteral("<img src=\"huellas/ultimaHuella.bmp\">");
    const QString apellidos = QStringLiteral("<h1><font color=red>Soto</font></h1>");
    crear(7, nombres, apellidos, QStringLiteral("<b>1</b>"), QString(), 1);
    abrir();
    EXPECT_EQ(celda(7, EmpleadosTableModel::kNombre), nombres);
    EXPECT_EQ(celda(7, EmpleadosTableModel::kApellido), apellidos);
    EXPECT_EQ(celda(7, EmpleadosTableModel::kRut), QStringLiteral("<b>1</b>"));

    pulsarCasilla(7);
    QStringList formatos;
    // The handler runs while the alert is open and inspects its labels, which are gone once the
    // alert closes. It must press a button itself, or the click that opened the modal alert would
    // not return.
    dialogos.alAparecer([&](QWidget* d) {
        for (const QLabel* l : d->findChildren<QLabel*>()) {
            if (l->text().contains(apellidos))
                formatos << (l->textFormat() == Qt::PlainText ? "texto" : "marcas");
        }
        static_cast<QMessageBox*>(d)->button(QMessageBox::Close)->click();
    });
    QTest::mouseClick(boton("eliminarHuellas"),
                      Qt::LeftButton);  // no password: the refusal names the employee
    ASSERT_TRUE(dialogos.esperar());
    // A list with one entry demands that exactly one label names the employee and that it is plain
    // text. No match at all would fail as well.
    EXPECT_EQ(formatos, QStringList{"texto"});
}

// Without rows the four employee actions do nothing, while the new-employee and back buttons still
// navigate. Both of these also refresh the fingerprints held by the session, which is checked by
// emptying that list before each click.
TEST_F(TablaEmpleados, SinEmpleadosMuestraElAvisoYSoloNuevoEmpleadoYVolverActuan) {
    abrir();
    auto* aviso = tabla()->viewport()->findChild<QLabel*>(QStringLiteral("placeholder"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_TRUE(aviso->isVisible());
    EXPECT_EQ(aviso->text(), QStringLiteral("No se encontraron empleados guardados en la aplicación"));

    app.setSecuenciaVistas({"L", "M", "GE", "ER"});
    // A mouse click on a disabled button is ignored by Qt, so neither a navigation call nor a
    // dialog may result from these four.
    for (const char* nombre : {"registrarHuellas", "editarInformacion", "eliminarHuellas", "eliminarEmpleado"}) {
        QTest::mouseClick(boton(nombre), Qt::LeftButton);
    }
    EXPECT_TRUE(app.llamadas.isEmpty());
    EXPECT_TRUE(dialogos.vistos().isEmpty());

    // Leaving the screen reloads the session's fingerprints.
    instalacion->insertarHuella(crear(8, QStringLiteral("Eva"), QStringLiteral("Díaz")), 0);
    // The session list starts empty, so the single entry found after the click must have been read
    // from the database, where one fingerprint was just inserted.
    VariablesSesion::getInstance().setHuellasListBD(VariablesSesion::ListaHuellas{});
    QTest::mouseClick(boton("nuevoEmpleado"), Qt::LeftButton);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER", "NE_ER"}));
    EXPECT_EQ(app.llamadas, QStringList{"showNuevoEmpleadoEROverviewController"});
    EXPECT_EQ(VariablesSesion::getInstance().getHuellasListBD()->size(), 1);

    // The history and the recorded calls are reset because the previous click added NE_ER and a
    // call. Going back removes the last entry, ER, and shows the screen of the one before it, GE.
    app.setSecuenciaVistas({"L", "M", "GE", "ER"});
    app.llamadas.clear();
    VariablesSesion::getInstance().setHuellasListBD(VariablesSesion::ListaHuellas{});
    QTest::mouseClick(boton("volver"), Qt::LeftButton);
    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE"}));
    EXPECT_EQ(app.llamadas, QStringList{"showGestionEmpleadosOverviewController"});
    EXPECT_EQ(VariablesSesion::getInstance().getHuellasListBD()->size(), 1);
}

// Clicks on the row boxes accumulate from step to step, so the order of the table of steps
// matters. The marked codes are kept in the order of marking, and the selected employee is the
// last of them: after 2, 3 and 1 are marked it is 1, and after 3 and then 1 are unmarked it is 2
// again.
TEST_F(TablaEmpleados, LasMarcasDecidenLosBotonesYElEmpleadoSeleccionado) {
    crear(1, QStringLiteral("Ana"), QStringLiteral("Pérez"));
    crear(2, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    crear(3, QStringLiteral("Eva"), QStringLiteral("Díaz"));
    abrir();
    // With two or more rows marked, the actions for a single employee are off and the two
    // deletions stay on. One mark enables all four and none disables all four.
    const QList<bool> soloEliminar{false, false, true, true};
    const struct {
        int32_t codigo;  // the row whose box is clicked
        QList<int32_t> marcados;
        QList<bool> botones;
        int32_t seleccionado;  // 0: none
    } pasos[] = {
        {2, {2}, todas(true), 2},
        {3, {2, 3}, soloEliminar, 3},
        {1, {2, 3, 1}, soloEliminar, 1},
        {3, {2, 1}, soloEliminar, 1},
        {1, {2}, todas(true), 2},
        {2, {}, todas(false), 0},
    };
    for (const auto& p : pasos) {
        SCOPED_TRACE(testing::Message() << "casilla " << p.codigo);
        pulsarCasilla(p.codigo);
        EXPECT_EQ(codigosMarcados(), p.marcados);
        EXPECT_EQ(acciones(), p.botones);
        const auto sel = pantalla->getEmpleadoSeleccionado();
        // A null selection is turned into 0, which works because no employee in this test has that
        // code.
        EXPECT_EQ(sel ? sel->getCodigo() : 0, p.seleccionado);
        // Compares the box shown in each row with the list of marks, so the two cannot drift apart
        // unnoticed.
        for (int32_t c : {1, 2, 3}) EXPECT_EQ(marcado(c), p.marcados.contains(c)) << c;
    }
}

// Check-all works on the loaded employees and not on the visible rows. The filter leaves only Luis
// in view, yet all three are marked, and the deletions enabled by it would reach the hidden ones
// too.
TEST_F(TablaEmpleados, MarcarTodosConUnFiltroMarcaTambienLasFilasOcultas) {
    crear(1, QStringLiteral("Ana"), QStringLiteral("Pérez"));
    crear(2, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    crear(3, QStringLiteral("Eva"), QStringLiteral("Díaz"));
    abrir();
    QTest::keyClicks(filtro("filtroNombre"), QStringLiteral("lu"));
    ASSERT_EQ(codigosVisibles(), QList<int32_t>{2});

    QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
    EXPECT_EQ(boton("checkButton")->text(), Controlador::glifoMarcado());
    EXPECT_FALSE(pantalla->isMarcarTodos());
    EXPECT_EQ(codigosMarcados(), (QList<int32_t>{1, 2, 3}));
    // The mark is also kept in the employee objects, so both the list of codes and each object are
    // compared.
    for (const auto& e : pantalla->getEmpleados()) EXPECT_TRUE(e->isSeleccionado());
    EXPECT_TRUE(marcado(2));
    EXPECT_EQ(acciones(), (QList<bool>{false, false, true, true}));

    QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
    EXPECT_EQ(boton("checkButton")->text(), Controlador::glifoSinMarcar());
    EXPECT_TRUE(codigosMarcados().isEmpty());
    EXPECT_FALSE(marcado(2));
    EXPECT_EQ(acciones(), todas(false));
    // Unmarking everything must also drop the selection; otherwise an action could still be
    // applied to an employee that is no longer marked.
    EXPECT_EQ(pantalla->getEmpleadoSeleccionado(), nullptr);

    // With a single employee, check-all makes it the selected one.
    filtro("filtroNombre")->clear();
    instalacion->ejecutarSql("DELETE FROM empleado WHERE codigo <> 2");
    // The rows were removed directly in the database, so the screen learns of it only when the
    // table is loaded again.
    pantalla->inicializarTablaEmpleados();
    QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
    ASSERT_NE(pantalla->getEmpleadoSeleccionado(), nullptr);
    EXPECT_EQ(pantalla->getEmpleadoSeleccionado()->getCodigo(), 2);
    EXPECT_EQ(acciones(), todas(true));
}

// Marks may cover hidden rows, so a filter change must not leave marks behind that the user no
// longer sees. Each of the five filters is tried in turn, starting from both employees marked.
TEST_F(TablaEmpleados, CualquierCambioDeUnFiltroDesmarcaTodo) {
    crear(1, QStringLiteral("Ana"), QStringLiteral("Pérez"));
    crear(2, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    abrir();
    for (const char* nombre : {"filtroCodigo", "filtroRut", "filtroNombre", "filtroApellido", "filtroHuellas"}) {
        SCOPED_TRACE(nombre);
        // The button toggles, and this click marks again because the filter change of the previous
        // round reset it to unmarked. Without that reset the second round would unmark and the
        // size check would stop the test.
        QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
        ASSERT_EQ(codigosMarcados().size(), 2);

        QTest::keyClicks(filtro(nombre), QStringLiteral("x"));
        EXPECT_TRUE(codigosMarcados().isEmpty());
        EXPECT_EQ(acciones(), todas(false));
        EXPECT_EQ(boton("checkButton")->text(), Controlador::glifoSinMarcar());
        for (const auto& e : pantalla->getEmpleados()) EXPECT_FALSE(e->isSeleccionado());

        // Clearing the filter brings both rows back, so the next filter starts from the full
        // table.
        filtro(nombre)->clear();
        EXPECT_EQ(codigosVisibles(), (QList<int32_t>{1, 2}));
    }
}

// Filters look for a part of the text without regard to case, and several filters must all match.
// For example, code 1 finds 1, 10 and 21, while surname pérez together with fingerprint count 1
// leaves 21, since employee 1 has two fingerprints.
TEST_F(TablaEmpleados, LosFiltrosBuscanEnCadaColumnaYSeCombinan) {
    crear(1, QStringLiteral("ANA MARÍA"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"), QString(), 2);
    crear(10, QStringLiteral("Luis"), QStringLiteral("Rojas"), QStringLiteral("9.876.543-3"));
    crear(21, QStringLiteral("Eva"), QStringLiteral("Pérez Soto"), QStringLiteral("AB-123"), QString(), 1);
    crear(5, QStringLiteral("Mario"), QStringLiteral("Díaz"), QStringLiteral("P55"));
    abrir();
    // The identifier is matched either as stored or with its dots and dash removed. For
    // 12.345.678-5, both 345.678-5 and 123456785 match. 345678-5 does not, because the stored form
    // has a dot in the middle and the bare form has no dash. Accents count in names: maría finds
    // ANA MARÍA but not Mario.
    const struct {
        QList<QPair<const char*, const char*>> textos;
        QList<int32_t> esperados;
    } casos[] = {
        {{{"filtroCodigo", "1"}}, {1, 10, 21}},
        {{{"filtroRut", "12345678"}}, {1}},
        {{{"filtroRut", "345.678-5"}}, {1}},
        {{{"filtroRut", "345678-5"}}, {}},
        {{{"filtroRut", "123456785"}}, {1}},
        {{{"filtroRut", "ab123"}}, {21}},
        {{{"filtroNombre", "maría"}}, {1}},
        {{{"filtroNombre", "MAR"}}, {1, 5}},
        {{{"filtroApellido", "pérez"}}, {1, 21}},
        {{{"filtroHuellas", "0"}}, {5, 10}},
        {{{"filtroApellido", "pérez"}, {"filtroHuellas", "1"}}, {21}},
        {{{"filtroCodigo", "1"}, {"filtroNombre", "eva"}, {"filtroRut", "ab"}}, {21}},
        {{{"filtroNombre", "zz"}}, {}},
    };
    for (const auto& caso : casos) {
        for (const auto& [nombre, texto] : caso.textos) filtro(nombre)->setText(QString::fromUtf8(texto));
        EXPECT_EQ(codigosVisibles(), caso.esperados) << caso.textos.first().first << " " << caso.textos.first().second;
        // All filters are emptied after each case, not just those used, and the full list is
        // checked, so that no case inherits the filter of the one before.
        for (const char* nombre : {"filtroCodigo", "filtroRut", "filtroNombre", "filtroApellido", "filtroHuellas"})
            filtro(nombre)->clear();
        EXPECT_EQ(codigosVisibles(), (QList<int32_t>{1, 5, 10, 21}));
    }
    auto* aviso = tabla()->viewport()->findChild<QLabel*>(QStringLiteral("placeholder"));
    // The notice depends on the visible rows: all four employees are still loaded when this filter
    // hides them.
    filtro("filtroNombre")->setText(QStringLiteral("zz"));
    EXPECT_TRUE(aviso->isVisible()) << "una tabla sin filas a la vista muestra el aviso";
}

// As plain text, 9.876.543-3 would come after 12.345.678-5, and code 10 before code 2. The
// expected orders show a zero put before the shorter identifiers and a numeric comparison of
// codes.
TEST_F(TablaEmpleados, OrdenaElIdentificadorConCeroDelanteYElCodigoComoNumero) {
    crear(10, QStringLiteral("Ana"), QStringLiteral("Pérez"), QStringLiteral("12.345.678-5"));
    crear(2, QStringLiteral("Luis"), QStringLiteral("Rojas"), QStringLiteral("9.876.543-3"));
    crear(33, QStringLiteral("Eva"), QStringLiteral("Díaz"), QStringLiteral("1.234.567-4"));
    abrir();
    QHeaderView* cabecera = tabla()->horizontalHeader();
    // Clicks the header as a user would. The point lies 40 pixels into the section, away from its
    // edge, and halfway down; the position is relative to the viewport, which is the widget that
    // receives the click.
    const auto pulsarCabecera = [&](int seccion) {
        QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {},
                          QPoint(cabecera->sectionViewportPosition(seccion) + 40, cabecera->height() / 2));
    };

    pulsarCabecera(EmpleadosTableModel::kRut);
    // 09.876.543-3 before 12.345.678-5; 01.234.567-4 first of all.
    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{33, 2, 10}));
    // A second click on the same header reverses the order.
    pulsarCabecera(EmpleadosTableModel::kRut);
    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{10, 2, 33}));

    pulsarCabecera(EmpleadosTableModel::kCodigo);
    // Clicking a different header starts in ascending order, although the previous column was left
    // descending.
    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{2, 10, 33}));

    // The check column does not sort, and the order stays as it was.
    tabla()->sortByColumn(EmpleadosTableModel::kCheck, Qt::DescendingOrder);
    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{2, 10, 33}));
    // The arrow must go back to the code column too, or the header would show a sort that the rows
    // do not follow.
    EXPECT_EQ(cabecera->sortIndicatorSection(), EmpleadosTableModel::kCodigo);
}

// The same deletion is refused with No and then confirmed with Yes. After the refusal nothing has
// changed; after the confirmation Ana's two fingerprints, two clockings and row are gone while
// everything of Luis remains, and the server receives the two deletion lines.
TEST_F(TablaEmpleados, EliminarUnEmpleadoBorraSusHuellasRegistrosYFilaYAvisaAlServidor) {
    // Clockings the server has: the deletion may take them.
    const auto ana = crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QString(), 2);
    // The last argument makes these clockings already sent. With the default they would count as
    // unsent and the deletion would be held back.
    instalacion->insertarRegistro(ana, ahora().addDays(-1), std::nullopt, 0, false);
    instalacion->insertarRegistro(ana, ahora().addSecs(-60), std::nullopt, 0, false);
    const auto luis = crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QString(), 1);
    instalacion->insertarRegistro(luis, ahora());
    abrir();
    pulsarCasilla(7);

    dialogos.pulsar(QMessageBox::No);
    QTest::mouseClick(boton("eliminarEmpleado"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    ASSERT_EQ(dialogos.vistos().size(), 1);
    const auto& confirmacion = dialogos.vistos().first();
    EXPECT_EQ(confirmacion.titulo, QStringLiteral("Confirmar eliminación"));
    EXPECT_EQ(confirmacion.cabecera, QStringLiteral("Está seguro que desea eliminar al empleado Ana Pérez?"));
    EXPECT_TRUE(confirmacion.iconoVentana);
    EXPECT_NE(guardado(7), nullptr);
    // The mark on employee 7 survives the refusal, so the second click below needs no new one.
    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{7, 8}));

    dialogos.pulsar(QMessageBox::Yes);
    QTest::mouseClick(boton("eliminarEmpleado"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(codigosVisibles(), QList<int32_t>{8});
    EXPECT_EQ(guardado(7), nullptr);
    EXPECT_EQ(HuellaDigitalDAO().obtenerListaHuellasDigitales().size(), 1);
    const auto registros = RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocal();
    ASSERT_EQ(registros.size(), 1);
    EXPECT_EQ(registros.first()->getEmpleado()->getCodigo(), 8);

    // The sends run in the background after the click returns, so the lines are waited for. With
    // one employee their order is fixed: fingerprints first, then the user.
    ASSERT_TRUE(esperarLineas(2));
    EXPECT_EQ(lineasRecibidas(), (QStringList{"DEL_FP PIN=7\tDesk=1", "DEL_USER PIN=7\tDesk=1"}));
    // The check went with the row: no action is left that could open the deleted employee and
    // take it for one the server deleted.
    EXPECT_TRUE(codigosMarcados().isEmpty());
    EXPECT_EQ(acciones(), todas(false));
    EXPECT_TRUE(pantalla->isMarcarTodos());
    // The button is disabled now and would ignore a click, so the handler is called directly to
    // check that it does nothing without a selection.
    pantalla->handleEditarInformacion();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The database refuses the records' deletion: the employee stays whole (fingerprints
// included), its row stays in the table, the server hears nothing and the administrator is told.
TEST_F(TablaEmpleados, UnaEliminacionRechazadaNoDejaNadaAMedias) {
    const auto ana = crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QString(), 2);
    instalacion->insertarRegistro(ana, ahora().addDays(-1), std::nullopt, 0, false);
    const auto luis = crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QString(), 1);
    // The trigger aborts deletions of clockings that belong to code 7 and lets the others through.
    // It finds the owner through the employee table, so it works only while employee 7 still
    // exists when its clockings are deleted. The screen is opened afterwards.
    instalacion->ejecutarSql(
        "CREATE TRIGGER registros_fijos BEFORE DELETE ON registro_asistencia_local "
        "WHEN OLD.id_empleado = (SELECT id_empleado FROM empleado WHERE codigo = 7) "
        "BEGIN SELECT RAISE(ABORT, 'no'); END");
    abrir();
    QTest::mouseClick(boton("checkButton"), Qt::LeftButton);  // both

    // Both employees are marked, yet one confirmation and one error are expected: Luis is deleted
    // normally and only Ana's deletion fails.
    ASSERT_NO_FATAL_FAILURE(confirmarYVerErrorDeGuardado("eliminarEmpleado"));

    ASSERT_NE(guardado(7), nullptr);
    // The fingerprints must still be there although the refusal concerns the clockings: the
    // deletion of an employee either happens completely or not at all.
    EXPECT_EQ(huellasGuardadas(guardado(7)), 2);
    EXPECT_EQ(
        RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocalPorEmpleado(guardado(7)).size(), 1);
    EXPECT_EQ(codigosVisibles(), QList<int32_t>{7});
    EXPECT_EQ(celda(7, EmpleadosTableModel::kHuellas), QStringLiteral("2"));
    EXPECT_EQ(guardado(8), nullptr) << "the other employee's deletion went through";

    ASSERT_TRUE(esperarLineas(2));
    // Waiting for two lines and comparing the whole list also shows that nothing was sent for
    // employee 7.
    EXPECT_EQ(lineasRecibidas(), (QStringList{"DEL_FP PIN=8\tDesk=1", "DEL_USER PIN=8\tDesk=1"}));
    (void)luis;
}

// A clocking the server has not accepted is never deleted with its employee: the table tells the
// administrator how many are still unsent, keeps that employee whole (its row, fingerprints and
// records) and tells the server nothing of it; the others checked are deleted. Once the server
// has accepted them the deletion goes through.
TEST_F(TablaEmpleados, UnEmpleadoConMarcacionesSinEnviarNoSeEliminaHastaQueElServidorLasRecibe) {
    // Ana gets three clockings, the first already sent and the other two pending. Luis has one
    // pending and Eva one already sent, so of the three only Eva can be deleted while the server
    // refuses records.
    const auto ana = crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QString(), 2);
    instalacion->insertarRegistro(ana, ahora().addDays(-1), std::nullopt, 0, false);
    instalacion->insertarRegistro(ana, ahora().addSecs(-120));
    instalacion->insertarRegistro(ana, ahora().addSecs(-60), std::nullopt, 1);
    const auto luis = crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QString(), 1);
    instalacion->insertarRegistro(luis, ahora().addSecs(-30));
    const auto eva = crear(9, QStringLiteral("Eva"), QStringLiteral("Díaz"), std::nullopt, QString(), 1);
    instalacion->insertarRegistro(eva, ahora().addDays(-2), std::nullopt, 0, false);
    // The server refuses records: the synchronisation leaves them pending.
    servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"),
                       RespuestaGuion::conEstado(503));
    // The call reports success even though the server answers 503, so success here does not mean
    // that the clockings were accepted. They stay pending, and the cases below depend on that.
    ASSERT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
    const QString despues =
        QStringLiteral("Se enviarán en la próxima sincronización; por favor intente nuevamente más tarde");
    // The cases run in this order on the same data. The first deletes nobody, so all three
    // employees are there for the second, which deletes Eva. The message names the single
    // employee, or lists one line for each employee held back, with singular or plural according
    // to the count.
    const struct {
        const char* caso;
        QList<int32_t> marcados;
        QString cabecera, contenido;
        QList<int32_t> quedan;
        QStringList lineas;
    } casos[] = {
        {"un empleado",
         {7},
         QStringLiteral("El empleado Ana Pérez tiene 2 registros de asistencia que aún no se han enviado al "
                        "servidor."),
         QStringLiteral("El empleado no se eliminó, para no perder esos registros. ") + despues,
         {7, 8, 9},
         {}},
        {"varios empleados",
         {7, 8, 9},
         QStringLiteral(
             "Algunos empleados seleccionados tienen registros de asistencia que aún no se han enviado "
             "al servidor:"),
         QStringLiteral(
             "Ana Pérez: 2 registros\nLuis Rojas: 1 registro\nEsos empleados no se eliminaron, para no "
             "perder sus registros. ") +
             despues,
         {7, 8},
         {"DEL_FP PIN=9\tDesk=1", "DEL_USER PIN=9\tDesk=1"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Forgets the earlier requests, including the refused clockings, so that the lines
        // compared below belong to this case.
        servidor.olvidarPeticiones();
        abrir();
        for (int32_t c : caso.marcados) pulsarCasilla(c);
        dialogos.pulsar(QMessageBox::Yes);
        dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        QTest::mouseClick(boton("eliminarEmpleado"), Qt::LeftButton);
        ASSERT_TRUE(dialogos.esperar());
        const auto& aviso = dialogos.vistos().last();
        EXPECT_EQ(aviso.titulo, QStringLiteral("Registros sin enviar"));
        EXPECT_EQ(aviso.cabecera, caso.cabecera);
        EXPECT_EQ(aviso.contenido, caso.contenido);
        EXPECT_EQ(aviso.botones, QStringList{"Aceptar"});
        EXPECT_EQ(aviso.icono, QMessageBox::Warning);
        EXPECT_EQ(codigosVisibles(), caso.quedan);
        ASSERT_NE(guardado(7), nullptr);
        EXPECT_EQ(huellasGuardadas(guardado(7)), 2);
        // All three clockings of Ana remain, the sent one included: being held back leaves the
        // sent records alone too.
        EXPECT_EQ(
            RegistroAsistenciaLocalDAO().obtenerListaRegistrosAsistenciaLocalPorEmpleado(guardado(7)).size(),
            3);
        ASSERT_NE(guardado(8), nullptr);
        EXPECT_EQ(huellasGuardadas(guardado(8)), 1);
        EXPECT_EQ(guardado(9) != nullptr, caso.quedan.contains(9));
        if (caso.lineas.isEmpty()) {
            // Waiting for zero lines would return at once and prove nothing. Waiting until the
            // background threads have ended gives a wrong send the time to show up.
            EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
        } else {
            ASSERT_TRUE(esperarLineas(static_cast<size_t>(caso.lineas.size())));
        }
        EXPECT_EQ(lineasRecibidas(), caso.lineas);
        // Two from Ana and one from Luis: the attempt neither deletes nor marks as sent any
        // pending clocking.
        EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->size(), 3);
        // Only the deleted rows take their checks with them.
        QList<int32_t> siguenMarcados;
        // Derives the expected marks from the case: for marks 7, 8 and 9 with 7 and 8 remaining,
        // the result is 7 and 8.
        for (int32_t c : caso.marcados) {
            if (caso.quedan.contains(c)) siguenMarcados.append(c);
        }
        EXPECT_EQ(codigosMarcados(), siguenMarcados);
    }

    // The server takes them with the next synchronisation; then both go.
    servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
    ASSERT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
    // The deletion that follows is allowed only because nothing is pending, so the test stops here
    // if the send left anything behind.
    ASSERT_TRUE(RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes()->isEmpty());
    servidor.olvidarPeticiones();
    abrir();
    QTest::mouseClick(boton("checkButton"), Qt::LeftButton);
    dialogos.pulsar(QMessageBox::Yes);
    QTest::mouseClick(boton("eliminarEmpleado"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    // The last dialog seen is the confirmation, which shows that no warning about unsent clockings
    // came after it.
    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Confirmar eliminación"));
    EXPECT_TRUE(codigosVisibles().isEmpty());
    EXPECT_TRUE(EmpleadoDAO().obtenerListaEmpleados().isEmpty());
    EXPECT_EQ(RegistroAsistenciaLocalDAO().obtenerCantidadRegistros(), 0);
    ASSERT_TRUE(esperarLineas(4));
    const QStringList lineas = lineasRecibidas();
    // Compared as a set because each employee's lines are sent by a separate thread and the two
    // employees may mix. The count of four was already waited for.
    EXPECT_EQ(std::set<QString>(lineas.begin(), lineas.end()),
              (std::set<QString>{"DEL_FP PIN=7\tDesk=1", "DEL_USER PIN=7\tDesk=1", "DEL_FP PIN=8\tDesk=1",
                                 "DEL_USER PIN=8\tDesk=1"}));
    (void)luis;
    (void)eva;
}

// A deletion made while the server is away (its port refuses connections) is kept: the next
// pending send once the server is back takes it, also after a restart in between; a later
// re-creation of the same code reaches the server after it; once taken it is not sent again.
TEST_F(TablaEmpleados, UnaEliminacionSinServidorLlegaAlVolverTambienTrasReiniciar) {
    const QString delFp = QStringLiteral("DEL_FP PIN=7\tDesk=1");
    const QString delUser = QStringLiteral("DEL_USER PIN=7\tDesk=1");
    // The cases vary the action, a restart before the server returns and a re-creation of the same
    // code. In the last respect the order matters: if the new user were sent before the old
    // deletion, the server would end up without the employee.
    const struct {
        const char* caso;
        const char* accion;
        bool reiniciar;
        bool recrear;        // the employee made again with code 7 before the server is back
        QStringList lineas;  // how the bodies the server gets once back begin, in order
    } casos[] = {
        {"empleado, al volver", "eliminarEmpleado", false, false, {delFp, delUser}},
        {"empleado, tras reiniciar", "eliminarEmpleado", true, false, {delFp, delUser}},
        {"empleado recreado tras reiniciar",
         "eliminarEmpleado",
         true,
         true,
         {delFp, delUser, "USER PIN=7\t"}},
        {"huellas, tras reiniciar", "eliminarHuellas", true, false, {delFp}},
    };
    // Changes the stored server address, first to a closed port and later to the test server. The
    // ASSERT inside leaves only this lambda, not the test.
    const auto apuntar = [](const QString& direccion, int puerto) {
        const auto adms = AdmsDAO().obtenerListaAdms()->first();
        adms->setDireccion(direccion);
        adms->setPuerto(puerto);
        ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), adms).ok());
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Removes what the previous case left, since code 7 is created anew each time.
        // Fingerprints go first because they refer to the employee.
        instalacion->ejecutarSql("DELETE FROM huella_digital");
        instalacion->ejecutarSql("DELETE FROM empleado");
        crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QStringLiteral("1234"), 2);
        const PuertoCerrado ausente;
        apuntar(QStringLiteral("http://127.0.0.1"), ausente.puerto());
        servidor.olvidarPeticiones();
        abrir();
        pulsarCasilla(7);
        dialogos.pulsar(QMessageBox::Yes);
        ::testing::internal::CaptureStderr();
        QTest::mouseClick(boton(c.accion), Qt::LeftButton);
        ASSERT_TRUE(dialogos.esperar());
        // The failed send must be over before the address is changed back. A thread still running
        // could otherwise reach the returned server by itself and hide whether the stored deletion
        // was sent.
        EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
        ::testing::internal::GetCapturedStderr();
        // One side is turned into std::string so that the texts are compared and not the addresses
        // of the two literals.
        EXPECT_TRUE(c.accion == std::string("eliminarHuellas") ? huellasGuardadas(guardado(7)) == 0
                                                               : guardado(7) == nullptr);
        // The screen is closed before the database is reopened, so that it does not live on across
        // the simulated restart.
        pantalla.reset();
        if (c.recrear) {
            auto otra = instalacion->insertarEmpleado(7, QStringLiteral("Eva"), QStringLiteral("Soto"));
            // Marked as pending and new, the employee joins the next send, where its USER line
            // must follow both deletion lines.
            otra->setPendiente(true);
            otra->setNuevo(true);
            ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), otra).ok());
        }
        // A new process opens the database anew.
        if (c.reiniciar) BaseDatosUtil::reiniciar();

        apuntar(servidor.direccion(), servidor.puerto());
        ::testing::internal::CaptureStderr();
        // The send is called directly, so the lines are already there when it returns and no
        // waiting is needed.
        EXPECT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
        ::testing::internal::GetCapturedStderr();
        QStringList recibidas = lineasRecibidas();
        // The sizes must agree before the loop below indexes both lists in parallel.
        ASSERT_EQ(recibidas.size(), c.lineas.size()) << recibidas.join(u'|').toStdString();
        // Only the beginning is compared, because the USER line goes on with the employee's data
        // after the tab.
        for (qsizetype i = 0; i < c.lineas.size(); ++i)
            EXPECT_TRUE(recibidas[i].startsWith(c.lineas[i])) << recibidas[i].toStdString();
        EXPECT_TRUE(ClienteConexion().ejecutarEnviosPendientes());
        // The list keeps growing since the requests were forgotten in this round, so an unchanged
        // size means that the second send added nothing.
        EXPECT_EQ(lineasRecibidas().size(), c.lineas.size()) << "a deletion the server took went again";
    }
}

// The filter shows only Luis, but check-all marks the hidden employees too and the deletion
// follows the marks. The confirmation therefore speaks of the selected employees in the plural
// although one row is visible.
TEST_F(TablaEmpleados, EliminarTodosConUnFiltroBorraTambienLosOcultos) {
    crear(1, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QString(), 1);
    crear(2, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    crear(3, QStringLiteral("Eva"), QStringLiteral("Díaz"));
    abrir();
    QTest::keyClicks(filtro("filtroApellido"), QStringLiteral("rojas"));
    QTest::mouseClick(boton("checkButton"), Qt::LeftButton);

    dialogos.pulsar(QMessageBox::Yes);
    QTest::mouseClick(boton("eliminarEmpleado"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().first().cabecera,
              QStringLiteral("¿Está seguro que desea eliminar a los empleados seleccionados?"));
    EXPECT_TRUE(EmpleadoDAO().obtenerListaEmpleados().isEmpty());
    EXPECT_TRUE(pantalla->getEmpleados().isEmpty());
    EXPECT_TRUE(HuellaDigitalDAO().obtenerListaHuellasDigitales().isEmpty());

    // Three employees give two lines each, also for those without fingerprints, so six are
    // expected.
    ASSERT_TRUE(esperarLineas(6));
    const QStringList lineas = lineasRecibidas();
    const std::set<QString> recibidas(lineas.begin(), lineas.end());
    std::set<QString> esperadas;
    for (int c : {1, 2, 3}) {
        esperadas.insert(QStringLiteral("DEL_FP PIN=%1\tDesk=1").arg(c));
        esperadas.insert(QStringLiteral("DEL_USER PIN=%1\tDesk=1").arg(c));
        // Each employee's thread sends its fingerprints' deletion first.
        EXPECT_LT(lineas.indexOf(QStringLiteral("DEL_FP PIN=%1\tDesk=1").arg(c)),
                  lineas.indexOf(QStringLiteral("DEL_USER PIN=%1\tDesk=1").arg(c)));
    }
    // Needed besides the order check above: a missing DEL_FP line would have index -1 and still
    // count as first, but it would be absent from this set.
    EXPECT_EQ(recibidas, esperadas);
}

// The server deleted a checked employee while the administrator worked: every action that
// needs it warns, writes nothing and rebuilds the table with empty filters.
TEST_F(TablaEmpleados, UnEmpleadoQueElServidorEliminoDetieneLaAccionYReconstruyeLaTabla) {
    const QString cabeceraUno = QStringLiteral(
        "El empleado seleccionado fue eliminado desde el\nservidor mientras se realizaba esta operación.");
    const QString cabeceraVarios = QStringLiteral(
        "Al menos uno de los empleados seleccionados fue eliminado desde el\nservidor mientras se realizaba esta "
        "operación.");
    // The flag for a confirmation reflects the order inside each action: deleting employees asks
    // first and then looks whether they still exist, while deleting fingerprints looks first and
    // so shows the warning alone.
    const struct {
        const char* accion;
        bool varios;
        bool confirma;  // a confirmation comes before the check
        const QString& cabecera;
    } casos[] = {
        {"eliminarEmpleado", false, true, cabeceraUno},
        {"eliminarEmpleado", true, true, cabeceraVarios},
        {"eliminarHuellas", false, false, cabeceraUno},
        {"eliminarHuellas", true, false, cabeceraVarios},
        {"registrarHuellas", false, false, cabeceraUno},
    };
    // Each case takes two new codes, from 101 and 102 up to 109 and 110, so employees left by
    // earlier cases do not clash. All of these contain a 1, which keeps the rows visible under the
    // filter set below.
    int32_t codigo = 100;
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.accion << (caso.varios ? " varios" : " uno"));
        const int32_t quitado = ++codigo;
        const int32_t queda = ++codigo;
        crear(quitado, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QStringLiteral("1234"), 1);
        crear(queda, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QStringLiteral("1234"), 1);
        abrir();
        app.setSecuenciaVistas({"L", "M", "GE", "ER"});
        app.llamadas.clear();
        // The filter is set before the boxes are clicked, because a filter change removes all
        // marks.
        filtro("filtroCodigo")->setText(QStringLiteral("1"));
        pulsarCasilla(quitado);
        if (caso.varios) pulsarCasilla(queda);
        // Stands in for the deletion coming from the server: the screen still holds the employee
        // while the database no longer does. The fingerprints go first, since that statement finds
        // them through the employee row. The single arg() call fills both places of %1.
        instalacion->ejecutarSql(
            QStringLiteral("DELETE FROM huella_digital WHERE id_empleado IN (SELECT id_empleado FROM empleado "
                           "WHERE codigo = %1); DELETE FROM empleado WHERE codigo = %1")
                .arg(quitado)
                .toUtf8()
                .constData());
        const qsizetype vistosAntes = dialogos.vistos().size();

        if (caso.confirma) dialogos.pulsar(QMessageBox::Yes);
        dialogos.pulsarTexto(QStringLiteral("Actualizar"));
        QTest::mouseClick(boton(caso.accion), Qt::LeftButton);
        ASSERT_TRUE(dialogos.esperar());

        const auto& aviso = dialogos.vistos().last();
        // Two dialogs when a confirmation comes first, otherwise one. The difference is used
        // because the list of dialogs grows over all cases.
        EXPECT_EQ(dialogos.vistos().size() - vistosAntes, caso.confirma ? 2 : 1);
        EXPECT_EQ(aviso.titulo, QStringLiteral("Error de información"));
        EXPECT_EQ(aviso.cabecera, caso.cabecera);
        EXPECT_EQ(aviso.contenido, QStringLiteral("La lista de empleados debe actualizarse"));
        EXPECT_EQ(aviso.botones, QStringList{"Actualizar"});
        EXPECT_EQ(aviso.icono, QMessageBox::Warning);
        EXPECT_TRUE(filtro("filtroCodigo")->text().isEmpty());
        EXPECT_TRUE(codigosMarcados().isEmpty());
        EXPECT_EQ(pantalla->getEmpleadoSeleccionado(), nullptr);
        EXPECT_EQ(acciones(), todas(false));
        EXPECT_FALSE(codigosVisibles().contains(quitado));
        EXPECT_TRUE(codigosVisibles().contains(queda));
        ASSERT_NE(guardado(queda), nullptr);
        // The other employee keeps its fingerprint even when it was marked too: one missing
        // employee stops the action for all those marked.
        EXPECT_EQ(huellasGuardadas(guardado(queda)), 1);
        // For the action that opens the fingerprint screen, this shows that no navigation took
        // place.
        EXPECT_TRUE(app.llamadas.isEmpty());
        EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER"}));
    }
    EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    // The requests are not forgotten between cases, so this one check covers all five.
    EXPECT_TRUE(lineasRecibidas().isEmpty());
}

// An employee without a password would have no way left to identify itself once its fingerprints
// were gone, so the action is refused. With several marked, one such employee is enough to refuse
// it for all.
TEST_F(TablaEmpleados, LasHuellasDeUnEmpleadoSinContrasenaNoSeEliminan) {
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QString(), 2);
    crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QStringLiteral("1234"), 1);
    abrir();

    pulsarCasilla(7);
    dialogos.pulsar(QMessageBox::Close);
    QTest::mouseClick(boton("eliminarHuellas"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Error de información"));
    EXPECT_EQ(dialogos.vistos().last().cabecera,
              QStringLiteral("No se pueden eliminar las huellas de un empleado que no tiene una contraseña "
                             "registrada. Por favor ingrese una contraseña antes de eliminar las huellas del "
                             "empleado Ana Pérez"));
    EXPECT_EQ(dialogos.vistos().last().icono, QMessageBox::Critical);

    // Employee 7 is still marked, so this makes two. Luis has a password, but his fingerprint
    // stays because of Ana. The alert for several employees is closed with Ok, the one for a
    // single employee with Close.
    pulsarCasilla(8);
    dialogos.pulsar(QMessageBox::Ok);
    QTest::mouseClick(boton("eliminarHuellas"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().last().cabecera,
              QStringLiteral("No se pueden eliminar las huellas debido a que hay empleados que no tienen una "
                             "contraseña registrada. Por favor ingrese una contraseña para estos empleados antes de "
                             "eliminar sus huellas"));

    EXPECT_EQ(huellasGuardadas(guardado(7)), 2);
    EXPECT_EQ(huellasGuardadas(guardado(8)), 1);
    // Waits for background work to end before stating that nothing was sent; an immediate check
    // could miss a late send.
    EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
    EXPECT_TRUE(lineasRecibidas().isEmpty());
}

// Deletes first the fingerprints of one employee and then those of several. The employees
// themselves stay, their count cells drop to 0, and the server gets one DEL_FP line for each
// marked employee and no DEL_USER line.
TEST_F(TablaEmpleados, EliminarHuellasDejaLaCuentaEnCeroYAvisaAlServidor) {
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QStringLiteral("1234"), 2);
    crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QStringLiteral("5678"), 3);
    crear(9, QStringLiteral("Eva"), QStringLiteral("Díaz"), std::nullopt, QStringLiteral("9999"), 1);
    abrir();

    // One employee: No keeps them, Yes deletes them.
    pulsarCasilla(7);
    dialogos.pulsar(QMessageBox::No);
    QTest::mouseClick(boton("eliminarHuellas"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Confirmar eliminación"));
    EXPECT_EQ(dialogos.vistos().last().cabecera,
              QStringLiteral("Está seguro que desea eliminar las huellas del empleado Ana Pérez?"));
    EXPECT_EQ(huellasGuardadas(guardado(7)), 2);

    dialogos.pulsar(QMessageBox::Yes);
    QTest::mouseClick(boton("eliminarHuellas"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(huellasGuardadas(guardado(7)), 0);
    EXPECT_EQ(celda(7, EmpleadosTableModel::kHuellas), QStringLiteral("0"));
    ASSERT_TRUE(esperarLineas(1));
    EXPECT_EQ(lineasRecibidas(), QStringList{"DEL_FP PIN=7\tDesk=1"});

    // Several employees.
    servidor.olvidarPeticiones();
    // The mark on 7 is still there, so this round covers 7, 8 and 9. Employee 7 has no
    // fingerprints left, but a line is sent for it again, hence three lines below.
    pulsarCasilla(8);
    pulsarCasilla(9);
    dialogos.pulsar(QMessageBox::Yes);
    QTest::mouseClick(boton("eliminarHuellas"), Qt::LeftButton);
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().last().cabecera,
              QStringLiteral("¿Está seguro que desea eliminar las huellas de los empleados seleccionados?"));
    EXPECT_TRUE(HuellaDigitalDAO().obtenerListaHuellasDigitales().isEmpty());
    for (int32_t c : {7, 8, 9}) EXPECT_EQ(celda(c, EmpleadosTableModel::kHuellas), QStringLiteral("0"));
    ASSERT_TRUE(esperarLineas(3));
    const QStringList lineas = lineasRecibidas();
    EXPECT_EQ(std::set<QString>(lineas.begin(), lineas.end()),
              (std::set<QString>{"DEL_FP PIN=7\tDesk=1", "DEL_FP PIN=8\tDesk=1", "DEL_FP PIN=9\tDesk=1"}));
    // The rows and their checks stay.
    EXPECT_EQ(codigosMarcados(), (QList<int32_t>{7, 8, 9}));
    EXPECT_EQ(codigosVisibles(), (QList<int32_t>{7, 8, 9}));
}

// The database refuses the deletion of one employee's fingerprints: the administrator is told,
// that employee keeps them and nothing is sent for it; the others checked go on as usual.
TEST_F(TablaEmpleados, UnaEliminacionDeHuellasRechazadaAvisaYNoEnviaNada) {
    const struct {
        const char* nombre;
        QList<int32_t> marcados;
        QStringList lineas;
    } casos[] = {
        {"un empleado", {7}, {}},
        {"varios empleados", {7, 8}, {"DEL_FP PIN=8\tDesk=1"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Closes the screen of the previous case before its data is replaced.
        pantalla.reset();
        // The trigger must go before the cleaning: left in place, it would refuse to delete the
        // fingerprints of employee 7 from the previous case. It does not exist yet in the first
        // one, hence IF EXISTS.
        instalacion->ejecutarSql("DROP TRIGGER IF EXISTS huellas_fijas");
        instalacion->ejecutarSql("DELETE FROM huella_digital");
        instalacion->ejecutarSql("DELETE FROM empleado");
        servidor.olvidarPeticiones();
        crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QStringLiteral("1234"), 2);
        crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QStringLiteral("5678"), 1);
        // Refuses the deletion of fingerprints of code 7 alone, so in the second case employee 8
        // shows that the others are still processed.
        instalacion->ejecutarSql(
            "CREATE TRIGGER huellas_fijas BEFORE DELETE ON huella_digital "
            "WHEN OLD.id_empleado = (SELECT id_empleado FROM empleado WHERE codigo = 7) "
            "BEGIN SELECT RAISE(ABORT, 'no'); END");
        abrir();
        for (int32_t c : caso.marcados) pulsarCasilla(c);

        ASSERT_NO_FATAL_FAILURE(confirmarYVerErrorDeGuardado("eliminarHuellas"));
        EXPECT_EQ(huellasGuardadas(guardado(7)), 2);
        EXPECT_EQ(celda(7, EmpleadosTableModel::kHuellas), QStringLiteral("2"));
        // Employee 8 loses its fingerprint only in the case where it was marked.
        EXPECT_EQ(huellasGuardadas(guardado(8)), caso.marcados.contains(8) ? 0 : 1);
        if (caso.lineas.isEmpty()) {
            EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
        } else {
            ASSERT_TRUE(esperarLineas(static_cast<size_t>(caso.lineas.size())));
        }
        EXPECT_EQ(lineasRecibidas(), caso.lineas);
        // The marks stay after a partial failure, for the employee that failed and for the one
        // that succeeded.
        EXPECT_EQ(codigosMarcados(), caso.marcados);
    }
}

// Opening the fingerprint screen adds RH to the history, passes on the selected employee and
// reloads the session's fingerprints. The session list is emptied first, so the two entries at the
// end come from that reload.
TEST_F(TablaEmpleados, RegistrarHuellasAbreLaPantallaDeHuellasConElEmpleado) {
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QString(), 2);
    crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"));
    abrir();
    app.setSecuenciaVistas({"L", "M", "GE", "ER"});
    VariablesSesion::getInstance().setHuellasListBD(VariablesSesion::ListaHuellas{});

    pulsarCasilla(7);
    QTest::mouseClick(boton("registrarHuellas"), Qt::LeftButton);

    EXPECT_EQ(app.getSecuenciaVistas(), (QStringList{"L", "M", "GE", "ER", "RH"}));
    EXPECT_EQ(app.llamadas, QStringList{"showRegistrarHuellasOverviewController"});
    ASSERT_NE(app.empleadoRecibido, nullptr);
    // Compares pointers: the next screen receives the very object held by the table, not a copy
    // with the same code.
    EXPECT_EQ(app.empleadoRecibido, pantalla->getEmpleadoSeleccionado());
    EXPECT_EQ(app.empleadoRecibido->getCodigo(), 7);
    EXPECT_EQ(app.empleadoRecibido->getCantidadHuellas(), 2);
    EXPECT_EQ(VariablesSesion::getInstance().getHuellasListBD()->size(), 2);
}

// Fingerprints that cannot be read are not deleted, nor is their employee (whose fingerprints
// would point at nobody), and nothing is sent for that employee; the administrator is told.
// Deleting the fingerprints of several employees goes on with the others.
TEST_F(TablaEmpleados, UnEmpleadoCuyasHuellasNoSePuedenLeerNoSeElimina) {
    // Replaces the reading of fingerprints for employee 7 with a failure and leaves the others to
    // the real class. An empty optional means that the reading failed, which differs from an empty
    // list, the answer for an employee without fingerprints.
    class HuellasIlegibles : public HuellaDigitalDAO {
    public:
        std::optional<QList<std::shared_ptr<HuellaDigital>>> obtenerHuellasDeEmpleado(
            const std::shared_ptr<Empleado>& e) override {
            if (e && e->getCodigo() == 7) return std::nullopt;
            return HuellaDigitalDAO::obtenerHuellasDeEmpleado(e);
        }
    };
    // The employees are created once for all cases, so the order matters: the case that deletes
    // the fingerprint of 8 comes last, and the earlier ones expect its count to be 1. The same
    // reading failure gives a saving error when deleting the employee and a reading error when
    // deleting fingerprints.
    const struct {
        const char* accion;
        QList<int32_t> marcados;
        QString titulo;  // of the alert after the confirmation
        QStringList lineas;
    } casos[] = {
        {"eliminarEmpleado", {7}, QStringLiteral("Error de guardado"), {}},
        {"eliminarHuellas", {7}, QStringLiteral("Error de lectura"), {}},
        {"eliminarHuellas", {7, 8}, QStringLiteral("Error de lectura"), {"DEL_FP PIN=8\tDesk=1"}},
    };
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"), std::nullopt, QStringLiteral("1234"), 2);
    crear(8, QStringLiteral("Luis"), QStringLiteral("Rojas"), std::nullopt, QStringLiteral("5678"), 1);
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.accion) + " x" + std::to_string(caso.marcados.size()));
        servidor.olvidarPeticiones();
        Controlador::Colaboradores c;
        // Only this collaborator is set; the rest of the structure keeps its defaults. A new
        // screen is opened for each case with the failing reader in it.
        c.huellaDigitalDAO = std::make_shared<HuellasIlegibles>();
        abrir(c);
        for (int32_t codigo : caso.marcados) pulsarCasilla(codigo);
        dialogos.pulsar(QMessageBox::Yes);
        // The two alerts are closed by different buttons, so the prepared answer has to suit the
        // expected one.
        if (caso.titulo == QLatin1String("Error de guardado")) {
            dialogos.pulsarTexto(QStringLiteral("Aceptar"));
        } else {
            dialogos.pulsar(QMessageBox::Close);
        }
        ::testing::internal::CaptureStderr();
        QTest::mouseClick(boton(caso.accion), Qt::LeftButton);
        const bool respondidos = dialogos.esperar();
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(respondidos) << "no se avisó del fallo";
        const auto& aviso = dialogos.vistos().last();
        EXPECT_EQ(aviso.titulo, caso.titulo);
        if (caso.titulo == QLatin1String("Error de lectura")) {
            EXPECT_EQ(aviso.cabecera,
                      QStringLiteral("Ha ocurrido un error mientras se accedía a su información."));
            EXPECT_EQ(aviso.contenido, QStringLiteral("Por favor intente nuevamente"));
            EXPECT_EQ(aviso.icono, QMessageBox::Critical);
            EXPECT_EQ(aviso.botones, QStringList{QStringLiteral("Cerrar")});
        }
        ASSERT_NE(guardado(7), nullptr);
        EXPECT_EQ(huellasGuardadas(guardado(7)), 2);
        EXPECT_EQ(codigosVisibles(), (QList<int32_t>{7, 8}));
        EXPECT_EQ(celda(7, EmpleadosTableModel::kHuellas), QStringLiteral("2"));
        // The count of 8 drops to 0 only where it was marked: the failure on 7 does not stop the
        // deletion for the others.
        EXPECT_EQ(celda(8, EmpleadosTableModel::kHuellas),
                  caso.marcados.contains(8) ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(codigosMarcados(), caso.marcados);
        if (caso.lineas.isEmpty()) {
            EXPECT_TRUE(HiloFondo::esperarTodos(std::chrono::seconds(10)));
        } else {
            ASSERT_TRUE(esperarLineas(static_cast<size_t>(caso.lineas.size())));
        }
        EXPECT_EQ(lineasRecibidas(), caso.lineas);
        EXPECT_EQ(fin.veces, 0);
    }
}

TEST_F(TablaEmpleados, ElAvisoDeIdentificadorRegistradoTieneSusTextos) {
    abrir();
    // The answer is prepared first because the alert is modal and the call below returns after it
    // has been closed.
    dialogos.pulsarTexto(QStringLiteral("Aceptar"));
    pantalla->mostrarAlertaRutRegistrado();
    ASSERT_TRUE(dialogos.esperar());
    const auto& aviso = dialogos.vistos().last();
    EXPECT_EQ(aviso.titulo, QStringLiteral("Error de registro"));
    EXPECT_EQ(aviso.cabecera, QStringLiteral("El identificador ingresado ya se encuentra registrado"));
    EXPECT_EQ(aviso.contenido, QStringLiteral("Por favor ingrese un identificador diferente"));
    EXPECT_EQ(aviso.botones, QStringList{"Aceptar"});
}

// The loader of "ER" in the real window.
class AppSinConexion : public MainAppEspia {
public:
    // The empty body keeps the server connection screen from appearing while the window is used in
    // this test.
    void showConexionServidorOverview() override {}
};

// Uses a whole window instead of a screen alone, to check which widget is in the centre and what
// the history holds. It loads the table once with success and goes back, then makes the loading
// fail and expects the menu to remain.
TEST_F(TablaEmpleados, ElCargadorPoneLaTablaEnElCentroOMantieneLaPantallaAnteriorYSuHistorialSiNoPuedeLeer) {
    crear(7, QStringLiteral("Ana"), QStringLiteral("Pérez"));
    AppSinConexion ventana;
    ventana.start();
    // The entry is added by the caller before the screen is shown, here and for ER below, as the
    // loading functions are expected to find it there.
    ventana.getSecuenciaVistas().append(QStringLiteral("GE"));
    ventana.showGestionEmpleadosOverviewController();
    QWidget* menu = ventana.getPantallaCentral();
    ASSERT_NE(menu, nullptr);

    ventana.getSecuenciaVistas().append(QStringLiteral("ER"));
    ventana.showEmpleadosRegistradosOverviewController();
    // The cast gives null if another kind of screen is in the centre, so it checks the type as
    // well as the presence.
    auto* tablaEmpleados = qobject_cast<Controlador*>(ventana.getPantallaCentral());
    ASSERT_NE(tablaEmpleados, nullptr);
    EXPECT_EQ(tablaEmpleados->getEmpleados().size(), 1);
    QTest::mouseClick(tablaEmpleados->findChild<QPushButton*>(QStringLiteral("volver")), Qt::LeftButton);
    EXPECT_EQ(ventana.getSecuenciaVistas(), (QStringList{"L", "GE"}));
    // Keeps the menu now shown, which is the widget that must still be in the centre after the
    // failed loading.
    QWidget* menuDeNuevo = ventana.getPantallaCentral();
    EXPECT_NE(qobject_cast<Controlador*>(menuDeNuevo), tablaEmpleados);

    // The menu stays with its own history, and the user is told the table could not be read.
    instalacion->ejecutarSql("DROP TABLE empleado");
    // With the table dropped, reading the employees fails and a modal alert appears, so its answer
    // must be ready before the loader is called.
    dialogos.pulsar(QMessageBox::Close);
    ventana.getSecuenciaVistas().append(QStringLiteral("ER"));
    ventana.showEmpleadosRegistradosOverviewController();
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Error de lectura"));
    EXPECT_EQ(ventana.getPantallaCentral(), menuDeNuevo);
    // The ER added just before the call has been taken out again, so a later step back starts from
    // the menu actually on screen.
    EXPECT_EQ(ventana.getSecuenciaVistas(), (QStringList{"L", "GE"}));
}

}  // namespace
