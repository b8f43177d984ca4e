/*
 * Keeps the session's two clocks and its in-memory fingerprints consistent while several threads
 * use them. The server clock and the record of its last set share one lock, which lets
 * avanzarRelojes drop a step computed from an outdated set. The fingerprint list and map change
 * together under both their locks. iniciarSesion reads the database without those locks, so it
 * first registers a set of ids in recargas_; actualizarHuellasBD fills that set, and the reload
 * merges the entries concerned before it swaps in the new collections.
 */
#include "VariablesSesion.h"

#include "UtilCalendar.h"
#include "Version.h"

namespace {

using Lista = VariablesSesion::ListaHuellas;
using Mapa = VariablesSesion::MapaHuellas;

std::optional<int64_t> idDe(const std::shared_ptr<HuellaDigital>& h) {
    return h ? h->getIdHuellaDigital() : std::nullopt;
}

// Groups entries by id because the list, unlike the map, can hold the same id more than once. Null
// entries and those without an id are left out, so changes to them are not noted.
QHash<int64_t, Lista> porId(const std::optional<Lista>& lista) {
    QHash<int64_t, Lista> r;
    if (!lista) return r;
    for (const auto& h : *lista) {
        if (const auto id = idDe(h)) r[*id].append(h);
    }
    return r;
}

// Adds to `ids` every fingerprint id whose entries differ between the two states, in the
// list or in the map.
void anotarDiferencias(const std::optional<Lista>& listaAntes, const Mapa& mapaAntes,
                       const std::optional<Lista>& listaDespues, const Mapa& mapaDespues,
                       QSet<int64_t>& ids) {
    for (auto it = mapaAntes.cbegin(); it != mapaAntes.cend(); ++it) {
        const auto d = mapaDespues.constFind(it.key());
        // The values are shared pointers, so this compares addresses: replacing an object is
        // noticed, but editing the same object in place is not.
        if (d == mapaDespues.cend() || d.value() != it.value()) ids.insert(it.key());
    }
    for (auto it = mapaDespues.cbegin(); it != mapaDespues.cend(); ++it) {
        if (!mapaAntes.contains(it.key())) ids.insert(it.key());
    }
    const auto antes = porId(listaAntes);
    const auto despues = porId(listaDespues);
    for (auto it = antes.cbegin(); it != antes.cend(); ++it) {
        // For an id that is gone, value() returns an empty list, which differs from the group held
        // before; removals are thus caught here too.
        if (despues.value(it.key()) != it.value()) ids.insert(it.key());
    }
    for (auto it = despues.cbegin(); it != despues.cend(); ++it) {
        if (!antes.contains(it.key())) ids.insert(it.key());
    }
}

// The entries of `ids` in `lista` and `mapa` become those of the current collections.
void conservarCambios(const QSet<int64_t>& ids, const std::optional<Lista>& listaActual,
                      const Mapa& mapaActual, Lista& lista, Mapa& mapa) {
    if (ids.isEmpty()) return;
    const auto cambiada = [&ids](const std::shared_ptr<HuellaDigital>& h) {
        const auto id = idDe(h);
        return id && ids.contains(*id);
    };
    // Entries of the changed ids are taken out and the current ones appended, so they move to the
    // end of the list. An id no longer in the current list simply disappears.
    lista.removeIf(cambiada);
    if (listaActual) {
        for (const auto& h : *listaActual) {
            if (cambiada(h)) lista.append(h);
        }
    }
    for (const int64_t id : ids) {
        const auto actual = mapaActual.constFind(id);
        if (actual != mapaActual.cend()) {
            mapa.insert(id, actual.value());
        } else {
            mapa.remove(id);
        }
    }
}

}  // namespace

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
    // The offset may be negative: with -240 a server time of 12:00 gives 08:00 on the local clock.
    const int32_t minutos = isOffline() ? 0 : getTimeZoneMinute();
    fechaHoraReloj_.set(UtilCalendar::sumarFecha(fecha.toLocalTime(), 0, 0, 0, minutos, 0));
}

void VariablesSesion::setFechaHoraServidor(const QDateTime& fecha) {
    const std::optional<QDateTime> nueva = fecha.isValid() ? std::optional<QDateTime>(fecha) : std::nullopt;
    std::lock_guard lock(fechaHoraServidor_.mutex());
    fechaHoraServidor_.valorBloqueado() = nueva;
    // Updated under the same lock as the clock, so the two cannot be seen out of step. The number
    // also grows for an invalid time, which makes steps based on the previous set fail.
    fijacion_ = FijacionReloj{nueva, std::chrono::steady_clock::now(), fijacion_.numero + 1};
}

