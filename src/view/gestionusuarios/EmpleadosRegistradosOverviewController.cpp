/*
 * Runs the employee table: filtering, checking, editing, deleting employees or their fingerprints,
 * and moving on to other views. The rows live in the source model and a proxy filters and sorts
 * them, while the list of checked employees and the selected one, both holding the model's own
 * objects, decide which buttons are enabled; code that changes the checks has to refresh the
 * buttons and the check column afterwards. An action on an employee asks the database whether it
 * still exists before it writes on the GUI thread, and after a successful write a background
 * thread informs the server.
 */
#include "EmpleadosRegistradosOverviewController.h"

#include "ClienteConexion.h"
#include "DialogoInformacionPersonal.h"
#include "EmpleadosTableModel.h"
#include "HiloFondo.h"
#include "MainApp.h"
#include "bean/EliminacionPendiente.h"
#include "bean/Empleado.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigital.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemData.h"
#include "bean/SystemDataDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_EmpleadosRegistradosOverview.h"
#include "util/Alertas.h"
#include "util/CabeceraOrdenable.h"
#include "util/Consola.h"
#include "util/Estilo.h"
#include "util/FormulariosUtil.h"
#include "util/Reloj.h"
#include "util/TextoUtil.h"
#include "util/VariablesSesion.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSet>
#include <QTableView>

#include <exception>

namespace {

// The 24 wide check-all button stands centred in the 28 wide column, with 2 free on each side.
constexpr int kAnchoCheck = 28;
constexpr int kAnchoBotonCheck = 24;
constexpr int kTamanoGlifo = 16;
// A name or surname of 40 characters is accepted, one of 41 refused.
constexpr int kLargoNombres = 40;
// The refusal texts in validarEdicion() spell out 4 and 8, so they have to change together with
// these limits.
constexpr int kClaveMinima = 4;
constexpr int kClaveMaxima = 8;
// Widths of the code, identifier, names, surnames and count columns.
constexpr int kAnchos[] = {100, 110, 135, 135, 75};

const QString kTituloInformacion = QStringLiteral("Error de información");
const QString kTituloRegistro = QStringLiteral("Error de registro");
const QString kTituloEliminacion = QStringLiteral("Confirmar eliminación");

// A missing password and an empty one count the same.
bool sinClave(const Empleado& e) { return e.getClaveRegistro().value_or(QString()).isEmpty(); }

// One write that deletes `filas` and keeps the deletion for the server until it takes it.
QList<PersistenceExecutor::Escritura> borradoYEliminacion(const QList<std::shared_ptr<Entidad>>& filas,
                                                          int32_t codigo, bool soloHuellas) {
    // The writes keep the order of filas, and the note for the server comes last. Two fingerprints
    // give two deletes and one save; an empty list gives the save alone.
    QList<PersistenceExecutor::Escritura> escrituras;
    for (const auto& fila : filas) escrituras.append({QStringLiteral("delete"), fila});
    escrituras.append({QStringLiteral("save"), std::make_shared<EliminacionPendiente>(codigo, soloHuellas)});
    return escrituras;
}

bool confirmar(const QString& titulo, const QString& texto, QWidget* padre) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Confirmacion;
    a.titulo = titulo;
    a.contenido = texto;
    a.estandar = QMessageBox::Yes | QMessageBox::No;
    // Any answer other than Yes counts as a refusal.
    return Alertas::mostrar(a, padre).es(QMessageBox::Yes);
}

void mostrarError(const QString& titulo, const QString& texto, QMessageBox::StandardButton boton, QWidget* padre) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = titulo;
    a.contenido = texto;
    a.estandar = boton;
    Alertas::mostrar(a, padre);
}

// The session's server clock in whole seconds; the computer's clock before the first
// handshake or offline start has set it.
int64_t selloServidor() {
    const std::optional<QDateTime> servidor = VariablesSesion::getInstance().getFechaHoraServidor();
    const QDateTime momento = servidor ? *servidor : Reloj::ahora();
    // The division drops the milliseconds: 1700000000999 becomes 1700000000.
    return momento.toMSecsSinceEpoch() / 1000;
}

}  // namespace

EmpleadosRegistradosOverviewController::EmpleadosRegistradosOverviewController(QWidget* parent)
    : EmpleadosRegistradosOverviewController(Colaboradores{}, parent) {}

EmpleadosRegistradosOverviewController::EmpleadosRegistradosOverviewController(Colaboradores c, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::EmpleadosRegistradosOverview>()),
      empleadoDAO(c.empleadoDAO ? c.empleadoDAO : std::make_shared<EmpleadoDAO>()),
      huellaDigitalDAO(c.huellaDigitalDAO ? c.huellaDigitalDAO : std::make_shared<HuellaDigitalDAO>()),
      registroAsistenciaLocalDAO(c.registroAsistenciaLocalDAO ? c.registroAsistenciaLocalDAO
                                                              : std::make_shared<RegistroAsistenciaLocalDAO>()),
      systemDataDAO(c.systemDataDAO ? c.systemDataDAO : std::make_shared<SystemDataDAO>()),
      clienteConexion(c.clienteConexion ? c.clienteConexion : std::make_shared<ClienteConexion>()) {
    // The order of the steps matters: ajustarFiltros() and the load read filtros,
    // configurarTabla() needs the proxy to exist, and the first load comes last because it uses
    // the table, the model and the filters together.
    ui->setupUi(this);
    // Same order as kAnchos and as the texts of the proxy: index 0 is the code, 4 the fingerprint
    // count. Widths and filters are matched by index, so a new column has to be added at the same
    // place in each.
    filtros = {ui->filtroCodigo, ui->filtroRut, ui->filtroNombre, ui->filtroApellido, ui->filtroHuellas};

    modelo = new EmpleadosTableModel(this);
    // The model reports a changed check here, and alMarcar() brings the list and the buttons in
    // line with it.
    modelo->setAlMarcar([this](const std::shared_ptr<Empleado>& e, bool marcado) { alMarcar(e, marcado); });
    vistaFiltrada = new FiltroEmpleadosProxy(this);
    vistaFiltrada->setSourceModel(modelo);
    configurarTabla();
    ajustarFiltros();

    connect(ui->checkButton, &QPushButton::clicked, this, &EmpleadosRegistradosOverviewController::handleCheck);
    connect(ui->nuevoEmpleado, &QPushButton::clicked, this,
            &EmpleadosRegistradosOverviewController::handleNuevoEmpleado);
    connect(ui->registrarHuellas, &QPushButton::clicked, this,
            &EmpleadosRegistradosOverviewController::handleRegistrarHuellas);
    connect(ui->editarInformacion, &QPushButton::clicked, this,
            &EmpleadosRegistradosOverviewController::handleEditarInformacion);
    connect(ui->eliminarHuellas, &QPushButton::clicked, this,
            &EmpleadosRegistradosOverviewController::handleEliminarHuellas);
    connect(ui->eliminarEmpleado, &QPushButton::clicked, this,
            &EmpleadosRegistradosOverviewController::handleEliminarEmpleado);
    connect(ui->volver, &QPushButton::clicked, this, &EmpleadosRegistradosOverviewController::handleVolver);
    for (QLineEdit* campo : std::as_const(filtros)) {
        connect(campo, &QLineEdit::textChanged, this, [this, campo] { alCambiarFiltro(campo); });
    }

    // The screen's own initialisation: a failure here means the screen cannot be loaded.
    inicializarTablaEmpleados();
}

