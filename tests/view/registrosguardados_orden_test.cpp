// The "Fecha" order of the saved-records table against the rule it keeps: both rows' texts
// read back as dates for each comparison (DateComparator, reversed). This program runs in a
// zone with daylight saving time and once more in UTC.
#include "FiltroFechasPorTextos.h"
#include "bean/Empleado.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "registrosasistencia/RegistrosGuardadosModelo.h"
#include "util/Reloj.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using M = RegistrosGuardadosModelo;

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toLocalTime();
}

struct Caso {
    int32_t codigo;  // names the row in the results
    std::optional<QDateTime> fecha;
};

// "Now" is 12-03-2024 12:00:00.250: a row without a date counts as that moment when it is
// compared on the right side.
const QDateTime kAhora = local(2024, 3, 12, 12, 0, 0, 250);

const Caso kCasos[] = {
    {1, local(2024, 3, 12, 10, 0, 0, 0)},
    {2, local(2024, 3, 12, 10, 0, 0, 999)},  // the second of 1: equal
    {3, local(2024, 3, 12, 10, 0, 1, 0)},
    {4, local(2024, 3, 12, 0, 0, 0, 0)},  // midnight
    {5, local(2024, 3, 11, 23, 59, 59, 999)},
    {6, local(2023, 12, 31, 23, 59, 59, 500)},  // year boundary
    {7, local(2024, 1, 1, 0, 0, 0, 0)},
    {8, local(2024, 1, 1, 0, 0, 0, 1)},  // the second of 7: equal
    {9, std::nullopt},
    {10, local(2024, 3, 13, 8, 0)},         // after now
    {11, local(2024, 3, 12, 12, 0, 0, 0)},  // now's second, before now itself
    {12, local(2024, 1, 5, 10, 0)},         // the day comes first in the text: text order is not date order
    {13, local(2024, 2, 4, 9, 0)},
    // In Santiago 23:30 before the clocks go back and 23:10 after: the texts name 23:30 as later.
    {14, utc(2024, 4, 7, 2, 30)},
    {15, utc(2024, 4, 7, 3, 10)},
    {16, local(1999, 12, 31, 23, 59, 59)},
    {17, local(2000, 1, 1, 0, 0, 0)},
    {18, local(999, 6, 1, 12, 0)},   // year written with a leading zero
    {19, local(10000, 1, 1, 0, 0)},  // five-digit year
    {20, std::nullopt},
    {21, QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59))},  // a text that cannot be read back
    {22, local(2024, 3, 12, 12, 0, 1)},                     // just after now
};

M::Lista registros(const QList<int32_t>& codigos) {
    M::Lista lista;
    for (int32_t codigo : codigos) {
        for (const Caso& c : kCasos) {
            if (c.codigo != codigo) continue;
            auto e = std::make_shared<Empleado>();
            e->setCodigo(c.codigo);
            auto r = std::make_shared<RegistroAsistenciaLocal>();
            r->setEmpleado(e);
            r->setFechaHora(c.fecha);
            r->setTipo(0);
            lista.append(r);
        }
    }
    return lista;
}

QList<int32_t> todos() {
    QList<int32_t> codigos;
    for (const Caso& c : kCasos) codigos.append(c.codigo);
    return codigos;
}

// The codes in the order the view shows them.
QList<int32_t> codigos(const QSortFilterProxyModel& vista) {
    QList<int32_t> r;
    for (int f = 0; f < vista.rowCount(); ++f) r.append(vista.index(f, M::Codigo).data().toInt());
    return r;
}

class OrdenFechas : public ::testing::Test {
protected:
    void SetUp() override {
        Reloj::fijarFuente([] { return kAhora; });
    }
    void TearDown() override { Reloj::fijarFuente({}); }

    // Both views over the same rows, each sorted by the given columns in turn.
    std::pair<QList<int32_t>, QList<int32_t>> ordenar(const QList<int32_t>& filas,
                                                      const QList<std::pair<int, Qt::SortOrder>>& pasos) {
        M modelo;
        modelo.setRegistros(registros(filas));
        RegistrosGuardadosFiltro vista;
        FiltroFechasPorTextos antes;
        vista.setSourceModel(&modelo);
        antes.setSourceModel(&modelo);
        ::testing::internal::CaptureStderr();
        for (const auto& [columna, orden] : pasos) {
            vista.sort(columna, orden);
            antes.sort(columna, orden);
        }
        consola = ::testing::internal::GetCapturedStderr();
        return {codigos(vista), codigos(antes)};
    }

    std::string consola;
};

TEST_F(OrdenFechas, ElMismoOrdenQueLeerCadaTextoEnCadaComparacion) {
    QList<int32_t> alReves = todos();
    std::reverse(alReves.begin(), alReves.end());
    const struct {
        const char* nombre;
        QList<int32_t> filas;
        QList<std::pair<int, Qt::SortOrder>> pasos;
    } casos[] = {
        {"ascendente", todos(), {{M::Fecha, Qt::AscendingOrder}}},
        {"descendente", todos(), {{M::Fecha, Qt::DescendingOrder}}},
        {"al revés, ascendente", alReves, {{M::Fecha, Qt::AscendingOrder}}},
        {"al revés, descendente", alReves, {{M::Fecha, Qt::DescendingOrder}}},
        // Rows with equal keys keep the order of the sort before.
        {"tras ordenar por código",
         todos(),
         {{M::Codigo, Qt::DescendingOrder}, {M::Fecha, Qt::AscendingOrder}}},
        {"ida y vuelta", alReves, {{M::Fecha, Qt::AscendingOrder}, {M::Fecha, Qt::DescendingOrder}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const auto [ahora, antes] = ordenar(caso.filas, caso.pasos);
        EXPECT_EQ(ahora, antes);
        EXPECT_EQ(ahora.size(), caso.filas.size());
    }
    EXPECT_NE(consola.find("Unparseable date: \"\""), std::string::npos) << consola;
}

TEST_F(OrdenFechas, LoMasRecientePrimeroYLosDelMismoSegundoEnSuOrdenAnterior) {
    const QList<int32_t> filas{1, 2, 3, 4, 5, 6, 7, 8, 16, 17};
    EXPECT_EQ(ordenar(filas, {{M::Fecha, Qt::AscendingOrder}}).first,
              (QList<int32_t>{3, 1, 2, 4, 5, 7, 8, 6, 17, 16}));
    EXPECT_EQ(ordenar(filas, {{M::Fecha, Qt::DescendingOrder}}).first,
              (QList<int32_t>{16, 17, 6, 7, 8, 5, 4, 1, 2, 3}));
    EXPECT_EQ(ordenar({2, 1, 8, 7}, {{M::Fecha, Qt::AscendingOrder}}).first, (QList<int32_t>{2, 1, 8, 7}));

    // Around the clocks going back the texts, not the instants, give the order.
    const bool santiago = kCasos[13].fecha->offsetFromUtc() != kCasos[14].fecha->offsetFromUtc();
    const QList<int32_t> esperado = santiago ? QList<int32_t>{14, 15} : QList<int32_t>{15, 14};
    EXPECT_EQ(ordenar({15, 14}, {{M::Fecha, Qt::AscendingOrder}}).first, esperado);
}

}  // namespace
