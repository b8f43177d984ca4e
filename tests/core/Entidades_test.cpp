/*
 * Checks the entity classes on their own, without a database: default values, the assembled full
 * name, and the texts that the property methods give for types, days and periods. Objects are
 * built in memory, set through their setters or constructor, and read back. Fields are optional,
 * so many cases pin down what an unset value turns into.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "bean/Empleado.h"
#include "bean/EstadoAutomaticoRegistro.h"
#include "bean/RegistroAsistenciaLocal.h"

namespace {

TEST(Empleado, NombreCompletoRellenaLasPartesQueFaltan) {
    Empleado e;
    // Reading the full name of an empty employee gives the single separating space and also sets
    // both missing parts to empty strings. The four checks below depend on this call having come
    // first.
    EXPECT_EQ(e.getNombreCompleto(), QStringLiteral(" "));
    ASSERT_TRUE(e.getNombres().has_value());
    ASSERT_TRUE(e.getApellidos().has_value());
    EXPECT_TRUE(e.getNombres()->isEmpty());
    EXPECT_TRUE(e.getApellidos()->isEmpty());

    Empleado f;
    f.setNombres(QStringLiteral("José"));
    // The full name is put together from its parts, so the text passed here must not show up in
    // the next line.
    f.setNombreCompleto(QStringLiteral("ignorado"));
    EXPECT_EQ(f.nombreCompletoProperty(), QStringLiteral("José "));
    f.setApellidos(QStringLiteral("Núñez"));
    EXPECT_EQ(f.getNombreCompleto(), QStringLiteral("José Núñez"));
    EXPECT_EQ(f.toString(), QStringLiteral("José Núñez"));
}

TEST(Empleado, EmpiezaVacioYSinAdministrador) {
    Empleado e;
    EXPECT_FALSE(e.getIdEmpleado().has_value());
    EXPECT_FALSE(e.getRut().has_value());
    EXPECT_FALSE(e.getClaveRegistro().has_value());
    EXPECT_FALSE(e.isAdministradorReloj());
    EXPECT_TRUE(e.getHuellas().isEmpty());
    EXPECT_EQ(e.getCodigo(), 0);
    // Unlike getNombreCompleto(), toString() gives the same space but leaves the names unset, as
    // the last check confirms.
    EXPECT_EQ(e.toString(), QStringLiteral(" "));
    // The text form does not fill the fields.
    EXPECT_FALSE(e.getNombres().has_value());
}

TEST(Empleado, LasVistasDeTablaSonCopias) {
    Empleado e;
    e.setCodigo(12);
    e.setRut(QStringLiteral("1-9"));
    e.setCantidadHuellas(3);
    auto rut = e.rutPProperty();
    *rut = QStringLiteral("otro");
    // Writing through the returned value changed a copy; the employee keeps its own text.
    EXPECT_EQ(e.getRut(), QStringLiteral("1-9"));
    EXPECT_EQ(e.codigoPProperty(), 12);
    EXPECT_EQ(e.cantidadHuellasProperty(), 3);
}

TEST(RegistroAsistenciaLocal, EtiquetasDeTipo) {
    const std::pair<std::optional<int32_t>, const char*> casos[] = {
        {0, "Entrada"}, {1, "Salida"},   {2, "Salida extra"}, {3, "Entrada extra"},
        {4, "-"},       {-1, "-"},       {std::nullopt, "-"},
    };
    for (const auto& [tipo, texto] : casos) {
        RegistroAsistenciaLocal r;
        r.setTipo(tipo);
        // The cases include 4 and -1, the neighbours of the known range 0 to 3. The -99 is just
        // the label printed for a missing type when a check fails.
        EXPECT_EQ(r.getTipoStr(), QString::fromUtf8(texto)) << tipo.value_or(-99);
        EXPECT_EQ(r.tipoProperty(), QString::fromUtf8(texto));
    }
}

TEST(EstadoAutomaticoRegistro, NombresDeLosDias) {
    const std::pair<std::optional<int32_t>, const char*> casos[] = {
        {1, "Lunes"},   {2, "Martes"}, {3, "Miércoles"}, {4, "Jueves"}, {5, "Viernes"},
        {6, "Sábado"},  {7, "Domingo"}, {0, ""},         {8, ""},       {std::nullopt, ""},
    };
    for (const auto& [dia, texto] : casos) {
        EstadoAutomaticoRegistro e;
        e.setDia(dia);
        // Days run from 1 for Monday to 7 for Sunday; 0, 8 and a missing day give an empty text,
        // not a dash.
        EXPECT_EQ(e.diaProperty(), QString::fromUtf8(texto)) << dia.value_or(-99);
    }
}

TEST(EstadoAutomaticoRegistro, ConstructorYPeriodos) {
    const QDateTime p1(QDate(2020, 5, 4), QTime(7, 5, 59));
    const QDateTime p3(QDate(1970, 1, 1), QTime(23, 0));
    EstadoAutomaticoRegistro e(1, true, 6, p1, std::nullopt, p3);
    EXPECT_EQ(e.getTipo(), 1);
    EXPECT_EQ(e.getActivado(), true);
    EXPECT_EQ(e.getDia(), 6);
    // Seconds are cut off, not rounded: 07:05:59 shows as 07:05. The date has no effect on the
    // text, and an unset period shows as a dash.
    EXPECT_EQ(e.periodo1Property(), QStringLiteral("07:05"));
    EXPECT_EQ(e.periodo2Property(), QStringLiteral("-"));
    EXPECT_EQ(e.periodo3Property(), QStringLiteral("23:00"));
    EXPECT_EQ(e.tipoProperty(), 1);
    EXPECT_TRUE(e.activadoProperty());

    EstadoAutomaticoRegistro vacio;
    EXPECT_EQ(vacio.periodo1Property(), QStringLiteral("-"));
    // A missing flag reads as false here, whereas a missing type stays without a value.
    EXPECT_FALSE(vacio.activadoProperty());
    EXPECT_FALSE(vacio.tipoProperty().has_value());
}

}  // namespace
