/*
 * Answers the requests of an attendance terminal and keeps what it uploads in plain files under
 * one folder. The constructor loads the saved state and the keys of the stored records; after that
 * atender is the single way in, picking a handler by path and method. An upload appends lines to
 * its table's file and saves its stamp, which the next handshake sends back to that terminal.
 * Commands travel the other way, from a text file to the terminal, and their results are just
 * printed. The handlers share the state object and the key set, and take no lock of their own
 * because atender already holds it.
 */
#include "ServidorDemo.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

namespace {

QString parametro(const QString& consulta, const QString& nombre) {
    for (const QString& par : consulta.split(u'&')) {
        const qsizetype igual = par.indexOf(u'=');
        // In "SN=A1&table=ATTLOG", asking for "table" finds the "=" at 5 and returns "ATTLOG". A
        // pair without "=" or with nothing before it is skipped, and the first match wins.
        if (igual > 0 && par.left(igual) == nombre) return par.mid(igual + 1);
    }
    return {};
}

bool esEntero(const QString& texto) {
    bool ok = false;
    texto.toLongLong(&ok);
    return ok;
}

// An attendance server keeps one row per record: the employee code and the date-time, the first
// two fields. The terminal sends each record at once and again with the next stamp send (with
// type 0 then), so the same record comes more than once.
QString claveRegistro(const QByteArray& linea) {
    // For "12\tT\t0\t1" the key is "12\tT". A line with fewer than two tabs is its own key.
    return QString::fromUtf8(linea).section(u'\t', 0, 1);
}

}  // namespace

ServidorDemo::ServidorDemo(Opciones opciones, std::function<void(const QString&)> imprimir)
    : opciones_(std::move(opciones)), carpeta_(opciones_.carpeta), imprimir_(std::move(imprimir)) {
    // The folder has to exist before the command file can be created in it.
    carpeta_.mkpath(QStringLiteral("."));
    cargarEstado();
    cargarRegistros();
    // Created only when absent, so commands still queued survive a restart.
    if (!QFile::exists(archivoComandos())) {
        QFile f(archivoComandos());
        if (f.open(QIODevice::WriteOnly)) {
            f.write("# One command per line, for example INFO_PC or CLEAR LOG_PC.\n"
                    "# Write a tab as \\t. Each command is served once, then removed from here.\n");
        }
    }
}

QString ServidorDemo::archivoComandos() const { return carpeta_.filePath(QStringLiteral("comandos.txt")); }

QString ServidorDemo::archivoTabla(const QString& tabla) const {
    return carpeta_.filePath(tabla + QStringLiteral(".txt"));
}

ServidorDemo::Respuesta ServidorDemo::atender(const QString& metodo, const QString& ruta, const QString& consulta,
                                              const QByteArray& cuerpo) {
    const QString serie = parametro(consulta, QStringLiteral("SN"));
    if (serie.isEmpty()) return {400, "SN missing"};
    // Held until the handler returns, printing included. The mutex is not recursive, so neither a
    // handler nor the print callback may call atender again.
    std::lock_guard lock(mutex_);
    if (ruta == QLatin1String("/iclock/cdata") && metodo == QLatin1String("GET")) return handshake(serie);
    if (ruta == QLatin1String("/iclock/cdata") && metodo == QLatin1String("POST")) {
        const QString tabla = parametro(consulta, QStringLiteral("table"));
        const QString sello = parametro(consulta, tabla == QLatin1String("OPERLOG") ? QStringLiteral("OpStamp")
                                                                                   : QStringLiteral("Stamp"));
        return subida(serie, tabla, sello, cuerpo);
    }
    if (ruta == QLatin1String("/iclock/getrequest") && metodo == QLatin1String("GET")) return comandos(serie);
    if (ruta == QLatin1String("/iclock/devicecmd") && metodo == QLatin1String("POST")) return resultado(serie, cuerpo);
    return {404, "Not found"};
}

ServidorDemo::Respuesta ServidorDemo::handshake(const QString& serie) {
    // A serial not seen before yields empty objects here, so both of its stamps go out as 0.
    const QJsonObject terminal = estado_.value(QStringLiteral("terminales")).toObject().value(serie).toObject();
    QString cuerpo = QStringLiteral("GET OPTION FROM: %1\n").arg(serie);
    cuerpo += QStringLiteral("ATTLOGStamp=%1\n").arg(terminal.value(QStringLiteral("ATTLOGStamp")).toInteger());
    cuerpo += QStringLiteral("OPERLOGStamp=%1\n").arg(terminal.value(QStringLiteral("OPERLOGStamp")).toInteger());
    cuerpo += QStringLiteral("Delay=%1\n").arg(opciones_.delay);
    cuerpo += QStringLiteral("TimeZone=%1\n").arg(opciones_.timeZone);
    if (opciones_.mayus == 0 || opciones_.mayus == 1) cuerpo += QStringLiteral("Mayus=%1\n").arg(opciones_.mayus);
    imprimir_(QStringLiteral("%1: handshake").arg(serie));
    return {200, cuerpo.toUtf8()};
}