EmpleadosRegistradosOverviewController::~EmpleadosRegistradosOverviewController() {
    // The table and its models outlive this part of the object: none of them may call back.
    QHeaderView* cabecera = ui->empleadoTable->horizontalHeader();
    cabecera->removeEventFilter(this);
    ui->empleadoTable->viewport()->removeEventFilter(this);
    disconnect(cabecera, nullptr, this, nullptr);
    disconnect(vistaFiltrada, nullptr, this, nullptr);
    modelo->setAlMarcar({});
}

const EmpleadosRegistradosOverviewController::ListaEmpleados& EmpleadosRegistradosOverviewController::getEmpleados()
    const {
    return modelo->getEmpleados();
}

QTableView* EmpleadosRegistradosOverviewController::getTabla() const { return ui->empleadoTable; }

const QString& EmpleadosRegistradosOverviewController::glifoSinMarcar() {
    // A private-use character that needs the icon font configurarTabla() sets on the button;
    // another font may have no sign for it.
    static const QString g(QChar(0xF096));  // square-o
    return g;
}

const QString& EmpleadosRegistradosOverviewController::glifoMarcado() {
    static const QString g(QChar(0xF046));  // check-square-o
    return g;
}

// ---- Table ----

void EmpleadosRegistradosOverviewController::ajustarFiltros() {
    // Each field stands over its own column: the row starts after the table's frame and the
    // check column, and no field reaches over the scroll bar.
    ui->margenCheck->changeSize(ui->empleadoTable->frameWidth() + kAnchoCheck, 0, QSizePolicy::Fixed,
                                QSizePolicy::Minimum);
    // filtros.at(i) relies on there being as many fields as widths.
    for (int i = 0; i < int(std::size(kAnchos)); ++i) filtros.at(i)->setFixedWidth(kAnchos[i]);
    // A changed spacer takes effect only once its layout is invalidated.
    ui->filtros->invalidate();
    // Each prompt is shown whole.
    Estilo::ajustarFuenteAIndicaciones(filtros, font());
}

