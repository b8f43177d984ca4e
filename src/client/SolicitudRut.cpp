/*
 * Looks up a person by RUT at a configured https address: the RUT is encrypted, posted as JSON,
 * and the reply is read into the same bean type as the request. armar builds the request from its
 * arguments alone, using selloHora and textoIv for the initialisation vector. consultar supplies
 * the settings and sends the result; it needs the server's time to be in VariablesSesion
 * beforehand.
 */
#include "SolicitudRut.h"

#include "http/HttpCliente.h"
#include "util/Ajustes.h"
#include "util/CifradoAes.h"
#include "util/Consola.h"
#include "util/MD5Gen.h"
#include "util/VariablesSesion.h"

#include <QStringList>

namespace {
constexpr int32_t kTotalMsPorDefecto = 5000;
}  // namespace

namespace SolicitudRut {

// The hour is that of this machine's time zone: 12:34 UTC in a zone three hours behind gives a
// stamp ending in 09.
QString selloHora(const QDateTime& fechaHoraServidor) {
    return fechaHoraServidor.toLocalTime().toString(QStringLiteral("yyyyMMddHH"));
}

std::optional<QString> textoIv(const QString& sello, const QString& piezaIv) {
    const auto digest = MD5Gen::resumen((sello + piezaIv).toUtf8());
    if (!digest) return std::nullopt;
    // An MD5 digest is 16 bytes, so 32 hexadecimal characters; the first 16 are kept. armar uses
    // these characters themselves as bytes, which fills exactly one AES block.
    return MD5Gen::aHexadecimal(*digest).left(16);
}

std::optional<BuscaRutBean> armar(const QString& rut, const QDateTime& fechaHoraServidor, const QString& claveAes,
                                  const QString& piezaIv) {
    const auto iv = textoIv(selloHora(fechaHoraServidor), piezaIv);
    if (!iv) return std::nullopt;
    const auto cifrado = CifradoAes::cifrar(rut.toUtf8(), claveAes.toUtf8(), iv->toUtf8());
    if (!cifrado) return std::nullopt;
    BuscaRutBean bean;
    // The vector goes out as the same text used for encrypting. The ciphertext is binary, so it
    // needs base64 to fit in a JSON string.
    bean.setIv(*iv);
    bean.setRut(QString::fromLatin1(cifrado->toBase64()));
    return bean;
}


std::optional<BuscaRutBean> consultar(const QString& rut) {
    const auto clave = Ajustes::texto(Ajustes::kNubeClaveAes);
    const auto pieza = Ajustes::texto(Ajustes::kNubePiezaIv);
    const auto direccion = Ajustes::texto(Ajustes::kNubeDireccion);
    // Problems are gathered rather than returned one by one, so a single console line names every
    // setting to mend.
    QStringList problemas;
    // The length is counted in UTF-8 bytes, the form armar hands to the cipher: fifteen
    // characters, one of them an "é", make 16 and pass.
    if (!clave) problemas << QStringLiteral("falta %1").arg(QLatin1String(Ajustes::kNubeClaveAes));
    else if (clave->toUtf8().size() != 16)
        problemas << QStringLiteral("%1 debe tener 16 caracteres").arg(QLatin1String(Ajustes::kNubeClaveAes));
    if (!pieza) problemas << QStringLiteral("falta %1").arg(QLatin1String(Ajustes::kNubePiezaIv));
    if (!direccion) problemas << QStringLiteral("falta %1").arg(QLatin1String(Ajustes::kNubeDireccion));
    else if (!direccion->startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        problemas << QStringLiteral("%1 debe ser una dirección https").arg(QLatin1String(Ajustes::kNubeDireccion));
    if (!problemas.isEmpty()) {
        Consola::error(QStringLiteral("Búsqueda de personas desactivada (%1): %2")
                           .arg(Ajustes::rutaArchivo(), problemas.join(QStringLiteral(", "))));
        return std::nullopt;
    }

    const auto fechaHoraServidor = VariablesSesion::getInstance().getFechaHoraServidor();
    // Without the server's time there is no hour stamp, so nothing is sent.
    if (!fechaHoraServidor) return std::nullopt;
    const auto solicitud = armar(rut, *fechaHoraServidor, *clave, *pieza);
    if (!solicitud) return std::nullopt;
    HttpCliente cliente(HttpCliente::Opciones::conTotal(Ajustes::kNubeTotalMs, kTotalMsPorDefecto));
    const HttpRespuesta respuesta =
        cliente.post(*direccion, solicitud->aJson(), "application/json", {{"Accept", "application/json"}});
    if (!respuesta.esExito()) return std::nullopt;
    return BuscaRutBean::desdeJson(respuesta.cuerpo.toUtf8());
}

}  // namespace SolicitudRut
