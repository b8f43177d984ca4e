#pragma once

#include <QString>

// A certificate authority made for one test and a server certificate it signed for
// 127.0.0.1 and localhost, written as PEM files into a folder the test owns.
struct CertificadosPrueba {
    QString ca;           // the CA certificate: the bundle a client must trust
    QString certificado;  // the server certificate
    QString clave;        // the server's private key

    // Throws std::runtime_error when the crypto library fails. `nombre` prefixes the files,
    // so that several authorities can live in one folder.
    static CertificadosPrueba generar(const QString& carpeta, const QString& nombre = QStringLiteral("prueba"));
};
