/*
 * Lets the user edit, per weekday, the times at which a record type becomes the default, with one
 * table for entry rules and one for exit rules. Loading fills both models and first creates the
 * rules of missing weekdays. A click on a cell opens the period dialog, whose check compares the
 * typed times with the other type's rule for the same day; accepted times go into the rule objects
 * in memory. The database sees these edits only when the user saves, which writes both tables
 * together.
 */
#include "EstadoMarcacionAutomaticoOverviewController.h"

#include "AlertasConfiguracion.h"
#include "CampoNumerico.h"
#include "DialogoPeriodos.h"
#include "EstadoAutomaticoTableModel.h"
#include "MainApp.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_EstadoMarcacionAutomaticoOverview.h"
#include "util/Alertas.h"
#include "util/Consola.h"
#include "util/ValidadorUtil.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <array>
#include <exception>

namespace {

constexpr int32_t kDiasSemana = 7;
constexpr int kHoraMaxima = 23;
constexpr int kMinutoMaximo = 59;

const QString& formatoHora() {
    static const QString f = QStringLiteral("HH:mm");
    return f;
}

// Puts the three starts in an array so that index k here matches hora(k) and minuto(k) of the
// dialog.
std::array<std::optional<QDateTime>, DialogoPeriodos::kPeriodos> periodosDe(
    const EstadoAutomaticoRegistro& e) {
    return {e.getPeriodo1(), e.getPeriodo2(), e.getPeriodo3()};
}

// The focus rules of one hour or minute field; owned by the field. Focus that comes and goes
// with the whole window (an alert on top, another application) is not the user entering or
// leaving the field.
class ReglaCampoTiempo : public QObject {
public:
    // The field is the parent of the rule, so both are destroyed together and nobody has to keep a
    // pointer to it.
    ReglaCampoTiempo(QLineEdit* campo, int maximo) : QObject(campo), campo(campo), maximo(maximo) {
        campo->installEventFilter(this);
    }

protected:
    // Returns false on every path: the filter only adds to the field's own focus handling and
    // never swallows an event.
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != campo) return false;
        const QEvent::Type tipo = evento->type();
        if (tipo != QEvent::FocusIn && tipo != QEvent::FocusOut) return false;
        const Qt::FocusReason razon = static_cast<QFocusEvent*>(evento)->reason();
        // A context menu takes the focus with the popup reason; without this exit, coming back
        // from it would empty the field.
        if (razon == Qt::ActiveWindowFocusReason || razon == Qt::PopupFocusReason) return false;
        if (tipo == QEvent::FocusIn) {
            // Entering empties the field, so new digits replace the old value, and removes an
            // error mark left by validarHoras. A field entered and left without typing stays
            // empty, which clears its period if the dialog is then accepted.
            campo->clear();
            campo->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloNormal));
        } else {
            alSalir();
        }
        return false;
    }

private:
    // Brings the text to two digits or to nothing. With a maximum of 23, "7" becomes "07", "123"
    // keeps its last two digits and becomes "23", and "24" is cleared. The text must be numeric:
    // two other characters would convert to 0 and pass the limit.
    void alSalir() {
        QString texto = campo->text();
        if (texto.size() == 1) {
            texto.prepend(QLatin1Char('0'));
        } else if (texto.size() >= 3) {
            texto = texto.right(2);
        }
        if (texto.size() == 2 && texto.toInt() > maximo) texto.clear();
        if (texto != campo->text()) campo->setText(texto);
    }

    QLineEdit* campo;
    int maximo;
};

void configurarCampo(QLineEdit* campo, int maximo) {
    CampoNumerico::soloDigitos(campo);
    // Not a leak: the constructor hands the object to the field as its child.
    new ReglaCampoTiempo(campo, maximo);
}

}  // namespace

EstadoMarcacionAutomaticoOverviewController::EstadoMarcacionAutomaticoOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::EstadoMarcacionAutomaticoOverview>()) {
    ui->setupUi(this);
    modeloEntrada = new EstadoAutomaticoTableModel(this);
    modeloSalida = new EstadoAutomaticoTableModel(this);
    // The models must exist by now, because initialize fills them and attaches them to the tables.
    initialize();
    connect(ui->guardar, &QPushButton::clicked, this,
            &EstadoMarcacionAutomaticoOverviewController::handleGuardar);
    connect(ui->cancelar, &QPushButton::clicked, this,
            &EstadoMarcacionAutomaticoOverviewController::handleCancelar);
}

