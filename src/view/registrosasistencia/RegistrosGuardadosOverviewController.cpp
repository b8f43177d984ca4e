#include "RegistrosGuardadosOverviewController.h"

#include "MainApp.h"
#include "RegistrosGuardadosModelo.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "ui_RegistrosGuardadosOverview.h"
#include "util/Alertas.h"
#include "util/CabeceraOrdenable.h"
#include "util/Consola.h"
#include "util/DatabaseError.h"
#include "util/Estilo.h"
#include "util/Reloj.h"
#include "util/UtilCalendar.h"
#include "util/VariablesSesion.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Widths of the six columns, in their order.
constexpr int kAnchos[RegistrosGuardadosModelo::CantidadColumnas] = {95, 120, 150, 150, 130, 100};

const QString kSinRegistros =
    QStringLiteral("No se encontraron registros de asistencia en el periodo seleccionado");

}  // namespace

RegistrosGuardadosOverviewController::RegistrosGuardadosOverviewController(QWidget* parent)
    : RegistrosGuardadosOverviewController(std::make_shared<RegistroAsistenciaLocalDAO>(), parent) {}

RegistrosGuardadosOverviewController::RegistrosGuardadosOverviewController(
    std::shared_ptr<RegistroAsistenciaLocalDAO> dao, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::RegistrosGuardadosOverview>()),
      registroAsistenciaLocalDAO(std::move(dao)) {
    ui->setupUi(this);
    camposFiltro = {ui->filtroCodigo,   ui->filtroRut,   ui->filtroNombre,
                    ui->filtroApellido, ui->filtroFecha, ui->filtroTipo};

    connect(ui->buscar, &QPushButton::clicked, this, &RegistrosGuardadosOverviewController::handleBuscar);
    connect(ui->volver, &QPushButton::clicked, this, &RegistrosGuardadosOverviewController::handleVolver);

    inicializarTablaRegistros();
}

RegistrosGuardadosOverviewController::~RegistrosGuardadosOverviewController() = default;

void RegistrosGuardadosOverviewController::inicializarTablaRegistros() {
    // 1
    if (modelo) modelo->limpiar();

    // 2: the day on which the clock time plus 5 hours falls.
    const auto reloj = VariablesSesion::getInstance().getFechaHoraReloj();
    const QDateTime ahora = reloj ? *reloj : Reloj::ahora();
    inicio = UtilCalendar::fijarHora(UtilCalendar::sumarFecha(ahora, 0, 0, 5, 0, 0), 0, 0, 0);
    termino = UtilCalendar::sumarFecha(inicio, 0, 0, 24, 0, 0);

    // 3
    ui->fechaInicio->setDate(inicio.toLocalTime().date());
    ui->fechaTermino->setDate(termino.toLocalTime().date());

    // 5-6: the table shows the sorted and filtered view of the record list.
    QTableView* tabla = ui->registrosTable;
    if (!modelo) {
        modelo = new RegistrosGuardadosModelo(this);
        filtro = new RegistrosGuardadosFiltro(this);
        filtro->setSourceModel(modelo);
        tabla->setModel(filtro);

        // The sort indicator is drawn as in the employee table, above the heading.
        tabla->setHorizontalHeader(new CabeceraOrdenable(tabla));
        QHeaderView* cabecera = tabla->horizontalHeader();
        cabecera->setHighlightSections(false);
        // 7: the columns stay where they are; the user cannot resize them.
        cabecera->setSectionsMovable(false);
        cabecera->setStretchLastSection(false);
        cabecera->setSectionResizeMode(QHeaderView::Fixed);
        int ancho = 0;
        for (int c : kAnchos) ancho += c;
        tabla->setMinimumWidth(ancho + 2 * tabla->frameWidth() +
                               tabla->verticalScrollBar()->sizeHint().width());
        ui->filtros->setContentsMargins(tabla->frameWidth(), 0, 0, 0);
        ajustarColumnas();
        tabla->viewport()->installEventFilter(this);

        // Unsorted at first (newest first, as read); a third click on a header unsorts again.
        cabecera->setSortIndicatorClearable(true);
        cabecera->setSortIndicator(-1, Qt::AscendingOrder);
        tabla->setSortingEnabled(true);

        for (int c = 0; c < camposFiltro.size(); ++c) {
            connect(camposFiltro.at(c), &QLineEdit::textChanged, this, [this, c] { filtroCambiado(c); });
        }

        // 8
        placeholder = new QLabel(kSinRegistros, tabla->viewport());
        placeholder->setObjectName(QStringLiteral("placeholderRegistros"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* capa = new QVBoxLayout(tabla->viewport());
        capa->addWidget(placeholder);
        connect(filtro, &QAbstractItemModel::modelReset, this,
                &RegistrosGuardadosOverviewController::actualizarPlaceholder);
        connect(filtro, &QAbstractItemModel::layoutChanged, this,
                &RegistrosGuardadosOverviewController::actualizarPlaceholder);
        connect(filtro, &QAbstractItemModel::rowsInserted, this,
                &RegistrosGuardadosOverviewController::actualizarPlaceholder);
        connect(filtro, &QAbstractItemModel::rowsRemoved, this,
                &RegistrosGuardadosOverviewController::actualizarPlaceholder);
    }

    // 4
    consultar(inicio, termino);
}

bool RegistrosGuardadosOverviewController::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::Resize && objeto == ui->registrosTable->viewport()) ajustarColumnas();
    return QWidget::eventFilter(objeto, evento);
}

