#pragma once

#include <QString>
#include <cstdint>

// Order of the record tables' date-time texts ("dd-MM-yyyy HH:mm:ss") by the dates they
// name, not by their characters.
class DateComparator {
  public:
    DateComparator() = delete;

    // Negative, 0 or positive as the first date is earlier than, equal to or later than
    // the second; reversed when not ascending. An unreadable text is printed and counts
    // as the current moment (so two unreadable texts are equal).
    static int32_t compare(const QString& primera, const QString& segunda, bool ascendente);
};
