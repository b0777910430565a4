// The six-tile RGGB destitcher on frames built in code: gain steps across
// the seams, frames without steps, walks that would leave the frame, frames
// too small for the layout, and the rescale of corrections past 16 bits.
#include "filters/RGGBBitmapDestitch.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A frame in an exactly sized buffer, so any access past it is an
// AddressSanitizer error.
struct Rahmen {
    Rahmen(int width, int height)
        : w(width), h(height), c((width + 48) / 3), d((height / 2) & ~1), px(new uint16_t[size_t(width) * height]) {}
    uint16_t& at(int x, int y) { return px[size_t(y) * w + x]; }
    std::vector<uint16_t> werte() const { return std::vector<uint16_t>(px.get(), px.get() + size_t(w) * h); }
    int kachel(int x, int y) const { return (x < c - 24 ? 0 : x < 2 * c - 24 ? 1 : 2) + (y < d ? 0 : 3); }
    // Channel levels (R, G1, G2, B) times the gain of each tile.
    void fuelle(const double (&gain)[6], const int (&level)[4]) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = static_cast<uint16_t>(std::lround(level[(y & 1) * 2 + (x & 1)] * gain[kachel(x, y)]));
    }
    // Largest relative step between same-channel neighbours across each
    // seam: the horizontal one (rows d - 2 and d) and the two vertical ones
    // (columns s - 2 and s).
    double stufeHorizontal() {
        double m = 0;
        for (int x = 0; x < w; ++x) m = std::max(m, std::fabs(double(at(x, d)) / at(x, d - 2) - 1));
        return m;
    }
    double stufeVertikal(int s) {
        double m = 0;
        for (int y = 0; y < h; ++y) m = std::max(m, std::fabs(double(at(s, y)) / at(s - 2, y) - 1));
        return m;
    }
    int w, h, c, d;
    std::unique_ptr<uint16_t[]> px;
};

const int kLevel[4] = {4000, 6000, 6100, 3000};
// A step of 2 to 7 % across every seam.
const double kStufen[6] = {1.00, 1.04, 0.97, 1.03, 0.98, 1.05};

// 552 x 336: tiles 176, 200 and 176 wide (4 nodes each), 168 high (4 nodes);
// seams at columns 176 and 376 and row 168.
TEST(RGGBDestitch, GainStepsAcrossEverySeamDisappear) {
    Rahmen r(552, 336);
    r.fuelle(kStufen, kLevel);
    ASSERT_GT(r.stufeHorizontal(), 0.02);
    ASSERT_GT(r.stufeVertikal(176), 0.02);
    ASSERT_GT(r.stufeVertikal(376), 0.02);
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    d.mode = 3;
    const unsigned reached = d.Destitch();
    EXPECT_LT(r.stufeHorizontal(), 0.002);
    EXPECT_LT(r.stufeVertikal(176), 0.002);
    EXPECT_LT(r.stufeVertikal(376), 0.002);
    EXPECT_TRUE(d.stale);
    EXPECT_GE(reached, static_cast<unsigned>(kLevel[2] * 1.05) - 1);
    EXPECT_LT(reached, 65536u);
}

TEST(RGGBDestitch, ModeChoosesTheSeams) {
    struct Fall {
        int mode;
        bool horizontal, vertikal;
    };
    for (const Fall& f : {Fall{1, false, true}, Fall{2, true, false}, Fall{3, true, true}}) {
        SCOPED_TRACE(f.mode);
        Rahmen r(552, 336);
        r.fuelle(kStufen, kLevel);
        TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
        d.mode = f.mode;
        d.Destitch();
        EXPECT_EQ(r.stufeHorizontal() < 0.002, f.horizontal);
        EXPECT_EQ(r.stufeVertikal(176) < 0.002, f.vertikal);
    }
    // The seam mode after construction is the horizontal seam only.
    Rahmen r(552, 336);
    EXPECT_EQ(TRGGBBitmapDestitchHV(r.px.get(), r.w, r.h).mode, 2);
}

TEST(RGGBDestitch, FrameWithoutStepsComesBackUnchanged) {
    Rahmen r(552, 336);
    const double eins[6] = {1, 1, 1, 1, 1, 1};
    r.fuelle(eins, kLevel);
    const std::vector<uint16_t> vorher = r.werte();
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    d.mode = 3;
    EXPECT_EQ(d.Destitch(), 6100u);
    EXPECT_EQ(r.werte(), vorher);
}

