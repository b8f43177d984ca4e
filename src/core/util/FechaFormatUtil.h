#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Reads the date the attendance server sends in its replies.
class FechaFormatUtil {
  public:
    FechaFormatUtil() = delete;

    // "Thu, 17 Dec 2026 02:00:03 GMT" -> 17 December 2026 02:00:03 in the process's time
    // zone: the server's wall-clock time is taken as local time and its GMT designation
    // is not applied, as the terminal has always done. Month abbreviations are English
    // whatever the locale. Absent (after printing the failure) when the text cannot be read.
    static std::optional<QDateTime> fechaServidorToDate(const QString& texto);
};
