/*
 * Converts bytes to padded Base64 text and back, keeping no state between calls. Encoding packs
 * three bytes into a 24-bit number and cuts it into four 6-bit alphabet indices; decoding reverses
 * this group by group. One bad group rejects the whole text, so an accepted text is exactly what
 * aBase64 writes for the returned bytes.
 */
#include "Base64.h"

namespace lector {

namespace {
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valor(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
size_t longitudBase64(size_t longitud) { return (longitud + 2) / 3 * 4; }

std::string aBase64(const uint8_t* datos, size_t longitud) {
    std::string s;
    s.reserve(longitudBase64(longitud));
    size_t i = 0;
    for (; i + 3 <= longitud; i += 3) {
        const uint32_t v = (datos[i] << 16) | (datos[i + 1] << 8) | datos[i + 2];
        s += kAlfabeto[(v >> 18) & 63];
        s += kAlfabeto[(v >> 12) & 63];
        s += kAlfabeto[(v >> 6) & 63];
        s += kAlfabeto[v & 63];
    }
    const size_t resto = longitud - i;
    // One byte fills 8 of the 12 bits in two characters and the low four stay zero: 0x41 gives
    // indices 16 and 16, so QQ==.
    if (resto == 1) {
        const uint32_t v = datos[i] << 16;
        s += kAlfabeto[(v >> 18) & 63];
        s += kAlfabeto[(v >> 12) & 63];
        s += "==";
    } else if (resto == 2) {
        const uint32_t v = (datos[i] << 16) | (datos[i + 1] << 8);
        s += kAlfabeto[(v >> 18) & 63];
        s += kAlfabeto[(v >> 12) & 63];
        s += kAlfabeto[(v >> 6) & 63];
        s += '=';
    }
    return s;
}

std::optional<std::vector<uint8_t>> deBase64(std::string_view texto) {
    if (texto.empty() || texto.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(texto.size() / 4 * 3);
    for (size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        int v[4];
        int relleno = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = texto[i + k];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // '=' reaches valor, which returns -1.
            if (c == '=' && ultimo && k >= 2) {
                v[k] = 0;
                ++relleno;
            } else {
                if (relleno > 0) return std::nullopt;  // data after padding
                v[k] = valor(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // The bits after the last byte must be zero, or the text is not the one its bytes
        // encode to: "QR==" would decode as "QQ==" does.
        if ((relleno == 2 && (v[1] & 0x0F) != 0) || (relleno == 1 && (v[2] & 0x03) != 0)) return std::nullopt;
        // QUI= gives 16, 20, 8 and a padded 0, so n is 0x414200 and only 0x41 and 0x42 are put
        // out.
        const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (relleno < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (relleno < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace lector
