#pragma once

#include "ServidorAsistenciaPrueba.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A cloud service for tests: an HTTPS server on 127.0.0.1 whose certificate comes from a CA
// made for the test, and a settings file of its own (named by TERMINAL_CONFIG while the object
// lives) that trusts that CA through the CA-bundle setting and allows a slow connection.
class NubePrueba {
public:
    NubePrueba();
    ~NubePrueba();
    NubePrueba(const NubePrueba&) = delete;
    NubePrueba& operator=(const NubePrueba&) = delete;

    ServidorAsistenciaPrueba& servidor() { return *servidor_; }
    // The server's https base followed by the path (without a leading slash).
    QString direccion(const QString& ruta) const;
    // Writes one setting; an empty value removes it.
    void ajustar(const QString& clave, const QString& valor);
    QString carpeta() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    CertificadoPrueba tls_;
    std::unique_ptr<ServidorAsistenciaPrueba> servidor_;
};
