#pragma once

#include <QDateTime>
#include <chrono>
#include <optional>

// The time the header's clock shows, one second a step. A set of the clock from outside (the
// Date of a handshake, in whole seconds) is read against the time the clock had at the moment
// of the set: when that time lies within the second the server gave, nothing changes, so
// where a handshake lands between two steps neither holds the shown time nor makes it skip a
// second; otherwise the time moves by what is needed to reach that second, and no more.
class RelojCabecera {
public:
    using Momento = std::chrono::steady_clock::time_point;
    struct Fijacion {
        QDateTime fecha;
        Momento momento;
    };

    // What a server's Date allows beyond its second: the time its reply took to arrive.
    static constexpr std::chrono::milliseconds kHolgura{250};

    // The time of the step made at `ahora`: one second after the previous step, or, on the first
    // step, one second after `actual` (the session's clock). `fijacion`: the clock was set since
    // the previous step.
    QDateTime paso(const QDateTime& actual, const std::optional<Fijacion>& fijacion, Momento ahora);

private:
    // The time of the previous step, to the millisecond, and its moment.
    std::optional<QDateTime> anterior_;
    Momento momentoAnterior_{};
};
