#pragma once

#include "ConductorDialogos.h"
#include "ImpresionQt.h"

#include "InstalacionTemporal.h"
#include "util/Salida.h"

#include <QString>

#include <memory>

#include <gtest/gtest.h>

// Base of the GUI tests: a fresh installation as working directory (database, settings file
// and the window icon under mvr/), the toolkit's Spanish texts, a dialog driver, and the
// program's ending caught instead of ending the test process. TearDown closes any dialog a
// failed test left open and then removes the installation.
class PruebaGui : public ::testing::Test {
protected:
    struct Fin {
        int veces = 0;
        int estado = -1;  // the exit status the program asked for (Salida::Causa)
        bool lectorCerrado = false;
    };

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The working directory of the test (the program's "beside the program" folder).
    QString carpeta() const { return instalacion->ruta(); }
    // Removes mvr/Marvistelo.png from the working directory.
    void quitarIcono();

    std::unique_ptr<InstalacionTemporal> instalacion;
    ConductorDialogos dialogos;
    Fin fin;
};
