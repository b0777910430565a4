// Border regions: strip geometry of the four classes, the mirrored copy and
// the copy back.
#include "facade/RandBereiche.h"

#include "FacadeFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using pvitest::Bereich;
using pvitest::Ebene;

// Corners in the order of Bereich's arguments, the last row and column included.
struct Rechteck {
    int r0, c0, r1, c1;
};

void ErwarteBereich(const CBereich& b, const Rechteck& e) {
    EXPECT_EQ(b.firstRow, e.r0);
    EXPECT_EQ(b.firstColumn, e.c0);
    EXPECT_EQ(b.lastRow, e.r1);
    EXPECT_EQ(b.lastColumn, e.c1);
}

// One row of the strip table. The object is built and its border set through functions, because
// the four classes differ in constructor arguments and RandBereiche003 takes two border widths.
struct StreifenFall {
    const char* name;
    std::function<std::unique_ptr<RandBereiche000>(const CI2Matrix*, const CBereich_Offset*)> baue;
    int inputRows, inputCols;
    CBereich_Offset region;
    std::function<void(RandBereiche000&)> rand;
    Rechteck area;
    // Expected areaRows and areaColumns, which need not be the size of area: for 002, 8 rows by 12
    // columns become 16 by 3.
    int R, C;
    // left, right, top, bottom: source, its phase, destination
    Rechteck quelle[4];
    int phase[4];
    Rechteck ziel[4];
};

// The parameter is an index into Faelle().
class StreifenTest : public ::testing::TestWithParam<int> {};

// In these cases a source is its destination strip mapped back to the input and widened on all
// sides by 2 * w + 2 units. A unit is one pixel for 000, and one period across the columns for the
// others.
std::vector<StreifenFall> Faelle() {
    return {
        {"000 w3 phase1", [](const CI2Matrix* i, const CBereich_Offset* r) {
             // The constructor's width 3 stays, so the margin is 2 * 3 + 2 = 8. The left strip
             // covers columns 7 to 9 of the input, and its source runs from 7 - 8 = -1 to 9 + 8 =
             // 17.
             return std::make_unique<RandBereiche000>(i, r);
         },
         20, 30, Bereich(5, 7, 12, 18, 1), [](RandBereiche000&) {},
         {5, 7, 12, 18}, 8, 12,
         // The left and top strips start at column -1: mirrored, it has the
         // parity of column 1, so the red phase counts it as odd.
         {{-3, -1, 20, 17}, {-3, 8, 20, 26}, {-3, -1, 15, 26}, {2, -1, 20, 26}},
         {2, 3, 2, 0},
         {{0, 0, 7, 2}, {0, 9, 7, 11}, {0, 0, 2, 11}, {5, 0, 7, 11}}},
        {"001 p4 wrong parity", [](const CI2Matrix* i, const CBereich_Offset* r) {
             // Phase 0 needs an even first column, so 5 to 16 becomes 6 to 17, three periods of 4.
             // Destinations count periods, hence columns 0 to 2, while areaColumns stays 12. The
             // margin is 6 rows and 6 * 4 = 24 columns: 6 - 24 = -18.
             return std::make_unique<RandBereiche001>(i, r, 1, 4);
         },
         20, 60, Bereich(2, 5, 9, 16, 0), [](RandBereiche000& b) { b.SetRand(2); },
         {2, 6, 9, 17}, 8, 12,
         {{-4, -18, 15, 37}, {-4, -14, 15, 41}, {-4, -18, 9, 41}, {2, -18, 15, 41}},
         {0, 0, 0, 0},
         {{0, 0, 7, 1}, {0, 1, 7, 2}, {0, 0, 1, 2}, {6, 0, 7, 2}}},
        {"002 p4 fr2", [](const CI2Matrix* i, const CBereich_Offset* r) {
             // The same sources as for 001, but each input row gives two result rows, so the top
             // strip is 4 rows high instead of 2.
             return std::make_unique<RandBereiche002>(i, r, 1, 4, 2, 1);
         },
         20, 60, Bereich(2, 5, 9, 16, 0), [](RandBereiche000& b) { b.SetRand(2); },
         {2, 6, 9, 17}, 16, 3,
         {{-4, -18, 15, 37}, {-4, -14, 15, 41}, {-4, -18, 9, 41}, {2, -18, 15, 41}},
         {0, 0, 0, 0},
         {{0, 0, 15, 1}, {0, 1, 15, 2}, {0, 0, 3, 2}, {12, 0, 15, 2}}},
        {"003 s2 p10 fr4 fc4", [](const CI2Matrix* i, const CBereich_Offset* r) {
             // Rows 2 to 10 are filled up to 10 rows and the columns to two periods of 10. The
             // result is 10 / 2 * 4 = 20 rows by 20 / 10 * 4 = 8 columns. A side border of 2 * 4
             // columns already covers the whole width, so the left and right strips are the same.
             // The row width 4 gives a margin of (2 * 4 + 2) * 2 = 20 rows.
             return std::make_unique<RandBereiche003>(i, r, 2, 10, 4, 4);
         },
         40, 60, Bereich(2, 5, 10, 16, 0),
         [](RandBereiche000& b) { static_cast<RandBereiche003&>(b).SetRand(2, 4); },
         {2, 6, 11, 25}, 20, 8,
         {{-18, -54, 31, 85}, {-18, -54, 31, 85}, {-18, -54, 29, 85}, {-16, -54, 31, 85}},
         {0, 0, 0, 0},
         {{0, 0, 19, 7}, {0, 0, 19, 7}, {0, 0, 15, 7}, {4, 0, 19, 7}}},
    };
}

