#pragma once

#include "FS.h"
#include "PantallaRegistroHuellas.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A reader front end for screen tests: the simulated device built here, presses through the
// test's spool folder, and none of the program's pauses.
namespace LectorPrueba {

inline QString rutaBiblioteca() {
    return qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/lib/libfpreader.so");
}

inline FS::Opciones opciones(const QString& spool, bool sinDispositivo = false) {
    FS::Opciones o;
    o.rutaBiblioteca = rutaBiblioteca();
    o.ajustesLector = std::map<std::string, std::string>{{"spool", spool.toStdString()},
                                                         {"noDevice", sinDispositivo ? "1" : "0"},
                                                         {"readFailureEvery", "0"}};
    o.sondeoMs = 2;
    o.pausaCierreMs = 0;
    o.pausaPatron = [](int32_t) {};
    return o;
}

// Holds the capture thread inside the light pattern that follows a good merge, as the real
// pattern does for about a second: the waiting dialog has closed and the new fingerprint has
// not reached the screen yet. Once armed, only the next such pattern is held; every other
// pause is skipped. It lets go when told, or once the reader is being closed, so that no
// close waits for ever.
class RetencionPatron {
public:
    // The options of a test reader with the hold; the reader built from them goes to vigilar().
    FS::Opciones opciones(const QString& spool) {
        FS::Opciones o = LectorPrueba::opciones(spool);
        o.pausaPatron = [e = estado_](int32_t) { e->pausa(); };
        return o;
    }
    void vigilar(const FS* lector) { estado_->lector = lector; }
    void retener() {
        std::lock_guard lock(estado_->m);
        estado_->retener = true;
    }
    bool retenido() const { return estado_->retenido; }
    void soltar() {
        {
            std::lock_guard lock(estado_->m);
            estado_->retener = false;
        }
        estado_->cv.notify_all();
    }

private:
    struct Estado {
        void pausa() {
            using namespace std::chrono_literals;
            const FS* f = lector;
            // The patterns after the merge: enrolment is off by then.
            if (f == nullptr || f->isEstado_registrando()) return;
            std::unique_lock lock(m);
            if (!retener) return;
            retenido = true;
            for (int i = 0; i < 2000 && retener && !f->isDetenido(); ++i) cv.wait_for(lock, 10ms);
            retener = false;
            retenido = false;
        }

        std::mutex m;
        std::condition_variable cv;
        bool retener = false;
        std::atomic<bool> retenido{false};
        std::atomic<const FS*> lector{nullptr};
    };
    std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

// Holds the capture thread at the next pause of a light pattern of a given length, once armed:
// for example the error pattern's 180 ms pause, which comes after the clocking screen has asked
// for its alert, or the success pattern's 150 ms one, which comes after the screen has taken an
// identified finger's clocking and before it asks for its lines. Every other pause is skipped.
// It lets go when told, once the reader is being closed, or after 20 s, so that no close waits
// for ever.
class RetencionPausa {
public:
    FS::Opciones opciones(const QString& spool) {
        FS::Opciones o = LectorPrueba::opciones(spool);
        o.pausaPatron = [e = estado_](int32_t ms) { e->pausa(ms); };
        return o;
    }
    void vigilar(const FS* lector) { estado_->lector = lector; }
    void retener(int32_t ms) {
        std::lock_guard lock(estado_->m);
        estado_->ms = ms;
    }
    // Waits on the calling thread, without running its event loop, until the capture thread is
    // held: what the GUI thread has been asked for stays queued meanwhile.
    bool esperarRetenido(std::chrono::milliseconds limite) {
        std::unique_lock lock(estado_->m);
        return estado_->cv.wait_for(lock, limite, [&] { return estado_->retenido; });
    }
    void soltar() {
        {
            std::lock_guard lock(estado_->m);
            estado_->ms = 0;
        }
        estado_->cv.notify_all();
    }

private:
    struct Estado {
        void pausa(int32_t duracion) {
            using namespace std::chrono_literals;
            const FS* f = lector;
            std::unique_lock lock(m);
            if (f == nullptr || ms == 0 || duracion != ms) return;
            retenido = true;
            cv.notify_all();
            for (int i = 0; i < 2000 && ms != 0 && !f->isDetenido(); ++i) cv.wait_for(lock, 10ms);
            ms = 0;
            retenido = false;
        }

