/*
 * Picks the Spanish label for a record's type; an absent type becomes -1 and so ends at the same
 * "-" as an unknown number.
 */
#include "bean/RegistroAsistenciaLocal.h"

QString RegistroAsistenciaLocal::getTipoStr() const {
    switch (m_tipo.value_or(-1)) {
        case 0:
            return QStringLiteral("Entrada");
        case 1:
            return QStringLiteral("Salida");
        case 2:
            return QStringLiteral("Salida extra");
        case 3:
            return QStringLiteral("Entrada extra");
        default:
            return QStringLiteral("-");
    }
}