TEST_P(StreifenTest, SourceAndDestinationOfEveryStripFollowTheArea) {
    const StreifenFall f = Faelle()[GetParam()];
    SCOPED_TRACE(f.name);
    CI2Matrix input;
    // Only the size counts for the geometry, so the matrix has no pixels.
    input.Init(f.inputRows, f.inputCols, nullptr);
    auto rb = f.baue(&input, &f.region);
    // The border must be set before the strips are asked for, as their extent depends on it.
    f.rand(*rb);
    ErwarteBereich(rb->area, f.area);
    EXPECT_EQ(rb->areaRows, f.R);
    EXPECT_EQ(rb->areaColumns, f.C);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        CBereich_Offset q, z;
        // The order left, right, top, bottom is that of the arrays in StreifenFall.
        if (s == 0) rb->GetLinkenRandBereich(&q, &z);
        if (s == 1) rb->GetRechtenRandBereich(&q, &z);
        if (s == 2) rb->GetOberenRandBereich(&q, &z);
        if (s == 3) rb->GetUnterenRandBereich(&q, &z);
        ErwarteBereich(q, f.quelle[s]);
        EXPECT_EQ(q.redPhase, f.phase[s]);
        ErwarteBereich(z, f.ziel[s]);
    }
}

// Range leaves out its end, giving 0 to 3, one index per table entry; a new entry needs a larger
// end.
INSTANTIATE_TEST_SUITE_P(Klassen, StreifenTest, ::testing::Range(0, 4));

// The width is 3 after construction. Smaller requests than 2 are raised to 2, in RandBereiche003
// for columns and rows separately.
TEST(RandBereiche, BorderWidthIsAtLeastTwo) {
    CI2Matrix input;
    input.Init(10, 10, nullptr);
    const CBereich_Offset reg = Bereich(0, 0, 9, 9, 0);
    RandBereiche000 rb(&input, &reg);
    EXPECT_EQ(rb.w, 3);
    for (int w : {-5, 0, 1}) {
        rb.SetRand(w);
        EXPECT_EQ(rb.w, 2);
    }
    RandBereiche003 rb3(&input, &reg, 1, 2, 1, 1);
    rb3.SetRand(1, 0);
    EXPECT_EQ(rb3.w, 2);
    EXPECT_EQ(rb3.wr, 2);
}

TEST(RandBereiche, RedPhaseOfARegionFollowsItsFirstPixel) {
    CI2Matrix input;
    input.Init(10, 10, nullptr);
    const CBereich_Offset reg = Bereich(0, 0, 9, 9, 3);  // red on odd rows and columns
    RandBereiche000 rb(&input, &reg);
    // The frame's phase changes by 2 for an odd first row and by 1 for an odd first column. From
    // 3, position (1, 2) gives 1 and (2, 1) gives 2. Negative positions count by parity too: (-2,
    // -3) has only its column odd and gives 2.
    struct {
        int r0, c0, phase;
    } faelle[] = {{1, 1, 0}, {1, 2, 1}, {2, 1, 2}, {2, 2, 3}, {-1, -1, 0}, {-2, -3, 2}};
    for (const auto& f : faelle) {
        CBereich_Offset q = Bereich(f.r0, f.c0, f.r0 + 3, f.c0 + 3, 0);
        rb.SetRotOffset(&q);
        EXPECT_EQ(q.redPhase, f.phase) << f.r0 << " " << f.c0;
    }
}

