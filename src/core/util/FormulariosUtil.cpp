/*
 * Normalises names, identity numbers and e-mail addresses for employee forms. Validation picks a
 * rule by country code, strips separators, matches a pattern and then compares a computed check
 * character; an empty result means rejection. Conversion to a number is a separate path that
 * checks no check character, so callers who need a valid number must validate first. The calls
 * share no changing state.
 */
#include "FormulariosUtil.h"

#include "Consola.h"
#include "TextoUtil.h"
#include "bean/Pais.h"

#include <QLocale>
#include <QRegularExpression>
#include <array>

namespace {

// formateaTexto looks up only words of up to three characters, so a longer particle added here
// would have no effect there.
const QStringList& particulas() {
    static const QStringList* const lista = new QStringList{
        QStringLiteral("de"),  QStringLiteral("del"), QStringLiteral("da"),  QStringLiteral("das"),
        QStringLiteral("al"),  QStringLiteral("la"),  QStringLiteral("las"), QStringLiteral("y"),
        QStringLiteral("los"), QStringLiteral("lo")};
    return *lista;
}

// The whole text must match, as with a full match: "$" never stops before a final line feed.
bool coincideEntero(const QString& patron, const QString& texto) {
    return QRegularExpression(QRegularExpression::anchoredPattern(patron)).match(texto).hasMatch();
}

QString sinPuntosNiGuiones(const QString& texto) {
    QString r = texto;
    r.remove(u'.');
    r.remove(u'-');
    return r;
}

// Length in UTF-16 units of the first character, so a surrogate pair stays whole.
qsizetype largoPrimerCaracter(const QString& t) {
    return (t.size() >= 2 && t[0].isHighSurrogate() && t[1].isLowSurrogate()) ? 2 : 1;
}

QString inicialMayuscula(const QString& palabra, const QLocale& locale) {
    const qsizetype n = largoPrimerCaracter(palabra);
    return locale.toUpper(palabra.left(n)) + locale.toLower(palabra.mid(n));
}

// Strict decimal reading: an optional sign and ASCII digits, nothing else.
std::optional<int64_t> leerEntero64(const QString& texto) {
    // Keeps out the surrounding blanks that toLongLong accepts. Nineteen digits can still exceed
    // 64 bits, which is why its flag is checked too.
    if (!coincideEntero(QStringLiteral("[+-]?[0-9]{1,19}"), texto)) return std::nullopt;
    bool ok = false;
    const qint64 v = texto.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// A country without a code, or no country, matches none of the known ones.
int64_t codigoPais(const std::shared_ptr<Pais>& pais) {
    // With 0, validation falls to the Chilean rule while convertirIdentificador returns 0.
    return pais ? pais->getIdPais().value_or(0) : 0;
}

}  // namespace

QString FormulariosUtil::formateaTexto(const std::optional<QString>& texto, bool mayus) {
    const QString recortado = TextoUtil::recortar(texto.value_or(QString()));
    if (recortado.isEmpty()) return QStringLiteral("");
    const QLocale locale;
    if (mayus) return locale.toUpper(recortado);

    // Consecutive spaces yield empty pieces, which the loop skips. "PLAZA DE  LOS HEROES" becomes
    // "Plaza de los Heroes".
    const QStringList piezas = recortado.split(u' ');
    QString resultado;
    for (qsizetype j = 0; j < piezas.size(); ++j) {
        const QString& pieza = piezas[j];
        if (pieza.isEmpty()) continue;
        if (!resultado.isEmpty()) resultado += u' ';
        if (pieza.size() <= 3 && j != 0 && noEsMayus(pieza)) {
            resultado += locale.toLower(pieza);
        } else {
            resultado += inicialMayuscula(pieza, locale);
        }
    }
    return resultado;
}

bool FormulariosUtil::noEsMayus(const QString& palabra) {
    for (const QString& p : particulas()) {
        if (palabra.compare(p, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

std::optional<QString> FormulariosUtil::validaIdentificacionEmpleado(const std::optional<QString>& texto,
                                                                     const std::shared_ptr<Pais>& pais) {
    return validaIdentificacionEmpleado(texto, codigoPais(pais));
}

std::optional<QString> FormulariosUtil::validaIdentificacionEmpleado(const std::optional<QString>& texto,
                                                                     int64_t idPais) {
    // Only the blank test uses the trimmed copy; the country rules receive the text as given, and
    // spaces around it fail their patterns.
    if (!texto || TextoUtil::recortar(*texto).isEmpty()) return std::nullopt;
    switch (idPais) {
        case kPaisRepublicaDominicana:
            return validaDNIDO(*texto);
        case kPaisPeru:
            return validaDNIPE(*texto);
        default:
            return validaRUTCL(*texto);
    }
}

std::optional<QString> FormulariosUtil::validaRUTCL(const QString& texto) {
    const QString limpio = sinPuntosNiGuiones(texto);
    if (limpio.isEmpty()) return std::nullopt;

    // Dots before every completed group of three digits, counted from the right.
    QString formateado = u'-' + limpio.right(1);
    const QString cuerpo = limpio.left(limpio.size() - 1);
    int enGrupo = 0;
    for (qsizetype i = cuerpo.size() - 1; i >= 0; --i) {
        formateado.prepend(cuerpo[i]);
        // The test on i prevents a leading dot: the body "123456" becomes "123.456", not
        // ".123.456".
        if (++enGrupo == 3 && i != 0) {
            formateado.prepend(u'.');
            enGrupo = 0;
        }
    }
    if (!coincideEntero(QStringLiteral("^\\d{1,2}\\.\\d{3}\\.\\d{3}[-][0-9kK]{1}$"), formateado) &&
        !coincideEntero(QStringLiteral("^\\d{3}\\.\\d{3}[-][0-9kK]{1}$"), formateado)) {
        return std::nullopt;
    }

    // The pattern has guaranteed one dash with a body before it and one character after it, so
    // both indexes exist.
    const QStringList partes = QString(formateado).remove(u'.').split(u'-');
    bool ok = false;
    const int32_t rut = partes[0].toInt(&ok);
    if (!ok) return std::nullopt;
    // validarRut expects "K", so a typed "k" is raised for the check only; the returned text keeps
    // the case typed.
    const QChar dv = partes[1][0].toUpper();
    if (!validarRut(rut, dv)) return std::nullopt;
    return formateado;
}

std::optional<QString> FormulariosUtil::validaDNIPE(const QString& texto) {
    if (texto.isEmpty()) return std::nullopt;
    // Eight digits alone carry no check character, so only their form is tested.
    if (!texto.contains(u'-') && texto.size() <= 8) {
        if (coincideEntero(QStringLiteral("^\\d{8}$"), texto)) return texto;
        return std::nullopt;
    }

    const QString limpio = sinPuntosNiGuiones(texto);
    if (limpio.isEmpty()) return std::nullopt;
    const QString dni = limpio.left(limpio.size() - 1) + u'-' + limpio.right(1);
    if (!coincideEntero(QStringLiteral("^\\d{8}[-][0-9A-Z]{1}$"), dni)) return std::nullopt;

    static constexpr std::array<int, 8> kPesos = {3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 8; ++i) suma += (dni[i].unicode() - u'0') * kPesos[static_cast<size_t>(i)];
    const int g = suma % 11;
    // The index runs from 0 to 10, matching the eleven characters of each table below. For
    // 12345678 the sum is 138, the remainder 6 and the index 5, so both "1" and "E" are accepted.
    const int indice = g == 0 ? 0 : 11 - g;

    static const QString kDigitos = QStringLiteral("67890112345");
    static const QString kLetras = QStringLiteral("KABCDEFGHIJ");
    const QChar dv = dni[9];
    const QChar esperado = dv.isDigit() ? kDigitos[indice] : kLetras[indice];
    if (dv != esperado) return std::nullopt;
    return dni;
}

std::optional<QString> FormulariosUtil::validaDNIDO(const QString& texto) {
    const QString limpio = sinPuntosNiGuiones(texto);
    if (!coincideEntero(QStringLiteral("^\\d{11}$"), limpio)) return std::nullopt;

    int suma = 0;
    for (int i = 0; i < 10; ++i) {
        // Luhn sum: every second digit is doubled and a two-digit product adds its digits, so 7
        // gives 14 and adds 5.
        const int producto = (limpio[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 2);
        suma += producto / 10 + producto % 10;
    }
    // A sum of 23 expects 7; the outer remainder turns 10 into 0 when the sum is a multiple of
    // ten.
    const int esperado = (10 - suma % 10) % 10;
    if (limpio[10].unicode() - u'0' != esperado) return std::nullopt;
    return limpio;
}

bool FormulariosUtil::validarRut(int32_t rut, QChar dv) {
    // No body is negative; the rule below assumes non-negative digits.
    if (rut < 0) return false;
    int32_t s = 1;
    // Digits are taken from the right with weights 9, 8, 7, 6, 5, 4, then 9 again. For 12345678, s
    // passes through 7, 8, 6, 3, 1, 2, 9 and ends at 6, which gives "5"; 0 stands for "K".
    for (int32_t m = 0; rut != 0; rut /= 10, ++m) s = (s + rut % 10 * (9 - m % 6)) % 11;
    const QChar esperado = s != 0 ? QChar(u'0' + s - 1) : QChar(u'K');
    return dv == esperado;
}

QString FormulariosUtil::numerosRut(const QString& texto, bool conDigito) {
    if (texto.isEmpty()) return QStringLiteral("");
    QString r = sinPuntosNiGuiones(texto);
    // "12.345.678-5" gives "12345678" here, and "123456785" with the check digit kept.
    if (!conDigito) r.chop(1);
    return r;
}

int32_t FormulariosUtil::convertirIdentificador(const QString& texto, const std::shared_ptr<Pais>& pais) {
    return convertirIdentificador(texto, codigoPais(pais));
}

int32_t FormulariosUtil::convertirIdentificador(const QString& texto, int64_t idPais) {
    QString cuerpo;
    switch (idPais) {
        case kPaisChile:
            cuerpo = sinPuntosNiGuiones(texto);
            cuerpo.chop(1);
            break;
        case kPaisPeru:
            cuerpo = QString(texto).remove(u'-');
            cuerpo.chop(1);
            break;
        case kPaisRepublicaDominicana:
            // Separators are not removed here, so the text should be the eleven bare digits
            // validaDNIDO returns: "00112345678" gives 112345678, check digit included.
            cuerpo = texto.right(9);
            break;
        default:
            return 0;
    }
    const auto numero = leerEntero64(cuerpo);
    if (!numero) {
        Consola::error(QStringLiteral("Identificador no numérico: \"") + cuerpo + u'"');
        return 0;
    }
    // Nine digits always fit in 32 bits, so the cast below loses nothing; a minus sign counts
    // towards the length.
    if (QString::number(*numero).size() >= 10) return 0;
    return static_cast<int32_t>(*numero);
}

// Unlike formateaTexto, this keeps runs of spaces and capitalises the particles too.
QString FormulariosUtil::capitalizarPalabras(const std::optional<QString>& texto) {
    if (!texto || texto->isNull()) return QStringLiteral("");
    const QString recortado = TextoUtil::recortar(*texto);
    const QLocale locale;
    QString resultado;
    bool inicioPalabra = true;
    for (qsizetype i = 0; i < recortado.size();) {
        const qsizetype n = largoPrimerCaracter(recortado.mid(i, 2));
        const QString caracter = recortado.mid(i, n);
        if (caracter == u" ") {
            resultado += caracter;
            inicioPalabra = true;
        } else {
            resultado += inicioPalabra ? locale.toUpper(caracter) : locale.toLower(caracter);
            inicioPalabra = false;
        }
        i += n;
    }
    return resultado;
}

QString FormulariosUtil::obtenerNickCorreo(const QString& texto) {
    static const QString kPatron = QStringLiteral("([A-Za-z1-9]+)(@)([a-z]+\\.[a-z]+)");
    const QRegularExpressionMatch m = QRegularExpression(kPatron).match(texto);
    if (!m.hasMatch()) return texto;
    QString usuario = m.captured(1);
    // Masking starts at the third character: "juan" becomes "ju**", and a user part of one or two
    // characters stays readable. Text around the address is dropped.
    for (qsizetype i = 2; i < usuario.size(); ++i) usuario[i] = u'*';
    return usuario + u'@' + m.captured(3);
}

// Decomposition must come first: it splits "Ñ" into "N" and a separate mark that can be removed.
// Letters without a decomposition, such as "ø", stay.
QString FormulariosUtil::quitarAcentos(const QString& texto) {
    // The block of combining diacritical marks, U+0300 to U+036F.
    return texto.normalized(QString::NormalizationForm_D)
        .remove(QRegularExpression(QStringLiteral("[\\x{0300}-\\x{036F}]+")));
}

QString FormulariosUtil::unirTextos(const QStringList& textos) {
    if (textos.isEmpty() || textos.first() == u"Ingrese...") return QStringLiteral("");
    QString r;
    for (const QString& t : textos) r += t + u'&';
    // The last item keeps its "&" ("A", "B" give "A&B&"), and the cut may fall inside an item.
    return r.left(50);
}
