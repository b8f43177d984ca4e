#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class Pais;

// Shapes the identity data of employees before it is shown or stored: capitalisation of
// names, and validation and formatting of the national identity number of Chile (RUT),
// Peru (DNI) and the Dominican Republic. Stateless apart from the particle list; safe on
// any thread. Case mapping follows the process's default locale.
class FormulariosUtil {
  public:
    FormulariosUtil() = delete;

    // Country codes (Pais::idPais); any other code is handled as Chile.
    static constexpr int64_t kPaisChile = 152;
    static constexpr int64_t kPaisPeru = 604;
    static constexpr int64_t kPaisRepublicaDominicana = 214;

    // The name trimmed, then upper-cased with `mayus`; otherwise each word capitalised,
    // runs of spaces collapsed to one, and the particles ("de", "la", "y", ...) in lower
    // case except as the first word. An absent, null or blank text gives the empty text.
    static QString formateaTexto(const std::optional<QString>& texto, bool mayus);
    // The word is one of the particles, ignoring case.
    static bool noEsMayus(const QString& palabra);

    // The identity number in the normal form of the country's rule, absent when invalid
    // or blank. A null country follows the Chilean rule, like any unknown one.
    static std::optional<QString> validaIdentificacionEmpleado(const std::optional<QString>& texto,
                                                               const std::shared_ptr<Pais>& pais);
    static std::optional<QString> validaIdentificacionEmpleado(const std::optional<QString>& texto,
                                                               int64_t idPais);
    // "123456785" -> "12.345.678-5" when the check character fits; bodies of six to eight digits.
    static std::optional<QString> validaRUTCL(const QString& texto);
    // Eight digits, or eight digits, a dash and the check character ("12345678-E").
    static std::optional<QString> validaDNIPE(const QString& texto);
    // Eleven digits, the last one the check digit; dots and dashes are ignored.
    static std::optional<QString> validaDNIDO(const QString& texto);
    // The check character computed for the RUT body is `dv` (case matters: "K").
    static bool validarRut(int32_t rut, QChar dv);
    // The text without "." and "-", and without its check character unless `conDigito`.
    static QString numerosRut(const QString& texto, bool conDigito);

    // The identity number as a number (body only); 0 when it does not fit in nine digits,
    // cannot be read or the country has no rule.
    static int32_t convertirIdentificador(const QString& texto, const std::shared_ptr<Pais>& pais);
    static int32_t convertirIdentificador(const QString& texto, int64_t idPais);
    // The trimmed text with the first character and each one after a space in upper case,
    // the others in lower case.
    static QString capitalizarPalabras(const std::optional<QString>& texto);
    // The first e-mail address in the text with its user part masked after two
    // characters ("ju****@correo.cl"); the text unchanged when it holds none.
    static QString obtenerNickCorreo(const QString& texto);
    // The text without its combining diacritical marks ("Ñandú" -> "Nandu").
    static QString quitarAcentos(const QString& texto);
    // Every item followed by "&", cut to 50 characters; empty for an empty list or when
    // the first item is the prompt "Ingrese...".
    static QString unirTextos(const QStringList& textos);
};
