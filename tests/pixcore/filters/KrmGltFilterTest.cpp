// Curvature-smoothing kernels: impulses with hand-computed responses, the
// border copy, region smoothing, and bounds on extreme 16-bit input.
#include "filters/KrmGltFilter.h"

#include "pixcore/TestEbenen.h"
#include "KrmGltKerne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

TEST(KrmGltFilter, ImpulseResponses) {
    // 64 at the centre of a zero 5 x 5 plane. Values at the centre, at its
    // left neighbour and at its upper-left neighbour (by symmetry the same
    // for the other straight / diagonal neighbours); every other pixel 0.
    //  000: h = v = 128, means 32 -> 32; neighbours: the only non-zero mean
    //       is weighted by a zero curvature -> 0.
    //  001: diagonal curvature 128 is not below 128 -> centre stays 64.
    //  002/003: all four measures equal, means 32 -> 32.
    //  004/005: wide means (2C)>>3 = 16 -> 16.
    //  006 (k = 64): centre 32; left: wh 128, wv 64, wm = wa = 64, Mh 16:
    //       Rs = 16*64/192 = 5, Ss = 85, Rd = 0, Sd = 64 -> 320/149 = 2;
    //       upper left likewise through the diagonal stage -> 2.
    //  007: means without the centre are 0 -> the impulse vanishes.
    //  008 (k = 64): left: Mh 32, Rs = 2048/192 = 10 -> 640/149 = 4.
    struct Fall { int variant, centre, left, diagonal; };
    const Fall faelle[] = {{0, 32, 0, 0}, {1, 64, 0, 0}, {2, 32, 0, 0}, {3, 32, 0, 0}, {4, 16, 0, 0},
                           {5, 16, 0, 0}, {6, 32, 2, 2}, {7, 0, 0, 0}, {8, 0, 4, 4}};
    for (const Fall& f : faelle) {
        Ebene in(5, 5), out(5, 5, 999);
        in.at(2, 2) = 64;
        auto k = Kern(f.variant, 64);
        ASSERT_EQ(k->Glaettung(&in.m, &out.m), 0);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                int expected = 0;
                if (i == 2 && j == 2) expected = f.centre;
                else if (i >= 1 && i <= 3 && j >= 1 && j <= 3)
                    expected = (i == 2 || j == 2) ? f.left : f.diagonal;
                EXPECT_EQ(out.at(i, j), expected) << "variant " << f.variant << " at " << i << "," << j;
            }
    }
}

TEST(KrmGltFilter, ConstantPlaneAndBordersStay) {
    const V noise = Zufall(8 * 9, 16384, 3u);
    for (int variant = 0; variant <= 8; ++variant) {
        Ebene flat(6, 7, 1234), flatOut(6, 7);
        ASSERT_EQ(Kern(variant)->Glaettung(&flat.m, &flatOut.m), 0);
        EXPECT_EQ(flatOut.values(), flat.values()) << variant;

        Ebene in(8, 9, noise), out(8, 9, 0);
        ASSERT_EQ(Kern(variant)->Glaettung(&in.m, &out.m), 0);
        for (int j = 0; j < 9; ++j) {
            EXPECT_EQ(out.at(0, j), in.at(0, j));
            EXPECT_EQ(out.at(7, j), in.at(7, j));
        }
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(out.at(i, 0), in.at(i, 0));
            EXPECT_EQ(out.at(i, 8), in.at(i, 8));
        }
    }
}

TEST(KrmGltFilter, HorizontalLineKeepsItsHeight) {
    Ebene in(7, 9, 100), out(7, 9);
    for (int j = 0; j < 9; ++j) in.at(3, j) = 900;
    ASSERT_EQ(CKrmGltFilter000().Glaettung(&in.m, &out.m), 0);
    EXPECT_EQ(out.values(), in.values());
}

TEST(KrmGltFilter, ShiftOf001DecidesBetweenCopyAndSmoothing) {
    const V noise = Zufall(10 * 10, 16384, 11u);
    Ebene in(10, 10, noise), out(10, 10), ref(10, 10);
    CKrmGltFilter001 copy;
    copy.shift = 31;
    ASSERT_EQ(copy.Glaettung(&in.m, &out.m), 0);
    EXPECT_EQ(out.values(), in.values());

    CKrmGltFilter001 k;  // shift 0
    ASSERT_EQ(k.Glaettung(&in.m, &out.m), 0);
    ASSERT_EQ(CKrmGltFilter000().Glaettung(&in.m, &ref.m), 0);
    int smoothed = 0;
    for (int i = 1; i < 9; ++i)
        for (int j = 1; j < 9; ++j) {
            auto at = [&](int a, int b) { return static_cast<int>(in.at(a, b)); };
            const int c = at(i, j);
            const int h = std::abs(2 * c - at(i, j - 1) - at(i, j + 1));
            const int v = std::abs(2 * c - at(i - 1, j) - at(i + 1, j));
            const int m = std::abs(2 * c - at(i - 1, j - 1) - at(i + 1, j + 1));
            const int a = std::abs(2 * c - at(i - 1, j + 1) - at(i + 1, j - 1));
            const bool smooth = std::max(m, a) < std::max(h, v);
            smoothed += smooth;
            EXPECT_EQ(out.at(i, j), smooth ? ref.at(i, j) : in.at(i, j)) << i << "," << j;
        }
    EXPECT_GT(smoothed, 0);
}

