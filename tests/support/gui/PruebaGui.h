#pragma once

#include "ConductorDialogos.h"
#include "ImpresionQt.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Base of the GUI tests: a working directory of its own (with the window icon under mvr/),
// the toolkit's Spanish texts, a dialog driver, and the program's ending caught instead of
// ending the test process. TearDown closes any dialog a failed test left open.
class PruebaGui : public ::testing::Test {
protected:
    struct Fin {
        int veces = 0;
        int estado = -1;
        bool lectorCerrado = false;
    };

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The working directory of the test (the program's "beside the program" folder).
    QString carpeta() const { return directorio.path(); }
    // Removes mvr/Marvistelo.png from the working directory.
    void quitarIcono();

    ConductorDialogos dialogos;
    Fin fin;

private:
    QTemporaryDir directorio;
    QString anterior;
};
