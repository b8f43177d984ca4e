/*
 * Checks the text and identifier helpers of FormulariosUtil and the ordering of RutComparator.
 * Most tests run a table of inputs and expected results, with SCOPED_TRACE naming the row that
 * fails. Identifiers are covered in layers: the rule of one country first, then the choice of rule
 * by country code or Pais object, and last the conversion to a number. Rejected identifiers come
 * back without a value, whereas failed conversions give 0.
 */
#include "util/FormulariosUtil.h"
#include "bean/Pais.h"
#include "comparator/RutComparator.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace {

QString q(const char* t) {
    // The literals are UTF-8 bytes; decoding them explicitly keeps accented letters intact.
    return QString::fromUtf8(t);
}

std::string opt(const std::optional<QString>& v) {
    // A missing value becomes a visible marker, so a rejected identifier cannot be mistaken for an
    // empty text in a comparison.
    return v ? v->toStdString() : std::string("<nada>");
}

std::shared_ptr<Pais> paisCon(std::optional<int64_t> id) {
    auto p = std::make_shared<Pais>();
    p->setIdPais(id);
    return p;
}

}  // namespace

TEST(FormulariosUtil, FormateaTexto) {
    struct Caso {
        const char* texto;
        bool mayus;
        const char* esperado;
    };
    // Without capitals, runs of spaces shrink to one and linking words go to lower case except at
    // the start: "de la fuente" gives "De la Fuente". With capitals, the text is only trimmed and
    // raised, so inner spaces stay. A tab inside the text does not separate words, hence
    // "Juan\tpérez".
    const Caso casos[] = {
        {"  maría DE los   ángeles PÉREZ  ", false, "María de los Ángeles Pérez"},
        {"de la fuente", false, "De la Fuente"},
        {"juan y pedro", false, "Juan y Pedro"},
        {"  ana maría  ", true, "ANA MARÍA"},
        {" ana   maría\t", true, "ANA   MARÍA"},
        {"lola", false, "Lola"},
        {"ana LOS", false, "Ana los"},
        {"LOS ÁNGELES", false, "Los Ángeles"},
        {"maría DEL carmen", false, "María del Carmen"},
        {"josé  de   la  o", false, "José de la O"},
        {"ÑANDÚ ñuñoa", false, "Ñandú Ñuñoa"},
        {"dela rosa", false, "Dela Rosa"},
        {"juan\tpÉrez", false, "Juan\tpérez"},
        {"\n  peña \r", false, "Peña"},
        {"d'ANGELO", false, "D'angelo"},
        {"", false, ""},
        {"   ", false, ""},
        {" \t\r\n", true, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const QString r = FormulariosUtil::formateaTexto(q(c.texto), c.mayus);
        EXPECT_EQ(r.toStdString(), std::string(c.esperado));
        // Blank input must give an empty string, not a null one. QString's == treats the two
        // alike, so this needs a check of its own.
        EXPECT_FALSE(r.isNull());
    }
    for (bool mayus : {false, true}) {
        EXPECT_EQ(FormulariosUtil::formateaTexto(QString(), mayus), QString(""));
        EXPECT_EQ(FormulariosUtil::formateaTexto(std::nullopt, mayus), QString(""));
    }
}

TEST(FormulariosUtil, MayusculasSegunElLocaleDelProceso) {
    // Keeps the current default locale. It is put back before the skip and the final check, either
    // of which may end the test, so that later tests do not run under Turkish rules.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString mayus = FormulariosUtil::formateaTexto(q("istanbul"), true);
    QLocale::setDefault(anterior);
    if (mayus == u"ISTANBUL") GTEST_SKIP() << "Qt built without locale-aware case mapping";
    EXPECT_EQ(mayus.toStdString(), "İSTANBUL");
}

TEST(FormulariosUtil, NoEsMayus) {
    // Linking words are recognised in any letter case, but as whole words: "dela" and "de " with
    // its space, listed below, are not.
    for (const char* p : {"de", "DEL", "Da", "das", "al", "la", "LAS", "y", "Los", "lo"}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(FormulariosUtil::noEsMayus(q(p)));
    }
    for (const char* p : {"el", "dela", "", "d", "yo", "de "}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(FormulariosUtil::noEsMayus(q(p)));
    }
}

TEST(FormulariosUtil, ValidaRutChileno) {
    // Separators are dropped wherever they stand, and the result is grouped anew: "1.0000.013K"
    // becomes "10.000.013-K". The last character is the check character, and a small k is accepted
    // and kept as typed.
    const std::pair<const char*, const char*> validos[] = {
        {"12.345.678-5", "12.345.678-5"}, {"123456785", "12.345.678-5"},      {"12345678-5", "12.345.678-5"},
        {"1.234.567-4", "1.234.567-4"},   {"12345674", "1.234.567-4"},        {"123.456-0", "123.456-0"},
        {"1234560", "123.456-0"},         {"10000013-K", "10.000.013-K"},     {"10000013-k", "10.000.013-k"},
        {"1.0000.013K", "10.000.013-K"},  {"1-2-3-4-5-6-7-4", "1.234.567-4"},
    };
    for (const auto& [entrada, esperado] : validos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(opt(FormulariosUtil::validaRUTCL(q(entrada))), esperado);
    }
    // Spaces around the number are not trimmed away but make it invalid. The trailing line break
    // has a case of its own because a $ in a regular expression also matches just before one.
    const char* invalidos[] = {"12.345.678-4",
                               "10000013-0",
                               "",
                               "-",
                               ".",
                               "12.345.678-",
                               "12a45678-5",
                               " 12345678-5",
                               "12345678-5 ",
                               "12345678-5\n",
                               "12.345.678-X"};
    for (const char* entrada : invalidos) {
        SCOPED_TRACE(entrada);
        EXPECT_FALSE(FormulariosUtil::validaRUTCL(q(entrada)));
    }
    // Bodies of five or of nine digits fail whatever the check character.
    for (const QChar dv : QStringLiteral("0123456789Kk")) {
        SCOPED_TRACE(dv.toLatin1());
        // The twelve characters include the right one for either body, so the refusal has to come
        // from the length.
        EXPECT_FALSE(FormulariosUtil::validaRUTCL(QStringLiteral("12345-") + dv));
        EXPECT_FALSE(FormulariosUtil::validaRUTCL(QStringLiteral("123456789-") + dv));
    }
}

TEST(FormulariosUtil, ValidarRut) {
    struct Caso {
        int32_t cuerpo;
        char dv;
        bool valido;
    };
    // The check characters follow the modulo 11 rule with weights 2 to 7 from the right. For
    // 12345678 the sum is 138, the remainder 6, and 11 - 6 gives 5. For 10000013 the sum is 12,
    // the remainder 1, and the resulting 10 is written K. Here a small k is refused, unlike in
    // validaRUTCL(), and so is a negative body.
    const Caso casos[] = {
        {12345678, '5', true},  {1234567, '4', true},   {123456, '0', true},
        {10000013, 'K', true},  {0, '0', true},         {12345678, '4', false},
        {10000013, 'k', false}, {10000013, '0', false}, {-12345678, '5', false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuerpo);
        EXPECT_EQ(FormulariosUtil::validarRut(c.cuerpo, QChar::fromLatin1(c.dv)), c.valido);
    }
}

TEST(FormulariosUtil, ValidaDniPeruano) {
    // Eight digits alone are accepted without a check character. If one follows, it may be a digit
    // or a capital letter: 12345678 takes 1 or E, and 00000000 takes 6 or K. The result has a
    // single dash before the check character, wherever the separators stood.
    const std::pair<const char*, const char*> validos[] = {
        {"12345678", "12345678"},     {"12345678-1", "12345678-1"},   {"123456781", "12345678-1"},
        {"12345678-E", "12345678-E"}, {"12.345.678-1", "12345678-1"}, {"1234567-81", "12345678-1"},
        {"00000000-6", "00000000-6"}, {"00000000K", "00000000-K"},
    };
    for (const auto& [entrada, esperado] : validos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(opt(FormulariosUtil::validaDNIPE(q(entrada))), esperado);
    }
    // These cover a wrong check character, a small letter, too few or too many digits, and a
    // trailing line break.
    const char* invalidos[] = {"12345678-2", "1234567",     "12345678-e", "",          "1234567a",
                               "12345678-K", "123456789-1", "-",          "12.345.67", "12345678-1\n"};
    for (const char* entrada : invalidos) {
        SCOPED_TRACE(entrada);
        EXPECT_FALSE(FormulariosUtil::validaDNIPE(q(entrada)));
    }
}

TEST(FormulariosUtil, ValidaCedulaDominicana) {
    // Eleven digits are needed, the last being the check digit. The result is the bare digits,
    // without the separators of the input.
    const std::pair<const char*, const char*> validos[] = {
        {"123-4567890-3", "12345678903"},
        {"12345678903", "12345678903"},
        {"1.2.3.4567890-3", "12345678903"},
        {"00000000000", "00000000000"},
    };
    for (const auto& [entrada, esperado] : validos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(opt(FormulariosUtil::validaDNIDO(q(entrada))), esperado);
    }
    for (const char* entrada :
         {"123-4567890-4", "1234567890", "123456789031", "", "1234567890a", "12345678903\n"}) {
        SCOPED_TRACE(entrada);
        EXPECT_FALSE(FormulariosUtil::validaDNIDO(q(entrada)));
    }
}

TEST(FormulariosUtil, ValidaIdentificacionSegunPais) {
    // Blank or missing text is refused whatever the country, including the codes 0 and 999, which
    // have no rule of their own.
    for (int32_t pais : {152, 604, 214, 0, 999}) {
        SCOPED_TRACE(pais);
        for (const char* blanco : {"", "   ", "\t"})
            EXPECT_FALSE(FormulariosUtil::validaIdentificacionEmpleado(q(blanco), pais));
        EXPECT_FALSE(FormulariosUtil::validaIdentificacionEmpleado(QString(), pais));
        EXPECT_FALSE(FormulariosUtil::validaIdentificacionEmpleado(std::nullopt, pais));
    }
    struct Caso {
        int32_t pais;
        const char* texto;
        const char* esperado;
    };
    // Codes 0 and 999 fall back to the Chilean rule. The same text can pass in one country and
    // fail in another: "12345678-5" is a valid RUT, but 5 is the wrong check character under 604,
    // and 214 wants eleven digits.
    const Caso casos[] = {
        {152, "12345678-5", "12.345.678-5"},
        {0, "12345678-5", "12.345.678-5"},
        {999, "123456785", "12.345.678-5"},
        {604, "123456781", "12345678-1"},
        {214, "123-4567890-3", "12345678903"},
        {152, "12345678903", "<nada>"},
        {604, "12345678-5", "<nada>"},
        {214, "12345678-5", "<nada>"},
        // The text goes on untrimmed.
        {152, " 12345678-5", "<nada>"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.pais) + " " + c.texto);
        EXPECT_EQ(opt(FormulariosUtil::validaIdentificacionEmpleado(q(c.texto), c.pais)), c.esperado);
        // The overload that takes a Pais must agree with the one that takes its code.
        EXPECT_EQ(opt(FormulariosUtil::validaIdentificacionEmpleado(q(c.texto), paisCon(c.pais))), c.esperado);
    }
    // The settings row's country may be missing or carry no code: the Chilean rule applies.
    for (const auto& sinCodigo : {std::shared_ptr<Pais>(), paisCon(std::nullopt)}) {
        EXPECT_EQ(opt(FormulariosUtil::validaIdentificacionEmpleado(q("123456785"), sinCodigo)),
                  "12.345.678-5");
        // Validation falls back to the Chilean rule when the country has no code, but conversion
        // does not: it gives 0 for a text that yields 12345678 under code 152.
        EXPECT_EQ(FormulariosUtil::convertirIdentificador(q("12.345.678-5"), sinCodigo), 0);
    }
    EXPECT_EQ(FormulariosUtil::convertirIdentificador(q("12.345.678-5"), paisCon(152)), 12345678);
}

