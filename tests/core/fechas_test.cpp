// Date helpers. This program runs twice, in America/Santiago (daylight saving) and in
// UTC, so a helper that silently works in UTC fails in the first run.
#include "comparator/DateComparator.h"
#include "util/CalendarUtil.h"
#include "util/FechaFormatUtil.h"
#include "util/Reloj.h"
#include "util/UtilCalendar.h"

#include <gtest/gtest.h>

namespace {

// The QDateTime constructor without a zone uses the system's local time, so one literal is a
// different instant in each of the two runs while its wall-clock reading stays the same.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The trailing "t" prints the zone abbreviation. In the Santiago run, a result held in UTC
// therefore yields a different text even when it is the same instant.
std::string texto(const QDateTime& f) {
    return f.toString(u"yyyy-MM-dd HH:mm:ss.zzz t").toStdString();
}

// Copies both arguments first, so a helper call passed in runs once. The text comparison shows a
// wrong wall clock or zone in readable form; the epoch comparison also tells apart two instants
// that print alike. The do/while makes the macro a single statement, so it can stand in an
// unbraced if or loop.
#define EXPECT_FECHA(esperada, obtenida)                           \
    do {                                                           \
        const QDateTime e_ = (esperada), o_ = (obtenida);          \
        EXPECT_TRUE(o_.isValid());                                 \
        EXPECT_EQ(texto(e_), texto(o_));                           \
        EXPECT_EQ(e_.toMSecsSinceEpoch(), o_.toMSecsSinceEpoch()); \
    } while (0)

// Tests that depend on the current moment derive from this fixture. The source set in Reloj is
// shared state, and TearDown also runs after a failed assertion, so a moment fixed by one test is
// not left in place for the next.
class RelojFijo : public ::testing::Test {
  protected:
    void fijar(const QDateTime& ahora) {
        // The moment is captured by copy because the source is called after fijar has returned,
        // when a reference to ahora would be dangling.
        Reloj::fijarFuente([ahora] { return ahora; });
    }
    void TearDown() override { Reloj::fijarFuente({}); }
};

}  // namespace

TEST(Zona, LasPruebasCorrenEnLaZonaPedida) {
    // Guards the registration: both runs set TZ explicitly.
    ASSERT_FALSE(qEnvironmentVariable("TZ").isEmpty());
    // July is winter in Santiago, so standard time applies and the offset is -4 h. A January date
    // would give -3 h.
    const QDateTime invierno = local(2024, 7, 1, 12);
    if (qEnvironmentVariable("TZ") == u"America/Santiago") {
        EXPECT_EQ(invierno.offsetFromUtc(), -4 * 3600);
    } else if (qEnvironmentVariable("TZ") == u"UTC") {
        EXPECT_EQ(invierno.offsetFromUtc(), 0);
    }
}

// The amounts are months, days, hours, minutes and seconds. A month step that lands on a missing
// day stops at the last day of that month: 31 January 2024 plus one month is 29 February, and one
// more day makes it 1 March. Milliseconds are cleared even when every amount is zero, so
// 23:59:59.750 plus one second is exactly 00:00:00.000.
TEST(UtilCalendar, SumarFecha) {
    struct Caso {
        const char* nombre;
        QDateTime fecha;
        int meses, dias, horas, minutos, segundos;
        QDateTime esperada;
    };
    const Caso casos[] = {
        {"un segundo cambia de año", local(2024, 12, 31, 23, 59, 59, 750), 0, 0, 0, 0, 1, local(2025, 1, 1)},
        {"sin cantidades solo quita los ms", local(2024, 3, 10, 12, 34, 56, 789), 0, 0, 0, 0, 0,
         local(2024, 3, 10, 12, 34, 56)},
        {"31 de enero más un mes", local(2024, 1, 31, 10), 1, 0, 0, 0, 0, local(2024, 2, 29, 10)},
        {"31 de marzo menos un mes", local(2024, 3, 31, 10), -1, 0, 0, 0, 0, local(2024, 2, 29, 10)},
        {"meses antes que días", local(2024, 1, 31, 10), 1, 1, 0, 0, 0, local(2024, 3, 1, 10)},
        {"año no bisiesto", local(2023, 1, 31), 1, 0, 0, 0, 0, local(2023, 2, 28)},
        {"horas pasan de día", local(2024, 6, 10, 21), 0, 0, 5, 0, 0, local(2024, 6, 11, 2)},
        {"minutos de zona horaria", local(2024, 6, 10, 10), 0, 0, 0, -240, 0, local(2024, 6, 10, 6)},
        {"minutos hacia atrás cambian de día", local(2024, 6, 10, 2), 0, 0, 0, -240, 0,
         local(2024, 6, 9, 22)},
        {"días negativos", local(2024, 3, 1, 8), 0, -1, 0, 0, 0, local(2024, 2, 29, 8)},
    };
    for (const Caso& c : casos) {
        // The rows share one assertion line, so the trace is what tells which row failed.
        SCOPED_TRACE(c.nombre);
        EXPECT_FECHA(c.esperada,
                     UtilCalendar::sumarFecha(c.fecha, c.meses, c.dias, c.horas, c.minutos, c.segundos));
    }
}