void EmpleadosRegistradosOverviewController::configurarTabla() {
    QTableView* tabla = ui->empleadoTable;
    tabla->setModel(vistaFiltrada);
    tabla->setItemDelegateForColumn(EmpleadosTableModel::kCheck, new CasillaDelegate(tabla));

    // The sort indicator must not cut the headings of the narrow columns.
    tabla->setHorizontalHeader(new CabeceraOrdenable(tabla));
    // The widths and resize modes below are kept by the header, so they have to be set on the new
    // one, after the replacement.
    QHeaderView* cabecera = tabla->horizontalHeader();
    // Fixed widths, no reordering by dragging.
    cabecera->setSectionsMovable(false);
    cabecera->setSectionResizeMode(QHeaderView::Fixed);
    cabecera->setStretchLastSection(false);
    cabecera->setHighlightSections(false);
    tabla->setColumnWidth(EmpleadosTableModel::kCheck, kAnchoCheck);
    // Adds up to 28 + 100 + 110 + 135 + 135 + 75 = 583, the width the table needs for its columns.
    int columnas = kAnchoCheck;
    for (int i = 0; i < int(std::size(kAnchos)); ++i) {
        // The data columns follow kCodigo one after another, so i = 2 is the names column, 135
        // wide.
        tabla->setColumnWidth(EmpleadosTableModel::kCodigo + i, kAnchos[i]);
        columnas += kAnchos[i];
    }
    // Room for the columns and, once the rows need it, the scroll bar beside them.
    tabla->setFixedWidth(columnas + 2 * tabla->frameWidth() + tabla->verticalScrollBar()->sizeHint().width());

    // Unsorted until the user picks a column; the check column never sorts.
    cabecera->setSortIndicator(-1, Qt::AscendingOrder);
    cabecera->setSortIndicatorShown(true);
    // Turning sorting on sorts at once by the header's current indicator; with no column set
    // there, the rows keep the source model's order.
    tabla->setSortingEnabled(true);
    // Remembers the last real sort column for the handler, which outlives this method; hence the
    // shared pointer.
    auto ordenPrevio = std::make_shared<std::pair<int, Qt::SortOrder>>(-1, Qt::AscendingOrder);
    // The header has already moved the indicator when this runs, so a press on the check heading
    // is undone: sorted by surnames, the indicator goes back to surnames. Setting it emits the
    // signal again, now with the earlier column, which takes the other branch and ends there.
    connect(cabecera, &QHeaderView::sortIndicatorChanged, this, [cabecera, ordenPrevio](int seccion, Qt::SortOrder o) {
        if (seccion == EmpleadosTableModel::kCheck) {
            cabecera->setSortIndicator(ordenPrevio->first, ordenPrevio->second);
        } else {
            *ordenPrevio = {seccion, o};
        }
    });

    // The check-all button is the header of the check column.
    ui->checkButton->setParent(cabecera);
    ui->checkButton->setFont(Estilo::fuenteIconos(kTamanoGlifo));
    ui->checkButton->setFocusPolicy(Qt::NoFocus);
    // setParent() hides a widget, so it has to be shown again.
    ui->checkButton->show();
    cabecera->installEventFilter(this);
    // The button is no real header section, so nothing moves it along; a change of the header's
    // geometry or of a section's width places it anew.
    connect(cabecera, &QHeaderView::geometriesChanged, this, &EmpleadosRegistradosOverviewController::colocarBotonCheck);
    connect(cabecera, &QHeaderView::sectionResized, this, &EmpleadosRegistradosOverviewController::colocarBotonCheck);
    colocarBotonCheck();

    auto* placeholder = new QLabel(QStringLiteral("No se encontraron empleados guardados en la aplicación"),
                                   tabla->viewport());
    // eventFilter() and mostrarPlaceholder() find the label by this name.
    placeholder->setObjectName(QStringLiteral("placeholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    // The label covers the viewport; mouse events pass through it to the table.
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    tabla->viewport()->installEventFilter(this);
    // Filtering can empty or refill the view without a reload, so the proxy's row signals count as
    // well as its reset.
    for (auto senal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(vistaFiltrada, senal, this, &EmpleadosRegistradosOverviewController::mostrarPlaceholder);
    }
    connect(vistaFiltrada, &QAbstractItemModel::modelReset, this,
            &EmpleadosRegistradosOverviewController::mostrarPlaceholder);
    connect(vistaFiltrada, &QAbstractItemModel::layoutChanged, this,
            &EmpleadosRegistradosOverviewController::mostrarPlaceholder);
}

void EmpleadosRegistradosOverviewController::colocarBotonCheck() {
    QHeaderView* cabecera = ui->empleadoTable->horizontalHeader();
    // Start of the check column plus half of what the button leaves free: with 28 and 24 that is
    // 2. The viewport position follows horizontal scrolling.
    const int x = cabecera->sectionViewportPosition(EmpleadosTableModel::kCheck) +
                  (cabecera->sectionSize(EmpleadosTableModel::kCheck) - kAnchoBotonCheck) / 2;
    // Level with the headings, below the sort indicator's band.
    const int banda = CabeceraOrdenable::altoBandaIndicador();
    ui->checkButton->setGeometry(x, banda, kAnchoBotonCheck, cabecera->height() - banda);
}

bool EmpleadosRegistradosOverviewController::eventFilter(QObject* objeto, QEvent* evento) {
    // Resizing moves the header's button and stretches the empty-table text; in all cases the
    // event goes on to its widget.
    if (evento->type() == QEvent::Resize) {
        if (objeto == ui->empleadoTable->horizontalHeader()) {
            colocarBotonCheck();
        } else if (objeto == ui->empleadoTable->viewport()) {
            if (auto* placeholder = ui->empleadoTable->viewport()->findChild<QLabel*>(QStringLiteral("placeholder")))
                placeholder->setGeometry(ui->empleadoTable->viewport()->rect());
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void EmpleadosRegistradosOverviewController::mostrarPlaceholder() {
    QWidget* viewport = ui->empleadoTable->viewport();
    if (auto* placeholder = viewport->findChild<QLabel*>(QStringLiteral("placeholder"))) {
        placeholder->setGeometry(viewport->rect());
        // Counts the rows of the proxy, so the text also appears when the filters hide every
        // employee.
        placeholder->setVisible(vistaFiltrada->rowCount() == 0);
    }
}

// Reloads the rows and keeps the user's choice. The read brings new objects, so checks and
// selection are carried over by id: the ids of the checked employees are gathered, the list
// emptied, and each new object with one of those ids is checked. With 7 and 9 checked and 9 gone
// from the database, only the new object of 7 is checked afterwards. Exceptions of the reads pass
// to the caller.
void EmpleadosRegistradosOverviewController::inicializarTablaEmpleados() {
    ui->checkButton->setText(glifoSinMarcar());
    // The next press of the check-all button checks everything, even if some checks survive the
    // reload.
    marcarTodos = true;

    // Read first: a failed read leaves the rows as they were.
    const QHash<int64_t, int64_t> cantidades = huellaDigitalDAO->obtenerMapIdEmpleadoCantHuellas();
    ListaEmpleados leidos = empleadoDAO->obtenerListaEmpleados();

    QSet<int64_t> marcados;
    for (const auto& e : std::as_const(empleadosSeleccionados)) {
        if (e && e->getIdEmpleado()) marcados.insert(*e->getIdEmpleado());
    }
    empleadosSeleccionados.clear();
    const std::optional<int64_t> idSeleccionado =
        empleadoSeleccionado ? empleadoSeleccionado->getIdEmpleado() : std::nullopt;
    for (const auto& e : std::as_const(leidos)) {
        const std::optional<int64_t> id = e->getIdEmpleado();
        // An employee missing from the counts is shown with 0.
        e->setCantidadHuellas(id ? cantidades.value(*id, 0) : 0);
        const bool marcado = id && marcados.contains(*id);
        e->setSeleccionado(marcado);
        // The list must hold the very objects of the model, because contains() and removeAll()
        // compare pointers.
        if (marcado) empleadosSeleccionados.append(e);
        // The selected employee stays the same one, now as the object of its new row.
        if (id && idSeleccionado == id) empleadoSeleccionado = e;
    }
    modelo->setEmpleados(std::move(leidos));

    // A reload keeps filtering by what the fields say.
    bool todosVacios = true;
    for (QLineEdit* campo : std::as_const(filtros)) todosVacios = todosVacios && TextoUtil::recortar(campo->text()).isEmpty();
    aplicarFiltros(todosVacios);
    mostrarPlaceholder();
}

void EmpleadosRegistradosOverviewController::aplicarFiltros(bool aceptarTodo) {
    FiltroEmpleadosProxy::Textos textos;
    for (int i = 0; i < int(textos.size()); ++i) textos[i] = filtros.at(i)->text();
    vistaFiltrada->setFiltros(textos, aceptarTodo);
}

void EmpleadosRegistradosOverviewController::alCambiarFiltro(QLineEdit* campo) {
    // Any change of a filter clears every check first.
    handleLimpiarEmpleado();
    // Done before the new filter takes effect, so a check made under the old one does not stay on
    // a row that is now hidden.
    limpiarMarcas();
    actualizarBotones();
    refrescarColumnaCheck();

    bool todosVacios = campo->text().isEmpty();
    for (QLineEdit* f : std::as_const(filtros)) todosVacios = todosVacios && TextoUtil::recortar(f->text()).isEmpty();
    aplicarFiltros(todosVacios);
}

// Code here changes the checks on the employee objects directly, past the model; this call makes
// the table show it.
void EmpleadosRegistradosOverviewController::refrescarColumnaCheck() { modelo->refrescarMarcas(); }

// ---- Checks, selection and buttons ----

void EmpleadosRegistradosOverviewController::alMarcar(const std::shared_ptr<Empleado>& e, bool marcado) {
    if (marcado) {
        // A second entry for the same employee would make the count 2 and switch off the buttons
        // for one employee.
        if (!empleadosSeleccionados.contains(e)) empleadosSeleccionados.append(e);
        seleccionarEmpleado(e);
    } else {
        empleadosSeleccionados.removeAll(e);
        actualizarBotonesDesmarcado();
    }
}

// Clears the checks of every row, hidden ones included. Buttons and table are left to the caller,
// which has to call actualizarBotones() and refrescarColumnaCheck() next.
void EmpleadosRegistradosOverviewController::limpiarMarcas() {
    ui->checkButton->setText(glifoSinMarcar());
    marcarTodos = true;
    empleadosSeleccionados.clear();
    empleadoSeleccionado.reset();
    for (const auto& e : modelo->getEmpleados()) e->setSeleccionado(false);
}

void EmpleadosRegistradosOverviewController::handleCheck() {
    // marcarTodos says what the press will do and changes together with the glyph; limpiarMarcas()
    // sets both back.
    if (marcarTodos) {
        ui->checkButton->setText(glifoMarcado());
        marcarTodos = false;
        // Rows hidden by the filters are checked too.
        empleadosSeleccionados = modelo->getEmpleados();
        for (const auto& e : std::as_const(empleadosSeleccionados)) e->setSeleccionado(true);
    } else {
        limpiarMarcas();
    }
    actualizarBotones();
    refrescarColumnaCheck();
}

// Switches the four buttons that need at least one checked employee.
void EmpleadosRegistradosOverviewController::activarBotonesSeleccionEmpleado(bool activar) {
    ui->registrarHuellas->setEnabled(activar);
    ui->editarInformacion->setEnabled(activar);
    ui->eliminarHuellas->setEnabled(activar);
    ui->eliminarEmpleado->setEnabled(activar);
}

// Enrolling and editing work on exactly one employee; the two delete buttons also take several and
// are left as they are.
void EmpleadosRegistradosOverviewController::activarBotonesUnEmpleado(bool activar) {
    ui->registrarHuellas->setEnabled(activar);
    ui->editarInformacion->setEnabled(activar);
}

// The employee checked last becomes the selected one. With the second check only the one-employee
// buttons go off; the delete buttons were switched on by the first.
void EmpleadosRegistradosOverviewController::seleccionarEmpleado(const std::shared_ptr<Empleado>& e) {
    empleadoSeleccionado = e;
    const qsizetype n = empleadosSeleccionados.size();
    if (n == 0) {
        activarBotonesSeleccionEmpleado(false);
    } else if (n == 1) {
        activarBotonesSeleccionEmpleado(true);
    } else {
        activarBotonesUnEmpleado(false);
    }
}

// Used where the count can jump, for example from 0 to all, so for several employees the delete
// buttons are switched on too. The order counts: the first call enables all four, the second takes
// back the two for one employee.
void EmpleadosRegistradosOverviewController::actualizarBotones() {
    const qsizetype n = empleadosSeleccionados.size();
    if (n == 0) {
        activarBotonesSeleccionEmpleado(false);
        empleadoSeleccionado.reset();
    } else if (n == 1) {
        activarBotonesSeleccionEmpleado(true);
        empleadoSeleccionado = empleadosSeleccionados.first();
    } else {
        activarBotonesSeleccionEmpleado(true);
        activarBotonesUnEmpleado(false);
    }
}

// Runs after one check was removed. Going from 2 to 1, the employee left becomes the selected one,
// whichever was checked last; from 3 to 2 the buttons stay as for several.
void EmpleadosRegistradosOverviewController::actualizarBotonesDesmarcado() {
    const qsizetype n = empleadosSeleccionados.size();
    if (n == 0) {
        activarBotonesSeleccionEmpleado(false);
        empleadoSeleccionado.reset();
    } else if (n == 1) {
        activarBotonesSeleccionEmpleado(true);
        empleadoSeleccionado = empleadosSeleccionados.first();
    } else {
        activarBotonesUnEmpleado(false);
    }
}

void EmpleadosRegistradosOverviewController::handleLimpiarEmpleado() {
    empleadoSeleccionado.reset();
    activarBotonesSeleccionEmpleado(false);
}

// ---- Existence checks and warnings ----

bool EmpleadosRegistradosOverviewController::existe(const std::shared_ptr<Empleado>& e) {
    if (!e) return false;
    // A fresh employee without id means no row; a failed read cannot vouch for it either.
    const std::shared_ptr<Empleado> guardado = empleadoDAO->obtenerEmpleadoPorCodigo(e->getCodigo());
    return guardado && guardado->getIdEmpleado().has_value();
}

// Stops at the first one missing; an empty list counts as complete, so the callers test for that
// before.
bool EmpleadosRegistradosOverviewController::existenTodos(const ListaEmpleados& empleados) {
    for (const auto& e : empleados) {
        if (!existe(e)) return false;
    }
    return true;
}

namespace {

// There is a single button, so the answer is not looked at; the caller reloads the table in any
// case.
void avisarEliminadoDesdeServidor(const QString& cabecera, QWidget* padre) {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Advertencia;
    a.titulo = kTituloInformacion;
    a.cabecera = cabecera;
    a.contenido = QStringLiteral("La lista de empleados debe actualizarse");
    a.botones = {Alertas::Boton{QStringLiteral("Actualizar"), QMessageBox::RejectRole, QStringLiteral("actualizar")}};
    Alertas::mostrar(a, padre);
}

}  // namespace

// Warns, then starts over with an unfiltered, unchecked and freshly read table.
void EmpleadosRegistradosOverviewController::mostrarAlertaModificacionDesdeServidor() {
    avisarEliminadoDesdeServidor(QStringLiteral("El empleado seleccionado fue eliminado desde el\n"
                                                "servidor mientras se realizaba esta operación."),
                                 this);
    // Clearing a filled field runs alCambiarFiltro(), which drops the checks. Fields already empty
    // emit nothing, so selection and list are reset below as well.
    for (QLineEdit* campo : std::as_const(filtros)) campo->clear();
    empleadoSeleccionado.reset();
    empleadosSeleccionados.clear();
    actualizarBotones();
    refrescarColumnaCheck();
    inicializarTablaEmpleados();
}

void EmpleadosRegistradosOverviewController::mostrarAlertaModificacionDesdeServidorList() {
    avisarEliminadoDesdeServidor(QStringLiteral("Al menos uno de los empleados seleccionados fue eliminado desde el\n"
                                                "servidor mientras se realizaba esta operación."),
                                 this);
    for (QLineEdit* campo : std::as_const(filtros)) campo->clear();
    empleadoSeleccionado.reset();
    // Emptied before the reload, which would otherwise check the employees that still exist again
    // by their ids.
    empleadosSeleccionados.clear();
    actualizarBotones();
    refrescarColumnaCheck();
    inicializarTablaEmpleados();
}

void EmpleadosRegistradosOverviewController::mostrarAlertaRutRegistrado() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = kTituloRegistro;
    a.cabecera = QStringLiteral("El identificador ingresado ya se encuentra registrado");
    a.contenido = QStringLiteral("Por favor ingrese un identificador diferente");
    a.botones = {Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, QStringLiteral("aceptar")}};
    Alertas::mostrar(a, this);
}

void EmpleadosRegistradosOverviewController::mostrarAlertaGuardadoFallido() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error de guardado");
    a.cabecera = QStringLiteral("Ha ocurrido un error al intentar guardar la información.");
    a.contenido = QStringLiteral("Por favor intente nuevamente");
    a.botones = {
        Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, QStringLiteral("aceptar")}};
    Alertas::mostrar(a, this);
}

void EmpleadosRegistradosOverviewController::mostrarAlertaRegistrosSinEnviar(
    const QList<QPair<std::shared_ptr<Empleado>, int>>& empleados) {
    // 1 gives "1 registro", 3 gives "3 registros".
    const auto registros = [](int n) {
        return n == 1 ? QStringLiteral("1 registro") : QStringLiteral("%1 registros").arg(n);
    };
    const QString despues =
        QStringLiteral("Se enviarán en la próxima sincronización; por favor intente nuevamente más tarde");
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Advertencia;
    a.titulo = QStringLiteral("Registros sin enviar");
    // One employee is named in the header. Several get a line each in the content, such as a name
    // with ": 3 registros", and the closing sentence follows. The list must not be empty; the
    // caller checks that.
    if (empleados.size() == 1) {
        const auto& [e, n] = empleados.first();
        // Names are joined with + rather than put through arg(), so a percent sign in one stays
        // plain text.
        a.cabecera = QStringLiteral("El empleado ") + e->getNombreCompleto() + QStringLiteral(" tiene ") +
                     registros(n) + QStringLiteral(" de asistencia que aún no ") +
                     (n == 1 ? QStringLiteral("se ha enviado") : QStringLiteral("se han enviado")) +
                     QStringLiteral(" al servidor.");
        a.contenido = QStringLiteral("El empleado no se eliminó, para no perder esos registros. ") + despues;
    } else {
        a.cabecera = QStringLiteral(
            "Algunos empleados seleccionados tienen registros de asistencia que aún no se han enviado al "
            "servidor:");
        for (const auto& [e, n] : empleados)
            a.contenido += e->getNombreCompleto() + QStringLiteral(": ") + registros(n) + u'\n';
        a.contenido +=
            QStringLiteral("Esos empleados no se eliminaron, para no perder sus registros. ") + despues;
    }
    a.botones = {
        Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, QStringLiteral("aceptar")}};
    Alertas::mostrar(a, this);
}

