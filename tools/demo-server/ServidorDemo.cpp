#include "ServidorDemo.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

namespace {

QString parametro(const QString& consulta, const QString& nombre) {
    for (const QString& par : consulta.split(u'&')) {
        const qsizetype igual = par.indexOf(u'=');
        if (igual > 0 && par.left(igual) == nombre) return par.mid(igual + 1);
    }
    return {};
}

bool esEntero(const QString& texto) {
    bool ok = false;
    texto.toLongLong(&ok);
    return ok;
}

}  // namespace

ServidorDemo::ServidorDemo(Opciones opciones, std::function<void(const QString&)> imprimir)
    : opciones_(std::move(opciones)), carpeta_(opciones_.carpeta), imprimir_(std::move(imprimir)) {
    carpeta_.mkpath(QStringLiteral("."));
    cargarEstado();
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
    if (tabla != QLatin1String("ATTLOG") && tabla != QLatin1String("OPERLOG")) return {400, "unknown table"};
    QFile archivo(archivoTabla(tabla));
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Append)) return {500, "cannot store"};
    QByteArray datos = cuerpo;
    if (!datos.isEmpty() && !datos.endsWith('\n')) datos.append('\n');  // single sends come without line end
    archivo.write(datos);
    archivo.close();

    const qsizetype lineas = datos.count('\n');
    imprimir_(QStringLiteral("%1: %2 line(s) into %3").arg(serie).arg(lineas).arg(tabla));
    if (esEntero(sello)) {
        // The next handshake hands back the stamp of the last upload of each table.
        QJsonObject terminales = estado_.value(QStringLiteral("terminales")).toObject();
        QJsonObject terminal = terminales.value(serie).toObject();
        terminal.insert(tabla + QStringLiteral("Stamp"), sello.toLongLong());
        terminales.insert(serie, terminal);
        estado_.insert(QStringLiteral("terminales"), terminales);
        guardarEstado();
    }
    return {200, "OK"};
}

ServidorDemo::Respuesta ServidorDemo::comandos(const QString& serie) {
    QFile archivo(archivoComandos());
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text)) return {200, "OK"};
    const QStringList lineas = QString::fromUtf8(archivo.readAll()).split(u'\n');
    archivo.close();

    QStringList comentarios;
    QStringList respuesta;
    qint64 siguiente = estado_.value(QStringLiteral("siguienteId")).toInteger(1);
    for (QString linea : lineas) {
        linea.remove(u'\r');
        if (linea.trimmed().isEmpty()) continue;
        if (linea.startsWith(u'#')) {
            comentarios << linea;
            continue;
        }
        linea.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        respuesta << QStringLiteral("C:%1:%2").arg(siguiente).arg(linea);
        imprimir_(QStringLiteral("%1: command %2 sent: %3").arg(serie).arg(siguiente).arg(linea.left(80)));
        ++siguiente;
    }
    if (respuesta.isEmpty()) return {200, "OK"};

    QSaveFile cola(archivoComandos());
    if (cola.open(QIODevice::WriteOnly)) {
        cola.write((comentarios.join(u'\n') + u'\n').toUtf8());
        cola.commit();
    }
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
    if (f.open(QIODevice::ReadOnly)) estado_ = QJsonDocument::fromJson(f.readAll()).object();
}

void ServidorDemo::guardarEstado() {
    QSaveFile f(carpeta_.filePath(QStringLiteral("estado.json")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(estado_).toJson());
        f.commit();
    }
}
