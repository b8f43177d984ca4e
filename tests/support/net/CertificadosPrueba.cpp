/*
 * Creates a test authority and a server certificate signed by it, then writes both certificates
 * and the server's private key as PEM files sharing a name prefix. A common helper fills in what
 * the two certificates have alike; the issuer, extensions and signature are added afterwards, in
 * that order, since the signature must cover the rest. The authority is finished first because the
 * server certificate draws on its name, key identifier and key.
 */
#include "CertificadosPrueba.h"

#include <QDir>
#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Clave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificado = std::unique_ptr<X509, decltype(&X509_free)>;

void exigir(bool ok, const char* que) {
    if (!ok) throw std::runtime_error(std::string("certificados de prueba: falla ") + que);
}

Clave nuevaClave() {
    Clave k(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    exigir(k != nullptr, "la clave");
    return k;
}

void extension(X509* cert, X509* emisor, int nid, const char* valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emisor, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    exigir(ext != nullptr, "una extensión");
    // The result is held until the extension is freed, so a failure throws without leaking it.
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    exigir(ok == 1, "una extensión");
}

// Returns an unsigned certificate without issuer or extensions; it is not usable until the caller
// adds them and signs.
Certificado nuevoCertificado(EVP_PKEY* clave, const std::string& cn) {
    // Shared by the whole process, so serials do not repeat between calls: the first pair made
    // gets 1 and 2, the next 3 and 4.
    static std::atomic<long> serie{1};
    Certificado c(X509_new(), &X509_free);
    exigir(c != nullptr, "el certificado");
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serie++);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 2L * 24 * 3600);
    X509_set_pubkey(c.get(), clave);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return c;
}

// The writer returns OpenSSL's own result, where 1 means success.
void escribir(const QString& ruta, const std::function<int(FILE*)>& escritor) {
    // The encoded name is a temporary that lives until the end of this statement, long enough for
    // fopen.
    FILE* f = std::fopen(QFile::encodeName(ruta).constData(), "wb");
    exigir(f != nullptr, "al abrir un archivo");
    const int ok = escritor(f);
    std::fclose(f);
    exigir(ok == 1, "al escribir un archivo");
}

}  // namespace

// The folder must already exist, as nothing here creates it: otherwise fopen fails and this
// throws. Calling again with the same folder and name overwrites the files.
CertificadosPrueba CertificadosPrueba::generar(const QString& carpeta, const QString& nombre) {
    const std::string n = nombre.toStdString();

    Clave claveCa = nuevaClave();
    Certificado ca = nuevoCertificado(claveCa.get(), "CA de prueba " + n);
    // Issuer equal to subject makes this a self-signed root.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be present before the server certificate is extended: its "keyid" value is copied from
    // this identifier.
    extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    exigir(X509_sign(ca.get(), claveCa.get(), EVP_sha256()) > 0, "la firma de la CA");

    Clave claveServidor = nuevaClave();
    Certificado servidor = nuevoCertificado(claveServidor.get(), "127.0.0.1");
    X509_set_issuer_name(servidor.get(), X509_get_subject_name(ca.get()));
    extension(servidor.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    extension(servidor.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    extension(servidor.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    extension(servidor.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    extension(servidor.get(), ca.get(), NID_subject_key_identifier, "hash");
    extension(servidor.get(), ca.get(), NID_authority_key_identifier, "keyid");
    // Signed with the authority's key, not the server's own, which is what lets a client that
    // trusts the CA file accept it.
    exigir(X509_sign(servidor.get(), claveCa.get(), EVP_sha256()) > 0, "la firma del servidor");

    const QDir dir(carpeta);
    CertificadosPrueba r{dir.filePath(nombre + QStringLiteral("-ca.pem")),
                         dir.filePath(nombre + QStringLiteral("-servidor.pem")),
                         dir.filePath(nombre + QStringLiteral("-clave.pem"))};
    escribir(r.ca, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
    escribir(r.certificado, [&](FILE* f) { return PEM_write_X509(f, servidor.get()); });
    escribir(r.clave, [&](FILE* f) {
        // Without a cipher or passphrase the key is written unencrypted, so it loads without a
        // prompt.
        return PEM_write_PrivateKey(f, claveServidor.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return r;
}
