/*
 * Runs initdb as a separate program in a temporary folder and judges it by its exit status, its
 * error text and the files it leaves there. The helper initdb() supplies the basic arguments, so
 * each test adds just the options it is about, then reads the outcome through ajuste and hayBase.
 */
#include "CarpetasPrueba.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Resultado {
    int estado = -1;
    QString error;
};

class InitdbNube : public testing::Test {
protected:
    Resultado initdb(const QStringList& extra, const QByteArray& entrada = {}) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/initdb"),
                QStringList{"--serial", "T1", "--pais", "152", "--servidor", "http://127.0.0.1", "--puerto", "8080"} +
                    extra);
        p.write(entrada);
        // Closing the input gives the program an end of file, so reading from it cannot wait
        // forever.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    // Opens the file anew on each call; a missing file or key gives an empty string.
    QString ajuste(const char* clave) const {
        return QSettings(dir_.filePath("config/terminal.ini"), QSettings::IniFormat).value(clave).toString();
    }
    bool hayBase() const { return QFile::exists(dir_.filePath("data/data.db")); }

    QTemporaryDir dir_{CarpetasPrueba::plantilla()};
};

TEST_F(InitdbNube, EscribeLosAjustesDeLaNube) {
    // An empty file is enough here, as the option is accepted once the file exists.
    QFile ca(dir_.filePath("ca.pem"));
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.close();
    const Resultado r = initdb({"--nube-clave", "Kx6fG2pU6nF2rG2q", "--nube-iv", "hgqmzsan", "--nube-direccion",
                                "https://nube.example/api/rutfind/find", "--nube-tiempo", "4000",
                                "--version-direccion", "https://archivos.example/Movil-public/version-zolbix.json",
                                "--version-tiempo", "3000", "--ca-bundle", "ca.pem"});
    ASSERT_EQ(r.estado, 0) << r.error.toStdString();
    EXPECT_EQ(ajuste("cloud/aesKey"), "Kx6fG2pU6nF2rG2q");
    EXPECT_EQ(ajuste("cloud/ivPiece"), "hgqmzsan");
    EXPECT_EQ(ajuste("cloud/lookupUrl"), "https://nube.example/api/rutfind/find");
    EXPECT_EQ(ajuste("cloud/timeoutMs"), "4000");
    EXPECT_EQ(ajuste("update/url"), "https://archivos.example/Movil-public/version-zolbix.json");
    EXPECT_EQ(ajuste("update/timeoutMs"), "3000");
    // Absolute, since the program may run from another folder.
    EXPECT_EQ(ajuste("tls/caBundle"), QDir(dir_.path()).filePath("ca.pem"));
}

TEST_F(InitdbNube, LaClavePuedeLeerseDeLaEntrada) {
    // "-" stands for standard input; the line's newline must not become part of the stored value.
    const Resultado r = initdb({"--nube-clave", "-"}, "Kx6fG2pU6nF2rG2q\n");
    ASSERT_EQ(r.estado, 0) << r.error.toStdString();
    EXPECT_EQ(ajuste("cloud/aesKey"), "Kx6fG2pU6nF2rG2q");
}

TEST_F(InitdbNube, ValoresNoValidosNoCreanNada) {
    // Each case breaks one option. The first value has 13 characters; the second has 16, like the
    // accepted one, but contains symbols, so length and alphabet are tried separately.
    const QStringList casos[] = {
        {"--nube-clave", "ClaveCorta123"},
        {"--nube-clave", "Clave-con-guion!"},
        {"--nube-iv", "HGQMZSAN"},
        {"--nube-iv", "abc"},
        {"--nube-direccion", "http://nube.example/api/rutfind/find"},
        {"--version-direccion", "archivos.example/version-zolbix.json"},
        {"--nube-tiempo", "0"},
        {"--version-tiempo", "rapido"},
        {"--ca-bundle", "no-existe.pem"},
    };
    for (const QStringList& caso : casos) {
        const Resultado r = initdb(caso);
        EXPECT_EQ(r.estado, 2) << caso.join(' ').toStdString();
        if (caso[0] == "--nube-clave") {
            EXPECT_FALSE(r.error.contains(caso[1])) << "a key is never echoed";
        }
        // The cases share one folder, so a database left by one would also fail those after it.
        EXPECT_FALSE(hayBase()) << caso.join(' ').toStdString();
    }
}

}  // namespace
