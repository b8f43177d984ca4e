// Makes a new installation in the working directory: ./data/data.db, encrypted with a
// freshly generated key, and ./config/terminal.ini (mode 0600) holding that key.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "util/Instalacion.h"

namespace {

void uso() {
    std::fputs(
        "Uso: initdb --serial NUMERO_DE_SERIE --pais 152|604|214 --servidor URL --puerto N\n"
        "            [--offline] [--ajuste CLAVE=VALOR]...\n"
        "\n"
        "  --serial    número de serie con que el terminal se presenta al servidor\n"
        "  --pais      país de los documentos de identidad: 152 Chile, 604 Perú,\n"
        "              214 República Dominicana\n"
        "  --servidor  dirección del servidor de asistencia con su esquema (http://...)\n"
        "  --puerto    puerto del servidor (1 a 65535)\n"
        "  --offline   permite iniciar sin conexión con el servidor\n"
        "  --ajuste    otro ajuste del archivo config/terminal.ini, por ejemplo\n"
        "              --ajuste reader/spool=/var/spool/lector\n"
        "\n"
        "Crea ./data/data.db y ./config/terminal.ini; nunca sobrescribe una base existente.\n",
        stderr);
}

bool entero(const QString& texto, int64_t& valor) {
    bool ok = false;
    valor = texto.toLongLong(&ok);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    OpcionesInstalacion opciones;
    bool serial = false, pais = false, servidor = false, puerto = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            uso();
            return 0;
        }
        if (a == QLatin1String("--offline")) {
            opciones.inicioOffline = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "initdb: falta el valor de %s\n\n", qPrintable(a));
            uso();
            return 2;
        }
        const QString valor = args[++i];
        if (a == QLatin1String("--serial") && !valor.trimmed().isEmpty()) {
            opciones.serial = valor;
            serial = true;
        } else if (a == QLatin1String("--pais") && entero(valor, opciones.pais) &&
                   Instalacion::paisConocido(opciones.pais)) {
            pais = true;
        } else if (a == QLatin1String("--servidor") && !valor.trimmed().isEmpty()) {
            opciones.servidor = valor;
            servidor = true;
        } else if (a == QLatin1String("--puerto") && entero(valor, opciones.puerto) && opciones.puerto >= 1 &&
                   opciones.puerto <= 65535) {
            puerto = true;
        } else if (a == QLatin1String("--ajuste") && valor.indexOf(QLatin1Char('=')) > 0) {
            const qsizetype igual = valor.indexOf(QLatin1Char('='));
            opciones.ajustes.append({valor.left(igual).trimmed(), valor.mid(igual + 1)});
        } else {
            std::fprintf(stderr, "initdb: argumento no válido: %s %s\n\n", qPrintable(a), qPrintable(valor));
            uso();
            return 2;
        }
    }
    if (!serial || !pais || !servidor || !puerto) {
        std::fputs("initdb: faltan argumentos obligatorios\n\n", stderr);
        uso();
        return 2;
    }

    try {
        Instalacion::crear(QDir::currentPath(), opciones);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "initdb: %s\n", e.what());
        return 1;
    }
    std::printf("Instalación creada en %s (data/data.db, config/terminal.ini)\n", qPrintable(QDir::currentPath()));
    return 0;
}
