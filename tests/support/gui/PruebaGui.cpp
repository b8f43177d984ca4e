/*
 * Gives each test its own installation folder holding the icon, and records in fin how often and
 * with what status the program asked to end. A failed assertion in SetUp skips the test body, yet
 * TearDown still runs and copes with a null instalacion.
 */
#include "PruebaGui.h"

#include "LibroComandos.h"
#include "util/Entorno.h"
#include "util/Salida.h"

#include <QDir>
#include <QFile>

void PruebaGui::SetUpTestSuite() {
    // The static local makes the preparation run once per process, however many suites share this
    // base.
    static const bool preparado = (Entorno::prepararAplicacion(), true);
    (void)preparado;
}

void PruebaGui::SetUp() {
    const QString fuente = qEnvironmentVariable("TERMINAL_SOURCE_DIR");
    ASSERT_FALSE(fuente.isEmpty()) << "TERMINAL_SOURCE_DIR no está definido";
    instalacion = std::make_unique<InstalacionTemporal>();
    // What an earlier test's server left unanswered is no business of this one's.
    LibroComandos::delProceso()->olvidar();
    const QDir dir(instalacion->ruta());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("mvr")));
    ASSERT_TRUE(QFile::copy(fuente + QStringLiteral("/mvr/Marvistelo.png"), dir.filePath(QStringLiteral("mvr/Marvistelo.png"))));
    Salida::fijarFinProceso([this](int estado, bool lectorCerrado) {
        ++fin.veces;
        fin.estado = estado;
        fin.lectorCerrado = lectorCerrado;
    });
}

void PruebaGui::TearDown() {
    ConductorDialogos::cerrarModalesRestantes();
    // The handler captures this, so it must go before the fixture is destroyed.
    Salida::fijarFinProceso({});
    instalacion.reset();
}

void PruebaGui::quitarIcono() { QFile::remove(QDir(carpeta()).filePath(QStringLiteral("mvr/Marvistelo.png"))); }
