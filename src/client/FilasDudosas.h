#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

// The rows of the synchronisation sends whose upload bodies got no complete reply while the
// server was still there, and what the rounds do with them. A row's first such failure changes
// nothing: a body that timed out once under load goes again whole. A row that failed twice is
// set aside: the round's sends by stamp and of pending rows leave it, and the round sends it
// after the commands, within a share of its own, so it holds back neither the other rows nor
// the records nor the commands. Each further failure of a body holding it halves the body size
// it may travel in, so failure that follows its rows cuts their bodies until the rows that
// shared them go through and the row the server chokes on travels alone. A row that failed
// alone waits a few rounds before it is tried again, longer at each such failure. A body the
// server accepted forgets its rows; a reply that refuses changes nothing. Kept in memory only,
// by table and row id, for the rows still pending (see conservar). Safe to use from any thread.
class FilasDudosas {
public:
    enum class Tabla { Empleado, Huella, Registro };

    // Where a row goes in a round.
    enum class Turno {
        Normal,    // with the round's sends, whole
        Apartada,  // set aside, its bodies being cut
        Sola,      // failed alone, tried again this round
        EnEspera,  // failed alone, waiting for a later round
    };

    static constexpr int32_t kDivisor = 2;
    static constexpr int kFallosParaApartar = 2;
    // The rounds a row that failed alone waits, doubled at each further failure alone.
    static constexpr uint64_t kRondasDeEspera = 1;
    static constexpr uint64_t kRondasDeEsperaMaximas = 8;

    Turno turno(Tabla tabla, int64_t id, uint64_t ronda) const;
    // Whether some row of the table is set aside and has its turn in round `ronda`.
    bool hayTurno(Tabla tabla, uint64_t ronda) const;
    // The largest body (in characters, strictly below) a body holding this row may reach;
    // nothing for a row without a limit of its own.
    std::optional<int32_t> limite(Tabla tabla, int64_t id) const;
    // A body of `largo` characters holding these rows got no complete reply in round `ronda`,
    // the server still there. The smallest limit it gave its rows; nothing when it gave none.
    std::optional<int32_t> sinRespuesta(Tabla tabla, const QList<int64_t>& ids, int32_t largo,
                                        uint64_t ronda);
    // The server accepted a body holding these rows.
    void aceptadas(Tabla tabla, const QList<int64_t>& ids);
    // Forgets the rows of the table that are not among `pendientes`.
    void conservar(Tabla tabla, const QSet<int64_t>& pendientes);

private:
    struct Sospecha {
        int fallos = 0;
        int solas = 0;  // failures alone in a body
        uint64_t esperaHasta = 0;
        std::optional<int32_t> limite;
    };
    static Turno turnoDe(const Sospecha& s, uint64_t ronda);
    QHash<int64_t, Sospecha>& de(Tabla tabla) { return filas_[static_cast<size_t>(tabla)]; }
    const QHash<int64_t, Sospecha>& de(Tabla tabla) const { return filas_[static_cast<size_t>(tabla)]; }

    mutable std::mutex mutex_;
    std::array<QHash<int64_t, Sospecha>, 3> filas_;
};
