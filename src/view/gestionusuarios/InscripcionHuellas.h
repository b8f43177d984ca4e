#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "util/AlertaActiva.h"
#include "util/Alertas.h"

class FS;
class HuellaDigital;
class PantallaRegistroHuellas;
class QLabel;
class QPushButton;
class QWidget;

// The stretch of an enrolment between the third press and its result. The reader closes the
// waiting dialog right after the merge but hands the new fingerprint over only after its
// light pattern, about a second later; leaving the screen meanwhile would drop that finger.
// So from the closing of the waiting dialog until the result (a fingerprint or an error)
// arrives, the buttons that leave the screen are off and their handlers refuse.
class EsperaResultado {
public:
    // Posts go through `dueno`, the GUI-thread object that holds this one.
    explicit EsperaResultado(QObject* dueno) : dueno_(dueno) {}

    void setBotones(const QList<QPushButton*>& botones);
    // Capture thread, right before it asks for the waiting dialog to close: posted first, so
    // the buttons are off by the time that dialog has gone.
    void empezar();
    // GUI thread: the enrolment's result arrived.
    void terminar() { fijar(false); }
    // GUI thread.
    bool isEsperando() const { return esperando_; }

private:
    void fijar(bool esperando);

    QObject* dueno_;
    QList<QPointer<QPushButton>> botones_;
    bool esperando_ = false;
};

// The enrolment of fingerprints by three presses, as both new-employee screens share it
// (the extra-fingerprint screen answers its dialogs without waiting, so it shares only the
// dialogs' texts, the building of a new fingerprint and its image, and the wait for a result):
// opening the reader for one screen, the waiting dialog that the reader's progress texts
// rewrite, the dialogs of a failed or duplicate enrolment that lead back to the waiting
// dialog, the wait for the result after the third press, the fingerprints of the visit and
// the building of a new fingerprint. The screen itself is what the reader calls back
// (PantallaRegistroHuellas); it hands those calls on to this object.
//
// One object per visit of a screen. The current dialog, the error flag and the visit's list
// may be touched from the reader's capture thread; everything else runs on the GUI thread.
class InscripcionHuellas : public QObject {
public:
    using ListaHuellas = QList<std::shared_ptr<HuellaDigital>>;

    // How one screen uses the reader.
    struct Modo {
        int32_t vistaActiva = 0;
        // The front end's reference to the screen (set and read back).
        void (FS::*registrarPantalla)(PantallaRegistroHuellas*) = nullptr;
        PantallaRegistroHuellas* (FS::*pantallaRegistrada)() const = nullptr;
        // The visit's fingerprints are added to the cache under temporary ids at each opening.
        bool cargarIngresadas = false;
    };

    static constexpr int32_t kMaximoHuellas = 10;
    // Written by the reader front end after each good enrolment.
    static QString rutaImagen();

    InscripcionHuellas(FS& fs, PantallaRegistroHuellas& pantalla, Modo modo, QWidget* ventana);
    // Withdraws the screen from the front end, so no late callback reaches it.
    ~InscripcionHuellas() override;

    FS& fs() const { return fs_; }
    AlertaActiva& alerta() { return alerta_; }
    EsperaResultado& espera() { return espera_; }

    // The reader is done with the third press (capture thread): the waiting dialog closes and
    // the screen waits for the result.
    void cerrarAlertaActiva();

    // The visit's fingerprints in enrolment order; a copy (any thread).
    ListaHuellas getHuellasIngresadas() const;
    void setHuellasIngresadas(const ListaHuellas& huellas);
    void agregarHuella(const std::shared_ptr<HuellaDigital>& huella);
    int32_t cantidadHuellas() const;

    bool isErrorIngresoHuella() const { return errorIngresoHuella_; }
    void setErrorIngresoHuella(bool error) { errorIngresoHuella_ = error; }

    // "Ingresar nueva huella": with room for one more fingerprint, opens the reader for the
    // screen, loads the stored fingerprints (and the visit's) into its cache, puts the front
    // end into enrolment and shows the waiting dialog. A reader this visit opened and that is
    // still open is used as it is.
    void ingresarHuella();
    // A good enrolment: the new fingerprint (pending, stamped with the server clock, without
    // id or employee). Not yet in the visit's list.
    static std::shared_ptr<HuellaDigital> crearHuella(const QString& base64, const QByteArray& plantilla,
                                                      int32_t numero);
    // Shows the last enrolled finger in `imagen`, read afresh from its file.
    static void mostrarImagen(QLabel* imagen);

    // Shows a dialog of the screen as its current dialog. Unless told otherwise, enrolment
    // is switched off first.
    Alertas::Respuesta mostrarAlerta(const Alertas::Alerta& alerta, bool apagarRegistro = true);

    // The enrolment's dialogs, as shown by every screen that enrols.
    static Alertas::Alerta alertaRegistroEsperando();
    static Alertas::Alerta alertaErrorRegistro();
    static Alertas::Alerta alertaErrorHuellaExistente();
    static Alertas::Alerta alertaErrorMaximoHuellas();
    static Alertas::Alerta alertaErrorSensor();

    void mostrarAlertaRegistroEsperando();
    void mostrarAlertaErrorRegistro();
    void mostrarAlertaErrorHuellaExistente();
    void mostrarAlertaErrorMaximoHuellas();
    void mostrarAlertaErrorSensor();

    // Leaving the screen: enrolment off, the visit's temporary cache entries removed when
    // asked, the reader closed (this pauses the caller, see FS::FreeSensor).
    void cerrarLector(bool borrarTemporales);
    // Whether this visit opened the reader and has not closed it since.
    bool isLectorAbierto() const;

private:
    FS& fs_;
    PantallaRegistroHuellas& pantalla_;
    Modo modo_;
    AlertaActiva alerta_;
    EsperaResultado espera_{this};
    std::atomic<bool> errorIngresoHuella_{false};
    bool lectorAbierto_ = false;
    mutable std::mutex bloqueoHuellas_;
    ListaHuellas huellasIngresadas_;
};
