// How the screens are drawn, in the state a person meets them: nothing cut off, check boxes
// where the cells' content is, headings styled alike, headers on their white band, and the focus
// never left on a locked field.
#include "AsistentePrueba.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTableView>

#include "ConexionServidorOverviewController.h"
#include "configuracion/EstadoAutomaticoTableModel.h"
#include "gestionusuarios/EmpleadosRegistradosOverviewController.h"
#include "gestionusuarios/EmpleadosTableModel.h"
#include "util/EstiloCampo.h"

namespace {

// The smallest rectangle of `zona` that holds every pixel in which the two pictures differ.
QRect diferencia(const QImage& a, const QImage& b, const QRect& zona) {
    QRect r;
    for (int y = zona.top(); y <= zona.bottom(); ++y) {
        for (int x = zona.left(); x <= zona.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

class Acabado : public AsistentePrueba {
protected:
    // The field's prompt is shown whole, in a readable size: it fits the text area of the line
    // edit, its width less the frame and the text margin of each side.
    static void indicacionEntera(const QLineEdit* campo) {
        const int marco = campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, campo);
        const int area = campo->width() - 2 * (marco + 2);
        EXPECT_LE(campo->fontMetrics().horizontalAdvance(campo->placeholderText()), area)
            << campo->placeholderText().toStdString();
        EXPECT_GE(campo->font().pixelSize(), 9) << "a readable size";
    }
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
        indicacionEntera(campo);
        ultimo = campo;
    }
    const int finFiltros = ultimo->mapTo(p, QPoint(ultimo->width(), 0)).x();
    const int finTabla = tabla->mapTo(p, QPoint(tabla->width(), 0)).x();
    EXPECT_EQ(finFiltros, finTabla);
}

// The saved-records browser shows its filter prompts whole too, in the widths its columns give
// the fields in the window.
TEST_F(Acabado, LosFiltrosDeLosRegistrosGuardadosMuestranSuTextoEntero) {
    abrirApp({"L", "M", "RA", "RG"});
    app->showRegistrosGuardados();
    auto* tabla = control<QTableView>("registrosTable");
    ASSERT_NE(tabla, nullptr);
    const char* const nombres[] = {"filtroCodigo",   "filtroRut",   "filtroNombre",
                                   "filtroApellido", "filtroFecha", "filtroTipo"};
    QList<QLineEdit*> campos;
    for (const char* nombre : nombres) campos.append(control<QLineEdit>(nombre));
    ASSERT_FALSE(campos.contains(nullptr));
    // Once the window has laid the screen out, each field is as wide as its column.
    QHeaderView* cabecera = tabla->horizontalHeader();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int c = 0; c < campos.size(); ++c) {
                if (campos.at(c)->width() != cabecera->sectionSize(c)) return false;
            }
            return tabla->viewport()->width() == cabecera->length();
        },
        5000))
        << "los filtros no siguen a las columnas";
    for (const QLineEdit* campo : std::as_const(campos)) {
        SCOPED_TRACE(campo->objectName().toStdString());
        indicacionEntera(campo);
    }
}

// The running header is drawn on the same white band as the start-up header, not on the
// window's grey.
TEST_F(Acabado, LaCabeceraEnMarchaTieneElFondoBlancoDeLaDeArranque) {
    abrirApp({"L"});
    const QPoint libre(2, 2);
    // As the window draws it: a widget's own picture would be filled with its palette.
    const auto fondo = [&](QWidget* cabecera) {
        QWidget* ventana = app->getPrimaryStage();
        return ventana->grab(QRect(cabecera->mapTo(ventana, libre), QSize(1, 1))).toImage().pixelColor(0, 0);
    };
    QWidget* arranque = app->getPantallaSuperior();
    ASSERT_NE(arranque, nullptr);
    EXPECT_EQ(fondo(arranque), QColor(Qt::white));

    app->showPrincipalOverview();
    QWidget* cabecera = app->getPantallaSuperior();
    ASSERT_NE(cabecera, nullptr);
    ASSERT_NE(cabecera, arranque);
    ASSERT_EQ(cabecera->childAt(libre), nullptr) << "nothing covers the header's own background there";
    EXPECT_EQ(fondo(cabecera), QColor(Qt::white)) << fondo(cabecera).name().toStdString();
}

// In every column the sort arrow is drawn clear of the heading's text, in either order, and no
// heading is cut: the sorted heading is drawn as the unsorted one, whole inside its section.
TEST_F(Acabado, LaFlechaDeOrdenNoTocaNiCortaNingunTitulo) {
    abrirApp({"L", "M", "GE", "ER"});
    app->showEmpleadosRegistradosOverviewController();
    auto* p = pantalla<EmpleadosRegistradosOverviewController>();
    ASSERT_NE(p, nullptr);
    QTableView* tabla = p->getTabla();
    QHeaderView* cabecera = tabla->horizontalHeader();
    const auto dibujo = [&] { return cabecera->viewport()->grab().toImage(); };
    // The headings drawn in another colour show where their text is.
    const auto conTinta = [&](const QColor& tinta) {
        QPalette paleta = cabecera->palette();
        paleta.setColor(QPalette::ButtonText, tinta);
        cabecera->setPalette(paleta);
        return dibujo();
    };
    const QPalette original = cabecera->palette();
    const QImage negra = conTinta(Qt::black);
    const QImage roja = conTinta(Qt::red);
    cabecera->setPalette(original);
    const QImage sinOrden = dibujo();
    const int margen = cabecera->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, cabecera);

    for (int columna = EmpleadosTableModel::kCodigo; columna < EmpleadosTableModel::kColumnas; ++columna) {
        const QString titulo = tabla->model()->headerData(columna, Qt::Horizontal).toString();
        SCOPED_TRACE(titulo.toStdString());
        const QRect seccion(cabecera->sectionViewportPosition(columna), 0, cabecera->sectionSize(columna),
                            cabecera->height());
        const QRect texto = diferencia(negra, roja, seccion);
        ASSERT_FALSE(texto.isEmpty());
        EXPECT_LE(cabecera->fontMetrics().horizontalAdvance(titulo), seccion.width() - 2 * margen)
            << "the heading fits its section";
        EXPECT_TRUE(seccion.adjusted(0, 1, 0, -1).contains(texto)) << "the heading is not clipped";
        for (const Qt::SortOrder orden : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            tabla->sortByColumn(columna, orden);
            const QRect flecha = diferencia(sinOrden, dibujo(), seccion);
            ASSERT_FALSE(flecha.isEmpty()) << "orden " << int(orden) << ": an arrow is drawn";
            EXPECT_FALSE(flecha.adjusted(-1, -1, 1, 1).intersects(texto))
                << "orden " << int(orden) << ": arrow " << flecha.x() << "," << flecha.y() << " "
                << flecha.width() << "x" << flecha.height() << ", text " << texto.x() << "," << texto.y()
                << " " << texto.width() << "x" << texto.height();
        }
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