EstadoMarcacionAutomaticoOverviewController::~EstadoMarcacionAutomaticoOverviewController() = default;

const QList<std::shared_ptr<EstadoAutomaticoRegistro>>&
EstadoMarcacionAutomaticoOverviewController::getEstadosEntrada() const {
    return modeloEntrada->getEstados();
}

const QList<std::shared_ptr<EstadoAutomaticoRegistro>>&
EstadoMarcacionAutomaticoOverviewController::getEstadosSalida() const {
    return modeloSalida->getEstados();
}

// Opening the screen can write to the database, since cargarTipo stores the weekdays it finds
// missing.
void EstadoMarcacionAutomaticoOverviewController::initialize() {
    modeloEntrada->setEstados(cargarTipo(kTipoEntrada));
    modeloSalida->setEstados(cargarTipo(kTipoSalida));
    prepararTabla(ui->entradaTable, modeloEntrada);
    prepararTabla(ui->salidaTable, modeloSalida);
}

// Returns the rules of one type after filling the gaps. If days 1, 2 and 5 are stored, it saves
// new rules for 3, 4, 6 and 7 and then reads the list again.
QList<std::shared_ptr<EstadoAutomaticoRegistro>> EstadoMarcacionAutomaticoOverviewController::cargarTipo(
    int32_t tipo) {
    QList<std::shared_ptr<EstadoAutomaticoRegistro>> estados =
        estadoAutomaticoRegistroDAO.obtenerListaEstadoAutomaticoRegistroPorTipo(tipo);
    if (estados.size() >= kDiasSemana) return estados;
    // The rest of the terminal expects one rule per weekday and type: the missing weekdays
    // are created (active, without periods), the stored rules stay as they are.
    QSet<int32_t> presentes;
    for (const auto& e : std::as_const(estados)) {
        // A rule without a day fills no weekday, so it does not stop a missing one from being
        // created.
        if (e && e->getDia()) presentes.insert(*e->getDia());
    }
    for (int32_t dia = 1; dia <= kDiasSemana; ++dia) {
        if (presentes.contains(dia)) continue;
        auto nuevo = std::make_shared<EstadoAutomaticoRegistro>(tipo, true, dia, std::nullopt, std::nullopt,
                                                                std::nullopt);
        // An id of 0 is taken as a failed save. It is only logged and the loop goes on, so the
        // screen still opens, possibly with fewer than seven rows.
        if (PersistenceExecutor::ejecutar(QStringLiteral("save"), nuevo).id() == 0) {
            Consola::error(QStringLiteral("No se pudo crear el estado automático del día %1, tipo %2.")
                               .arg(dia)
                               .arg(tipo));
        }
    }
    // Read again instead of appending the new objects, so the table holds the rules as the DAO
    // returns them.
    return estadoAutomaticoRegistroDAO.obtenerListaEstadoAutomaticoRegistroPorTipo(tipo);
}

void EstadoMarcacionAutomaticoOverviewController::prepararTabla(QTableView* tabla,
                                                                EstadoAutomaticoTableModel* modelo) {
    tabla->setModel(modelo);
    tabla->setSortingEnabled(false);
    QHeaderView* cabecera = tabla->horizontalHeader();
    cabecera->setSectionsMovable(false);
    cabecera->setSectionsClickable(false);
    cabecera->setSectionResizeMode(QHeaderView::Stretch);
    // The lambda carries the model, which lets one handler serve both tables. With this as
    // context, the connection ends when the screen is destroyed.
    connect(tabla, &QTableView::clicked, this,
            [this, modelo](const QModelIndex& indice) { alPulsarCelda(modelo, indice); });
}

void EstadoMarcacionAutomaticoOverviewController::alPulsarCelda(EstadoAutomaticoTableModel* modelo,
                                                                const QModelIndex& indice) {
    // The check box of "Activar" changes its rule by itself.
    if (!indice.isValid() || indice.column() == EstadoAutomaticoTableModel::ColActivar) return;
    if (const auto estado = modelo->estado(indice.row())) mostrarEditarCelda(estado);
}

