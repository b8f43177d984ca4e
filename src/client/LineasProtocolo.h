#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "bean/Empleado.h"
#include "bean/HuellaDigital.h"
#include "bean/RegistroAsistenciaLocal.h"

// The text lines of the uploads on iclock/cdata, without line end. Values are written as
// stored, except that each tab, CR or LF in a text becomes one blank; an absent text prints
// as null. A row that cannot make a line (no employee, no date) throws std::invalid_argument.
class LineasProtocolo {
public:
    // "USER PIN=…\tNombre=…\tApellido=…\tPri=…\tPasswd=…\tUsePasswd=…\tRut=…\tIsRut=…\tDesk=1\tNew=…".
    // An absent password first becomes "" on the employee itself.
    static QString empleado(Empleado& e);
    // "FP PIN=…\tFID=…\tSize=…\tValid=1\tTMP=…".
    static QString huella(const HuellaDigital& h);
    // code, date-time "yyyy-MM-dd HH:mm:ss" (local time), the record's type, 1; tab-separated.
    static QString registro(const RegistroAsistenciaLocal& r);
    static QString eliminarEmpleado(const Empleado& e);  // "DEL_USER PIN=…\tDesk=1"
    static QString eliminarHuellas(const Empleado& e);   // "DEL_FP PIN=…\tDesk=1"

    // The lines of a server reply (handshake, command poll): split at "\n", and a line's
    // trailing "\r" is part of its line end, not of its text. Empty lines are kept.
    static QStringList lineasRespuesta(const QString& cuerpo);

    static constexpr const char* kFormatoFechaHora = "yyyy-MM-dd HH:mm:ss";
};
