#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BibliotecaLector.h"
#include "bean/HuellaDigitalDAO.h"

class HuellaDigital;
class PantallaMarcacion;
class PantallaRegistroHuellas;
class PantallaVerificacionAdmin;
class SessionFactory;

// The one way into the fingerprint reader: opens and closes it and its template cache,
// runs the capture thread, enrols a finger by three presses, hands captures to the screen
// that uses the reader (chosen by the mode, vistaActiva), keeps the cache filled and plays
// the light and beeper patterns. The program's one instance is VariablesSesion::getFS().
//
// Screens register themselves (setLoginOverview, ...) and must clear their registration
// (set it to nullptr) before they are destroyed. Once FreeSensor has returned on a thread
// other than the capture thread, no callback of the capture thread is still running.
class FS {
public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;

    // Modes (vistaActiva) and the screen each one calls back.
    static constexpr int32_t VISTA_NUEVO_EMPLEADO_GE = 1;  // enrolment, getNuevoEmpleadoGEOverview
    static constexpr int32_t VISTA_REGISTRAR_HUELLAS = 3;  // enrolment, getRegistrarHuellasOverview
    static constexpr int32_t VISTA_LOGIN = 4;              // identification and administrator
    static constexpr int32_t VISTA_CONEXION_CONFIGURACION = 5;  // administrator, kind 1
    static constexpr int32_t VISTA_NUEVO_EMPLEADO_ER = 6;       // enrolment, getNuevoEmpleadoEROverview
    static constexpr int32_t VISTA_CONEXION_OFFLINE = 7;        // administrator, kind 2

    static constexpr int32_t TAMANO_PLANTILLA = LHD_TEMPLATE_MAX;

    struct Opciones {
        // Empty: the setting reader/library, else the library built with the program.
        QString rutaBiblioteca;
        // Settings of the simulated device handed to the library as they are (spool,
        // noDevice, readFailureEvery, debug). Absent: taken from the settings file for
        // every one the environment does not set.
        std::optional<std::map<std::string, std::string>> ajustesLector;
        QString rutaImagen = QStringLiteral("huellas/ultimaHuella.bmp");
        int32_t sondeoMs = 400;
        int32_t pausaCierreMs = 500;
        // Every pause of the light and beeper patterns; empty: the thread sleeps.
        std::function<void(int32_t ms)> pausaPatron;
        // Empty: one of its own.
        std::shared_ptr<HuellaDigitalDAO> dao;
    };

    FS();
    explicit FS(Opciones opciones);
    ~FS();
    FS(const FS&) = delete;
    FS& operator=(const FS&) = delete;

    // The reader library loads and every entry point resolves; otherwise false, with the
    // reason printed on the console. The reader is not opened.
    bool driverInstalado();

    // Opening and closing (results in EstadoSensorCodes).
    int32_t iniciarFS();
    void FreeSensor();
    int64_t iniciarBD();
    void freeBD();

    // Template cache; with no cache open nothing happens and -7 is the result.
    //
    // A fill adds stored fingerprints under their own ids. A single change
    // (cargarTemplateEnMemoriaFromDB, borrarTemplateMemoria) made while a fill runs is applied
    // again when the fill ends, so the fill never puts an older template back over it.
    // llenarCache reads its fingerprints only once it has begun: a fingerprint that is
    // written to the database and then changed singly in the cache ends with its new template
    // whichever comes first, that change or the fill.
    void llenarCache(const std::function<std::optional<ListaHuellas>()>& leer);
    // The session's fingerprint list as it is when the fill begins.
    void cargarTemplatesDeSesion();
    void cargarTemplatesEnMemoriaFromDB(const ListaHuellas& huellas);
    void cargarTemplatesEnMemoriaFromDB(const std::optional<ListaHuellas>& huellas);
    // Tests only: runs on the filling thread between the read of the fingerprints and their
    // adding (empty: nothing).
    void setAlLlenarCache(std::function<void()> f);

