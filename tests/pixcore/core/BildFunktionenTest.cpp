#include "core/BildFunktionen.h"

#include "pixcore/DMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A few-pixel plane whose buffer the test owns; the matrix only views it.
struct Plane : CI2Matrix {
    std::vector<uint16_t> px;
    Plane(int r, int c, std::initializer_list<int> values = {}, int fill = 0)
        : px(static_cast<size_t>(r) * c, static_cast<uint16_t>(fill)) {
        size_t i = 0;
        for (int v : values) px.at(i++) = static_cast<uint16_t>(v);
        Init(r, c, px.data());
    }
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;
    uint16_t at(int r, int c) const { return px[static_cast<size_t>(r) * columns + c]; }
};

std::vector<uint16_t> V(std::initializer_list<int> values) {
    return std::vector<uint16_t>(values.begin(), values.end());
}

// ---- Size mismatches: -1 and nothing written ----

TEST(BildFunktionen, SizeMismatchIsMinusOneAndWritesNothing) {
    // Each case gets a 2 x 3 input and an output that differs in columns or
    // in rows; the output must come back untouched.
    using Call = std::function<int(CI2Matrix*, CI2Matrix*)>;
    const struct {
        const char* name;
        Call call;
    } cases[] = {
        {"SchnelleBildCopy", [](CI2Matrix* a, CI2Matrix* b) { return SchnelleBildCopy(a, b); }},
        {"BildDifferenzBetrag(a, a, out)", [](CI2Matrix* a, CI2Matrix* b) { return BildDifferenzBetrag(a, a, b); }},
        {"BildDifferenzBetrag(a, out, out)", [](CI2Matrix* a, CI2Matrix* b) { return BildDifferenzBetrag(a, b, b); }},
        {"ParallelerGradientenBetrag", [](CI2Matrix* a, CI2Matrix* b) { return ParallelerGradientenBetrag(0, a, b); }},
        {"ParallelerGradientenBetragRelativ",
         [](CI2Matrix* a, CI2Matrix* b) { return ParallelerGradientenBetragRelativ(1, a, b); }},
        {"ParallelerGradientenBetragRelativ1",
         [](CI2Matrix* a, CI2Matrix* b) { return ParallelerGradientenBetragRelativ1(1, a, b); }},
        {"Extract (plane smaller)", [](CI2Matrix*, CI2Matrix* b) {
             Plane bayer(8, 8);
             return ExtractFarbeAusBayermatrix(9, &bayer, b);  // size before phase
         }},
        {"CopyBayermatrixToRGB", [](CI2Matrix* a, CI2Matrix* b) { return CopyBayermatrixToRGB(0, a, a, b, a); }},
        {"SetMatrixRand", [](CI2Matrix* a, CI2Matrix* b) {
             CBereich r;
             return SetMatrixRand(&r, 0, a, b, a);
         }},
    };
    for (const auto& c : cases) {
        for (int shape = 0; shape < 2; ++shape) {
            Plane in(2, 3, {1, 2, 3, 4, 5, 6});
            Plane out(shape == 0 ? 2 : 3, shape == 0 ? 2 : 3, {}, 7);  // columns differ / rows differ
            EXPECT_EQ(c.call(&in, &out), -1) << c.name << " shape " << shape;
            EXPECT_EQ(out.px, std::vector<uint16_t>(out.px.size(), 7)) << c.name;
        }
    }

    Plane in(2, 3), wrong(2, 3), t(3, 3);
    EXPECT_EQ(BildSpiegelung(&in, &wrong), -1);
    EXPECT_EQ(BildSpiegelung(&in, &t), -1);
    CI1Matrix small, big;
    uint8_t b1[4], b2[6];
    small.Init(2, 2, b1);
    big.Init(2, 3, b2);
    EXPECT_EQ(SchnelleBildCopy(&small, &big), -1);
    EXPECT_EQ(Convert(&small, &in), -1);
    EXPECT_EQ(Convert(&in, &small), -1);

    // A plane left by a failed Create claims a size it has no buffer for.
    CI2Matrix hollow;
    hollow.rows = 2;
    hollow.columns = 3;
    EXPECT_EQ(SchnelleBildCopy(&in, &hollow), -1);
}

