/*
 * Runs the terminal program as a separate process and gathers what a test needs to judge the run.
 * A test calls instalar, then arrancar, usually waits on handshakes or presses a finger, and ends
 * with terminar, which returns the exit status, the console text and the dialogs. The temporary
 * folder carpeta links the two processes: the spool, the dialog report and the file that asks the
 * program to close all lie in it. plantillaDe works apart from that run, loading the reader
 * library into the test process itself.
 */
#pragma once

// The real program in its own temporary installation, against a scripted attendance server,
// with presses put on the simulated reader. A small library preloaded into it
// (tests/support/gui/proceso) answers dialogs and closes the window when the test says so.
#include "CarpetasPrueba.h"
#include "InstalacionTemporal.h"
#include "PrecargaPrueba.h"
#include "ServidorAsistenciaPrueba.h"
#include "SpoolPrueba.h"
#include "util/Ajustes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QString binarios() {
    return qEnvironmentVariable("TERMINAL_BINARY_DIR");
}
inline QString bibliotecaLector() {
    return binarios() + QStringLiteral("/lib/libfpreader.so");
}

// The condition is tested before the clock, so it runs at least once and one that already holds
// returns without sleeping. With ms = 100, a test that fails at 95 ms sleeps, tries again at about
// 115 ms and only then gives up. A slow condition can overrun the limit, since nothing interrupts
// it.
inline bool esperarHasta(const std::function<bool()>& condicion, int ms) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

// A failed ASSERT leaves only this function; the caller goes on with the test already marked as
// failed.
inline void pulsar(const QString& spool, const QString& dedo) {
    ASSERT_TRUE(SpoolPrueba::pulsar(spool, dedo.toStdString()));
}

// The template of one press of a finger, read from the reader library in this process with a
// spool folder of its own, as an enrolment on another terminal would have produced it.
inline QByteArray plantillaDe(const QString& dedo, const QString& spool) {
    // RTLD_NOW resolves the library's symbols at load time, so an unusable library fails here and
    // not in a later call. This function returns a value and so cannot use ASSERT: it records a
    // failure and returns an empty array, which callers must check.
    void* h = dlopen(bibliotecaLector().toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        ADD_FAILURE() << "no se cargó la biblioteca del lector: " << dlerror();
        return {};
    }
    using Init = int32_t (*)();
    using Configure = int32_t (*)(const char*, const char*);
    using OpenDevice = int64_t (*)(int32_t);
    using CloseDevice = int32_t (*)(int64_t);
    using GetParameters = int32_t (*)(int64_t, int32_t, uint8_t*, int32_t*);
    using Acquire = int32_t (*)(int64_t, uint8_t*, uint8_t*, int32_t*);
    // dlsym gives null for a name the library lacks, so the seven pointers are checked together
    // before the first call through one of them.
    auto init = reinterpret_cast<Init>(dlsym(h, "lhd_Init"));
    auto terminate = reinterpret_cast<Init>(dlsym(h, "lhd_Terminate"));
    auto configure = reinterpret_cast<Configure>(dlsym(h, "lhd_Configure"));
    auto open = reinterpret_cast<OpenDevice>(dlsym(h, "lhd_OpenDevice"));
    auto close = reinterpret_cast<CloseDevice>(dlsym(h, "lhd_CloseDevice"));
    auto parametro = reinterpret_cast<GetParameters>(dlsym(h, "lhd_GetParameters"));
    auto adquirir = reinterpret_cast<Acquire>(dlsym(h, "lhd_AcquireFingerprint"));
    if (!init || !terminate || !configure || !open || !close || !parametro || !adquirir) {
        ADD_FAILURE() << "faltan funciones en la biblioteca del lector";
        return {};
    }
    // mkpath also succeeds when the folder exists, so several templates can be read through the
    // same folder.
    if (!QDir().mkpath(spool)) ADD_FAILURE() << "no se creó " << spool.toStdString();
    // This folder must not be the terminal's spool, or the two readers would compete for the same
    // presses.
    configure("spool", spool.toUtf8().constData());
    configure("noDevice", "0");
    configure("readFailureEvery", "0");
    QByteArray plantilla;
    if (init() == 0) {
        const int64_t dispositivo = open(0);
        // Reads a four-byte parameter, lowest byte first: the bytes 44, 1, 0, 0 give 44 + 256 =
        // 300. The buffer starts at zero, so a call that writes nothing yields 0.
        auto entero = [&](int32_t codigo) {
            uint8_t b[4] = {};
            int32_t n[1] = {4};
            parametro(dispositivo, codigo, b, n);
            return int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24));
        };
        // adquirir gets no length for the image, so the buffer must be large enough beforehand.
        // Its size is the product of parameters 1 and 2: 300 and 400 would give 120000 bytes.
        QByteArray imagen(entero(1) * entero(2), '\0');
        QByteArray datos(2048, '\0');
        // The press is made once the device is open; one made while the reader is closed is not
        // expected to count.
        pulsar(spool, dedo);
        int32_t largo[1] = {2048};
        const bool leida = esperarHasta(
            [&] {
                // largo goes in as the capacity and comes out as the template's length, so it is
                // set again before each try in case a failed one changed it.
                largo[0] = 2048;
                return adquirir(dispositivo, reinterpret_cast<uint8_t*>(imagen.data()),
                                reinterpret_cast<uint8_t*>(datos.data()), largo) == 0;
            },
            10000);
        // Only the bytes written are kept: with largo at 512, the other 1536 of the buffer are
        // dropped.
        if (leida)
            plantilla = datos.left(largo[0]);
        else
            ADD_FAILURE() << "el lector no tomó la pulsación de " << dedo.toStdString();
        // The device is closed before the library is terminated, and both calls come before
        // dlclose, which may unmap the code they run.
        close(dispositivo);
        terminate();
    }
    dlclose(h);
    // This is also what reports a failed init, which has no message of its own above.
    EXPECT_FALSE(plantilla.isEmpty()) << "la biblioteca no leyó la pulsación";
    return plantilla;
}