// ---- Background pushes ----

void EmpleadosRegistradosOverviewController::enviarEnSegundoPlano(
    const std::shared_ptr<Empleado>& e,
    std::function<void(ClienteConexion&, const std::shared_ptr<Empleado>&)> envio) {
    // The thread gets its own copy: the table's object stays the GUI thread's alone.
    auto copia = std::make_shared<Empleado>(*e);
    // The task holds the client and the copy, not this, so it may still run after the screen is
    // gone.
    HiloFondo::lanzar([cliente = clienteConexion, copia, envio = std::move(envio)] { envio(*cliente, copia); });
}

// Called after the deletion note has been stored, since the client is given no employee and has to
// find the pending ones itself.
void EmpleadosRegistradosOverviewController::enviarEliminaciones() {
    // Whatever the server has not taken, this deletion last; what it does not take now goes
    // with the synchronisation's sends.
    HiloFondo::lanzar([cliente = clienteConexion] { cliente->enviarEliminacionesPendientes(); });
}

// Runs a user action and logs a std::exception instead of letting it out of the Qt slot, where it
// must not go. The rest of the action is skipped; writes already done stay.
void EmpleadosRegistradosOverviewController::proteger(const char* accion, const std::function<void()>& paso) {
    try {
        paso();
    } catch (const std::exception& e) {
        Consola::error(QStringLiteral("%1: %2").arg(QString::fromUtf8(accion), QString::fromLocal8Bit(e.what())));
    }
}