// Finds the rule of the opposite type for the same weekday, or null if the rule has no day or no
// counterpart. The side is decided by object address, so estado must be the very object held by a
// model: a copy of an exit rule would pass for an entry rule and be matched against the exit list.
std::shared_ptr<EstadoAutomaticoRegistro> EstadoMarcacionAutomaticoOverviewController::otroDelMismoDia(
    const EstadoAutomaticoRegistro& estado) const {
    if (!estado.getDia()) return nullptr;
    const auto& salidas = modeloSalida->getEstados();
    const bool esSalida =
        std::any_of(salidas.begin(), salidas.end(), [&estado](const auto& e) { return e.get() == &estado; });
    const EstadoAutomaticoTableModel* otro = esSalida ? modeloEntrada : modeloSalida;
    for (const auto& e : otro->getEstados()) {
        if (e && e->getDia() == estado.getDia()) return e;
    }
    return nullptr;
}

void EstadoMarcacionAutomaticoOverviewController::handleGuardar() {
    // Every rule shown, exit rules first, in one write: all of them or none.
    QList<std::shared_ptr<EstadoAutomaticoRegistro>> estados;
    for (const EstadoAutomaticoTableModel* modelo : {modeloSalida, modeloEntrada}) {
        for (const auto& estado : modelo->getEstados()) {
            if (estado) estados.append(estado);
        }
    }
    // Stays false if the write throws, so an exception and a refused write end in the same fatal
    // alert.
    bool ok = false;
    try {
        ok = PersistenceExecutor::ejecutar(QStringLiteral("update list"), nullptr, estados).ok();
    } catch (const std::exception& e) {
        Consola::error(QString::fromUtf8(e.what()));
    }
    if (!ok) {
        Consola::error(QStringLiteral("No se guardaron los estados automáticos."));
        mostrarAlertaGuardadoFallido();
        return;
    }
    // Reached only after a successful write; a failed one never returns to the previous screen
    // from here.
    if (mainApp) mainApp->manejarVolver();
}

// Leaves without the update, so check boxes and periods changed in the rule objects are not
// stored.
void EstadoMarcacionAutomaticoOverviewController::handleCancelar() {
    if (mainApp) mainApp->manejarVolver();
}

void EstadoMarcacionAutomaticoOverviewController::mostrarAlertaGuardadoFallido() {
    // Once answered the reader is closed and the program ends.
    Alertas::mostrarFatal(AlertasConfiguracion::guardadoFallido(), Salida::Causa::ErrorGuardado, true, this);
}

// The text goes into the heading of the period dialog. A rule without a type arrives as -1 and
// gets the default text.
QString EstadoMarcacionAutomaticoOverviewController::tipoTexto(int32_t tipo) {
    switch (tipo) {
        case 0:
            return QStringLiteral("Entrada");
        case 1:
            return QStringLiteral("Salida");
        case 2:
            return QStringLiteral("Salida extraordinaria");
        case 3:
            return QStringLiteral("Entrada extraoridnaria");
        default:
            return QStringLiteral("Tipo de registro inválido");
    }
}

void EstadoMarcacionAutomaticoOverviewController::configurarCampoHora(QLineEdit* campo) {
    configurarCampo(campo, kHoraMaxima);
}

void EstadoMarcacionAutomaticoOverviewController::configurarCampoMinuto(QLineEdit* campo) {
    configurarCampo(campo, kMinutoMaximo);
}

