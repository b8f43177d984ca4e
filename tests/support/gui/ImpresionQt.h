#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for the Qt values the GUI tests compare.
inline void PrintTo(const QString& texto, std::ostream* os) { *os << '"' << texto.toStdString() << '"'; }

inline void PrintTo(const QStringList& lista, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < lista.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(lista.at(i), os);
    }
    *os << ']';
}

inline void PrintTo(const QColor& color, std::ostream* os) { *os << color.name(QColor::HexArgb).toStdString(); }