// ---- Deleting employees ----

bool EmpleadosRegistradosOverviewController::eliminarDeBase(const std::shared_ptr<Empleado>& e,
                                                            int& sinEnviar) {
    // Tells the caller why false came back: above 0, that many unsent records stand in the way; 0
    // means a read or the write failed.
    sinEnviar = 0;
    const QString quien = QString::number(e->getCodigo());
    const auto huellas = huellaDigitalDAO->obtenerHuellasDeEmpleado(e);
    // No value is a failed read, not an employee without fingerprints; going on would leave rows
    // behind that the list does not name.
    if (!huellas) {
        Consola::error(QStringLiteral("No se pudieron leer las huellas del empleado %1; no se elimina.").arg(quien));
        return false;
    }
    e->setHuellas(*huellas);
    QList<std::shared_ptr<RegistroAsistenciaLocal>> registros;
    try {
        registros = registroAsistenciaLocalDAO->obtenerListaRegistrosAsistenciaLocalPorEmpleado(e);
    } catch (const std::exception& ex) {
        Consola::error(QStringLiteral("No se pudieron leer los registros del empleado %1: %2")
                           .arg(quien, QString::fromLocal8Bit(ex.what())));
        return false;
    }
    // Of three records with two pending this gives 2; a null entry counts as 0.
    for (const auto& r : std::as_const(registros)) sinEnviar += r && r->isPendiente() ? 1 : 0;
    // Deleting would lose records the server has not received, so one is enough to refuse.
    if (sinEnviar > 0) {
        Consola::error(
            QStringLiteral("El empleado %1 tiene %2 registros sin enviar al servidor; no se elimina.")
                .arg(quien)
                .arg(sinEnviar));
        return false;
    }
    // One write: fingerprints, records, the employee, and the deletion the server is to hear
    // of, also after a restart. Either all go or the employee stays exactly as it was.
    QList<std::shared_ptr<Entidad>> filas;
    // Two fingerprints and three records make six rows with the employee, which goes last, after
    // the rows that belong to it; with the note for the server that is seven writes.
    for (const auto& h : std::as_const(*huellas)) filas.append(h);
    for (const auto& r : std::as_const(registros)) filas.append(r);
    filas.append(e);
    if (!PersistenceExecutor::ejecutarJuntas(borradoYEliminacion(filas, e->getCodigo(), false))) {
        Consola::error(QStringLiteral("No se pudo eliminar el empleado %1.").arg(quien));
        return false;
    }
    return true;
}

