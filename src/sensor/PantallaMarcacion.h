#pragma once

#include <QByteArray>
#include <QString>

// What the reader front end calls on the clocking screen. All three run on the capture
// thread, which takes no further finger until they return.
class PantallaMarcacion {
public:
    virtual ~PantallaMarcacion() = default;

    virtual void mostrarValidandoRegistro() = 0;
    virtual void huellaAVerificar(const QByteArray& plantilla, const QString& base64) = 0;
    virtual void verificarAdmin(const QByteArray& plantilla, const QString& base64) = 0;
};