void RegistrosGuardadosOverviewController::ajustarColumnas() {
    // The columns share the table's whole width in the proportions of their widths, and the
    // filter fields above follow them.
    QHeaderView* cabecera = ui->registrosTable->horizontalHeader();
    int total = 0;
    for (int c : kAnchos) total += c;
    const int disponible = std::max(total, ui->registrosTable->viewport()->width());
    int usado = 0;
    for (int c = 0; c < RegistrosGuardadosModelo::CantidadColumnas; ++c) {
        const bool ultima = c == RegistrosGuardadosModelo::CantidadColumnas - 1;
        const int ancho = ultima ? disponible - usado : kAnchos[c] * disponible / total;
        usado += ancho;
        cabecera->resizeSection(c, ancho);
        camposFiltro.at(c)->setFixedWidth(ancho);
    }
    // Each prompt is shown whole in the width its column gives it.
    Estilo::ajustarFuenteAIndicaciones(camposFiltro, font());
}

void RegistrosGuardadosOverviewController::consultar(const QDateTime& desde, const QDateTime& hasta) {
    // Read first: a failed read leaves the rows on view as they were.
    auto registros = registroAsistenciaLocalDAO->obtenerListaRegistrosAsistenciaLocal(desde, hasta);
    modelo->setRegistros(std::move(registros));
    actualizarPlaceholder();
}

void RegistrosGuardadosOverviewController::filtroCambiado(int columna) {
    QStringList textos;
    for (const QLineEdit* campo : std::as_const(camposFiltro)) textos.append(campo->text());
    filtro->cambiarFiltro(columna, textos);
    actualizarPlaceholder();
}

void RegistrosGuardadosOverviewController::actualizarPlaceholder() {
    if (placeholder && filtro) placeholder->setVisible(filtro->rowCount() == 0);
}

void RegistrosGuardadosOverviewController::handleBuscar() {
    // 1: 00:00:00 of each chosen day (its first moment, should midnight not exist that day).
    const QDateTime desde = ui->fechaInicio->date().startOfDay();
    const QDateTime hasta = ui->fechaTermino->date().startOfDay();
    // 2: an end on the same day or before is no range.
    if (!desde.isValid() || !hasta.isValid() || hasta <= desde) {
        mostrarAlertaErrorFechas();
        return;
    }
    // 3: the filters keep their texts and go on filtering the new rows.
    try {
        consultar(desde, hasta);
    } catch (const DatabaseError& e) {
        Consola::error(QStringLiteral("No se pudieron leer los registros de asistencia: %1")
                           .arg(QString::fromLocal8Bit(e.what())));
        mostrarAlertaErrorLectura();
        return;
    }
    inicio = desde;
    termino = hasta;
}

void RegistrosGuardadosOverviewController::mostrarAlertaErrorFechas() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Fechas inválidas");
    a.cabecera = QStringLiteral("No se puede realizar una búsqueda para las fechas seleccionadas");
    a.contenido =
        QStringLiteral("Por favor verifique que la fecha de inicio sea menor a la fecha de término");
    a.estandar = QMessageBox::Close;
    Alertas::mostrar(a, this);
}

void RegistrosGuardadosOverviewController::mostrarAlertaErrorLectura() {
    // Not fatal: the rows of the last search stay on view and the search can be repeated.
    Alertas::mostrar(Alertas::errorLectura(), this);
}

void RegistrosGuardadosOverviewController::handleVolver() {
    if (mainApp) mainApp->manejarVolver();
}
