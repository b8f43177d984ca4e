/*
 * Tables the sign that LlamadosRest::versionCompare gives for pairs of dotted versions, and checks
 * how VersionApp reads the announcement. The first segment that differs as text decides, by its
 * number; if none differs, the version with more segments is the greater.
 */
#include "LlamadosRest.h"
#include "bean/json/VersionApp.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    const char* publicada;
    const char* actual;
    std::optional<int32_t> signo;  // absent: the comparison fails
};

class VersionCompare : public testing::TestWithParam<Caso> {};

TEST_P(VersionCompare, Signo) {
    const Caso& c = GetParam();
    const auto r = LlamadosRest::versionCompare(QString::fromUtf8(c.publicada), QString::fromUtf8(c.actual));
    // Stops here on a mismatch; a result that is absent on both sides is a pass.
    ASSERT_EQ(r.has_value(), c.signo.has_value());
    if (r) {
        // Reduces the result to -1, 0 or 1, because only its sign is fixed, not its size.
        EXPECT_EQ((*r > 0) - (*r < 0), *c.signo);
    }
}

// 2147483647 is the largest int32_t, so one more fails instead of wrapping. A sign is accepted, a
// blank or a non-ASCII digit is not. "." loses its empty segments and counts as shorter, while ""
// fails.
INSTANTIATE_TEST_SUITE_P(
    Casos, VersionCompare,
    testing::Values(Caso{"2.0.0.10", "2.0.0.8", 1},   // numbers, not text
                    Caso{"2.0.0.8", "2.0.0.8", 0}, Caso{"2.1", "2.0.0.8", 1}, Caso{"2.0.0.8.1", "2.0.0.8", 1},
                    Caso{"2.0.0.8", "2.0.0", 1}, Caso{"2.0", "2.0.0", -1}, Caso{"2.0.0.7", "2.0.0.8", -1},
                    Caso{"2.0.08.9", "2.0.8.1", 0},   // only the first differing segment decides
                    Caso{"2.0.0.8.", "2.0.0.8", 0},   // trailing empty segments are dropped
                    Caso{"v2.0.0.9", "2.0.0.8", std::nullopt}, Caso{"2.0.0.x", "2.0.0.8", std::nullopt},
                    Caso{"2..1", "2.0.0.8", std::nullopt},   // an inner empty segment stays and is no number
                    Caso{"2.0.0. 9", "2.0.0.8", std::nullopt}, Caso{"2.0.0.2147483647", "2.0.0.8", 1},
                    Caso{"2.0.0.2147483648", "2.0.0.8", std::nullopt}, Caso{"2.0.0.+9", "2.0.0.8", 1},
                    Caso{"2.0.0.-9", "2.0.0.8", -1}, Caso{"2.0.0.٩", "2.0.0.8", std::nullopt},
                    Caso{"", "2.0.0.8", std::nullopt}, Caso{".", "2.0.0.8", -1}));

TEST(VersionApp, LecturaDelAnuncio) {
    const auto v = VersionApp::desdeJson(R"({"versionZolbix":"2.0.0.9","url":"https://x/y","notas":"z"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getVersionZolbix(), QStringLiteral("2.0.0.9"));
    EXPECT_EQ(v->getUrl(), QStringLiteral("https://x/y"));
    EXPECT_FALSE(VersionApp::desdeJson("{}")->getVersionZolbix());
    // The last input shows that a version given as a JSON number is refused, not converted to
    // text.
    for (const char* malo : {"null", "no es json", "[]", R"({"versionZolbix":2.1})"})
        EXPECT_FALSE(VersionApp::desdeJson(malo)) << malo;
}

}  // namespace
