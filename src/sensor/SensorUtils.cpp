/*
 * Builds a grey bitmap entirely in memory and then writes it to disk in one go, while the byte
 * helpers turn integers into four bytes and back by shifting, so the result does not depend on the
 * machine's own byte order. Headers, palette and pixels must be appended in exactly this sequence,
 * because the header fields state the pixel offset and the total size in advance.
 */
#include "SensorUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr int32_t kCabeceras = 14 + 40 + 256 * 4;  // 1078

void agregarU16(QByteArray& b, uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
}
}  // namespace

QByteArray SensorUtils::intToByteArray(int32_t valor) {
    const auto u = static_cast<uint32_t>(valor);
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return b;
}

QByteArray SensorUtils::changeByte(int32_t valor) { return intToByteArray(valor); }

int32_t SensorUtils::byteArrayToInt(const QByteArray& bytes) {
    if (bytes.size() < 4) return 0;
    uint32_t u = 0;
    // The step through uint8_t keeps a byte such as 0xFF from being sign-extended and filling the
    // higher bytes of the result.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

bool SensorUtils::writeBitmap(const QByteArray& imagen, int32_t ancho, int32_t alto, const QString& ruta) {
    if (ancho <= 0 || alto <= 0 || imagen.size() < static_cast<qsizetype>(ancho) * alto) return false;
    // Bitmap rows take a multiple of four bytes: a width of 150 gives (150 + 3) / 4 * 4 = 152, so
    // relleno adds 2 bytes to each row, and a width of 152 adds none.
    const int32_t fila = (ancho + 3) / 4 * 4;
    const int32_t tamanoPixeles = fila * alto;

    QByteArray b;
    b.reserve(kCabeceras + tamanoPixeles);
    // File header.
    b.append("BM", 2);
    b.append(intToByteArray(tamanoPixeles + kCabeceras));
    agregarU16(b, 0);
    agregarU16(b, 0);
    b.append(intToByteArray(kCabeceras));
    // Information header; a positive height means the rows run bottom-up.
    b.append(intToByteArray(40));
    b.append(intToByteArray(ancho));
    b.append(intToByteArray(alto));
    agregarU16(b, 1);
    agregarU16(b, 8);
    b.append(intToByteArray(0));
    b.append(intToByteArray(tamanoPixeles));
    b.append(intToByteArray(0));
    b.append(intToByteArray(0));
    b.append(intToByteArray(0));
    b.append(intToByteArray(0));
    // Grey palette.
    for (int i = 0; i < 256; ++i) {
        const char g = static_cast<char>(i);
        b.append(g).append(g).append(g).append('\0');
    }
    // Pixels, last row first.
    const QByteArray relleno(fila - ancho, '\0');
    for (int32_t y = alto - 1; y >= 0; --y) {
        b.append(imagen.constData() + static_cast<qsizetype>(y) * ancho, ancho);
        b.append(relleno);
    }

    QDir().mkpath(QFileInfo(ruta).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), which is why
    // a short write is cancelled first.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) return false;
    if (archivo.write(b) != b.size()) {
        archivo.cancelWriting();
        return false;
    }
    return archivo.commit();
}