    // The server commands' own cache: a second cache of the library that the reader's opening
    // and closing never touch, so a received template is judged against every stored finger
    // whatever the screens do with the reader meanwhile. A fill builds a new one from what
    // `leer` gives and then takes its place; nothing read (a failed read) leaves no cache, so
    // no template passes for new. Single changes of stored ids (cargarTemplateEnMemoriaFromDB,
    // borrarTemplateMemoria) reach it as they reach the reader's cache, also during its fill.
    void llenarCacheComandos(const std::function<std::optional<ListaHuellas>()>& leer);
    // The same, from the fingerprint table.
    void llenarCacheComandos(HuellaDigitalDAO& dao);
    // What a command run needs at its start: the reader's cache (opened when it is not) and the
    // commands' own, each holding every stored fingerprint. Single changes keep a cache current,
    // so one that took in this database's table since it opened (a fill from the table or from
    // the session list, which follows it) takes in only the fingerprints stored since (stored
    // ids only grow), and one that did not is filled from the table; both from one read, with
    // the care of a fill. With both current it reads one number. A read that fails leaves the
    // reader's cache as it was and the commands without a cache; one that fails before it can
    // tell what is lacking throws, also without a commands' cache.
    void ponerCachesAlDia(HuellaDigitalDAO& dao);
    // As buscarHuellaEnMemoria, in the commands' cache; -7 while there is none.
    int32_t buscarHuellaComandos(const QByteArray& plantilla);
    int32_t cargarTemplateEnMemoriaFromDB(const std::shared_ptr<HuellaDigital>& huella);
    void cargarTemplatesTemporalesEnMemoria(const ListaHuellas& huellas);
    void cargarTemplateEnMemoria(const std::shared_ptr<HuellaDigital>& huella);
    void borrarTemplateMemoria(const std::shared_ptr<HuellaDigital>& huella);
    // Removes every temporary id these fingerprints were given since the cache opened,
    // not only the one each carries now.
    void borrarTemplateTemporalListMemoria(const ListaHuellas& huellas);
    int32_t eliminarListMemoria(const ListaHuellas& huellas);
    // The matched id (above 0), or the library's negative result; -7 with no cache.
    int32_t buscarHuellaEnMemoria(const QByteArray& plantilla);
    int32_t cantidadHuellasEnMemoria();
    void eliminarHuellasAlmacenadas();

    // Base64 through the reader library: the template's text, and back. Base64ToBlob
    // returns the number of bytes decoded into plantilla, or -5 for any text that does not
    // give a template (also any text that is not entirely Base64).
    QString BlobToBase64(const QByteArray& plantilla);
    int32_t Base64ToBlob(const QString& texto, QByteArray& plantilla);

    // Device.
    QString obtenerSerie();
    int32_t controlarSensor(int32_t codigo, int32_t valor);
    void apagarLucesSonido();
    void cancelarRegistro();
    void cancelarVerificacion();
    // Each blocks its caller for 1100 ms.
    void lucesSonidoCorrecto();
    void lucesSonidoError();
    void lucesSonidoSuccess();

    // Mode and screens.
    int32_t getVistaActiva() const { return vistaActiva_; }
    void setVistaActiva(int32_t v) { vistaActiva_ = v; }
    PantallaMarcacion* getLoginOverview() const { return loginOverview_; }
    void setLoginOverview(PantallaMarcacion* p) { loginOverview_ = p; }
    PantallaVerificacionAdmin* getConexionOverview() const { return conexionOverview_; }
    void setConexionOverview(PantallaVerificacionAdmin* p) { conexionOverview_ = p; }
    PantallaRegistroHuellas* getRegistrarHuellasOverview() const { return registrarHuellasOverview_; }
    void setRegistrarHuellasOverview(PantallaRegistroHuellas* p) { registrarHuellasOverview_ = p; }
    PantallaRegistroHuellas* getNuevoEmpleadoGEOverview() const { return nuevoEmpleadoGEOverview_; }
    void setNuevoEmpleadoOverview(PantallaRegistroHuellas* p) { nuevoEmpleadoGEOverview_ = p; }
    PantallaRegistroHuellas* getNuevoEmpleadoEROverview() const { return nuevoEmpleadoEROverview_; }
    void setNuevoEmpleadoEROverview(PantallaRegistroHuellas* p) { nuevoEmpleadoEROverview_ = p; }
    // The waiting dialog of the enrolment screens (GUI thread only).
    QObject* getAlertaActiva() const { return alertaActiva_; }
    void setAlertaActiva(QObject* alerta) { alertaActiva_ = alerta; }