VariablesSesion::FijacionReloj VariablesSesion::getFijacionReloj() const {
    std::lock_guard lock(fechaHoraServidor_.mutex());
    return fijacion_;
}

bool VariablesSesion::avanzarRelojes(const QDateTime& servidor, uint64_t numero) {
    if (!servidor.isValid()) return false;
    std::lock_guard lock(fechaHoraServidor_.mutex());
    // Checked under the lock that setFechaHoraServidor takes, so no set can slip in between this
    // test and the write below.
    if (fijacion_.numero != numero) return false;
    // Adding nothing still converts to local time and drops the milliseconds.
    fechaHoraServidor_.valorBloqueado() = UtilCalendar::sumarFecha(servidor, 0, 0, 0, 0, 0);
    // The local clock's own lock, inside this one only here.
    setFechaHoraReloj(servidor);
    return true;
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
    // Declared before the lock so that they are destroyed after it is released: freeing a large
    // old collection then does not hold up readers.
    std::optional<ListaHuellas> listaAnterior;
    MapaHuellas mapaAnterior;
    // Takes both mutexes together without risk of deadlock, whatever order other callers name them
    // in.
    std::scoped_lock lock(huellasListBD_.mutex(), huellasMapBD_.mutex());
    if (recargas_.empty()) {
        cambio(huellasListBD_.valorBloqueado(), huellasMapBD_.valorBloqueado());
        return;
    }
    // A reload running must hear what changed, so the change is made on copies.
    std::optional<ListaHuellas> lista = huellasListBD_.valorBloqueado();
    MapaHuellas mapa = huellasMapBD_.valorBloqueado();
    cambio(lista, mapa);
    QSet<int64_t> ids;
    anotarDiferencias(huellasListBD_.valorBloqueado(), huellasMapBD_.valorBloqueado(), lista, mapa, ids);
    // Each running reload has its own set, and all must learn of the change because each will
    // replace the collections when it ends.
    for (const auto& recarga : recargas_) recarga->unite(ids);
    listaAnterior = std::exchange(huellasListBD_.valorBloqueado(), std::move(lista));
    mapaAnterior = std::exchange(huellasMapBD_.valorBloqueado(), std::move(mapa));
}

void VariablesSesion::iniciarSesion() {
    // Changes made while the database is read are noted from here on.
    auto cambios = std::make_shared<QSet<int64_t>>();
    // Must be called with both collection locks held, since they guard recargas_. It finds its own
    // set by pointer, so other reloads stay registered.
    auto darDeBaja = [this, &cambios] { std::erase(recargas_, cambios); };
    {
        std::scoped_lock lock(huellasListBD_.mutex(), huellasMapBD_.mutex());
        recargas_.push_back(cambios);
    }
    std::optional<ListaHuellas> lista;
    MapaHuellas mapa;
    try {
        lista = huellaDigitalDAO_->obtenerListaHuellasDigitales();
        mapa.reserve(lista->size());
        for (const auto& huella : *lista) {
            // With repeated ids the last entry read wins in the map, while the list keeps them
            // all.
            if (huella && huella->getIdHuellaDigital()) mapa.insert(*huella->getIdHuellaDigital(), huella);
        }
        if (const auto alRecargar = alRecargarHuellas_.get()) alRecargar();
    } catch (...) {
        // A failed reload leaves the collections as they were. Its set must still go, or later
        // changes would keep taking the copying path and filling it.
        std::scoped_lock lock(huellasListBD_.mutex(), huellasMapBD_.mutex());
        darDeBaja();
        throw;
    }

    std::optional<ListaHuellas> listaAnterior;
    MapaHuellas mapaAnterior;
    std::scoped_lock lock(huellasListBD_.mutex(), huellasMapBD_.mutex());
    // Unregistering, merging and swapping happen under one hold of the locks; a change let in
    // between would go unnoted and be overwritten.
    darDeBaja();
    // What the read may have missed or already outdated: for the fingerprints changed
    // meanwhile, the session's current entries are newer than the rows read.
    conservarCambios(*cambios, huellasListBD_.valorBloqueado(), huellasMapBD_.valorBloqueado(), *lista, mapa);
    listaAnterior = std::exchange(huellasListBD_.valorBloqueado(), std::move(lista));
    mapaAnterior = std::exchange(huellasMapBD_.valorBloqueado(), std::move(mapa));
}