// Runs when "Aceptar" is pressed, after the dialog has finished the field in use. It compares
// text, not times, which is why ReglaCampoTiempo pads to two digits: a start at 08:05 matches "08"
// and "05" but would not match "8" and "5". Empty fields match nothing. Returning false keeps the
// dialog open.
bool EstadoMarcacionAutomaticoOverviewController::validarHoras(const EstadoAutomaticoRegistro& estado,
                                                               DialogoPeriodos& dialogo) {
    const std::shared_ptr<EstadoAutomaticoRegistro> otro = otroDelMismoDia(estado);
    // With no rule of the other type for that day there is nothing to clash with.
    if (!otro) return true;
    int conflicto = -1;
    for (const auto& inicio : periodosDe(*otro)) {
        if (!inicio || !inicio->isValid()) continue;
        const QDateTime local = inicio->toLocalTime();
        const QString horas = local.toString(QStringLiteral("HH"));
        const QString minutos = local.toString(QStringLiteral("mm"));
        for (int k = 0; k < DialogoPeriodos::kPeriodos; ++k) {
            // The search does not stop at a match, so with several clashes the last one found is
            // the one marked.
            if (dialogo.hora(k)->text() == horas && dialogo.minuto(k)->text() == minutos) conflicto = k;
        }
    }
    if (conflicto < 0) return true;

    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error");
    a.contenido = QStringLiteral(
        "No se puede guardar una hora que ya se encuentra asignada a otro tipo de registro. "
        "Por favor modifique la hora existente e inténtelo nuevamente.");
    a.estandar = QMessageBox::Close;
    // The dialog could be destroyed while the alert waits for its answer, so it is checked before
    // its fields are touched.
    QPointer<DialogoPeriodos> vivo(&dialogo);
    Alertas::mostrar(a, &dialogo);
    if (vivo) {
        // The mark stays until the user enters the field, where the focus rule restores the normal
        // style.
        dialogo.hora(conflicto)->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloError));
        dialogo.minuto(conflicto)->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloError));
    }
    return false;
}

// Edits the three starts of one rule: fills the dialog from the rule, waits, and on acceptance
// writes the times back into the same object. Rejecting leaves the rule untouched.
void EstadoMarcacionAutomaticoOverviewController::mostrarEditarCelda(
    const std::shared_ptr<EstadoAutomaticoRegistro>& estado) {
    if (!estado) return;
    const QString cabecera = QStringLiteral(
                                 "  Ingrese las horas en las que se establecerá \"%1\"\n"
                                 "  como tipo de registro por defecto.")
                                 .arg(tipoTexto(estado->getTipo().value_or(-1)));
    auto* dialogo = new DialogoPeriodos(cabecera, this);
    QPointer<DialogoPeriodos> guardado(dialogo);
    const auto periodos = periodosDe(*estado);
    for (int k = 0; k < DialogoPeriodos::kPeriodos; ++k) {
        // An unset start leaves both of its fields empty.
        if (periodos[k] && periodos[k]->isValid()) {
            const QDateTime local = periodos[k]->toLocalTime();
            dialogo->hora(k)->setText(local.toString(QStringLiteral("HH")));
            dialogo->minuto(k)->setText(local.toString(QStringLiteral("mm")));
        }
        configurarCampoHora(dialogo->hora(k));
        configurarCampoMinuto(dialogo->minuto(k));
    }
    // The raw dialog pointer is fine in this lambda because the dialog itself holds the function.
    // The screen is the dialog's parent, so this also outlives it.
    dialogo->setComprobacion([this, estado, dialogo] { return validarHoras(*estado, *dialogo); });

    QPointer<EstadoMarcacionAutomaticoOverviewController> vivo(this);
    const int resultado = dialogo->exec();
    // exec runs its own event loop, in which the screen can be destroyed together with its child
    // dialog. After that neither the members nor the fields may be used.
    if (!vivo || !guardado) return;
    if (resultado == QDialog::Accepted) {
        // All three start empty and all three are written back below, so a period whose fields
        // were emptied loses its old start.
        std::array<std::optional<QDateTime>, DialogoPeriodos::kPeriodos> nuevos;
        for (int k = 0; k < DialogoPeriodos::kPeriodos; ++k) {
            // An empty hour or minute does not read as a time: the period is cleared.
            const QTime hora = QTime::fromString(
                dialogo->hora(k)->text() + QLatin1Char(':') + dialogo->minuto(k)->text(), formatoHora());
            // The screen uses only the hour and minute, so the date is a fixed one. "07" and "30"
            // become 07:30 local time on 1 January 1970, which toLocalTime shows again as 07:30.
            if (hora.isValid()) nuevos[k] = QDateTime(QDate(1970, 1, 1), hora);
        }
        // Changes the rule in memory only; handleGuardar stores it.
        estado->setPeriodo1(nuevos[0]);
        estado->setPeriodo2(nuevos[1]);
        estado->setPeriodo3(nuevos[2]);
        // The rule belongs to one of the two tables and this method does not know which, so both
        // are redrawn.
        modeloEntrada->refrescar();
        modeloSalida->refrescar();
    }
    // The screen is the parent and would otherwise keep each used dialog until it is closed
    // itself.
    delete guardado.data();
}
