/*
 * Checks how a record type is chosen from weekly rules and when a new record counts as a
 * duplicate. A rule joins a weekday, a type and up to three start times; Semana stores rules by
 * weekday and hands tipoInicial a function that returns those of one day. It also notes each day
 * asked for, so tests can check the order of the search as well as its result. The other functions
 * are tested on plain values, without that source.
 */
#include "util/TipoRegistroAutomatico.h"

#include "bean/EstadoAutomaticoRegistro.h"

#include <gtest/gtest.h>
#include <map>

using TipoRegistroAutomatico::Regla;

namespace {
constexpr int32_t kEntrada = 0;
constexpr int32_t kSalida = 1;

// The three starts keep their positions, so a rule can have a third period while the second is
// absent.
Regla regla(int32_t dia, int32_t tipo, std::optional<QTime> p1, std::optional<QTime> p2 = {},
            std::optional<QTime> p3 = {}) {
    return Regla{dia, tipo, {p1, p2, p3}};
}

// Wednesday 10 January 2024 is weekday 3.
QDateTime miercoles(int h, int m, int s = 0) { return QDateTime(QDate(2024, 1, 10), QTime(h, m, s)); }

struct Semana {
    std::map<int32_t, std::vector<Regla>> porDia;
    std::vector<int32_t> consultados;
    void agregar(const Regla& r) { porDia[r.dia].push_back(r); }
    // The returned function holds a pointer to this Semana, which must outlive it and stay in
    // place. Days without rules are noted too, and the notes add up over calls, so a test that
    // checks the order makes one search per Semana.
    TipoRegistroAutomatico::ReglasDelDia fuente() {
        return [this](int32_t dia) {
            consultados.push_back(dia);
            auto it = porDia.find(dia);
            return it == porDia.end() ? std::vector<Regla>{} : it->second;
        };
    }
};
}  // namespace

// A start applies from its own minute on: at 12:59:59 the 07:00 rule still holds, and at 13:00:00
// the 13:00 rule takes over.
TEST(TipoInicial, TodaysLatestStartNotLaterThanNowWins) {
    struct Caso {
        QTime ahora;
        std::optional<int32_t> esperado;
    };
    const Caso casos[] = {
        {QTime(12, 59, 59), kEntrada},
        {QTime(13, 0), kSalida},
        {QTime(7, 0), kEntrada},
        {QTime(23, 59), kSalida},
    };
    for (const Caso& c : casos) {
        Semana s;
        s.agregar(regla(3, kEntrada, QTime(7, 0)));
        s.agregar(regla(3, kSalida, QTime(13, 0)));
        EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(QDateTime(QDate(2024, 1, 10), c.ahora), s.fuente()),
                  c.esperado)
            << c.ahora.toString().toStdString();
    }
}

// At 06:00 no start of weekday 3 has come yet, so the search moves to weekday 2 and takes its
// latest start, 18:00, without limiting it to the current hour. It stops there, which the two
// noted days confirm.
TEST(TipoInicial, EarlyMorningTakesYesterdaysLastStart) {
    Semana s;
    s.agregar(regla(3, kEntrada, QTime(7, 0)));
    s.agregar(regla(3, kSalida, QTime(13, 0)));
    s.agregar(regla(2, kEntrada, QTime(8, 0)));
    s.agregar(regla(2, kSalida, QTime(12, 0), QTime(18, 0)));
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(6, 0), s.fuente()), kSalida);
    EXPECT_EQ(s.consultados, (std::vector<int32_t>{3, 2}));
}

TEST(TipoInicial, SearchGoesBackThroughTheWeekAndEndsWithToday) {
    Semana s;
    s.agregar(regla(3, kSalida, QTime(20, 0)));  // only later today
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(6, 0), s.fuente()), kSalida);
    // Weekday 1 is followed by 7. Today is asked again at the end, this time without the hour
    // limit, so the 20:00 start stands for the one a week ago.
    EXPECT_EQ(s.consultados, (std::vector<int32_t>{3, 2, 1, 7, 6, 5, 4, 3}));

    Semana domingo;
    domingo.agregar(regla(7, kEntrada, QTime(9, 0)));
    domingo.agregar(regla(4, kSalida, QTime(9, 0)));
    // Going back from Wednesday, Sunday (7) is met before Thursday (4), so its rule wins.
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(6, 0), domingo.fuente()), kEntrada);
}

TEST(TipoInicial, NoRuleOrOnlyMidnightStartsChoosesNothing) {
    Semana vacia;
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(10, 0), vacia.fuente()), std::nullopt);
    // Eight requests: today, the six other days and today again.
    EXPECT_EQ(vacia.consultados.size(), 8u);

    Semana medianoche;
    medianoche.agregar(regla(3, kSalida, QTime(0, 0)));
    // The extra 30 seconds do not turn this into a usable start; it is still treated as midnight.
    medianoche.agregar(regla(1, kSalida, QTime(0, 0, 30)));
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(10, 0), medianoche.fuente()), std::nullopt);
}

