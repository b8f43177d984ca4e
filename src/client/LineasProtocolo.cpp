/*
 * Joins fixed keys with values read from the beans to make upload and deletion lines, and splits
 * server replies into lines. Stored text passes through campo, directly or by way of texto, so the
 * separators in a line are only those written here. Fingerprints and clockings take their PIN from
 * the employee they point to, which empleadoDe checks first. No state is kept between calls, but
 * empleado may change the bean it receives.
 */
#include "LineasProtocolo.h"

#include <stdexcept>

namespace {

// A value never carries a field or line separator into a line: each tab, CR or LF becomes one
// blank, so a stored name cannot add fields or lines of its own.
QString campo(QString valor) {
    for (QChar& c : valor) {
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    }
    return valor;
}

QString texto(const std::optional<QString>& valor) {
    return valor ? campo(*valor) : QStringLiteral("null");
}
QString bandera(bool valor) { return valor ? QStringLiteral("1") : QStringLiteral("0"); }

// The reference points into the object the row's bean holds, so it must not outlive that bean's
// hold on the employee. `que` only names the kind of row in the exception text.
const Empleado& empleadoDe(const std::shared_ptr<Empleado>& e, const char* que) {
    if (!e) throw std::invalid_argument(std::string(que) + " sin empleado");
    return *e;
}

}  // namespace

QString LineasProtocolo::empleado(Empleado& e) {
    // The password is dereferenced below without a check, so an absent one has to be filled in
    // first; this is why the employee is not const here.
    if (!e.getClaveRegistro()) e.setClaveRegistro(QString());
    return QStringLiteral("USER PIN=") + QString::number(e.getCodigo()) + QStringLiteral("\tNombre=") +
           texto(e.getNombres()) + QStringLiteral("\tApellido=") + texto(e.getApellidos()) +
           QStringLiteral("\tPri=") +
           (e.isAdministradorReloj() ? QStringLiteral("14") : QStringLiteral("0")) +
           QStringLiteral("\tPasswd=") + campo(*e.getClaveRegistro()) + QStringLiteral("\tUsePasswd=") +
           bandera(e.isUsaClave()) + QStringLiteral("\tRut=") + texto(e.getRut()) +
           QStringLiteral("\tIsRut=") + bandera(e.isRut()) + QStringLiteral("\tDesk=1\tNew=") +
           bandera(e.isNuevo());
}

QString LineasProtocolo::huella(const HuellaDigital& h) {
    const Empleado& e = empleadoDe(h.getEmpleado(), "huella");
    return QStringLiteral("FP PIN=") + QString::number(e.getCodigo()) + QStringLiteral("\tFID=") +
           QString::number(h.getNumero()) + QStringLiteral("\tSize=") + QString::number(h.getSize()) +
           QStringLiteral("\tValid=1\tTMP=") + texto(h.getTemplateStr());
}

QString LineasProtocolo::registro(const RegistroAsistenciaLocal& r) {
    const Empleado& e = empleadoDe(r.getEmpleado(), "registro");
    const auto fecha = r.getFechaHora();
    // An invalid date is refused like an absent one, since toString would turn it into an empty
    // field.
    if (!fecha || !fecha->isValid()) throw std::invalid_argument("registro sin fecha y hora");
    const auto tipo = r.getTipo();
    // The instant is converted before it is formatted: 12:00 UTC on a terminal three hours behind
    // prints 09:00:00. An absent type prints as null, so the line keeps its four fields.
    return QString::number(e.getCodigo()) + u'\t' +
           fecha->toLocalTime().toString(QLatin1String(kFormatoFechaHora)) + u'\t' +
           (tipo ? QString::number(*tipo) : QStringLiteral("null")) + QStringLiteral("\t1");
}

QString LineasProtocolo::eliminarEmpleado(const Empleado& e) {
    return QStringLiteral("DEL_USER PIN=") + QString::number(e.getCodigo()) + QStringLiteral("\tDesk=1");
}

QString LineasProtocolo::eliminarHuellas(const Empleado& e) {
    return QStringLiteral("DEL_FP PIN=") + QString::number(e.getCodigo()) + QStringLiteral("\tDesk=1");
}

QStringList LineasProtocolo::lineasRespuesta(const QString& cuerpo) {
    // "a\r\nb\r\n" gives "a", "b" and a last empty line; an empty body gives one empty line.
    QStringList lineas = cuerpo.split(u'\n');
    for (QString& linea : lineas) {
        if (linea.endsWith(u'\r')) linea.chop(1);
    }
    return lineas;
}
