/*
 * Keeps one session factory for the whole process, built under a mutex from the key in the
 * settings file and then shared by its callers.
 */
#include "util/BaseDatosUtil.h"

#include <QDir>
#include <mutex>

#include "util/Ajustes.h"
#include "util/Consola.h"
#include "util/DatabaseError.h"

namespace {
std::mutex bloqueo;
std::shared_ptr<SessionFactory> fabrica;
}  // namespace

std::shared_ptr<SessionFactory> BaseDatosUtil::getSessionFactory() {
    std::lock_guard lock(bloqueo);
    if (fabrica) return fabrica;
    try {
        const auto clave = Ajustes::texto(Ajustes::kClaveBaseDatos);
        if (!clave) {
            throw DatabaseError(QStringLiteral("Falta la clave de la base de datos (%1) en %2")
                                    .arg(QString::fromLatin1(Ajustes::kClaveBaseDatos), Ajustes::rutaArchivo()));
        }
        // Assigned only once the constructor has succeeded, so after a failure `fabrica` stays
        // null and the next call builds again.
        fabrica = std::make_shared<SessionFactory>(QDir::current().filePath(QStringLiteral("data/data.db")), *clave);
    } catch (const DatabaseError& e) {
        Consola::error(QStringLiteral("Error al abrir la base de datos: ") + QString::fromUtf8(e.what()));
        throw;
    }
    return fabrica;
}

// Drops only this holder's reference; a factory that callers still hold lives on.
void BaseDatosUtil::reiniciar() {
    std::lock_guard lock(bloqueo);
    fabrica.reset();
}
