/*
 * Turns loose calendar fields into a local date-time and reads such fields out of text. The parser
 * fills six numbers and passes them to the field form of componer, which folds the month into the
 * year, sums the time fields into one count of milliseconds and calls the day form. That one
 * carries whole days into the date and settles daylight-saving gaps. Apart from the year, ranges
 * are not checked while parsing: minute 75 is resolved by this arithmetic.
 */
#include "CalendarioLocal.h"

#include <QTime>
#include <limits>

namespace {

constexpr int64_t kMsPorDia = 86'400'000;

// Rounds towards minus infinity, where C++ division truncates towards zero. For -1 ms over a day,
// q is 0 with a remainder and differing signs, so the result is -1: the previous day. b must not
// be 0.
int64_t divPiso(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// For a positive b the result lies in 0 to b - 1 even when a is negative: modPiso(-1, 12) is -1 +
// 12 = 11.
int64_t modPiso(int64_t a, int64_t b) {
    return a - divPiso(a, b) * b;
}

bool esBlanco(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

namespace CalendarioLocal {

QDateTime componer(const QDate& dia, int64_t ms) {
    // 25 hours are 90,000,000 ms: one day is carried here and 3,600,000 ms remain, 01:00 of the
    // next day.
    const QDate fecha = dia.addDays(divPiso(ms, kMsPorDia));
    const QTime hora = QTime::fromMSecsSinceStartOfDay(static_cast<int>(modPiso(ms, kMsPorDia)));
    QDateTime local(fecha, hora);
    if (local.isValid()) return local;
    // The wall-clock time falls in a daylight-saving gap: read it with the offset in force
    // before the change, which lands the same distance past the change.
    const int64_t comoUtc = QDateTime(fecha, hora, Qt::UTC).toMSecsSinceEpoch();
    // Zone offsets stay under 24 hours, so one day back lies before the change. With a change from
    // -5 to -4 hours, 02:30 becomes 07:30 UTC, which reads as 03:30 local.
    const int offsetAntes = QDateTime::fromMSecsSinceEpoch(comoUtc - kMsPorDia).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(comoUtc - int64_t{offsetAntes} * 1000);
}

QDateTime componer(int64_t anio, int64_t mes, int64_t dia, int64_t hora, int64_t minuto, int64_t segundo,
                   int64_t milisegundo) {
    // Zero-based, so the floor division carries whole years: month 0 gives -1, December of the
    // year before; month 14 gives 13, February of the next year.
    const int64_t mes0 = mes - 1;
    const int64_t anioReal = anio + divPiso(mes0, 12);
    const int mesReal = static_cast<int>(modPiso(mes0, 12)) + 1;
    const QDate primero(static_cast<int>(anioReal), mesReal, 1);
    const int64_t ms = hora * 3'600'000 + minuto * 60'000 + segundo * 1000 + milisegundo;
    // Counting from the first of the month makes any day number valid: 30 February 2026 is 1
    // February plus 29 days, 2 March.
    return componer(primero.addDays(dia - 1), ms);
}

int64_t msDelDia(const QDateTime& fecha) {
    return fecha.time().msecsSinceStartOfDay();
}

QDateTime sinMilisegundos(const QDateTime& fecha) {
    // Zone changes fall on whole seconds, so this never crosses one.
    return fecha.addMSecs(-fecha.time().msec());
}

std::optional<QDateTime> parsear(const QString& texto, const QString& patron, const QStringList& meses,
                                 const QStringList& mesesCortos) {
    // A field the pattern does not name keeps its value from here.
    int64_t anio = 1970, mes = 1, dia = 1, hora = 0, minuto = 0, segundo = 0;
    qsizetype pos = 0;
    const qsizetype largo = texto.size();

    const auto saltarBlancos = [&] {
        while (pos < largo && esBlanco(texto[pos])) ++pos;
    };
    // Takes the whole run of digits, whatever the number of pattern letters, so adjacent numeric
    // fields need a separator. A minus sign without digits is a failure.
    const auto leerNumero = [&]() -> std::optional<int64_t> {
        saltarBlancos();
        bool negativo = false;
        if (pos < largo && texto[pos] == u'-') {
            negativo = true;
            ++pos;
        }
        const qsizetype inicio = pos;
        int64_t valor = 0;
        while (pos < largo && texto[pos] >= u'0' && texto[pos] <= u'9') {
            valor = valor * 10 + (texto[pos].unicode() - u'0');
            // Beyond a 32-bit field nothing sensible can be meant.
            if (valor > std::numeric_limits<int32_t>::max()) return std::nullopt;
            ++pos;
        }
        if (pos == inicio) return std::nullopt;
        return negativo ? -valor : valor;
    };
    // The full names are tried before the short ones and the longest match wins, so "March"
    // consumes five characters, not the three of "Mar".
    const auto leerNombreMes = [&]() -> std::optional<int64_t> {
        saltarBlancos();
        for (const QStringList* lista : {&meses, &mesesCortos}) {
            int mejor = -1;
            qsizetype mejorLargo = 0;
            for (int i = 0; i < lista->size(); ++i) {
                const QString& nombre = lista->at(i);
                if (nombre.size() > mejorLargo &&
                    QStringView(texto).mid(pos, nombre.size()).compare(nombre, Qt::CaseInsensitive) == 0) {
                    mejor = i;
                    mejorLargo = nombre.size();
                }
            }
            if (mejor >= 0) {
                pos += mejorLargo;
                return mejor + 1;
            }
        }
        return std::nullopt;
    };

    for (qsizetype i = 0; i < patron.size();) {
        const QChar letra = patron[i];
        qsizetype cuenta = 1;
        while (i + cuenta < patron.size() && patron[i + cuenta] == letra) ++cuenta;
        int64_t* campo = nullptr;
        switch (letra.unicode()) {
            case u'd':
                campo = &dia;
                break;
            case u'M':
                campo = &mes;
                break;
            case u'y':
                campo = &anio;
                break;
            case u'H':
                campo = &hora;
                break;
            case u'm':
                campo = &minuto;
                break;
            case u's':
                campo = &segundo;
                break;
            default:
                break;
        }
        if (campo == nullptr) {
            // A literal: every character must be there as it stands.
            for (qsizetype k = 0; k < cuenta; ++k) {
                if (pos >= largo || texto[pos] != letra) return std::nullopt;
                ++pos;
            }
        } else {
            // A run of equal letters is one field; from three M on it is a name, while "M" and
            // "MM" read a number.
            const auto valor = (letra == u'M' && cuenta >= 3) ? leerNombreMes() : leerNumero();
            if (!valor) return std::nullopt;
            *campo = *valor;
        }
        i += cuenta;
    }
    // The calendar has no year 0; such a text names no date this program can use.
    if (anio <= 0) return std::nullopt;
    const QDateTime resultado = componer(anio, mes, dia, hora, minuto, segundo);
    if (!resultado.isValid()) return std::nullopt;
    return resultado;
}

}  // namespace CalendarioLocal