// ---- Copies, conversion, arithmetic ----

TEST(BildFunktionen, CopiesAndConversions) {
    Plane a(2, 2, {1, 2, 3, 4}), b(2, 2);
    EXPECT_EQ(SchnelleBildCopy(&a, &b), 0);
    EXPECT_EQ(b.px, V({1, 2, 3, 4}));
    CI2Matrix shared;
    shared.Init(2, 2, a.px.data());
    EXPECT_EQ(SchnelleBildCopy(&a, &shared), 0);  // one buffer: untouched
    EXPECT_EQ(a.px, V({1, 2, 3, 4}));

    Plane wide(1, 4, {0, 255, 256, 65535});
    uint8_t bytes[4] = {};
    CI1Matrix narrow;
    narrow.Init(1, 4, bytes);
    EXPECT_EQ(Convert(&wide, &narrow), 0);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 255);
    bytes[0] = 200;
    Plane back(1, 4);
    EXPECT_EQ(Convert(&narrow, &back), 0);
    EXPECT_EQ(back.px, V({200, 255, 255, 255}));
    uint8_t copyBytes[4] = {};
    CI1Matrix copy8;
    copy8.Init(1, 4, copyBytes);
    EXPECT_EQ(SchnelleBildCopy(&narrow, &copy8), 0);
    EXPECT_EQ(copyBytes[0], 200);

    Plane in(2, 3, {1, 2, 3, 4, 5, 6}), t(3, 2);
    EXPECT_EQ(BildSpiegelung(&in, &t), 0);
    EXPECT_EQ(t.px, V({1, 4, 2, 5, 3, 6}));

    Plane x(1, 3, {5, 10, 0}), y(1, 3, {10, 5, 0}), d(1, 3, {}, 9);
    EXPECT_EQ(BildDifferenzBetrag(&x, &y, &d), 0);
    EXPECT_EQ(d.px, V({5, 5, 0}));
}

TEST(BildFunktionen, TemporalLowPass) {
    Plane in(1, 2, {8, 7}), acc(1, 2, {0, 0});
    EXPECT_EQ(BildTiefpass(1, 3, &in, &acc), 0);
    EXPECT_EQ(acc.at(0, 0), 2);  // (8 + 0) / 4
    Plane in2(1, 1, {7}), acc2(1, 1, {0});
    EXPECT_EQ(BildTiefpass(2, 2, &in2, &acc2), 0);
    EXPECT_EQ(acc2.at(0, 0), 3);
    // Weights that would overflow 32-bit products still give the mean.
    Plane in3(1, 1, {65535}), acc3(1, 1, {65535});
    EXPECT_EQ(BildTiefpass(100000, 30000, &in3, &acc3), 0);
    EXPECT_EQ(acc3.at(0, 0), 65535);

    Plane other(2, 2);
    EXPECT_EQ(BildTiefpass(0, 1, &in, &acc), 1);
    EXPECT_EQ(BildTiefpass(1, 0, &in, &acc), 2);
    EXPECT_EQ(BildTiefpass(1, 1, &in, &other), 3);
    EXPECT_EQ(BildTiefpass(0, 0, &in, &other), 1);  // argument order decides
}

TEST(BildFunktionen, Mean) {
    Plane p(2, 2, {1, 2, 3, 5});
    double mean = 0;
    EXPECT_EQ(BildMittelwert(&p, mean), 0);
    EXPECT_DOUBLE_EQ(mean, 2.75);
    CI2Matrix empty;
    EXPECT_EQ(BildMittelwert(&empty, mean), -1);
    EXPECT_EQ(mean, -1);
}

// ---- Point operations ----

