/*
 * Looks up the terminal's serial number and server address through two data access objects, each
 * built on first use and then kept until the program ends.
 */
#include "SystemUtils.h"

#include "bean/AdmsDAO.h"
#include "bean/SystemDataDAO.h"

namespace {

SystemDataDAO& systemDataDAO() {
    static SystemDataDAO dao;
    return dao;
}

AdmsDAO& admsDAO() {
    static AdmsDAO dao;
    return dao;
}

}  // namespace

std::optional<QString> SystemUtils::obtenerSerie() {
    const auto fila = systemDataDAO().obtenerSystemData();
    if (!fila) return std::nullopt;
    // A row without a serial number gives an empty text; absent means that no row came back.
    return fila->getSerialNumber().value_or(QString());
}

QString SystemUtils::obtenerUrlServidor() {
    const auto lista = admsDAO().obtenerListaAdms();
    if (!lista || lista->isEmpty() || !lista->first()) return {};
    return lista->first()->urlBase();
}
