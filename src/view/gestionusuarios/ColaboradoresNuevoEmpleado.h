#pragma once

#include <memory>
#include <optional>

class ClienteConexion;
class EmpleadoDAO;
class FS;
class SystemDataDAO;

// What the two steps of the new-employee wizard work with. A member left empty is the
// program's own: the session's reader front end, new data-access objects and a new protocol
// client.
struct ColaboradoresNuevoEmpleado {
    FS* fs = nullptr;
    std::shared_ptr<EmpleadoDAO> empleadoDAO;
    std::shared_ptr<SystemDataDAO> systemDataDAO;
    std::shared_ptr<ClienteConexion> clienteConexion;

    // Every empty member filled in.
    ColaboradoresNuevoEmpleado completos() const;

    // What a screen built by the application shell gets: the program's own, or what a test
    // set here (std::nullopt restores the program's own).
    static ColaboradoresNuevoEmpleado porDefecto();
    static void fijarPorDefecto(std::optional<ColaboradoresNuevoEmpleado> colaboradores);
};
