/*
 * Checks the steps that turn a RUT into an encrypted lookup request: the MD5 digest and its
 * hexadecimal text, AES-128-CBC, the hour stamp with the IV derived from it, and the JSON bean
 * that carries request and reply. SolicitudRut::armar joins them, so that the time cut to the hour
 * and a text piece decide the IV, and the RUT encrypted under it travels as Base64. The lower
 * steps are compared with known vectors, the joined result by what must stay equal or change from
 * one hour to the next.
 */
#include "SolicitudRut.h"
#include "bean/json/BuscaRutBean.h"
#include "util/CifradoAes.h"
#include "util/MD5Gen.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Text without an offset is read as local time, so the hour in the literal is the hour of the
// stamp whatever the machine's time zone.
QDateTime a(const char* texto) { return QDateTime::fromString(QString::fromLatin1(texto), Qt::ISODate); }

TEST(MD5Gen, HexadecimalEnMinusculasConCeroInicial) {
    // Each byte must give two digits; a conversion through a number would lose the zeros at the
    // front.
    EXPECT_EQ(MD5Gen::aHexadecimal(QByteArray::fromHex("000f10a5ff")), QStringLiteral("000f10a5ff"));
    EXPECT_EQ(MD5Gen::aHexadecimal({}), QString());
}

