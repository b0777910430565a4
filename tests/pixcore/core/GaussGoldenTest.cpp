// The two-dimensional pair-mean binomial (GaussFilter000), which the
// sharpening runs on every frame, pinned value for value: one hash over its
// output for every half width 1 to 6 on sizes down to the least each half
// width takes (n + 1 rows, n + 2 columns), on noisy 16-bit planes and on
// the demo's scene, on every kernel copy the processor can take.
#include "core/GaussFilter.h"

#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

using pixtest::Ebene;

namespace {

class GaussGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    pixtest::PfadWahl wahl{GetParam()};
};

TEST_P(GaussGolden, EveryHalfWidthKeepsItsOutput) {
    pixtest::Fnv64 fnv;
    uint32_t seed = 5;
    const TestSzene szene(48, 61);
    for (int n = 1; n <= 6; ++n) {
        const int groessen[][2] = {{n + 1, n + 2}, {n + 2, n + 5}, {2 * n + 3, 3 * n + 1}, {37, 45}, {48, 61}};
        for (const auto& g : groessen) {
            const int rows = g[0], columns = g[1];
            const std::size_t anzahl = static_cast<std::size_t>(rows) * columns;
            for (int inhalt = 0; inhalt < 2; ++inhalt) {
                std::vector<uint16_t> v = pixtest::Rauschen(anzahl, 0xffff, seed++);
                if (inhalt == 1) {
                    if (rows != 48) continue;
                    v = szene.green;
                }
                Ebene in(rows, columns, v), out(rows, columns, uint16_t{0xBEEF});
                GaussFilter000 f;
                fnv.Wort(static_cast<uint32_t>(f.GaussMittelung(n, &in.m, &out.m)));
                fnv.Ebene(out.pixels);
            }
        }
    }
    char zeile[40];
    std::snprintf(zeile, sizeof zeile, "0x%016" PRIx64 "ull", fnv.h);
    SCOPED_TRACE(zeile);
    EXPECT_EQ(fnv.h, 0x26ff97ff5187f8d4ull);
}

// A class derived from the filter may replace its row operations, so it
// runs them; with nothing replaced it gives the same output.
TEST_P(GaussGolden, DerivedClassGivesTheSameOutput) {
    struct Abgeleitet : GaussFilter000 {};
    for (int n = 1; n <= 3; ++n) {
        Ebene in(23, 19, pixtest::Rauschen(23 * 19, 0xffff, 40 + n)), a(23, 19), b(23, 19);
        GaussFilter000 f;
        Abgeleitet g;
        ASSERT_EQ(f.GaussMittelung(n, &in.m, &a.m), 1);
        ASSERT_EQ(g.GaussMittelung(n, &in.m, &b.m), 1);
        EXPECT_EQ(a.pixels, b.pixels) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Pfade, GaussGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

}  // namespace
