#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class RegistroAsistenciaLocal;

// The records of the saved-records table, one row per record, six columns.
class RegistrosGuardadosModelo : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Columna { Codigo = 0, Rut, Nombres, Apellidos, Fecha, Tipo, CantidadColumnas };

    using Lista = QList<std::shared_ptr<RegistroAsistenciaLocal>>;

    explicit RegistrosGuardadosModelo(QObject* parent = nullptr);

    // Replaces every row.
    void setRegistros(Lista registros);
    void limpiar();
    const Lista& getRegistros() const { return registros; }
    std::shared_ptr<RegistroAsistenciaLocal> registro(int fila) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The texts a row shows (and the filters search), by column.
    static QString textoCodigo(const RegistroAsistenciaLocal& r);
    static QString textoRut(const RegistroAsistenciaLocal& r);
    static QString textoNombres(const RegistroAsistenciaLocal& r);
    static QString textoApellidos(const RegistroAsistenciaLocal& r);
    // "dd-MM-yyyy HH:mm:ss" in the computer's time zone; empty without a date.
    static QString textoFecha(const RegistroAsistenciaLocal& r);
    static QString textoTipo(const RegistroAsistenciaLocal& r);

    // The date-time a row's "Fecha" text names, as wall-clock seconds (days since the
    // calendar's start times 86400 plus the second of the day): ordering these orders the
    // texts by the dates they name. Absent when the text names no date the texts can be read
    // back as (no date, or a year before 1). Computed once per list, on first use.
    std::optional<int64_t> claveFecha(int fila) const;
    // The instant a text with that key is read back as.
    static QDateTime instanteDeClave(int64_t clave);

private:
    Lista registros;
    mutable std::vector<std::optional<int64_t>> clavesFecha;
    mutable bool hayClavesFecha = false;
};

// The filtered and sorted view the table shows. One filter text per column; a row passes
// when every column contains its text (lower-cased, so the comparison ignores case). Sorting:
// codes by number, identifiers by RutComparator, dates by DateComparator's rule in reverse (so
// the ascending order puts the newest record first), the other columns by their text.
class RegistrosGuardadosFiltro : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit RegistrosGuardadosFiltro(QObject* parent = nullptr);

    // A filter field changed: `cambiado` is its column, `textos` the six fields' texts now.
    void cambiarFiltro(int cambiado, const QStringList& textos);
    // The row passes the filter texts (already lower-cased).
    static bool coincide(const RegistroAsistenciaLocal& r, const std::array<QString, 6>& filtros);

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override;

private:
    const RegistrosGuardadosModelo* modelo() const;

    bool aceptarTodos = true;
    std::array<QString, 6> filtros;
};
