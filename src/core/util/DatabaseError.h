#pragma once

#include <QString>
#include <stdexcept>

// A failure of the local database: it cannot be opened, a statement is refused, a row to
// update or delete is not there. Caller errors (a null entity, ...) are other exceptions.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& mensaje, int codigoMotor = 0)
        : std::runtime_error(mensaje.toStdString()), m_codigoMotor(codigoMotor) {}

    // The engine's result code, 0 when the failure did not come from the engine.
    int codigoMotor() const { return m_codigoMotor; }

private:
    int m_codigoMotor;
};
