/*
 * Checks the integer conversions and the bitmap writer of SensorUtils. The bitmap test writes a
 * generated image, reads the file back and decodes its headers, palette and rows with the local
 * helpers u32 and u16, so the writer is not judged by its own conversions.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CarpetasPrueba.h"
#include "SensorUtils.h"

namespace {

// Each byte goes through uint8_t, since a signed char of 0x80 or more would spread its sign over
// the higher bits. Bytes 36 04 00 00 give 54 + 4 * 256 = 1078.
uint32_t u32(const QByteArray& b, int i) {
    return static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8) |
           (static_cast<uint8_t>(b[i + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[i + 3])) << 24);
}
uint16_t u16(const QByteArray& b, int i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
}

TEST(SensorUtils, LosEnterosVanYVuelvenEnCuatroBytesLittleEndian) {
    EXPECT_EQ(SensorUtils::intToByteArray(0x12345678), QByteArray("\x78\x56\x34\x12", 4));
    // The explicit length is needed because the literal contains NULs, at which the array would
    // otherwise end.
    EXPECT_EQ(SensorUtils::changeByte(1), QByteArray("\x01\x00\x00\x00", 4));
    for (int32_t v : {0, 1, 255, 256, 2048, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(SensorUtils::byteArrayToInt(SensorUtils::intToByteArray(v)), v);
    }
    // Fewer than four bytes give 0 instead of a partial value.
    EXPECT_EQ(SensorUtils::byteArrayToInt(QByteArray("\x01\x02", 2)), 0);
}

// fila is the row length in the file, written by hand as the width rounded up to a multiple of
// four.
struct Medidas {
    int32_t ancho, alto, fila;
};

class MapaDeBits : public ::testing::TestWithParam<Medidas> {};

TEST_P(MapaDeBits, EsUnBmpDeOchoBitsGrisConFilasRellenasDeAbajoArriba) {
    const auto [ancho, alto, fila] = GetParam();
    QByteArray imagen(ancho * alto, '\0');
    // Values run from 1 to 200, so a pixel cannot be mistaken for zero padding.
    for (int i = 0; i < imagen.size(); ++i) imagen[i] = static_cast<char>(1 + i % 200);
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    const QString ruta = dir.filePath(QStringLiteral("huellas/ultimaHuella.bmp"));  // folder made on demand
    ASSERT_TRUE(SensorUtils::writeBitmap(imagen, ancho, alto, ruta));

    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    const uint32_t tamano = static_cast<uint32_t>(fila * alto + 1078);
    ASSERT_EQ(static_cast<uint32_t>(b.size()), tamano);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(u32(b, 2), tamano);
    EXPECT_EQ(u32(b, 6), 0u);
    EXPECT_EQ(u32(b, 10), 1078u);
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), static_cast<uint32_t>(ancho));
    EXPECT_EQ(u32(b, 22), static_cast<uint32_t>(alto));
    EXPECT_EQ(u16(b, 26), 1);
    EXPECT_EQ(u16(b, 28), 8);
    EXPECT_EQ(u32(b, 30), 0u);
    EXPECT_EQ(u32(b, 34), static_cast<uint32_t>(fila * alto));
    for (int i = 38; i < 54; i += 4) EXPECT_EQ(u32(b, i), 0u) << i;
    for (int i = 0; i < 256; ++i) {
        const int p = 54 + 4 * i;
        const char entrada[4] = {static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
        ASSERT_EQ(b.mid(p, 4), QByteArray(entrada, 4)) << i;
    }
    for (int y = 0; y < alto; ++y) {
        // For the 5 by 3 image, file row 0 starts at 1078 and holds image row 2, bytes 10 to 14,
        // followed by three bytes of padding.
        const int inicio = 1078 + y * fila;
        // File row y is image row (alto - 1 - y).
        EXPECT_EQ(b.mid(inicio, ancho), imagen.mid((alto - 1 - y) * ancho, ancho)) << y;
        EXPECT_EQ(b.mid(inicio + ancho, fila - ancho), QByteArray(fila - ancho, '\0')) << y;
    }
}

// The widths cover all four remainders modulo four, including widths that need no padding.
INSTANTIATE_TEST_SUITE_P(Anchos, MapaDeBits,
                         ::testing::Values(Medidas{5, 3, 8}, Medidas{4, 2, 4}, Medidas{6, 1, 8}, Medidas{7, 4, 8},
                                           Medidas{256, 360, 256}));

TEST(SensorUtils, UnaImagenImposibleOUnaRutaSinPermisoNoSeEscribe) {
    QTemporaryDir dir{CarpetasPrueba::plantilla()};
    EXPECT_FALSE(SensorUtils::writeBitmap(QByteArray(5, 'x'), 3, 2, dir.filePath("a.bmp")));  // too short
    EXPECT_FALSE(SensorUtils::writeBitmap(QByteArray(), 0, 0, dir.filePath("b.bmp")));
    QFile bloqueo(dir.filePath("ocupado"));
    ASSERT_TRUE(bloqueo.open(QIODevice::WriteOnly));  // a file where the folder should be
    // The image itself is valid here, 3 * 2 = 6 bytes, so only the path can cause the refusal.
    EXPECT_FALSE(SensorUtils::writeBitmap(QByteArray(6, 'x'), 3, 2, dir.filePath("ocupado/c.bmp")));
}

}  // namespace
