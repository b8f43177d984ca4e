/*
 * Builds the name template of a process's temporary folders from the application name and pid,
 * after a single sweep that deletes matching folders whose pid no longer exists.
 */
#include "CarpetasPrueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace {

QString programa() {
    const QString nombre = QCoreApplication::applicationName();
    return nombre.isEmpty() ? QStringLiteral("prueba") : nombre;
}

// Signal 0 delivers nothing and only tests for existence. A refusal such as EPERM still means the
// process exists, so ESRCH alone counts as gone.
bool vive(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

void barrerAbandonadas() {
    // For a program named "prueba", "prueba-123-aB3xYz" matches and yields 123; other names are
    // left alone.
    const QRegularExpression nombre(QStringLiteral("^%1-(\\d+)-.{6}$").arg(QRegularExpression::escape(programa())));
    const QDir temporal(QDir::tempPath());
    for (const QFileInfo& info : temporal.entryInfoList({programa() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = nombre.match(info.fileName());
        if (!m.hasMatch() || !info.isWritable()) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || vive(pid)) continue;
        QDir(info.absoluteFilePath()).removeRecursively();
    }
}

}  // namespace

QString CarpetasPrueba::plantilla() {
    static std::once_flag barrido;
    std::call_once(barrido, barrerAbandonadas);
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("%1-%2-XXXXXX").arg(programa()).arg(QCoreApplication::applicationPid()));
}
