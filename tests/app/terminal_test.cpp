// Runs the real program in a temporary installation. A small library preloaded into it
// (tests/support/gui/proceso) answers its dialogs and closes its window as a user would,
// and reports what it saw.
#include "InstalacionTemporal.h"
#include "PrecargaPrueba.h"
#include "util/Ajustes.h"
#include "util/Instalacion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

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
        const QDir dir(instalacion.ruta());
        ASSERT_TRUE(dir.mkpath("mvr"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TERMINAL_SOURCE_DIR") + "/mvr/Marvistelo.png",
                                dir.filePath("mvr/Marvistelo.png")));
    }

    // The program in `carpeta` (the fixture's installation when empty).
    Ejecucion ejecutar(const QMap<QString, QString>& conductor, QString carpeta = {}) {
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
        proceso.start(binarios + "/bin/terminal", {});
        Ejecucion e;
        e.termino = proceso.waitForFinished(30000);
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
    const struct {
        const char* caso;
        std::function<void(InstalacionTemporal&)> romper;
    } casos[] = {
        {"clave equivocada",
         [](InstalacionTemporal& i) {
             QSettings ajustes(i.rutaAjustes(), QSettings::IniFormat);
             ajustes.setValue(QString::fromLatin1(Ajustes::kClaveBaseDatos), Instalacion::generarClave());
         }},
        {"sin archivo de base", [](InstalacionTemporal& i) { ASSERT_TRUE(QFile::remove(i.rutaBase())); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        caso.romper(instalacion);
        QFile::remove(QDir(instalacion.ruta()).filePath("informe.jsonl"));

        const Ejecucion e = ejecutar({{"CONDUCTOR_BOTON", "Aceptar"}});

        ASSERT_TRUE(e.termino) << e.consola.toStdString();
        EXPECT_EQ(e.estado, QProcess::NormalExit);
        EXPECT_EQ(e.codigo, 3) << "a failure, never the status of a clean end";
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
        EXPECT_FALSE(e.consola.contains(instalacion.clave().section(QLatin1Char(' '), 0, 0)));
    }
}

// Every end on a fatal alert is a failure with a status of its own, so that a script or a
// supervisor can tell it from a clean end (closing the window, above, ends with 0). The fatal
// alerts of a running terminal end the same way (tests/view, the program's ending caught).
TEST_F(Terminal, CadaFinEnUnaAlertaFatalTerminaConElEstadoDeSuCausa) {
    const struct {
        const char* titulo;
        const char* boton;
        int estado;
        std::function<void(InstalacionTemporal&, std::unique_ptr<Instalacion::Ocupacion>&)> preparar;
    } casos[] = {
        {"Terminal en ejecución", "Aceptar", 2,
         [](InstalacionTemporal& i, std::unique_ptr<Instalacion::Ocupacion>& otra) {
             // Another terminal's claim on the installation.
             otra = std::make_unique<Instalacion::Ocupacion>(i.ruta());
             ASSERT_EQ(otra->estado(), Instalacion::Ocupacion::Estado::Propia);
         }},
        {"Error de lectura", "Aceptar", 3,
         [](InstalacionTemporal& i, std::unique_ptr<Instalacion::Ocupacion>&) {
             ASSERT_TRUE(QFile::remove(i.rutaBase()));
         }},
        {"Error de instalación", "Salir", 4,
         [](InstalacionTemporal& i, std::unique_ptr<Instalacion::Ocupacion>&) {
             QSettings ajustes(i.rutaAjustes(), QSettings::IniFormat);
             ajustes.setValue(QString::fromLatin1(Ajustes::kLectorBiblioteca),
                              QDir(i.ruta()).filePath("no-existe/libfpreader.so"));
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.titulo);
        // Each case in an installation of its own.
        InstalacionTemporal propia{InstalacionTemporal::opcionesPorDefecto(),
                                   InstalacionTemporal::Origen::Initdb};
        const QDir dir(propia.ruta());
        ASSERT_TRUE(dir.mkpath("mvr"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TERMINAL_SOURCE_DIR") + "/mvr/Marvistelo.png",
                                dir.filePath("mvr/Marvistelo.png")));
        std::unique_ptr<Instalacion::Ocupacion> otra;
        ASSERT_NO_FATAL_FAILURE(caso.preparar(propia, otra));

        const Ejecucion e = ejecutar({{"CONDUCTOR_BOTON", QString::fromUtf8(caso.boton)}}, propia.ruta());

        ASSERT_TRUE(e.termino) << e.consola.toStdString();
        EXPECT_EQ(e.estado, QProcess::NormalExit);
        EXPECT_EQ(e.codigo, caso.estado) << e.consola.toStdString();
        const auto dialogos = e.de("dialogo");
        ASSERT_EQ(dialogos.size(), 1) << e.consola.toStdString();
        EXPECT_EQ(dialogos.first()["titulo"].toString(), QString::fromUtf8(caso.titulo));
    }
}

}  // namespace
