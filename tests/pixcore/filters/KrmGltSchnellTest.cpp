// Kernels 006 and 008 against a plain 64-bit evaluation of the two-stage
// mix, on either side of the offsets where their row loops switch between
// single-precision, double and integer quotients, with 16-bit pixels that
// drive every measure to its top, and small values whose quotients are
// often whole (where an estimated quotient lands just beside it), on every
// kernel copy the processor can take.
#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"
#include "filters/KrmGltFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

int64_t Erwartet(const Ebene& e, int r, int c, bool ohne, int64_t k) {
    auto px = [&](int dr, int dc) { return static_cast<int64_t>(e.at(r + dr, c + dc)); };
    const int64_t C = px(0, 0);
    auto mitte = [&](int64_t p, int64_t q) { return ohne ? (p + q) >> 1 : (p + q + 2 * C) >> 2; };
    const int64_t wm = std::llabs(2 * C - px(-1, -1) - px(1, 1)) + k;
    const int64_t wa = std::llabs(2 * C - px(-1, 1) - px(1, -1)) + k;
    const int64_t wh = std::llabs(2 * C - px(0, -1) - px(0, 1)) + k;
    const int64_t wv = std::llabs(2 * C - px(-1, 0) - px(1, 0)) + k;
    const int64_t Mm = mitte(px(-1, -1), px(1, 1)), Ma = mitte(px(-1, 1), px(1, -1));
    const int64_t Mh = mitte(px(0, -1), px(0, 1)), Mv = mitte(px(-1, 0), px(1, 0));
    const int64_t dw = (Ma * wm + Mm * wa) / (wm + wa), ds = 2 * wm * wa / (wm + wa);
    const int64_t sw = (Mv * wh + Mh * wv) / (wh + wv), ss = 2 * wh * wv / (wh + wv);
    return (sw * ds + dw * ss) / (ds + ss);
}

class KrmGltSchnell : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    pixtest::PfadWahl wahl{GetParam()};
};

TEST_P(KrmGltSchnell, MatchesPlainIntegerMixAroundTheSwitches) {
    const int rows = 23, columns = 31;
    for (int muster = 0; muster < 4; ++muster) {
        Ebene in(rows, columns, Zufall(rows * columns, 65536, 99 + muster));
        if (muster == 1)  // extremes next to each other: the largest curvatures
            for (int i = 0; i < rows * columns; ++i) in.pixels[i] = (i % 3 == 0) ? 65535 : 0;
        if (muster == 2)  // small values: many whole quotients
            for (uint16_t& v : in.pixels) v = static_cast<uint16_t>(v % 7);
        if (muster == 3)  // two levels far apart
            for (uint16_t& v : in.pixels) v = v < 20000 ? 3 : 65000;
        for (bool ohne : {false, true}) {
            for (int k : {1, 2, 128, 1 << 16, (1 << 18) - 1, 1 << 18, (1 << 18) + 1, (1 << 20) - 1, 1 << 20,
                          (1 << 20) + 1}) {
                Ebene out(rows, columns);
                if (ohne)
                    CKrmGltFilter008(k).Glaettung(&in.m, &out.m);
                else
                    CKrmGltFilter006(k).Glaettung(&in.m, &out.m);
                for (int r = 1; r < rows - 1; ++r)
                    for (int c = 1; c < columns - 1; ++c)
                        ASSERT_EQ(Erwartet(in, r, c, ohne, k), out.at(r, c))
                            << "muster " << muster << " 008 " << ohne << " k " << k << " at " << r << "," << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pfade, KrmGltSchnell, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

} // namespace
