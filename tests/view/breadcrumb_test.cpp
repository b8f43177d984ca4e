/*
 * Builds a small tree of coded items in a BreadCrumbBar and checks which additions it refuses,
 * then selects items and checks that the path runs from the root to the selected one. The steps
 * share one bar, so each depends on the items and the selection left by those before it.
 */
#include "BreadCrumbBar.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(BreadCrumbBar, TreeRulesAndSelection) {
    BreadCrumbBar barra;
    EXPECT_TRUE(barra.ruta().isEmpty());
    EXPECT_TRUE(barra.agregarItem("L", " Inicio "));
    EXPECT_FALSE(barra.agregarItem("X", " Otra raíz ")) << "one root";
    EXPECT_TRUE(barra.agregarItem("M", " Menú ", "L"));
    EXPECT_FALSE(barra.agregarItem("M", " Otra vez ", "L")) << "codes are unique";
    EXPECT_FALSE(barra.agregarItem("Z", " Huérfano ", "Q")) << "the parent must exist";
    EXPECT_FALSE(barra.agregarItem("", " Sin código ", "L"));
    EXPECT_TRUE(barra.agregarItem("CO", " Configuraciones ", "M"));
    EXPECT_EQ(barra.codigoPadre("CO"), QStringLiteral("M"));
    EXPECT_EQ(barra.codigoPadre("L"), QString());
    EXPECT_EQ(barra.hijos("L"), QStringList{QStringLiteral("M")});

    // Adding items selects none of them; the path stays empty until seleccionar is called.
    EXPECT_TRUE(barra.codigoSeleccionado().isEmpty());
    EXPECT_TRUE(barra.seleccionar("CO"));
    EXPECT_EQ(barra.ruta(), (QStringList{" Inicio ", " Menú ", " Configuraciones "}));
    const int anchoTres = barra.sizeHint().width();
    // A refused selection leaves the earlier one, "CO", in place.
    EXPECT_FALSE(barra.seleccionar("Q"));
    EXPECT_EQ(barra.codigoSeleccionado(), QStringLiteral("CO"));
    EXPECT_TRUE(barra.seleccionar("L"));
    EXPECT_LT(barra.sizeHint().width(), anchoTres) << "the bar is as wide as the path it shows";

    barra.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&barra));
    barra.repaint();
    barra.limpiar();
    EXPECT_TRUE(barra.ruta().isEmpty());
    // Clearing removes the items as well as the selection, so even the root's code is unknown
    // afterwards.
    EXPECT_FALSE(barra.seleccionar("L"));
}
