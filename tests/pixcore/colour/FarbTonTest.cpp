/*
 * Pins down an in-place colour transform on very small planes. Farb_Ton1 replaces red and blue by
 * their shares of R + G + B on a given scale and leaves green alone; Farb_Ton1Invers rebuilds red
 * and blue from the two shares and green. The tests fix the integer arithmetic, the clamping and
 * the return of 0 for planes of unequal size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixcore/TestFarbEbenen.h"
#include "colour/FarbTon.h"

using pixtest::Ebenen;

namespace {

TEST(FarbTon, SharesOfTheSum) {
    // The black pixel has the sum 0 and must still give 0. The grey one gives 100 x 3000 / 300 =
    // 1000.
    Ebenen e({0, 100, 65535}, {0, 100, 0}, {0, 100, 0});
    EXPECT_EQ(Farb_Ton1(&e.mr, &e.mg, &e.mb, 3000), 1);
    EXPECT_EQ(e.r, (std::vector<uint16_t>{0, 1000, 3000}));
    EXPECT_EQ(e.b, (std::vector<uint16_t>{0, 1000, 0}));
    EXPECT_EQ(e.g, (std::vector<uint16_t>{0, 100, 0}));
}

TEST(FarbTon, InverseRebuildsFromSharesAndGreen) {
    // Green's own share is 3000 - 2000 = 1000, so the sum is 100 x 3000 / 1000 = 300 and red is
    // 300 x 1000 / 3000 = 100.
    Ebenen e({1000}, {100}, {1000});
    EXPECT_EQ(Farb_Ton1Invers(&e.mr, &e.mg, &e.mb, 3000), 1);
    EXPECT_EQ(e.r[0], 100);
    EXPECT_EQ(e.b[0], 100);
    EXPECT_EQ(e.g[0], 100);
}

TEST(FarbTon, InverseRenormalisesSharesAboveTheWholeAndClamps) {
    // Shares 2000 + 2000 >= 3000 are rescaled to 1500 each; then d = 1 and
    // s = min(50 x 3000, 50 + 6000) = 6050; red = 6050 x 1500 / 3000 = 3025,
    // clamped to 3000.
    Ebenen e({2000}, {50}, {2000});
    Farb_Ton1Invers(&e.mr, &e.mg, &e.mb, 3000);
    EXPECT_EQ(e.r[0], 3000);
    EXPECT_EQ(e.b[0], 3000);
}

TEST(FarbTon, InverseProductsBeyond32BitsStayCorrect) {
    // s = min(60000 x 32767 / 2767, 60000 + 65534) = 125534; s x r passes
    // 32 bits, and the true result clamps to the scale.
    Ebenen e({30000}, {60000}, {0});
    // 125534 x 30000 = 3766020000 is beyond a signed 32-bit integer; divided by 32767 it is
    // 114933, hence the clamp.
    Farb_Ton1Invers(&e.mr, &e.mg, &e.mb, 32767);
    EXPECT_EQ(e.r[0], 32767);
    EXPECT_EQ(e.b[0], 0);
}

TEST(FarbTon, RoundTripRestoresTheColour) {
    const std::vector<uint16_t> R = {1000, 16383, 0, 123, 4000, 8000};
    const std::vector<uint16_t> G = {2000, 16383, 50, 456, 3000, 9000};
    const std::vector<uint16_t> B = {500, 16383, 0, 789, 7000, 10};
    Ebenen e(R, G, B);
    // Pixel (123, 456, 789) becomes shares 2946 and 18898; the inverse finds the sum 1367 instead
    // of 1368 and returns 122 and 788.
    Farb_Ton1(&e.mr, &e.mg, &e.mb, 32767);
    Farb_Ton1Invers(&e.mr, &e.mg, &e.mb, 32767);
    for (size_t i = 0; i < R.size(); ++i) {
        // Two integer divisions lose at most a few counts.
        EXPECT_NEAR(e.r[i], R[i], 3) << i;
        EXPECT_NEAR(e.b[i], B[i], 3) << i;
        EXPECT_EQ(e.g[i], G[i]) << i;
    }
}

TEST(FarbTon, MismatchedPlanesAreLeftAlone) {
    Ebenen e({100, 100}, {100}, {100, 100});
    EXPECT_EQ(Farb_Ton1(&e.mr, &e.mg, &e.mb, 3000), 0);
    EXPECT_EQ(Farb_Ton1Invers(&e.mr, &e.mg, &e.mb, 3000), 0);
    EXPECT_EQ(e.r, (std::vector<uint16_t>{100, 100}));
}

TEST(FarbTon, ZeroScaleGivesZeroWithoutDividing) {
    Ebenen e({0, 5}, {7, 7}, {0, 5});
    Farb_Ton1Invers(&e.mr, &e.mg, &e.mb, 0);
    EXPECT_EQ(e.r, (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(e.b, (std::vector<uint16_t>{0, 0}));
}

}  // namespace