ServidorDemo::Respuesta ServidorDemo::subida(const QString& serie, const QString& tabla, const QString& sello,
                                             const QByteArray& cuerpo) {
    // The table name becomes a file name and part of a state key, so just these two are accepted.
    if (tabla != QLatin1String("ATTLOG") && tabla != QLatin1String("OPERLOG")) return {400, "unknown table"};
    const bool asistencia = tabla == QLatin1String("ATTLOG");
    QByteArray datos;
    qsizetype recibidas = 0;
    QSet<QString> nuevas;
    if (asistencia) {
        for (QByteArray linea : cuerpo.split('\n')) {
            if (linea.endsWith('\r')) linea.chop(1);
            if (linea.trimmed().isEmpty()) continue;
            ++recibidas;
            const QString clave = claveRegistro(linea);
            // Checks both earlier uploads and this body. With three lines, one already stored and
            // two equal to each other, one is written and the message says 3 received, 1 new, 2
            // already held.
            if (registros_.contains(clave) || nuevas.contains(clave)) continue;
            nuevas.insert(clave);
            datos += linea + '\n';
        }
    } else {
        datos = cuerpo;
        if (!datos.isEmpty() && !datos.endsWith('\n'))
            datos.append('\n');  // single sends come without line end
        // Every line now ends in a line feed, so counting them counts the lines: "A\nB" became
        // "A\nB\n", which gives 2.
        recibidas = datos.count('\n');
    }
    if (!datos.isEmpty()) {
        QFile archivo(archivoTabla(tabla));
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::Append) || archivo.write(datos) != datos.size())
            return {500, "cannot store"};
    }
    // Done after the write has succeeded. Added earlier, keys of a failed write would make the
    // terminal's next try look already held, and those records would be lost.
    registros_.unite(nuevas);

    if (asistencia) {
        imprimir_(QStringLiteral("%1: %2 ATTLOG line(s), %3 new, %4 already held")
                      .arg(serie)
                      .arg(recibidas)
                      .arg(nuevas.size())
                      .arg(recibidas - nuevas.size()));
    } else {
        imprimir_(QStringLiteral("%1: %2 line(s) into %3").arg(serie).arg(recibidas).arg(tabla));
    }
    // A missing or non-numeric stamp leaves the previous one in place.
    if (esEntero(sello)) {
        // The next handshake hands back the stamp of the last upload of each table.
        QJsonObject terminales = estado_.value(QStringLiteral("terminales")).toObject();
        // Qt's JSON values are copies, so the changed terminal must be put back into the list, and
        // the list into the state.
        QJsonObject terminal = terminales.value(serie).toObject();
        terminal.insert(tabla + QStringLiteral("Stamp"), sello.toLongLong());
        terminales.insert(serie, terminal);
        estado_.insert(QStringLiteral("terminales"), terminales);
        guardarEstado();
    }
    return {200, "OK"};
}

// The queue is not split by terminal: whichever asks first receives all the waiting commands.
ServidorDemo::Respuesta ServidorDemo::comandos(const QString& serie) {
    QFile archivo(archivoComandos());
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text)) return {200, "OK"};
    const QStringList lineas = QString::fromUtf8(archivo.readAll()).split(u'\n');
    archivo.close();

    QStringList comentarios;
    QStringList respuesta;
    // Numbering starts at 1 when no state has been saved.
    qint64 siguiente = estado_.value(QStringLiteral("siguienteId")).toInteger(1);
    for (QString linea : lineas) {
        linea.remove(u'\r');
        if (linea.trimmed().isEmpty()) continue;
        if (linea.startsWith(u'#')) {
            comentarios << linea;
            continue;
        }
        linea.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        // With the counter at 5, the line INFO_PC goes out as "C:5:INFO_PC" and the next command
        // gets 6.
        respuesta << QStringLiteral("C:%1:%2").arg(siguiente).arg(linea);
        imprimir_(QStringLiteral("%1: command %2 sent: %3").arg(serie).arg(siguiente).arg(linea.left(80)));
        ++siguiente;
    }
    // With nothing to send, the command file is left as it is.
    if (respuesta.isEmpty()) return {200, "OK"};

    QSaveFile cola(archivoComandos());
    if (cola.open(QIODevice::WriteOnly)) {
        // Writing back just the comment lines is what takes the served commands out of the queue.
        cola.write((comentarios.join(u'\n') + u'\n').toUtf8());
        cola.commit();
    }
    // Saved so that a restart does not hand out the same numbers again.
    estado_.insert(QStringLiteral("siguienteId"), siguiente);
    guardarEstado();
    return {200, (respuesta.join(u'\n') + u'\n').toUtf8()};
}

ServidorDemo::Respuesta ServidorDemo::resultado(const QString& serie, const QByteArray& cuerpo) {
    imprimir_(QStringLiteral("%1: result %2").arg(serie, QString::fromUtf8(cuerpo)));
    return {200, "OK"};
}

void ServidorDemo::cargarEstado() {
    QFile f(carpeta_.filePath(QStringLiteral("estado.json")));
    // A missing or unparsable file gives an empty object, which means stamps of 0 and command
    // numbers from 1.
    if (f.open(QIODevice::ReadOnly)) estado_ = QJsonDocument::fromJson(f.readAll()).object();
}

void ServidorDemo::cargarRegistros() {
    QFile f(archivoTabla(QStringLiteral("ATTLOG")));
    if (!f.open(QIODevice::ReadOnly)) return;
    for (QByteArray linea : f.readAll().split('\n')) {
        // Must match the trimming in subida: on a line with just two fields, a carriage return
        // left in place would become part of the key, and the record would not be recognised.
        if (linea.endsWith('\r')) linea.chop(1);
        if (!linea.trimmed().isEmpty()) registros_.insert(claveRegistro(linea));
    }
}

void ServidorDemo::guardarEstado() {
    // QSaveFile replaces the old file only on commit, so an interrupted write leaves the previous
    // state intact.
    QSaveFile f(carpeta_.filePath(QStringLiteral("estado.json")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(estado_).toJson());
        f.commit();
    }
}
