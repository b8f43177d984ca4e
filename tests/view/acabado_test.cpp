// How the screens are drawn, in the state a person meets them: nothing cut off, check boxes
// where the cells' content is, headings styled alike, and the focus never left on a locked field.
#include "AsistentePrueba.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>

#include "ConexionServidorOverviewController.h"
#include "configuracion/EstadoAutomaticoTableModel.h"
#include "gestionusuarios/EmpleadosRegistradosOverviewController.h"
#include "gestionusuarios/EmpleadosTableModel.h"
#include "util/EstiloCampo.h"

namespace {

class Acabado : public AsistentePrueba {
protected:
    template <class T>
    T* control(const char* nombre) {
        T* w = app->getPantallaCentral()->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    template <class T>
    T* pantalla() {
        auto* p = qobject_cast<T*>(app->getPantallaCentral());
        EXPECT_NE(p, nullptr);
        return p;
    }
};

// Sizes follow the pixel convention, as the start-up header's 18 does.
TEST_F(Acabado, LaLineaDeEstadoDelArranqueMide18Pixeles) {
    ConexionServidorOverviewController::Colaboradores c;
    c.fs = fs.get();
    ConexionServidorOverviewController conexion(std::move(c));
    auto* mensaje = conexion.findChild<QLabel*>(QStringLiteral("mensaje"));
    ASSERT_NE(mensaje, nullptr);
    mensaje->ensurePolished();
    EXPECT_EQ(mensaje->font().pixelSize(), 18);
}

// The heading of the extra-fingerprint screen looks like those of the wizard's two steps.
TEST_F(Acabado, ElTituloDelRegistroDeHuellasEsComoElDeLosPasos) {
    abrirApp({"L", "M", "GE", "NE_GE"});
    app->showNuevoEmpleadoGEOverviewController();
    auto* paso = control<QLabel>("titulo");
    ASSERT_NE(paso, nullptr);
    paso->ensurePolished();
    const QFont fuentePaso = paso->font();

    app->setSecuenciaVistas({"L", "M", "GE", "ER", "RH"});
    app->showRegistrarHuellasOverviewController(instalacion->insertarEmpleado(41));
    auto* titulo = control<QLabel>("titulo");
    ASSERT_NE(titulo, nullptr);
    EXPECT_EQ(titulo->text(), QStringLiteral("Registro de huellas"));
    titulo->ensurePolished();
    EXPECT_EQ(titulo->font().pixelSize(), fuentePaso.pixelSize());
    EXPECT_EQ(titulo->font().bold(), fuentePaso.bold());
    EXPECT_TRUE(titulo->font().bold());
}

// The "Activar" check box sits in the middle of its cell, as every other cell's content does:
// a click there checks it, a click at the cell's left edge does not.
TEST_F(Acabado, LaCasillaActivarEstaEnElCentroDeSuCelda) {
    abrirApp({"L", "M", "CO", "EA"});
    app->showEstadoAutomatico();
    for (const char* nombre : {"entradaTable", "salidaTable"}) {
        SCOPED_TRACE(nombre);
        auto* tabla = control<QTableView>(nombre);
        ASSERT_NE(tabla, nullptr);
        const QModelIndex celda = tabla->model()->index(0, EstadoAutomaticoTableModel::ColActivar);
        const auto marcada = [&] { return celda.data(Qt::CheckStateRole).toInt() == Qt::Checked; };
        const bool antes = marcada();
        const QRect r = tabla->visualRect(celda);
        QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
        EXPECT_EQ(marcada(), antes) << "a click beside the check box changes nothing";
        QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_NE(marcada(), antes) << "the check box is in the middle of the cell";
    }
}

// The filter prompts are shown whole, and the row of filters ends with the table.
TEST_F(Acabado, LosFiltrosDeLaTablaDeEmpleadosMuestranSuTextoEntero) {
    abrirApp({"L", "M", "GE", "ER"});
    app->showEmpleadosRegistradosOverviewController();
    auto* p = pantalla<EmpleadosRegistradosOverviewController>();
    ASSERT_NE(p, nullptr);
    QTableView* tabla = p->getTabla();
    QLineEdit* ultimo = nullptr;
    for (const char* nombre :
         {"filtroCodigo", "filtroRut", "filtroNombre", "filtroApellido", "filtroHuellas"}) {
        SCOPED_TRACE(nombre);
        auto* campo = control<QLineEdit>(nombre);
        ASSERT_NE(campo, nullptr);
        // The text area of a line edit: its width less the frame and the text margin of each side.
        const int marco = campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, campo);
        const int area = campo->width() - 2 * (marco + 2);
        EXPECT_LE(campo->fontMetrics().horizontalAdvance(campo->placeholderText()), area)
            << campo->placeholderText().toStdString();
        EXPECT_GE(campo->font().pixelSize(), 9) << "a readable size";
        ultimo = campo;
    }
    const int finFiltros = ultimo->mapTo(p, QPoint(ultimo->width(), 0)).x();
    const int finTabla = tabla->mapTo(p, QPoint(tabla->width(), 0)).x();
    EXPECT_EQ(finFiltros, finTabla);
}

// Sorting by a narrow column does not cut its heading: the heading is drawn as when unsorted,
// the sort indicator above it.
TEST_F(Acabado, OrdenarNoCortaElTituloDeUnaColumnaAngosta) {
    abrirApp({"L", "M", "GE", "ER"});
    app->showEmpleadosRegistradosOverviewController();
    auto* p = pantalla<EmpleadosRegistradosOverviewController>();
    ASSERT_NE(p, nullptr);
    QTableView* tabla = p->getTabla();
    QHeaderView* cabecera = tabla->horizontalHeader();
    const int columna = EmpleadosTableModel::kHuellas;
    const auto titulo = [&] {
        const QRect seccion(cabecera->sectionViewportPosition(columna), 0, cabecera->sectionSize(columna),
                            cabecera->height());
        // Below the band where the indicator is drawn.
        const QRect texto = seccion.adjusted(0, cabecera->height() / 3, 0, 0);
        return cabecera->viewport()->grab(texto).toImage();
    };
    const QImage sinOrden = titulo();
    for (const Qt::SortOrder orden : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        tabla->sortByColumn(columna, orden);
        QCoreApplication::processEvents();
        EXPECT_EQ(titulo(), sinOrden) << "orden " << int(orden);
    }
}

// After an identity number that locks the form, the focus is not left on the locked names:
// it goes to the identification type, with the identity field's mark in view.
TEST_F(Acabado, TrasUnIdentificadorInvalidoElFocoNoQuedaEnUnCampoBloqueado) {
    abrirApp({"L", "M", "GE", "NE_GE", "RE_GE"});
    auto e = std::make_shared<Empleado>();
    e->setCodigo(5);
    app->showRegistrarEmpleadoGEOverviewController(e, {});
    auto* rut = control<QLineEdit>("rut");
    ASSERT_NE(rut, nullptr);
    enfocar(rut);
    QTest::keyClicks(rut, QStringLiteral("12345-6"));
    QTest::keyClick(rut, Qt::Key_Tab);
    auto* tipo = control<QComboBox>("tipoIdentificacion");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tipo->hasFocus(); }, 2000))
        << "foco en "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    EXPECT_FALSE(control<QLineEdit>("nombres")->hasFocus());
    EXPECT_EQ(rut->styleSheet(), EstiloCampo::error());
}

}  // namespace
