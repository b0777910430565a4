/*
 * Checks a lens distortion correction and a tone mapping on images small enough to work out by
 * hand. For the correction, SetKameraModell only describes the camera; ErzeugeKorrekturTabellen
 * turns that into tables of source column, source row and fractions, which the two correction
 * calls then read. The tests look into these tables, and one overwrites entries to reach a chosen
 * fraction. For the tone mapping, Init sets the image size and mode and SetParameter the factors,
 * in either order but before a Map call, and the luminance and local mean buffers are read
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/ToneMapping.h"
#include "filters/Verzeichnungskorrektur.h"
#include "pixcore/Matrizen.h"

namespace {

// Holds three planes of rows * cols samples from Create until Clear in the destructor. Tests pass
// a nonzero fill where a written pixel must be told from an untouched one.
struct Drei {
    C3I2Matrizen m;
    Drei(int rows, int cols, uint16_t wert = 0) {
        m.Create(rows, cols);
        for (uint16_t* p : {m.plane1, m.plane2, m.plane3}) std::fill(p, p + rows * cols, wert);
    }
    ~Drei() { m.Clear(); }
    uint16_t& At(int k, int r, int c) { return (k == 0 ? m.plane1 : k == 1 ? m.plane2 : m.plane3)[r * m.columns + c]; }
};

// Focal lengths of 1 and a centre at 0 make pixel and normalised coordinates the same, so without
// distortion each pixel maps to itself.
const double kEins[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(Verzeichnungskorrektur, IdentityModel) {
    CKameraVerzeichnungskorrektur000 v;
    const double k[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(v.SetKameraModell(kEins, 1, k, 7, 5), 0);
    ASSERT_EQ(v.ErzeugeKorrekturTabellen(), 0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(v.spalten.data[r * 7 + c], c);
            EXPECT_EQ(v.zeilen.data[r * 7 + c], r);
            EXPECT_EQ(v.spaltenAnteil.data[r * 7 + c], 0);
        }
    Drei in(5, 7), aus(5, 7, 9), inter(5, 7, 9);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) in.At(1, r, c) = static_cast<uint16_t>(100 * r + 10 * c);
    ASSERT_EQ(v.KorrekturNaechsterNachbar(&in.m, &aus.m), 0);
    EXPECT_EQ(aus.At(1, 3, 4), in.At(1, 3, 4));
    // Pixel (3, 4) itself holds 340, but the interpolation gives (330 + 240) >> 1 = 285, because
    // the identity tables carry fraction 0 and not 256.
    ASSERT_EQ(v.KorrekturInterpoliert(&in.m, &inter.m), 0);
    // A fraction of 0 takes the left and the upper neighbour alone.
    EXPECT_EQ(inter.At(1, 3, 4), (in.At(1, 3, 3) + in.At(1, 2, 4)) >> 1);
    // Model 0 with four coefficients builds the tables of model 1 with k3 = 0.
    CKameraVerzeichnungskorrektur000 a, b;
    const double m[9] = {20, 0, 3, 0, 20, 2, 0, 0, 1};
    // The five-coefficient form has k3 in third place, so the last two values move up by one.
    const double k0[4] = {0.3, -0.1, 0.01, 0.02}, k1[5] = {0.3, -0.1, 0, 0.01, 0.02};
    a.SetKameraModell(m, 0, k0, 7, 5);
    b.SetKameraModell(m, 1, k1, 7, 5);
    a.ErzeugeKorrekturTabellen();
    b.ErzeugeKorrekturTabellen();
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(a.spalten.data[i], b.spalten.data[i]);
        EXPECT_EQ(a.zeilenAnteil.data[i], b.zeilenAnteil.data[i]);
    }
}

TEST(Verzeichnungskorrektur, KnownCoefficientAndBorders) {
    CKameraVerzeichnungskorrektur000 v;
    const double m[9] = {10, 0, 10, 0, 10, 8, 0, 0, 1};
    const double k[4] = {0.05, 0, 0, 0};
    v.SetKameraModell(m, 0, k, 21, 17);
    ASSERT_EQ(v.ErzeugeKorrekturTabellen(), 0);
    // By hand at (row 12, column 16): x = 0.6, y = 0.4, r2 = 0.52,
    // radial 1.026, u = 16.156, v = 12.104.
    const int i = 12 * 21 + 16;
    EXPECT_EQ(v.spalten.data[i], 16);
    EXPECT_EQ(v.zeilen.data[i], 12);
    // Fractions are stored in 512ths of a pixel and cut off: 0.156 * 512 = 79.87 becomes 79 and
    // 0.104 * 512 = 53.2 becomes 53.
    EXPECT_EQ(v.spaltenAnteil.data[i], static_cast<int>(0.156 * 512));
    EXPECT_EQ(v.zeilenAnteil.data[i], static_cast<int>(0.104 * 512));
    // Corners map outside: the border pixel repeats (fraction 256).
    EXPECT_EQ(v.spalten.data[0], 0);
    // At the top left x = -1, y = -0.8 and the radial factor is 1.082, so u = -0.82 and v =
    // -0.656. Fraction 256 takes the centre pixel alone in both directions, and the mean of the
    // two equal values is that pixel.
    EXPECT_EQ(v.spaltenAnteil.data[0], 256);
    EXPECT_EQ(v.zeilenAnteil.data[0], 256);
    Drei in(17, 21), aus(17, 21);
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 21; ++c) in.At(0, r, c) = static_cast<uint16_t>(1000 + 37 * r + 11 * c);
    ASSERT_EQ(v.KorrekturInterpoliert(&in.m, &aus.m), 0);
    EXPECT_EQ(aus.At(0, 0, 0), in.At(0, 0, 0));
    EXPECT_EQ(aus.At(0, 16, 20), in.At(0, 16, 20));

    // Refusals: fx of 0 (tables kept), images of another size.
    const double null[9] = {0, 0, 0, 0, 10, 0, 0, 0, 1};
    v.SetKameraModell(null, 0, k, 21, 17);
    EXPECT_EQ(v.ErzeugeKorrekturTabellen(), -1);
    EXPECT_EQ(v.spalten.data[i], 16);
    Drei klein(5, 5, 3);
    EXPECT_EQ(v.KorrekturNaechsterNachbar(&in.m, &klein.m), -1);
    EXPECT_EQ(klein.At(0, 0, 0), 3);
    v.SetKameraModell(m, 0, k, 22, 17);  // size changed, tables not rebuilt
    Drei gross(17, 22);
    // The images fit the new model, but the tables still have 21 * 17 = 357 entries where 22 * 17
    // = 374 would be read.
    EXPECT_EQ(v.KorrekturInterpoliert(&gross.m, &gross.m), -1);
}

// Fractions 0 to 256 move from the left neighbour to the centre, and 257 to 511 from the centre
// towards the right one. At 128 the horizontal part is (128 * 1000 + 128 * 2000) >> 8 = 1500, and
// the mean with the vertical 2000 gives 1750.
TEST(Verzeichnungskorrektur, BlendByFraction) {
    CKameraVerzeichnungskorrektur000 v;
    const double k[4] = {0, 0, 0, 0};
    v.SetKameraModell(kEins, 0, k, 3, 3);
    v.ErzeugeKorrekturTabellen();
    Drei in(3, 3);
    in.At(0, 1, 0) = 1000;  // left
    in.At(0, 1, 1) = 2000;  // centre
    in.At(0, 1, 2) = 3000;  // right
    in.At(0, 0, 1) = 2000;  // upper: the vertical blend stays 2000
    in.At(0, 2, 1) = 2000;
    struct Fall {
        int f, erwartetHorizontal;
    };
    for (const Fall& fall : {Fall{0, 1000}, Fall{128, 1500}, Fall{256, 2000}, Fall{257, (255 * 2000 + 1 * 3000) >> 8},
                             Fall{511, (1 * 2000 + 255 * 3000) >> 8}}) {
        // Entry 4 is row 1, column 1 of the 3 x 3 tables, the only pixel with all four neighbours.
        v.spaltenAnteil.data[4] = static_cast<uint16_t>(fall.f);
        v.zeilenAnteil.data[4] = 256;
        Drei aus(3, 3);
        ASSERT_EQ(v.KorrekturInterpoliert(&in.m, &aus.m), 0);
        EXPECT_EQ(aus.At(0, 1, 1), (fall.erwartetHorizontal + 2000) >> 1) << fall.f;
    }
}

TEST(ToneMapping, GlobalModes) {
    CToneMapping t;
    std::vector<uint16_t> in(16, 1000), out(16, 7);
    // The mapping is 65535 * L / (L + K) with K the factor times the image mean. Here K = L =
    // 1000, and 32767.5 is cut to 32767.
    t.SetParameter(1.0, 0.2, 0);
    t.Init(4, 4, 1, 0);
    ASSERT_EQ(t.MapGlobal(in.data(), out.data()), 0);
    EXPECT_EQ(out[5], 32767);
    // With factor 0, K is 0 and a nonzero sample gives L / L = 1, full white. The zero sample
    // would be 0 / 0 and must come out as 0.
    in[3] = 0;
    t.SetParameter(0.0, 0.2, 0);
    ASSERT_EQ(t.MapGlobal(in.data(), out.data()), 0);
    EXPECT_EQ(out[5], 65535);
    EXPECT_EQ(out[3], 0);
    // A negative factor makes L + K 0 for some samples: saturated, not wrapped.
    std::vector<uint16_t> zwei = {500, 1500, 500, 1500};
    std::vector<uint16_t> z(4);
    t.Init(2, 2, 1, 0);
    t.SetParameter(-0.5, 0.2, 0);
    ASSERT_EQ(t.MapGlobal(zwei.data(), z.data()), 0);
    EXPECT_EQ(z[0], 65535);  // 500 / (500 - 500)
    EXPECT_EQ(z[1], 65535);  // 1500 / 1000 > 1
    // Mode 5, exponent 1, grey pixels: all three outputs the plain mapping.
    std::vector<uint16_t> r(4, 3000), g(4, 3000), b(4, 3000), ro(4), go(4), bo(4);
    r[0] = g[0] = b[0] = 1000;
    t.Init(2, 2, 5, 0);
    t.SetParameter(0.4, 1.0, 0);
    ASSERT_EQ(t.MapGlobalRGB(r.data(), g.data(), b.data(), ro.data(), go.data(), bo.data()), 0);
    // The mean is (1000 + 3 * 3000) / 4 = 2500, so K = 1000 and a sample of 3000 maps to 65535 * 3
    // / 4, cut to 49151.
    const double L = 3000, K = 0.4 * 2500;
    EXPECT_EQ(ro[1], static_cast<int>(65535 * L / (L + K)));
    EXPECT_EQ(go[1], ro[1]);
    EXPECT_EQ(bo[1], ro[1]);
    t.Init(2, 2, 1, 0);
    EXPECT_EQ(t.MapGlobalRGB(r.data(), g.data(), b.data(), ro.data(), go.data(), bo.data()), 1);
}

TEST(ToneMapping, BayerPhases) {
    // One 2 x 2 cell: top left 200, bottom right 0, greens 100.
    const uint8_t zelle[4] = {200, 100, 100, 0};
    CToneMapping t;
    t.SetParameter(0.5, 1.0, 0);
    std::vector<uint16_t> out(4);
    t.Init(2, 2, 2, 0);
    ASSERT_EQ(t.MapGlobal(zelle, out.data()), 0);
    // The two greens share the weight 0.587, hence 0.2935 on their sum of 200. Phase 0 gives
    // 118.5, cut to 118; phase 2 swaps the red and blue corners and gives 81.
    EXPECT_EQ(t.luminanz[0], static_cast<int>(0.299 * 200 + 0.2935 * 200 + 0.114 * 0));
    t.Init(2, 2, 2, 2);
    ASSERT_EQ(t.MapGlobal(zelle, out.data()), 0);
    EXPECT_EQ(t.luminanz[0], static_cast<int>(0.299 * 0 + 0.2935 * 200 + 0.114 * 200));
    t.Init(2, 2, 2, 4);
    EXPECT_EQ(t.MapGlobal(zelle, out.data()), 1);
}

TEST(ToneMapping, LocalMapping) {
    CToneMapping t;
    std::vector<uint16_t> in(25), out(25);
    for (int i = 0; i < 25; ++i) in[i] = static_cast<uint16_t>(100 + 10 * i);
    t.Init(5, 5, 1, 0);
    t.SetParameter(0.4, 0.2, 1);
    ASSERT_EQ(t.MapLocal(in.data(), out.data()), 0);
    // The ramp from 100 to 340 sums to 5500, so the mean is 220. Pixels without a full window take
    // over the centre's value.
    double summe = 0;
    for (uint16_t v : in) summe += v;
    const int mitte = static_cast<int>(summe / 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(t.lokal[i], mitte) << i;  // only the centre is computed
    // A bright pixel on a dark neighbourhood: saturated at 65535.
    std::vector<uint16_t> hell(49, 10), o(49);
    // Even a mean over 25 samples that includes the bright one is only (60000 + 24 * 10) / 25 =
    // 2409.
    hell[24] = 60000;
    t.Init(7, 7, 1, 0);
    t.SetParameter(0.01, 0.2, 1);
    ASSERT_EQ(t.MapLocal(hell.data(), o.data()), 0);
    EXPECT_EQ(o[24], 65535);
    // Smaller than the window: refused.
    std::vector<uint16_t> klein(16), ko(16, 7);
    t.Init(4, 4, 1, 0);
    t.SetParameter(0.4, 0.2, 2);
    EXPECT_EQ(t.MapLocal(klein.data(), ko.data()), 1);
    EXPECT_EQ(ko[0], 7);
    t.SetParameter(0.4, 0.2, 5);
    EXPECT_EQ(t.MapLocal(klein.data(), ko.data()), 1);
}

}  // namespace
