/*
 * Parses the update announcement and refuses it when either member is present but neither text nor
 * null.
 */
#include "VersionApp.h"

#include "CampoJson.h"

std::optional<VersionApp> VersionApp::desdeJson(const QByteArray& texto) {
    const auto o = CampoJson::leerObjeto(texto);
    if (!o) return std::nullopt;
    VersionApp v;
    if (!CampoJson::leerTexto(*o, "versionZolbix", v.versionZolbix_) || !CampoJson::leerTexto(*o, "url", v.url_))
        return std::nullopt;
    return v;
}
