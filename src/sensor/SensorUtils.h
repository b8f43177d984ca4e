#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The image file of the last enrolled finger and the byte helpers of the reader.
class SensorUtils {
public:
    // An uncompressed 8-bit grey Windows bitmap of the image (width x height bytes, first
    // row first). The folder is created when missing; false when the file could not be
    // written (the previous file, if any, stays as it was).
    static bool writeBitmap(const QByteArray& imagen, int32_t ancho, int32_t alto, const QString& ruta);

    // 4 little-endian bytes.
    static QByteArray intToByteArray(int32_t valor);
    static QByteArray changeByte(int32_t valor);
    // The first 4 bytes as a little-endian integer; 0 when fewer are given.
    static int32_t byteArrayToInt(const QByteArray& bytes);
};
