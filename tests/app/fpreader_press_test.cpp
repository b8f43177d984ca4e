// fpreader-press, run as a program: a press goes only into a spool folder that exists, the one
// the terminal reads; a missing folder is reported and nothing is created.
#include "CarpetasPrueba.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Salida {
    int codigo = -1;
    QString error;
};

// Every path below `carpeta`, folders included.
QStringList contenido(const QString& carpeta) {
    QStringList rutas;
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) rutas << it.next();
    rutas.sort();
    return rutas;
}

class FpreaderPress : public testing::Test {
protected:
    QString ruta(const QString& relativa) const { return QDir(dir.path()).filePath(relativa); }

    // A settings file in config/terminal.ini of the working folder, as an installation has.
    void ajustes(const QByteArray& texto) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("config")));
        QFile f(ruta(QStringLiteral("config/terminal.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(texto), texto.size());
    }

    Salida pulsar(const QStringList& args, const QString& spoolEntorno = {}) {
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove(QStringLiteral("LHD_SPOOL"));
        entorno.remove(QStringLiteral("TERMINAL_CONFIG"));
        if (!spoolEntorno.isEmpty()) entorno.insert(QStringLiteral("LHD_SPOOL"), spoolEntorno);
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(dir.path());
        p.start(qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/fpreader-press"), args);
        if (!p.waitForFinished(30000)) return {-1, QStringLiteral("fpreader-press did not end within 30 s")};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir dir{CarpetasPrueba::plantilla()};
};

TEST_F(FpreaderPress, UnaCarpetaDePulsacionesQueNoExisteSeInformaYNoSeCrea) {
    struct Caso {
        const char* nombre;
        QByteArray ajustes;  // config/terminal.ini of the working folder; none when empty
        QStringList args;
        QString entorno;  // LHD_SPOOL
        QString falta;    // the folder named as missing, below the working folder
    };
    const QTemporaryDir otra{CarpetasPrueba::plantilla()};
    const QString lejana = QDir(otra.path()).filePath(QStringLiteral("lector/spool"));
    const Caso casos[] = {
        {"outside the installation: no settings file",
         {},
         {QStringLiteral("ana")},
         {},
         QStringLiteral("spool")},
        {"settings without reader/spool",
         "[database]\nkey=x\n",
         {QStringLiteral("ana")},
         {},
         QStringLiteral("spool")},
        {"reader/spool of the settings file",
         "[reader]\nspool=" + lejana.toUtf8() + "\n",
         {QStringLiteral("ana")},
         {},
         lejana},
        {"LHD_SPOOL", {}, {QStringLiteral("ana")}, lejana, lejana},
        {"--spool",
         {},
         {QStringLiteral("ana"), QStringLiteral("--spool"), QStringLiteral("otro/spool")},
         {},
         QStringLiteral("otro/spool")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        if (!c.ajustes.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(ajustes(c.ajustes));
        }
        const QStringList antes = contenido(dir.path());

        const Salida s = pulsar(c.args, c.entorno);
        EXPECT_NE(s.codigo, 0) << s.error.toStdString();
        const QString falta = QDir(dir.path()).absoluteFilePath(c.falta);
        EXPECT_TRUE(
            s.error.contains(QStringLiteral("No existe la carpeta de pulsaciones ") + QDir::cleanPath(falta)))
            << s.error.toStdString();
        EXPECT_TRUE(s.error.contains(QStringLiteral("config/terminal.ini"))) << "where to run it";
        EXPECT_EQ(contenido(dir.path()), antes);
        EXPECT_TRUE(contenido(otra.path()).isEmpty());
    }
}

TEST_F(FpreaderPress, EnLaCarpetaDeLaInstalacionDejaLaPulsacionDondeLeeElTerminal) {
    const QString spool = ruta(QStringLiteral("spool"));
    ASSERT_TRUE(QDir().mkpath(spool));
    ASSERT_NO_FATAL_FAILURE(ajustes("[reader]\nspool=" + spool.toUtf8() + "\n"));

    const Salida s = pulsar({QStringLiteral("ana-indice")});
    ASSERT_EQ(s.codigo, 0) << s.error.toStdString();
    const QStringList pulsaciones = QDir(spool).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(pulsaciones.size(), 1) << pulsaciones.join(u' ').toStdString();
    EXPECT_TRUE(pulsaciones.first().endsWith(QStringLiteral(".press")));
    QFile f(QDir(spool).filePath(pulsaciones.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ana-indice\n");
}

}  // namespace
