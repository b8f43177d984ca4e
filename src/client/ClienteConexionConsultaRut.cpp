/*
 * Looks up a RUT by passing it to SolicitudRut and returning its result.
 */
#include "ClienteConexion.h"
#include "SolicitudRut.h"

std::optional<BuscaRutBean> ClienteConexion::consultaRut(const QString& rut) { return SolicitudRut::consultar(rut); }