void EmpleadosRegistradosOverviewController::handleEliminarEmpleado() {
    proteger("Eliminación de empleados", [this] {
        if (empleadosSeleccionados.isEmpty()) return;
        QString texto;
        if (empleadosSeleccionados.size() == 1) {
            const std::shared_ptr<Empleado> e =
                empleadoSeleccionado ? empleadoSeleccionado : empleadosSeleccionados.first();
            texto = QStringLiteral("Está seguro que desea eliminar al empleado ") + e->getNombreCompleto() +
                    QLatin1Char('?');
        } else {
            texto = QStringLiteral("¿Está seguro que desea eliminar a los empleados seleccionados?");
        }
        if (!confirmar(kTituloEliminacion, texto, this)) return;

        // Copied after the question, so the loop's range stays fixed whatever happens to the list
        // meanwhile.
        const ListaEmpleados copia = empleadosSeleccionados;
        // Asked after the confirmation, because the server may delete an employee while the
        // question is open. One employee and several differ in the alert's wording.
        if (copia.size() == 1 && !existe(copia.first())) {
            mostrarAlertaModificacionDesdeServidor();
            return;
        }
        if (!existenTodos(copia)) {
            mostrarAlertaModificacionDesdeServidorList();
            return;
        }
        // One failure does not stop the rest. With A deleted, B holding 2 unsent records and C
        // refused by the database, A's row goes, the server is informed, and the alerts for B and
        // C follow.
        bool fallida = false;
        bool eliminado = false;
        QList<QPair<std::shared_ptr<Empleado>, int>> conRegistrosSinEnviar;
        for (const auto& e : copia) {
            int sinEnviar = 0;
            if (!eliminarDeBase(e, sinEnviar)) {
                // Its row stays, and the server is not told about a deletion that did not happen.
                if (sinEnviar > 0) {
                    conRegistrosSinEnviar.append({e, sinEnviar});
                } else {
                    fallida = true;
                }
                continue;
            }
            modelo->quitar(e);
            eliminado = true;
        }
        // One call covers all deletions of the loop.
        if (eliminado) enviarEliminaciones();
        if (!conRegistrosSinEnviar.isEmpty()) mostrarAlertaRegistrosSinEnviar(conRegistrosSinEnviar);
        if (fallida) mostrarAlertaGuardadoFallido();
        soltarQuitados();
    });
}

void EmpleadosRegistradosOverviewController::soltarQuitados() {
    // An employee deleted here leaves the checks with its row: no action may find it later and
    // take it for one the server deleted.
    const ListaEmpleados filas = modelo->getEmpleados();
    empleadosSeleccionados.removeIf(
        [&filas](const std::shared_ptr<Empleado>& e) { return !filas.contains(e); });
    if (empleadoSeleccionado && !filas.contains(empleadoSeleccionado)) empleadoSeleccionado.reset();
    // With some checks left the button keeps its state; with none it offers to check all again.
    if (empleadosSeleccionados.isEmpty()) {
        ui->checkButton->setText(glifoSinMarcar());
        marcarTodos = true;
    }
    actualizarBotones();
    refrescarColumnaCheck();
}

// ---- Deleting fingerprints ----

void EmpleadosRegistradosOverviewController::handleEliminarHuellas() {
    proteger("Eliminación de huellas", [this] {
        if (empleadosSeleccionados.isEmpty()) return;
        // Read and write failures are kept apart because each has its own alert.
        enum class Resultado { Hecho, LecturaFallida, GuardadoFallido };
        // An employee whose fingerprints cannot be read, or whose deletion the database refuses,
        // keeps them, and the server is told nothing about it.
        const auto eliminarHuellas = [this](const std::shared_ptr<Empleado>& e) {
            const auto huellas = huellaDigitalDAO->obtenerHuellasDeEmpleado(e);
            if (!huellas) {
                Consola::error(QStringLiteral("No se pudieron leer las huellas del empleado %1.").arg(e->getCodigo()));
                return Resultado::LecturaFallida;
            }
            e->setHuellas(*huellas);
            // With the deletion the server is to hear of, in the same write.
            const QList<std::shared_ptr<Entidad>> filas(huellas->cbegin(), huellas->cend());
            // The true marks a deletion of the fingerprints alone. Without any fingerprints the
            // write consists of that note.
            if (!PersistenceExecutor::ejecutarJuntas(borradoYEliminacion(filas, e->getCodigo(), true))) {
                Consola::error(QStringLiteral("No se pudieron eliminar las huellas del empleado %1.").arg(e->getCodigo()));
                return Resultado::GuardadoFallido;
            }
            // The row shows 0 without a reload of the table.
            e->setCantidadHuellas(0);
            refrescarColumnaCheck();
            enviarEliminaciones();
            return Resultado::Hecho;
        };
        // For several employees each kind of failure is reported once, at the end.
        const auto avisar = [this](bool lecturaFallida, bool guardadoFallido) {
            if (lecturaFallida) Alertas::mostrar(Alertas::errorLectura(), this);
            if (guardadoFallido) mostrarAlertaGuardadoFallido();
        };

        if (empleadosSeleccionados.size() == 1) {
            const std::shared_ptr<Empleado> e =
                empleadoSeleccionado ? empleadoSeleccionado : empleadosSeleccionados.first();
            if (!existe(e)) {
                mostrarAlertaModificacionDesdeServidor();
                return;
            }
            // Without a password the fingerprints are the only way left to clock, so the deletion
            // is refused before the question.
            if (sinClave(*e)) {
                mostrarError(kTituloInformacion,
                             QStringLiteral("No se pueden eliminar las huellas de un empleado que no tiene una "
                                            "contraseña registrada. Por favor ingrese una contraseña antes de "
                                            "eliminar las huellas del empleado ") +
                                 e->getNombreCompleto(),
                             QMessageBox::Close, this);
                return;
            }
            if (!confirmar(kTituloEliminacion,
                           QStringLiteral("Está seguro que desea eliminar las huellas del empleado ") +
                               e->getNombreCompleto() + QLatin1Char('?'),
                           this))
                return;
            const Resultado r = eliminarHuellas(e);
            avisar(r == Resultado::LecturaFallida, r == Resultado::GuardadoFallido);
            return;
        }

        if (!existenTodos(empleadosSeleccionados)) {
            mostrarAlertaModificacionDesdeServidorList();
            return;
        }
        // One employee without a password stops the whole batch before anything is deleted.
        for (const auto& e : std::as_const(empleadosSeleccionados)) {
            if (!sinClave(*e)) continue;
            mostrarError(kTituloInformacion,
                         QStringLiteral("No se pueden eliminar las huellas debido a que hay empleados que no tienen "
                                        "una contraseña registrada. Por favor ingrese una contraseña para estos "
                                        "empleados antes de eliminar sus huellas"),
                         QMessageBox::Ok, this);
            return;
        }
        if (!confirmar(kTituloEliminacion,
                       QStringLiteral("¿Está seguro que desea eliminar las huellas de los empleados seleccionados?"),
                       this))
            return;
        const ListaEmpleados copia = empleadosSeleccionados;
        bool lecturaFallida = false;
        bool guardadoFallido = false;
        for (const auto& e : copia) {
            const Resultado r = eliminarHuellas(e);
            // r is worked out first, so a failure noted earlier does not keep later employees from
            // being handled.
            lecturaFallida = lecturaFallida || r == Resultado::LecturaFallida;
            guardadoFallido = guardadoFallido || r == Resultado::GuardadoFallido;
        }
        avisar(lecturaFallida, guardadoFallido);
    });
}

