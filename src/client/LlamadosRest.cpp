/*
 * Fetches a published version announcement and passes it on only when it is newer than the running
 * program and carries a web address to download from. consultarNuevaVersion is a chain of checks
 * in which a failed one ends with no result. The order of the versions comes from versionCompare,
 * which cuts both at their dots and looks for the first segments that differ. A missing or
 * non-https setting is reported on the console; the later failures return without a message from
 * here.
 */
#include "LlamadosRest.h"

#include "http/HttpCliente.h"
#include "util/Ajustes.h"
#include "util/Consola.h"
#include "util/VariablesSesion.h"

#include <QStringList>
#include <QUrl>
#include <limits>

namespace {

// Segments split at every dot; empty segments at the end are dropped, the others kept.
// A text without any dot is one segment, even when empty.
QStringList segmentos(const QString& version) {
    if (!version.contains(QLatin1Char('.'))) return {version};
    // "1.2.." splits into "1", "2", "", "" and ends as "1", "2", while "1..2" keeps its middle
    // segment. A text of dots alone ends with no segments.
    QStringList partes = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    while (!partes.isEmpty() && partes.last().isEmpty()) partes.removeLast();
    return partes;
}

// An optional sign followed by decimal digits, within the 32-bit range; nothing else.
std::optional<int64_t> entero32(const QString& texto) {
    qsizetype i = 0;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == QLatin1Char('+') || texto[i] == QLatin1Char('-'))) {
        negativo = texto[i] == QLatin1Char('-');
        ++i;
    }
    // An empty text or a lone sign has no digits, so it is not a number.
    if (i == texto.size()) return std::nullopt;
    int64_t valor = 0;
    for (; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        valor = valor * 10 + (c - u'0');
        // One above the maximum passes here because 2147483648 is in range after a minus sign; the
        // check after the loop refuses it when positive. Testing at each digit also keeps `valor`
        // from overflowing, however long the text is.
        if (valor > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    if (negativo) valor = -valor;
    if (valor < std::numeric_limits<int32_t>::min() || valor > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return valor;
}

int32_t signo(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

constexpr int32_t kTotalMsPorDefecto = 5000;

// Only a web address is handed to the system browser.
bool esDireccionWeb(const QString& texto) {
    // Strict parsing rejects malformed text instead of repairing it, and the host test drops an
    // address that has a scheme but names no server.
    const QUrl url(texto, QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (esquema == QLatin1String("https") || esquema == QLatin1String("http"));
}

}  // namespace

std::optional<int32_t> LlamadosRest::versionCompare(const QString& primera, const QString& segunda) {
    const QStringList a = segmentos(primera);
    const QStringList b = segmentos(segunda);
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // One version ran out while all segments before matched, so the longer one is newer: "1.2.1"
    // against "1.2" gives 1. This must come before the indexing below, which needs a segment on
    // both sides.
    if (i == a.size() || i == b.size()) return signo(static_cast<int64_t>(a.size()) - b.size());
    // Numbers decide here, not text: "1.10" against "1.9" gives 1. "1.02" against "1.2" differs as
    // text but gives 0, and segments after that pair are not looked at.
    const auto x = entero32(a[i]);
    const auto y = entero32(b[i]);
    if (!x || !y) return std::nullopt;
    return signo(*x - *y);
}

std::optional<VersionApp> LlamadosRest::consultarNuevaVersion() {
    const auto direccion = Ajustes::texto(Ajustes::kVersionDireccion);
    if (!direccion || !direccion->startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        Consola::error(QStringLiteral("Aviso de nueva versión desactivado (%1): %2 %3")
                           .arg(Ajustes::rutaArchivo(), QLatin1String(Ajustes::kVersionDireccion),
                                direccion ? QStringLiteral("debe ser una dirección https") : QStringLiteral("falta")));
        return std::nullopt;
    }
    HttpCliente cliente(HttpCliente::Opciones::conTotal(Ajustes::kVersionTotalMs, kTotalMsPorDefecto));
    const HttpRespuesta respuesta = cliente.get(*direccion);
    if (!respuesta.esExito()) return std::nullopt;
    auto publicada = VersionApp::desdeJson(respuesta.cuerpo.toUtf8());
    if (!publicada || !publicada->getVersionZolbix()) return std::nullopt;
    const auto orden = versionCompare(*publicada->getVersionZolbix(), VariablesSesion::getInstance().getVersion());
    // The same version (0), an older one (-1) and one that cannot be compared all mean there is
    // nothing to offer.
    if (!orden || *orden < 1) return std::nullopt;
    // Nothing to offer without a download address the browser may open.
    if (!publicada->getUrl() || !esDireccionWeb(*publicada->getUrl())) return std::nullopt;
    return publicada;
}
