/*
 * Runs the header: it draws the clock once a period, keeps the breadcrumb on the current screen
 * and starts the periodic synchronisation. A clock thread only posts steps to the mailbox buzon;
 * pasoReloj does the work, advancing the clocks in VariablesSesion and passing the shown time to
 * aplicarMinutos. New minutes go to evaluarMinutos, which reads the rules on a background thread,
 * stores the record type in the session and posts back so that the login screen applies it.
 * iniciarBreadCrumbBar has to fill the bar before setVista can select a screen's item.
 */
#include "PrincipalOverviewController.h"

#include <QPixmap>
#include <atomic>
#include <exception>

#include "BreadCrumbBar.h"
#include "ClienteConexion.h"
#include "EnlaceClienteConexion.h"
#include "SincronizacionPeriodica.h"
#include "LoginOverviewController.h"
#include "MainApp.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "bean/SystemDataDAO.h"
#include "ui_PrincipalOverview.h"
#include "util/Alertas.h"
#include "util/Consola.h"
#include "util/TipoRegistroAutomatico.h"
#include "util/UtilCalendar.h"
#include "util/VariablesSesion.h"

namespace {
// Atomic because the clock thread reads it before each wait while fijarPeriodoReloj may write it
// from another thread. A new value counts from the next wait.
std::atomic<int64_t> periodoRelojMs{1000};

// padre is the codigo of the parent item, empty for the root. A screen reached by two routes has
// one code for each, as NE_GE and NE_ER do.
struct ItemMiga {
    const char* codigo;
    const char* texto;
    const char* padre;
};
// Parents come before their children; children appear in this order.
const ItemMiga kMigas[] = {
    {"L", " Inicio ", ""},
    {"M", " Menú ", "L"},
    {"GE", " Gestion de empleados ", "M"},
    {"NE_GE", " Nuevo empleado ", "GE"},
    {"RE_GE", " Registro de empleado ", "NE_GE"},
    {"ER", " Empleados registrados ", "GE"},
    {"RH", " Registro de huellas ", "ER"},
    {"NE_ER", " Nuevo empleado ", "ER"},
    {"RE_ER", " Registro de empleado ", "NE_ER"},
    {"RA", " Registros de asistencia ", "M"},
    {"RG", " Registros guardados ", "RA"},
    {"CS", " Conexión servidor ", "M"},
    {"CO", " Configuraciones ", "M"},
    {"EA", " Estado de marcación ", "CO"},
    {"ADMS", " Configuración del servidor ", "CO"},
    {"FD", " Administrar fichaje duplicado ", "CO"},
    {"MO", " Modo sin conexión ", "CO"},
};

// Largest size of the logo; the aspect ratio is kept, so one side may come out smaller.
constexpr int kAnchoLogo = 451;
constexpr int kAltoLogo = 90;
}  // namespace

PrincipalOverviewController::PrincipalOverviewController(QWidget* parent)
    : PrincipalOverviewController(Colaboradores{}, parent) {}

