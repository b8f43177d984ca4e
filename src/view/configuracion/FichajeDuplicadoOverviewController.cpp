/*
 * Shows the stored number of minutes as one checked box and writes the checked one back. The
 * constructor fills the option list, then reads the stored row or starts a new one, and shows its
 * minutes. Pressing "Guardar" copies the choice into that row object, asks, writes, and then goes
 * back or ends the program. The flags set while reading decide later whether the write is an
 * insert, an update or refused.
 */
#include "FichajeDuplicadoOverviewController.h"

#include "AlertasConfiguracion.h"
#include "MainApp.h"
#include "persistence/PersistenceExecutor.h"
#include "ui_FichajeDuplicadoOverview.h"
#include "util/Consola.h"

#include <QCheckBox>
#include <QPointer>

#include <exception>

namespace {
// Shown when no row is at hand, and stored when no box is checked.
constexpr int32_t kTiempoPorDefecto = 5;
constexpr int32_t kTiempoOtros = 10;
}  // namespace

FichajeDuplicadoOverviewController::FichajeDuplicadoOverviewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::FichajeDuplicadoOverview>()) {
    ui->setupUi(this);
    // Has to come before initialize(), which looks the stored minutes up in this list.
    opciones = {{ui->checkNinguno, 0}, {ui->check5m, 5},   {ui->check10m, 10},
                {ui->check20m, 20},    {ui->check30m, 30}, {ui->check40m, 40}};
    initialize();
    for (const Opcion& o : opciones) {
        QCheckBox* casilla = o.casilla;
        // setChecked() does not emit clicked(), so clearing the other boxes does not call
        // alPulsar() again.
        connect(casilla, &QCheckBox::clicked, this, [this, casilla] { alPulsar(casilla); });
    }
    connect(ui->guardar, &QPushButton::clicked, this, &FichajeDuplicadoOverviewController::handleGuardar);
    connect(ui->cancelar, &QPushButton::clicked, this, &FichajeDuplicadoOverviewController::handleCancelar);
}

FichajeDuplicadoOverviewController::~FichajeDuplicadoOverviewController() = default;

void FichajeDuplicadoOverviewController::initialize() {
    const auto filas = fichajeDuplicadoDAO.obtenerListaFichajeDuplicado();
    // No value means the read failed, an empty list that nothing is stored; both show the default,
    // but the first makes guardar() refuse.
    lecturaFallida = !filas.has_value();
    if (filas && !filas->isEmpty() && filas->first()) {
        fichajeDuplicado = filas->first();
        nuevo = false;
        marcarTiempo(fichajeDuplicado->getTiempo());
    } else {
        fichajeDuplicado = std::make_shared<FichajeDuplicado>();
        nuevo = true;
        marcarTiempo(kTiempoPorDefecto);
    }
}

void FichajeDuplicadoOverviewController::marcar(QCheckBox* casilla) {
    for (const Opcion& o : opciones) o.casilla->setChecked(false);
    casilla->setChecked(true);
}

void FichajeDuplicadoOverviewController::marcarTiempo(int32_t tiempo) {
    for (const Opcion& o : opciones) {
        // 10 is left to the fallback below, which checks the same box. A stored 20 finds its own
        // box; a stored 15 finds none and shows as 10.
        if (o.tiempo == tiempo && tiempo != kTiempoOtros) {
            marcar(o.casilla);
            return;
        }
    }
    marcar(ui->check10m);
}

void FichajeDuplicadoOverviewController::alPulsar(QCheckBox* pulsada) {
    // The pressed box keeps its new state, so pressing a checked box leaves none checked.
    for (const Opcion& o : opciones) {
        if (o.casilla != pulsada) o.casilla->setChecked(false);
    }
}

void FichajeDuplicadoOverviewController::handleGuardar() {
    ningunoElegido = true;
    int32_t tiempo = kTiempoPorDefecto;
    for (const Opcion& o : opciones) {
        if (o.casilla->isChecked()) {
            tiempo = o.tiempo;
            ningunoElegido = false;
            break;
        }
    }
    // The object takes the minutes before the question; after a refusal the next press sets them
    // anew.
    fichajeDuplicado->setTiempo(tiempo);
    mostrarAlertaConfirmarGuardado();
}

void FichajeDuplicadoOverviewController::handleCancelar() {
    if (mainApp) mainApp->manejarVolver();
}

bool FichajeDuplicadoOverviewController::guardar() {
    if (lecturaFallida) {
        Consola::error(
            QStringLiteral("No se guardó el fichaje duplicado: no se pudo leer el valor guardado."));
        return false;
    }
    try {
        if (nuevo) {
            const int64_t id = PersistenceExecutor::ejecutar(QStringLiteral("save"), fichajeDuplicado).id();
            // An id of 0 counts as a failed insert, and nuevo stays true.
            if (id == 0) return false;
            // The row exists now; a further save of this screen must not insert another one.
            nuevo = false;
            return true;
        }
        return PersistenceExecutor::ejecutar(QStringLiteral("update"), fichajeDuplicado).ok();
    } catch (const std::exception& e) {
        Consola::error(
            QStringLiteral("No se pudo guardar el fichaje duplicado: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void FichajeDuplicadoOverviewController::mostrarAlertaConfirmarGuardado() {
    const QString contenido =
        ningunoElegido ? QStringLiteral(
                             "Si no selecciona alguna alternativa se guardará por defecto el intervalo de "
                             "5 minutos. Está seguro que desea continuar?")
                       : QStringLiteral("Está seguro que desea guardar los cambios?");
    // The screen may be destroyed while the question is open; vivo is then null and no member may
    // be touched.
    QPointer<FichajeDuplicadoOverviewController> vivo(this);
    const bool si = AlertasConfiguracion::confirmar(contenido, this);
    if (!vivo || !si) return;
    if (guardar()) {
        mostrarAlertaGuardadoExitoso();
    } else {
        mostrarAlertaGuardadoFallido();
    }
}

void FichajeDuplicadoOverviewController::mostrarAlertaGuardadoExitoso() {
    QPointer<FichajeDuplicadoOverviewController> vivo(this);
    Alertas::mostrar(AlertasConfiguracion::guardadoExitoso(), this);
    if (vivo && mainApp) mainApp->manejarVolver();
}

void FichajeDuplicadoOverviewController::mostrarAlertaGuardadoFallido() {
    // Once answered the reader is closed and the program ends.
    Alertas::mostrarFatal(AlertasConfiguracion::guardadoFallido(), Salida::Causa::ErrorGuardado, true, this);
}
