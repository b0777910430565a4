// Frame averaging through the image-algorithms interface with settings
// that all differ (the camera's defaults give g = b = d = 6, which hides a
// mix-up of group 1100's places), against the blend worked out from the
// table formulas.
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/Matrizen.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

using I = int64_t;

// n sets the value range 2^n, g the weight scale 2^g and a the weight of the reference at no
// difference. b lowers the threshold to 2^(n-b). c and d place the knee at 2^n * c / 2^d, and d
// also scales the weight table to 2^d.
struct Einstellung { int n, g, a, b, c, d; };

// Flat up to the knee K; above it the threshold grows with sqrt(v / K) and the weight factor falls
// by the same ratio. With the settings below, v = 3072 is four times K = 768, so the threshold
// goes from 32 to 64 and the factor from 16 to 8.
I Tabelle(bool threshold, const Einstellung& e, I v) {
    const I K = (I{1} << e.n) * e.c >> e.d;
    const double base = threshold ? std::ldexp(1.0, e.n - e.b) : std::ldexp(1.0, e.d);
    if (v < K) return static_cast<I>(base);
    return threshold ? static_cast<I>(base * std::sqrt(double(v)) / std::sqrt(double(K)))
                     : static_cast<I>(base * std::sqrt(double(K)) / std::sqrt(double(v)));
}

// One pixel; returns whether it blended and the result.
bool Mische(int variant, const Einstellung& e, I ref, I img, I& y) {
    const I vmax = (I{1} << e.n) - 1, sh = e.n - e.b + e.d, ganz = I{1} << e.g;
    const I r = std::min(ref, vmax), x = std::min(img, vmax), delta = std::llabs(r - x);
    const I i = variant == 0 ? r : variant == 1 ? x : (r + x) >> 1;
    // Before truncation, threshold times weight factor is 2^sh, so a difference below the
    // threshold keeps w from going negative. On refusal y is left as it was.
    if (delta >= Tabelle(true, e, i)) return false;
    auto clamp = [&](I v) { return std::min(std::max<I>(v, 0), vmax); };
    // Below the knee with ref 500 and img 508: 27 * (512 - 16 * 8) >> 9 = 20, then (20 * 500 + 12
    // * 508) >> 5 = 503.
    const I w = (e.a * ((I{1} << sh) - Tabelle(false, e, i) * delta)) >> sh;
    y = clamp((w * r + (ganz - w) * x) >> e.g);
    if (variant == 3) {
        // Variant 3 blends the result with the frame once more, indexed by their mean: 503 against
        // 508 gives weight 22 and 504.
        const I d2 = std::llabs(y - x), i2 = (x + y) >> 1;
        if (d2 < Tabelle(true, e, i2)) {
            const I w2 = (e.a * ((I{1} << sh) - Tabelle(false, e, i2) * d2)) >> sh;
            y = clamp((w2 * y + (ganz - w2) * x) >> e.g);
        }
    }
    return true;
}

TEST(TiefpassEinstellungen, GroupPlacesReachTheFilterInTheirRoles) {
    // n 12, g 5, a 27, b 7, c 3, d 4: knee 768, threshold 32 below it.
    const Einstellung e{12, 5, 27, 7, 3, 4};
    const int N = 64;
    const auto refs = Zufall(N, 4096, 61u), steps = Zufall(N, 90, 62u);
    for (int variant = 0; variant <= 3; ++variant)
        for (int mode : {0, 1, 2}) {
            std::unique_ptr<BildAlgorithmenInterface> bai(CreateBildAlgorithmenInterface(0x3fff));
            int p[8];
            // Reading the group first means that whatever it returns beyond the first seven places
            // is passed back unchanged.
            bai->GetParameter(1100, p, nullptr);
            const int mine[7] = {mode, e.n, e.g, e.a, e.b, e.c, e.d};
            std::copy(mine, mine + 7, p);
            bai->SetParameter(1100, p, nullptr);
            Ebene first(1, N, refs), frame(1, N), ref(1, N);
            for (int k = 0; k < N; ++k)
                frame.pixels[k] = static_cast<uint16_t>(std::min(4095, refs[k] + steps[k] - 20));
            const Ebene frame0(1, N, frame.values());
            ASSERT_EQ(bai->InitRekursivenTiefpassReferenz(&first.m, 0), 0);
            ASSERT_EQ(bai->RekursiverTiefpassStep(&frame.m, variant), 0);
            ASSERT_EQ(bai->GetRekursivenTiefpassReferenz(&ref.m, 0), 0);
            int blended = 0;
            for (int k = 0; k < N; ++k) {
                I y = 0;
                const bool b = Mische(variant, e, refs[k], frame0.pixels[k], y);
                blended += b;
                const I x = frame0.pixels[k];
                // Only mode 1 leaves the frame as it came in; the new reference is the blend, or
                // the frame where nothing blended, in all three modes.
                const I wantFrame = (mode == 1 || !b) ? x : y;
                const I wantRef = mode == 0 ? wantFrame : (b ? y : x);
                ASSERT_EQ(frame.pixels[k], wantFrame) << variant << " " << mode << " " << k;
                ASSERT_EQ(ref.pixels[k], wantRef) << variant << " " << mode << " " << k;
            }
            // Both outcomes must occur, otherwise the threshold would go untested.
            EXPECT_GT(blended, 0);
            EXPECT_LT(blended, N);
        }
}

} // namespace
