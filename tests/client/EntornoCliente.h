#pragma once

// What the protocol-client tests share: a scripted server, a fresh installation that points at
// it, and the session's server clock at a known time.

#include "InstalacionTemporal.h"
#include "LibroComandos.h"
#include "ServidorAsistenciaPrueba.h"
#include "bean/AdmsDAO.h"
#include "persistence/PersistenceExecutor.h"
#include "util/VariablesSesion.h"

#include <QDateTime>
#include <memory>

struct EntornoCliente {
    // 17 December 2026 10:00:00 local time: the NOW of every request.
    static QDateTime reloj() { return QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0)); }
    static int64_t ahora() { return reloj().toMSecsSinceEpoch() / 1000; }
    static QString ahoraTexto() { return QString::number(ahora()); }

    static OpcionesInstalacion opciones(const ServidorAsistenciaPrueba& s, QList<QPair<QString, QString>> ajustes) {
        OpcionesInstalacion o = InstalacionTemporal::opcionesPorDefecto();
        o.servidor = s.direccion();
        o.puerto = s.puerto();
        o.ajustes = std::move(ajustes);
        return o;
    }

    explicit EntornoCliente(QList<QPair<QString, QString>> ajustes = {})
        : instalacion(opciones(servidor, std::move(ajustes))) {
        VariablesSesion* s = &VariablesSesion::getInstance();
        s->setOffline(false);
        s->setFechaHoraServidor(reloj());
        s->setFechaHoraReloj(reloj());
        s->setSyncronizando(false);
        s->setUsaMayus(true);
        servidor.responderPorDefecto(RespuestaGuion::ok());
        // What an earlier test's server left unanswered is no business of this one's.
        LibroComandos::delProceso()->olvidar();
    }

    // The base the client builds from the stored address.
    QString base() const { return servidor.base(); }

    ServidorAsistenciaPrueba servidor;
    InstalacionTemporal instalacion;
};
