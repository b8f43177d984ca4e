/*
 * Keeps one replaceable set of collaborators for the wizard, shared by the whole program under a
 * lock, and fills the gaps of any set with the program's own objects.
 */
#include "ColaboradoresNuevoEmpleado.h"

#include <mutex>

#include "ClienteConexion.h"
#include "FS.h"
#include "bean/EmpleadoDAO.h"
#include "bean/SystemDataDAO.h"
#include "util/VariablesSesion.h"

namespace {

std::mutex bloqueo;
std::optional<ColaboradoresNuevoEmpleado> fijados;

}  // namespace

ColaboradoresNuevoEmpleado ColaboradoresNuevoEmpleado::completos() const {
    ColaboradoresNuevoEmpleado c = *this;
    // A borrowed pointer to the session's object; this struct does not delete it.
    if (!c.fs) c.fs = &VariablesSesion::getFS();
    if (!c.empleadoDAO) c.empleadoDAO = std::make_shared<EmpleadoDAO>();
    if (!c.systemDataDAO) c.systemDataDAO = std::make_shared<SystemDataDAO>();
    if (!c.clienteConexion) c.clienteConexion = std::make_shared<ClienteConexion>();
    return c;
}

ColaboradoresNuevoEmpleado ColaboradoresNuevoEmpleado::porDefecto() {
    std::lock_guard lock(bloqueo);
    // Hands out a copy, empty when nothing was set; completos() fills it.
    return fijados.value_or(ColaboradoresNuevoEmpleado{});
}

void ColaboradoresNuevoEmpleado::fijarPorDefecto(std::optional<ColaboradoresNuevoEmpleado> colaboradores) {
    std::lock_guard lock(bloqueo);
    fijados = std::move(colaboradores);
}
