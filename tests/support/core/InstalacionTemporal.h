#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>

#include "bean/Empleado.h"
#include "bean/HuellaDigital.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "util/Instalacion.h"

// A fresh installation for one test: its own temporary folder (made the working directory),
// data/data.db and config/terminal.ini as tools/initdb makes them but with the database under
// a raw key (see the source), and BaseDatosUtil opening that database on next use. The
// destructor forgets the factory, restores the previous working directory and removes the
// folder.
class InstalacionTemporal {
public:
    // serial "TEST-0001", Chile, http://127.0.0.1:8081, no offline start.
    static OpcionesInstalacion opcionesPorDefecto();

    // A copy of the program's model under a raw key, or made by Instalacion::crear itself with
    // its key phrase, as tools/initdb makes it (for the tests of that road; slower).
    enum class Origen { Copia, Initdb };

    explicit InstalacionTemporal(const OpcionesInstalacion& opciones = opcionesPorDefecto(),
                                 Origen origen = Origen::Copia);
    ~InstalacionTemporal();
    InstalacionTemporal(const InstalacionTemporal&) = delete;
    InstalacionTemporal& operator=(const InstalacionTemporal&) = delete;

    QString ruta() const { return m_carpeta.path(); }
    QString rutaBase() const;
    QString rutaAjustes() const;
    // The database key written to the settings file (for tests that open the file directly).
    QString clave() const;

    // Stored through the write executor; throw std::runtime_error when the write fails.
    std::shared_ptr<Empleado> insertarEmpleado(int32_t codigo, const QString& nombres = QStringLiteral("Juan"),
                                               const QString& apellidos = QStringLiteral("Pérez"),
                                               std::optional<QString> rut = std::nullopt,
                                               bool administrador = false);
    std::shared_ptr<HuellaDigital> insertarHuella(const std::shared_ptr<Empleado>& empleado, int32_t numero,
                                                  const QByteArray& plantilla = QByteArray("plantilla"),
                                                  bool pendiente = false);
    std::shared_ptr<RegistroAsistenciaLocal> insertarRegistro(const std::shared_ptr<Empleado>& empleado,
                                                              const QDateTime& fechaHora,
                                                              std::optional<int64_t> stamp = std::nullopt,
                                                              int32_t tipo = 0, bool pendiente = true);

    // Points the stored server address at a test server (outside the write executor).
    void apuntarServidor(const QString& direccion, int puerto);
    // Requests to the server give up after this long (the settings file), so a slow server
    // costs a test little.
    void limitarPeticiones(int ms);

    // Runs SQL on a session of the program's factory, outside the write executor (to break
    // or inspect the database in tests). Throws DatabaseError.
    void ejecutarSql(const char* sql);

private:
    QTemporaryDir m_carpeta;
    QString m_carpetaAnterior;
    std::optional<QByteArray> m_configAnterior;
};