TEST(BildFunktionen, ThresholdsLeaveNegativeTargetsAlone) {
    Plane p(1, 4, {50, 99, 100, 300});
    EXPECT_EQ(Digitalisierung(100, -1, 1, &p), 0);
    EXPECT_EQ(p.px, V({50, 99, 1, 1}));
    Plane q(1, 4, {50, 99, 100, 300});
    EXPECT_EQ(Digitalisierung(100, 0, -5, &q), 0);
    EXPECT_EQ(q.px, V({0, 0, 100, 300}));

    Plane s(1, 5, {1, 10, 15, 20, 21});
    EXPECT_EQ(Segmentierung0(10, 20, 0, 5, 9, &s), 0);
    EXPECT_EQ(s.px, V({0, 5, 5, 5, 9}));
    Plane s2(1, 3, {1, 15, 21});
    EXPECT_EQ(Segmentierung0(10, 20, -1, 5, -1, &s2), 0);
    EXPECT_EQ(s2.px, V({1, 5, 21}));
}

TEST(BildFunktionen, SquareRootCodingClampsItsIndex) {
    // count 255, 4 bits: T(i) = 15 sqrt(i / 255) + 0.5.
    auto T = [](int i) { return static_cast<int>(15 * std::sqrt(i / 255.0) + 0.5); };
    Plane p(1, 5, {0, 17, 64, 255, 60000});
    EXPECT_EQ(WurzelTransformation(&p, 255, 4), 0);
    EXPECT_EQ(p.px, V({0, T(17), T(64), 15, 15}));  // above count codes as count

    Plane q(1, 4, {0, 5, 15, 16});
    EXPECT_EQ(QuadratTransformation(&q, 255, 4), 0);
    EXPECT_EQ(q.px, V({0, 25 * 255 / 225, 255, 256 * 255 / 225}));

    Plane r(1, 3, {17, 64, 60000});
    EXPECT_EQ(WurzelQuadratTransformation(&r, 255, 4), 0);
    EXPECT_EQ(r.px, V({T(17) * T(17) * 255 / 225, T(64) * T(64) * 255 / 225, 255}));

    // Wide codes: the decoder's products leave 32 bits but stay exact.
    Plane w(1, 1, {65535});
    EXPECT_EQ(QuadratTransformation(&w, 16383, 16), 0);
    EXPECT_EQ(w.at(0, 0), 16383);

    Plane untouched(1, 1, {77});
    EXPECT_EQ(WurzelTransformation(&untouched, 0, 4), -1);
    EXPECT_EQ(QuadratTransformation(&untouched, 255, 0), -2);
    EXPECT_EQ(WurzelQuadratTransformation(&untouched, 255, 17), -2);
    EXPECT_EQ(untouched.at(0, 0), 77);
}

// ---- Regions and borders ----

TEST(BildFunktionen, BlockCopyFromRegionCorner) {
    Plane in(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), out(2, 2);
    CBereich r;
    r.Init(2, 1, 3, 2);  // only the first row and column count
    EXPECT_EQ(BVA_CopyMatrix(&r, &in, &out), 0);
    EXPECT_EQ(out.px, V({6, 7, 10, 11}));
    Plane same(3, 4);
    CBereich origin;
    EXPECT_EQ(BVA_CopyMatrix(&origin, &in, &same), 0);
    EXPECT_EQ(same.px, in.px);
    r.Init(3, 1, 3, 2);  // block would leave in
    Plane keep(2, 2, {}, 5);
    EXPECT_EQ(BVA_CopyMatrix(&r, &in, &keep), -1);
    EXPECT_EQ(keep.px, V({5, 5, 5, 5}));
}

