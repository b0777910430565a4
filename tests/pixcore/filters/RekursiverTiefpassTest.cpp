// Noise-adaptive blend filters of frame averaging: tables, weights and the
// three output modes, checked against hand-computed values.
#include "filters/RekursiverTiefpass.h"

#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using pixtest::Ebene;

namespace {

using V = std::vector<uint16_t>;

// The camera's defaults: n 12, b 6, c 1, d 6, g 6, strength 32.
void Standard(RekursiverTiefpass000& f) { ASSERT_EQ(f.SetParameter(12, 6, 1, 6, 6), 0); }

TEST(RekursiverTiefpass, TablesFollowTheSquareRootAboveTheKnee) {
    RekursiverTiefpass003 f;
    Standard(f);
    EXPECT_EQ(f.f, 6);  // gain shift = d
    // K = 4096 >> 6 = 64: T = 2^(n-b) = 64 and G = 2^d = 64 below it.
    EXPECT_EQ(f.T[0], 64);
    EXPECT_EQ(f.T[63], 64);
    EXPECT_EQ(f.G[63], 64);
    EXPECT_EQ(f.T[64], 64);
    EXPECT_EQ(f.T[100], 80);   // 64 * 10 / 8
    EXPECT_EQ(f.G[100], 51);   // 64 * 8 / 10 = 51.2
    EXPECT_EQ(f.T[1000], 252);
    EXPECT_EQ(f.G[1000], 16);
    EXPECT_EQ(f.T[4095], 511);
}

TEST(RekursiverTiefpass, ConstructorSettingIsProvisional) {
    RekursiverTiefpass000 f;
    EXPECT_EQ(f.n, 14);
    EXPECT_EQ(f.b, 10);
    EXPECT_EQ(f.g, 8);
    EXPECT_EQ(f.f, 4);  // a + 30 - 2n - g
    // K = 16384 >> 10 = 16; threshold base 2^a, gain base 2^f.
    EXPECT_EQ(f.T[0], 1024);
    EXPECT_EQ(f.G[0], 16);
    EXPECT_EQ(f.T[64], 2048);
    EXPECT_EQ(f.G[64], 8);
}

TEST(RekursiverTiefpass, BlendOfOnePixelVariant000) {
    struct Fall { uint16_t r, x, y; bool blended; };
    // w = (32 (4096 - diff G)) >> 12, y = (r w + x (64 - w)) >> 6.
    const Fall faelle[] = {
        {1000, 1000, 1000, true},  // w = 32
        {1000, 1010, 1005, true},  // w = 30
        {40, 50, 45, true},        // w = 27
        {100, 110, 105, true},     // w = 28
        {1000, 1040, 1023, true},  // w = 27
        {100, 200, 200, false},    // diff 100 >= T[100] = 80
        {10, 73, 73, true},        // diff 63 < 64 still blends, with w = (32 * 64) >> 12 = 0
        {10, 74, 74, false},       // diff 64 does not
    };
    for (const Fall& c : faelle) {
        RekursiverTiefpass000 f;
        Standard(f);
        Ebene ref(1, 1, c.r), img(1, 1, c.x);
        ASSERT_EQ(f.TiefpassStep(32, &ref.m, &img.m), 0);
        EXPECT_EQ(img.at(0, 0), c.y) << c.r << " " << c.x;
        EXPECT_EQ(ref.at(0, 0), c.r);  // the reference is not written

        Ebene ref2(1, 1, c.r), img2(1, 1, c.x);
        ASSERT_EQ(f.TiefpassStepReferenz(32, &ref2.m, &img2.m), 0);
        EXPECT_EQ(img2.at(0, 0), c.x);
        EXPECT_EQ(ref2.at(0, 0), c.blended ? img.at(0, 0) : c.x);

        Ebene ref3(1, 1, c.r), img3(1, 1, c.x);
        ASSERT_EQ(f.TiefpassStepBeide(32, &ref3.m, &img3.m), 0);
        EXPECT_EQ(img3.at(0, 0), img.at(0, 0));
        EXPECT_EQ(ref3.at(0, 0), c.blended ? img.at(0, 0) : c.x);
    }
}

TEST(RekursiverTiefpass, VariantsIndexTheTablesByTheirLevel) {
    // Dark reference 100, bright frame 190: diff 90. T[100] = 80 refuses,
    // T[190] = 110 (001) and T[145] = 96 (002) blend.
    Ebene ref(1, 1, 100), img(1, 1, 190);
    RekursiverTiefpass000 v0;
    Standard(v0);
    ASSERT_EQ(v0.TiefpassStep(32, &ref.m, &img.m), 0);
    EXPECT_EQ(img.at(0, 0), 190);

    RekursiverTiefpass001 v1;
    Standard(v1);
    EXPECT_EQ(v1.T[190], 110);
    // G[190] = 64 * 8 / sqrt(190) = 37: w = (32 (4096 - 3330)) >> 12 = 5;
    // y = (100*5 + 190*59) >> 6 = 182.
    ASSERT_EQ(v1.TiefpassStep(32, &ref.m, &img.m), 0);
    EXPECT_EQ(img.at(0, 0), 182);

    RekursiverTiefpass002 v2;
    Standard(v2);
    Ebene img2(1, 1, 190);
    // T[145] = 96, G[145] = 42: w = (32 (4096 - 3780)) >> 12 = 2;
    // y = (200 + 190*62) >> 6 = 187.
    ASSERT_EQ(v2.TiefpassStep(32, &ref.m, &img2.m), 0);
    EXPECT_EQ(img2.at(0, 0), 187);

    // 003: first blend as 002 gives 187; diff2 = 3, u = 188, T[188] = 109,
    // G[188] = 37: w2 = (32 (4096 - 111)) >> 12 = 31; y = (187*31 + 190*33) >> 6 = 188.
    RekursiverTiefpass003 v3;
    Standard(v3);
    Ebene img3(1, 1, 190);
    ASSERT_EQ(v3.TiefpassStep(32, &ref.m, &img3.m), 0);
    EXPECT_EQ(img3.at(0, 0), 188);
}

TEST(RekursiverTiefpass, ValuesAboveTheDepthCountAsTheMaximum) {
    RekursiverTiefpass000 f;
    Standard(f);
    // Frame 5000 > 4095, reference 100: no blend; the frame keeps 5000,
    // the reference receives the limited value in the reference modes.
    Ebene ref(1, 2, V{100, 4095}), img(1, 2, V{5000, 5000});
    ASSERT_EQ(f.TiefpassStepBeide(32, &ref.m, &img.m), 0);
    EXPECT_EQ(img.at(0, 0), 5000);
    EXPECT_EQ(ref.at(0, 0), 4095);
    // Reference 4095 against 5000 (= 4095): identical, the blend gives 4095.
    EXPECT_EQ(img.at(0, 1), 4095);
    EXPECT_EQ(ref.at(0, 1), 4095);
}

TEST(RekursiverTiefpass, BadSizesAndSettingsAreRefused) {
    RekursiverTiefpass002 f;
    Standard(f);
    Ebene ref(2, 3, 100), img(3, 2, 110);
    EXPECT_EQ(f.TiefpassStep(32, &ref.m, &img.m), -1);
    EXPECT_EQ(f.TiefpassStepReferenz(32, &ref.m, &img.m), -1);
    EXPECT_EQ(f.TiefpassStepBeide(32, &ref.m, &img.m), -1);
    EXPECT_EQ(ref.values(), V(6, 100));
    EXPECT_EQ(img.values(), V(6, 110));

    struct Fall { int n, b, c, d, g; };
    const Fall schlecht[] = {
        {12, 6, 1, 13, 6},   // K = 4096 >> 13 = 0
        {12, 6, 0, 6, 6},    // K = 0
        {12, 6, -1, 6, 6},   // negative knee
        {0, 0, 1, 0, 6},     // no bit depth
        {17, 6, 1, 6, 6},    // tables beyond 16-bit values
        {12, 6, 1, 31, 6},   // shift out of range
        {12, 6, 1, 6, -1},
        {12, 6, 1, 6, 31},
        {12, 13, 1, 6, 6},   // n - b < 0
    };
    int* const oldT = f.T;
    for (const Fall& c : schlecht) {
        EXPECT_EQ(f.SetParameter(c.n, c.b, c.c, c.d, c.g), -1) << c.n << " " << c.b << " " << c.c << " " << c.d;
        EXPECT_EQ(f.T, oldT);
        EXPECT_EQ(f.n, 12);
    }
    // The old tables still work.
    Ebene r(1, 1, 1000), x(1, 1, 1010);
    ASSERT_EQ(f.TiefpassStep(32, &r.m, &x.m), 0);
    EXPECT_EQ(x.at(0, 0), 1005);
    {
        pfbase::AllocationFailureScope fail(2);
        EXPECT_EQ(f.SetParameter(10, 4, 1, 4, 6), 2);
    }
    EXPECT_EQ(f.T, oldT);
    EXPECT_EQ(f.n, 12);

    // A filter whose first tables could not be had refuses to step.
    std::unique_ptr<RekursiverTiefpass003> leer;
    {
        pfbase::AllocationFailureScope fail(1);
        leer = std::make_unique<RekursiverTiefpass003>();
    }
    EXPECT_EQ(leer->T, nullptr);
    EXPECT_EQ(leer->TiefpassStepBeide(32, &r.m, &x.m), -1);
    EXPECT_EQ(leer->SetParameter(12, 6, 1, 6, 6), 0);
    EXPECT_EQ(leer->TiefpassStepBeide(32, &r.m, &x.m), 0);
}

} // namespace
