#include "PruebaGui.h"

#include "util/Entorno.h"
#include "util/Salida.h"

#include <QDir>
#include <QFile>

void PruebaGui::SetUpTestSuite() {
    static const bool preparado = (Entorno::prepararAplicacion(), true);
    (void)preparado;
}

void PruebaGui::SetUp() {
    ASSERT_TRUE(directorio.isValid());
    anterior = QDir::currentPath();
    const QString fuente = qEnvironmentVariable("TERMINAL_SOURCE_DIR");
    ASSERT_FALSE(fuente.isEmpty()) << "TERMINAL_SOURCE_DIR no está definido";
    ASSERT_TRUE(QDir(directorio.path()).mkpath(QStringLiteral("mvr")));
    ASSERT_TRUE(QFile::copy(fuente + QStringLiteral("/mvr/Marvistelo.png"),
                            directorio.filePath(QStringLiteral("mvr/Marvistelo.png"))));
    ASSERT_TRUE(QDir::setCurrent(directorio.path()));
    Salida::fijarFinProceso([this](int estado, bool lectorCerrado) {
        ++fin.veces;
        fin.estado = estado;
        fin.lectorCerrado = lectorCerrado;
    });
}

void PruebaGui::TearDown() {
    ConductorDialogos::cerrarModalesRestantes();
    Salida::fijarFinProceso({});
    if (!anterior.isEmpty()) QDir::setCurrent(anterior);
}

void PruebaGui::quitarIcono() { QFile::remove(directorio.filePath(QStringLiteral("mvr/Marvistelo.png"))); }
