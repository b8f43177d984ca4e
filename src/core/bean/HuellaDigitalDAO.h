#pragma once

#include <QHash>
#include <QList>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bean/Empleado.h"
#include "bean/HuellaDigital.h"

// Reads of fingerprints; each row comes with its employee. Every call borrows its own
// session, so the object may be shared between threads.
class HuellaDigitalDAO {
public:
    HuellaDigitalDAO() = default;
    virtual ~HuellaDigitalDAO() = default;

    // -1 when the database fails.
    virtual int32_t obtenerCantidadHuellas();
    // Nothing when absent or when the database fails.
    virtual std::shared_ptr<HuellaDigital> obtenerHuellaDigital(int64_t id);
    // Nothing on any failure, also for a null employee or one without id.
    virtual std::optional<QList<std::shared_ptr<HuellaDigital>>> obtenerHuellasDeEmpleado(
        const std::shared_ptr<Empleado>& empleado);
    // An empty list when the database fails.
    virtual QList<std::shared_ptr<HuellaDigital>> obtenerHuellasPendientes();
    // Both bounds included; nothing on any failure.
    virtual std::optional<QList<std::shared_ptr<HuellaDigital>>> obtenerHuellasPorOpStamp(int64_t desde,
                                                                                          int64_t hasta);
    // An empty list when the database fails.
    virtual QList<std::shared_ptr<HuellaDigital>> obtenerListaHuellasDigitales();
    // The same list, but nothing when the database fails: for a reader that must not take a
    // failed read for an empty table.
    virtual std::optional<QList<std::shared_ptr<HuellaDigital>>> obtenerTodasLasHuellas();
    // The id and template of every fingerprint with an id above `desde`, in id order, without
    // employees: what a template cache takes in. Nothing on any failure.
    using Plantillas = std::vector<std::pair<int64_t, QByteArray>>;
    virtual std::optional<Plantillas> obtenerPlantillasDesde(int64_t desde);
    // Employee id -> number of fingerprints, one grouped query; employees without
    // fingerprints have no entry. An empty map when the database fails.
    virtual QHash<int64_t, int64_t> obtenerMapIdEmpleadoCantHuellas();
    // The highest fingerprint id, 1 for an empty table; a failure throws DatabaseError.
    virtual int64_t obtenerMaxId();
    // The highest id ever given to a fingerprint, 0 before the first: ids are never given
    // again, so every fingerprint stored later has a higher one. A failure throws DatabaseError.
    virtual int64_t obtenerUltimoIdDado();
};