TEST(FormulariosUtil, NumerosRut) {
    struct Caso {
        const char* texto;
        bool conDigito;
        const char* esperado;
    };
    // Separators go first. Without the flag, the last remaining character is then dropped as the
    // check character, so a lone "K" leaves nothing.
    const Caso casos[] = {
        {"", false, ""},
        {"", true, ""},
        {"12.345.678-5", false, "12345678"},
        {"12.345.678-5", true, "123456785"},
        {"-", false, ""},
        {"K", false, ""},
        {"K", true, "K"},
        {"10.000.013-k", false, "10000013"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(FormulariosUtil::numerosRut(q(c.texto), c.conDigito).toStdString(), c.esperado);
    }
}

TEST(FormulariosUtil, ConvertirIdentificador) {
    struct Caso {
        int32_t pais;
        const char* texto;
        int32_t esperado;
    };
    // The conversion does not verify check digits. Under 152 a body of nine digits is converted
    // and one of ten gives 0. Under 214 the last nine characters count: "12345678903" gives
    // 345678903, while a dash among them gives 0. Under 604 dots are not removed, so a dotted text
    // gives 0 as well.
    const Caso casos[] = {
        {152, "12.345.678-5", 12345678},
        {152, "1234567890-1", 0},
        {152, "123.456.789-0", 123456789},
        {604, "12345678-1", 12345678},
        {604, "12.345.678-1", 0},
        {214, "12345678903", 345678903},
        {214, "123-4567890-3", 0},
        {214, "903", 903},
        {0, "12.345.678-5", 0},
        {999, "12345678", 0},
        {152, "abc", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.pais) + " " + c.texto);
        // Some rows print an error, which the capture keeps out of the test output. It has to end
        // within the same pass, since googletest allows a single stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(FormulariosUtil::convertirIdentificador(q(c.texto), c.pais), c.esperado);
        testing::internal::GetCapturedStderr();
    }
    testing::internal::CaptureStderr();
    FormulariosUtil::convertirIdentificador(q("12.345.678-1"), 604);
    // A text that cannot be converted must be named in the message.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("12.345.678"), std::string::npos);
}

