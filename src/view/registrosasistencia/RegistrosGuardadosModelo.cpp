/*
 * Feeds a table of attendance records and decides which rows show and in what order. The model
 * holds the list and turns each record into column values; the proxy filters on the text given by
 * the model's static functions and sorts by the values of the column asked for. Dates sort on keys
 * that the model works out once per list, on first need, and drops when the list is replaced. The
 * proxy needs a RegistrosGuardadosModelo as its direct source, because it looks records up by
 * source row.
 */
#include "RegistrosGuardadosModelo.h"

#include "bean/Empleado.h"
#include "bean/RegistroAsistenciaLocal.h"
#include "comparator/RutComparator.h"
#include "util/CalendarioLocal.h"
#include "util/Consola.h"
#include "util/FormulariosUtil.h"
#include "util/Reloj.h"

#include <optional>
#include <type_traits>

namespace {

const QString kFormatoFecha = QStringLiteral("dd-MM-yyyy HH:mm:ss");
constexpr int64_t kSegundosDia = 86'400;

// headerData indexes this by section, so the order must match the column enum.
const char* const kTitulos[] = {"Código", "Identificador", "Nombres", "Apellidos", "Fecha", "Tipo registro"};

// Absent values first, then the natural order of the values.
template <class T>
int compararOpcionales(const std::optional<T>& a, const std::optional<T>& b) {
    // With one side absent the flags decide: absent against present gives 0 - 1 = -1, and two
    // absent values give 0, equal.
    if (!a || !b) return int(bool(a)) - int(bool(b));
    if constexpr (std::is_same_v<T, QString>) {
        return a->compare(*b, Qt::CaseSensitive);
    } else {
        return *a < *b ? -1 : (*b < *a ? 1 : 0);
    }
}

std::optional<int32_t> codigoDe(const RegistroAsistenciaLocal& r) {
    if (!r.getEmpleado()) return std::nullopt;
    return r.getEmpleado()->codigoPProperty();
}

std::optional<QString> rutDe(const RegistroAsistenciaLocal& r) {
    return r.getEmpleado() ? r.getEmpleado()->rutPProperty() : std::nullopt;
}

std::optional<QString> nombresDe(const RegistroAsistenciaLocal& r) {
    return r.getEmpleado() ? r.getEmpleado()->nombresProperty() : std::nullopt;
}

std::optional<QString> apellidosDe(const RegistroAsistenciaLocal& r) {
    return r.getEmpleado() ? r.getEmpleado()->apellidosProperty() : std::nullopt;
}

// An empty filter matches everything. The search is case-sensitive, so callers lowercase any text
// that can hold letters.
bool contiene(const QString& texto, const QString& filtro) {
    return filtro.isEmpty() || texto.contains(filtro);
}

}  // namespace

// ---- Model ----

RegistrosGuardadosModelo::RegistrosGuardadosModelo(QObject* parent) : QAbstractTableModel(parent) {}

void RegistrosGuardadosModelo::setRegistros(Lista nuevos) {
    beginResetModel();
    registros = std::move(nuevos);
    // The keys are stored by row number, so they must go with the old list, before endResetModel
    // lets views and the proxy ask about the new rows.
    clavesFecha.clear();
    hayClavesFecha = false;
    endResetModel();
}

void RegistrosGuardadosModelo::limpiar() {
    setRegistros({});
}

std::shared_ptr<RegistroAsistenciaLocal> RegistrosGuardadosModelo::registro(int fila) const {
    // Also covers the row -1 of an invalid index, so data() needs no check of its own.
    if (fila < 0 || fila >= registros.size()) return nullptr;
    return registros.at(fila);
}

int RegistrosGuardadosModelo::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(registros.size());
}

int RegistrosGuardadosModelo::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CantidadColumnas;
}