// Only a strictly later start replaces the one already found, so the order in which the source
// returns rules decides ties.
TEST(TipoInicial, EqualStartKeepsTheFirstRuleMet) {
    Semana s;
    s.agregar(regla(3, kSalida, QTime(8, 0)));
    s.agregar(regla(3, kEntrada, QTime(8, 0)));
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(9, 0), s.fuente()), kSalida);
}

// The latest start among all periods of all rules wins: 12:00 at 13:00, 14:00 at 15:00 and 18:00
// at 18:30. The empty second period does not hide the third.
TEST(TipoInicial, LaterPeriodsOfOneRuleCount) {
    Semana s;
    s.agregar(regla(3, kEntrada, QTime(7, 0), std::nullopt, QTime(14, 0)));
    s.agregar(regla(3, kSalida, QTime(12, 0), QTime(18, 0)));
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(13, 0), s.fuente()), kSalida);
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(15, 0), s.fuente()), kEntrada);
    EXPECT_EQ(TipoRegistroAutomatico::tipoInicial(miercoles(18, 30), s.fuente()), kSalida);
}

TEST(TipoDelMinuto, MatchesTodaysStartAtTheShownHourAndMinute) {
    const std::vector<Regla> reglas = {
        regla(2, kSalida, QTime(8, 0)),
        regla(3, kSalida, QTime(7, 0), QTime(8, 0)),
        regla(3, kEntrada, QTime(8, 0)),
    };
    // The weekday 2 rule is skipped, and the second start of the next rule matches before the
    // kEntrada rule is reached.
    EXPECT_EQ(TipoRegistroAutomatico::tipoDelMinuto(reglas, 3, "08", "00"), kSalida);
    EXPECT_EQ(TipoRegistroAutomatico::tipoDelMinuto(reglas, 3, "08", "01"), std::nullopt);
    EXPECT_EQ(TipoRegistroAutomatico::tipoDelMinuto(reglas, 4, "08", "00"), std::nullopt);
    // The hour must have two digits, as shown on screen; "8" does not match 08:00.
    EXPECT_EQ(TipoRegistroAutomatico::tipoDelMinuto({regla(3, kEntrada, QTime(8, 0))}, 3, "8", "00"), std::nullopt);
}

TEST(HoraMinuto, DropsSecondsAndHandlesAbsence) {
    EXPECT_EQ(TipoRegistroAutomatico::horaMinuto(QDateTime(QDate(1970, 1, 1), QTime(13, 45, 59, 999))), QTime(13, 45));
    EXPECT_EQ(TipoRegistroAutomatico::horaMinuto(std::nullopt), std::nullopt);
    // An invalid QDateTime counts as absent, just like an empty optional.
    EXPECT_EQ(TipoRegistroAutomatico::horaMinuto(QDateTime()), std::nullopt);
}

// A record is a duplicate while the elapsed time is strictly below the window: 299,999 ms is under
// 5 minutes and 300,000 ms is not. A window of 0 therefore never matches here, and a record ahead
// of the clock has negative elapsed time, so it does.
TEST(FichajeDuplicado, WindowComparison) {
    const QDateTime ahora = miercoles(10, 0);
    struct Caso {
        const char* nombre;
        std::optional<QDateTime> ultimo;
        int32_t minutos;
        bool duplicado;
    };
    const Caso casos[] = {
        {"4 min 59 s", ahora.addSecs(-299), 5, true},
        {"exactly 5 min", ahora.addSecs(-300), 5, false},
        {"1 ms short", ahora.addMSecs(-299999), 5, true},
        {"no record", std::nullopt, 5, false},
        {"window 0", ahora, 0, false},
        {"record ahead of the clock", ahora.addSecs(240), 5, true},
        {"9 min with 10", ahora.addSecs(-540), 10, true},
        {"9 min with 5", ahora.addSecs(-540), 5, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(FichajeDuplicadoRegla::esDuplicado(ahora, c.ultimo, c.minutos), c.duplicado) << c.nombre;
    }
}

// The starts are copied by position and not sorted, so 18:30 stays ahead of 07:05 and the gap
// between them remains. A null stored rule gives no result.
TEST(Regla, FromStoredRuleKeepsOnlyHoursAndMinutes) {
    auto e = std::make_shared<EstadoAutomaticoRegistro>(1, true, 5, QDateTime(QDate(1970, 1, 1), QTime(18, 30, 45)),
                                                        std::nullopt, QDateTime(QDate(1970, 1, 1), QTime(7, 5)));
    const auto r = TipoRegistroAutomatico::desde(e);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dia, 5);
    EXPECT_EQ(r->tipo, kSalida);
    EXPECT_EQ(r->inicios[0], QTime(18, 30));
    EXPECT_EQ(r->inicios[1], std::nullopt);
    EXPECT_EQ(r->inicios[2], QTime(7, 5));
    EXPECT_FALSE(TipoRegistroAutomatico::desde(std::shared_ptr<EstadoAutomaticoRegistro>()));
}
