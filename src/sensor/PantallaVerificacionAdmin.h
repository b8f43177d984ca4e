#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// What the reader front end calls on the start-up connection screen while it waits for
// an administrator: kind 1 for the server settings, 2 for the offline start. Runs on the
// capture thread.
class PantallaVerificacionAdmin {
public:
    virtual ~PantallaVerificacionAdmin() = default;

    virtual void verificarAdmin(const QByteArray& plantilla, const QString& base64, int32_t tipo) = 0;
};
