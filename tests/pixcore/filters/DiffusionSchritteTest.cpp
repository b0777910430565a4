// The diffusion steps in their three arithmetics: uniform planes, steps
// between flat areas, the 14-bit clamp, the border rules and the packed
// green partners worked by hand, and the flux tables.
#include "filters/TImageAlgorithms001.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace T = TImageAlgorithms001;

namespace {

enum class Art { Double, Int, Lut };

using StepD = void (*)(TImage*, TImage*, double, double, unsigned);
using StepL = void (*)(TImage*, TImage*, double, std::vector<int>*, unsigned);

struct Schritt {
    const char* name;
    Art art;
    StepD d;
    StepL l;
    T::TNBTyp tabelle;  // the table the step reads
};

const std::vector<Schritt>& Alle() {
    static const std::vector<Schritt> s = {
        {"4NRBDouble", Art::Double, T::ADDenoiseStep_4NRBDouble, nullptr, T::TNB4},
        {"8NRBDouble", Art::Double, T::ADDenoiseStep_8NRBDouble, nullptr, T::TNB8},
        {"42NRBDouble", Art::Double, T::ADDenoiseStep_42NRBDouble, nullptr, T::TNB4},
        {"4NRBOptStep", Art::Int, T::ADDenoiseStep_4NRBOptStep, nullptr, T::TNB4},
        {"8NRBOptStep", Art::Int, T::ADDenoiseStep_8NRBOptStep, nullptr, T::TNB8},
        {"42NRBOptStep", Art::Int, T::ADDenoiseStep_42NRBOptStep, nullptr, T::TNB4},
        {"4NRBOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_4NRBOptStepLUT, T::TNB4},
        {"8NRBOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_8NRBOptStepLUT, T::TNB8},
        {"42NRBOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_42NRBOptStepLUT, T::TNB4Diagonal},
        {"8NGDouble", Art::Double, T::ADDenoiseStep_8NGDouble, nullptr, T::TNB8},
        {"8NGOptStep", Art::Int, T::ADDenoiseStep_8NGOptStep, nullptr, T::TNB8},
        {"8NGOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_8NGOptStepLUT, T::TNB8},
        {"4NGDouble1", Art::Double, T::ADDenoiseStep_4NGDouble1, nullptr, T::TNB4},
        {"4NGDouble2", Art::Double, T::ADDenoiseStep_4NGDouble2, nullptr, T::TNB4},
        {"42NGOptStep1", Art::Int, T::ADDenoiseStep_42NGOptStep1, nullptr, T::TNB4},
        {"42NGOptStep2", Art::Int, T::ADDenoiseStep_42NGOptStep2, nullptr, T::TNB4},
        {"42NGOptStep1LUT", Art::Lut, nullptr, T::ADDenoiseStep_42NGOptStep1LUT, T::TNB4Diagonal},
        {"42NGOptStep2LUT", Art::Lut, nullptr, T::ADDenoiseStep_42NGOptStep2LUT, T::TNB4Diagonal},
        {"4NDouble", Art::Double, T::ADDenoiseStep_4NDouble, nullptr, T::TNB4},
        {"8NDouble", Art::Double, T::ADDenoiseStep_8NDouble, nullptr, T::TNB8},
        {"42NDouble", Art::Double, T::ADDenoiseStep_42NDouble, nullptr, T::TNB4},
        {"4NOptStep", Art::Int, T::ADDenoiseStep_4NOptStep, nullptr, T::TNB4},
        {"8NOptStep", Art::Int, T::ADDenoiseStep_8NOptStep, nullptr, T::TNB8},
        {"42NOptStep", Art::Int, T::ADDenoiseStep_42NOptStep, nullptr, T::TNB4},
        {"4NOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_4NOptStepLUT, T::TNB4},
        {"8NOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_8NOptStepLUT, T::TNB8},
        {"42NOptStepLUT", Art::Lut, nullptr, T::ADDenoiseStep_42NOptStepLUT, T::TNB4Diagonal},
    };
    return s;
}

// A work image of w x h (line length w) with both buffers, filled by f.
struct Bild {
    Bild(int w, int h, const std::function<double(int, int)>& f) : img(w, h, w, 1) {
        img.SetImageParams(static_cast<unsigned>(w), static_cast<unsigned>(h), w, 1, true);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const double v = f(i, j);
                img.data[i * w + j] = static_cast<uint16_t>(v < 0 ? 0 : v);
                img.twin[i * w + j] = v;
            }
    }
    double D(int i, int j) const { return img.twin[i * img.lineLength + j]; }
    int I(int i, int j) const { return img.data[i * img.lineLength + j]; }
    TImage img;
};

// Runs the step from `a` into `b` with lambda, K and distance c.
void Lauf(const Schritt& s, Bild& a, Bild& b, double lambda, double K, unsigned c) {
    if (s.art == Art::Lut) {
        std::vector<int> lut;
        T::InitADLUT(&lut, lambda, K, s.tabelle, 1, 1.0);
        s.l(&a.img, &b.img, K, &lut, c);
    } else {
        s.d(&a.img, &b.img, lambda, K, c);
    }
}

double Wert(const Schritt& s, const Bild& b, int i, int j) { return s.art == Art::Double ? b.D(i, j) : b.I(i, j); }

TEST(DiffusionSchritte, UniformPlaneStaysUniformInEveryStep) {
    for (const Schritt& s : Alle()) {
        SCOPED_TRACE(s.name);
        Bild a(6, 5, [](int, int) { return 1000.0; });
        Bild b(6, 5, [](int, int) { return 0.0; });
        Lauf(s, a, b, 0.22, 12.0, 2);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 6; ++j) ASSERT_EQ(Wert(s, b, i, j), 1000.0) << i << "," << j;
    }
}

// A vertical step of 1000 between two flat areas: across it every partner
// is beyond the threshold. The floating-point and table steps pull the two
// sides together by the limit; the integer steps cut the flux off.
TEST(DiffusionSchritte, StepBetweenFlatAreas) {
    for (const Schritt& s : Alle()) {
        const std::string n = s.name;
        if (n.find("NG") != std::string::npos) continue;  // the packed green plane has no such step
        SCOPED_TRACE(n);
        Bild a(8, 6, [](int, int j) { return j < 4 ? 2000.0 : 3000.0; });
        Bild b(8, 6, [](int, int) { return 0.0; });
        Lauf(s, a, b, 0.22, 12.0, 1);
        const double links = Wert(s, b, 2, 3), rechts = Wert(s, b, 2, 4);
        if (s.art == Art::Int) {
            EXPECT_EQ(links, 2000.0);
            EXPECT_EQ(rechts, 3000.0);
        } else {
            EXPECT_GT(links, 2000.0);
            EXPECT_LT(rechts, 3000.0);
            // Each side moves by the same limited amount.
            EXPECT_NEAR(links - 2000.0, 3000.0 - rechts, 1.0);
            EXPECT_LT(links - 2000.0, 20.0);
        }
        // Far from the step nothing moves.
        EXPECT_EQ(Wert(s, b, 2, 1), 2000.0);
        EXPECT_EQ(Wert(s, b, 2, 6), 3000.0);
    }
}

// Partners 4 above a centre of 16383 (inside every threshold at K = 12)
// push it up; a negative step factor pushes a centre of 0 below its
// partners. The integer and table steps hold 14 bits, the floating-point
// steps do not clamp.
TEST(DiffusionSchritte, IntegerAndTableStepsClampToFourteenBits) {
    for (const Schritt& s : Alle()) {
        SCOPED_TRACE(s.name);
        Bild hoch(7, 7, [](int i, int j) { return i == 3 && j == 3 ? 16383.0 : 16387.0; });
        Bild b(7, 7, [](int, int) { return 0.0; });
        Lauf(s, hoch, b, 0.22, 12.0, 1);
        if (s.art == Art::Double)
            EXPECT_GT(b.D(3, 3), 16383.0);
        else
            EXPECT_EQ(b.I(3, 3), 16383);

        Bild null(7, 7, [](int i, int j) { return i == 3 && j == 3 ? 0.0 : 3.0; });
        Lauf(s, null, b, -0.22, 12.0, 1);
        if (s.art == Art::Double)
            EXPECT_LT(b.D(3, 3), 0.0);
        else
            EXPECT_EQ(b.I(3, 3), 0);
    }
}

// Plane values 10 i + j on a 3 x 3 plane, straight partners at distance 1,
// every difference inside the threshold (K = 1000). Centre rule: the lower
// partner of the last row is in the own row; clamp rule: in row H - 2. The
// right partner of the last column is in column W - 2.
TEST(DiffusionSchritte, BorderRulesWorkedByHand) {
    auto wert = [](int i, int j) { return 10.0 * i + j; };
    Bild a(3, 3, wert), b(3, 3, [](int, int) { return 0.0; });
    // Floating point, lambda 1: new = x + sum(p - x).
    T::ADDenoiseStep_4NRBDouble(&a.img, &b.img, 1.0, 1000.0, 1);
    EXPECT_EQ(b.D(0, 0), 11.0);  // partners (0,0) (0,1) (0,0) (1,0)
    EXPECT_EQ(b.D(2, 2), 10.0);  // partners (2,1) (2,1) (1,2) (2,2)
    // Integer, lambda 0.25 (factor 64): new = x + ((sum 64 + 128) >> 8).
    T::ADDenoiseStep_4NRBOptStep(&a.img, &b.img, 0.25, 1000.0, 1);
    EXPECT_EQ(b.I(2, 2), 17);  // clamp rule: partners 21 21 12 12, sum -22
    EXPECT_EQ(b.I(0, 0), 3);   // partners (0,0) (0,1) (0,0) (1,0), sum 11
    // The 8-neighbour integer step keeps the centre row: sum of straight
    // -12, diagonal partners (1,1) (1,1) (2,1) (2,1): (3 d) >> 1 each.
    T::ADDenoiseStep_8NRBOptStep(&a.img, &b.img, 0.25, 1000.0, 1);
    // L8 = 32; straight -1 -1 -10 0; diagonal 3*(-11)>>1 = -17 twice,
    // 3*(-1)>>1 = -2 twice: sum -50; (-50 * 32 + 128) >> 8 = -6.
    EXPECT_EQ(b.I(2, 2), 16);
}

// The packed green plane of 4 x 3 with values 10 i + j, lambda 1, K 1000:
// left and right packed neighbours and columns +-1 of the row below (even
// columns of the plane ending in 1) or above (odd columns).
TEST(DiffusionSchritte, PackedGreenPartnersWorkedByHand) {
    auto wert = [](int i, int j) { return 10.0 * i + j; };
    Bild a(4, 3, wert), b(4, 3, [](int, int) { return 0.0; });
    T::ADDenoiseStep_4NGDouble1(&a.img, &b.img, 1.0, 1000.0, 1);
    EXPECT_EQ(b.D(0, 0), 22.0);  // (0,0) (0,1) (1,0) (1,1)
    EXPECT_EQ(b.D(0, 1), 1.0);   // (0,0) (0,2), row above clamped to row 0
    EXPECT_EQ(b.D(2, 0), 2.0);   // row below of the last row is row H - 2 = 1
    EXPECT_EQ(b.D(2, 3), -1.0);  // right partner W - 2; unclamped
    T::ADDenoiseStep_4NGDouble2(&a.img, &b.img, 1.0, 1000.0, 1);
    EXPECT_EQ(b.D(0, 0), 2.0);   // even columns look up: row 0 again
    EXPECT_EQ(b.D(0, 1), 21.0);  // (0,0) (0,2) (1,0) (1,2): -1 1 9 11
    // The eight-neighbour green step pairs same-kind greens two packed
    // columns apart: on a plane whose columns alternate two levels, with
    // equal rows, it changes nothing away from the left and right border
    // (whose partners are columns 0 and W - 2).
    Bild streifen(8, 4, [](int, int j) { return j % 2 ? 500.0 : 100.0; });
    Bild c(8, 4, [](int, int) { return 0.0; });
    T::ADDenoiseStep_8NGDouble(&streifen.img, &c.img, 0.22, 12.0, 1);
    for (int j = 2; j < 6; ++j) EXPECT_EQ(c.D(1, j), j % 2 ? 500.0 : 100.0) << j;
}

TEST(DiffusionSchritte, FullResolutionStepsAreColourPlaneStepsWithKDoubled) {
    auto rauschen = [](int i, int j) { return 1000.0 + ((i * 37 + j * 11) % 23); };
    struct Paar {
        StepD voll, farbe;
    };
    const Paar paare[] = {{T::ADDenoiseStep_8NDouble, T::ADDenoiseStep_8NRBDouble},
                          {T::ADDenoiseStep_42NDouble, T::ADDenoiseStep_42NRBDouble},
                          {T::ADDenoiseStep_4NDouble, T::ADDenoiseStep_4NRBDouble},
                          {T::ADDenoiseStep_8NOptStep, T::ADDenoiseStep_8NRBOptStep},
                          {T::ADDenoiseStep_42NOptStep, T::ADDenoiseStep_42NRBOptStep},
                          {T::ADDenoiseStep_4NOptStep, T::ADDenoiseStep_4NRBOptStep}};
    for (const Paar& p : paare) {
        Bild a(9, 7, rauschen), b(9, 7, rauschen), c(9, 7, rauschen);
        p.voll(&a.img, &b.img, 0.22, 6.0, 2);
        p.farbe(&a.img, &c.img, 0.22, 12.0, 2);
        for (int k = 0; k < 63; ++k) {
            ASSERT_EQ(b.img.twin[k], c.img.twin[k]);
            ASSERT_EQ(b.img.data[k], c.img.data[k]);
        }
    }
}

// Planes under 2 rows or columns, distance 0 and K <= 0 have no defined
// step: the source goes through.
TEST(DiffusionSchritte, UndefinedStepsCopyTheSource) {
    auto rauschen = [](int i, int j) { return 500.0 + 7 * i + 3 * j; };
    struct Fall {
        int w, h;
        double K;
        unsigned c;
    };
    for (const Fall& f : {Fall{1, 5, 12, 1}, Fall{5, 1, 12, 1}, Fall{5, 5, 12, 0}, Fall{5, 5, 0, 1}, Fall{5, 5, -3, 1}}) {
        for (const Schritt& s : Alle()) {
            const std::string n = s.name;
            // Table steps do not use K; the 4-nearest-green steps not the distance.
            if (f.K <= 0 && s.art == Art::Lut) continue;
            if (f.c == 0 && n.find("4NG") != std::string::npos) continue;
            if (f.c == 0 && n.find("42NG") != std::string::npos) continue;
            SCOPED_TRACE(n + " " + std::to_string(f.w) + "x" + std::to_string(f.h));
            Bild a(f.w, f.h, rauschen), b(f.w, f.h, [](int, int) { return 0.0; });
            Lauf(s, a, b, 0.22, f.K, f.c);
            for (int i = 0; i < f.h; ++i)
                for (int j = 0; j < f.w; ++j) ASSERT_EQ(Wert(s, b, i, j), rauschen(i, j));
        }
    }
    // A table too short for the step is not read.
    Bild a(5, 5, rauschen), b(5, 5, [](int, int) { return 0.0; });
    std::vector<int> kurz(65536, 1000000);
    T::ADDenoiseStep_8NRBOptStepLUT(&a.img, &b.img, 12, &kurz, 1);
    EXPECT_EQ(b.I(2, 2), a.I(2, 2));
}

// With lambda 5e-6 (F = 0.32768) the fluxes of differences -1 and -2 round
// to 0: each entry still sits at its own difference.
TEST(DiffusionSchritte, TableEntryKBelongsToDifferenceK) {
    std::vector<int> lut(5, 7);  // another size: rebuilt
    T::InitADLUT(&lut, 5e-6, 12.0, T::TNB4, 1, 1.0);
    ASSERT_EQ(lut.size(), 65536u);
    // q = 6; inside 2 F i + 0.5 truncated, beyond it F K sign(i) + 0.5.
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[1], 1);      // 1.155
    EXPECT_EQ(lut[3], 2);      // 2.466
    EXPECT_EQ(lut[65535], 0);  // -1: -0.155
    EXPECT_EQ(lut[65534], 0);  // -2: -0.811
    EXPECT_EQ(lut[65533], -1); // -3: -1.466
    EXPECT_EQ(lut[7], 4);      // 3.932 + 0.5
    EXPECT_EQ(lut[65529], -3); // -3.932 + 0.5

    // The default factor: every entry is odd-symmetric up to the rounding.
    T::InitADLUT(&lut, 0.22, 12.0, T::TNB8, 3, 2.0);
    ASSERT_EQ(lut.size(), 131072u);
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[65536], 0);
    // s = 6, lambda halved: F = 1201.49, q = 1; F2 = F / sqrt 2, q2 = 1.
    EXPECT_EQ(lut[1], 2403);
    EXPECT_EQ(lut[2], 14418);            // F K + 0.5
    EXPECT_EQ(lut[65536 + 1], 1699);     // 2 F2 + 0.5
    EXPECT_EQ(lut[65536 + 65535], -1698);
    std::vector<int> nochmal;
    T::InitADLUT(&nochmal, 0.22, 12.0, T::TNB8, 3, 2.0);
    EXPECT_EQ(nochmal, lut);
    // Type 2 multiplies the step by sqrt 2; a step of 0 gives no flux.
    T::InitADLUT(&lut, 0.22, 12.0, T::TNB4Diagonal, 0, 1.0);
    ASSERT_EQ(lut.size(), 65536u);
    for (int v : lut) ASSERT_EQ(v, 0);
}

}  // namespace