// Gains of 9 % fade over about 2900 rows or columns, far past this frame:
// every walk must stop at the frame's edge (AddressSanitizer reports any
// step past it). A whole run walks left and down with the full step; each
// side of a border is also walked alone, to the right and upwards.
TEST(RGGBDestitch, CorrectionFadingPastTheEdgeStopsThere) {
    const double gain[6] = {1.0, 1.09, 1.0, 1.09, 1.0, 1.09};
    Rahmen r(552, 336);
    r.fuelle(gain, kLevel);
    const std::vector<uint16_t> vorher = r.werte();
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    d.mode = 3;
    d.Destitch();
    EXPECT_LT(r.stufeVertikal(176), 0.002);
    EXPECT_LT(r.stufeVertikal(376), 0.002);
    EXPECT_LT(r.stufeHorizontal(), 0.002);
    EXPECT_NE(r.at(0, 10), vorher[10 * r.w]);
    EXPECT_NE(r.at(10, r.h - 1), vorher[size_t(r.h - 1) * r.w + 10]);

    struct Seite {
        bool horizontal;
        int side;
        int x, y;  // a pixel at the far edge of the walk
    };
    for (const Seite& s : {Seite{false, 0, 551, 10}, Seite{false, 1, 0, 10}, Seite{true, 0, 10, 335},
                           Seite{true, 1, 10, 0}}) {
        SCOPED_TRACE(::testing::Message() << s.horizontal << " " << s.side);
        Rahmen e(552, 336);
        e.fuelle(gain, kLevel);
        const uint16_t alt = e.at(s.x, s.y);
        TRGGBBitmapDestitchHV walk(e.px.get(), e.w, e.h);
        TRectF t[6];
        ASSERT_TRUE(walk.Kacheln(t));
        unsigned reached = 0;
        if (s.horizontal)
            walk.DestitchHorizontal(t[0], e.px.get(), reached, s.side, false);
        else
            walk.DestitchVertical(t[0], e.px.get(), reached, s.side, false);
        EXPECT_NE(e.at(s.x, s.y), alt);
    }
}

TEST(RGGBDestitch, BorderShorterThan160PixelsIsLeftAsItIs) {
    // 200 rows: tiles 100 high, so the vertical borders have 2 nodes.
    Rahmen r(552, 200);
    r.fuelle(kStufen, kLevel);
    const double vertikal = r.stufeVertikal(176);
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    d.mode = 3;
    d.Destitch();
    EXPECT_LT(r.stufeHorizontal(), 0.002);
    EXPECT_GT(r.stufeVertikal(176), 0.02);
    EXPECT_LE(r.stufeVertikal(176), vertikal + 0.002);
}

TEST(RGGBDestitch, FrameTooSmallForTheLayoutComesBackUnchangedWithItsLargestValue) {
    for (auto size : {std::make_pair(40, 400), std::make_pair(552, 12), std::make_pair(2, 2)}) {
        SCOPED_TRACE(size.first);
        Rahmen r(size.first, size.second);
            r.fuelle(kStufen, kLevel);
        const std::vector<uint16_t> vorher = r.werte();
        TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
        d.mode = 3;
        EXPECT_EQ(d.Destitch(), *std::max_element(vorher.begin(), vorher.end()));
        EXPECT_EQ(r.werte(), vorher);
    }
    TRGGBBitmapDestitchHV leer(nullptr, 0, 0);
    EXPECT_EQ(leer.Destitch(), 0u);
}

// 2080 x 1542: c = 709, tiles 685, 709 and 686 wide, split at row 770.
TEST(RGGBDestitch, TileLayout) {
    TRGGBBitmapDestitchHV d(nullptr, 2080, 1542);
    TRectF t[6];
    ASSERT_TRUE(d.Kacheln(t));
    const float x[3] = {0, 685, 1394}, w[3] = {685, 709, 686};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].x, x[i]);
        EXPECT_EQ(t[i].width, w[i]);
        EXPECT_EQ(t[i].y, 0);
        EXPECT_EQ(t[i].height, 770);
        EXPECT_EQ(t[i + 3].x, x[i]);
        EXPECT_EQ(t[i + 3].y, 770);
        EXPECT_EQ(t[i + 3].height, 772);
    }
}