    bool isEstado_registrando() const { return estadoRegistrando_; }
    void setEstado_registrando(bool v) { estadoRegistrando_ = v; }
    bool isEstado_identificando() const { return estadoIdentificando_; }
    void setEstado_identificando(bool v) { estadoIdentificando_ = v; }
    bool isEstado_identificando_admin() const { return estadoIdentificandoAdmin_; }
    void setEstado_identificando_admin(bool v) { estadoIdentificandoAdmin_ = v; }

    // State, as the reader sees it.
    int64_t getDispositivo() const { return dispositivo_; }
    int64_t getCache() const { return cache_; }
    int32_t getAncho() const { return ancho_; }
    int32_t getAlto() const { return alto_; }
    bool isDetenido() const { return detenido_; }
    int32_t getIndicePulsacion() const { return indicePulsacion_; }
    // The captures the capture thread has finished handling since this front end was made,
    // whatever became of them (tests wait on it to know a press has been dealt with).
    uint64_t getCapturasAtendidas() const { return capturasAtendidas_; }
    int32_t getProximoIdTemporal() const { return proximoIdTemporal_; }
    // The merged template of the last enrolment (its merged length).
    QByteArray getUltimaPlantillaFusionada() const;
    QString getUltimoBase64() const;

private:
    using Bufer = std::array<uint8_t, TAMANO_PLANTILLA>;

    std::shared_ptr<BibliotecaLector> biblioteca();
    void configurar(BibliotecaLector& b);
    void cerrarTodo();
    void esperarHiloAnterior();
    void pausa(int32_t ms);
    void reproducir(const std::vector<std::pair<int32_t, int32_t>>& patron);

    void bucleCaptura(std::shared_ptr<std::atomic<bool>> detener);
    void alCapturar();
    void procesarPlantilla();
    std::pair<QByteArray, QString> plantillaIdentificacion();
    void inscribirPulsacion();
    void fallaProcesamiento(const QString& motivo);
    PantallaRegistroHuellas* pantallaRegistro() const;
    bool registrada(const PantallaRegistroHuellas* p) const;
    // Runs f on the GUI thread, unless this FS is gone by then.
    void enHiloGui(std::function<void()> f);

    static Bufer acolchar(const QByteArray& plantilla);
    int32_t identificarEn(int64_t cache, const QByteArray& plantilla);
    // From the reader's cache alone.
    void borrarDeLaCacheDelLector(const ListaHuellas& huellas);
    int32_t agregarTemporal(const std::shared_ptr<HuellaDigital>& huella);
    int32_t siguienteIdTemporal();

    Opciones opciones_;
    std::shared_ptr<HuellaDigitalDAO> dao_;
    std::shared_ptr<bool> vida_ = std::make_shared<bool>(true);

    std::mutex bloqueoCarga_;
    std::shared_ptr<BibliotecaLector> biblioteca_;
    std::atomic<BibliotecaLector*> lib_{nullptr};

    // Opening and closing are serialised; the capture thread is joined outside the lock.
    std::mutex bloqueoApertura_;
    std::mutex bloqueoHilo_;
    std::thread hilo_;
    std::shared_ptr<std::atomic<bool>> detenerHilo_;
    std::mutex bloqueoEspera_;
    std::condition_variable espera_;

    std::atomic<int64_t> dispositivo_{0};
    std::atomic<int64_t> cache_{0};
    std::atomic<int64_t> cacheComandos_{0};  // replaced under bloqueoLlenados_
    std::atomic<int32_t> ancho_{0};
    std::atomic<int32_t> alto_{0};
    std::atomic<bool> detenido_{true};

