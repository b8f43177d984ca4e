#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <string>

// Presses on the simulated reader: one file per press in its spool folder, naming the finger.
// The file is written under a hidden name and then renamed, so the reader never reads half of it.
namespace SpoolPrueba {

inline bool pulsar(const QString& spool, const std::string& dedo) {
    static std::atomic<int> n{0};
    const QString nombre = QStringLiteral("%1.press").arg(++n, 8, 10, QLatin1Char('0'));
    const QString oculto = QDir(spool).filePath(QLatin1Char('.') + nombre);
    {
        QFile f(oculto);
        if (!f.open(QIODevice::WriteOnly)) return false;
        if (f.write(QByteArray::fromStdString(dedo + "\n")) < 0) return false;
    }
    return QFile::rename(oculto, QDir(spool).filePath(nombre));
}

// True once the reader has taken every press.
inline bool vacio(const QString& spool) { return QDir(spool).entryList(QDir::Files).isEmpty(); }

}  // namespace SpoolPrueba
