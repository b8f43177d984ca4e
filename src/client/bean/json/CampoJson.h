#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Mapping of the cloud records to and from JSON: one member per field, matched by name,
// unknown members ignored, a missing or null member leaves the field absent.
namespace CampoJson {

// The body as a JSON object; absent for the JSON null, any other value or a text that is not JSON.
std::optional<QJsonObject> leerObjeto(const QByteArray& texto);

// Reads a text member into the field. False when the member holds something other than
// text or null: the record does not fit the reply.
bool leerTexto(const QJsonObject& objeto, const char* nombre, std::optional<QString>& campo);

// A field as a member value: an absent field is written as null.
QJsonValue valor(const std::optional<QString>& campo);

}  // namespace CampoJson
