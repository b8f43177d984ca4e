/*
 * Runs the fingerprint reader for the screens: it opens and closes the device, keeps two template
 * caches in step with the database and turns captures into enrolments or identifications.
 * iniciarFS opens the device and starts a thread on bucleCaptura, which polls for a finger and
 * passes each capture through alCapturar and procesarPlantilla to the active screen. Closing the
 * reader frees its cache but not the commands' cache. While a cache is being filled, single
 * changes are noted and then replayed over what was read. Calls that work through lib_ do nothing
 * or give an error until biblioteca() has loaded the library.
 */
#include "FS.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "EstadoSensorCodes.h"
#include "PantallaMarcacion.h"
#include "PantallaRegistroHuellas.h"
#include "PantallaVerificacionAdmin.h"
#include "ReaderResponseCodes.h"
#include "SensorUtils.h"
#include "bean/HuellaDigital.h"
#include "bean/HuellaDigitalDAO.h"
#include "util/Ajustes.h"
#include "util/BaseDatosUtil.h"
#include "util/Consola.h"
#include "util/VariablesSesion.h"

namespace {

// With 250 as the largest stored id the first temporary one is 10250. The gap leaves room for
// fingerprints stored while the reader is open.
constexpr int32_t kIdsTemporalesSobreMaximo = 10000;
constexpr int32_t kTamanoSerie = 64;
// reproducir tells a wait from a command by this value, so no code used in a pattern may be 0.
constexpr int32_t kPausa = 0;  // a step of a pattern that only waits

const QString kIngresando = QStringLiteral("Ingresando huella...");
const QString kFaltaUna = QStringLiteral("Presione 1 vez el sensor para completar el ingreso de una huella");

// Plural wording; inscribirPulsacion uses kFaltaUna when a single press is left.
QString faltan(int32_t veces) {
    return QStringLiteral("Presione ") + QString::number(veces) +
           QStringLiteral(" veces el sensor para completar el ingreso de una huella");
}

// (code, value) or (kPausa, milliseconds).
using Patron = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t V = LHD_PARAM_GREEN_LIGHT, R = LHD_PARAM_RED_LIGHT, P = LHD_PARAM_BEEPER;

// Two beeps and three green flashes. The waits add up to 1100 ms, as in the other two patterns,
// and each pattern ends with whatever it lit turned off.
const Patron kCorrecto = {{P, 1}, {V, 1}, {kPausa, 150}, {P, 0}, {kPausa, 50}, {P, 1}, {kPausa, 100},
                          {P, 0}, {V, 0}, {kPausa, 100}, {V, 1}, {kPausa, 300}, {V, 0}, {kPausa, 100},
                          {V, 1}, {kPausa, 300}, {V, 0}};
// Four beeps over a flashing red light.
const Patron kError = {{P, 1},       {R, 1}, {kPausa, 100}, {P, 0}, {kPausa, 50}, {P, 1},       {kPausa, 100},
                       {P, 0},       {kPausa, 50}, {P, 1},  {R, 0}, {kPausa, 100}, {P, 0},      {R, 1},
                       {kPausa, 20}, {P, 1}, {kPausa, 100}, {P, 0}, {kPausa, 180}, {R, 0},      {kPausa, 100},
                       {R, 1},       {kPausa, 300}, {R, 0}};
// One beep and three green flashes, played for a capture before it is processed.
const Patron kAceptado = {{P, 1}, {V, 1}, {kPausa, 100}, {P, 0}, {kPausa, 200}, {V, 0}, {kPausa, 100},
                          {V, 1}, {kPausa, 300}, {V, 0}, {kPausa, 100}, {V, 1}, {kPausa, 300}, {V, 0}};

// Settings of the simulated device that the settings file may give.
struct AjusteLector {
    const char* clave;
    const char* variable;
    const char* ajuste;
};
// The variable names must be the ones the library reads, since configurar looks at them to see
// which settings the environment already gives.
const AjusteLector kAjustesLector[] = {
    {"spool", "LHD_SPOOL", Ajustes::kLectorSpool},
    {"noDevice", "LHD_NO_DEVICE", Ajustes::kLectorSinDispositivo},
    {"readFailureEvery", "LHD_READ_FAILURE_EVERY", Ajustes::kLectorFalloCada},
    {"debug", "LHD_DEBUG", Ajustes::kLectorDepuracion},
};

// The cache keys are the low 32 bits of the fingerprint id.
int32_t idCache(int64_t id) {
    // Ids that lie 2^32 apart share a key: 4294967301 gives 5.
    return static_cast<int32_t>(static_cast<uint32_t>(id & 0xFFFFFFFF));
}
int32_t idCache(const HuellaDigital& h) {
    // A fingerprint without an id would get key 0, so callers check for the id first.
    return idCache(h.getIdHuellaDigital().value_or(0));
}

// Only the Base64 alphabet, with at most two "=" at the end.
bool soloBase64(const QString& texto) {
    // "QQ==" leaves two characters to check. A third "=" stays in the body and is refused there,
    // and a text of nothing but padding is refused as empty.
    qsizetype fin = texto.size();
    for (int relleno = 0; relleno < 2 && fin > 0 && texto.at(fin - 1) == u'='; ++relleno) --fin;
    if (fin == 0) return false;
    for (qsizetype i = 0; i < fin; ++i) {
        const char16_t c = texto.at(i).unicode();
        const bool valido = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                            (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (!valido) return false;
    }
    return true;
}

void marcarSesion(bool iniciado) { VariablesSesion::getInstance().setFsIniciado(iniciado); }

}  // namespace

FS::FS() : FS(Opciones{}) {}

FS::FS(Opciones opciones) : opciones_(std::move(opciones)) {
    dao_ = opciones_.dao ? opciones_.dao : std::make_shared<HuellaDigitalDAO>();
}

// The capture thread uses this object's buffers and the device handle, so it is told to stop and
// joined before anything is freed, unless the destructor runs on that very thread.
FS::~FS() {
    *vida_ = false;
    {
        std::lock_guard lock(bloqueoHilo_);
        if (detenerHilo_) detenerHilo_->store(true);
    }
    detenido_ = true;
    // Wakes the thread from its wait between polls, so the join does not have to sit out sondeoMs.
    espera_.notify_all();
    esperarHiloAnterior();
    {
        std::lock_guard lock(bloqueoHilo_);
        if (hilo_.joinable()) hilo_.detach();  // destroyed from its own callback
    }
    std::lock_guard lockApertura(bloqueoApertura_);
    // cerrarTodo leaves the commands' cache alone, so it is freed here even when the reader is
    // already closed.
    if (lib_.load() != nullptr && cacheComandos_ != 0) lib_.load()->DBFree(cacheComandos_.exchange(0));
    // After cerrarTodo both handles are 0 and the library has been terminated already, so this
    // block is skipped.
    if (lib_.load() != nullptr && (dispositivo_ != 0 || cache_ != 0)) {
        BibliotecaLector& b = *lib_.load();
        if (cache_ != 0) b.DBFree(cache_);
        if (dispositivo_ != 0) b.CloseDevice(dispositivo_);
        b.Terminate();
    }
}

// ---------------------------------------------------------------------------------------
// Library

std::shared_ptr<BibliotecaLector> FS::biblioteca() {
    // Loads the library at the first call and shares it afterwards. After a failure biblioteca_
    // stays null, so the next call tries again.
    std::lock_guard lock(bloqueoCarga_);
    if (biblioteca_) return biblioteca_;
    QString ruta = opciones_.rutaBiblioteca;
    // The path given in the options comes first, then the settings file, then the built-in
    // default.
    if (ruta.isEmpty()) ruta = Ajustes::texto(Ajustes::kLectorBiblioteca).value_or(BibliotecaLector::rutaPorDefecto());
    QString error;
    biblioteca_ = BibliotecaLector::cargar(ruta, &error);
    if (!biblioteca_) {
        Consola::error(error);
        return nullptr;
    }
    // Settings go in before lib_ is published, so code that reads lib_ without the lock does not
    // meet an unconfigured library.
    configurar(*biblioteca_);
    lib_ = biblioteca_.get();
    return biblioteca_;
}

void FS::configurar(BibliotecaLector& b) {
    if (b.Configure == nullptr) return;
    if (opciones_.ajustesLector) {
        // Settings given in the options are passed as they are, without looking at the environment
        // or the settings file. The simulated device puts configured values ahead of its
        // environment, so these win.
        for (const auto& [clave, valor] : *opciones_.ajustesLector) b.Configure(clave.c_str(), valor.c_str());
        return;
    }
    // The environment, read by the library itself, wins over the settings file.
    for (const auto& a : kAjustesLector) {
        const char* entorno = std::getenv(a.variable);
        // A configured value would hide the variable inside the library, so a variable that is set
        // is left for lhd_Init to read. An empty one counts as unset, as it does there.
        if (entorno != nullptr && *entorno != '\0') continue;
        if (const auto valor = Ajustes::texto(a.ajuste)) b.Configure(a.clave, valor->toUtf8().constData());
    }
}

bool FS::driverInstalado() { return biblioteca() != nullptr; }

// ---------------------------------------------------------------------------------------
// Opening and closing

void FS::esperarHiloAnterior() {
    // The thread is moved out under the lock but joined outside it: its callback may call
    // FreeSensor, which needs bloqueoHilo_, and would otherwise wait for ever.
    std::thread anterior;
    {
        std::lock_guard lock(bloqueoHilo_);
        // A thread cannot join itself, so a call from the capture thread leaves hilo_ in place.
        if (hilo_.joinable() && hilo_.get_id() != std::this_thread::get_id()) anterior = std::move(hilo_);
    }
    if (anterior.joinable()) anterior.join();
}

// Works as a switch: with the reader open it closes it and returns CERRADO. While opening, each
// failed step goes through cerrarTodo, so no half-open reader is left behind.
int32_t FS::iniciarFS() {
    const auto b = biblioteca();
    if (!b) return EstadoSensorCodes::ERROR_INICIO;
    if (dispositivo_ != 0) {
        FreeSensor();
        return EstadoSensorCodes::CERRADO;
    }
    // A capture thread that closed the reader from its own callback may still be leaving.
    esperarHiloAnterior();

    std::unique_lock lock(bloqueoApertura_);
    if (dispositivo_ != 0) {  // opened by another thread meanwhile
        // FreeSensor takes bloqueoApertura_ itself, so the lock must be given up first.
        lock.unlock();
        FreeSensor();
        return EstadoSensorCodes::CERRADO;
    }
    if (b->Init() != ReaderResponseCodes::OK) return EstadoSensorCodes::ERROR_INICIO;
    // Only a negative count is an error here. With no reader attached the count is 0, and it is
    // OpenDevice that fails.
    if (b->GetDeviceCount() < 0) {
        cerrarTodo();
        return EstadoSensorCodes::ERROR_CANTIDAD_DISPOSITIVOS;
    }
    dispositivo_ = b->OpenDevice(0);
    if (dispositivo_ == 0) {
        cerrarTodo();
        return EstadoSensorCodes::ERROR_ABRIR_DISPOSITIVO;
    }
    // Each opening starts from an empty cache that the screen fills from the database. One
    // that iniciarBD opened while the reader was closed is freed, not leaked: it may still
    // hold fingerprints deleted since, which would then match or count as duplicates.
    if (cache_ != 0) {
        b->DBFree(cache_);
        cache_ = 0;
        std::lock_guard lockTemporales(bloqueoTemporales_);
        temporales_.clear();
    }
    cache_ = b->DBInit();
    // Starts a new generation, so a fill that began with the previous cache cannot mark this one
    // as current.
    cacheDelLectorCambia();
    if (cache_ == 0) {
        cerrarTodo();
        return EstadoSensorCodes::ERROR_CACHE;
    }
    try {
        std::lock_guard lockTemporales(bloqueoTemporales_);
        // Fixed once per opening; agregarTemporal then counts up from here.
        proximoIdTemporal_ = static_cast<int32_t>(dao_->obtenerMaxId() + kIdsTemporalesSobreMaximo);
    } catch (const std::exception& e) {
        // Without the largest stored id a temporary id could hide a stored fingerprint.
        Consola::error(QStringLiteral("No se pudo leer el mayor id de huella: %1").arg(QString::fromUtf8(e.what())));
        cerrarTodo();
        return EstadoSensorCodes::ERROR_CACHE;
    }
    b->DBSetParameter(cache_, LHD_DB_PARAM_SECURITY, 0);

    uint8_t valor[4] = {};
    int32_t tamano[1] = {4};
    const int32_t rAncho = b->GetParameters(dispositivo_, LHD_PARAM_IMAGE_WIDTH, valor, tamano);
    const int32_t ancho = SensorUtils::byteArrayToInt(QByteArray(reinterpret_cast<char*>(valor), 4));
    // The call overwrites the size with the bytes it wrote, so the capacity is set again before
    // the second one.
    tamano[0] = 4;
    const int32_t rAlto = b->GetParameters(dispositivo_, LHD_PARAM_IMAGE_HEIGHT, valor, tamano);
    const int32_t alto = SensorUtils::byteArrayToInt(QByteArray(reinterpret_cast<char*>(valor), 4));
    // The capture writes width x height bytes: a reader that gives no sensible size is unusable.
    if (rAncho != 0 || rAlto != 0 || ancho <= 0 || alto <= 0 || ancho > 4096 || alto > 4096) {
        Consola::error(QStringLiteral("El lector no dio un tamaño de imagen válido"));
        cerrarTodo();
        return EstadoSensorCodes::ERROR_ABRIR_DISPOSITIVO;
    }
    ancho_ = ancho;
    alto_ = alto;
    // The capture call gets no length for the image, so the buffer must have its full size before
    // the thread starts.
    imagen_.assign(static_cast<size_t>(ancho) * alto, 0);

    detenido_ = false;
    {
        std::lock_guard lockHilo(bloqueoHilo_);
        // Only left when the previous capture thread reopened the reader itself.
        if (hilo_.joinable()) hilo_.detach();
        // Each thread has a stop flag of its own. A previous thread still on its way out keeps the
        // old flag, already set, and cannot be revived by this opening.
        detenerHilo_ = std::make_shared<std::atomic<bool>>(false);
        // Started last, when the device, cache and image buffer it works with are in place.
        hilo_ = std::thread(&FS::bucleCaptura, this, detenerHilo_);
    }
    marcarSesion(true);
    return EstadoSensorCodes::INICIADO;
}

// Signals the thread, wakes it, waits for it and only then closes the device. Called from the
// capture thread itself it skips the join, and the loop ends at its next look at the flag.
void FS::FreeSensor() {
    detenido_ = true;
    {
        std::lock_guard lock(bloqueoHilo_);
        if (detenerHilo_) detenerHilo_->store(true);
    }
    espera_.notify_all();
    pausa(opciones_.pausaCierreMs);
    // The pause alone is not a promise: wait until the capture thread is out of the library.
    esperarHiloAnterior();
    std::lock_guard lock(bloqueoApertura_);
    cerrarTodo();
}

// Callers hold bloqueoApertura_. Each handle is tested, so it also undoes an opening that stopped
// halfway, and handles are released before Terminate. The commands' cache is kept.
void FS::cerrarTodo() {
    BibliotecaLector* b = lib_.load();
    if (b == nullptr) {
        marcarSesion(false);
        return;
    }
    if (cache_ != 0) {
        b->DBFree(cache_);
        cache_ = 0;
        cacheDelLectorCambia();
    }
    {
        std::lock_guard lock(bloqueoTemporales_);
        // Temporary ids mean nothing once the cache that held them is gone.
        temporales_.clear();
    }
    if (dispositivo_ != 0) {
        b->CloseDevice(dispositivo_);
        dispositivo_ = 0;
    }
    b->Terminate();
    marcarSesion(false);
}

// Opens the reader's cache without a device, so templates can be loaded and searched while the
// reader is closed. Returns the existing handle if there is one and 0 on failure.
int64_t FS::iniciarBD() {
    const auto b = biblioteca();
    if (!b) return 0;
    std::lock_guard lock(bloqueoApertura_);
    if (cache_ == 0) {
        cache_ = b->DBInit();
        cacheDelLectorCambia();
        if (cache_ != 0) b->DBSetParameter(cache_, LHD_DB_PARAM_SECURITY, 0);
    }
    return cache_;
}

// Drops the cache but leaves the device open and the capture thread running.
void FS::freeBD() {
    std::lock_guard lock(bloqueoApertura_);
    BibliotecaLector* b = lib_.load();
    if (b == nullptr || cache_ == 0) return;
    b->DBFree(cache_);
    cache_ = 0;
    cacheDelLectorCambia();
    std::lock_guard lockTemporales(bloqueoTemporales_);
    temporales_.clear();
}

// ---------------------------------------------------------------------------------------
// Template cache

FS::Bufer FS::acolchar(const QByteArray& plantilla) {
    // The library reads up to a full template buffer whatever the template's length.
    Bufer b{};
    // A shorter template is followed by zeros and a longer one is cut at the buffer's size.
    std::memcpy(b.data(), plantilla.constData(), std::min<size_t>(b.size(), static_cast<size_t>(plantilla.size())));
    return b;
}

// Fills call this hook after their read and before adding what was read. They copy it under the
// lock and run it outside, so it may call setAlLlenarCache itself.
void FS::setAlLlenarCache(std::function<void()> f) {
    std::lock_guard lock(bloqueoGancho_);
    alLlenarCache_ = std::move(f);
}

// Gives each running fill its own list of changes. cambiarUna writes to every list in llenados_
// until the fill takes its own out.
std::shared_ptr<FS::Cambios> FS::anotarLlenado() {
    const auto cambios = std::make_shared<Cambios>();
    std::lock_guard lock(bloqueoLlenados_);
    llenados_.push_back(cambios);
    return cambios;
}

void FS::aplicarCambios(int64_t cache, const Cambios& cambios) {
    // With bloqueoLlenados_ held.
    for (const auto& [id, plantilla] : cambios) escribir(cache, id, plantilla ? &*plantilla : nullptr);
}

namespace {

std::shared_ptr<SessionFactory> baseActual() {
    try {
        // With no factory the result is null, and falta() then treats the cache as never filled.
        return BaseDatosUtil::getSessionFactory();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Adds what leer gives to the reader's cache without emptying it first. If leer gives no list,
// nothing is added and the cache is not marked as current.
void FS::llenarCache(const std::function<std::optional<ListaHuellas>()>& leer) {
    // Single changes are noted from before the read on, so what is read cannot undo them.
    const auto cambios = anotarLlenado();
    uint64_t generacion = 0;
    {
        std::lock_guard lock(bloqueoLlenados_);
        generacion = generacionLector_;
    }
    // A list read whole (the table's or the session's, which follows it) is all that is stored
    // up to its highest id: a command run then takes in only what comes after.
    std::optional<int64_t> hasta;
    // Runs on success and on failure alike, so the list of changes does not stay registered after
    // the fill.
    const auto terminar = [this, &cambios, &generacion, &hasta] {
        const auto base = hasta ? baseActual() : nullptr;
        std::lock_guard lock(bloqueoLlenados_);
        std::erase(llenados_, cambios);
        // Replayed under the lock that cambiarUna takes, so no change can fall between leaving
        // llenados_ and this step.
        aplicarCambios(cache_, *cambios);
        // If the cache was closed or replaced during the read, its generation has moved on and the
        // mark would describe the wrong cache.
        if (hasta && cache_ != 0 && generacion == generacionLector_)
            alDiaLector_ = {generacion, base, *hasta};
    };
    try {
        const std::optional<ListaHuellas> huellas = leer();
        std::function<void()> gancho;
        {
            std::lock_guard lock(bloqueoGancho_);
            gancho = alLlenarCache_;
        }
        if (gancho) gancho();
        if (huellas) {
            agregarGuardadas(cache_, *huellas);
            // Ids 3, 9 and 7 give 9. An empty list still counts as a whole read, up to id 0.
            hasta = 0;
            for (const auto& h : *huellas) {
                if (h && h->getIdHuellaDigital()) hasta = std::max(*hasta, *h->getIdHuellaDigital());
            }
        }
    } catch (...) {
        // A fill that broke off must not pass for a complete one.
        hasta.reset();
        terminar();
        throw;
    }
    terminar();
}

// Replaces the commands' cache with what leer gives. If it gives no list or throws, the old cache
// is dropped too and buscarHuellaComandos answers ERROR_CACHE until the next fill.
void FS::llenarCacheComandos(const std::function<std::optional<ListaHuellas>()>& leer) {
    const auto b = biblioteca();
    if (!b) return;
    // Filled aside and then put in place: an identification meanwhile still sees the old one.
    const int64_t nueva = b->DBInit();
    if (nueva == 0) return;
    b->DBSetParameter(nueva, LHD_DB_PARAM_SECURITY, 0);
    const auto cambios = anotarLlenado();
    const auto terminar = [this, &b, &cambios, nueva](bool llena) {
        int64_t anterior = 0;
        {
            std::lock_guard lock(bloqueoLlenados_);
            std::erase(llenados_, cambios);
            if (llena) aplicarCambios(nueva, *cambios);
            // What a caller gave is not known to be the table.
            anterior = reemplazarCacheComandos(llena ? nueva : 0);
        }
        // Freed after the lock is released; the new cache was never put in place, so no other
        // thread has its handle.
        if (!llena) b->DBFree(nueva);
        if (anterior != 0) b->DBFree(anterior);
    };
    std::optional<ListaHuellas> huellas;
    try {
        huellas = leer();
        if (huellas) agregarGuardadas(nueva, *huellas);
    } catch (...) {
        terminar(false);
        throw;
    }
    terminar(huellas.has_value());
}

// Called with bloqueoLlenados_ held. Returns the old handle for the caller to free once outside
// the lock; the new generation makes fills begun on the old cache give up their result.
int64_t FS::reemplazarCacheComandos(int64_t nueva) {
    ++generacionComandos_;
    alDiaComandos_ = {};
    return cacheComandos_.exchange(nueva);
}

void FS::llenarCacheComandos(HuellaDigitalDAO& dao) {
    // Asks for the commands' cache whole and leaves the reader's cache out.
    traerTabla(dao, std::nullopt, Falta{}, baseActual());
}

// Says what a cache lacks: the whole table, the rows after an id, or nothing. Current up to 40
// with 43 as the last id given, it lacks what comes after 40; with 40 as the last id it lacks
// nothing.
std::optional<FS::Falta> FS::falta(const AlDia& alDia, uint64_t generacion, int64_t cache,
                                   const std::shared_ptr<SessionFactory>& base, int64_t ultimoId) {
    // A different session factory means that the ids may belong to another database, so what the
    // cache holds cannot be continued.
    if (cache == 0 || alDia.generacion != generacion || !base || alDia.base.lock() != base) return Falta{};
    if (ultimoId > alDia.hasta) return Falta{false, alDia.hasta};
    return std::nullopt;
}

// Brings both caches up to the last id given, reading only what is missing. On an exception the
// commands' cache is dropped and the error passed on.
void FS::ponerCachesAlDia(HuellaDigitalDAO& dao) {
    const auto b = biblioteca();
    if (!b) return;
    // Makes sure that the reader's cache exists, so it is brought up to date even while the reader
    // is closed.
    iniciarBD();
    std::shared_ptr<SessionFactory> base;
    int64_t ultimoId = 0;
    try {
        base = BaseDatosUtil::getSessionFactory();
        ultimoId = dao.obtenerUltimoIdDado();
    } catch (...) {
        // Not knowing what was stored since, the commands' cache cannot pass for current.
        int64_t anterior = 0;
        {
            std::lock_guard lock(bloqueoLlenados_);
            anterior = reemplazarCacheComandos(0);
        }
        if (anterior != 0) b->DBFree(anterior);
        throw;
    }
    std::optional<Falta> lector, comandos;
    {
        // Marks, generations and handles are compared under one lock, so they belong together.
        std::lock_guard lock(bloqueoLlenados_);
        if (cache_ != 0) lector = falta(alDiaLector_, generacionLector_, cache_, base, ultimoId);
        comandos = falta(alDiaComandos_, generacionComandos_, cacheComandos_, base, ultimoId);
    }
    traerTabla(dao, lector, comandos, base);
}

// Serves both caches with a single read of the table. Each cache is described by what it lacks,
// and nullopt leaves it out.
void FS::traerTabla(HuellaDigitalDAO& dao, std::optional<Falta> lector, std::optional<Falta> comandos,
                    const std::shared_ptr<SessionFactory>& base) {
    const auto b = biblioteca();
    if (!b) return;
    // A commands' cache needed whole is filled aside and then put in place: an identification
    // meanwhile still sees the old one.
    int64_t nueva = 0;
    if (comandos && comandos->entera) {
        nueva = b->DBInit();
        if (nueva == 0) {
            // Without a new cache the old one stays in place, and the reader's cache is still
            // served.
            comandos.reset();
        } else {
            b->DBSetParameter(nueva, LHD_DB_PARAM_SECURITY, 0);
        }
    }
    if (!lector && !comandos) return;
    // The read starts at the lower of the two points. If the reader's cache lacks what follows 40
    // and the commands' cache lacks everything, it starts at 0 and the reader's cache skips rows
    // up to 40.
    const auto desdeDe = [](const std::optional<Falta>& f) { return f->entera ? int64_t{0} : f->desde; };
    int64_t desde = std::numeric_limits<int64_t>::max();
    if (lector) desde = desdeDe(lector);
    if (comandos) desde = std::min(desde, desdeDe(comandos));

    // Single changes are noted from before the read on, so what is read cannot undo them.
    const auto cambios = anotarLlenado();
    uint64_t generacionLector = 0, generacionComandos = 0;
    int64_t cacheLector = 0, cacheComandos = 0;
    {
        // Handles and generations are copied together, so terminar can tell whether a cache was
        // replaced during the read.
        std::lock_guard lock(bloqueoLlenados_);
        generacionLector = generacionLector_;
        generacionComandos = generacionComandos_;
        cacheLector = cache_;
        cacheComandos = nueva != 0 ? nueva : cacheComandos_.load();
    }
    // Every fingerprint stored up to this id is in what the read gives, or was deleted.
    int64_t ultimoId = 0;
    std::optional<HuellaDigitalDAO::Plantillas> plantillas;
    const auto terminar = [&](bool leidas) {
        // Rows stored after ultimoId was asked for may still be in the read: with 50 as that id
        // and 52 in the last row, the caches are current up to 52.
        const int64_t hasta =
            std::max(ultimoId, leidas && !plantillas->empty() ? plantillas->back().first : 0);
        int64_t liberar[2] = {0, 0};
        {
            std::lock_guard lock(bloqueoLlenados_);
            std::erase(llenados_, cambios);
            if (lector && generacionLector == generacionLector_ && cache_ != 0) {
                // Replayed even when the read failed, since rows already added may have covered a
                // newer change.
                aplicarCambios(cacheLector, *cambios);
                if (leidas) alDiaLector_ = {generacionLector, base, std::max(desdeDe(lector), hasta)};
            }
            if (comandos && comandos->entera) {
                // No read leaves no cache: no template passes for new.
                if (leidas) aplicarCambios(nueva, *cambios);
                liberar[0] = leidas ? 0 : nueva;
                liberar[1] = reemplazarCacheComandos(leidas ? nueva : 0);
                // Takes the generation as it stands now, because reemplazarCacheComandos has just
                // raised it.
                if (leidas) alDiaComandos_ = AlDia{generacionComandos_, base, hasta};
            } else if (comandos && generacionComandos == generacionComandos_) {
                if (leidas) {
                    aplicarCambios(cacheComandos, *cambios);
                    alDiaComandos_.hasta = std::max(comandos->desde, hasta);
                } else {
                    // Without what was stored since, such a template would pass for new.
                    liberar[0] = reemplazarCacheComandos(0);
                }
            }
        }
        // Freed outside the lock, when cacheComandos_ no longer holds these handles.
        for (const int64_t c : liberar) {
            if (c != 0) b->DBFree(c);
        }
    };
    try {
        // Asked before the rows are read: a fingerprint stored in between is either among the rows
        // or above the mark, where the next update finds it.
        ultimoId = dao.obtenerUltimoIdDado();
        plantillas = dao.obtenerPlantillasDesde(desde);
        std::function<void()> gancho;
        {
            std::lock_guard lock(bloqueoGancho_);
            gancho = alLlenarCache_;
        }
        if (gancho) gancho();
        if (plantillas) {
            if (lector) agregarPlantillas(cacheLector, *plantillas, desdeDe(lector));
            if (comandos) agregarPlantillas(cacheComandos, *plantillas, desdeDe(comandos));
        }
    } catch (...) {
        // Drops rows already read, so that a failed fill is not counted as current up to their
        // last id.
        plantillas.reset();
        terminar(false);
        throw;
    }
    terminar(plantillas.has_value());
}

void FS::agregarPlantillas(int64_t cache, const HuellaDigitalDAO::Plantillas& plantillas, int64_t desde) {
    // Relies on the rows being in ascending order of id. With ids 5, 8 and 12 and desde 8 it
    // starts at 12.
    const auto primera = std::upper_bound(plantillas.begin(), plantillas.end(), desde,
                                          [](int64_t id, const auto& p) { return id < p.first; });
    for (auto p = primera; p != plantillas.end(); ++p) {
        const Bufer t = acolchar(p->second);
        escribir(cache, idCache(p->first), &t);
    }
}

// Called after each change of the reader's cache handle. It takes bloqueoLlenados_, so the caller
// must not hold that lock.
void FS::cacheDelLectorCambia() {
    std::lock_guard lock(bloqueoLlenados_);
    ++generacionLector_;
    alDiaLector_ = {};
}

void FS::agregarGuardadas(int64_t cache, const ListaHuellas& huellas) {
    for (const auto& h : huellas) {
        // Without an id there is no key to store it under, so the fingerprint is passed over.
        if (!h || !h->getIdHuellaDigital()) continue;
        const Bufer t = acolchar(h->getTemplateByte());
        escribir(cache, idCache(*h), &t);
    }
}

void FS::cargarTemplatesDeSesion() {
    llenarCache([] { return VariablesSesion::getInstance().getHuellasListBD(); });
}

void FS::cargarTemplatesEnMemoriaFromDB(const ListaHuellas& huellas) {
    // Capturing by reference is enough, as llenarCache calls the reading function before it
    // returns.
    llenarCache([&huellas] { return huellas; });
}

void FS::cargarTemplatesEnMemoriaFromDB(const std::optional<ListaHuellas>& huellas) {
    llenarCache([&huellas] { return huellas; });
}

// The fills and single changes to stored fingerprints write here. A null template deletes the id,
// and a cache handle of 0 gives ERROR_CACHE.
int32_t FS::escribir(int64_t cache, int32_t id, const Bufer* plantilla) {
    BibliotecaLector* b = lib_.load();
    if (b == nullptr || cache == 0) return ReaderResponseCodes::ERROR_CACHE;
    return plantilla ? b->DBAdd(cache, id, plantilla->data()) : b->DBDel(cache, id);
}

// Makes one change in both caches and in the list of each running fill, as one step under
// bloqueoLlenados_. The result is that of the reader's cache alone.
int32_t FS::cambiarUna(int64_t idHuella, const Bufer* plantilla) {
    const int32_t id = idCache(idHuella);
    std::lock_guard lock(bloqueoLlenados_);
    const int32_t r = escribir(cache_, id, plantilla);
    escribir(cacheComandos_, id, plantilla);
    for (const auto& cambios : llenados_) {
        (*cambios)[id] = plantilla ? std::optional<Bufer>(*plantilla) : std::nullopt;
    }
    // The fingerprint stored right after the last one a cache took in: nothing lies between, so
    // the cache is as current as it was.
    if (plantilla) {
        // Current up to 40, the mark moves to 41 when 41 is stored. If 43 comes first it stays at
        // 40, so 41 and 42 are still read later.
        if (alDiaLector_.generacion == generacionLector_ && cache_ != 0 && idHuella == alDiaLector_.hasta + 1)
            alDiaLector_.hasta = idHuella;
        if (alDiaComandos_.generacion == generacionComandos_ && cacheComandos_ != 0 &&
            idHuella == alDiaComandos_.hasta + 1)
            alDiaComandos_.hasta = idHuella;
    }
    return r;
}

int32_t FS::cargarTemplateEnMemoriaFromDB(const std::shared_ptr<HuellaDigital>& huella) {
    // With the reader's cache closed the commands' cache still takes it.
    if (lib_.load() == nullptr) return ReaderResponseCodes::ERROR_CACHE;
    if (!huella || !huella->getIdHuellaDigital()) return ReaderResponseCodes::ERROR_PARAMETRO;
    const Bufer t = acolchar(huella->getTemplateByte());
    return cambiarUna(*huella->getIdHuellaDigital(), &t);
}

int32_t FS::siguienteIdTemporal() {
    // With bloqueoTemporales_ held. A cache opened by iniciarBD alone has no base yet.
    if (proximoIdTemporal_ < 0) {
        // A negative value means that no base has been worked out yet.
        proximoIdTemporal_ = static_cast<int32_t>(dao_->obtenerMaxId() + kIdsTemporalesSobreMaximo);
    }
    return proximoIdTemporal_++;
}

// Gives the fingerprint a temporary id, written into the object itself, and adds it to the
// reader's cache alone. temporales_ remembers the id together with a weak reference to its owner,
// for borrarTemplateTemporalListMemoria.
int32_t FS::agregarTemporal(const std::shared_ptr<HuellaDigital>& huella) {
    BibliotecaLector* b = lib_.load();
    const int64_t cache = cache_;
    if (b == nullptr || cache == 0) return ReaderResponseCodes::ERROR_CACHE;
    if (!huella) return ReaderResponseCodes::ERROR_PARAMETRO;
    std::lock_guard lock(bloqueoTemporales_);
    const int32_t id = siguienteIdTemporal();
    huella->setIdHuellaDigital(id);
    temporales_.emplace_back(huella, id);
    const Bufer t = acolchar(huella->getTemplateByte());
    return b->DBAdd(cache, id, t.data());
}

void FS::cargarTemplatesTemporalesEnMemoria(const ListaHuellas& huellas) {
    for (const auto& h : huellas) agregarTemporal(h);
}

void FS::cargarTemplateEnMemoria(const std::shared_ptr<HuellaDigital>& huella) { agregarTemporal(huella); }

// Removes it from both caches, and from what any running fill is about to leave in them.
void FS::borrarTemplateMemoria(const std::shared_ptr<HuellaDigital>& huella) {
    if (!huella || !huella->getIdHuellaDigital()) return;
    cambiarUna(*huella->getIdHuellaDigital(), nullptr);
}

// Looks for each fingerprint under its present id and under every temporary id it was given,
// because the object's id may have been replaced since.
void FS::borrarTemplateTemporalListMemoria(const ListaHuellas& huellas) {
    BibliotecaLector* b = lib_.load();
    const int64_t cache = cache_;
    if (b == nullptr || cache == 0) return;
    std::vector<int32_t> ids;
    {
        std::lock_guard lock(bloqueoTemporales_);
        for (const auto& h : huellas) {
            if (!h) continue;
            if (h->getIdHuellaDigital()) ids.push_back(idCache(*h));
            for (auto it = temporales_.begin(); it != temporales_.end();) {
                const auto duena = it->first.lock();
                // Owners are matched by object, not by id.
                if (duena == h) {
                    ids.push_back(it->second);
                    it = temporales_.erase(it);
                } else if (!duena) {
                    it = temporales_.erase(it);  // its fingerprint is gone; the id stays in the cache
                } else {
                    ++it;
                }
            }
        }
    }
    // An id found both in the object and in temporales_ is deleted once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int32_t id : ids) b->DBDel(cache, id);
}

void FS::borrarDeLaCacheDelLector(const ListaHuellas& huellas) {
    // Whatever the screens remove from the reader's cache is still stored: the commands' cache
    // keeps it.
    std::lock_guard lock(bloqueoLlenados_);
    for (const auto& h : huellas) {
        if (h && h->getIdHuellaDigital()) escribir(cache_, idCache(*h), nullptr);
    }
}

// Closing the reader frees its cache as well; iniciarFS starts again from an empty one. Always
// returns 0.
int32_t FS::eliminarListMemoria(const ListaHuellas& huellas) {
    borrarDeLaCacheDelLector(huellas);
    FreeSensor();
    return 0;
}

int32_t FS::buscarHuellaEnMemoria(const QByteArray& plantilla) {
    return identificarEn(cache_, plantilla);
}

int32_t FS::buscarHuellaComandos(const QByteArray& plantilla) {
    return identificarEn(cacheComandos_, plantilla);
}

// Returns the id of the match, or a code when there is none.
int32_t FS::identificarEn(int64_t cache, const QByteArray& plantilla) {
    BibliotecaLector* b = lib_.load();
    if (b == nullptr || cache == 0) return ReaderResponseCodes::ERROR_CACHE;
    const Bufer t = acolchar(plantilla);
    int32_t id[1] = {0}, puntaje[1] = {0};
    const int32_t r = b->DBIdentify(cache, t.data(), id, puntaje);
    // Positive codes are turned into SIN_COINCIDENCIA, since a caller would take them for the id
    // of a match.
    if (r != ReaderResponseCodes::OK) return r < 0 ? r : ReaderResponseCodes::SIN_COINCIDENCIA;
    return id[0];
}

int32_t FS::cantidadHuellasEnMemoria() {
    BibliotecaLector* b = lib_.load();
    const int64_t cache = cache_;
    if (b == nullptr || cache == 0) return ReaderResponseCodes::ERROR_CACHE;
    return b->DBCount(cache);
}

// Takes the stored fingerprints out of the reader's cache. The database rows, the temporary
// entries and the commands' cache are not touched.
void FS::eliminarHuellasAlmacenadas() {
    borrarDeLaCacheDelLector(dao_->obtenerListaHuellasDigitales());
}

// Asks for the length first and then converts into a buffer with one byte more for the NUL, which
// is cut off again. A failure gives an empty string.
QString FS::BlobToBase64(const QByteArray& plantilla) {
    const auto b = biblioteca();
    if (!b) return {};
    const auto* datos = reinterpret_cast<const uint8_t*>(plantilla.constData());
    const auto longitud = static_cast<int32_t>(plantilla.size());
    const int32_t n = b->BlobToBase64(datos, longitud, nullptr, 0);
    if (n < 0) return {};
    QByteArray texto(n + 1, '\0');
    if (b->BlobToBase64(datos, longitud, texto.data(), n + 1) != n) return {};
    texto.resize(n);
    return QString::fromLatin1(texto);
}

int32_t FS::Base64ToBlob(const QString& texto, QByteArray& plantilla) {
    // The library reads the text as a C string: one with a NUL inside would be decoded only
    // up to it, and characters outside Latin-1 would reach it changed.
    if (!soloBase64(texto)) return ReaderResponseCodes::ERROR_PLANTILLA_INVALIDA;
    const auto b = biblioteca();
    if (!b) return ReaderResponseCodes::ERROR_PLANTILLA_INVALIDA;
    const QByteArray ascii = texto.toLatin1();
    // Four characters give at most three bytes, so a buffer as long as the text is enough.
    QByteArray destino(std::max<qsizetype>(ascii.size(), 1), '\0');
    const int32_t r = b->Base64ToBlob(ascii.constData(), reinterpret_cast<uint8_t*>(destino.data()),
                                      static_cast<int32_t>(std::min<qsizetype>(destino.size(), TAMANO_PLANTILLA)));
    // Too long for a template counts as not a template.
    if (r <= 0) return ReaderResponseCodes::ERROR_PLANTILLA_INVALIDA;
    destino.resize(r);
    // The caller's array changes only on success.
    plantilla = destino;
    return r;
}

// ---------------------------------------------------------------------------------------
// Device: lights and beeper

QString FS::obtenerSerie() {
    BibliotecaLector* b = lib_.load();
    const int64_t d = dispositivo_;
    if (b == nullptr || d == 0) return {};
    char serie[kTamanoSerie] = {};
    int32_t tamano[1] = {kTamanoSerie};
    if (b->GetParameters(d, LHD_PARAM_SERIAL, reinterpret_cast<uint8_t*>(serie), tamano) != 0) return {};
    // Ends the text inside the buffer even if the library filled it without a NUL.
    serie[kTamanoSerie - 1] = '\0';
    return QString::fromLatin1(serie);
}

int32_t FS::controlarSensor(int32_t codigo, int32_t valor) {
    BibliotecaLector* b = lib_.load();
    const int64_t d = dispositivo_;
    // A closed reader has nothing to light.
    if (b == nullptr || d == 0) return ReaderResponseCodes::ERROR_DISPOSITIVO;
    // Only the low byte of valor is sent, which is enough for on and off.
    const uint8_t v[4] = {static_cast<uint8_t>(valor), 0, 0, 0};
    return b->SetParameters(d, codigo, v, 4);
}

void FS::apagarLucesSonido() {
    controlarSensor(LHD_PARAM_GREEN_LIGHT, 0);
    controlarSensor(LHD_PARAM_RED_LIGHT, 0);
    controlarSensor(LHD_PARAM_BEEPER, 0);
}

void FS::pausa(int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Blocks the calling thread for the length of the pattern, unless pausaPatron takes the place of
// the waits.
void FS::reproducir(const std::vector<std::pair<int32_t, int32_t>>& patron) {
    for (const auto& [codigo, valor] : patron) {
        if (codigo != kPausa) {
            controlarSensor(codigo, valor);
        } else if (opciones_.pausaPatron) {
            opciones_.pausaPatron(valor);
        } else {
            pausa(valor);
        }
    }
}

void FS::lucesSonidoCorrecto() { reproducir(kCorrecto); }
void FS::lucesSonidoError() { reproducir(kError); }
void FS::lucesSonidoSuccess() { reproducir(kAceptado); }

// Drops the presses taken so far, so the next enrolment counts from its first one.
void FS::cancelarRegistro() {
    apagarLucesSonido();
    indicePulsacion_ = 0;
    estadoRegistrando_ = false;
}

void FS::cancelarVerificacion() {
    apagarLucesSonido();
    estadoIdentificando_ = false;
    estadoIdentificandoAdmin_ = false;
}

QByteArray FS::getUltimaPlantillaFusionada() const {
    // The capture thread writes these results, so they are copied out under the lock.
    std::lock_guard lock(bloqueoResultados_);
    return ultimaFusionada_;
}

QString FS::getUltimoBase64() const {
    std::lock_guard lock(bloqueoResultados_);
    return ultimoBase64_;
}

// ---------------------------------------------------------------------------------------
// Capture thread

void FS::enHiloGui(std::function<void()> f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // Held weakly, so the queued call does not keep the mark alive; once this object is gone
    // lock() gives null and f is not run.
    std::weak_ptr<bool> vivo = vida_;
    QMetaObject::invokeMethod(
        app,
        [vivo, f = std::move(f)] {
            if (vivo.lock()) f();
        },
        Qt::QueuedConnection);
}

// Gives the enrolment screen of the active view, or null when that view does not enrol.
PantallaRegistroHuellas* FS::pantallaRegistro() const {
    switch (vistaActiva_) {
        case VISTA_NUEVO_EMPLEADO_GE: return nuevoEmpleadoGEOverview_;
        case VISTA_REGISTRAR_HUELLAS: return registrarHuellasOverview_;
        case VISTA_NUEVO_EMPLEADO_ER: return nuevoEmpleadoEROverview_;
        default: return nullptr;
    }
}

// Compares addresses and does not look into p, so it can be asked about a screen that has already
// gone.
bool FS::registrada(const PantallaRegistroHuellas* p) const {
    return p != nullptr &&
           (p == registrarHuellasOverview_ || p == nuevoEmpleadoGEOverview_ || p == nuevoEmpleadoEROverview_);
}

// The handle is read once, so after a reopening this thread does not move on to the new device.
// The flag is shared ownership and outlives its replacement in detenerHilo_.
void FS::bucleCaptura(std::shared_ptr<std::atomic<bool>> detener) {
    BibliotecaLector* b = lib_.load();
    const int64_t dispositivo = dispositivo_;
    while (!detener->load()) {
        // The capture call takes the capacity from here and writes the length back, so it is set
        // again on each pass.
        longitud_[0] = TAMANO_PLANTILLA;
        if (b->AcquireFingerprint(dispositivo, imagen_.data(), plantilla_.data(), longitud_) == 0) {
            // One capture that fails never ends the loop.
            try {
                alCapturar();
            } catch (const std::exception& e) {
                fallaProcesamiento(QString::fromUtf8(e.what()));
            } catch (...) {
                fallaProcesamiento(QStringLiteral("error desconocido"));
            }
            // Captures whose processing failed are counted too.
            ++capturasAtendidas_;
        }
        std::unique_lock lock(bloqueoEspera_);
        // Waits for the polling interval, or less when closing the reader sets the flag and wakes
        // it.
        espera_.wait_for(lock, std::chrono::milliseconds(opciones_.sondeoMs), [&] { return detener->load(); });
    }
}

void FS::fallaProcesamiento(const QString& motivo) {
    Consola::error(QStringLiteral("Falló el procesamiento de una huella capturada: %1").arg(motivo));
    apagarLucesSonido();
    if (!estadoRegistrando_) return;
    // The presses so far are dropped and the screen shows its enrolment error, so the
    // person starts the finger again instead of waiting for nothing.
    indicePulsacion_ = 0;
    if (PantallaRegistroHuellas* p = pantallaRegistro()) {
        p->setErrorIngresoHuella(true);
        enHiloGui([this, p] {
            if (registrada(p)) p->mostrarAlertaErrorRegistro();
        });
    }
}

// While enrolling, tells the screen that a finger came in and plays the signal before the template
// is processed.
void FS::alCapturar() {
    if (estadoRegistrando_) {
        if (PantallaRegistroHuellas* p = pantallaRegistro()) p->setContextAlertaHuellasFaltantes(kIngresando);
        lucesSonidoSuccess();
        // Index 2 means that two presses are stored and this is the third. Its image is copied
        // because the next capture reuses imagen_.
        if (indicePulsacion_ == 2) {
            imagenTercera_ = QByteArray(reinterpret_cast<const char*>(imagen_.data()),
                                        static_cast<qsizetype>(imagen_.size()));
        }
    }
    procesarPlantilla();
}

// The capture copied into the identification buffer, whole, and its Base64 text.
std::pair<QByteArray, QString> FS::plantillaIdentificacion() {
    identificacion_ = plantilla_;
    QByteArray bytes(reinterpret_cast<const char*>(identificacion_.data()), TAMANO_PLANTILLA);
    QString texto = BlobToBase64(bytes);
    {
        std::lock_guard lock(bloqueoResultados_);
        ultimoBase64_ = texto;
    }
    return {std::move(bytes), std::move(texto)};
}

// Every capture is handed on whole (all of the template buffer), whatever its length.
void FS::procesarPlantilla() {
    // Enrolment does not end the method: a capture can also be identified if that flag is set.
    // Plain identification comes before the administrator's.
    if (estadoRegistrando_) inscribirPulsacion();

    if (estadoIdentificando_) {
        // Read once into a local, so the test and the call use the same pointer.
        if (PantallaMarcacion* l = loginOverview_) l->mostrarValidandoRegistro();
        lucesSonidoSuccess();
        const auto [bytes, texto] = plantillaIdentificacion();
        if (vistaActiva_ == VISTA_LOGIN) {
            if (PantallaMarcacion* l = loginOverview_) l->huellaAVerificar(bytes, texto);
        }
    } else if (estadoIdentificandoAdmin_) {
        lucesSonidoSuccess();
        const auto [bytes, texto] = plantillaIdentificacion();
        switch (vistaActiva_) {
            case VISTA_LOGIN:
                if (PantallaMarcacion* l = loginOverview_) l->verificarAdmin(bytes, texto);
                break;
            case VISTA_CONEXION_CONFIGURACION:
                if (PantallaVerificacionAdmin* c = conexionOverview_) c->verificarAdmin(bytes, texto, 1);
                break;
            case VISTA_CONEXION_OFFLINE:
                if (PantallaVerificacionAdmin* c = conexionOverview_) c->verificarAdmin(bytes, texto, 2);
                break;
            default: break;
        }
    }
}

// Stores the first two presses and asks for the next. The third merges them, checks for duplicates
// and hands the result to the screen.
void FS::inscribirPulsacion() {
    PantallaRegistroHuellas* p = pantallaRegistro();
    // Posted to the GUI thread; dropped if the screen left meanwhile.
    auto aPantalla = [this, p](std::function<void(PantallaRegistroHuellas&)> f) {
        if (p == nullptr) return;
        enHiloGui([this, p, f = std::move(f)] {
            if (registrada(p)) f(*p);
        });
    };

    const int32_t indice = indicePulsacion_;
    if (indice == 0 || indice == 1) {
        pulsaciones_[static_cast<size_t>(indice)] = plantilla_;
        indicePulsacion_ = indice + 1;
        // After the first press the text asks for 3 - 1 = 2 more; after the second it uses the
        // singular wording.
        if (p) p->setContextAlertaHuellasFaltantes(indice == 0 ? faltan(3 - (indice + 1)) : kFaltaUna);
        return;
    }

    pulsaciones_[2] = plantilla_;
    BibliotecaLector* b = lib_.load();
    Bufer fusionada{};
    int32_t longitudFusionada[1] = {TAMANO_PLANTILLA};
    const int32_t r = b->DBMerge(cache_, pulsaciones_[0].data(), pulsaciones_[1].data(), pulsaciones_[2].data(),
                                 fusionada.data(), longitudFusionada);
    // The closing of the waiting dialog reads what the enrolment came to (the error mark, the
    // enrolment flag), and the GUI thread may run it at once: every path sets that state first
    // and only then asks for the closing.
    auto fallida = [&](std::function<void(PantallaRegistroHuellas&)> alerta) {
        // Only the count goes back to 0. estadoRegistrando_ stays set, so the next press starts
        // the same finger again.
        indicePulsacion_ = 0;
        if (p) {
            p->setErrorIngresoHuella(true);
            p->cerrarAlertaActiva();
        }
        aPantalla(std::move(alerta));
        lucesSonidoError();
    };
    if (r != ReaderResponseCodes::OK) {
        fallida([](PantallaRegistroHuellas& s) { s.mostrarAlertaErrorRegistro(); });
        return;
    }

    // Duplicate check: every stored fingerprint and every one enrolled in this visit.
    llenarCache([this] { return dao_->obtenerListaHuellasDigitales(); });
    if (p) cargarTemplatesTemporalesEnMemoria(p->getHuellasIngresadas());
    // Keeps the reported length within the buffer before bytes are copied by it.
    const int32_t longitud = std::clamp(longitudFusionada[0], 0, TAMANO_PLANTILLA);
    const QByteArray plantilla(reinterpret_cast<const char*>(fusionada.data()), longitud);
    {
        std::lock_guard lock(bloqueoResultados_);
        // Kept even if the finger turns out to be a duplicate, since the search comes afterwards.
        ultimaFusionada_ = plantilla;
    }
    if (buscarHuellaEnMemoria(plantilla) > 0) {
        fallida([](PantallaRegistroHuellas& s) { s.mostrarAlertaErrorHuellaExistente(); });
        return;
    }

    const QString texto = BlobToBase64(plantilla);
    {
        std::lock_guard lock(bloqueoResultados_);
        ultimoBase64_ = texto;
    }
    // The enrolment is over before the screen hears of it: a finger it starts at once is
    // counted from its first press.
    estadoRegistrando_ = false;
    indicePulsacion_ = 0;
    if (p) p->cerrarAlertaActiva();
    // A failed write is only logged; the enrolment is still delivered.
    if (!SensorUtils::writeBitmap(imagenTercera_, ancho_, alto_, opciones_.rutaImagen)) {
        Consola::error(QStringLiteral("No se pudo escribir la imagen de la huella en %1").arg(opciones_.rutaImagen));
    }
    // The pattern plays to its end on this thread before the screen is sent the fingerprint.
    lucesSonidoCorrecto();
    aPantalla([texto, plantilla, longitud](PantallaRegistroHuellas& s) { s.mostrarHuella(texto, plantilla, longitud); });
    apagarLucesSonido();
}