TEST(RandBereiche, PeriodAdjustmentStartsOnTheRedParityAndSpansWholePeriods) {
    CI2Matrix input;
    input.Init(10, 300, nullptr);
    const CBereich_Offset falsch = Bereich(0, 11, 9, 110, 0);  // 100 columns from an odd column
    RandBereiche001 rb(&input, &falsch, 1, 6);
    EXPECT_EQ(rb.area.firstColumn, 12);
    // 100 columns are not a multiple of 6: 16 periods give 96, so the area grows to 17 periods,
    // 102 columns.
    EXPECT_EQ(rb.area.lastColumn - rb.area.firstColumn + 1, 102);
    const CBereich_Offset richtig = Bereich(0, 12, 9, 111, 0);
    RandBereiche001 rb2(&input, &richtig, 1, 6);
    EXPECT_EQ(rb2.area.firstColumn, 12);
    EXPECT_EQ(rb2.area.lastColumn, 113);
    // An area beyond the frame moves back into it by whole periods.
    const CBereich_Offset draussen = Bereich(0, 302, 9, 305, 0);
    RandBereiche001 rb3(&input, &draussen, 1, 6);
    // 302 - 6 = 296 keeps the even parity. A full period from there would end at 301, beyond the
    // last column 299, so the end is only required to lie between the start and the frame's edge.
    EXPECT_EQ(rb3.area.firstColumn, 296);
    EXPECT_GE(rb3.area.lastColumn, rb3.area.firstColumn);
    EXPECT_LT(rb3.area.lastColumn, 300);
}

// Index of the sample a position outside a line of n samples takes: folded
// back at both ends, the edge sample not repeated.
int Gespiegelt(int k, int n) {
    // With one sample the fold has length 0 and the loop below would flip the sign of k for ever.
    if (n == 1) return 0;
    while (k < 0 || k >= n) k = k < 0 ? -k : 2 * (n - 1) - k;
    // For n = 4, k = -7 goes to 7, then 6 - 7 = -1, then 1, so far overhangs take several folds.
    return k;
}

TEST(RandBereiche, MirroredCopyReflectsAboutTheEdgesEvenForOverhangsLargerThanTheFrame) {
    for (auto [rows, cols] : {std::pair<int, int>{5, 4}, {1, 3}, {6, 1}, {30, 40}}) {
        Ebene in(rows, cols);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) in.At(y, x) = static_cast<uint16_t>(100 * y + x);
        const CBereich_Offset reg = Bereich(0, 0, rows - 1, cols - 1, 0);
        RandBereiche000 rb(&in.m, &reg);
        // Overhangs by 13 rows and 11 columns at the start and by 13 and 10 at the end, more than
        // the small frames hold. Temporary pixel (i, j) therefore stands for input position (i -
        // 13, j - 11).
        const CBereich_Offset q = Bereich(-13, -11, rows + 12, cols + 9, 0);
        Ebene tmp(rows + 26, cols + 21);
        ASSERT_EQ(rb.CreateBrcAlgRandCopy(&q, &in.m, &tmp.m), 1);
        for (int i = 0; i < rows + 26; ++i)
            for (int j = 0; j < cols + 21; ++j)
                ASSERT_EQ(tmp.At(i, j), 100 * Gespiegelt(i - 13, rows) + Gespiegelt(j - 11, cols))
                    << rows << "x" << cols << " at " << i << "," << j;
    }
}

TEST(RandBereiche, MirroredCopyOfSourcesBesideOrAcrossTheFrame) {
    // Sources wholly left of, wholly right of, inside and wider than the
    // frame, in one row band and across the bottom edge.
    const int rows = 9, cols = 7;
    Ebene in(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) in.At(y, x) = static_cast<uint16_t>(100 * y + x);
    const CBereich_Offset reg = Bereich(0, 0, rows - 1, cols - 1, 0);
    RandBereiche000 rb(&in.m, &reg);
    struct Fall {
        int r0, c0, r1, c1;
    } faelle[] = {{0, -20, 3, -9}, {2, 9, 5, 30}, {1, 2, 4, 5}, {-4, -9, 12, 16}, {6, 3, 14, 6}, {-3, 6, 2, 7},
                  // Beside the frame within one reflection, and across
                  // both edges by one reflection each.
                  {0, -6, 3, -2}, {2, 7, 5, 12}, {-2, -6, 10, 12}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.r0 << "," << f.c0 << " .. " << f.r1 << "," << f.c1);
        const CBereich_Offset q = Bereich(f.r0, f.c0, f.r1, f.c1, 0);
        const int nr = f.r1 - f.r0 + 1, nc = f.c1 - f.c0 + 1;
        // One row and two columns more than the source, filled with 0xFFFF, so that writing past
        // the copied part would be noticed.
        Ebene tmp(nr + 1, nc + 2, 0xFFFF);
        ASSERT_EQ(rb.CreateBrcAlgRandCopy(&q, &in.m, &tmp.m), 1);
        for (int i = 0; i < nr + 1; ++i)
            for (int j = 0; j < nc + 2; ++j) {
                // In the first case the corner is column -20 of 7, which folds over 20, -8 and 8
                // to 4, so the expected value is 4.
                const int soll =
                    i < nr && j < nc ? 100 * Gespiegelt(f.r0 + i, rows) + Gespiegelt(f.c0 + j, cols) : 0xFFFF;
                ASSERT_EQ(tmp.At(i, j), soll) << i << "," << j;
            }
    }
}