TEST(MD5Gen, ResumenDeVectoresConocidos) {
    // Empty input has a digest too; value() would throw if resumen() returned nothing for it.
    EXPECT_EQ(MD5Gen::aHexadecimal(MD5Gen::resumen({}).value()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(MD5Gen::aHexadecimal(MD5Gen::resumen("abc").value()),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(CifradoAes, BloqueConocidoYRellenoCompleto) {
    const QByteArray clave = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const auto cifrado = CifradoAes::cifrar(QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"), clave, iv);
    ASSERT_TRUE(cifrado);
    // A whole block of input gets a whole block of padding.
    ASSERT_EQ(cifrado->size(), 32);
    // Only the first block is compared with the known vector, as the second is nothing but
    // encrypted padding.
    EXPECT_EQ(cifrado->left(16).toHex(), QByteArray("7649abac8119b246cee98e9b12e9197d"));
    // Twelve bytes of text are padded to one block of 16.
    EXPECT_EQ(CifradoAes::cifrar("12.345.678-5", clave, iv)->size(), 16);
}

TEST(CifradoAes, ClaveOIvDeOtroLargoNoCifra) {
    const QByteArray dieciseis(16, 'k');
    EXPECT_FALSE(CifradoAes::cifrar("x", QByteArray(15, 'k'), dieciseis));
    // 32 bytes would be a valid AES-256 key, yet it is refused: only the 16 bytes of AES-128 are
    // accepted.
    EXPECT_FALSE(CifradoAes::cifrar("x", QByteArray(32, 'k'), dieciseis));
    EXPECT_FALSE(CifradoAes::cifrar("x", dieciseis, QByteArray(17, 'i')));
}

TEST(SolicitudRut, SelloYTextoIv) {
    // The stamp cuts the time to the hour without rounding, so 09:59:59 still gives 09.
    EXPECT_EQ(SolicitudRut::selloHora(a("2024-03-05T09:59:59")), QStringLiteral("2024030509"));
    // The IV text is the first 16 of the 32 hexadecimal digits of MD5(stamp + piece), which fills
    // one AES block when each character counts as a byte.
    const QString esperado = QString::fromLatin1(
        QCryptographicHash::hash("2024030509abcdefgh", QCryptographicHash::Md5).toHex().left(16));
    EXPECT_EQ(SolicitudRut::textoIv(QStringLiteral("2024030509"), QStringLiteral("abcdefgh")), esperado);
}

TEST(SolicitudRut, MismaHoraMismoCifradoOtraHoraOtro) {
    const QString clave = QStringLiteral("Clave0123456789x");
    // r1 and r2 share the stamp 2024030510 although almost an hour lies between them; r3, one
    // second after r2, gets 2024030511.
    const auto r1 = SolicitudRut::armar(QStringLiteral("12.345.678-5"), a("2024-03-05T10:00:00"), clave,
                                        QStringLiteral("qwertyui"));
    const auto r2 = SolicitudRut::armar(QStringLiteral("12.345.678-5"), a("2024-03-05T10:59:59"), clave,
                                        QStringLiteral("qwertyui"));
    const auto r3 = SolicitudRut::armar(QStringLiteral("12.345.678-5"), a("2024-03-05T11:00:00"), clave,
                                        QStringLiteral("qwertyui"));
    ASSERT_TRUE(r1 && r2 && r3);
    EXPECT_EQ(r1->getIv()->size(), 16);
    // Nothing random enters the request, so equal hour, key and piece must reproduce both the IV
    // and the ciphertext.
    EXPECT_EQ(r1->getIv(), r2->getIv());
    EXPECT_EQ(r1->getRut(), r2->getRut());
    EXPECT_NE(r1->getIv(), r3->getIv());
    EXPECT_NE(r1->getRut(), r3->getRut());
    // Standard Base64 with padding and no line breaks.
    EXPECT_TRUE(r1->getRut()->endsWith(QLatin1Char('=')));
    EXPECT_FALSE(r1->getRut()->contains(QLatin1Char('\n')));
    // The name fields stay unset in a request; they are there for the reply.
    EXPECT_FALSE(r1->getNombres());
}

// ñ takes two bytes in UTF-8, which makes the first key 17 bytes long; the second has only five.
TEST(SolicitudRut, ClaveQueNoSonDieciseisBytesNoArma) {
    // Sixteen characters, but not sixteen UTF-8 bytes.
    EXPECT_FALSE(SolicitudRut::armar(QStringLiteral("1-9"), a("2024-03-05T10:00:00"), QStringLiteral("ñ123456789012345"),
                                     QStringLiteral("qwertyui")));
    EXPECT_FALSE(SolicitudRut::armar(QStringLiteral("1-9"), a("2024-03-05T10:00:00"), QStringLiteral("corta"),
                                     QStringLiteral("qwertyui")));
}

TEST(BuscaRutBean, JsonConMiembrosNulos) {
    BuscaRutBean b;
    b.setIv(QStringLiteral("0123456789abcdef"));
    b.setRut(QStringLiteral("AAAA"));
    const QJsonObject o = QJsonDocument::fromJson(b.aJson()).object();
    EXPECT_EQ(o.size(), 6);
    EXPECT_EQ(o.value(QStringLiteral("iv")).toString(), QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(o.value(QStringLiteral("rut")).toString(), QStringLiteral("AAAA"));
    // isNull() is false for a member that is absent, so this proves that unset fields are written
    // out as JSON nulls.
    for (const char* nulo : {"extra1", "nombres", "apellidos", "extra2"})
        EXPECT_TRUE(o.value(QLatin1String(nulo)).isNull()) << nulo;
}

TEST(BuscaRutBean, LecturaDeRespuestas) {
    // The unknown member "otro" is ignored and does not spoil the reading.
    const auto lleno = BuscaRutBean::desdeJson(R"({"nombres":"Ana María","apellidos":"Pérez","otro":[1]})");
    ASSERT_TRUE(lleno);
    EXPECT_EQ(lleno->getNombres(), QStringLiteral("Ana María"));
    EXPECT_EQ(lleno->getApellidos(), QStringLiteral("Pérez"));
    const auto vacio = BuscaRutBean::desdeJson("{}");
    // An empty object is a valid record without names, which callers can tell from the missing
    // result of the inputs below.
    ASSERT_TRUE(vacio);
    EXPECT_FALSE(vacio->getNombres());

    // JSON null, a value that is no object, a member of the wrong type and text after the object
    // each reject the whole input; no partly filled bean comes back.
    for (const char* sinResultado : {"null", "", "[]", "\"Ana\"", "<html>", "{\"nombres\":{}}", "{\"nombres\":1}",
                                     "{\"nombres\":\"a\"} x"})
        EXPECT_FALSE(BuscaRutBean::desdeJson(sinResultado)) << sinResultado;
}

}  // namespace