QVariant RegistrosGuardadosModelo::data(const QModelIndex& index, int role) const {
    const auto r = registro(index.row());
    if (!r || role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Codigo: {
            const auto codigo = codigoDe(*r);
            // The code stays a number here, while the filter uses textoCodigo; a missing code
            // leaves the cell empty.
            return codigo ? QVariant(*codigo) : QVariant();
        }
        case Rut:
            return textoRut(*r);
        case Nombres:
            return textoNombres(*r);
        case Apellidos:
            return textoApellidos(*r);
        case Fecha:
            return textoFecha(*r);
        case Tipo:
            return textoTipo(*r);
        default:
            return {};
    }
}

QVariant RegistrosGuardadosModelo::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= CantidadColumnas) return {};
    return QString::fromUtf8(kTitulos[section]);
}

QString RegistrosGuardadosModelo::textoCodigo(const RegistroAsistenciaLocal& r) {
    const auto codigo = codigoDe(r);
    return codigo ? QString::number(*codigo) : QString();
}

QString RegistrosGuardadosModelo::textoRut(const RegistroAsistenciaLocal& r) {
    return rutDe(r).value_or(QString());
}

QString RegistrosGuardadosModelo::textoNombres(const RegistroAsistenciaLocal& r) {
    return nombresDe(r).value_or(QString());
}

QString RegistrosGuardadosModelo::textoApellidos(const RegistroAsistenciaLocal& r) {
    return apellidosDe(r).value_or(QString());
}

QString RegistrosGuardadosModelo::textoFecha(const RegistroAsistenciaLocal& r) {
    const auto fecha = r.getFechaHora();
    if (!fecha || !fecha->isValid()) return {};
    return fecha->toLocalTime().toString(kFormatoFecha);
}

QString RegistrosGuardadosModelo::textoTipo(const RegistroAsistenciaLocal& r) {
    return r.tipoProperty();
}

// Fills the whole key cache on the first call after a list change, then answers by row. A row
// without a usable date gives nothing.
std::optional<int64_t> RegistrosGuardadosModelo::claveFecha(int fila) const {
    if (!hayClavesFecha) {
        // Formatting and reading back both texts in every comparison froze the window for tens
        // of seconds on a long list. The wall-clock fields the text is made of give its order;
        // the instant would not, where the clocks go back and one hour's texts come twice.
        clavesFecha.reserve(registros.size());
        for (const auto& r : registros) {
            if (!r) {
                // Unusable rows still take a slot; skipping them would shift the keys of all later
                // rows.
                clavesFecha.push_back(std::nullopt);
                continue;
            }
            const auto fecha = r->getFechaHora();
            const QDateTime local = fecha && fecha->isValid() ? fecha->toLocalTime() : QDateTime();
            if (!local.isValid() || local.date().year() < 1) {
                // Printed as when the text was read back for each comparison, once per row.
                Consola::error(QStringLiteral("Unparseable date: \"") + textoFecha(*r) + u'"');
                clavesFecha.push_back(std::nullopt);
                continue;
            }
            // Whole seconds on the local calendar, matching the precision of the text. 1 January
            // 2000 at 01:00:00 is Julian day 2451545, so the key is 2451545 * 86400 + 3600 =
            // 211813491600.
            clavesFecha.push_back(local.date().toJulianDay() * kSegundosDia +
                                  local.time().msecsSinceStartOfDay() / 1000);
        }
        hayClavesFecha = true;
    }
    if (fila < 0 || fila >= static_cast<int>(clavesFecha.size())) return std::nullopt;
    return clavesFecha[static_cast<size_t>(fila)];
}

// Undoes the key: the division gives back the Julian day and the remainder the seconds of that
// day, passed on as milliseconds. For 211813491600 that is day 2451545 and 3600 * 1000.
QDateTime RegistrosGuardadosModelo::instanteDeClave(int64_t clave) {
    const int64_t dia = clave / kSegundosDia;
    return CalendarioLocal::componer(QDate::fromJulianDay(dia), (clave - dia * kSegundosDia) * 1000);
}

// ---- Filtered and sorted view ----

RegistrosGuardadosFiltro::RegistrosGuardadosFiltro(QObject* parent) : QSortFilterProxyModel(parent) {}

const RegistrosGuardadosModelo* RegistrosGuardadosFiltro::modelo() const {
    // Null when the source is missing or of another class, which the callers check.
    return qobject_cast<const RegistrosGuardadosModelo*>(sourceModel());
}

