#pragma once

#include "bean/json/BuscaRutBean.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The request record of the cloud person lookup. The IV is derived from the hour of the
// server clock, so the same identity number gives the same ciphertext within one clock hour.
namespace SolicitudRut {

// The hour stamp "yyyyMMddHH" in the computer's time zone.
QString selloHora(const QDateTime& fechaHoraServidor);

// First 16 hexadecimal digits of the MD5 of stamp + IV piece; absent if the digest fails.
std::optional<QString> textoIv(const QString& sello, const QString& piezaIv);

// IV text and the Base64 of the AES-encrypted identity number; absent when the key is not
// 16 bytes long or the crypto library fails.
std::optional<BuscaRutBean> armar(const QString& rut, const QDateTime& fechaHoraServidor, const QString& claveAes,
                                  const QString& piezaIv);

// The whole lookup with the session's server clock and the settings file's key, IV piece,
// address and time-out: the person's record on status 200, absent on any failure (also while
// the server clock is not set). A missing or unusable setting sends nothing and prints one
// console line (never the key).
std::optional<BuscaRutBean> consultar(const QString& rut);

}  // namespace SolicitudRut
