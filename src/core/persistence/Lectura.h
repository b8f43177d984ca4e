#pragma once

#include <QList>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "bean/Empleado.h"
#include "util/BaseDatosUtil.h"
#include "util/DatabaseError.h"
#include "util/SessionFactory.h"

// The common steps of every read: borrow a session, begin a transaction that is never
// committed, run the query, and close the session on every path. The three failure kinds
// of the data-access classes are the three entries below.
namespace lectura {

// Lets every failure through.
template <class F>
auto leer(F&& consulta) {
    Session sesion = BaseDatosUtil::getSessionFactory()->openSession();
    sesion.begin();
    return consulta(sesion);
}

// Any failure yields `fallo`.
template <class R, class F>
R conCualquierFallo(R fallo, F&& consulta) {
    try {
        return leer(std::forward<F>(consulta));
    } catch (...) {
        return fallo;
    }
}

// A database failure yields `fallo`; anything else passes on.
template <class R, class F>
R conFalloDeBaseDatos(R fallo, F&& consulta) {
    try {
        return leer(std::forward<F>(consulta));
    } catch (const DatabaseError&) {
        return fallo;
    }
}

// A row count, narrowed to 32 bits as the callers expect.
inline int32_t contar(Session& sesion, const char* sql) {
    Statement s = sesion.prepare(sql);
    if (!s.step()) throw DatabaseError(QStringLiteral("La cuenta no devolvió ninguna fila"));
    return static_cast<int32_t>(s.int64(0));
}

// The id a query by employee compares with. An employee that was never stored cannot be
// asked about.
inline int64_t idDe(const std::shared_ptr<Empleado>& empleado) {
    if (!empleado) throw std::invalid_argument("Consulta por un empleado nulo");
    const auto id = empleado->getIdEmpleado();
    if (!id) throw std::invalid_argument("Consulta por un empleado que no está guardado");
    return *id;
}

// Every row of the statement through `leerFila`.
template <class T, class L>
QList<std::shared_ptr<T>> filas(Statement& s, L&& leerFila) {
    QList<std::shared_ptr<T>> lista;
    while (s.step()) lista.append(leerFila(s));
    return lista;
}

}  // namespace lectura