TEST(UtilCalendar, SumarDiasConservaLaHoraYSumarHorasEsTiempoTranscurrido) {
    // Around the change to summer time in Santiago (2024-09-08 00:00 does not exist) and back
    // (2024-04-06 24:00 is 23:00 again).
    for (const QDateTime& base : {local(2024, 9, 7, 12), local(2024, 4, 6, 12)}) {
        SCOPED_TRACE(texto(base));
        // A day is a calendar step that keeps the clock reading. In Santiago, noon on 7 September
        // to noon on 8 September is only 23 hours, and noon on 6 April to noon on 7 April is 25.
        const QDateTime masUnDia = UtilCalendar::sumarFecha(base, 0, 1, 0, 0, 0);
        EXPECT_EQ(masUnDia.date(), base.date().addDays(1));
        EXPECT_EQ(masUnDia.time(), base.time());
        // Hours are elapsed time instead: in Santiago the same 24 hours end at 13:00 on 8
        // September and at 11:00 on 7 April. The check therefore measures the difference in
        // milliseconds and not the clock reading.
        const QDateTime mas24Horas = UtilCalendar::sumarFecha(base, 0, 0, 24, 0, 0);
        EXPECT_EQ(UtilCalendar::restaFechas(mas24Horas, base), 24 * 3600 * 1000);
    }
}

