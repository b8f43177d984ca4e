#pragma once

#include "ServidorAsistenciaPrueba.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// The server's traffic as letters, one per request in arrival order: H handshake, E, F and R
// the uploads of employees, fingerprints and records (told apart by what they carry), P the
// command poll, D a command reply, ? anything else. "HEFRPH" reads at a glance.
namespace TraficoPrueba {

inline bool esSubida(const PeticionRecibida& p) {
    return p.metodo == QLatin1String("POST") && p.ruta == QLatin1String("/iclock/cdata");
}

inline QChar letra(const PeticionRecibida& p) {
    if (p.ruta == QLatin1String("/iclock/getrequest")) return u'P';
    if (p.ruta == QLatin1String("/iclock/devicecmd")) return u'D';
    if (p.ruta != QLatin1String("/iclock/cdata")) return u'?';
    if (p.metodo == QLatin1String("GET")) return u'H';
    if (p.parametro(QStringLiteral("table")) == QLatin1String("ATTLOG")) return u'R';
    if (p.texto().startsWith(QLatin1String("USER "))) return u'E';
    if (p.texto().startsWith(QLatin1String("FP "))) return u'F';
    return u'?';
}

inline QString letras(const std::vector<PeticionRecibida>& peticiones) {
    QString r;
    for (const auto& p : peticiones) r.append(letra(p));
    return r;
}

// The ways one kind of upload fails for a client that gives up after `limite`.
struct FallaSubida {
    const char* caso;
    RespuestaGuion respuesta;
};
inline std::vector<FallaSubida> fallasSubida(std::chrono::milliseconds limite) {
    RespuestaGuion muda = RespuestaGuion::cortada().conDemora(limite * 8);
    return {
        {"cerrada", RespuestaGuion::cortada()},
        {"muda pasado el límite", muda},
        {"respondida tarde", RespuestaGuion::ok().conDemora(limite * 4)},
    };
}

// One upload section that the server never takes, and the name of its row in FilasPendientes.
struct SeccionQueFalla {
    const char* seccion;
    QChar letra;
    const char* fila;
};
inline std::vector<SeccionQueFalla> seccionesQueFallan() {
    return {{"empleados", u'E', "empleado"}, {"huellas", u'F', "huella"}, {"registros", u'R', "registro"}};
}

// From now on the server answers `respuesta` to every upload of the section of that letter and
// nothing else by rule; the requests so far are forgotten.
inline void fallarSoloSeccion(ServidorAsistenciaPrueba& servidor, QChar seccion,
                              const RespuestaGuion& respuesta) {
    servidor.olvidarReglas();
    servidor.responderSi([seccion](const PeticionRecibida& p) { return esSubida(p) && letra(p) == seccion; },
                         respuesta);
    servidor.olvidarPeticiones();
}

// A round in which every row starts pending and in the range of the stamps, and the server
// never takes the uploads of section `seccion` while it answers everything else: the
// handshake; the send by stamp, where a handshake right after the failed upload finds the
// server there; the pending send, with only that section's rows still pending; one poll; the
// closing handshake.
inline QString rondaConSeccionQueFalla(QChar seccion) {
    QString r = QStringLiteral("H");
    for (const QChar s : {u'E', u'F', u'R'}) {
        r += s;
        if (s == seccion) r += u'H';
    }
    return r + seccion + QStringLiteral("HPH");
}

// From now on each upload is answered `respuesta` with probability `fraccion`, drawn from a
// generator seeded with `semilla`: a client that sends the same uploads meets the same failures
// on every run and every machine.
inline void fallarSubidasAlAzar(ServidorAsistenciaPrueba& servidor, double fraccion, uint32_t semilla,
                                const RespuestaGuion& respuesta) {
    const auto umbral = static_cast<uint64_t>(fraccion * 4294967296.0);
    servidor.responderCon([generador = std::mt19937(semilla), umbral,
                           respuesta](const PeticionRecibida& p) mutable -> std::optional<RespuestaGuion> {
        if (!esSubida(p) || generador() >= umbral) return std::nullopt;
        return respuesta;
    });
}

// From now on every upload whose body is longer than `bytes` bytes is answered `respuesta`: a
// server or a proxy before it that refuses large bodies.
inline void fallarSubidasMayoresQue(ServidorAsistenciaPrueba& servidor, qsizetype bytes,
                                    const RespuestaGuion& respuesta) {
    servidor.responderSi(
        [bytes](const PeticionRecibida& p) { return esSubida(p) && p.cuerpo.size() > bytes; }, respuesta);
}

// How many bodies of fewer than `limite` characters the lines fill, one after another, as a
// list send fills them.
inline int cuerposEnteros(const QStringList& lineas, qsizetype limite) {
    int cuerpos = lineas.isEmpty() ? 0 : 1;
    qsizetype largo = 0;
    for (const QString& linea : lineas) {
        const qsizetype texto = linea.size() + 1;
        if (largo > 0 && largo + texto >= limite) {
            ++cuerpos;
            largo = 0;
        }
        largo += texto;
    }
    return cuerpos;
}

}  // namespace TraficoPrueba
