#include "NubePrueba.h"

#include "CarpetasPrueba.h"

#include <QFile>
#include <QSettings>
#include <stdexcept>

NubePrueba::NubePrueba() : dir_(CarpetasPrueba::plantilla()) {
    if (!dir_.isValid()) throw std::runtime_error("nube de prueba: sin carpeta temporal");
    tls_ = CertificadoPrueba::generar(dir_.filePath(QStringLiteral("tls")));
    servidor_ = std::make_unique<ServidorAsistenciaPrueba>(tls_.certificado, tls_.clavePrivada);
    qputenv("TERMINAL_CONFIG", QFile::encodeName(dir_.filePath(QStringLiteral("terminal.ini"))));
    ajustar(QStringLiteral("tls/caBundle"), tls_.ca);
    // Connecting includes the TLS handshake and loading the trusted CAs, which a loaded machine
    // stretches past the terminal's default; a test that wants a short limit sets its own.
    ajustar(QStringLiteral("server/connectTimeoutMs"), QStringLiteral("30000"));
}

NubePrueba::~NubePrueba() { qunsetenv("TERMINAL_CONFIG"); }

QString NubePrueba::direccion(const QString& ruta) const { return servidor_->base() + ruta; }

void NubePrueba::ajustar(const QString& clave, const QString& valor) {
    QSettings s(dir_.filePath(QStringLiteral("terminal.ini")), QSettings::IniFormat);
    if (valor.isEmpty()) {
        s.remove(clave);
    } else {
        s.setValue(clave, valor);
    }
    s.sync();
}
