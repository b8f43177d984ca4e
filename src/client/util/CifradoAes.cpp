/*
 * Encrypts a byte array in one call through OpenSSL: set up key and IV, feed the data, then write
 * the padded last block. A failure at any step gives nothing back rather than partial output.
 */
#include "CifradoAes.h"

#include <openssl/evp.h>

#include <memory>

namespace CifradoAes {

std::optional<QByteArray> cifrar(const QByteArray& claro, const QByteArray& clave, const QByteArray& iv) {
    constexpr int kBloque = 16;
    // OpenSSL gets bare pointers and reads 16 bytes from each, so a shorter key or IV would be
    // read past its end.
    if (clave.size() != kBloque || iv.size() != kBloque) return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    // PKCS#7 padding (the default) is PKCS#5 for a 16-byte block.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(clave.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so one spare block is enough: 9 bytes become 16, and 16 become
    // 32.
    QByteArray salida(claro.size() + kBloque, Qt::Uninitialized);
    auto* destino = reinterpret_cast<unsigned char*>(salida.data());
    int escrito = 0;
    int final = 0;
    if (EVP_EncryptUpdate(ctx.get(), destino, &escrito, reinterpret_cast<const unsigned char*>(claro.constData()),
                          static_cast<int>(claro.size())) != 1)
        return std::nullopt;
    if (EVP_EncryptFinal_ex(ctx.get(), destino + escrito, &final) != 1) return std::nullopt;
    salida.resize(escrito + final);
    return salida;
}

}  // namespace CifradoAes
