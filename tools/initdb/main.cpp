// Makes a new installation in the working directory: ./data/data.db, encrypted with a
// freshly generated key, and ./config/terminal.ini (mode 0600) holding that key. With
// --mostrar-servidor it only prints the server address the installation there dials.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "bean/AdmsDAO.h"
#include "util/Ajustes.h"
#include "util/Instalacion.h"

namespace {

// Writes to stderr even when asked for with --help, so stdout carries only results. It does not
// exit; the caller picks the exit code. The text is separate from the parser and kOpcionesAjuste,
// so a new option or limit has to be entered here by hand too.
void uso() {
    std::fputs(
        "Uso: initdb --serial NUMERO_DE_SERIE --pais 152|604|214 --servidor URL --puerto N\n"
        "            [--offline] [--ajuste CLAVE=VALOR]...\n"
        "            [--nube-clave CLAVE|-] [--nube-iv PIEZA] [--nube-direccion URL] [--nube-tiempo MS]\n"
        "            [--version-direccion URL] [--version-tiempo MS] [--ca-bundle ARCHIVO]\n"
        "       initdb --mostrar-servidor\n"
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
        "  Búsqueda de personas por RUT en la nube (sin ellos no se consulta):\n"
        "  --nube-clave        clave AES del servicio: 16 letras o dígitos; con \"-\" se lee\n"
        "                      de la entrada estándar (así no queda en la lista de procesos)\n"
        "  --nube-iv           fragmento del vector de inicio: 8 letras minúsculas\n"
        "  --nube-direccion    dirección https del servicio (.../api/rutfind/find)\n"
        "  --nube-tiempo       tiempo máximo de la consulta en milisegundos\n"
        "  Aviso de nueva versión (sin dirección no se consulta):\n"
        "  --version-direccion dirección https del anuncio (.../Movil-public/version-zolbix.json)\n"
        "  --version-tiempo    tiempo máximo de la consulta en milisegundos\n"
        "  --ca-bundle         archivo PEM con autoridades de certificación adicionales\n"
        "\n"
        "Crea ./data/data.db y ./config/terminal.ini; nunca sobrescribe una base existente.\n"
        "Con --mostrar-servidor solo muestra la dirección con que el terminal de la instalación\n"
        "de esta carpeta llama a su servidor (dirección:puerto/); no cambia nada.\n",
        stderr);
}

// valor is overwritten even when the text is not a number: "12x" leaves 0 in it and returns false.
// Use valor only after a true result.
bool entero(const QString& texto, int64_t& valor) {
    bool ok = false;
    valor = texto.toLongLong(&ok);
    return ok;
}

// The named cloud and TLS options: the setting each one writes and the check of its value.
struct OpcionAjuste {
    const char* opcion;
    const char* clave;
    // Takes the value by non-const reference because a check may also rewrite it into the form to
    // be stored, as esArchivo does.
    bool (*valido)(QString& valor);
};

// The pattern has to cover the whole value. Without the anchoring, a 17-character key would pass
// the 16-character check because part of it matches.
bool coincide(const QString& valor, const char* patron) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(patron))).match(valor).hasMatch();
}
bool esClaveAes(QString& v) { return coincide(v, "[A-Za-z0-9]{16}"); }
bool esPiezaIv(QString& v) { return coincide(v, "[a-z]{8}"); }
bool esHttps(QString& v) { return coincide(v, "https://[^\\s/?#]+(/\\S*)?"); }
// Accepts 1 to 600000, that is, up to ten minutes; zero and negative times are refused.
bool esMilisegundos(QString& v) {
    int64_t ms = 0;
    return entero(v, ms) && ms > 0 && ms <= 600000;
}
bool esArchivo(QString& v) {
    const QFileInfo f(v);
    if (!f.isFile() || !f.isReadable()) return false;
    v = f.absoluteFilePath();  // the program runs from its own working directory
    return true;
}

constexpr OpcionAjuste kOpcionesAjuste[] = {
    {"--nube-clave", Ajustes::kNubeClaveAes, esClaveAes},
    {"--nube-iv", Ajustes::kNubePiezaIv, esPiezaIv},
    {"--nube-direccion", Ajustes::kNubeDireccion, esHttps},
    {"--nube-tiempo", Ajustes::kNubeTotalMs, esMilisegundos},
    {"--version-direccion", Ajustes::kVersionDireccion, esHttps},
    {"--version-tiempo", Ajustes::kVersionTotalMs, esMilisegundos},
    {"--ca-bundle", Ajustes::kCaBundle, esArchivo},
};

// Matches the exact, case-sensitive option name. The pointer refers to the static table, so it
// stays valid and must not be freed; null means the name is not in the table, and main then tries
// its remaining branches.
const OpcionAjuste* opcionAjuste(const QString& argumento) {
    for (const OpcionAjuste& o : kOpcionesAjuste) {
        if (argumento == QLatin1String(o.opcion)) return &o;
    }
    return nullptr;
}

