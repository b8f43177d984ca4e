#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bean/HuellaDigital.h"
#include "bean/HuellaDigitalDAO.h"

class FS;

// What the running terminal knows beyond the database: the two session clocks, the
// protocol stamps and the server's options, the connectivity flags, the default record
// type and the in-memory copy of every stored fingerprint. One instance per process.
//
// Every field may be read on one thread while another replaces it: scalars are atomics,
// everything else is swapped whole under its own short lock, and a getter returns a copy.
// The fingerprint list and map are never changed in place, so a copy taken earlier stays
// consistent. There is no lock common to all fields.
class VariablesSesion {
  public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;
    using MapaHuellas = QHash<int64_t, std::shared_ptr<HuellaDigital>>;

    // The one instance, created on the first call (safe from any thread).
    static VariablesSesion& getInstance();
    // The one reader front end of the process; it lives in the reader layer.
    static FS& getFS();

    VariablesSesion(const VariablesSesion&) = delete;
    VariablesSesion& operator=(const VariablesSesion&) = delete;
    virtual ~VariablesSesion();

    // ATTLOGStamp and OPERLOGStamp last given by the server.
    std::optional<int64_t> getStamp() const { return stamp_.get(); }
    void setStamp(std::optional<int64_t> v) { stamp_.set(v); }
    std::optional<int64_t> getOpStamp() const { return opStamp_.get(); }
    void setOpStamp(std::optional<int64_t> v) { opStamp_.set(v); }
    // Seconds between two synchronisation passes.
    int32_t getDelay() const { return delay_.load(); }
    void setDelay(int32_t v) { delay_.store(v); }
    // Minutes added to the server's time to get the terminal's local time.
    int32_t getTimeZoneMinute() const { return timeZoneMinute_.load(); }
    void setTimeZoneMinute(int32_t v) { timeZoneMinute_.store(v); }

    // The terminal's local clock: absent until the first handshake or offline start.
    std::optional<QDateTime> getFechaHoraReloj() const { return fechaHoraReloj_.get(); }
    // The given time in local time plus the time-zone minutes (none when offline), in
    // whole seconds. An invalid time leaves the clock absent.
    void setFechaHoraReloj(const QDateTime& fecha);
    // The server's clock, the source of every stamp.
    std::optional<QDateTime> getFechaHoraServidor() const { return fechaHoraServidor_.get(); }
    // Stored as given; an invalid time leaves the clock absent.
    void setFechaHoraServidor(const QDateTime& fecha);
    // Both clocks one second on, in whole seconds; a clock not yet set stays absent.
    void sumarSegFechaHora();
    // The last time the server clock was set (a handshake's Date, an offline start): the time
    // given, the moment it was given and how many sets there have been. The header's clock tells
    // by it how far a set moves the time it shows.
    struct FijacionReloj {
        std::optional<QDateTime> fecha;
        std::chrono::steady_clock::time_point momento{};
        uint64_t numero = 0;
    };
    FijacionReloj getFijacionReloj() const;
    // The header clock's step: the server clock to `servidor` and the local clock to it as
    // setFechaHoraReloj puts it, both in whole seconds; not a set. Unless the server clock was
    // set after set `numero`: then nothing changes and the result is false.
    bool avanzarRelojes(const QDateTime& servidor, uint64_t numero);

    bool isConectado() const { return conectado_.load(); }
    void setConectado(bool v) { conectado_.store(v); }
    // Record type (0 to 3) applied when the user has not chosen one.
    int32_t getTipoRegistroDefault() const { return tipoRegistroDefault_.load(); }
    void setTipoRegistroDefault(int32_t v) { tipoRegistroDefault_.store(v); }
    bool isFsIniciado() const { return fsIniciado_.load(); }
    void setFsIniciado(bool v) { fsIniciado_.store(v); }

    // Every stored fingerprint as last loaded; absent only when a caller stored none.
    std::optional<ListaHuellas> getHuellasListBD() const { return huellasListBD_.get(); }
    void setHuellasListBD(std::optional<ListaHuellas> v) { huellasListBD_.set(std::move(v)); }
    // The same fingerprints by idHuellaDigital.
    MapaHuellas getHuellasMapBD() const { return huellasMapBD_.get(); }
    void setHuellasMapBD(MapaHuellas v) { huellasMapBD_.set(std::move(v)); }
    // Applies a change to the list and the map, with no other change of either in between:
    // the way to add or remove single fingerprints. A copy a reader took keeps what it had
    // (the collections are implicitly shared and copied before they change), and collections
    // nobody else holds are changed where they are, whatever their size. The change runs under
    // the collections' locks, so it must not call back into them.
    void actualizarHuellasBD(const std::function<void(std::optional<ListaHuellas>&, MapaHuellas&)>& cambio);
    // Reloads the fingerprint list and map from the database as new collections. A change
    // made through actualizarHuellasBD while the database is being read is not lost: the
    // fingerprints it touched keep in the new collections what the change left for them.
    void iniciarSesion();
    // Tests only: runs on the reloading thread between the read of the database and the
    // replacement of the collections (empty: nothing).
    void setAlRecargarHuellas(std::function<void()> f) { alRecargarHuellas_.set(std::move(f)); }

