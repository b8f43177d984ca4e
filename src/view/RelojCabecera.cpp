#include "RelojCabecera.h"

#include <algorithm>

namespace {

constexpr int64_t kSegundoMs = 1000;

}  // namespace

QDateTime RelojCabecera::paso(const QDateTime& actual, const std::optional<Fijacion>& fijacion,
                              Momento ahora) {
    QDateTime nueva;
    if (!anterior_) {
        nueva = actual.addMSecs(kSegundoMs);
    } else if (!fijacion || !fijacion->fecha.isValid()) {
        nueva = anterior_->addMSecs(kSegundoMs);
    } else {
        // How far between the previous step and this one the set came, and the clock's time then.
        const auto entrePasos = ahora - momentoAnterior_;
        double parte = 1.0;
        if (entrePasos.count() > 0)
            parte = std::clamp(std::chrono::duration<double>(fijacion->momento - momentoAnterior_) /
                                   std::chrono::duration<double>(entrePasos),
                               0.0, 1.0);
        const int64_t hasta = int64_t(parte * kSegundoMs);
        int64_t entonces = anterior_->toMSecsSinceEpoch() + hasta;
        // A time in whole seconds names a second; one with milliseconds (the computer's clock)
        // is exact.
        const int64_t desde = fijacion->fecha.toMSecsSinceEpoch();
        const int64_t tope =
            fijacion->fecha.time().msec() == 0 ? desde + kSegundoMs + kHolgura.count() : desde;
        entonces = std::clamp(entonces, desde, tope);
        nueva = QDateTime::fromMSecsSinceEpoch(entonces + (kSegundoMs - hasta));
    }
    anterior_ = nueva;
    momentoAnterior_ = ahora;
    return nueva;
}