// The base address the terminal of the installation in the working directory dials, from the
// first server-address row as the terminal reads it. Reads only; the database key is never
// printed.
int mostrarServidor() {
    if (!QFileInfo::exists(QStringLiteral("data/data.db"))) {
        std::fprintf(stderr, "initdb: no hay una instalación en %s (falta data/data.db)\n",
                     qPrintable(QDir::currentPath()));
        return 1;
    }
    // A result that tests false means the read failed, while an empty list means it worked but
    // found no row. The two cases get different messages, and both end with code 1.
    const auto lista = AdmsDAO().obtenerListaAdms();
    if (!lista) {
        std::fputs("initdb: no se pudo leer la dirección del servidor de la instalación\n", stderr);
        return 1;
    }
    // isEmpty() has to be tested before first(), which may not be called on an empty list.
    if (lista->isEmpty() || !lista->first()) {
        std::fputs("initdb: la instalación no guarda la dirección de su servidor\n", stderr);
        return 1;
    }
    std::printf("%s\n", qPrintable(lista->first()->urlBase()));
    return 0;
}

}  // namespace

// Exit codes: 0 for success or --help, 1 when reading or creating the installation fails, 2 for
// wrong arguments. Arguments are handled from left to right and the first wrong one ends the run,
// so nothing is created until the whole line has been accepted.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    OpcionesInstalacion opciones;
    // These record which mandatory options arrived with an accepted value. Repeating one is
    // allowed, and the last value wins.
    bool serial = false, pais = false, servidor = false, puerto = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            uso();
            return 0;
        }
        if (a == QLatin1String("--mostrar-servidor")) {
            // The program name is already removed, so a size of 1 means the option stands alone.
            if (args.size() == 1) return mostrarServidor();
            std::fputs("initdb: --mostrar-servidor va solo\n\n", stderr);
            uso();
            return 2;
        }
        if (a == QLatin1String("--offline")) {
            opciones.inicioOffline = true;
            // Skips the value handling below, since this option takes none; otherwise it would
            // swallow the next argument.
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "initdb: falta el valor de %s\n\n", qPrintable(a));
            uso();
            return 2;
        }
        // The increment consumes the value: with the option at index 0 the value is index 1, and
        // the loop goes on at 2.
        const QString valor = args[++i];
        // Each branch tests the name and the value together, so a known option with a bad value
        // falls through to the final else. "--puerto 70000" is stored in opciones.puerto, fails
        // the range test and ends there with code 2, so the stored number is never used.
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
        } else if (const OpcionAjuste* o = opcionAjuste(a)) {
            QString v = valor;
            // Compares pointers, not text, which relies on the table row being filled from this
            // same constant. One line is read from standard input and trimmed, so surrounding
            // blanks do not spoil the length check; empty input fails that check.
            if (o->clave == Ajustes::kNubeClaveAes && v == QLatin1String("-"))
                v = QTextStream(stdin).readLine().trimmed();
            if (!o->valido(v)) {
                // The key itself is never echoed.
                std::fprintf(stderr, "initdb: valor no válido para %s\n\n", o->opcion);
                uso();
                // Returning here also keeps a rejected key away from the final else, which prints
                // the value.
                return 2;
            }
            // Stores v, not valor, because v holds the key read from standard input or the
            // absolute path set by the check.
            opciones.ajustes.append({QString::fromLatin1(o->clave), v});
        } else if (a == QLatin1String("--ajuste") && valor.indexOf(QLatin1Char('=')) > 0) {
            // Splits at the first equals sign, so "a/b=c=d" gives the key "a/b" and the value
            // "c=d". An equals sign at position 0 was refused above for lack of a key. The value
            // is kept as typed and may be empty.
            const qsizetype igual = valor.indexOf(QLatin1Char('='));
            opciones.ajustes.append({valor.left(igual).trimmed(), valor.mid(igual + 1)});
        } else {
            std::fprintf(stderr, "initdb: argumento no válido: %s %s\n\n", qPrintable(a), qPrintable(valor));
            uso();
            return 2;
        }
    }
    // Checked only after the loop because the options may come in any order.
    if (!serial || !pais || !servidor || !puerto) {
        std::fputs("initdb: faltan argumentos obligatorios\n\n", stderr);
        uso();
        return 2;
    }

    // A failure in crear arrives as an exception; its text goes to stderr and the code is 1, which
    // lets a script tell it from wrong arguments.
    try {
        Instalacion::crear(QDir::currentPath(), opciones);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "initdb: %s\n", e.what());
        return 1;
    }
    std::printf("Instalación creada en %s (data/data.db, config/terminal.ini)\n", qPrintable(QDir::currentPath()));
    return 0;
}
