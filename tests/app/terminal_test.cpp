// Runs the real program in a temporary installation. A small library preloaded into it
// (tests/support/gui/proceso) answers its dialogs and closes its window as a user would,
// and reports what it saw.
#include "InstalacionTemporal.h"
#include "PrecargaPrueba.h"
#include "PuertoLibre.h"
#include "ServidorAsistenciaPrueba.h"
#include "util/Ajustes.h"
#include "util/Instalacion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

struct Ejecucion {
    bool termino = false;
    QProcess::ExitStatus estado = QProcess::CrashExit;
    int codigo = -1;
    QList<QJsonObject> informe;
    QString consola;

    // The titles of the dialogs seen and the console, for a failure's message.
    std::string visto() const {
        QStringList titulos;
        for (const auto& o : de("dialogo")) titulos << o.value("titulo").toString();
        return ("dialogs: " + titulos.join(", ") + "\n" + consola).toStdString();
    }

    QList<QJsonObject> de(const char* tipo) const {
        QList<QJsonObject> r;
        for (const auto& o : informe) {
            if (o.value("tipo").toString() == QLatin1String(tipo)) r.append(o);
        }
        return r;
    }
};

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        binarios = qEnvironmentVariable("TERMINAL_BINARY_DIR");
        ASSERT_FALSE(binarios.isEmpty());
        ASSERT_TRUE(QFile::exists(binarios + "/bin/terminal"));
        ASSERT_TRUE(QFile::exists(binarios + "/lib/libconductorproceso.so"));
        ASSERT_NO_FATAL_FAILURE(ponerIcono(instalacion.ruta()));
    }

    // The window icon in an installation.
    static void ponerIcono(const QString& carpeta) {
        const QDir dir(carpeta);
        ASSERT_TRUE(dir.mkpath("mvr"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TERMINAL_SOURCE_DIR") + "/mvr/Marvistelo.png",
                                dir.filePath("mvr/Marvistelo.png")));
    }

    // The program in `carpeta` (the fixture's installation when empty); `mientras` runs once it
    // has started. With `sinSaltarPermisos` it cannot write where the permissions say so, even
    // as root.
    Ejecucion ejecutar(const QMap<QString, QString>& conductor, QString carpeta = {},
                       const std::function<void()>& mientras = {}, bool sinSaltarPermisos = false) {
        if (carpeta.isEmpty()) carpeta = instalacion.ruta();
        const QString rutaInforme = QDir(carpeta).filePath("informe.jsonl");
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove("TERMINAL_CONFIG");
        entorno.insert("QT_QPA_PLATFORM", "offscreen");
        entorno.insert("LD_PRELOAD", PrecargaPrueba::lista(binarios + "/lib/libconductorproceso.so"));
        entorno.insert("CONDUCTOR_INFORME", rutaInforme);
        for (auto it = conductor.cbegin(); it != conductor.cend(); ++it) entorno.insert(it.key(), it.value());

        QProcess proceso;
        proceso.setProcessEnvironment(entorno);
        proceso.setWorkingDirectory(carpeta);
        proceso.setProcessChannelMode(QProcess::MergedChannels);
        // Root writes anywhere through this capability; without it in the bounding set the
        // program keeps none after exec. An ordinary user has none to drop.
        if (sinSaltarPermisos)
            proceso.setChildProcessModifier([] { ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0); });
        proceso.start(binarios + "/bin/terminal", {});
        if (mientras) mientras();
        Ejecucion e;
        e.termino = proceso.waitForFinished(60000);
        if (!e.termino) {
            proceso.kill();
            proceso.waitForFinished(5000);
        }
        e.estado = proceso.exitStatus();
        e.codigo = proceso.exitCode();
        e.consola = QString::fromUtf8(proceso.readAll());
        QFile archivo(rutaInforme);
        if (archivo.open(QIODevice::ReadOnly)) {
            for (const QByteArray& linea : archivo.readAll().split('\n')) {
                if (!linea.trimmed().isEmpty()) e.informe.append(QJsonDocument::fromJson(linea).object());
            }
        }
        return e;
    }

    // As tools/initdb makes it, key phrase included: the real program opens it.
    InstalacionTemporal instalacion{InstalacionTemporal::opcionesPorDefecto(),
                                    InstalacionTemporal::Origen::Initdb};
    QString binarios;
};

TEST_F(Terminal, AbreLaVentanaConLaCabeceraEstaticaYCerrarlaTerminaConEstado0) {
    const Ejecucion e = ejecutar({{"CONDUCTOR_CERRAR_MS", "300"}});
    ASSERT_TRUE(e.termino) << e.consola.toStdString();
    EXPECT_EQ(e.estado, QProcess::NormalExit);
    EXPECT_EQ(e.codigo, 0) << e.consola.toStdString();
    EXPECT_TRUE(e.de("dialogo").isEmpty());
    const auto ventanas = e.de("ventana");
    ASSERT_EQ(ventanas.size(), 1) << e.consola.toStdString();
    const QJsonObject& v = ventanas.first();
    EXPECT_EQ(v["titulo"].toString(), QStringLiteral("Emulador de reloj de marcaciones - Marvistelo"));
    EXPECT_GE(v["ancho"].toInt(), 820);
    EXPECT_GE(v["alto"].toInt(), 669);
    EXPECT_FALSE(v["redimensionable"].toBool());
    EXPECT_TRUE(v["icono"].toBool());
    EXPECT_EQ(v["superior"].toInt(), 1);
    EXPECT_TRUE(v["textos"].toArray().contains(QStringLiteral("Emulador de reloj de asistencia")));
}

