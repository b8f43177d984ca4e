/*
 * Provides the screens and the fixture for testing FS, the fingerprint front end, on the real
 * reader library with simulated presses. A press is written as a spool file, the front end's
 * capture thread takes it, and the screen doubles record each call with the thread it came on. The
 * records are guarded by mutexes because calls arrive on more than one thread while the test reads
 * them. Tests wait with esperarHasta, which keeps the GUI thread's queue running, and compare
 * light and beeper patterns through secuencia.
 */
#pragma once

#include "SpoolPrueba.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BibliotecaLector.h"
#include "FS.h"
#include "InstalacionTemporal.h"
#include "PantallaMarcacion.h"
#include "PantallaRegistroHuellas.h"
#include "PantallaVerificacionAdmin.h"
#include "bean/HuellaDigital.h"

// Needs a QCoreApplication to exist, since the GUI thread is taken to be the one it lives in.
inline bool enHiloGui() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs the GUI thread's queue until the condition holds (10 s at most).
inline bool esperarHasta(const std::function<bool()>& condicion) {
    // Must run on the GUI thread: calls queued for that thread are delivered only while this loop
    // processes events, so a plain sleep would never see them arrive.
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > 10000) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more pass, for work that was queued just as the condition became true.
    QCoreApplication::processEvents();
    return true;
}

// An enrolment screen that writes down what the front end tells it, and on which thread.
class PantallaRegistroDoble : public PantallaRegistroHuellas {
public:
    struct Llamada {
        std::string que;
        bool gui;
    };

    void setContextAlertaHuellasFaltantes(const QString& texto) override {
        anotar("texto:" + texto.toStdString());
    }
    void cerrarAlertaActiva() override {
        // Sampled inside the call itself, because the state may have changed by the time a test
        // looks.
        if (const FS* f = lector) registrandoAlCerrar = f->isEstado_registrando() ? 1 : 0;
        anotar("cerrar");
    }
    void setErrorIngresoHuella(bool error) override {
        errorIngreso = error;
        anotar(error ? "error:true" : "error:false");
    }
    QList<std::shared_ptr<HuellaDigital>> getHuellasIngresadas() override {
        // The exchange clears the flag as it reads it, so exactly one call throws and the next one
        // works again.
        if (fallar.exchange(false)) throw std::runtime_error("la pantalla falló");
        std::lock_guard lock(m);
        return huellas;
    }
    void mostrarAlertaErrorRegistro() override { anotar("errorRegistro"); }
    void mostrarAlertaErrorHuellaExistente() override { anotar("huellaExistente"); }
    void mostrarHuella(const QString& base64, const QByteArray& plantilla, int32_t longitud) override {
        {
            // The block frees the mutex before anotar, which locks it again, and before the hook,
            // which may call guardarEnVisita. The mutex is not recursive, so holding it here would
            // deadlock.
            std::lock_guard lock(m);
            ultimoBase64 = base64;
            ultimaPlantilla = plantilla;
            ultimaLongitud = longitud;
        }
        anotar("mostrarHuella");
        if (alMostrarHuella) alMostrarHuella();
    }

    std::vector<Llamada> llamadas() {
        // Returns a copy made under the lock, so a test can walk through it while more calls come
        // in.
        std::lock_guard lock(m);
        return registro;
    }
    std::vector<std::string> nombres() {
        std::vector<std::string> r;
        for (const auto& l : llamadas()) r.push_back(l.que);
        return r;
    }
    // Compares the whole entry, so a text is found only with its prefix, as "texto:" followed by
    // the full message.
    bool recibio(const std::string& que) {
        for (const auto& l : llamadas())
            if (l.que == que) return true;
        return false;
    }
    // Forgets the calls only; the stored fingerprints and the last template stay.
    void olvidar() {
        std::lock_guard lock(m);
        registro.clear();
    }
    // As the enrolment screens do with a new fingerprint.
    std::shared_ptr<HuellaDigital> guardarEnVisita() {
        // Stores the last fingerprint shown, so mostrarHuella must have run before. The size set
        // is the length of the Base64 text, not that of the template.
        auto h = std::make_shared<HuellaDigital>();
        std::lock_guard lock(m);
        h->setTemplateByte(ultimaPlantilla);
        h->setTemplateStr(ultimoBase64);
        h->setSize(static_cast<int32_t>(ultimoBase64.size()));
        huellas.append(h);
        return h;
    }

