#include <gtest/gtest.h>

#include <QSettings>
#include <functional>

#include "InstalacionTemporal.h"
#include "bean/AdmsDAO.h"
#include "bean/EmpleadoDAO.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "bean/FichajeDuplicadoDAO.h"
#include "bean/HuellaDigitalDAO.h"
#include "bean/RegistroAsistenciaLocalDAO.h"
#include "bean/SystemDataDAO.h"
#include "util/BaseDatosUtil.h"
#include "util/DatabaseError.h"

// Every query once more on a database that cannot be read: it returns its failure value or
// lets the failure reach the caller, as fixed per query.
namespace {

class FallosDeLecturaTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        empleado = inst.insertarEmpleado(1);
        if (GetParam()) {
            // The key no longer fits: the factory cannot be built. A raw key fails each of
            // the many tries below without the key derivation of a key phrase.
            QSettings(inst.rutaAjustes(), QSettings::IniFormat)
                .setValue(QStringLiteral("database/key"), QStringLiteral("x'%1'").arg(QString(64, u'7')));
            BaseDatosUtil::reiniciar();
        } else {
            // The factory opens, but the tables the queries need are gone.
            inst.ejecutarSql("PRAGMA foreign_keys=OFF");
            for (const char* t : {"DROP TABLE huella_digital", "DROP TABLE registro_asistencia_local",
                                  "DROP TABLE empleado", "DROP TABLE adms", "DROP TABLE fichaje_duplicado",
                                  "DROP TABLE estado_automatico_registro", "ALTER TABLE system_data ADD COLUMN x"}) {
                inst.ejecutarSql(t);
            }
            inst.ejecutarSql("ALTER TABLE pais RENAME TO pais_viejo");
        }
    }

    InstalacionTemporal inst;
    std::shared_ptr<Empleado> empleado;
};

TEST_P(FallosDeLecturaTest, CadaConsultaSegunSuClase) {
    EmpleadoDAO e;
    HuellaDigitalDAO h;
    RegistroAsistenciaLocalDAO r;
    SystemDataDAO s;
    AdmsDAO a;
    FichajeDuplicadoDAO f;
    EstadoAutomaticoRegistroDAO x;
    const QDateTime t = QDateTime::currentDateTime();

    // Counts: -1.
    EXPECT_EQ(e.obtenerCantidadAdmins(), -1);
    EXPECT_EQ(e.obtenerCantidadEmpleados(), -1);
    EXPECT_EQ(h.obtenerCantidadHuellas(), -1);
    EXPECT_EQ(r.obtenerCantidadRegistros(), -1);
    EXPECT_EQ(x.obtenerCantidadEstadosNoNulos(), -1);
    // Single objects and lists: nothing (not a fresh employee, not an empty list).
    EXPECT_EQ(e.obtenerEmpleado(1), nullptr);
    EXPECT_EQ(e.obtenerEmpleadoPorCodigo(1), nullptr);
    EXPECT_EQ(e.obtenerEmpleadoPorIdHuella(1), nullptr);
    EXPECT_EQ(e.obtenerEmpleadoPorRut(QStringLiteral("1")), nullptr);
    EXPECT_FALSE(e.obtenerEmpleadosPendientes());
    EXPECT_FALSE(e.obtenerEmpleadosPorOpStamp(0, 1));
    EXPECT_EQ(h.obtenerHuellaDigital(1), nullptr);
    EXPECT_FALSE(h.obtenerHuellasDeEmpleado(empleado));
    EXPECT_FALSE(h.obtenerHuellasPorOpStamp(0, 1));
    EXPECT_FALSE(h.obtenerTodasLasHuellas());
    EXPECT_FALSE(r.obtenerRegistrosPendientes());
    EXPECT_FALSE(r.obtenerRegistrosPorStamp(0, 1));
    EXPECT_FALSE(s.obtenerListaSystemData());
    EXPECT_EQ(a.obtenerAdms(1), nullptr);
    EXPECT_FALSE(a.obtenerListaAdms());
    EXPECT_EQ(f.obtenerFichajeDuplicado(1), nullptr);
    EXPECT_FALSE(f.obtenerListaFichajeDuplicado());
    EXPECT_EQ(x.obtenerEstadoAutomaticoRegistro(1), nullptr);
    // The settings finder prints what happened and returns nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.obtenerSystemData(), nullptr);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    // Empty results stand for a failure here.
    EXPECT_TRUE(h.obtenerHuellasPendientes().isEmpty());
    EXPECT_TRUE(h.obtenerListaHuellasDigitales().isEmpty());
    EXPECT_TRUE(h.obtenerMapIdEmpleadoCantHuellas().isEmpty());
    // The rest let the failure through.
    const std::pair<const char*, std::function<void()>> pasan[] = {
        {"obtenerListaEmpleados", [&] { e.obtenerListaEmpleados(); }},
        {"SystemDataDAO::obtenerListaEmpleados", [&] { s.obtenerListaEmpleados(); }},
        {"obtenerMaxId", [&] { h.obtenerMaxId(); }},
        {"obtenerListaRegistrosAsistenciaLocal", [&] { r.obtenerListaRegistrosAsistenciaLocal(); }},
        {"obtenerListaRegistrosAsistenciaLocal(rango)", [&] { r.obtenerListaRegistrosAsistenciaLocal(t, t); }},
        {"obtenerListaRegistrosAsistenciaLocalPorEmpleado",
         [&] { r.obtenerListaRegistrosAsistenciaLocalPorEmpleado(empleado); }},
        {"obtenerRegistroAsistenciaLocal", [&] { r.obtenerRegistroAsistenciaLocal(1); }},
        {"obtenerUltimoRegistroAsistenciaLocal", [&] { r.obtenerUltimoRegistroAsistenciaLocal(empleado); }},
        {"obtenerListaEstadoAutomaticoRegistro", [&] { x.obtenerListaEstadoAutomaticoRegistro(); }},
        {"obtenerListaEstadoAutomaticoRegistroPorDia", [&] { x.obtenerListaEstadoAutomaticoRegistroPorDia(1); }},
        {"obtenerListaEstadoAutomaticoRegistroPorTipo", [&] { x.obtenerListaEstadoAutomaticoRegistroPorTipo(0); }},
    };
    for (const auto& [nombre, llamada] : pasan) EXPECT_THROW(llamada(), DatabaseError) << nombre;
}

INSTANTIATE_TEST_SUITE_P(ClaveEquivocadaOTablasQueFaltan, FallosDeLecturaTest, ::testing::Bool());

}  // namespace