// A bright pixel in a darker tile near a seam: the correction lifts it past
// 65535, so the run starts again from the entry frame scaled by 65520 /
// reached. The pixel lands near 65520 instead of keeping wrapped low bits,
// the rest of the frame is scaled with it, and the seams are evened out.
TEST(RGGBDestitch, CorrectionsPast16BitsRescaleTheEntryFrame) {
    Rahmen r(552, 336);
    const double gain[6] = {0.95, 1.0, 1.0, 0.95, 1.0, 1.0};
    const int hoch[4] = {60000, 60000, 60000, 60000};
    r.fuelle(gain, hoch);
    r.at(168, 50) = 65000;  // outside every sampling window
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    d.mode = 1;
    const unsigned reached = d.Destitch();
    EXPECT_LT(reached, 65536u);
    EXPECT_GT(reached, 65400u);
    EXPECT_GT(r.at(168, 50), 65400);
    EXPECT_LT(r.at(540, 50), 60000);
    EXPECT_GT(r.at(540, 50), 55000);
    EXPECT_LT(r.stufeVertikal(176), 0.002);
    EXPECT_LT(r.stufeVertikal(376), 0.002);
}

TEST(RGGBDestitch, CopyThatCannotBeAllocatedLeavesTheFrame) {
    Rahmen r(552, 336);
    r.fuelle(kStufen, kLevel);
    const std::vector<uint16_t> vorher = r.werte();
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    pfbase::AllocationFailureScope scope(1);
    EXPECT_THROW(d.Destitch(), std::bad_alloc);
    EXPECT_EQ(r.werte(), vorher);
}

// A cell of four pixels walked down a column of cells of 32868 each.
TEST(RGGBDestitch, FactorFadesByTwoPerCellFromTheSeam) {
    const int w = 2, zellen = 60;
    std::vector<uint16_t> px(size_t(w) * 2 * zellen, 32868);
    unsigned reached = 0;
    TSeamFactors f{{32868, 32868, 32868, 32868}};
    TRGGBBitmapDestitchHV::ApplyFactors(px.data(), w, f, 2 * w, reached, zellen, false);
    // Undiminished on the first cell, then 2 less per cell; the 50th cell
    // (factor 32770) is the last one changed.
    EXPECT_EQ(px[0], 32768);
    for (int j = 0; j < zellen; ++j) {
        const uint16_t erwartet = j < 50 ? static_cast<uint16_t>(32868u * 32768u / (32868u - 2u * j)) : 32868;
        EXPECT_EQ(px[size_t(j) * 2 * w], erwartet) << j;
        EXPECT_EQ(px[size_t(j) * 2 * w + w + 1], erwartet) << j;
    }
    EXPECT_EQ(reached, 32868u * 32768u / 32770u);
    // Going backwards multiplies instead, and stops after the given cells.
    std::vector<uint16_t> q(size_t(w) * 2 * 3, 1000);
    f = TSeamFactors{{36044, 36044, 36044, 36044}};
    reached = 0;
    TRGGBBitmapDestitchHV::ApplyFactors(q.data() + 2 * 2 * w, w, f, -2 * w, reached, 2, false);
    EXPECT_EQ(q[4 * w], 1099);
    EXPECT_EQ(q[2 * w], 1099);
    EXPECT_EQ(q[0], 1000);
}

// One channel with more than 10 % of its samples outside 0.9 to 1.1 makes
// the whole node neutral; at 10 % or less the ratio is the mean of the rest.
TEST(RGGBDestitch, SegmentWithTooManyOutliersGivesNoCorrection) {
    Rahmen r(552, 336);
    const double gain[6] = {1.0, 1.0, 1.0, 1.05, 1.05, 1.05};
    r.fuelle(gain, kLevel);
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    // Segment A on row 170 below the seam, B on row 164 above it: 60
    // columns, 10 samples per channel.
    const TPointF a0(100, 170), a1(160, 170), b0(100, 164), b1(160, 164);
    TSeamFactors f = d.MeasureSeamRatio(a0, a1, b0, b1, r.px.get());
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(f.f[c], 32768 * 1.05, 3) << c;
    // The blue window centre of the first sample in B made dark: one blue
    // sample of ten (10 %) is an outlier, the others still measure.
    r.at(101, 165) = 100;
    f = d.MeasureSeamRatio(a0, a1, b0, b1, r.px.get());
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(f.f[c], 32768 * 1.05, 3) << c;
    // That of the third sample too: 20 %, and every channel of the node is
    // neutral.
    r.at(113, 165) = 100;
    f = d.MeasureSeamRatio(a0, a1, b0, b1, r.px.get());
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f.f[c], 32768) << c;
}

