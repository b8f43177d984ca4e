#pragma once

#include "CertificadosPrueba.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTPS server on 127.0.0.1 with an ephemeral port, answering every GET and POST with the
// reply the test scripted, and keeping what it received.
class ServidorHttpsPrueba {
public:
    struct Peticion {
        std::string metodo;
        std::string ruta;
        httplib::Headers cabeceras;
        std::string cuerpo;
        std::string cabecera(const std::string& nombre) const;
    };
    using Manejador = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ServidorHttpsPrueba(const CertificadosPrueba& certificados);
    ~ServidorHttpsPrueba();
    ServidorHttpsPrueba(const ServidorHttpsPrueba&) = delete;
    ServidorHttpsPrueba& operator=(const ServidorHttpsPrueba&) = delete;

    int puerto() const { return puerto_; }
    // "https://127.0.0.1:<port>/" followed by the path.
    QString direccion(const QString& ruta) const;

    // Every later request gets this status and body.
    void responder(int estado, std::string cuerpo, std::string tipo = "application/json");
    // Every later request gets its reply from the function.
    void alPedir(Manejador manejador);
    // Every later request is held unanswered until the server is destroyed.
    void callar();

    std::vector<Peticion> peticiones() const;

private:
    void atender(const httplib::Request& req, httplib::Response& res);

    httplib::SSLServer servidor_;
    int puerto_ = -1;
    std::thread hilo_;
    mutable std::mutex mutex_;
    std::condition_variable despertar_;
    bool terminando_ = false;
    bool callado_ = false;
    Manejador manejador_;
    std::vector<Peticion> peticiones_;
};

// A port on 127.0.0.1 where nothing listens: it stays reserved while the object lives, so a
// connection attempt is refused at once.
class PuertoCerrado {
public:
    PuertoCerrado();
    ~PuertoCerrado();
    PuertoCerrado(const PuertoCerrado&) = delete;
    PuertoCerrado& operator=(const PuertoCerrado&) = delete;
    int puerto() const { return puerto_; }

private:
    int socket_ = -1;
    int puerto_ = -1;
};