TEST_F(Terminal, SinPoderAbrirLaBaseMuestraErrorDeLecturaYTerminaConSuEstadoSinPantallaCentral) {
    const QString datos = QStringLiteral("data");
    const struct {
        const char* caso;
        std::function<void(InstalacionTemporal&)> romper;
        const char* dice;    // on the console
        const char* noDice;  // nor this, which would send the user after the wrong cause
        bool soloLectura;    // the data folder cannot be written
    } casos[] = {
        {"clave equivocada",
         [](InstalacionTemporal& i) {
             QSettings ajustes(i.rutaAjustes(), QSettings::IniFormat);
             ajustes.setValue(QString::fromLatin1(Ajustes::kClaveBaseDatos), Instalacion::generarClave());
         },
         "clave incorrecta o archivo dañado", "no se puede escribir", false},
        {"sin archivo de base", [](InstalacionTemporal& i) { ASSERT_TRUE(QFile::remove(i.rutaBase())); },
         "data.db", "no se puede escribir", false},
        {"carpeta de datos de solo lectura",
         [](InstalacionTemporal& i) {
             ASSERT_EQ(::chmod(QFile::encodeName(QDir(i.ruta()).filePath("data")).constData(), 0500), 0);
         },
         "no se puede escribir en la carpeta", "clave incorrecta", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Each case in an installation of its own.
        InstalacionTemporal propia{InstalacionTemporal::opcionesPorDefecto(),
                                   InstalacionTemporal::Origen::Initdb};
        ASSERT_NO_FATAL_FAILURE(ponerIcono(propia.ruta()));
        ASSERT_NO_FATAL_FAILURE(caso.romper(propia));

        const Ejecucion e = ejecutar({{"CONDUCTOR_BOTON", "Aceptar"}}, propia.ruta(), {}, caso.soloLectura);
        ::chmod(QFile::encodeName(QDir(propia.ruta()).filePath(datos)).constData(), 0700);

        ASSERT_TRUE(e.termino) << e.consola.toStdString();
        EXPECT_EQ(e.estado, QProcess::NormalExit);
        EXPECT_EQ(e.codigo, 3) << "a failure, never the status of a clean end";
        EXPECT_TRUE(e.consola.contains(QString::fromUtf8(caso.dice))) << e.consola.toStdString();
        EXPECT_FALSE(e.consola.contains(QString::fromUtf8(caso.noDice))) << e.consola.toStdString();
        const auto dialogos = e.de("dialogo");
        ASSERT_EQ(dialogos.size(), 1) << e.consola.toStdString();
        EXPECT_EQ(dialogos.first()["titulo"].toString(), QStringLiteral("Error de lectura"));
        EXPECT_TRUE(dialogos.first()["cabecera"].toString().endsWith(QStringLiteral("El programa debe cerrarse.")));
        EXPECT_EQ(dialogos.first()["botones"].toArray(), QJsonArray{QStringLiteral("Aceptar")});
        EXPECT_TRUE(dialogos.first()["icono"].toBool());
        const auto ventanas = e.de("ventana");
        ASSERT_EQ(ventanas.size(), 1);
        EXPECT_EQ(ventanas.first()["centro"].toInt(), 0);
        EXPECT_EQ(ventanas.first()["superior"].toInt(), 1);
        // The key never reaches the console.
        EXPECT_FALSE(e.consola.contains(propia.clave().section(QLatin1Char(' '), 0, 0)));
    }
}

// What one case of an end has at hand: its installation, a server it may point it at, a port
// where nothing listens, another terminal's claim it may take, and what the program's driver
// is told.
struct Escena {
    InstalacionTemporal& instalacion;
    ServidorAsistenciaPrueba& servidor;
    PuertoCerrado& sinServidor;
    std::unique_ptr<Instalacion::Ocupacion>& otra;
    QMap<QString, QString> conductor;

    size_t handshakes() const { return servidor.peticiones("GET", "/iclock/cdata").size(); }
};

// A server that answers everything, and asks for a round every second.
void atenderTodo(ServidorAsistenciaPrueba& servidor) {
    servidor.responder("POST", "/iclock/cdata", RespuestaGuion::ok());
    servidor.responder("/iclock/getrequest", RespuestaGuion::ok("OK"));
    servidor.responder("/iclock/devicecmd", RespuestaGuion::ok("OK"));
    servidor.responder(
        "GET", "/iclock/cdata",
        RespuestaGuion::ok("GET OPTION FROM: TEST-0001\nATTLOGStamp=0\nOPERLOGStamp=0\nDelay=1\n"
                           "TimeZone=0\n")
            .conFecha(ServidorAsistenciaPrueba::fechaHttp(QDateTime::currentDateTimeUtc())));
}

// Every end on a fatal alert is a failure with a status of its own, so that a script or a
// supervisor can tell it from a clean end (closing the window, above, ends with 0): those
// before the event loop runs and those of a running terminal, whose window the toolkit would
// close on its way out.
TEST_F(Terminal, CadaFinEnUnaAlertaFatalTerminaConElEstadoDeSuCausa) {
    const struct {
        const char* titulo;
        const char* boton;
        int estado;
        int dialogos;  // the fatal alert is the last one
        std::function<void(Escena&)> preparar;
        std::function<void(Escena&)> mientras;  // while the program runs
    } casos[] = {
        {"Terminal en ejecución",
         "Aceptar",
         2,
         1,
         [](Escena& e) {
             // Another terminal's claim on the installation.
             e.otra = std::make_unique<Instalacion::Ocupacion>(e.instalacion.ruta());
             ASSERT_EQ(e.otra->estado(), Instalacion::Ocupacion::Estado::Propia);
         },
         {}},
        {"Error de lectura",
         "Aceptar",
         3,
         1,
         [](Escena& e) { ASSERT_TRUE(QFile::remove(e.instalacion.rutaBase())); },
         {}},
        {"Error de instalación",
         "Salir",
         4,
         1,
         [](Escena& e) {
             QSettings ajustes(e.instalacion.rutaAjustes(), QSettings::IniFormat);
             ajustes.setValue(QString::fromLatin1(Ajustes::kLectorBiblioteca),
                              QDir(e.instalacion.ruta()).filePath("no-existe/libfpreader.so"));
         },
         {}},
        // The start-up's uploads cannot read the clockings.
        {"Error de escritura",
         "Aceptar",
         5,
         1,
         [](Escena& e) {
             e.instalacion.apuntarServidor(e.servidor.direccion(), e.servidor.puerto());
             e.instalacion.ejecutarSql("DROP TABLE registro_asistencia_local");
         },
         {}},
        // Once the start-up is over (its closing handshake), the periodic rounds cannot.
        {"Error Base de datos", "Aceptar", 6, 1,
         [](Escena& e) { e.instalacion.apuntarServidor(e.servidor.direccion(), e.servidor.puerto()); },
         [](Escena& e) {
             QElapsedTimer reloj;
             reloj.start();
             while (e.handshakes() < 2 && reloj.elapsed() < 60000) QThread::msleep(20);
             ASSERT_GE(e.handshakes(), 2u) << "the start-up did not end";
             e.instalacion.ejecutarSql("DROP TABLE registro_asistencia_local");
         }},
        // No server: "Error de conexión", "Configuración del servidor", another port typed,
        // confirmed, and the database refuses to store it.
        {"Error de guardado",
         "Configuración del servidor|Guardar y reintentar|Sí|Aceptar",
         7,
         4,
         [](Escena& e) {
             ASSERT_NE(e.sinServidor.puerto(), 0);
             e.instalacion.apuntarServidor("http://127.0.0.1", e.sinServidor.puerto());
             e.conductor["CONDUCTOR_CAMPOS"] =
                 QString("puertoServidor=%1").arg(e.sinServidor.puerto() == 1 ? 2 : 1);
             for (const char* cambio : {"INSERT", "UPDATE", "DELETE"}) {
                 const QByteArray sql = QByteArray("CREATE TRIGGER sin_") + cambio + " BEFORE " + cambio +
                                        " ON adms BEGIN SELECT RAISE(ABORT, 'sin escritura'); END";
                 e.instalacion.ejecutarSql(sql.constData());
             }
         },
         {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.titulo);
        // Each case in an installation of its own.
        InstalacionTemporal propia{InstalacionTemporal::opcionesPorDefecto(),
                                   InstalacionTemporal::Origen::Initdb};
        ASSERT_NO_FATAL_FAILURE(ponerIcono(propia.ruta()));
        ServidorAsistenciaPrueba servidor;
        atenderTodo(servidor);
        PuertoCerrado sinServidor;
        std::unique_ptr<Instalacion::Ocupacion> otra;
        Escena escena{
            propia, servidor, sinServidor, otra, {{"CONDUCTOR_BOTON", QString::fromUtf8(caso.boton)}}};
        ASSERT_NO_FATAL_FAILURE(caso.preparar(escena));

        const Ejecucion e = ejecutar(escena.conductor, propia.ruta(), [&] {
            if (caso.mientras) caso.mientras(escena);
        });

        ASSERT_TRUE(e.termino) << e.visto();
        EXPECT_EQ(e.estado, QProcess::NormalExit);
        EXPECT_EQ(e.codigo, caso.estado) << e.visto();
        const auto dialogos = e.de("dialogo");
        ASSERT_EQ(dialogos.size(), caso.dialogos) << e.visto();
        EXPECT_EQ(dialogos.last()["titulo"].toString(), QString::fromUtf8(caso.titulo));
    }
}

}  // namespace
