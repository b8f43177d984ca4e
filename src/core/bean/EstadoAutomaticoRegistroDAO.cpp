/*
 * Reads the rules in estado_automatico_registro. The count and the lookup by id turn failures into
 * -1 and null, while the three lists run through lectura::leer and let the error out. Callers of
 * the lists must therefore handle an exception, and can take an empty list to mean that no rule
 * matched.
 */
#include "bean/EstadoAutomaticoRegistroDAO.h"

#include "persistence/Lectura.h"
#include "persistence/Mapeo.h"

namespace {

#define SELECT_ESTADO "SELECT " MAPEO_COLUMNAS_ESTADO " FROM estado_automatico_registro a "

using Lista = QList<std::shared_ptr<EstadoAutomaticoRegistro>>;

Lista todos(Statement& s) {
    return lectura::filas<EstadoAutomaticoRegistro>(s, [](Statement& f) { return mapeo::leerEstado(f, 0); });
}

}  // namespace

int32_t EstadoAutomaticoRegistroDAO::obtenerCantidadEstadosNoNulos() {
    return lectura::conCualquierFallo<int32_t>(-1, [](Session& sesion) {
        return lectura::contar(sesion, "SELECT count(*) FROM estado_automatico_registro");
    });
}

std::shared_ptr<EstadoAutomaticoRegistro> EstadoAutomaticoRegistroDAO::obtenerEstadoAutomaticoRegistro(int64_t id) {
    return lectura::conCualquierFallo<std::shared_ptr<EstadoAutomaticoRegistro>>(nullptr, [id](Session& sesion) {
        Statement s = sesion.prepare(SELECT_ESTADO "WHERE a.id_estado_automatico_registro = ?");
        s.bind(1, id);
        return s.step() ? mapeo::leerEstado(s, 0) : nullptr;
    });
}

Lista EstadoAutomaticoRegistroDAO::obtenerListaEstadoAutomaticoRegistro() {
    return lectura::leer([](Session& sesion) {
        // The test drops rules whose activado is 0 or null. Rules of the same weekday follow each
        // other by id.
        Statement s = sesion.prepare(SELECT_ESTADO "WHERE a.activado = 1 ORDER BY a.dia, a.id_estado_automatico_registro");
        return todos(s);
    });
}

Lista EstadoAutomaticoRegistroDAO::obtenerListaEstadoAutomaticoRegistroPorDia(int32_t dia) {
    return lectura::leer([dia](Session& sesion) {
        // Several rules can come back for one day, in no guaranteed order.
        Statement s = sesion.prepare(SELECT_ESTADO "WHERE a.dia = ? AND a.activado = 1");
        s.bind(1, dia);
        return todos(s);
    });
}

Lista EstadoAutomaticoRegistroDAO::obtenerListaEstadoAutomaticoRegistroPorTipo(int32_t tipo) {
    return lectura::leer([tipo](Session& sesion) {
        // There is no activado filter here, so callers that apply the rules must check the flag
        // themselves.
        Statement s =
            sesion.prepare(SELECT_ESTADO "WHERE a.tipo = ? ORDER BY a.dia, a.id_estado_automatico_registro");
        s.bind(1, tipo);
        return todos(s);
    });
}