// ---- Navigation ----

void EmpleadosRegistradosOverviewController::handleRegistrarHuellas() {
    proteger("Registro de huellas", [this] {
        const std::shared_ptr<Empleado> e = empleadoSeleccionado;
        if (!e) return;
        if (!existe(e)) {
            mostrarAlertaModificacionDesdeServidor();
            return;
        }
        VariablesSesion::getInstance().iniciarSesion();
        if (!mainApp) return;
        mainApp->getSecuenciaVistas().append(QStringLiteral("RH"));
        mainApp->showRegistrarHuellasOverviewController(e);
    });
}

void EmpleadosRegistradosOverviewController::handleNuevoEmpleado() {
    proteger("Nuevo empleado", [this] {
        VariablesSesion::getInstance().iniciarSesion();
        if (!mainApp) return;
        mainApp->getSecuenciaVistas().append(QStringLiteral("NE_ER"));
        mainApp->showNuevoEmpleadoEROverviewController();
    });
}

void EmpleadosRegistradosOverviewController::handleVolver() {
    proteger("Volver", [this] {
        VariablesSesion::getInstance().iniciarSesion();
        if (mainApp) mainApp->manejarVolver();
    });
}

// ---- Personal data ----

bool EmpleadosRegistradosOverviewController::rutRegistrado(const QString& nuevo, const QString& actual) {
    // An unchanged number is free for the same employee, without asking the database.
    if (nuevo == actual) return false;
    const std::shared_ptr<Empleado> otro = empleadoDAO->obtenerEmpleadoPorRut(nuevo);
    if (!otro) {
        // Without an answer the identifier cannot be vouched for as free.
        Consola::error(QStringLiteral("No se pudo comprobar si el identificador ya está registrado."));
        return true;
    }
    // An object without an id means that no row has this identifier.
    return otro->getIdEmpleado().has_value();
}

void EmpleadosRegistradosOverviewController::handleEditarInformacion() {
    proteger("Edición de empleado", [this] {
        const std::shared_ptr<Empleado> e = empleadoSeleccionado;
        if (!e) return;
        // Without settings the dialog gets no country and the session's flag for the names.
        const std::shared_ptr<SystemData> ajustes = systemDataDAO->obtenerSystemData();
        DialogoInformacionPersonal::Opciones opciones;
        opciones.pais = ajustes ? ajustes->getPais() : nullptr;
        opciones.usaMayus = ajustes ? ajustes->isUsaMayus() : VariablesSesion::getInstance().isUsaMayus();
        opciones.rutRegistrado = [this](const QString& nuevo, const QString& actual) {
            return rutRegistrado(nuevo, actual);
        };
        opciones.consultaRut = [cliente = clienteConexion](const QString& rut) { return cliente->consultaRut(rut); };

        DialogoInformacionPersonal dialogo(e, std::move(opciones), this);
        dialogo.setValidacion([this, &dialogo] {
            // Stays false when the validation throws, so the dialog stays open.
            bool valido = false;
            proteger("Validación de la edición", [&] { valido = validarEdicion(dialogo); });
            return valido;
        });
        // A refused write brings the dialog back with what was typed, for another try.
        while (dialogo.exec() == QDialog::Accepted) {
            // A true result also covers an employee that no longer exists: there is nothing left
            // to try.
            if (guardarEdicion(dialogo)) break;
        }
    });
}

