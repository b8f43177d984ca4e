/*
 * Turns the lookup record into its JSON body and back, with one set of member names for both
 * directions so that writing and reading cannot drift apart. How absent fields and unfit members
 * are treated is left to CampoJson.
 */
#include "BuscaRutBean.h"

#include "CampoJson.h"

#include <QJsonDocument>

namespace {
constexpr const char* kIv = "iv";
constexpr const char* kRut = "rut";
constexpr const char* kExtra1 = "extra1";
constexpr const char* kNombres = "nombres";
constexpr const char* kApellidos = "apellidos";
constexpr const char* kExtra2 = "extra2";
}  // namespace

QByteArray BuscaRutBean::aJson() const {
    QJsonObject o;
    o.insert(QLatin1String(kIv), CampoJson::valor(iv_));
    o.insert(QLatin1String(kRut), CampoJson::valor(rut_));
    o.insert(QLatin1String(kExtra1), CampoJson::valor(extra1_));
    o.insert(QLatin1String(kNombres), CampoJson::valor(nombres_));
    o.insert(QLatin1String(kApellidos), CampoJson::valor(apellidos_));
    o.insert(QLatin1String(kExtra2), CampoJson::valor(extra2_));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<BuscaRutBean> BuscaRutBean::desdeJson(const QByteArray& texto) {
    const auto o = CampoJson::leerObjeto(texto);
    if (!o) return std::nullopt;
    BuscaRutBean b;
    // The chain stops at the first member of a wrong type and the half-filled record is dropped:
    // {"rut": 5} gives no record, while {} gives one with every field absent.
    if (!CampoJson::leerTexto(*o, kIv, b.iv_) || !CampoJson::leerTexto(*o, kRut, b.rut_) ||
        !CampoJson::leerTexto(*o, kExtra1, b.extra1_) || !CampoJson::leerTexto(*o, kNombres, b.nombres_) ||
        !CampoJson::leerTexto(*o, kApellidos, b.apellidos_) || !CampoJson::leerTexto(*o, kExtra2, b.extra2_))
        return std::nullopt;
    return b;
}