    // Guards registro, huellas and the three fields of the last fingerprint.
    std::mutex m;
    std::vector<Llamada> registro;
    QList<std::shared_ptr<HuellaDigital>> huellas;
    std::atomic<bool> errorIngreso{false};
    // The next getHuellasIngresadas throws.
    std::atomic<bool> fallar{false};
    // When set: whether that front end was still enrolling at the last closing (-1: none yet).
    std::atomic<const FS*> lector{nullptr};
    std::atomic<int> registrandoAlCerrar{-1};
    // Runs in mostrarHuella (GUI thread); set before the presses.
    std::function<void()> alMostrarHuella;
    QString ultimoBase64;
    QByteArray ultimaPlantilla;
    int32_t ultimaLongitud = 0;

private:
    void anotar(std::string que) {
        std::lock_guard lock(m);
        // Evaluated on the caller's thread, which is what makes the flag tell where the call came
        // from.
        registro.push_back({std::move(que), enHiloGui()});
    }
};

// The clocking screen and the connection screen in one, for the identification roads.
class PantallaIdentificacionDoble : public PantallaMarcacion, public PantallaVerificacionAdmin {
public:
    struct Llamada {
        std::string que;
        QByteArray plantilla;
        QString base64;
        int32_t tipo;
        bool gui;
    };
    void mostrarValidandoRegistro() override {
        anotar({"validando", {}, {}, 0, enHiloGui()});
        // Runs after the call is noted and the lock released, so the hook may itself call
        // llamadas().
        if (alValidar) alValidar();
    }
    void huellaAVerificar(const QByteArray& p, const QString& b) override {
        anotar({"huellaAVerificar", p, b, 0, enHiloGui()});
        if (alVerificar) alVerificar(p);
    }
    void verificarAdmin(const QByteArray& p, const QString& b) override {
        anotar({"verificarAdminLogin", p, b, 0, enHiloGui()});
        if (alVerificar) alVerificar(p);
    }
    // Recorded under another name than the overload without tipo, so a test can tell which of the
    // two roads was taken.
    void verificarAdmin(const QByteArray& p, const QString& b, int32_t tipo) override {
        anotar({"verificarAdminConexion", p, b, tipo, enHiloGui()});
        if (alVerificar) alVerificar(p);
    }
    std::vector<Llamada> llamadas() {
        std::lock_guard lock(m);
        return registro;
    }
    // Runs on the calling thread with the template, for huellaAVerificar and both forms of
    // verificarAdmin. Set it before the first press.
    std::function<void(const QByteArray&)> alVerificar;
    std::function<void()> alValidar;  // on the capture thread, after "validando" is noted

private:
    void anotar(Llamada l) {
        std::lock_guard lock(m);
        registro.push_back(std::move(l));
    }
    std::mutex m;
    std::vector<Llamada> registro;
};

// A temporary installation (its folder is the working directory), a spool folder of its
// own, and a front end with short pauses on the real reader library.
class FSPrueba : public ::testing::Test {
protected:
    std::unique_ptr<InstalacionTemporal> instalacion;
    QString spool;
    std::unique_ptr<FS> fs;
    // Each pause of a pattern, with the number of light and beeper changes before it.
    std::vector<std::pair<int32_t, size_t>> pausas;
    // The enrolment as each pause found it.
    struct EnrolamientoEnPausa {
        bool registrando;
        int32_t indice;
    };
    std::vector<EnrolamientoEnPausa> enrolamientoEnPausas;
    // Guards pausas and enrolamientoEnPausas, which the pause hook fills while the test may be
    // reading them.
    std::mutex bloqueoPausas;

    static QString rutaBiblioteca() {
        return qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/lib/libfpreader.so");
    }
    // The same loaded library as the front end's, to look at the simulated device.
    static BibliotecaLector& lib() {
        static std::shared_ptr<BibliotecaLector> b = BibliotecaLector::cargar(rutaBiblioteca(), nullptr);
        return *b;
    }

    void SetUp() override {
        instalacion = std::make_unique<InstalacionTemporal>();
        spool = QDir(instalacion->ruta()).filePath(QStringLiteral("spool"));
        QDir().mkpath(spool);
        // Comes last because crear hands the spool's path to the front end.
        fs = crear({});
    }
    void TearDown() override {
        // The sensor is released and the front end destroyed before the installation, whose folder
        // holds the spool. The pause hook also points into this fixture, so the front end must not
        // outlive it.
        if (fs) fs->FreeSensor();
        fs.reset();
        instalacion.reset();
    }