TEST(FormulariosUtil, AyudasDeTexto) {
    EXPECT_EQ(FormulariosUtil::capitalizarPalabras(QString()), QString(""));
    EXPECT_EQ(FormulariosUtil::capitalizarPalabras(std::nullopt), QString(""));
    EXPECT_FALSE(FormulariosUtil::capitalizarPalabras(QString()).isNull());
    // Unlike formateaTexto(), this makes no exception for linking words and leaves inner spaces
    // alone; only the ends are trimmed.
    const std::pair<const char*, const char*> capitalizar[] = {
        {"  hola MUNDO  cruel ", "Hola Mundo  Cruel"},
        {"ñandú", "Ñandú"},
        {"", ""},
        {"DE LA FUENTE", "De La Fuente"},
    };
    for (const auto& [entrada, esperado] : capitalizar) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(FormulariosUtil::capitalizarPalabras(q(entrada)).toStdString(), esperado);
    }

    // The part before the @ keeps two characters and the rest become stars, so nine letters give
    // two and seven stars. Parts of one or two letters have nothing to hide. Text around an
    // address is dropped, but if no address is recognised, as with capital letters, the input
    // comes back unchanged.
    const std::pair<const char*, const char*> correos[] = {
        {"juanperez@correo.cl", "ju*******@correo.cl"},
        {"escriba a ab@x.cl hoy", "ab@x.cl"},
        {"a@b.cl", "a@b.cl"},
        {"pedro12@mail.com", "pe*****@mail.com"},
        {"sin correo", "sin correo"},
        {"Juan@Correo.CL", "Juan@Correo.CL"},
    };
    for (const auto& [entrada, esperado] : correos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(FormulariosUtil::obtenerNickCorreo(q(entrada)).toStdString(), esperado);
    }

    // An accent is removed whether it is part of the letter or follows it as a separate combining
    // mark, as in the third case. The letters ø and ß have no base letter plus mark to split into,
    // so they stay.
    const std::pair<const char*, const char*> acentos[] = {
        {"Ñandú Pérez", "Nandu Perez"}, {"àéîõü ç", "aeiou c"}, {"e\xCC\x81", "e"}, {"ø ß", "ø ß"}, {"", ""},
    };
    for (const auto& [entrada, esperado] : acentos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(FormulariosUtil::quitarAcentos(q(entrada)).toStdString(), esperado);
    }

    EXPECT_EQ(FormulariosUtil::unirTextos({}), QString(""));
    // The prompt text empties the result when it comes first; in a later position it is joined
    // like any other text.
    EXPECT_EQ(FormulariosUtil::unirTextos({QStringLiteral("Ingrese..."), QStringLiteral("a")}), QString(""));
    EXPECT_EQ(FormulariosUtil::unirTextos({QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("a&b&"));
    EXPECT_EQ(FormulariosUtil::unirTextos({QStringLiteral("x"), QStringLiteral("Ingrese...")}),
              QStringLiteral("x&Ingrese...&"));
    const QString largo = FormulariosUtil::unirTextos({QString(30, u'a'), QString(30, u'b')});
    // The result is cut at 50 characters: 30 letters, the separator and 19 more letters. The
    // closing separator is lost as well.
    EXPECT_EQ(largo, QString(30, u'a') + u'&' + QString(19, u'b'));
}

TEST(RutComparator, Orden) {
    struct Caso {
        std::optional<QString> a, b;
        int signo;  // ascending
    };
    // A seven-digit RUT gets a "0" in front to line up with an eight-digit one, so "9.999.999-9"
    // sorts before "10.000.013-K". A missing value counts as empty text. For "123.456-0" the
    // padded texts are "0123.456-0" and "01.234.567-4", and the digit 2 sorts after the dot.
    const Caso casos[] = {
        {q("1.234.567-4"), q("12.345.678-5"), -1},
        {q("12.345.678-5"), q("1.234.567-4"), 1},
        {QString(), QString(), 0},
        {std::nullopt, std::nullopt, 0},
        {std::nullopt, q(""), 0},
        {q("12.345.678-5"), q("12.345.678-5"), 0},
        {q("9.999.999-9"), q("10.000.013-K"), -1},
        {q("12.345.678-5"), q("12.345.678-5x"), -1},
        // Only one "0" goes in front: a six-digit body lines up with neither.
        {q("123.456-0"), q("1.234.567-4"), 1},
        {std::nullopt, q("1.234.567-4"), -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(opt(c.a) + " / " + opt(c.b));
        const int asc = RutComparator::compare(c.a, c.b, true);
        const int desc = RutComparator::compare(c.a, c.b, false);
        // Reduces the result to its sign, because the table gives directions and not sizes. The
        // descending result must be the exact negative.
        EXPECT_EQ((asc > 0) - (asc < 0), c.signo);
        EXPECT_EQ(desc, -asc);
    }
    // The value is the difference of the first differing code units ("0" against "1").
    EXPECT_EQ(RutComparator::compare(q("1.234.567-4"), q("12.345.678-5"), true), -1);
    // When one text begins with the whole of the other, the value is the difference in length,
    // here two characters.
    EXPECT_EQ(RutComparator::compare(q("12.345.678-5"), q("12.345.678-5xy"), true), -2);
}
