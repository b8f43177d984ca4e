#include "SolicitudRut.h"

#include "util/CifradoAes.h"
#include "util/MD5Gen.h"

namespace SolicitudRut {

QString selloHora(const QDateTime& fechaHoraServidor) {
    return fechaHoraServidor.toLocalTime().toString(QStringLiteral("yyyyMMddHH"));
}

std::optional<QString> textoIv(const QString& sello, const QString& piezaIv) {
    const auto digest = MD5Gen::resumen((sello + piezaIv).toUtf8());
    if (!digest) return std::nullopt;
    return MD5Gen::aHexadecimal(*digest).left(16);
}

std::optional<BuscaRutBean> armar(const QString& rut, const QDateTime& fechaHoraServidor, const QString& claveAes,
                                  const QString& piezaIv) {
    const auto iv = textoIv(selloHora(fechaHoraServidor), piezaIv);
    if (!iv) return std::nullopt;
    const auto cifrado = CifradoAes::cifrar(rut.toUtf8(), claveAes.toUtf8(), iv->toUtf8());
    if (!cifrado) return std::nullopt;
    BuscaRutBean bean;
    bean.setIv(*iv);
    bean.setRut(QString::fromLatin1(cifrado->toBase64()));
    return bean;
}

}  // namespace SolicitudRut