// A negative hour, minute or second leaves that field as it was, while milliseconds are cleared in
// each case. Values past the end of a field carry over instead of failing: hour 24 on 31 December
// 2024 is 1 January 2025, and minute 60 at 09:00 is 10:00.
TEST(UtilCalendar, FijarHora) {
    struct Caso {
        const char* nombre;
        QDateTime fecha;
        int hora, minuto, segundo;
        QDateTime esperada;
    };
    // In the last row midnight does not exist in Santiago, so the expected value comes from
    // startOfDay, the first moment of that day: 01:00 there and 00:00 in the UTC run.
    const Caso casos[] = {
        {"hora negativa se conserva", local(2024, 5, 20, 14, 12, 45, 300), -1, 30, 0,
         local(2024, 5, 20, 14, 30, 0)},
        {"inicio del día", local(2024, 5, 20, 14, 12, 45, 300), 0, 0, 0, local(2024, 5, 20)},
        {"todo negativo solo quita los ms", local(2024, 5, 20, 14, 12, 45, 300), -1, -1, -1,
         local(2024, 5, 20, 14, 12, 45)},
        {"hora 24 pasa al día siguiente", local(2024, 12, 31, 9), 24, 0, 0, local(2025, 1, 1)},
        {"minuto 60 pasa a la hora siguiente", local(2024, 5, 20, 9), -1, 60, 0, local(2024, 5, 20, 10)},
        {"inicio de un día sin medianoche", local(2024, 9, 8, 12), 0, 0, 0, QDate(2024, 9, 8).startOfDay()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_FECHA(c.esperada, UtilCalendar::fijarHora(c.fecha, c.hora, c.minuto, c.segundo));
    }
}

TEST(UtilCalendar, NumeroDiaSemanaEnLaZonaLocal) {
    // Early and late hours catch a helper that reads the weekday in another zone.
    for (int dia = 1; dia <= 7; ++dia) {
        // 1 January 2024 is a Monday, so the day of the month doubles as the expected weekday,
        // from 1 for Monday to 7 for Sunday. In Santiago 23:30 is already 02:30 of the next day in
        // UTC.
        for (const QTime& hora : {QTime(0, 30), QTime(23, 30)}) {
            SCOPED_TRACE(dia);
            EXPECT_EQ(UtilCalendar::obtieneNumeroDiaSemana(QDateTime(QDate(2024, 1, dia), hora)), dia);
        }
    }
}

// Months count from 1. Values from 0 down to -11 go back through the previous year, as if 12 were
// added: -1 becomes 11, Noviembre, and -11 becomes 1, Enero. Beyond that range on either side, 13
// and -12 give an empty text.
TEST(UtilCalendar, NombresDeMes) {
    const std::pair<int, const char*> casos[] = {
        {1, "Enero"},      {2, "Febrero"},    {3, "Marzo"},     {4, "Abril"},      {5, "Mayo"},
        {6, "Junio"},      {7, "Julio"},      {8, "Agosto"},    {9, "Septiembre"}, {10, "Octubre"},
        {11, "Noviembre"}, {12, "Diciembre"}, {0, "Diciembre"}, {-11, "Enero"},    {-1, "Noviembre"},
        {13, ""},          {-12, ""}};
    for (const auto& [mes, nombre] : casos) {
        SCOPED_TRACE(mes);
        EXPECT_EQ(UtilCalendar::mesATexto(mes), QString::fromUtf8(nombre));
    }
    EXPECT_EQ(UtilCalendar::mesAnioATexto(2, 2024), u"Febrero 2024");
    EXPECT_EQ(UtilCalendar::mesAnioATexto(1, 2024), u"Enero 2024");
    // Unlike mesATexto, month 0 does not become Diciembre here. The name is left empty and the
    // space before the year remains, as it does for 13.
    EXPECT_EQ(UtilCalendar::mesAnioATexto(0, 2024), u" 2024");
    EXPECT_EQ(UtilCalendar::mesAnioATexto(13, 2024), u" 2024");
}

// The flag selects the start of the month when true and its end when false. The end is 23:59:59
// with zero milliseconds, so the last input, 23:59:59.999 on 28 February, is later than the end
// computed from it.
TEST(UtilCalendar, InicioYFinDeMes) {
    for (const QDateTime& feb :
         {local(2023, 2, 1), local(2023, 2, 14, 13, 5, 7, 9), local(2023, 2, 28, 23, 59, 59, 999)}) {
        SCOPED_TRACE(texto(feb));
        EXPECT_FECHA(local(2023, 2, 28, 23, 59, 59), UtilCalendar::setInicioFinMesDate(feb, false));
        EXPECT_FECHA(local(2023, 2, 1), UtilCalendar::setInicioFinMesDate(feb, true));
    }
    // setInicioFinMes counts months from 0, unlike mesATexto: 1 is February and 11 is December.
    // Month 12 rolls into January of the next year.
    EXPECT_FECHA(local(2024, 2, 29, 23, 59, 59), UtilCalendar::setInicioFinMes(2024, 1, false));
    EXPECT_FECHA(local(2024, 12, 1), UtilCalendar::setInicioFinMes(2024, 11, true));
    EXPECT_FECHA(local(2024, 12, 31, 23, 59, 59), UtilCalendar::setInicioFinMes(2024, 11, false));
    EXPECT_FECHA(local(2025, 1, 1), UtilCalendar::setInicioFinMes(2024, 12, true));
    // A month holding a change of zone offset still ends at 23:59:59 of its last day.
    EXPECT_FECHA(local(2024, 9, 30, 23, 59, 59), UtilCalendar::setInicioFinMes(2024, 8, false));
    EXPECT_FECHA(local(2024, 4, 30, 23, 59, 59), UtilCalendar::setInicioFinMes(2024, 3, false));
}

// Only the time of day is compared; the dates of the bounds play no part, which is why moments in
// 2024 can fall between bounds dated 2020 and 2021.
TEST(UtilCalendar, BetweenTime) {
    const QDateTime desde = local(2020, 1, 1, 8);
    const QDateTime hasta = local(2021, 6, 5, 17);
    struct Caso {
        QDateTime fecha;
        bool dentro;
    };
    // Both ends are inclusive, but the tested moment keeps its milliseconds: 17:00:00.000 is
    // inside and 17:00:00.500 is outside. In Santiago the July row has a different UTC offset from
    // desde, so it passes only if both times are read on the local clock.
    const Caso casos[] = {
        {local(2024, 3, 3, 17), true},
        {local(2024, 3, 3, 17, 0, 1), false},
        {local(2024, 3, 3, 8), true},
        {local(2024, 3, 3, 7, 59, 59), false},
        {local(2024, 3, 3, 12), true},
        {local(2024, 3, 3, 17, 0, 0, 500), false},
        {local(2024, 7, 3, 16, 59, 59, 999), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(texto(c.fecha));
        EXPECT_EQ(UtilCalendar::betweenTime(desde, c.fecha, hasta), c.dentro);
    }
    // Bounds in whole seconds: the milliseconds of from and to are dropped.
    EXPECT_TRUE(UtilCalendar::betweenTime(local(2024, 1, 1, 8, 0, 0, 900), local(2024, 3, 3, 8, 0, 0, 100),
                                          local(2024, 1, 1, 17)));
    // From later in the day than to: never.
    EXPECT_FALSE(
        UtilCalendar::betweenTime(local(2024, 1, 1, 17), local(2024, 3, 3, 20), local(2024, 1, 1, 8)));
    // Bounds from 17:00 to 08:00 are not taken as a range that crosses midnight, so 03:00 is
    // outside just as 20:00 is.
    EXPECT_FALSE(
        UtilCalendar::betweenTime(local(2024, 1, 1, 17), local(2024, 3, 3, 3), local(2024, 1, 1, 8)));
}

// The tested moment is the middle argument of betweenDate, and both ends count as inside. Here a
// and b differ by one millisecond, so rounding to seconds would make them equal and break the
// strict checks.
TEST(UtilCalendar, ComparacionesDeInstantes) {
    const QDateTime a = local(2024, 5, 1, 10);
    const QDateTime b = local(2024, 5, 1, 10, 0, 0, 1);
    EXPECT_TRUE(UtilCalendar::betweenDate(a, a, b));
    EXPECT_TRUE(UtilCalendar::betweenDate(a, b, b));
    EXPECT_FALSE(UtilCalendar::betweenDate(b, a, b));
    EXPECT_TRUE(UtilCalendar::mayorIgualQue(a, a));
    EXPECT_FALSE(UtilCalendar::mayorQue(a, a));
    EXPECT_TRUE(UtilCalendar::mayorQue(b, a));
    EXPECT_FALSE(UtilCalendar::mayorIgualQue(a, b));
    EXPECT_TRUE(CalendarUtil::esMayorOIgual(a, a));
    EXPECT_FALSE(CalendarUtil::esMayorOIgual(a, b));
    // The same instant written in UTC compares equal.
    EXPECT_TRUE(UtilCalendar::mayorIgualQue(a.toUTC(), a));
    EXPECT_FALSE(UtilCalendar::mayorQue(a.toUTC(), a));
}

TEST(UtilCalendar, CamposYDiferencias) {
    // In Santiago this moment is 02:45 on 1 March in UTC, so reading the fields of the UTC value
    // without converting it would give day 1 instead of 29.
    const QDateTime f = local(2024, 2, 29, 23, 45, 1, 2);
    EXPECT_EQ(UtilCalendar::obtieneNumeroAnio(f), 2024);
    EXPECT_EQ(UtilCalendar::obtieneNumeroMes(f), 2);
    EXPECT_EQ(UtilCalendar::obtieneNumeroDiaMes(f), 29);
    // Read in local time even when the value is held in UTC.
    EXPECT_EQ(UtilCalendar::obtieneNumeroDiaMes(f.toUTC()), 29);
    // 23:30 on New Year's Eve in Santiago is already 2025 in UTC, which makes the year sensitive
    // to the same conversion.
    EXPECT_EQ(UtilCalendar::obtieneNumeroAnio(local(2024, 12, 31, 23, 30).toUTC()), 2024);

    // Counts calendar months, ignoring the day: (2024 - 2023) * 12 + (2 - 11) = 3, although little
    // more than two months have passed. The sign is positive when the second date is in the later
    // month.
    EXPECT_EQ(UtilCalendar::meses(local(2023, 11, 30), local(2024, 2, 1)), 3);
    EXPECT_EQ(UtilCalendar::meses(local(2024, 2, 1), local(2023, 11, 30)), -3);
    EXPECT_EQ(UtilCalendar::meses(local(2024, 2, 1), local(2024, 2, 29)), 0);

    const QDateTime t0 = local(2024, 5, 1, 10);
    EXPECT_EQ(UtilCalendar::restaFechas(t0.addMSecs(1500), t0), 1500);
    // The difference is the first argument minus the second, cut towards zero: 119 s is 1 minute,
    // -90 s is -1 and not -2, and -59 s is 0.
    EXPECT_EQ(UtilCalendar::minutos(t0.addSecs(119), t0), 1);
    EXPECT_EQ(UtilCalendar::minutos(t0.addSecs(-90), t0), -1);
    EXPECT_EQ(UtilCalendar::minutos(t0.addSecs(-59), t0), 0);
    EXPECT_EQ(UtilCalendar::minutos(t0.addDays(30), t0), 30 * 24 * 60);

    EXPECT_TRUE(UtilCalendar::mismoDia(local(2024, 5, 1, 0, 0), local(2024, 5, 1, 23, 59, 59)));
    // These moments are one second apart, so the result depends on the calendar date and not on
    // the time between them.
    EXPECT_FALSE(UtilCalendar::mismoDia(local(2024, 5, 1, 23, 59, 59), local(2024, 5, 2)));
    EXPECT_FALSE(UtilCalendar::mismoDia(local(2024, 5, 1), local(2023, 5, 1)));
}

// Goes back to the Monday of the same week and keeps the time down to the millisecond. Weeks start
// on Monday, so Sunday 7 January belongs to the week of 1 January, and a Monday returns itself.
// The step may cross into the previous month, as from Friday 1 March to 26 February.
TEST(UtilCalendar, BuscaLunes) {
    const std::pair<QDateTime, QDateTime> casos[] = {
        {local(2024, 1, 3, 15, 20, 10, 123), local(2024, 1, 1, 15, 20, 10, 123)},
        {local(2024, 1, 1, 6), local(2024, 1, 1, 6)},
        {local(2024, 1, 7, 23, 59), local(2024, 1, 1, 23, 59)},
        {local(2024, 3, 1, 0, 15), local(2024, 2, 26, 0, 15)},
    };
    for (const auto& [fecha, lunes] : casos) {
        SCOPED_TRACE(texto(fecha));
        EXPECT_FECHA(lunes, UtilCalendar::buscaLunes(fecha));
    }
}

// Months count from 1 here and negative fields are kept, but 0 is a real value: month 0 is
// December of the previous year and day 0 the last day of the previous month. Days that do not fit
// roll forward instead of stopping at the month's end as in sumarFecha: 31 January set to month 2
// is 31 February, which becomes 2 March in 2024.
TEST(UtilCalendar, SetFechaHoraYSetTiempo) {
    struct Caso {
        const char* nombre;
        QDateTime fecha;
        int mes, dia, hora, minuto, segundo;
        QDateTime esperada;
    };
    const Caso casos[] = {
        {"todos los campos", local(2024, 5, 15, 10, 20, 30, 400), 2, 29, 8, 0, 0, local(2024, 2, 29, 8)},
        {"negativos se conservan", local(2024, 5, 15, 10, 20, 30, 400), -1, -1, -1, -1, -1,
         local(2024, 5, 15, 10, 20, 30)},
        {"día conservado que no cabe rueda", local(2024, 1, 31, 9), 2, -1, -1, -1, -1, local(2024, 3, 2, 9)},
        {"día 0 es el último del mes anterior", local(2024, 5, 15, 9), 3, 0, -1, -1, -1,
         local(2024, 2, 29, 9)},
        {"mes 13 es enero siguiente", local(2024, 5, 15, 9), 13, 1, 0, 0, 0, local(2025, 1, 1)},
        {"mes 0 es diciembre anterior", local(2024, 5, 15, 9), 0, 1, 0, 0, 0, local(2023, 12, 1)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_FECHA(c.esperada,
                     UtilCalendar::setFechaHora(c.fecha, c.mes, c.dia, c.hora, c.minuto, c.segundo));
    }
    // The time comes from the first argument and the date from the second. The milliseconds of
    // both are dropped.
    EXPECT_FECHA(local(2024, 7, 4, 13, 14, 15),
                 UtilCalendar::setTiempo(local(2001, 1, 1, 13, 14, 15, 999), local(2024, 7, 4, 2, 3, 4, 5)));
}

// sumarHoraMinSeg keeps the milliseconds, unlike UtilCalendar::sumarFecha, so the .250 survives
// even when nothing is added.
TEST(CalendarUtil, SumasYTranscursos) {
    const QDateTime f = local(2024, 12, 31, 23, 0, 0, 250);
    EXPECT_FECHA(local(2025, 1, 1, 0, 1, 1, 250), CalendarUtil::sumarHoraMinSeg(f, 1, 1, 1));
    EXPECT_FECHA(f, CalendarUtil::sumarHoraMinSeg(f, 0, 0, 0));
    EXPECT_FECHA(local(2024, 12, 31, 21, 58, 59, 250), CalendarUtil::sumarHoraMinSeg(f, -1, -1, -1));

    const QDateTime antes = local(2024, 5, 1, 10);
    // The later moment goes first. Reaching the limit counts as elapsed: 300 s satisfies 5 minutes
    // and 299 s does not.
    EXPECT_TRUE(CalendarUtil::transcurrieronMinutos(antes.addSecs(300), antes, 5));
    EXPECT_FALSE(CalendarUtil::transcurrieronMinutos(antes.addSecs(299), antes, 5));
    EXPECT_TRUE(CalendarUtil::transcurrieronSegundos(antes.addSecs(30), antes, 30));
    // Milliseconds count, so 29.999 s is not rounded up to 30.
    EXPECT_FALSE(CalendarUtil::transcurrieronSegundos(antes.addMSecs(29'999), antes, 30));
}

// The weekday and the zone are stripped and the rest is read as local wall-clock time. "02:00:03
// GMT" therefore gives 02:00:03 in Santiago as well, not a converted hour.
TEST(FechaFormatUtil, FechaServidor) {
    struct Caso {
        const char* texto;
        std::optional<QDateTime> esperada;
    };
    // Reading is lenient about case, full month names, repeated spaces and trailing text, and it
    // rolls over: 32 December is 1 January. It returns nothing when the weekday part, the seconds
    // or an English month name is lacking.
    const Caso casos[] = {
        {"Thu, 17 Dec 2026 02:00:03 GMT", local(2026, 12, 17, 2, 0, 3)},
        {"Mon, 01 Jan 2024 00:00:00 GMT", local(2024, 1, 1)},
        {"Thu, 17 dec 2026 02:00:03 GMT", local(2026, 12, 17, 2, 0, 3)},
        {"Thu, 17 December 2026 02:00:03 GMT", local(2026, 12, 17, 2, 0, 3)},
        {"Thu,   17 Dec 2026 02:00:03 GMT", local(2026, 12, 17, 2, 0, 3)},
        {"Thu, 17 Dec 2026 02:00:03xx GMT", local(2026, 12, 17, 2, 0, 3)},
        {"Thu, 32 Dec 2026 02:00:03 GMT", local(2027, 1, 1, 2, 0, 3)},
        {"Thu, 31 Dec 2026 24:00:00 GMT", local(2027, 1, 1)},
        {"Thu, 17 Dec 2026 02:00:03 GMT, extra", local(2026, 12, 17, 2, 0, 3)},
        // Wall-clock time inside Santiago's spring-forward gap moves forward by the gap.
        {"Sun, 08 Sep 2024 00:30:00 GMT", QDate(2024, 9, 8).startOfDay().addSecs(30 * 60)},
        {"17 Dec 2026 02:00:03 GMT", std::nullopt},
        {"Jue, 17 Dic 2026 02:00:03 GMT", std::nullopt},
        {"Thu, 17 Dec 2026 02:00 GMT", std::nullopt},
        {"Thu, 2026-12-17 02:00:03 GMT", std::nullopt},
        {"Thu,", std::nullopt},
        {"Thu, GMT", std::nullopt},
        {"Thu,,17 Dec 2026 02:00:03 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const auto r = FechaFormatUtil::fechaServidorToDate(QString::fromUtf8(c.texto));
        // Stops the test when only one side has a value, so that both dereferences below have
        // something to read.
        ASSERT_EQ(r.has_value(), c.esperada.has_value());
        if (r) {
            EXPECT_FECHA(*c.esperada, *r);
            // In the UTC run a value held as Qt::UTC has the same clock reading and instant as a
            // local one, so the spec needs its own check.
            EXPECT_EQ(r->timeSpec(), Qt::LocalTime);
        }
    }
}

TEST(FechaFormatUtil, ElFalloSeImprimeEnLaConsola) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FechaFormatUtil::fechaServidorToDate(QStringLiteral("Jue, 17 Dic 2026 02:00:03 GMT")));
    const std::string salida = testing::internal::GetCapturedStderr();
    // The message quotes the text left after removing the weekday and the zone, not the whole
    // input.
    EXPECT_NE(salida.find("Unparseable date: \"17 Dic 2026 02:00:03\""), std::string::npos) << salida;
}

// Unreadable texts are replaced by the current moment, so these tests need the fixed clock to have
// repeatable results.
class DateComparatorTest : public RelojFijo {};

TEST_F(DateComparatorTest, OrdenPorFechaNoPorTexto) {
    fijar(local(2024, 6, 1, 12));
    struct Caso {
        const char* primera;
        const char* segunda;
        int signo;  // ascending
    };
    // The first rows would come out reversed if compared as text, since "05-01" sorts after
    // "04-02". Days roll over, so 31 February 2024 equals 2 March. If only the second text is
    // unreadable, the first is compared with the clock: 2030 gives 1 and 2000 gives -1. If the
    // first is unreadable the expected result is 0, even against 2030.
    const Caso casos[] = {
        {"05-01-2024 10:00:00", "04-02-2024 09:00:00", -1},
        {"04-02-2024 09:00:00", "05-01-2024 10:00:00", 1},
        {"04-02-2024 09:00:00", "04-02-2024 09:00:00", 0},
        {"04-02-2024 09:00:01", "04-02-2024 09:00:00", 1},
        {"31-12-2023 23:59:59", "01-01-2024 00:00:00", -1},
        {"31-02-2024 00:00:00", "02-03-2024 00:00:00", 0},
        {"4-2-2024 9:00:00", "04-02-2024 09:00:00", 0},
        // An unreadable text is the current moment (here 01-06-2024 12:00:00).
        {"ayer", "01-01-2030 00:00:00", 0},
        {"ayer", "mañana", 0},
        {"01-01-2030 00:00:00", "mañana", 1},
        {"01-01-2000 00:00:00", "", -1},
        {"01-06-2024 12:00:00", "??", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.primera) + " / " + c.segunda);
        const int asc =
            DateComparator::compare(QString::fromUtf8(c.primera), QString::fromUtf8(c.segunda), true);
        const int desc =
            DateComparator::compare(QString::fromUtf8(c.primera), QString::fromUtf8(c.segunda), false);
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before the check.
        // Descending order must give the opposite sign, with 0 staying 0.
        EXPECT_EQ((asc > 0) - (asc < 0), c.signo);
        EXPECT_EQ((desc > 0) - (desc < 0), -c.signo);
    }
}

TEST_F(DateComparatorTest, ElTextoIlegibleSeImprime) {
    fijar(local(2024, 6, 1, 12));
    testing::internal::CaptureStderr();
    // The first text is readable, so the message can only come from the second. The comparison
    // result is not needed here.
    DateComparator::compare(QStringLiteral("01-01-2024 00:00:00"), QStringLiteral("nunca"), true);
    const std::string salida = testing::internal::GetCapturedStderr();
    EXPECT_NE(salida.find("Unparseable date: \"nunca\""), std::string::npos) << salida;
}
