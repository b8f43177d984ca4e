/*
 * Runs blocking HTTP requests over a libcurl handle that is created on the first request and then
 * reused. The get and post methods end in ejecutar, which checks the address, sets the options
 * anew, performs the transfer and turns the outcome into an HttpRespuesta. During the transfer
 * libcurl calls the two receive callbacks, which gather body and headers in a Recepcion on
 * ejecutar's stack. The calls of one client share its handle, so a client must not be used from
 * two threads at once.
 */
#include "HttpCliente.h"

#include "util/Ajustes.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace {

// Replies beyond this size are refused rather than held in memory.
constexpr qsizetype kCuerpoMaximo = 32 * 1024 * 1024;

// The global set-up must be done before a handle is made; call_once keeps that true even when
// clients are built on several threads, since late callers wait for the first.
void iniciarCurl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl reads a time-out of 0 as its own default, which for the whole request means no limit.
// Zero and negative settings therefore give way: 0 with a default of 5000 gives 5000.
int32_t positivo(int32_t valor, int32_t porDefecto) { return valor > 0 ? valor : porDefecto; }

// The failures in which the server, once connected, ended the exchange itself.
bool cortadaPorElServidor(CURLcode rc) {
    // Time-outs and refused connections have codes of their own and give false.
    switch (rc) {
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return true;
        default:
            return false;
    }
}

struct Recepcion {
    QByteArray cuerpo;
    QList<QPair<QString, QString>> cabeceras;
    bool demasiadoGrande = false;
};

size_t alRecibirCuerpo(char* datos, size_t tam, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    const size_t total = tam * n;
    // Checked before appending, so the body held never passes 32 MiB. Returning fewer bytes than
    // were received makes libcurl abort the transfer, and the flag tells ejecutar why.
    if (r->cuerpo.size() + static_cast<qsizetype>(total) > kCuerpoMaximo) {
        r->demasiadoGrande = true;
        return 0;
    }
    r->cuerpo.append(datos, static_cast<qsizetype>(total));
    return total;
}

size_t alRecibirCabecera(char* datos, size_t tam, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    const size_t total = tam * n;
    const QByteArray linea = QByteArray(datos, static_cast<qsizetype>(total)).trimmed();
    if (linea.startsWith("HTTP/")) {
        // A new status line (after "100 Continue"): only the final reply's headers count.
        r->cabeceras.clear();
    } else if (const qsizetype dos = linea.indexOf(':'); dos > 0) {
        // Only the first colon splits: "Date: 10:30" gives the name "Date" and the value "10:30".
        // Lines with no name before a colon, such as the blank one that ends the headers, are
        // passed over.
        r->cabeceras.append({QString::fromLatin1(linea.left(dos).trimmed()),
                             QString::fromUtf8(linea.mid(dos + 1).trimmed())});
    }
    return total;
}

// Adds the certificates of the CA bundle to the verification store, beside the system's.
CURLcode agregarCertificados(CURL*, void* contextoSsl, void* usuario) {
    const auto* ruta = static_cast<const QByteArray*>(usuario);
    BIO* bio = BIO_new_file(ruta->constData(), "r");
    if (!bio) return CURLE_SSL_CACERT_BADFILE;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos) return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* almacen = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contextoSsl));
    int agregados = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        // A PEM file can also hold keys or revocation lists; those entries carry no certificate
        // and are skipped.
        if (info->x509 && X509_STORE_add_cert(almacen, info->x509) == 1) ++agregados;
    }
    // The store holds its own reference to each added certificate, so freeing the list does not
    // take them away.
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    // A bundle that added nothing fails the request instead of quietly going on with the system's
    // certificates alone.
    return agregados > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

std::optional<QString> HttpRespuesta::cabecera(QStringView nombre) const {
    for (const auto& [clave, valor] : cabeceras) {
        if (clave.compare(nombre, Qt::CaseInsensitive) == 0) return valor;
    }
    return std::nullopt;
}

HttpCliente::Opciones HttpCliente::Opciones::servidor() {
    Opciones o;
    o.conexionMs = positivo(Ajustes::entero(Ajustes::kServidorConexionMs, kConexionMsPorDefecto),
                            kConexionMsPorDefecto);
    o.totalMs = positivo(Ajustes::entero(Ajustes::kServidorTotalMs, kTotalMsPorDefecto), kTotalMsPorDefecto);
    o.caBundle = Ajustes::texto(Ajustes::kCaBundle);
    return o;
}

HttpCliente::Opciones HttpCliente::Opciones::conTotal(const char* claveTotalMs, int32_t porDefectoMs) {
    Opciones o = servidor();
    o.totalMs = positivo(Ajustes::entero(claveTotalMs, porDefectoMs), porDefectoMs);
    return o;
}

// Keeps libcurl out of the header. The handle stays null until a request with a valid address
// needs it.
struct HttpCliente::Impl {
    CURL* curl = nullptr;
    ~Impl() {
        if (curl) curl_easy_cleanup(curl);
    }
};

HttpCliente::HttpCliente() : HttpCliente(Opciones::servidor()) {}

