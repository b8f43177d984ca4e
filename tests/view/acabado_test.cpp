// How the screens are drawn, in the state a person meets them: nothing cut off, check boxes
// where the cells' content is, headings styled alike, headers on their white band, and the focus
// never left on a locked field.
#include "AsistentePrueba.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>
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

// The filter prompts are shown whole, each field stands over its own column and none reaches
// over the scroll bar, which a few rows do not need.
TEST_F(Acabado, LosFiltrosDeLaTablaDeEmpleadosMuestranSuTextoEnteroSobreSuColumna) {
    for (int32_t codigo : {3, 12, 30}) instalacion->insertarEmpleado(codigo);
    abrirApp({"L", "M", "GE", "ER"});
    app->showEmpleadosRegistradosOverviewController();
    auto* p = pantalla<EmpleadosRegistradosOverviewController>();
    ASSERT_NE(p, nullptr);
    QTableView* tabla = p->getTabla();
    QHeaderView* cabecera = tabla->horizontalHeader();
    QScrollBar* barra = tabla->verticalScrollBar();
    const auto x = [&](const QWidget* w, int local) { return w->mapTo(p, QPoint(local, 0)).x(); };
    QList<QLineEdit*> campos;
    for (const char* nombre :
         {"filtroCodigo", "filtroRut", "filtroNombre", "filtroApellido", "filtroHuellas"})
        campos.append(control<QLineEdit>(nombre));
    ASSERT_FALSE(campos.contains(nullptr));
    const auto columna = [](int i) { return EmpleadosTableModel::kCodigo + i; };
    const auto alineados = [&] {
        for (int i = 0; i < campos.size(); ++i) {
            if (x(campos.at(i), 0) !=
                    x(cabecera->viewport(), cabecera->sectionViewportPosition(columna(i))) ||
                campos.at(i)->width() != cabecera->sectionSize(columna(i)))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(alineados, 5000)) << "los filtros no están sobre sus columnas";
    for (int i = 0; i < campos.size(); ++i) {
        SCOPED_TRACE(campos.at(i)->objectName().toStdString());
        indicacionEntera(campos.at(i));
    }
    EXPECT_EQ(cabecera->sectionSize(EmpleadosTableModel::kHuellas), 75);
    tabla->doItemsLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(barra->maximum(), 0);
    EXPECT_FALSE(barra->isVisible()) << "tres filas no necesitan barra de desplazamiento";

    // More rows than the table shows: the scroll bar comes beside the last field, not under it,
    // and the columns keep their widths.
    for (int32_t codigo = 100; codigo < 140; ++codigo) instalacion->insertarEmpleado(codigo);
    p->inicializarTablaEmpleados();
    ASSERT_TRUE(QTest::qWaitFor([&] { return barra->isVisible(); }, 5000)) << "no apareció la barra";
    EXPECT_TRUE(alineados());
    EXPECT_LE(x(campos.last(), campos.last()->width()), x(barra, 0));
    EXPECT_EQ(cabecera->sectionSize(EmpleadosTableModel::kHuellas), 75);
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

// The employee table and the saved-records browser draw the sort arrow alike: above the
// heading, clear of its text, in every column and either order, and no heading is cut: the
// sorted heading is drawn as the unsorted one, whole inside its section.
TEST_F(Acabado, LaFlechaDeOrdenVaSobreElTituloSinTocarloNiCortarloEnAmbasTablas) {
    const struct {
        const char* codigo;
        void (MainApp::*cargador)();
        const char* tabla;
        int primera;  // the first sortable column
    } casos[] = {
        {"ER", &MainApp::showEmpleadosRegistradosOverviewController, "empleadoTable",
         EmpleadosTableModel::kCodigo},
        {"RG", &MainApp::showRegistrosGuardados, "registrosTable", 0},
    };
    abrirApp({"L", "M"});
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.codigo);
        app->setSecuenciaVistas({"L", "M", QString::fromLatin1(caso.codigo)});
        (app.get()->*caso.cargador)();
        auto* tabla = control<QTableView>(caso.tabla);
        ASSERT_NE(tabla, nullptr);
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

        for (int columna = caso.primera; columna < tabla->model()->columnCount(); ++columna) {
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
                EXPECT_LT(flecha.bottom(), texto.top())
                    << "orden " << int(orden) << ": the arrow is above the heading";
            }
        }
    }
}

// On step 1 the right edges of the code field, the password-use box and the fields below it
// line up, on both roads into the wizard.
TEST_F(Acabado, ElPaso1AlineaElBordeDerechoDeSusCampos) {
    const struct {
        const char* codigo;
        void (MainApp::*cargador)();
    } casos[] = {
        {"NE_ER", static_cast<void (MainApp::*)()>(&MainApp::showNuevoEmpleadoEROverviewController)},
        {"NE_GE", static_cast<void (MainApp::*)()>(&MainApp::showNuevoEmpleadoGEOverviewController)},
    };
    abrirApp({"L", "M"});
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.codigo);
        app->setSecuenciaVistas({"L", "M", QString::fromLatin1(caso.codigo)});
        (app.get()->*caso.cargador)();
        QWidget* p = app->getPantallaCentral();
        ASSERT_NE(p, nullptr);
        auto* uso = control<QComboBox>("usoClave");
        ASSERT_NE(uso, nullptr);
        EXPECT_EQ(uso->width(), 180);
        const auto derecha = [p](const QWidget* w) { return w->mapTo(p, QPoint(w->width(), 0)).x(); };
        for (const char* nombre : {"codEmpleado", "contrasenia", "contrasenia2", "huellas"}) {
            auto* campo = control<QLineEdit>(nombre);
            ASSERT_NE(campo, nullptr);
            EXPECT_EQ(derecha(campo), derecha(uso)) << nombre;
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