TEST(BildFunktionen, PlacedCopies) {
    Plane in(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), out(3, 4);
    CBereich r;
    r.Init(1, 1, 2, 2);  // 5 6 / 8 9
    CPunkt at(0, 2);
    EXPECT_EQ(BVA_CopyMatrix(&r, &in, &at, &out), 0);
    EXPECT_EQ(out.px, V({0, 0, 5, 6, 0, 0, 8, 9, 0, 0, 0, 0}));

    Plane out2(2, 2, {}, 100);
    CPunkt zero(0, 0);
    EXPECT_EQ(BVA_CopyMatrix2(&r, &in, &zero, &out2, 6), 0);  // only values above 6
    EXPECT_EQ(out2.px, V({100, 100, 8, 9}));

    Plane x(2, 2, {0x3FFF, 0, 1, 2}), y(2, 2, {0xFFFF, 3, 1, 0});
    CBereich whole;
    whole.Init(0, 0, 1, 1);
    EXPECT_EQ(BVA_XORMatrix(&whole, &x, &zero, &y, 12345), 0);
    EXPECT_EQ(y.px, V({0x0000, 3, 0, 2}));

    // Bad rectangles: -1, target untouched.
    const struct {
        int fc, fr, lc, lr, atRow, atColumn;
    } bad[] = {
        {-1, 0, 1, 1, 0, 0},  // negative first column
        {0, -1, 1, 1, 0, 0},  // negative first row
        {0, 0, 1, 1, -1, 0},  // negative target row
        {0, 0, 1, 1, 0, -1},  // negative target column
        {1, 0, 0, 1, 0, 0},   // empty (last before first)
        {0, 0, 3, 1, 0, 0},   // beyond in's columns
        {0, 1, 1, 3, 0, 0},   // beyond in's rows
        {0, 0, 1, 1, 2, 0},   // beyond out
        {0, 0, 1, 1, 0, 3},
    };
    for (const auto& b : bad) {
        CBereich rr;
        rr.Init(b.fc, b.fr, b.lc, b.lr);
        CPunkt p(b.atRow, b.atColumn);
        Plane target(3, 4, {}, 4);
        EXPECT_EQ(BVA_CopyMatrix(&rr, &in, &p, &target), -1);
        EXPECT_EQ(BVA_CopyMatrix2(&rr, &in, &p, &target, 0), -1);
        EXPECT_EQ(BVA_XORMatrix(&rr, &in, &p, &target, 0), -1);
        EXPECT_EQ(target.px, std::vector<uint16_t>(12, 4));
    }
}

TEST(BildFunktionen, ThreePlaneThresholdCopy) {
    uint16_t i1[2] = {10, 10}, i2[2] = {5, 1}, i3[2] = {9, 9};
    uint16_t o1[2] = {}, o2[2] = {}, o3[2] = {};
    C3I2Matrizen in, out;
    in.Init(1, 2, i1, i2, i3);
    out.Init(1, 2, o1, o2, o3);
    CBereich r;
    r.Init(0, 0, 1, 0);
    CPunkt at;
    // t2 negative becomes t1 = 5: pixel 1 fails on plane 2 (1 < 5).
    EXPECT_EQ(BVA_CopyMatrix2(&r, &in, &at, &out, 5, -1, 9), 0);
    EXPECT_EQ(o1[0], 10);
    EXPECT_EQ(o2[0], 5);
    EXPECT_EQ(o3[0], 9);
    EXPECT_EQ(o1[1], 0);
    CPunkt off(0, 1);
    EXPECT_EQ(BVA_CopyMatrix2(&r, &in, &off, &out, 0, 0, 0), -1);
}

