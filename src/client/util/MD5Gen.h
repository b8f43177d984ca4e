#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Digest helper of the cloud person lookup.
class MD5Gen {
public:
    // Name of the digest algorithm, as the crypto library knows it.
    static constexpr const char* kAlgoritmo = "MD5";

    // Two lower-case hexadecimal digits per byte, in order.
    static QString aHexadecimal(const QByteArray& bytes);

    // The digest of the bytes with the algorithm above; absent if the crypto library fails.
    static std::optional<QByteArray> resumen(const QByteArray& bytes);
};
