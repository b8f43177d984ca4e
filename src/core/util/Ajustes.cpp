/*
 * Reads single settings from an INI file, opening it anew on each call, so an edited file counts
 * from the next read.
 */
#include "Ajustes.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Ajustes {

QString rutaArchivo() {
    const QString otro = qEnvironmentVariable("TERMINAL_CONFIG");
    if (!otro.isEmpty()) return otro;
    return QDir::current().filePath(QStringLiteral("config/terminal.ini"));
}

std::optional<QString> texto(const char* clave) {
    const QString ruta = rutaArchivo();
    if (!QFileInfo::exists(ruta)) return std::nullopt;
    QSettings ajustes(ruta, QSettings::IniFormat);
    const QVariant valor = ajustes.value(QString::fromLatin1(clave));
    if (!valor.isValid()) return std::nullopt;
    const QString t = valor.toString();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Spaces around the number are accepted: " 5000 " gives 5000, while "5s" or a value beyond int
// gives the default.
int entero(const char* clave, int porDefecto) {
    const auto t = texto(clave);
    if (!t) return porDefecto;
    bool ok = false;
    const int v = t->trimmed().toInt(&ok);
    return ok ? v : porDefecto;
}

}  // namespace Ajustes