    std::unique_ptr<FS> crear(std::map<std::string, std::string> ajustes) {
        FS::Opciones o;
        o.rutaBiblioteca = rutaBiblioteca();
        // emplace does not replace a key that is already there, so what a test passes wins: with
        // noDevice given as "1", the "0" below is ignored.
        ajustes.emplace("spool", spool.toStdString());
        ajustes.emplace("noDevice", "0");
        ajustes.emplace("readFailureEvery", "0");
        o.ajustesLector = ajustes;
        o.sondeoMs = 2;
        o.pausaCierreMs = 0;
        // Stands in for the real wait: it notes the pause and returns at once, so patterns take
        // almost no time. The device's log is read before locking, to keep the lock short.
        o.pausaPatron = [this](int32_t ms) {
            const size_t antes = eventosLector().size();
            // While fs is still empty, as during construction, the entry reads as not enrolling
            // with index -1.
            const EnrolamientoEnPausa enrolamiento{fs && fs->isEstado_registrando(),
                                                   fs ? fs->getIndicePulsacion() : -1};
            std::lock_guard lock(bloqueoPausas);
            pausas.emplace_back(ms, antes);
            enrolamientoEnPausas.push_back(enrolamiento);
        };
        return std::make_unique<FS>(std::move(o));
    }

    // The simulated device's changes of lights and beeper, in order.
    std::vector<std::pair<int32_t, int32_t>> eventosLector() {
        std::vector<std::pair<int32_t, int32_t>> r;
        const int64_t d = fs ? fs->getDispositivo() : 0;
        if (d == 0) return r;
        std::vector<uint8_t> b(64 * 1024);
        int32_t n[1] = {static_cast<int32_t>(b.size())};
        if (lib().GetParameters(d, LHD_PARAM_SIM_LOG, b.data(), n) != LHD_OK) return r;
        auto entero = [&](int i) { return static_cast<int32_t>(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)); };
        // Each change is eight bytes, code then value, so the buffer has room for 8192 of them. An
        // incomplete one at the end is left out.
        for (int i = 0; i + 8 <= n[0]; i += 8) r.emplace_back(entero(i), entero(i + 4));
        return r;
    }
    // Empties the device's log and the pauses together: each pause holds a position in that log,
    // which would be wrong once the log starts again. Needs a front end in fs.
    void olvidarEventos() {
        const uint8_t cero[4] = {};
        lib().SetParameters(fs->getDispositivo(), LHD_PARAM_SIM_LOG, cero, 4);
        std::lock_guard lock(bloqueoPausas);
        pausas.clear();
        enrolamientoEnPausas.clear();
    }
    // "104:1 102:1 150 104:0 ...": changes and pauses as they happened.
    std::string secuencia() {
        // Merges the two lists by the count kept with each pause. Changes 104:1, 102:1, 104:0 and
        // a pause of 150 noted after two changes give "104:1 102:1 150 104:0".
        const auto eventos = eventosLector();
        std::vector<std::pair<int32_t, size_t>> p;
        {
            std::lock_guard lock(bloqueoPausas);
            p = pausas;
        }
        std::string s;
        size_t e = 0;
        auto agregar = [&](const std::string& x) { s += (s.empty() ? "" : " ") + x; };
        for (const auto& [ms, antes] : p) {
            for (; e < antes && e < eventos.size(); ++e)
                agregar(std::to_string(eventos[e].first) + ":" + std::to_string(eventos[e].second));
            agregar(std::to_string(ms));
        }
        // Changes made after the last pause, or all of them when there was none.
        for (; e < eventos.size(); ++e)
            agregar(std::to_string(eventos[e].first) + ":" + std::to_string(eventos[e].second));
        return s;
    }

    // A failed ASSERT leaves only this helper; the test that called it goes on, marked as failed.
    void pulsar(const std::string& dedo) { ASSERT_TRUE(SpoolPrueba::pulsar(spool, dedo)); }
    bool spoolVacio() { return SpoolPrueba::vacio(spool); }
    // One press, waited for until the capture thread has taken it.
    void pulsarYEsperar(const std::string& dedo) {
        pulsar(dedo);
        // An empty spool shows that the press was taken, not that the screen has been told. Wait
        // for the screen's call separately.
        ASSERT_TRUE(esperarHasta([&] { return spoolVacio(); }));
    }
};