TEST(RandBereiche, LeftStripAtTheFrameEdgeHoldsTheMirroredColumns) {
    Ebene in(12, 20);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) in.At(y, x) = static_cast<uint16_t>(x + 1);
    const CBereich_Offset reg = Bereich(2, 0, 9, 15, 0);
    RandBereiche000 rb(&in.m, &reg);
    rb.SetRand(2);
    CBereich_Offset q, z;
    rb.GetLinkenRandBereich(&q, &z);
    // The margin for width 2: 2 * 2 + 2.
    const int m = 6;
    EXPECT_EQ(q.firstColumn, -m);
    Ebene tmp(q.Rows(), q.Columns());
    ASSERT_EQ(rb.CreateBrcAlgRandCopy(&q, &in.m, &tmp.m), 1);
    // Column j stands for input column j - 6, mirrored to 6 - j, whose value is one more: 7 at j =
    // 0 down to 2 at j = 5. Input column 0 is not repeated.
    for (int j = 0; j < m; ++j) EXPECT_EQ(tmp.At(5, j), m - j + 1) << j;
}

TEST(RandBereiche, CopyRefusesATemporaryMatrixSmallerThanTheSource) {
    Ebene in(8, 8, 7), tmp(5, 5, 0);
    const CBereich_Offset reg = Bereich(0, 0, 7, 7, 0);
    RandBereiche000 rb(&in.m, &reg);
    // Six rows by five columns, one row more than tmp has. The copy must refuse before it writes
    // anything.
    const CBereich_Offset q = Bereich(-1, -1, 4, 3, 0);
    EXPECT_EQ(rb.CreateBrcAlgRandCopy(&q, &in.m, &tmp.m), -1);
    for (uint16_t v : tmp.px) EXPECT_EQ(v, 0);
}

TEST(RandBereiche, CopyBackClipsADestinationOutsideTheOutput) {
    Ebene in(10, 10);
    const CBereich_Offset reg = Bereich(0, 0, 5, 5, 0);
    RandBereiche000 rb(&in.m, &reg);
    rb.SetRand(2);  // offset of the destination in the temporary result: 6, 6
    Ebene tmp(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) tmp.At(y, x) = static_cast<uint16_t>(100 * y + x);
    Ebene out(6, 6, 0);
    const CBereich_Offset inside = Bereich(1, 2, 3, 4, 0);
    // The destination's first pixel is read from (6, 6) of the temporary result, wherever the
    // destination lies in the output.
    EXPECT_EQ(rb.CopyBrc(&inside, &tmp.m, &out.m), 1);
    EXPECT_EQ(out.At(1, 2), 100 * 6 + 6);
    EXPECT_EQ(out.At(3, 4), 100 * 8 + 8);
    Ebene out2(6, 6, 0);
    const CBereich_Offset below = Bereich(4, 0, 6, 1, 0);  // one row below the output
    // The answer 2 instead of 1 reports clipping. Rows 4 and 5 are still copied from temporary
    // rows 6 and 7; row 6 has no place in the output.
    EXPECT_EQ(rb.CopyBrc(&below, &tmp.m, &out2.m), 2);
    EXPECT_EQ(out2.At(4, 0), 100 * 6 + 6);
    EXPECT_EQ(out2.At(5, 1), 100 * 7 + 7);
    EXPECT_EQ(out2.At(3, 0), 0);
}

TEST(RandBereiche, CoreLiesTheBorderWidthInsideTheArea) {
    CI2Matrix input;
    input.Init(40, 60, nullptr);
    CBereich kern;
    const CBereich_Offset reg = Bereich(3, 4, 22, 33, 0);  // 20 x 30
    RandBereiche000 rb(&input, &reg);
    rb.SetRand(4);
    EXPECT_EQ(rb.SetKernBrc(&kern), 0);
    // Counted from the area's own corner, not from the frame: rows 4 to 20 - 4 - 1 = 15, columns 4
    // to 30 - 4 - 1 = 25.
    ErwarteBereich(kern, {4, 4, 15, 25});
    RandBereiche002 rb2(&input, &reg, 1, 2, 2, 1);  // R 40, C 15
    rb2.SetRand(3);
    rb2.SetKernBrc(&kern);
    // Two result rows per input row double the row border to 6, giving 6 to 40 - 6 - 1 = 33.
    // Columns count periods of 2, so 3 to 15 - 3 - 1 = 11.
    ErwarteBereich(kern, {6, 3, 33, 11});
}

}  // namespace
