#pragma once

#include "InstalacionTemporal.h"
#include "bean/EmpleadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "persistence/PersistenceExecutor.h"

#include <QDateTime>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>

// One employee, one of its fingerprints and one of its records, all pending and all changed
// at `momento`, so that every upload road (the sends by stamp and the pending sends, one
// section per table) carries one row.
class FilasPendientes {
public:
    FilasPendientes(InstalacionTemporal& instalacion, int64_t momento, int32_t codigo = 6)
        : instalacion_(instalacion) {
        empleado = instalacion.insertarEmpleado(codigo, QStringLiteral("Eva"), QStringLiteral("Paz"));
        empleado->setPendiente(true);
        empleado->setOpstamp(momento);
        if (!PersistenceExecutor::ejecutar(QStringLiteral("update"), empleado).ok())
            throw std::runtime_error("no se pudo guardar el empleado");
        huella = instalacion.insertarHuella(empleado, 0, QByteArray("abc"), true);
        huella->setOpstamp(momento);
        if (!PersistenceExecutor::ejecutar(QStringLiteral("update"), huella).ok())
            throw std::runtime_error("no se pudo guardar la huella");
        registro = instalacion.insertarRegistro(empleado, QDateTime::fromSecsSinceEpoch(momento), momento);
    }

    static QStringList todas() {
        return {QStringLiteral("empleado"), QStringLiteral("huella"), QStringLiteral("registro")};
    }

    // The rows still pending, named as in todas().
    QStringList pendientes() const {
        QStringList r;
        const auto e = EmpleadoDAO().obtenerEmpleado(*empleado->getIdEmpleado());
        if (!e || e->isPendiente()) r.append(QStringLiteral("empleado"));
        const auto h = HuellaDigitalDAO().obtenerHuellaDigital(*huella->getIdHuellaDigital());
        if (!h || h->isPendiente()) r.append(QStringLiteral("huella"));
        const auto g = RegistroAsistenciaLocalDAO().obtenerRegistroAsistenciaLocal(
            *registro->getIdRegistroAsistenciaLocal());
        if (!g || g->isPendiente()) r.append(QStringLiteral("registro"));
        return r;
    }

    // All three pending again (outside the write executor).
    void marcarPendientes() {
        instalacion_.ejecutarSql("UPDATE empleado SET pendiente = 1");
        instalacion_.ejecutarSql("UPDATE huella_digital SET pendiente = 1");
        instalacion_.ejecutarSql("UPDATE registro_asistencia_local SET pendiente = 1");
    }

    std::shared_ptr<Empleado> empleado;
    std::shared_ptr<HuellaDigital> huella;
    std::shared_ptr<RegistroAsistenciaLocal> registro;

private:
    InstalacionTemporal& instalacion_;
};