HttpCliente::HttpCliente(Opciones opciones) : opciones_(std::move(opciones)), impl_(std::make_unique<Impl>()) {
    // A caller can pass its own Opciones, so the limits are checked here as well as in servidor().
    opciones_.conexionMs = positivo(opciones_.conexionMs, kConexionMsPorDefecto);
    opciones_.totalMs = positivo(opciones_.totalMs, kTotalMsPorDefecto);
    iniciarCurl();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpCliente::~HttpCliente() = default;

HttpRespuesta HttpCliente::get(const QString& url, const Cabeceras& cabeceras) {
    // The null body pointer is what makes ejecutar send a GET; a POST with an empty body still
    // passes a pointer.
    return ejecutar(url, nullptr, {}, cabeceras);
}

HttpRespuesta HttpCliente::post(const QString& url, const QByteArray& cuerpo, const QByteArray& tipoContenido,
                                const Cabeceras& cabeceras) {
    return ejecutar(url, &cuerpo, tipoContenido, cabeceras);
}

HttpRespuesta HttpCliente::postTexto(const QString& url, const QString& cuerpo) {
    return post(url, cuerpo.toUtf8(), kTextoPlano);
}

HttpRespuesta HttpCliente::ejecutar(const QString& url, const QByteArray* cuerpo,
                                    const QByteArray& tipoContenido, const Cabeceras& cabeceras) {
    HttpRespuesta respuesta;

    // Only absolute http(s) addresses: a relative one must fail, never be guessed into a host name.
    // The address is taken as written; nothing in it is encoded.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> direccion(curl_url(), &curl_url_cleanup);
    const QByteArray urlBytes = url.toUtf8();
    // With no flags given, the parser neither assumes nor guesses a scheme, so an address without
    // one is refused.
    if (!direccion || curl_url_set(direccion.get(), CURLUPART_URL, urlBytes.constData(), 0) != CURLUE_OK) {
        respuesta.error = QStringLiteral("Dirección no válida: %1").arg(url);
        return respuesta;
    }
    char* esquema = nullptr;
    QByteArray esquemaTexto;
    if (curl_url_get(direccion.get(), CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK) {
        esquemaTexto = QByteArray(esquema).toLower();
        curl_free(esquema);
    }
    // The parser also accepts other schemes that libcurl supports, such as ftp, hence this second
    // check.
    if (esquemaTexto != "http" && esquemaTexto != "https") {
        respuesta.error = QStringLiteral("Dirección no válida: %1").arg(url);
        return respuesta;
    }

    if (!impl_->curl) impl_->curl = curl_easy_init();
    CURL* c = impl_->curl;
    if (!c) {
        respuesta.error = QStringLiteral("No se pudo iniciar el cliente HTTP");
        return respuesta;
    }
    curl_easy_reset(c);  // keeps the open connection for the next request of this client

    // libcurl and the certificate callback receive only pointers to these locals, so they must
    // live at least until curl_easy_perform returns.
    Recepcion recepcion;
    char bufferError[CURL_ERROR_SIZE] = {};
    const QByteArray caBundle = opciones_.caBundle ? opciones_.caBundle->toLocal8Bit() : QByteArray();

    curl_easy_setopt(c, CURLOPT_CURLU, direccion.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opciones_.conexionMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(opciones_.totalMs));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // no proxy from the environment
    // A redirect comes back as a reply with its own 3xx status, for which esExito() is false.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, bufferError);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &alRecibirCuerpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &recepcion);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &alRecibirCabecera);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &recepcion);
    if (!caBundle.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &agregarCertificados);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &caBundle);
    }

    curl_slist* lista = nullptr;
    lista = curl_slist_append(lista, "Expect:");  // no "100-continue" round trip for large bodies
    if (cuerpo) {
        lista = curl_slist_append(lista, QByteArray("Content-Type: " + tipoContenido).constData());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so the caller's array must stay unchanged during the
        // transfer. The explicit size lets the body contain zero bytes, where libcurl would
        // otherwise stop counting.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    for (const auto& [nombre, valor] : cabeceras) {
        lista = curl_slist_append(lista, QByteArray(nombre + ": " + valor).constData());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista);

    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(lista);
    // The handle outlives this call, but the header list is already freed and the address ends
    // with the function, so both pointers are taken out of it.
    curl_easy_setopt(c, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);

    if (rc != CURLE_OK) {
        // libcurl itself would only report a write error here. `cortada` stays false, because this
        // side ended the exchange.
        if (recepcion.demasiadoGrande) {
            respuesta.error = QStringLiteral("Respuesta demasiado grande de %1").arg(url);
        } else {
            // The buffer starts zeroed, so a first byte other than 0 means libcurl left a detailed
            // message; otherwise the general text of the code is used.
            const QString detalle = bufferError[0] ? QString::fromUtf8(bufferError)
                                                   : QString::fromUtf8(curl_easy_strerror(rc));
            respuesta.error = QStringLiteral("%1: %2").arg(url, detalle);
            respuesta.cortada = cortadaPorElServidor(rc);
        }
        return respuesta;
    }
    // Must be a long, the type libcurl writes through this pointer.
    long estado = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
    // Every status counts as a reply, 404 and 500 included: `error` stays empty and respondio() is
    // true.
    respuesta.estado = static_cast<int32_t>(estado);
    respuesta.cuerpo = QString::fromUtf8(recepcion.cuerpo);
    respuesta.cabeceras = std::move(recepcion.cabeceras);
    return respuesta;
}