// The defaults describe a failed run, so a result that was never filled in cannot pass for a clean
// exit.
struct Ejecucion {
    int codigo = -1;
    QProcess::ExitStatus estado = QProcess::CrashExit;
    QString consola;
    QList<QJsonObject> dialogos;
};

// A folder of its own with the reader's spool, the scripted server answering everything, and
// the installation once a test makes it (instalar).
class TerminalConServidor : public ::testing::Test {
protected:
    void SetUp() override {
        // The dynamic loader only warns about a missing LD_PRELOAD library and starts the program
        // regardless, so without these checks the dialogs would wait with nothing to answer them.
        ASSERT_TRUE(QFile::exists(binarios() + QStringLiteral("/bin/terminal")));
        ASSERT_TRUE(QFile::exists(binarios() + QStringLiteral("/lib/libconductorproceso.so")));
        carpetaSpool = QDir(carpeta.path()).filePath(QStringLiteral("spool"));
        ASSERT_TRUE(QDir().mkpath(carpetaSpool));
        // /iclock/cdata serves both uploads and handshakes, so its answers are told apart by
        // method.
        servidor.responder(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"), RespuestaGuion::ok());
        servidor.responder(QStringLiteral("/iclock/getrequest"), RespuestaGuion::ok("OK"));
        servidor.responder(QStringLiteral("/iclock/devicecmd"), RespuestaGuion::ok("OK"));
        // The fixed date in this answer sets the time the clockings are expected to carry.
        servidor.responder(QStringLiteral("GET"), QStringLiteral("/iclock/cdata"),
                           RespuestaGuion::ok("GET OPTION FROM: TERMINAL-E2E\nATTLOGStamp=0\nOPERLOGStamp=0\n"
                                              "Delay=60\nTimeZone=0\n")
                               .conFecha(ServidorAsistenciaPrueba::fechaHttp(kHoraServidor)));
    }

    // Must run before arrancar, which takes its working folder from the installation. The library
    // path is a parameter so that a test can name one that does not exist.
    void instalar(const QString& biblioteca, const QList<QPair<QString, QString>>& otrosAjustes = {}) {
        OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
        o.serial = QStringLiteral("TERMINAL-E2E");
        o.servidor = servidor.direccion();
        o.puerto = servidor.puerto();
        o.ajustes = {{QString::fromLatin1(Ajustes::kLectorBiblioteca), biblioteca},
                     {QString::fromLatin1(Ajustes::kLectorSpool), carpetaSpool}};
        o.ajustes += otrosAjustes;
        instalacion = std::make_unique<InstalacionTemporal>(o);
        const QDir dir(instalacion->ruta());
        // QFile::copy does not create folders, so mvr has to exist first.
        ASSERT_TRUE(dir.mkpath(QStringLiteral("mvr")));
        ASSERT_TRUE(
            QFile::copy(qEnvironmentVariable("TERMINAL_SOURCE_DIR") + QStringLiteral("/mvr/Marvistelo.png"),
                        dir.filePath(QStringLiteral("mvr/Marvistelo.png"))));
    }

    // The terminal in the installation; its dialogs get `boton`, and it reports to `informe`.
    void arrancar(const QString& boton, QProcess& p, const QString& informe) {
        // Values left in the tester's shell are removed, so that the installation's own settings
        // decide the configuration and the reader.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"TERMINAL_CONFIG", "LHD_SPOOL", "LHD_NO_DEVICE", "LHD_READ_FAILURE_EVERY"})
            entorno.remove(QString::fromLatin1(v));
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        entorno.insert(QStringLiteral("LD_PRELOAD"),
                       PrecargaPrueba::lista(binarios() + QStringLiteral("/lib/libconductorproceso.so")));
        entorno.insert(QStringLiteral("CONDUCTOR_INFORME"), informe);
        entorno.insert(QStringLiteral("CONDUCTOR_CERRAR_CON"), archivoCierre());
        // Without a button the variable stays unset; tests that expect no dialog pass an empty
        // string.
        if (!boton.isEmpty()) entorno.insert(QStringLiteral("CONDUCTOR_BOTON"), boton);
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(instalacion->ruta());
        // Both output streams are merged so that a single readAll returns everything the program
        // printed.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(binarios() + QStringLiteral("/bin/terminal"), {});
        // A started process is not yet a ready one: tests wait for handshakes before they rely on
        // the program.
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    void arrancar(const QString& boton) { arrancar(boton, proceso, rutaInforme()); }

    // The existence of the empty file is the request to close. It also serves for a program that
    // has already ended, to collect its results.
    Ejecucion terminar() {
        QFile marca(archivoCierre());
        EXPECT_TRUE(marca.open(QIODevice::WriteOnly));
        marca.close();
        Ejecucion e;
        // waitForFinished returns false for a process that is no longer running, so the state is
        // checked first; otherwise a program that ended early would be reported as hung.
        if (proceso.state() != QProcess::NotRunning && !proceso.waitForFinished(30000)) {
            ADD_FAILURE() << "el terminal no terminó";
            proceso.kill();
            proceso.waitForFinished(5000);
        }
        e.codigo = proceso.exitCode();
        e.estado = proceso.exitStatus();
        e.consola = QString::fromUtf8(proceso.readAll());
        e.dialogos = dialogosDe(rutaInforme());
        return e;
    }

    static QList<QJsonObject> dialogosDe(const QString& rutaInforme) {
        QList<QJsonObject> dialogos;
        QFile informe(rutaInforme);
        if (informe.open(QIODevice::ReadOnly)) {
            // The text after the last newline is an empty piece, which parses to an object without
            // "tipo" and is skipped, as is any malformed line. A report that cannot be opened
            // gives an empty list.
            for (const QByteArray& linea : informe.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(linea).object();
                if (o.value(QStringLiteral("tipo")).toString() == QLatin1String("dialogo"))
                    dialogos.append(o);
            }
        }
        return dialogos;
    }

    // Presses `dedo` with fpreader-press, as a user would, until a clocking reaches the server:
    // a press the reader did not take (it opens once start-up is over) is withdrawn by the
    // tool, and one taken before the clocking screen identifies is lost; either is made again.
    bool marcarConLaHerramienta(const QString& dedo) {
        const QString herramienta = binarios() + QStringLiteral("/bin/fpreader-press");
        QElapsedTimer reloj;
        reloj.start();
        // The limit is checked only between tries, so the last one may run past 90 s. A tool that
        // hangs ends the loop as a failure instead of being tried again.
        while (reloj.elapsed() < 90000) {
            QProcess p;
            p.start(herramienta, {dedo, QStringLiteral("--spool"), carpetaSpool});
            if (!p.waitForFinished(30000)) {
                p.kill();
                p.waitForFinished();
                ADD_FAILURE() << "fpreader-press did not end within 30 s";
                return false;
            }
            // A tool that reports failure is run again at once; after a success the server gets 15
            // s to receive the clocking. Any line since the start counts, so the result means
            // something only if none had arrived before the call.
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                esperarHasta([&] { return !lineasAsistencia().isEmpty(); }, 15000))
                return true;
        }
        return false;
    }

    QString rutaInforme() const { return QDir(carpeta.path()).filePath(QStringLiteral("informe.jsonl")); }
    QString archivoCierre() const { return QDir(carpeta.path()).filePath(QStringLiteral("cerrar")); }

    // Counts the GET requests so far; tests take the second as the end of start-up.
    size_t handshakes() const {
        return servidor.peticiones(QStringLiteral("GET"), QStringLiteral("/iclock/cdata")).size();
    }
    // The attendance lines the server received, in order.
    QStringList lineasAsistencia() const {
        QStringList lineas;
        for (const auto& p : servidor.peticiones(QStringLiteral("POST"), QStringLiteral("/iclock/cdata"))) {
            // Uploads of other tables and blank bodies are left out. An entry is the whole body of
            // one request, even if it holds several lines.
            if (p.objetivo.contains(QLatin1String("table=ATTLOG")) && !p.texto().trimmed().isEmpty())
                lineas << p.texto();
        }
        return lineas;
    }

    static inline const QDateTime kHoraServidor{QDate(2024, 3, 5), QTime(10, 0, 0)};

    // Members are destroyed in reverse order: proceso goes first, and its destructor kills a
    // program still running, so a test that stops at an ASSERT does not remove this folder under a
    // live terminal.
    QTemporaryDir carpeta{CarpetasPrueba::plantilla()};
    QString carpetaSpool;
    ServidorAsistenciaPrueba servidor;
    std::unique_ptr<InstalacionTemporal> instalacion;
    QProcess proceso;
};
