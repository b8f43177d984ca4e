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

std::function<void(int32_t)>& antesDeEscribir() {
    static auto* const f = new std::function<void(int32_t)>();
    return *f;
}

}  // namespace

void MayusUtil::setAntesDeEscribir(std::function<void(int32_t codigo)> antes) {
    antesDeEscribir() = std::move(antes);
}

void MayusUtil::cambiarMayus(bool mayus) {
    const QList<std::shared_ptr<Empleado>> empleados = empleadoDAO().obtenerListaEmpleados();
    const auto formatear = [mayus](const std::optional<QString>& texto) {
        return FormulariosUtil::formateaTexto(texto, mayus);
    };
    for (const auto& empleado : empleados) {
        if (!empleado || !empleado->getIdEmpleado()) continue;
        if (antesDeEscribir()) antesDeEscribir()(empleado->getCodigo());
        // The list is only the order: other writers may save an employee while the rewrite
        // runs, so each one's names are taken from its row as it is now and nothing else of
        // it is written.
        PersistenceExecutor::actualizarNombres(*empleado->getIdEmpleado(), formatear);
    }
}