void RegistrosGuardadosFiltro::cambiarFiltro(int cambiado, const QStringList& textos) {
    bool vacios = true;
    for (const QString& t : textos) vacios = vacios && t.trimmed().isEmpty();
    const QString nuevo = textos.value(cambiado);
    // Blank texts in the other fields don't count once the changed one is cleared: with "" there
    // and " " elsewhere, every row is accepted. If the changed text itself is " ", it is applied
    // as a filter.
    aceptarTodos = nuevo.isEmpty() && vacios;
    // Lowercased once here, as coincide expects; positions missing from the list become empty
    // filters.
    for (int i = 0; i < static_cast<int>(filtros.size()); ++i) filtros[i] = textos.value(i).toLower();
    invalidateFilter();
}

// A row must pass the filters of all columns, and f must already be lowercase.
bool RegistrosGuardadosFiltro::coincide(const RegistroAsistenciaLocal& r, const std::array<QString, 6>& f) {
    using M = RegistrosGuardadosModelo;
    if (!contiene(M::textoCodigo(r), f[M::Codigo])) return false;
    if (!f[M::Rut].isEmpty()) {
        const QString rut = M::textoRut(r);
        // The identifier as stored, or its digits and check character alone.
        if (!rut.toLower().contains(f[M::Rut]) &&
            !FormulariosUtil::numerosRut(rut, true).toLower().contains(f[M::Rut])) {
            return false;
        }
    }
    if (!contiene(M::textoNombres(r).toLower(), f[M::Nombres])) return false;
    if (!contiene(M::textoApellidos(r).toLower(), f[M::Apellidos])) return false;
    if (!contiene(M::textoFecha(r), f[M::Fecha])) return false;
    return contiene(M::textoTipo(r).toLower(), f[M::Tipo]);
}

bool RegistrosGuardadosFiltro::filterAcceptsRow(int fila, const QModelIndex& padre) const {
    if (padre.isValid()) return false;
    // Null records pass here too; they are hidden once a filter applies.
    if (aceptarTodos) return true;
    const auto* m = modelo();
    const auto r = m ? m->registro(fila) : nullptr;
    return r && coincide(*r, filtros);
}

bool RegistrosGuardadosFiltro::lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const {
    using M = RegistrosGuardadosModelo;
    const auto* m = modelo();
    const auto a = m ? m->registro(izquierda.row()) : nullptr;
    const auto b = m ? m->registro(derecha.row()) : nullptr;
    // A null record sorts before a real one, and two nulls are equal.
    if (!a || !b) return bool(b) && !a;
    switch (izquierda.column()) {
        case M::Codigo:
            return compararOpcionales(codigoDe(*a), codigoDe(*b)) < 0;
        case M::Rut:
            return RutComparator::compare(rutDe(*a), rutDe(*b), true) < 0;
        case M::Nombres:
            return compararOpcionales(nombresDe(*a), nombresDe(*b)) < 0;
        case M::Apellidos:
            return compararOpcionales(apellidosDe(*a), apellidosDe(*b)) < 0;
        case M::Fecha: {
            // DateComparator's rule, reversed, on keys read once: a row whose text names no
            // date counts as the current moment, and on the left side it also makes the other
            // one count so (the two are then equal).
            const auto ka = m->claveFecha(izquierda.row());
            if (!ka) return false;
            const auto kb = m->claveFecha(derecha.row());
            // The right side stands for now, so the left row goes first just when its date lies in
            // the future.
            if (!kb) return M::instanteDeClave(*ka).toMSecsSinceEpoch() > Reloj::ahora().toMSecsSinceEpoch();
            // Reversed, so ascending order puts the latest date first: key 211813491600 comes
            // before 211813488000, one hour earlier.
            return *ka > *kb;
        }
        case M::Tipo:
            // Compared by character code, so capitals come before small letters.
            return M::textoTipo(*a).compare(M::textoTipo(*b), Qt::CaseSensitive) < 0;
        default:
            return false;
    }
}