    // Capture thread only.
    std::vector<uint8_t> imagen_;
    Bufer plantilla_{};
    int32_t longitud_[1] = {TAMANO_PLANTILLA};
    std::array<Bufer, 3> pulsaciones_{};
    QByteArray imagenTercera_;
    Bufer identificacion_{};

    std::atomic<int32_t> indicePulsacion_{0};
    std::atomic<uint64_t> capturasAtendidas_{0};
    mutable std::mutex bloqueoResultados_;
    QByteArray ultimaFusionada_;
    QString ultimoBase64_;

    // What single changes did to each stored id during each fill that is running (absent:
    // deleted); they and the fill's end are serialised by the lock.
    using Cambios = std::map<int32_t, std::optional<Bufer>>;
    // Adds (or with no template deletes) one id in the given cache; cambiarUna does it in both
    // caches and notes it for the fills.
    int32_t escribir(int64_t cache, int32_t id, const Bufer* plantilla);
    int32_t cambiarUna(int64_t idHuella, const Bufer* plantilla);
    // Registered before a fill reads, so what it read cannot undo a single change made since.
    std::shared_ptr<Cambios> anotarLlenado();
    void aplicarCambios(int64_t cache, const Cambios& cambios);
    // Each stored fingerprint under its own id.
    void agregarGuardadas(int64_t cache, const ListaHuellas& huellas);

    // How far a cache took in the fingerprint table: the cache it filled (its generation: every
    // new or freed cache is another one), the database it read and the highest stored id it
    // read there. Under bloqueoLlenados_.
    struct AlDia {
        uint64_t generacion = 0;
        std::weak_ptr<SessionFactory> base;
        int64_t hasta = 0;
    };
    // What a cache lacks of the table: the fingerprints above `desde`, or all (`entera`).
    struct Falta {
        bool entera = true;
        int64_t desde = 0;
    };
    static std::optional<Falta> falta(const AlDia& alDia, uint64_t generacion, int64_t cache,
                                      const std::shared_ptr<SessionFactory>& base, int64_t ultimoId);
    // Each under the low 32 bits of its id, those above `desde` alone.
    void agregarPlantillas(int64_t cache, const HuellaDigitalDAO::Plantillas& plantillas, int64_t desde);
    // Fills from one read of the table what each cache lacks (nothing when absent).
    void traerTabla(HuellaDigitalDAO& dao, std::optional<Falta> lector, std::optional<Falta> comandos,
                    const std::shared_ptr<SessionFactory>& base);
    // Whenever the reader's cache is freed or a new one opens.
    void cacheDelLectorCambia();
    // With bloqueoLlenados_ held: `nueva` (0: none) becomes the commands' cache, not known to
    // hold the table; the one it replaces is returned for the caller to free.
    int64_t reemplazarCacheComandos(int64_t nueva);
    AlDia alDiaLector_, alDiaComandos_;
    uint64_t generacionLector_ = 1, generacionComandos_ = 1;
    std::mutex bloqueoLlenados_;
    std::vector<std::shared_ptr<Cambios>> llenados_;
    std::mutex bloqueoGancho_;
    std::function<void()> alLlenarCache_;

    // Temporary ids and every one given to each fingerprint object since the cache opened.
    std::mutex bloqueoTemporales_;
    std::atomic<int32_t> proximoIdTemporal_{-1};
    std::vector<std::pair<std::weak_ptr<HuellaDigital>, int32_t>> temporales_;

    std::atomic<int32_t> vistaActiva_{0};
    std::atomic<PantallaMarcacion*> loginOverview_{nullptr};
    std::atomic<PantallaVerificacionAdmin*> conexionOverview_{nullptr};
    std::atomic<PantallaRegistroHuellas*> registrarHuellasOverview_{nullptr};
    std::atomic<PantallaRegistroHuellas*> nuevoEmpleadoGEOverview_{nullptr};
    std::atomic<PantallaRegistroHuellas*> nuevoEmpleadoEROverview_{nullptr};
    QPointer<QObject> alertaActiva_;

    std::atomic<bool> estadoRegistrando_{false};
    std::atomic<bool> estadoIdentificando_{false};
    std::atomic<bool> estadoIdentificandoAdmin_{false};
};
