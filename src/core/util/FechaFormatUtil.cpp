/*
 * Cuts the text at its commas, drops the weekday and the zone suffix, and parses the rest with
 * fixed English month names. Failures print the text that could not be read and give an empty
 * result.
 */
#include "FechaFormatUtil.h"

#include "CalendarioLocal.h"
#include "Consola.h"
#include "TextoUtil.h"

namespace {

// The order matters: the parser turns the position into the month number. The list is never
// destroyed, so it stays usable while the program exits.
const QStringList& mesesIngles() {
    static const QStringList* const m =
        new QStringList{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return *m;
}

const QStringList& mesesInglesCortos() {
    static const QStringList* const m = new QStringList{
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return *m;
}

std::nullopt_t fallo(const QString& texto) {
    Consola::error(QStringLiteral("Unparseable date: \"") + texto + u'"');
    return std::nullopt;
}

}  // namespace

std::optional<QDateTime> FechaFormatUtil::fechaServidorToDate(const QString& texto) {
    const QStringList piezas = texto.split(u',');
    if (piezas.size() < 2 || piezas[1].size() < 4) return fallo(texto);
    const QString& pieza = piezas[1];
    // The cut goes by length, not content: " 17 Dec 2026 02:00:03 GMT" loses " GMT", and any other
    // three-letter zone would go the same way.
    const QString fecha = TextoUtil::recortar(pieza.left(pieza.size() - 4));
    const auto r = CalendarioLocal::parsear(fecha, QStringLiteral("dd MMM yyyy HH:mm:ss"), mesesIngles(),
                                            mesesInglesCortos());
    if (!r) return fallo(fecha);
    return r;
}
