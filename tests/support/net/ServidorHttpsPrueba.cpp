/*
 * Runs a scripted HTTPS server on its own thread, plus a holder for a bound port that refuses
 * connections. GET and POST requests meet in one handler, which records them and then either holds
 * them or runs the current reply function. Test thread and server threads share the recorded
 * requests, the reply function and the silence flag under one mutex.
 */
#include "ServidorHttpsPrueba.h"

#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

std::string ServidorHttpsPrueba::Peticion::cabecera(const std::string& nombre) const {
    // A header that was not sent and one sent empty both give an empty string.
    const auto it = cabeceras.find(nombre);
    return it == cabeceras.end() ? std::string() : it->second;
}

ServidorHttpsPrueba::ServidorHttpsPrueba(const CertificadosPrueba& certificados)
    : servidor_(QFile::encodeName(certificados.certificado).constData(),
                QFile::encodeName(certificados.clave).constData()) {
    if (!servidor_.is_valid()) throw std::runtime_error("servidor https de prueba: certificado no válido");
    manejador_ = [](const httplib::Request&, httplib::Response& res) { res.status = 404; };
    const auto atender = [this](const httplib::Request& req, httplib::Response& res) { this->atender(req, res); };
    servidor_.Get(".*", atender);
    servidor_.Post(".*", atender);
    puerto_ = servidor_.bind_to_any_port("127.0.0.1");
    if (puerto_ <= 0) throw std::runtime_error("servidor https de prueba: no hay puerto");
    hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
    // Accepting starts on the thread; wait until it does so the first request is not lost.
    while (!servidor_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServidorHttpsPrueba::~ServidorHttpsPrueba() {
    {
        // The flag changes under the mutex so that a held request cannot miss the wake-up between
        // checking it and going to sleep. Without it, stopping would wait out the 30 seconds of
        // that request.
        std::lock_guard lock(mutex_);
        terminando_ = true;
    }
    despertar_.notify_all();
    servidor_.stop();
    if (hilo_.joinable()) hilo_.join();
}

QString ServidorHttpsPrueba::direccion(const QString& ruta) const {
    // The path is appended after the port is filled in, so percent escapes in it stay untouched;
    // it needs no leading slash.
    return QStringLiteral("https://127.0.0.1:%1/").arg(puerto_) + ruta;
}

void ServidorHttpsPrueba::responder(int estado, std::string cuerpo, std::string tipo) {
    alPedir([estado, cuerpo = std::move(cuerpo), tipo = std::move(tipo)](const httplib::Request&,
                                                                         httplib::Response& res) {
        res.status = estado;
        res.set_content(cuerpo, tipo.c_str());
    });
}

void ServidorHttpsPrueba::alPedir(Manejador manejador) {
    std::lock_guard lock(mutex_);
    manejador_ = std::move(manejador);
    // Ends the silence for later requests only: those already held wait for the destructor or
    // their time limit.
    callado_ = false;
}

void ServidorHttpsPrueba::callar() {
    std::lock_guard lock(mutex_);
    callado_ = true;
}

std::vector<ServidorHttpsPrueba::Peticion> ServidorHttpsPrueba::peticiones() const {
    std::lock_guard lock(mutex_);
    return peticiones_;
}

void ServidorHttpsPrueba::atender(const httplib::Request& req, httplib::Response& res) {
    Manejador manejador;
    {
        std::unique_lock lock(mutex_);
        // Recorded before any reply, so a client that has its answer finds its request in
        // peticiones().
        peticiones_.push_back({req.method, req.path, req.headers, req.body});
        if (callado_) {
            // Bounded, so a forgotten client can never hold the test forever.
            despertar_.wait_for(lock, std::chrono::seconds(30), [this] { return terminando_; });
            res.status = 503;
            return;
        }
        // Copied so that it runs without the lock: a reply function may call peticiones() or
        // alPedir() without deadlock.
        manejador = manejador_;
    }
    manejador(req, res);
}

PuertoCerrado::PuertoCerrado() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) throw std::runtime_error("puerto cerrado: sin socket");
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname then reads back into dir.
    dir.sin_port = 0;
    socklen_t largo = sizeof dir;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) {
        ::close(socket_);
        throw std::runtime_error("puerto cerrado: sin puerto");
    }
    puerto_ = ntohs(dir.sin_port);
}

PuertoCerrado::~PuertoCerrado() { ::close(socket_); }