TEST(BildFunktionen, BorderMirror) {
    Plane p(4, 4, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0});
    CBereich r;
    r.Init(1, 1, 2, 2);
    EXPECT_EQ(BVA_RandSpiegelung(&r, &p), 0);
    EXPECT_EQ(p.px, V({1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

    Plane q(5, 5, {}, 0);
    for (int i = 0; i < 25; ++i) q.px[i] = static_cast<uint16_t>(i);
    CBereich r2;
    r2.Init(2, 1, 3, 3);  // columns 2..3, rows 1..3
    EXPECT_EQ(BVA_RandSpiegelung(&r2, &q), 0);
    EXPECT_EQ(q.at(0, 2), 7);  // row 1 copied up
    EXPECT_EQ(q.at(4, 3), 18); // row 3 copied down
    EXPECT_EQ(q.at(0, 0), 8);  // column 3 mirrored to 1, column 2 to 0... of row 0
    EXPECT_EQ(q.at(2, 4), 13);

    CBereich low;
    low.Init(0, 0, 1, 1);  // does not reach the second half
    Plane keep(4, 4, {}, 3);
    EXPECT_EQ(BVA_RandSpiegelung(&low, &keep), -1);
    CBereich late;
    late.Init(3, 0, 3, 3);  // first column beyond the middle
    EXPECT_EQ(BVA_RandSpiegelung(&late, &keep), -1);
    EXPECT_EQ(keep.px, std::vector<uint16_t>(16, 3));
}

TEST(BildFunktionen, BorderFillIsBytewise) {
    Plane a(3, 3, {}, 1), b(3, 3, {}, 1), c(3, 3, {}, 1);
    CBereich r;
    r.Init(1, 1, 1, 1);
    EXPECT_EQ(SetMatrixRand(&r, 255, &a, &b, &c), 0);
    for (Plane* p : {&a, &b, &c}) EXPECT_EQ(p->px, V({65535, 65535, 65535, 65535, 1, 65535, 65535, 65535, 65535}));
    EXPECT_EQ(SetMatrixRand(&r, -7, &a, &b, &c), 0);
    EXPECT_EQ(a.px, V({0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(SetMatrixRand(&r, 0x1234, &a, &b, &c), 0);
    EXPECT_EQ(c.at(0, 0), 0x3434);

    // A region partly outside the plane fills only what lies in the plane.
    CBereich big;
    big.Init(-2, 1, 5, 9);
    Plane d(3, 3, {}, 1), e(3, 3, {}, 1), f(3, 3, {}, 1);
    EXPECT_EQ(SetMatrixRand(&big, 0, &d, &e, &f), 0);
    EXPECT_EQ(d.px, V({0, 0, 0, 1, 1, 1, 1, 1, 1}));
}

// ---- Bayer lattices, subsampling, statistics ----

TEST(BildFunktionen, LatticeRoundTripForEveryPhase) {
    Plane bayer(4, 6);
    for (size_t i = 0; i < bayer.px.size(); ++i) bayer.px[i] = static_cast<uint16_t>(100 + i);
    const std::vector<uint16_t> original = bayer.px;
    for (int phase = 0; phase < 4; ++phase) {
        Plane lattice(2, 3);
        EXPECT_EQ(ExtractFarbeAusBayermatrix(phase, &bayer, &lattice), 0);
        EXPECT_EQ(lattice.at(1, 2), bayer.at(phase / 2 + 2, phase % 2 + 4)) << phase;
        for (auto& v : lattice.px) v = static_cast<uint16_t>(v + 1000);
        EXPECT_EQ(CopyFarbeInBayermatrix(phase, &lattice, &bayer), 0);
        EXPECT_EQ(bayer.at(phase / 2, phase % 2), original[(phase / 2) * 6 + phase % 2] + 1000);
        for (auto& v : lattice.px) v = static_cast<uint16_t>(v - 1000);
        CopyFarbeInBayermatrix(phase, &lattice, &bayer);
    }
    EXPECT_EQ(bayer.px, original);

    Plane small(2, 2), keep(2, 3, {}, 8);
    EXPECT_EQ(ExtractFarbeAusBayermatrix(0, &bayer, &small), -1);
    EXPECT_EQ(CopyFarbeInBayermatrix(0, &small, &bayer), -1);
    EXPECT_EQ(ExtractFarbeAusBayermatrix(4, &bayer, &keep), -2);
    EXPECT_EQ(ExtractFarbeAusBayermatrix(-1, &bayer, &keep), -2);
    EXPECT_EQ(CopyFarbeInBayermatrix(5, &keep, &bayer), -2);
    EXPECT_EQ(keep.px, std::vector<uint16_t>(6, 8));
    EXPECT_EQ(bayer.px, original);
}

TEST(BildFunktionen, BayerToRgbByMosaicType) {
    // 3 x 3 mosaic: only the whole cell (rows 0..1, columns 0..1) is copied.
    Plane bayer(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const struct {
        int type;
        std::vector<uint16_t> red, green, blue;
    } cases[] = {
        {1, V({0, 2, 0, 0, 0, 0, 0, 0, 0}), V({1, 0, 0, 0, 5, 0, 0, 0, 0}), V({0, 0, 0, 4, 0, 0, 0, 0, 0})},
        {2, V({0, 0, 0, 4, 0, 0, 0, 0, 0}), V({1, 0, 0, 0, 5, 0, 0, 0, 0}), V({0, 2, 0, 0, 0, 0, 0, 0, 0})},
        {3, V({0, 0, 0, 0, 5, 0, 0, 0, 0}), V({0, 2, 0, 4, 0, 0, 0, 0, 0}), V({1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {0, V({1, 0, 0, 0, 0, 0, 0, 0, 0}), V({0, 2, 0, 4, 0, 0, 0, 0, 0}), V({0, 0, 0, 0, 5, 0, 0, 0, 0})},
        {7, V({1, 0, 0, 0, 0, 0, 0, 0, 0}), V({0, 2, 0, 4, 0, 0, 0, 0, 0}), V({0, 0, 0, 0, 5, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        Plane r(3, 3, {}, 9), g(3, 3, {}, 9), b(3, 3, {}, 9);
        EXPECT_EQ(CopyBayermatrixToRGB(c.type, &bayer, &r, &g, &b), 1);
        EXPECT_EQ(r.px, c.red) << c.type;
        EXPECT_EQ(g.px, c.green) << c.type;
        EXPECT_EQ(b.px, c.blue) << c.type;
    }
}

TEST(BildFunktionen, Subsampling) {
    Plane in(101, 101);
    for (int r = 0; r < 101; ++r)
        for (int c = 0; c < 101; ++c) in.px[r * 101 + c] = static_cast<uint16_t>(r * 256 + c);
    Plane out(60, 60, {}, 1);
    EXPECT_EQ(BildUnterAbtastung(2, 1, 1, &in, &out), 0);
    EXPECT_EQ(out.at(0, 0), 257);
    EXPECT_EQ(out.at(49, 49), 99 * 256 + 99);
    EXPECT_EQ(out.at(49, 50), 1);  // source column 101 lies outside: unchanged
    EXPECT_EQ(out.at(50, 0), 1);
    Plane neg(2, 2, {}, 1);
    EXPECT_EQ(BildUnterAbtastung(2, -1, 0, &in, &neg), 0);  // row -1 lies outside
    EXPECT_EQ(neg.px, V({1, 1, 256, 258}));

    EXPECT_EQ(BildUnterAbtastung(1, 0, 0, &in, &out), -1);
    CI2Matrix empty;
    EXPECT_EQ(BildUnterAbtastung(2, 0, 0, &in, &empty), -2);
}

TEST(BildFunktionen, RowCorrelation) {
    // Row 1 = 2 x row 0, row 2 independent, row 3 dark.
    Plane p(4, 3, {10, 20, 30, 20, 40, 60, 30, 5, 30, 0, 0, 0});
    IVektor marks(1);
    EXPECT_EQ(MatrixZeilenKorrelation(&p, 1.0, &marks), 2);
    ASSERT_EQ(marks.n, 4);
    EXPECT_EQ(marks.data[0], 0);
    EXPECT_EQ(marks.data[1], 1);  // repeats row 0 (one-based)
    EXPECT_EQ(marks.data[2], 0);
    EXPECT_EQ(marks.data[3], -1);

    // Tolerance 0: nothing is dark and nothing repeats; the zero row has no
    // ratio and must not be divided by.
    EXPECT_EQ(MatrixZeilenKorrelation(&p, 0.0, &marks), 4);
    EXPECT_EQ(marks.data[3], 0);

    // A tolerance beyond the int range makes every row dark.
    EXPECT_EQ(MatrixZeilenKorrelation(&p, 1e30, &marks), 0);
    EXPECT_EQ(marks.data[0], -1);

    CI2Matrix empty;
    EXPECT_EQ(MatrixZeilenKorrelation(&empty, 1.0, &marks), 0);
    EXPECT_EQ(marks.n, 0);
}

// A distance above half of both sizes leaves the middle without neighbours
// at it: those pixels take the nearest shorter distance that has some; the
// rest keep the distance asked for.
TEST(BildFunktionen, GradientsWithoutNeighboursAtTheDistanceTakeTheNearestShorter) {
    Plane in(3, 3, {0, 10, 0, 10, 50, 10, 0, 10, 0}), out(3, 3);
    ASSERT_EQ(ParallelerGradientenBetrag(2, &in, &out), 0);
    // Corners see the corners at distance 2; edge middles the opposite edge
    // middle; the centre has nothing at 2 and takes its four at 1.
    EXPECT_EQ(out.px, V({0, 0, 0, 0, 40, 0, 0, 0, 0}));
    ASSERT_EQ(ParallelerGradientenBetragRelativ(2, &in, &out), 0);
    EXPECT_EQ(out.at(1, 1), 40 * 100 / 51);
    ASSERT_EQ(ParallelerGradientenBetragRelativ1(2, &in, &out), 0);
    EXPECT_EQ(out.at(1, 1), 40 * 100 / 51);
    // 5 x 5 at distance 4: only the corners have neighbours at 4, the
    // centre's nearest neighbours lie at 2.
    Plane big(5, 5, {}, 0), bigOut(5, 5);
    big.px[2 * 5 + 2] = 90;
    big.px[0 * 5 + 2] = 30;
    ASSERT_EQ(ParallelerGradientenBetrag(4, &big, &bigOut), 0);
    EXPECT_EQ(bigOut.at(2, 2), (60 + 90 + 90 + 90) / 4);
    EXPECT_EQ(bigOut.at(0, 0), 0);
}

TEST(BildFunktionen, GradientMagnitudes) {
    // 3 x 3 with distance 1: corners see two neighbours, edges three, the
    // centre four.
    Plane in(3, 3, {0, 10, 0, 10, 50, 10, 0, 10, 0}), out(3, 3);
    EXPECT_EQ(ParallelerGradientenBetrag(1, &in, &out), 0);
    EXPECT_EQ(out.px, V({10, (10 + 40 + 10) / 3, 10, 60 / 3, 40, 20, 10, 20, 10}));

    EXPECT_EQ(ParallelerGradientenBetragRelativ(1, &in, &out), 0);
    EXPECT_EQ(out.at(0, 0), 10 * 100 / 1);
    EXPECT_EQ(out.at(1, 1), 40 * 100 / 51);

    Plane sq(2, 2, {0, 2000, 2000, 200}), o(2, 2), o1(2, 2);
    EXPECT_EQ(ParallelerGradientenBetragRelativ(1, &sq, &o), 0);
    EXPECT_EQ(o.at(0, 0), 65535);  // 2000 x 100 / 1 saturates
    EXPECT_EQ(ParallelerGradientenBetragRelativ1(1, &sq, &o1), 0);
    EXPECT_EQ(o1.at(0, 0), 65535);
    EXPECT_EQ(o1.at(1, 1), 1800);  // bright pixel: the plain mean
    EXPECT_EQ(o1.at(0, 1), (2000 + 1800) / 2);

    Plane keep(3, 3, {}, 6);
    EXPECT_EQ(ParallelerGradientenBetrag(0, &in, &keep), -2);
    Plane wide(2, 4), wideOut(2, 4);
    EXPECT_EQ(ParallelerGradientenBetrag(4, &wide, &wideOut), -3);
    EXPECT_EQ(ParallelerGradientenBetrag(2, &wide, &wideOut), -4);
    EXPECT_EQ(ParallelerGradientenBetrag(0, &in, &wideOut), -1);  // size before distance
    EXPECT_EQ(keep.px, std::vector<uint16_t>(9, 6));
}

} // namespace
