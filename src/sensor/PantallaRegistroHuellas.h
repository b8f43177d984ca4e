#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class HuellaDigital;

// What the reader front end calls on a screen that enrols fingerprints (the extra
// fingerprints screen and both new-employee screens). A screen registers itself with FS
// and clears its registration before it goes away.
class PantallaRegistroHuellas {
public:
    virtual ~PantallaRegistroHuellas() = default;

    // Called on the capture thread.
    virtual void setContextAlertaHuellasFaltantes(const QString& texto) = 0;
    virtual void cerrarAlertaActiva() = 0;
    virtual void setErrorIngresoHuella(bool error) = 0;
    // The fingerprints enrolled in this visit; FS gives them temporary cache ids.
    virtual QList<std::shared_ptr<HuellaDigital>> getHuellasIngresadas() = 0;

    // Called on the GUI thread.
    virtual void mostrarAlertaErrorRegistro() = 0;
    virtual void mostrarAlertaErrorHuellaExistente() = 0;
    virtual void mostrarHuella(const QString& base64, const QByteArray& plantilla, int32_t longitud) = 0;
};