TEST(KrmGltFilter, TwoStageRulesOf002) {
    // The centre of a 3 x 3 plane after one pass.
    auto centre = [](const V& values) {
        Ebene in(3, 3, values), out(3, 3);
        EXPECT_EQ(CKrmGltFilter002().Glaettung(&in.m, &out.m), 0);
        return out.at(1, 1);
    };
    // Diagonals flat (m = a = 0: Rd = C, Sd = 0), both straight curvatures
    // non-zero (Ss = 2*40*80/120 = 53): (Rs*0 + C*53) / 53 = C.
    EXPECT_EQ(centre(V{10, 50, 10,
                       30, 10, 30,
                       10, 50, 10}),
              10);
    // One straight curvature 0 as well (L + R = 2C): both strengths 0, so
    // (C + Rs) >> 1 with Rs = Mh = (0 + 20 + 20) >> 2 = 10.
    EXPECT_EQ(centre(V{10, 50, 10,
                       0, 10, 20,
                       10, 50, 10}),
              10);
    // Both stages curved both ways: m = 30, a = 10, Mm = 17, Ma = 12:
    // Rd = (12*30 + 17*10)/40 = 13, Sd = 15; h = 50, v = 60, Mh = 22,
    // Mv = 25: Rs = (25*50 + 22*60)/110 = 23, Ss = 54;
    // out = (23*15 + 13*54)/69 = 15.
    EXPECT_EQ(centre(V{30, 30, 20,
                       40, 10, 30,
                       10, 50, 20}),
              15);
}

TEST(KrmGltFilter, ExtremeInputStaysWithinTheNeighbourhood) {
    // Full 16-bit values and large offsets: every result is a weighted mean
    // of means, so it lies within the neighbourhood's range. 32-bit
    // arithmetic would overflow here.
    const V wild = Zufall(12 * 12, 65536, 21u);
    for (int variant = 0; variant <= 8; ++variant)
        for (int offset : {1, 128, 13000}) {
            Ebene in(12, 12, wild), out(12, 12);
            for (int i = 0; i < 12; ++i) in.at(i, i) = (i % 2) ? 65535 : 0;
            ASSERT_EQ(Kern(variant, offset)->Glaettung(&in.m, &out.m), 0);
            for (int i = 1; i < 11; ++i)
                for (int j = 1; j < 11; ++j) {
                    int lo = 65535, hi = 0;
                    for (int a = -1; a <= 1; ++a)
                        for (int b = -1; b <= 1; ++b) {
                            lo = std::min<int>(lo, in.at(i + a, j + b));
                            hi = std::max<int>(hi, in.at(i + a, j + b));
                        }
                    ASSERT_GE(out.at(i, j), lo) << variant << " " << offset;
                    ASSERT_LE(out.at(i, j), hi) << variant << " " << offset;
                }
        }
}

TEST(KrmGltFilter, RegionSmoothingWritesARegionSizedOutput) {
    const V noise = Zufall(10 * 12, 16384, 5u);
    Ebene in(10, 12, noise), whole(10, 12);
    ASSERT_EQ(CKrmGltFilter002().Glaettung(&in.m, &whole.m), 0);
    // An inner region: every pixel filtered, as in the whole-image run.
    CBereich inner;
    inner.Init(2, 3, 8, 6);  // columns 2..8, rows 3..6
    Ebene part(4, 7);
    ASSERT_EQ(CKrmGltFilter002().Glaettung(&inner, &in.m, &part.m), 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 7; ++j) EXPECT_EQ(part.at(i, j), whole.at(i + 3, j + 2));
    // A region touching the top left corner copies its border pixels.
    CBereich corner;
    corner.Init(0, 0, 4, 3);
    Ebene cpart(4, 5);
    ASSERT_EQ(CKrmGltFilter002().Glaettung(&corner, &in.m, &cpart.m), 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(cpart.at(i, j), whole.at(i, j));
}

TEST(KrmGltFilter, RegionsOutsideThePlaneAreRefused) {
    Ebene in(6, 6, 7), out(6, 6, 3), small(2, 2, 3);
    CBereich beyond;
    beyond.Init(0, 0, 6, 5);  // column 6 does not exist
    EXPECT_EQ(CKrmGltFilter002().Glaettung(&beyond, &in.m, &out.m), -1);
    CBereich negative;
    negative.Init(-1, 0, 3, 3);
    EXPECT_EQ(CKrmGltFilter006(1).Glaettung(&negative, &in.m, &out.m), -1);
    EXPECT_EQ(out.values(), V(36, 3));
    EXPECT_EQ(CKrmGltFilter000().Glaettung(&in.m, &small.m), -1);  // output too small
    EXPECT_EQ(small.values(), V(4, 3));
    Ebene empty(0, 0), emptyOut(0, 0);
    EXPECT_EQ(CKrmGltFilter002().Glaettung(&empty.m, &emptyOut.m), -1);
}

TEST(KrmGltFilter, PlanesWithASizeButNoSamplesAreRefused) {
    // What a failed Create leaves: a size and no buffer.
    Ebene in(5, 5, 7), out(5, 5, 3);
    CI2Matrix hollowIn, hollowOut;
    hollowIn.Init(5, 5, nullptr);
    hollowOut.Init(5, 5, nullptr);
    EXPECT_EQ(CKrmGltFilter002().Glaettung(&hollowIn, &out.m), -1);
    EXPECT_EQ(out.values(), V(25, 3));
    EXPECT_EQ(CKrmGltFilter002().Glaettung(&in.m, &hollowOut), -1);
    CBereich inner;
    inner.Init(1, 1, 3, 3);
    EXPECT_EQ(CKrmGltFilter007().Glaettung(&inner, &in.m, &hollowOut), -1);
    EXPECT_EQ(CKrmGltFilter002().Glaettung(nullptr, &out.m), -1);
    EXPECT_EQ(CKrmGltFilter002().Glaettung(&in.m, nullptr), -1);
    EXPECT_EQ(CKrmGltFilter002().Glaettung(nullptr, &in.m, &out.m), -1);
    EXPECT_EQ(out.values(), V(25, 3));
}

} // namespace
