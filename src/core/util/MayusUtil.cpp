#include "MayusUtil.h"

#include "FormulariosUtil.h"
#include "bean/EmpleadoDAO.h"
#include "persistence/PersistenceExecutor.h"

namespace {

// Never destroyed, like the session: a rewrite may still run on its thread while the
// process ends.
EmpleadoDAO& empleadoDAO() {
    static EmpleadoDAO* const dao = new EmpleadoDAO();
    return *dao;
}

}  // namespace

void MayusUtil::cambiarMayus(bool mayus) {
    const QList<std::shared_ptr<Empleado>> empleados = empleadoDAO().obtenerListaEmpleados();
    for (const auto& empleado : empleados) {
        if (!empleado) continue;
        empleado->setNombres(FormulariosUtil::formateaTexto(empleado->getNombres(), mayus));
        empleado->setApellidos(FormulariosUtil::formateaTexto(empleado->getApellidos(), mayus));
        PersistenceExecutor::ejecutar(QStringLiteral("update"), empleado);
    }
}
