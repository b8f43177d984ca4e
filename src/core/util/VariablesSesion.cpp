#include "VariablesSesion.h"

#include "UtilCalendar.h"
#include "Version.h"

VariablesSesion& VariablesSesion::getInstance() {
    // Initialised exactly once, even when the first calls race, and never destroyed:
    // threads still running while the process ends may go on reading it.
    static VariablesSesion* const instancia = new VariablesSesion();
    return *instancia;
}

VariablesSesion::VariablesSesion(std::unique_ptr<HuellaDigitalDAO> huellaDigitalDAO)
    : version_(QStringLiteral(TERMINAL_VERSION)),
      huellaDigitalDAO_(huellaDigitalDAO ? std::move(huellaDigitalDAO)
                                         : std::make_unique<HuellaDigitalDAO>()) {}

VariablesSesion::~VariablesSesion() = default;

void VariablesSesion::setFechaHoraReloj(const QDateTime& fecha) {
    if (!fecha.isValid()) {
        fechaHoraReloj_.set(std::nullopt);
        return;
    }
    const int32_t minutos = isOffline() ? 0 : getTimeZoneMinute();
    fechaHoraReloj_.set(UtilCalendar::sumarFecha(fecha.toLocalTime(), 0, 0, 0, minutos, 0));
}

void VariablesSesion::setFechaHoraServidor(const QDateTime& fecha) {
    fechaHoraServidor_.set(fecha.isValid() ? std::optional<QDateTime>(fecha) : std::nullopt);
}

void VariablesSesion::sumarSegFechaHora() {
    const auto unSegundoMas = [](const std::optional<QDateTime>& reloj) -> std::optional<QDateTime> {
        if (!reloj) return std::nullopt;
        return UtilCalendar::sumarFecha(*reloj, 0, 0, 0, 0, 1);
    };
    fechaHoraReloj_.actualizar(unSegundoMas);
    fechaHoraServidor_.actualizar(unSegundoMas);
}

void VariablesSesion::actualizarHuellasBD(
    const std::function<void(std::optional<ListaHuellas>&, MapaHuellas&)>& cambio) {
    std::optional<ListaHuellas> listaAnterior;
    MapaHuellas mapaAnterior;
    std::scoped_lock lock(huellasListBD_.mutex(), huellasMapBD_.mutex());
    std::optional<ListaHuellas> lista = huellasListBD_.valorBloqueado();
    MapaHuellas mapa = huellasMapBD_.valorBloqueado();
    cambio(lista, mapa);
    listaAnterior = std::exchange(huellasListBD_.valorBloqueado(), std::move(lista));
    mapaAnterior = std::exchange(huellasMapBD_.valorBloqueado(), std::move(mapa));
}

void VariablesSesion::iniciarSesion() {
    const ListaHuellas lista = huellaDigitalDAO_->obtenerListaHuellasDigitales();
    MapaHuellas mapa;
    mapa.reserve(lista.size());
    for (const auto& huella : lista) {
        if (huella && huella->getIdHuellaDigital()) mapa.insert(*huella->getIdHuellaDigital(), huella);
    }
    huellasListBD_.set(lista);
    huellasMapBD_.set(std::move(mapa));
}
