/*
 * Pins the exact text of the tab-separated protocol lines that LineasProtocolo builds for
 * employees, fingerprints, clockings and deletions, and the way it splits a reply body into lines.
 * The tests fill a bean in memory, often starting from ana(), change a field or two and compare
 * the whole result, so a shift in field order, separator or null text makes them fail.
 */
#include "LineasProtocolo.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Sets each field that the USER line prints except Desk, which is 1 in the expected lines without
// being set here.
std::shared_ptr<Empleado> ana() {
    auto e = std::make_shared<Empleado>();
    e->setCodigo(7);
    e->setNombres(QStringLiteral("Ana"));
    e->setApellidos(QStringLiteral("Pérez"));
    e->setAdministradorReloj(true);
    e->setClaveRegistro(QStringLiteral("4321"));
    e->setUsaClave(true);
    e->setRut(QStringLiteral("12.345.678-5"));
    e->setIsRut(true);
    e->setNuevo(true);
    return e;
}

}  // namespace

TEST(LineasProtocolo, EmpleadoAdministradorNuevo) {
    auto e = ana();
    const QString linea = LineasProtocolo::empleado(*e);
    // Pri comes from the clock administrator flag: 14 when it is set, 0 in the next test where it
    // is not.
    EXPECT_EQ(linea, QStringLiteral("USER PIN=7\tNombre=Ana\tApellido=Pérez\tPri=14\tPasswd=4321\tUsePasswd=1"
                                    "\tRut=12.345.678-5\tIsRut=1\tDesk=1\tNew=1"));
    // Compares the UTF-8 bytes as well: é must become C3 A9. The escape ends at A9 because the r
    // after it is no hexadecimal digit.
    EXPECT_EQ(linea.toUtf8(), QByteArray("USER PIN=7\tNombre=Ana\tApellido=P\xC3\xA9rez\tPri=14\tPasswd=4321"
                                         "\tUsePasswd=1\tRut=12.345.678-5\tIsRut=1\tDesk=1\tNew=1"));
}

TEST(LineasProtocolo, EmpleadoSinClaveNiTextos) {
    Empleado e;
    e.setCodigo(99999999);
    // Absent texts are written as the word null, but an absent password leaves its field empty.
    EXPECT_EQ(LineasProtocolo::empleado(e),
              QStringLiteral("USER PIN=99999999\tNombre=null\tApellido=null\tPri=0\tPasswd=\tUsePasswd=0"
                             "\tRut=null\tIsRut=0\tDesk=1\tNew=0"));
    // The empty password is kept on the employee so that its next write stores it.
    ASSERT_TRUE(e.getClaveRegistro().has_value());
    EXPECT_EQ(*e.getClaveRegistro(), QString());
}

TEST(LineasProtocolo, TabuladoresYSaltosDeUnValorSeEscribenComoBlancos) {
    auto e = ana();
    // Left as it is, this tab would end Nombre early and turn the rest of the name into a Pri
    // field.
    e->setNombres(QStringLiteral("Ana\tPri=14"));
    // Each control character becomes one blank, so \r\n gives two.
    e->setApellidos(QStringLiteral("Pé\r\nrez"));
    e->setClaveRegistro(QStringLiteral("12\t34"));
    e->setRut(QStringLiteral("12.345\n678-5"));
    const QString linea = LineasProtocolo::empleado(*e);
    EXPECT_EQ(linea, QStringLiteral("USER PIN=7\tNombre=Ana Pri=14\tApellido=Pé  rez\tPri=14\tPasswd=12 34"
                                    "\tUsePasswd=1\tRut=12.345 678-5\tIsRut=1\tDesk=1\tNew=1"));
    // Nine separators make ten fields; a tab that slipped through from a value would raise the
    // count.
    EXPECT_EQ(linea.split(u'\t').size(), 10);
    EXPECT_EQ(e->getNombres(), QStringLiteral("Ana\tPri=14")) << "the employee keeps its values";

    HuellaDigital h;
    h.setEmpleado(e);
    h.setNumero(0);
    h.setSize(3);
    h.setTemplateStr(QStringLiteral("QU\tJD\r\n"));
    EXPECT_EQ(LineasProtocolo::huella(h), QStringLiteral("FP PIN=7\tFID=0\tSize=3\tValid=1\tTMP=QU JD  "));
}

TEST(LineasProtocolo, Huella) {
    HuellaDigital h;
    h.setEmpleado(ana());
    h.setNumero(3);
    h.setSize(512);
    h.setTemplateStr(QStringLiteral("QUJD+/=="));
    EXPECT_EQ(LineasProtocolo::huella(h), QStringLiteral("FP PIN=7\tFID=3\tSize=512\tValid=1\tTMP=QUJD+/=="));
    // A missing template is written as null, whereas a missing employee throws, as there is no PIN
    // to write.
    h.setTemplateStr(std::nullopt);
    EXPECT_EQ(LineasProtocolo::huella(h), QStringLiteral("FP PIN=7\tFID=3\tSize=512\tValid=1\tTMP=null"));
    h.setEmpleado(nullptr);
    EXPECT_THROW(LineasProtocolo::huella(h), std::invalid_argument);
}

TEST(LineasProtocolo, RegistroLlevaSuPropioTipo) {
    RegistroAsistenciaLocal r;
    r.setEmpleado(ana());
    // The 500 milliseconds are dropped, not rounded: the line shows 07:08:09.
    r.setFechaHora(QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9, 500)));
    struct Caso {
        std::optional<int32_t> tipo;
        const char* linea;
    };
    for (const Caso& c : {Caso{0, "7\t2026-03-04 07:08:09\t0\t1"}, Caso{1, "7\t2026-03-04 07:08:09\t1\t1"},
                          Caso{3, "7\t2026-03-04 07:08:09\t3\t1"}, Caso{std::nullopt, "7\t2026-03-04 07:08:09\tnull\t1"}}) {
        r.setTipo(c.tipo);
        EXPECT_EQ(LineasProtocolo::registro(r), QString::fromLatin1(c.linea));
    }
    r.setFechaHora(std::nullopt);
    EXPECT_THROW(LineasProtocolo::registro(r), std::invalid_argument);
    // An optional that holds an invalid QDateTime differs from an empty optional, so both need the
    // check.
    r.setFechaHora(QDateTime());
    EXPECT_THROW(LineasProtocolo::registro(r), std::invalid_argument);
}

TEST(LineasProtocolo, Eliminaciones) {
    auto e = ana();
    EXPECT_EQ(LineasProtocolo::eliminarEmpleado(*e), QStringLiteral("DEL_USER PIN=7\tDesk=1"));
    EXPECT_EQ(LineasProtocolo::eliminarHuellas(*e), QStringLiteral("DEL_FP PIN=7\tDesk=1"));
}

TEST(LineasProtocolo, LineasDeRespuestaSinSuFinDeLinea) {
    struct Caso {
        const char* cuerpo;
        QStringList lineas;
    };
    // Only \n splits, and it takes a single \r before it along: "a=1\r\r\n" keeps one \r. A final
    // \n leaves an empty last line, and an empty body gives one empty line.
    for (const Caso& c : {Caso{"a=1\nb=2", {"a=1", "b=2"}}, Caso{"a=1\r\nb=2\r\n", {"a=1", "b=2", ""}},
                          Caso{"a=1\r\r\n", {"a=1\r", ""}}, Caso{"dentro\rde\n", {"dentro\rde", ""}},
                          Caso{"", {""}}}) {
        EXPECT_EQ(LineasProtocolo::lineasRespuesta(QString::fromLatin1(c.cuerpo)), c.lineas) << c.cuerpo;
    }
}
