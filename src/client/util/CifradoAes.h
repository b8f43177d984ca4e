#pragma once

#include <QByteArray>
#include <optional>

// AES-128 in CBC mode with PKCS#5 padding, as the cloud person lookup expects it.
namespace CifradoAes {

// Absent when the key or the IV is not 16 bytes long or the crypto library fails.
std::optional<QByteArray> cifrar(const QByteArray& claro, const QByteArray& clave, const QByteArray& iv);

}  // namespace CifradoAes
