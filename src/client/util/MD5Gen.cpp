/*
 * Computes digests with OpenSSL and writes bytes as hexadecimal text, as two separate steps: the
 * bytes from resumen can be passed on to aHexadecimal.
 */
#include "MD5Gen.h"

#include <openssl/evp.h>

#include <memory>

QString MD5Gen::aHexadecimal(const QByteArray& bytes) {
    static constexpr char kDigitos[] = "0123456789abcdef";
    QString texto;
    texto.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A char can be signed, and a byte such as 0xE3 would then give a negative index. As
        // unsigned it gives "e", then "3".
        const auto b = static_cast<unsigned char>(c);
        texto.append(QLatin1Char(kDigitos[b >> 4]));
        texto.append(QLatin1Char(kDigitos[b & 0x0f]));
    }
    return texto;
}

std::optional<QByteArray> MD5Gen::resumen(const QByteArray& bytes) {
    // The fetch gives null when no loaded provider offers the algorithm.
    const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, kAlgoritmo, nullptr),
                                                             &EVP_MD_free);
    if (!md) return std::nullopt;
    unsigned char salida[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), salida, &largo, md.get(), nullptr) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(salida), static_cast<qsizetype>(largo));
}