// Checks in a fixed order: identifier, names, surnames, password, and last the question. The first
// failure shows its alert over the dialog and returns false, which keeps it open. Fields are
// rewritten trimmed and formatted on the way, because guardarEdicion() reads them again and takes
// them as checked.
bool EmpleadosRegistradosOverviewController::validarEdicion(DialogoInformacionPersonal& dialogo) {
    const std::shared_ptr<Empleado> e = empleadoSeleccionado;
    if (!e) return false;
    const QString rutActual = e->getRut().value_or(QString());
    const QLocale local;
    // Returns false so that a check can mark, warn and leave in one statement.
    const auto rechazar = [&dialogo](const QList<QLineEdit*>& campos, const QString& texto, const QString& titulo) {
        for (QLineEdit* campo : campos) DialogoInformacionPersonal::marcar(campo, true);
        mostrarError(titulo, texto, QMessageBox::Close, &dialogo);
        return false;
    };

    if (dialogo.isIdentificadorMostrado()) {
        QLineEdit* campo = dialogo.getCampoIdentificador();
        // Checked again here although leaving the field checks it too: "Aceptar" can be pressed
        // with the Enter key while the field still has the focus.
        campo->setText(TextoUtil::recortar(local.toUpper(campo->text())));
        const std::optional<QString> formateado =
            FormulariosUtil::validaIdentificacionEmpleado(campo->text(), dialogo.getPais());
        if (!formateado || formateado->isEmpty())
            return rechazar({campo},
                            QStringLiteral("Debe ingresar un identificador válido para guardar la información del empleado"),
                            kTituloInformacion);
        // Asked with the formatted number, since that is what gets stored.
        if (rutRegistrado(*formateado, rutActual))
            return rechazar({campo}, QStringLiteral("El identificador ingresado ya se encuentra registrado"),
                            kTituloRegistro);
        DialogoInformacionPersonal::marcar(campo, false);
        campo->setText(*formateado);
    } else {
        QLineEdit* campo = dialogo.getCampoPasaporte();
        campo->setText(TextoUtil::recortar(local.toUpper(campo->text())));
        if (campo->text().isEmpty())
            return rechazar({campo},
                            QStringLiteral("Debe ingresar un pasaporte válido para guardar la información del empleado"),
                            kTituloInformacion);
        if (rutRegistrado(campo->text(), rutActual))
            return rechazar({campo}, QStringLiteral("El pasaporte ingresado ya se encuentra registrado"),
                            kTituloRegistro);
        DialogoInformacionPersonal::marcar(campo, false);
    }

    QLineEdit* nombres = dialogo.getCampoNombres();
    // Trimmed before the length test, so blanks around a name do not count towards the 40.
    nombres->setText(TextoUtil::recortar(nombres->text()));
    QLineEdit* apellidos = dialogo.getCampoApellidos();
    apellidos->setText(TextoUtil::recortar(apellidos->text()));
    if (nombres->text().isEmpty() || nombres->text().size() > kLargoNombres)
        return rechazar({nombres}, QStringLiteral("Debe ingresar nombres válidos para guardar la información del empleado"),
                        kTituloInformacion);
    DialogoInformacionPersonal::marcar(nombres, false);
    if (apellidos->text().isEmpty() || apellidos->text().size() > kLargoNombres)
        return rechazar({apellidos},
                        QStringLiteral("Debe ingresar apellidos válidos para guardar la información del empleado"),
                        kTituloInformacion);
    DialogoInformacionPersonal::marcar(apellidos, false);

    QLineEdit* clave = dialogo.getCampoClave();
    QLineEdit* confirmacion = dialogo.getCampoConfirmacion();
    // A password that may not be used is dropped here. An employee without fingerprints then fails
    // the check below; one with fingerprints is saved with an empty password.
    if (!dialogo.isClavePermitida()) {
        clave->clear();
        confirmacion->clear();
    }

    const auto huellas = huellaDigitalDAO->obtenerHuellasDeEmpleado(e);
    // A failed read counts as no fingerprints, which leads to the stricter rule: a password is
    // required.
    const bool conHuellas = huellas && !huellas->isEmpty();
    bool revisarClave = true;
    if (!conHuellas) {
        if (clave->text().isEmpty() || confirmacion->text().isEmpty()) {
            mostrarError(kTituloRegistro,
                         QStringLiteral("El empleado seleccionado no cuenta con huellas registradas, por lo que debe "
                                        "ingresar una contraseña válida para guardar su información"),
                         QMessageBox::Close, &dialogo);
            return false;
        }
    } else if (clave->text().isEmpty() && confirmacion->text().isEmpty()) {
        // With fingerprints the password may be left empty, but in both fields: "1234" beside an
        // empty confirmation goes on to the comparison and is refused.
        revisarClave = false;
    }
    if (revisarClave) {
        if (clave->text() != confirmacion->text())
            return rechazar({clave, confirmacion}, QStringLiteral("Las contraseñas ingresadas no coinciden"),
                            kTituloInformacion);
        // 3 characters are refused, 4 to 8 accepted, 9 refused.
        if (clave->text().size() < kClaveMinima)
            return rechazar({clave, confirmacion}, QStringLiteral("Las contraseñas no deben tener menos de 4 caracteres"),
                            kTituloInformacion);
        if (clave->text().size() > kClaveMaxima)
            return rechazar({clave, confirmacion}, QStringLiteral("Las contraseñas no deben tener más de 8 caracteres"),
                            kTituloInformacion);
    }

    // The question comes last, so that it is asked about data that passed the checks above.
    return confirmar(QStringLiteral("Confirmar modificación"),
                     QStringLiteral("Está seguro que desea modificar la información?"), &dialogo);
}

// Returns false just when the database refused the write, which opens the dialog again; the other
// results end the editing. Exceptions pass to proteger() in handleEditarInformacion().
bool EmpleadosRegistradosOverviewController::guardarEdicion(DialogoInformacionPersonal& dialogo) {
    const std::shared_ptr<Empleado> e = empleadoSeleccionado;
    if (!e) return true;
    if (!existe(e)) {
        mostrarAlertaModificacionDesdeServidor();
        return true;
    }
    // Without fingerprints the password is the only way to clock: if the server removed the
    // fingerprints meanwhile, an empty password must not be stored.
    const auto huellas = huellaDigitalDAO->obtenerHuellasDeEmpleado(e);
    if ((!huellas || huellas->isEmpty()) && TextoUtil::recortar(dialogo.getCampoClave()->text()).isEmpty()) {
        mostrarAlertaModificacionDesdeServidor();
        return true;
    }
    // The table's object as it was, should the database refuse the change.
    const Empleado antes = *e;

    const std::shared_ptr<SystemData> ajustes = systemDataDAO->obtenerSystemData();
    const bool mayus = ajustes ? ajustes->isUsaMayus() : VariablesSesion::getInstance().isUsaMayus();
    e->setNombres(FormulariosUtil::formateaTexto(dialogo.getCampoNombres()->text(), mayus));
    e->setApellidos(FormulariosUtil::formateaTexto(dialogo.getCampoApellidos()->text(), mayus));
    const bool nacional = dialogo.isIdentificadorMostrado();
    // The field on view was put into its final form by validarEdicion().
    e->setRut(nacional ? dialogo.getCampoIdentificador()->text() : dialogo.getCampoPasaporte()->text());
    // Decides how the dialog opens next time: a national number offers no choice of type.
    e->setIsRut(nacional);
    // Stamp and pending flag are set before the update, so they are stored together with the new
    // data.
    e->setOpstamp(selloServidor());
    e->setPendiente(true);
    e->setAdministradorReloj(dialogo.isAdministrador());
    e->setUsaClave(dialogo.isClavePermitida());
    // Empty when the password is not allowed, because validarEdicion() cleared the field.
    e->setClaveRegistro(dialogo.getCampoClave()->text());

    if (!PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok()) {
        // Nothing was stored, so nothing is sent; the table keeps what the database holds.
        Consola::error(QStringLiteral("No se pudo guardar la información del empleado %1.").arg(e->getCodigo()));
        *e = antes;
        mostrarAlertaGuardadoFallido();
        return false;
    }
    refrescarColumnaCheck();
    // Puts new objects into the table and moves the selection to them; e is still the edited
    // object, whose copy goes to the server.
    inicializarTablaEmpleados();
    enviarEnSegundoPlano(e, [](ClienteConexion& cliente, const std::shared_ptr<Empleado>& x) {
        cliente.enviarEmpleado(x);
    });
    return true;
}
