/*
 * Reads and writes text members of a JSON object so that absent stays apart from empty: an absent
 * field goes out as null and comes back absent.
 */
#include "CampoJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace CampoJson {

std::optional<QJsonObject> leerObjeto(const QByteArray& texto) {
    QJsonParseError error{};
    const QJsonDocument documento = QJsonDocument::fromJson(texto, &error);
    if (error.error != QJsonParseError::NoError || !documento.isObject()) return std::nullopt;
    return documento.object();
}

bool leerTexto(const QJsonObject& objeto, const char* nombre, std::optional<QString>& campo) {
    const QJsonValue v = objeto.value(QLatin1String(nombre));
    // The field is left as it was, not cleared, so it must come in absent to end up absent.
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return false;
    campo = v.toString();
    return true;
}

QJsonValue valor(const std::optional<QString>& campo) {
    return campo ? QJsonValue(*campo) : QJsonValue(QJsonValue::Null);
}

}  // namespace CampoJson
