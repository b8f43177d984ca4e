#include "ServidorAsistenciaPrueba.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

using Clave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificado = std::unique_ptr<X509, decltype(&X509_free)>;

void exigir(bool ok, const char* que) {
    if (!ok) throw std::runtime_error(std::string("material TLS de prueba: ") + que);
}

Clave nuevaClave() {
    Clave clave(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    exigir(clave != nullptr, "clave");
    return clave;
}

// The context carries both certificates because some values are computed: "hash" comes from the
// subject's own public key, so that key must already be set, and "keyid" from the issuer's key
// identifier.
void agregarExtension(X509* cert, X509* emisor, int nid, const char* valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emisor, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    exigir(ext != nullptr, "extensión");
    // X509_add_ext stores a copy, so the local extension still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Certificado firmar(EVP_PKEY* clave, const char* nombre, X509* emisor, EVP_PKEY* claveEmisor, long serie,
                   bool esCa) {
    Certificado cert(X509_new(), &X509_free);
    exigir(cert != nullptr, "certificado");
    // The encoded version counts from zero: 2 means X.509 v3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serie);
    // Starting an hour in the past tolerates a small clock difference.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), clave);
    X509_NAME* sujeto = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nombre), -1,
                               -1, 0);
    // A null issuer means self-signed: the certificate names itself, and the caller passes its own
    // key as claveEmisor.
    X509* firmante = emisor ? emisor : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(firmante));
    if (esCa) {
        agregarExtension(cert.get(), firmante, NID_basic_constraints, "critical,CA:TRUE");
        agregarExtension(cert.get(), firmante, NID_key_usage, "critical,keyCertSign,cRLSign");
        agregarExtension(cert.get(), firmante, NID_subject_key_identifier, "hash");
    } else {
        agregarExtension(cert.get(), firmante, NID_basic_constraints, "critical,CA:FALSE");
        agregarExtension(cert.get(), firmante, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        agregarExtension(cert.get(), firmante, NID_ext_key_usage, "serverAuth");
        agregarExtension(cert.get(), firmante, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    // X509_sign returns the signature's length, 0 on failure.
    exigir(X509_sign(cert.get(), claveEmisor, EVP_sha256()) > 0, "firma");
    return cert;
}

template <typename Escribir>
void escribirPem(const QString& ruta, Escribir escribir) {
    const QByteArray nombre = QFile::encodeName(ruta);
    FILE* f = std::fopen(nombre.constData(), "w");
    exigir(f != nullptr, "archivo");
    const bool ok = escribir(f);
    // Closed before the check, so a failed write does not leave the file open when exigir throws.
    std::fclose(f);
    exigir(ok, "escritura");
}

}  // namespace

CertificadoPrueba CertificadoPrueba::generar(const QString& carpeta) {
    QDir().mkpath(carpeta);
    Clave claveCa = nuevaClave();
    Certificado ca = firmar(claveCa.get(), "Prueba CA", nullptr, claveCa.get(), 1, true);
    Clave claveServidor = nuevaClave();
    Certificado servidor = firmar(claveServidor.get(), "127.0.0.1", ca.get(), claveCa.get(), 2, false);

    const QDir dir(carpeta);
    CertificadoPrueba r{dir.filePath("ca.pem"), dir.filePath("servidor.pem"), dir.filePath("servidor.key")};
    escribirPem(r.ca, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
    escribirPem(r.certificado, [&](FILE* f) { return PEM_write_X509(f, servidor.get()) == 1; });
    escribirPem(r.clavePrivada, [&](FILE* f) {
        return PEM_write_PrivateKey(f, claveServidor.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    return r;
}
