#pragma once

#include "InstalacionTemporal.h"
#include "LineasProtocolo.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// Thousands of pending rows of one upload section, written with one statement, and the lines
// of the rows of that section still pending as the uploads write them. The rows lie outside
// every stamp range (no operation stamp, records stamped at 100), so only the pending send
// carries them.
namespace MilesDeFilas {

enum class Seccion { Empleados, Huellas, Registros };

// The owner of the fingerprints and records, shared by both sections: no two employees share a code.
inline std::shared_ptr<Empleado> duenoDeFilas(InstalacionTemporal& instalacion) {
    auto e = EmpleadoDAO().obtenerEmpleadoPorCodigo(2001);
    if (e && e->getIdEmpleado()) return e;
    return instalacion.insertarEmpleado(2001);
}

inline void insertar(InstalacionTemporal& instalacion, Seccion seccion, int cantidad) {
    const QString numeros =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(cantidad);
    QString sql;
    switch (seccion) {
        case Seccion::Empleados:
            sql = numeros +
                  "INSERT INTO empleado (rut, codigo, clave_registro, nombres, apellidos, pendiente, nuevo) "
                  "SELECT CAST(3000 + i AS TEXT), 3000 + i, '', 'Nombre ' || i, 'Apellido', 1, 1 FROM n";
            break;
        case Seccion::Huellas: {
            // Templates of 150 bytes: 200 characters of Base64.
            const auto dueno = duenoDeFilas(instalacion);
            sql = numeros +
                  "INSERT INTO huella_digital (id_empleado, numero, size, templateStr, pendiente) SELECT " +
                  QString::number(*dueno->getIdEmpleado()) + ", i, 150, printf('%0200d', i), 1 FROM n";
            break;
        }
        case Seccion::Registros: {
            // One a minute from 4 March 2024, 00:00 local time.
            const auto dueno = duenoDeFilas(instalacion);
            const qint64 inicio = QDateTime(QDate(2024, 3, 4), QTime(0, 0)).toMSecsSinceEpoch();
            sql = numeros + QStringLiteral(
                                "INSERT INTO registro_asistencia_local (id_empleado, fecha_hora, stamp, "
                                "pendiente, tipo) SELECT %1, %2 + i * 60000, 100, 1, 0 FROM n")
                                .arg(*dueno->getIdEmpleado())
                                .arg(inicio);
            break;
        }
    }
    instalacion.ejecutarSql(sql.toUtf8().constData());
}

// In the order the pending send reads them.
inline QStringList lineasPendientes(Seccion seccion) {
    QStringList r;
    switch (seccion) {
        case Seccion::Empleados: {
            const auto filas = EmpleadoDAO().obtenerEmpleadosPendientes();
            if (!filas) throw std::runtime_error("no se leyeron los empleados pendientes");
            for (const auto& e : *filas) r.append(LineasProtocolo::empleado(*e));
            break;
        }
        case Seccion::Huellas:
            for (const auto& h : HuellaDigitalDAO().obtenerHuellasPendientes())
                r.append(LineasProtocolo::huella(*h));
            break;
        case Seccion::Registros: {
            const auto filas = RegistroAsistenciaLocalDAO().obtenerRegistrosPendientes();
            if (!filas) throw std::runtime_error("no se leyeron los registros pendientes");
            for (const auto& g : *filas) r.append(LineasProtocolo::registro(*g));
            break;
        }
    }
    return r;
}

// Whether an upload body carries that line as one of its lines.
inline bool llevaLinea(const QString& cuerpo, const QString& linea) {
    return (u'\n' + cuerpo).contains(u'\n' + linea + u'\n');
}

}  // namespace MilesDeFilas