    bool isSensorConectado() const { return sensorConectado_.load(); }
    void setSensorConectado(bool v) { sensorConectado_.store(v); }
    bool isUsaMayus() const { return usaMayus_.load(); }
    void setUsaMayus(bool v) { usaMayus_.store(v); }
    bool isSinConexion() const { return sinConexion_.load(); }
    void setSinConexion(bool v) { sinConexion_.store(v); }
    // Running offline: the clocks follow the computer's clock without offset.
    bool isOffline() const { return offline_.load(); }
    void setOffline(bool v) { offline_.store(v); }
    // Last mouse or key press, in milliseconds of the server clock.
    std::optional<int64_t> getUltimaActividad() const { return ultimaActividad_.get(); }
    void setUltimaActividad(std::optional<int64_t> v) { ultimaActividad_.set(v); }
    bool isSyncronizando() const { return syncronizando_.load(); }
    void setSyncronizando(bool v) { syncronizando_.store(v); }
    // The program's version, compared with the published one.
    QString getVersion() const { return version_.get(); }
    void setVersion(QString v) { version_.set(std::move(v)); }

  protected:
    // The program uses getInstance; tests build their own instances over a given DAO.
    explicit VariablesSesion(std::unique_ptr<HuellaDigitalDAO> huellaDigitalDAO = nullptr);

  private:
    // A value replaced whole under its own lock; readers get a copy.
    template <class T>
    class Campo {
      public:
        explicit Campo(T inicial) : valor_(std::move(inicial)) {}
        T get() const {
            std::lock_guard lock(mutex_);
            return valor_;
        }
        void set(T nuevo) {
            {
                std::lock_guard lock(mutex_);
                std::swap(valor_, nuevo);
            }
            // The old value is released here, outside the lock.
        }
        template <class F>
        void actualizar(F&& cambio) {
            T anterior;
            {
                std::lock_guard lock(mutex_);
                T nuevo = cambio(static_cast<const T&>(valor_));
                anterior = std::exchange(valor_, std::move(nuevo));
            }
        }
        std::mutex& mutex() const { return mutex_; }
        T& valorBloqueado() { return valor_; }

      private:
        mutable std::mutex mutex_;
        T valor_;
    };

    Campo<std::optional<int64_t>> stamp_{int64_t{0}};
    Campo<std::optional<int64_t>> opStamp_{int64_t{0}};
    std::atomic<int32_t> delay_{60};
    std::atomic<int32_t> timeZoneMinute_{-240};
    Campo<std::optional<QDateTime>> fechaHoraReloj_{std::nullopt};
    Campo<std::optional<QDateTime>> fechaHoraServidor_{std::nullopt};
    // Under the lock of fechaHoraServidor_.
    FijacionReloj fijacion_;
    std::atomic<bool> conectado_{false};
    std::atomic<int32_t> tipoRegistroDefault_{0};
    std::atomic<bool> fsIniciado_{false};
    Campo<std::optional<ListaHuellas>> huellasListBD_{ListaHuellas()};
    Campo<MapaHuellas> huellasMapBD_{MapaHuellas()};
    std::atomic<bool> sensorConectado_{true};
    std::atomic<bool> usaMayus_{true};
    std::atomic<bool> sinConexion_{true};
    std::atomic<bool> offline_{false};
    Campo<std::optional<int64_t>> ultimaActividad_{int64_t{0}};
    std::atomic<bool> syncronizando_{false};
    Campo<QString> version_;

    // The ids of the fingerprints changed by actualizarHuellasBD during each reload that is
    // running; guarded by the locks of both collections.
    std::vector<std::shared_ptr<QSet<int64_t>>> recargas_;
    Campo<std::function<void()>> alRecargarHuellas_{{}};

    std::unique_ptr<HuellaDigitalDAO> huellaDigitalDAO_;
};
