#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

// The rows of the synchronisation sends whose upload bodies got no complete reply while the
// server was still there (the handshake right after answered), and the body size each of them
// may travel in. A row's first such failure only marks it: a body that timed out once under
// load goes again whole. Each further failure of a body holding it gives it a limit of a
// quarter of that body's length, so a body holding a row the server chokes on is cut smaller
// at every attempt until that row travels alone, while the rows that shared it go in bodies the
// server takes. A body the server accepted forgets its rows; a reply that refuses changes
// nothing. Kept in memory only, by table and row id, for the rows still pending (see
// conservar). Safe to use from any thread.
class FilasDudosas {
public:
    enum class Tabla { Empleado, Huella, Registro };

    static constexpr int32_t kDivisor = 4;

    // The largest body (in characters, strictly below) a body holding this row may reach;
    // nothing for a row without a limit of its own.
    std::optional<int32_t> limite(Tabla tabla, int64_t id) const;
    // A body of `largo` characters holding these rows got no complete reply, the server still
    // there. The smallest limit it gave its rows; nothing when it gave none (first failures).
    std::optional<int32_t> sinRespuesta(Tabla tabla, const QList<int64_t>& ids, int32_t largo);
    // The server accepted a body holding these rows.
    void aceptadas(Tabla tabla, const QList<int64_t>& ids);
    // Forgets the rows of the table that are not among `pendientes`.
    void conservar(Tabla tabla, const QSet<int64_t>& pendientes);

private:
    struct Sospecha {
        int32_t fallos = 0;
        std::optional<int32_t> limite;
    };
    QHash<int64_t, Sospecha>& de(Tabla tabla) { return filas_[static_cast<size_t>(tabla)]; }
    const QHash<int64_t, Sospecha>& de(Tabla tabla) const { return filas_[static_cast<size_t>(tabla)]; }

    mutable std::mutex mutex_;
    std::array<QHash<int64_t, Sospecha>, 3> filas_;
};