        std::mutex m;
        std::condition_variable cv;
        int32_t ms = 0;
        bool retenido = false;
        std::atomic<const FS*> lector{nullptr};
    };
    std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

// The two ways three presses fail to enrol, with the header of the error dialog each gets:
// three fingers that do not merge, and three presses of `guardado`, a finger already stored.
struct InscripcionFallida {
    const char* caso;
    std::vector<std::string> dedos;
    QString cabecera;
};
inline std::vector<InscripcionFallida> inscripcionesFallidas(const std::string& guardado) {
    return {{"tres dedos que no se fusionan",
             {"dedo-a", "dedo-b", "dedo-c"},
             QStringLiteral("Error al al obtener template")},
            {"un dedo ya registrado",
             {guardado, guardado, guardado},
             QStringLiteral("La huella ingresada ya se encuentra registrada")}};
}

// Between the reader and an enrolment screen: hands every call on to the screen and, right
// after the reader has asked for the waiting dialog to close, holds the capture thread until
// the GUI thread has run that closing, so that the closing comes before anything the reader
// does next. It takes the screen's place in the front end once the screen has registered
// itself (ocupar); when it goes it closes the reader and withdraws.
class GuiPrimero : public PantallaRegistroHuellas {
public:
    GuiPrimero(FS& lector, PantallaRegistroHuellas& pantalla) : lector_(lector), pantalla_(pantalla) {}
    ~GuiPrimero() override {
        lector_.FreeSensor();
        if (lector_.getRegistrarHuellasOverview() == this) lector_.setRegistrarHuellasOverview(nullptr);
        if (lector_.getNuevoEmpleadoGEOverview() == this) lector_.setNuevoEmpleadoOverview(nullptr);
        if (lector_.getNuevoEmpleadoEROverview() == this) lector_.setNuevoEmpleadoEROverview(nullptr);
    }

    void ocupar() {
        if (lector_.getRegistrarHuellasOverview() == &pantalla_) lector_.setRegistrarHuellasOverview(this);
        if (lector_.getNuevoEmpleadoGEOverview() == &pantalla_) lector_.setNuevoEmpleadoOverview(this);
        if (lector_.getNuevoEmpleadoEROverview() == &pantalla_) lector_.setNuevoEmpleadoEROverview(this);
    }

    // For each closing the reader asked for, in order: whether enrolment was still on once the
    // GUI thread had run it (false also when the GUI thread did not run it within 10 s).
    std::vector<bool> registrandoTrasCierres() const {
        std::lock_guard lock(m_);
        return cierres_;
    }

    void setContextAlertaHuellasFaltantes(const QString& texto) override {
        pantalla_.setContextAlertaHuellasFaltantes(texto);
    }
    void cerrarAlertaActiva() override {
        pantalla_.cerrarAlertaActiva();
        auto hecho = std::make_shared<std::promise<void>>();
        std::future<void> corrio = hecho->get_future();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [hecho] { hecho->set_value(); }, Qt::QueuedConnection);
        const bool primero = corrio.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        std::lock_guard lock(m_);
        cierres_.push_back(primero && lector_.isEstado_registrando());
    }
    void setErrorIngresoHuella(bool error) override { pantalla_.setErrorIngresoHuella(error); }
    QList<std::shared_ptr<HuellaDigital>> getHuellasIngresadas() override {
        return pantalla_.getHuellasIngresadas();
    }
    void mostrarAlertaErrorRegistro() override { pantalla_.mostrarAlertaErrorRegistro(); }
    void mostrarAlertaErrorHuellaExistente() override { pantalla_.mostrarAlertaErrorHuellaExistente(); }
    void mostrarHuella(const QString& base64, const QByteArray& plantilla, int32_t longitud) override {
        pantalla_.mostrarHuella(base64, plantilla, longitud);
    }

private:
    FS& lector_;
    PantallaRegistroHuellas& pantalla_;
    mutable std::mutex m_;
    std::vector<bool> cierres_;
};

}  // namespace LectorPrueba
