// Puts one press of a finger on the simulated reader: a file in its spool folder.
//
//   fpreader-press FINGER [--spool DIR]
//
// The folder is DIR, else the environment's LHD_SPOOL, else reader/spool of the settings
// file, else "spool" below the working directory (the reader library's own order). It must
// exist: a folder made here would be one the terminal never reads.
//
// Like a finger, the press lasts a few seconds: it waits that long for the reader to take it
// and exits 0 once it has; a press nobody read is withdrawn, and the exit status is 1.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <unistd.h>

#include <chrono>

#include "lector_huellas.h"
#include "util/Ajustes.h"
#include "util/Consola.h"

namespace {

int uso() {
    Consola::error(QStringLiteral("uso: fpreader-press DEDO [--spool CARPETA]"));
    return 2;
}

struct Spool {
    QString carpeta;
    QString origen;  // where the folder's name came from, for the message when it is missing
};

Spool carpetaSpool(const QString& indicada) {
    if (!indicada.isEmpty()) return {indicada, QStringLiteral("indicada con --spool")};
    const QString entorno = qEnvironmentVariable("LHD_SPOOL");
    if (!entorno.isEmpty()) return {entorno, QStringLiteral("de LHD_SPOOL")};
    if (const auto ajuste = Ajustes::texto(Ajustes::kLectorSpool))
        return {*ajuste, QStringLiteral("reader/spool de %1").arg(Ajustes::rutaArchivo())};
    if (QFileInfo::exists(Ajustes::rutaArchivo()))
        return {QStringLiteral("spool"),
                QStringLiteral("por omisión: %1 no tiene reader/spool").arg(Ajustes::rutaArchivo())};
    return {QStringLiteral("spool"), QStringLiteral("por omisión: no hay %1").arg(Ajustes::rutaArchivo())};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    QString dedo, carpeta;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--spool")) {
            if (i + 1 >= args.size()) return uso();
            carpeta = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return uso();
        } else if (dedo.isEmpty()) {
            dedo = args[i].trimmed();
        } else {
            return uso();
        }
    }
    if (dedo.isEmpty() || dedo.contains(QLatin1Char('\n'))) return uso();

    const Spool spool = carpetaSpool(carpeta);
    QDir dir(spool.carpeta);
    if (!QFileInfo(spool.carpeta).isDir()) {
        Consola::error(
            QStringLiteral("No existe la carpeta de pulsaciones %1 (%2): no se dejó la pulsación.\n"
                           "Ejecute fpreader-press en la carpeta de la instalación (la que tiene "
                           "config/terminal.ini) o indique con --spool la carpeta que lee el terminal.")
                .arg(dir.absolutePath(), spool.origen));
        return 1;
    }
    // The press is written under a hidden name and renamed, so the reader never sees half
    // a file; the name sorts by time, so presses are read in the order they were made.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const QString base = QStringLiteral("%1-%2")
                             .arg(static_cast<qlonglong>(ns), 20, 10, QLatin1Char('0'))
                             .arg(static_cast<qlonglong>(::getpid()));
    const QString oculto = dir.filePath(QStringLiteral(".") + base + QStringLiteral(".tmp"));
    QFile archivo(oculto);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        archivo.write(dedo.toUtf8() + '\n') < 0 || !archivo.flush()) {
        Consola::error(QStringLiteral("No se pudo escribir %1: %2").arg(oculto, archivo.errorString()));
        QFile::remove(oculto);
        return 1;
    }
    archivo.close();
    QString final = dir.filePath(base + QStringLiteral(".press"));
    for (int n = 1; QFile::exists(final); ++n) final = dir.filePath(QStringLiteral("%1-%2.press").arg(base).arg(n));
    if (!QFile::rename(oculto, final)) {
        Consola::error(QStringLiteral("No se pudo dejar la pulsación en %1").arg(dir.absolutePath()));
        QFile::remove(oculto);
        return 1;
    }
    // Whoever deletes the file owns the press: the reader when it reads it, this program when
    // it withdraws it. The reader counts a press no longer than this wait.
    const auto limite =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LHD_SIM_PRESS_LIFETIME_MS);
    while (QFile::exists(final) && std::chrono::steady_clock::now() < limite) QThread::msleep(20);
    if (QFile::remove(final)) {
        Consola::error(
            QStringLiteral("Nadie leyó la pulsación de \"%1\" en %2 s y se retiró de %3. El lector solo "
                           "lee mientras el terminal lo usa (en la pantalla de marcación, por ejemplo).")
                .arg(dedo)
                .arg(LHD_SIM_PRESS_LIFETIME_MS / 1000)
                .arg(dir.absolutePath()));
        return 1;
    }
    if (QFile::exists(final)) {
        Consola::error(QStringLiteral("No se pudo retirar la pulsación %1").arg(final));
        return 1;
    }
    Consola::info(QStringLiteral("El lector leyó la pulsación de \"%1\" (%2)").arg(dedo, dir.absolutePath()));
    return 0;
}