TEST(RGGBDestitch, SmoothingUsesTheAlreadySmoothedNeighbour) {
    TSeamFactors f[4] = {{{30000, 0, 0, 0}}, {{33000, 0, 0, 0}}, {{36000, 0, 0, 0}}, {{30000, 0, 0, 0}}};
    TRGGBBitmapDestitchHV::SmoothFactors(f, 4);
    EXPECT_EQ(f[0].f[0], 30000);
    EXPECT_EQ(f[1].f[0], 33000);
    EXPECT_EQ(f[2].f[0], (33000 + 36000 + 30000) / 3);
    EXPECT_EQ(f[3].f[0], 30000);
    TSeamFactors zwei[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    TRGGBBitmapDestitchHV::SmoothFactors(zwei, 2);
    EXPECT_EQ(zwei[1].f[3], 8);
}

// Gains that differ per channel across the seams (R, G1, G2, B per tile).
const double kKanalStufen[6][4] = {{1.00, 1.00, 1.00, 1.00}, {1.05, 0.97, 1.02, 0.96}, {0.96, 1.03, 0.98, 1.04},
                                   {1.04, 0.97, 1.03, 0.98}, {0.97, 1.05, 0.96, 1.02}, {1.02, 0.98, 1.05, 0.97}};

void FuelleKanaele(Rahmen& r) {
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const int k = (y & 1) * 2 + (x & 1);
            r.at(x, y) = static_cast<uint16_t>(std::lround(kLevel[k] * kKanalStufen[r.kachel(x, y)][k]));
        }
}

uint64_t Fnv(const std::vector<uint16_t>& v) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint16_t x : v)
        for (int b = 0; b < 2; ++b) h = (h ^ ((x >> (8 * b)) & 0xff)) * 0x100000001b3ull;
    return h;
}

// Seams on even columns and rows: every cell of every walk starts on a red
// pixel. The corrected frame, recorded, does not move by one value.
TEST(RGGBDestitch, FramesWithSeamsOnEvenColumnsKeepTheirRecordedCorrection) {
    Rahmen r(552, 336);
    FuelleKanaele(r);
    TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
    d.mode = 3;
    d.Destitch();
    EXPECT_LT(r.stufeHorizontal(), 0.002);
    EXPECT_LT(r.stufeVertikal(176), 0.002);
    EXPECT_LT(r.stufeVertikal(376), 0.002);
    EXPECT_EQ(Fnv(r.werte()), 0xe55c69441bfda4ddull);
}

// 556 x 336: c = 201, so the middle tiles start on column 177 and the first
// vertical seam lies there; the walks' cells then start on a green pixel,
// and the left tiles end on an odd column, so node intervals of odd length
// occur. Each pixel still takes its own channel's factor, every column of a
// border is corrected once: the steps disappear there as on even seams.
TEST(RGGBDestitch, SeamsAndTilesOnOddColumnsTakeEachChannelsFactor) {
    struct Fall {
        int mode;
        const char* was;
    };
    for (const Fall& f : {Fall{2, "horizontal seam below a tile starting on column 177"},
                          Fall{1, "vertical seam on column 177"}}) {
        SCOPED_TRACE(f.was);
        Rahmen r(556, 336);
        ASSERT_EQ(r.c - 24, 177);
        FuelleKanaele(r);
        ASSERT_GT(f.mode == 2 ? r.stufeHorizontal() : r.stufeVertikal(177), 0.02);
        TRGGBBitmapDestitchHV d(r.px.get(), r.w, r.h);
        d.mode = f.mode;
        d.Destitch();
        EXPECT_LT(f.mode == 2 ? r.stufeHorizontal() : r.stufeVertikal(177), 0.002);
    }
}

}  // namespace