// A collaborator left null is replaced by a newly made one, so a caller can supply just those it
// wants to share or substitute.
PrincipalOverviewController::PrincipalOverviewController(Colaboradores c, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::PrincipalOverview>()),
      estadoAutomaticoRegistroDAO(c.estadoAutomaticoRegistroDAO ? c.estadoAutomaticoRegistroDAO
                                                                : std::make_shared<EstadoAutomaticoRegistroDAO>()),
      systemDataDAO(c.systemDataDAO ? c.systemDataDAO : std::make_shared<SystemDataDAO>()),
      clienteConexion(c.clienteConexion ? c.clienteConexion : std::make_shared<ClienteConexion>()),
      buzon(std::make_shared<Buzon<PrincipalOverviewController>>(this)) {
    ui->setupUi(this);
    const QPixmap logo(QStringLiteral(":/view/imgs/logo.png"));
    if (!logo.isNull()) {
        ui->logo->setPixmap(logo.scaled(kAnchoLogo, kAltoLogo, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    initialize();
}

PrincipalOverviewController::~PrincipalOverviewController() {
    // The clock thread uses esperaReloj through this, so it has to be stopped and joined before
    // the members go. Destroying a std::thread that is still joinable would end the program.
    buzon->cerrar();
    if (sincronizacion) sincronizacion->detener();
    esperaReloj.detener();
    if (hiloReloj.joinable()) hiloReloj.join();
}

void PrincipalOverviewController::setLoginOverviewController(LoginOverviewController* controlador) {
    loginOverviewController = controlador;
}

LoginOverviewController* PrincipalOverviewController::getLoginOverviewController() const {
    // The QPointer turns null when the login screen is destroyed, so callers must test the result.
    return loginOverviewController.data();
}

void PrincipalOverviewController::iniciarBreadCrumbBar() {
    BreadCrumbBar* barra = ui->breadcrumb;
    barra->limpiar();
    for (const ItemMiga& m : kMigas) {
        barra->agregarItem(QString::fromUtf8(m.codigo), QString::fromUtf8(m.texto), QString::fromUtf8(m.padre));
    }
    barra->seleccionar(QStringLiteral("L"));
}

void PrincipalOverviewController::setVista(const QString& codigo) { ui->breadcrumb->seleccionar(codigo); }

void PrincipalOverviewController::fijarPeriodoReloj(std::chrono::milliseconds periodo) {
    periodoRelojMs = periodo.count();
}

void PrincipalOverviewController::iniciarReloj() {
    // A second call does nothing while the clock thread exists.
    if (hiloReloj.joinable()) return;
    // Gives actualizarTipoRegistro a minute to work with before the first step is drawn; with no
    // session time it stays invalid and that method does nothing.
    ultimaMostrada = VariablesSesion::getInstance().getFechaHoraReloj().value_or(QDateTime());
    std::shared_ptr<Buzon<PrincipalOverviewController>> destino = buzon;
    // Fixed delay: each step is planned one period after the previous one was handed over.
    hiloReloj = std::thread([this, destino] {
        // The step is posted before the wait, so the first comes at once, and the loop ends when
        // dormir returns false.
        do {
            destino->publicar([](PrincipalOverviewController& c) { c.pasoReloj(); });
        } while (esperaReloj.dormir(std::chrono::milliseconds(periodoRelojMs.load())));
    });
}

void PrincipalOverviewController::pasoReloj() {
    VariablesSesion& sesion = VariablesSesion::getInstance();
    const std::optional<QDateTime> servidor = sesion.getFechaHoraServidor();
    // Before the first handshake or offline start there is no time to show.
    if (!servidor) return;
    const VariablesSesion::FijacionReloj fijacion = sesion.getFijacionReloj();
    std::optional<RelojCabecera::Fijacion> nueva;
    // A set counts once: its number has to differ from the last one seen. Without a new set, paso
    // simply adds a second to its previous time.
    if (fijacion.numero != fijacionVista && fijacion.fecha)
        nueva = RelojCabecera::Fijacion{*fijacion.fecha, fijacion.momento};
    // The session's time matters only on the first step; later ones build on the previous step and
    // on any new set.
    const QDateTime hora = reloj.paso(*servidor, nueva, std::chrono::steady_clock::now());
    // A set that comes meanwhile is the next step's to read.
    sesion.avanzarRelojes(hora, fijacion.numero);
    fijacionVista = fijacion.numero;

    // The zone offset goes only into the shown time; the session clocks were advanced with hora,
    // without it. Offline, no offset is added.
    const int32_t zona = sesion.isOffline() ? 0 : sesion.getTimeZoneMinute();
    const QDateTime mostrada = UtilCalendar::sumarFecha(hora, 0, 0, 0, zona, 0);
    ultimaMostrada = mostrada;
    ui->horas->setText(mostrada.toString(QStringLiteral("HH")));
    ui->minutos->setText(mostrada.toString(QStringLiteral("mm")));
    ui->segundos->setText(mostrada.toString(QStringLiteral("ss")));
    aplicarMinutos(mostrada);
}

namespace {

QDateTime inicioDelMinuto(const QDateTime& hora) {
    return hora.addSecs(-hora.time().second());
}

// However far the shown time jumps, a day's worth of minutes holds every start a rule can have.
constexpr int kMinutosDeUnDia = 24 * 60;

}  // namespace

// Works out which minutes the shown time has entered since minutoAplicado. One minute back, from
// 10:05 to 10:04, changes nothing, so 10:05 is not evaluated twice. Back to 10:03, the mark moves
// there, and 10:04 and 10:05 are evaluated again when they come.
void PrincipalOverviewController::aplicarMinutos(const QDateTime& mostrada) {
    const QDateTime minuto = inicioDelMinuto(mostrada);
    // On the first call the mark is the minute of one second earlier. At 10:05:00 that is 10:04,
    // so 10:05 is evaluated; at 10:05:20 it is 10:05 already, and nothing is due.
    if (!minutoAplicado) minutoAplicado = inicioDelMinuto(mostrada.addSecs(-1));
    if (minuto > *minutoAplicado) {
        // Every minute the shown time has passed into, once, whatever seconds were drawn.
        QList<QDateTime> minutos;
        // From 10:00 to 10:03 the list is 10:01, 10:02 and 10:03. After a jump of a week it starts
        // 1439 minutes before the new minute, which makes 1440 entries at most.
        QDateTime m = std::max(minutoAplicado->addSecs(60), minuto.addSecs(-60 * (kMinutosDeUnDia - 1)));
        for (; m <= minuto; m = m.addSecs(60)) minutos.append(m);
        minutoAplicado = minuto;
        evaluarMinutos(minutos);
    } else if (minuto < minutoAplicado->addSecs(-60)) {
        // The clock was set back further than the minute before: its minutes come again.
        minutoAplicado = minuto;
    }
}

void PrincipalOverviewController::actualizarTipoRegistro() {
    // Evaluates the shown minute again without moving minutoAplicado, so the clock's own sequence
    // of minutes is not disturbed.
    if (ultimaMostrada.isValid()) evaluarMinutos({inicioDelMinuto(ultimaMostrada)});
}

void PrincipalOverviewController::evaluarMinutos(const QList<QDateTime>& minutos) {
    std::shared_ptr<EstadoAutomaticoRegistroDAO> dao = estadoAutomaticoRegistroDAO;
    std::shared_ptr<Buzon<PrincipalOverviewController>> destino = buzon;
    // The thread captures the DAO, the mailbox and the minutes but not this, so it does not depend
    // on the controller still existing.
    HiloFondo::lanzar([dao, destino, minutos] {
        VariablesSesion& sesion = VariablesSesion::getInstance();
        try {
            // The rules are read again for each evaluation, so a stored change counts from the
            // next one.
            const auto reglas = TipoRegistroAutomatico::desde(dao->obtenerListaEstadoAutomaticoRegistro());
            // In order: the rule of the latest minute that has one is the one in force.
            for (const QDateTime& m : minutos) {
                // A minute without a rule leaves the session's record type as it was.
                if (const auto tipo = TipoRegistroAutomatico::tipoDelMinuto(
                        reglas, UtilCalendar::obtieneNumeroDiaSemana(m), m.toString(QStringLiteral("HH")),
                        m.toString(QStringLiteral("mm")))) {
                    sesion.setTipoRegistroDefault(*tipo);
                }
            }
        } catch (const std::exception& e) {
            Consola::error(QStringLiteral("No se pudo leer el estado automático de registro: %1")
                               .arg(QString::fromLocal8Bit(e.what())));
        }
        // Posted after a failed read too; the login screen then applies the type the session
        // already had.
        destino->publicar([](PrincipalOverviewController& c) {
            if (LoginOverviewController* login = c.getLoginOverviewController()) login->actualizarTipoRegistro();
        });
    });
}

void PrincipalOverviewController::iniciarConsultasConexion() {
    if (sincronizacion) return;
    // The link is declared before sincronizacion in the class, so it is destroyed after the object
    // that was built on it.
    enlaceSincronizacion = std::make_unique<EnlaceClienteConexion>(clienteConexion);
    sincronizacion = std::make_unique<SincronizacionPeriodica>(
        *enlaceSincronizacion, *systemDataDAO, [destino = buzon] {
            // The alert is posted to the mailbox instead of being shown from within the callback.
            destino->publicar([](PrincipalOverviewController& c) { c.mostrarAlertaErrorBD(); });
        });
    sincronizacion->iniciar();
}

void PrincipalOverviewController::mostrarAlertaErrorBD() {
    Alertas::Alerta a;
    a.tipo = Alertas::Tipo::Error;
    a.titulo = QStringLiteral("Error Base de datos");
    a.cabecera = QStringLiteral("Ha ocurrido un error en la base de datos.");
    a.contenido = QStringLiteral("El programa debe cerrarse");
    a.botones = {Alertas::Boton{QStringLiteral("Aceptar"), QMessageBox::RejectRole, {}}};
    Alertas::mostrarFatal(a, Salida::Causa::ErrorBaseDatos, false, window());
}
