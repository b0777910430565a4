/*
 * Pins exact integer results for three parts of the pixel core: the membership table of
 * CFuzzySet2, the class lists CIPPxlKls builds from levels of 0 to 256, and the region labels of
 * PixelClusterung000. A class list starts with InitKlassifizierung and is refined by
 * AddKlassifizierung, so the order of the calls decides the codes. Labelling goes through Label,
 * which turns drawn patterns into 16-bit images and the resulting labels back into text. Failed
 * allocations are provoked with a scope object that has to be alive while the tested object
 * allocates.
 */
#include "core/FuzzyKlassifikation.h"
#include "pixcore/Matrizen.h"
#include "core/PixelClusterung.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TablesFuzzySet, MembershipRampsAndPlateaus) {
    CFuzzySet2 set(16384, 200, 400);
    ASSERT_NE(set.table, nullptr);
    // The table starts at value -16384, so the half length is added before indexing; -16384 reads
    // entry 0.
    auto at = [&](int value) { return set.table[value + 16384]; };
    struct Case { int value, level; };
    const Case cases[] = {
        {-16384, 0}, {-401, 0}, {-400, 0}, {-399, 0},  // j = 1: 128 / 200 -> 0
        {-300, 64}, {-201, 127}, {-200, 128}, {0, 128}, {199, 128},
        {200, 128}, {300, 192}, {399, 255}, {400, 256}, {16383, 256},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.value), c.level) << c.value;
}

// With inner width 2 and outer width 10 the lower ramp would begin at -10, so -4 is already at
// step 6 and gives -5 + 30 / 8 = -2 in integer division. At the other end, value 3 is one step
// into the upper ramp, and 1 * 5 / 8 still adds 0.
TEST(TablesFuzzySet, HalfWidthsBeyondTheTableStayInside) {
    CFuzzySet2 set(4);
    EXPECT_EQ(set.Init(2, 10, -5, 0, 5), 1);
    // Values -4..3; the outer ramp would start before the table.
    const std::vector<int> expected = {-2, -1, 0, 0, 0, 0, 0, 0};  // -5 + 6 * 5 / 8, -5 + 7 * 5 / 8
    EXPECT_EQ(std::vector<int>(set.table, set.table + 8), expected);

    CFuzzySet2 none(0);
    EXPECT_EQ(none.table, nullptr);
    // Init returns 1 even without a table, so its result does not tell whether one exists.
    EXPECT_EQ(none.Init(1, 2, 0, 1, 2), 1);
}

TEST(TablesFuzzySet, FailedAllocationLeavesNoTable) {
    pfbase::AllocationFailureScope fail(1);
    CFuzzySet2 set(16, 2, 4);
    EXPECT_EQ(set.table, nullptr);
}

std::vector<std::pair<int, int>> Classes(const CIPPxlKls& k) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < k.count; ++i) out.emplace_back(k.codes[i], k.weights[i]);
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

// The two weights add up to 128: level 200 lies 72 above 128, so class 2 gets 72 and class 1 the
// remaining 56. At 0, 128 and 256 a single class carries the full weight and no entry of weight 0
// is kept.
TEST(TablesKlassifikation, LevelsGiveOneOrTwoClasses) {
    CIPPxlKls k;
    EXPECT_EQ(k.classValueA, 128);
    EXPECT_EQ(k.classValueB, 256);
    k.InitKlassifizierung(0);
    EXPECT_EQ(Classes(k), Pairs({{0, 128}}));
    k.InitKlassifizierung(64);
    EXPECT_EQ(Classes(k), Pairs({{0, 64}, {1, 64}}));
    k.InitKlassifizierung(128);
    EXPECT_EQ(Classes(k), Pairs({{1, 128}}));
    k.InitKlassifizierung(200);
    EXPECT_EQ(Classes(k), Pairs({{1, 56}, {2, 72}}));
    k.InitKlassifizierung(256);
    EXPECT_EQ(Classes(k), Pairs({{2, 128}}));
}

// A refinement forms code = 4 * old + digit, and the weights are multiplied and divided by 128.
// Level 192 splits evenly into digits 1 and 2, so old codes 0 and 1 become 1 and 5, then 2 and 6,
// each with weight 64 * 64 / 128 = 32.
TEST(TablesKlassifikation, RefiningAppendsDigits) {
    CIPPxlKls k;
    k.InitKlassifizierung(64);
    k.AddKlassifizierung(192);
    EXPECT_EQ(Classes(k), Pairs({{1, 32}, {5, 32}, {2, 32}, {6, 32}}));
    k.AddKlassifizierung(128);
    EXPECT_EQ(Classes(k), Pairs({{5, 32}, {21, 32}, {9, 32}, {25, 32}}));
}

TEST(TablesKlassifikation, WeightedSums) {
    CIPPxlKls k;
    RtgTabZeile rows[16];
    int values[16];
    for (int i = 0; i < 16; ++i) {
        // Codes 5 and 6 get opposite signs in the last value, so at equal weights they cancel;
        // KrlNotwendig turns true only once row 2 is given a 1 as well.
        rows[i].Set(0, i, 0, i == 6 ? 1 : (i == 5 ? -1 : 0));
        values[i] = 2 * i;
    }
    k.Clear();
    EXPECT_EQ(k.GetKlsOrdnung(rows), 0);
    EXPECT_FALSE(k.KrlNotwendig(rows));
    k.InitKlassifizierung(64);
    k.AddKlassifizierung(192);  // codes 1, 5, 2, 6 with weight 32
    // The sum keeps the scale of the weights and is not divided by 128: 14 * 32 = 448.
    EXPECT_EQ(k.GetKlsOrdnung(rows), (1 + 5 + 2 + 6) * 32);
    EXPECT_EQ(k.InterpolationsGuete(values), 2 * (1 + 5 + 2 + 6) * 32);
    EXPECT_FALSE(k.KrlNotwendig(rows));  // -1 + 1
    rows[2].Set(0, 2, 0, 1);
    EXPECT_TRUE(k.KrlNotwendig(rows));
}

TEST(TablesKlassifikation, MoreThanTwentyClassesAreDropped) {
    CIPPxlKls k;
    k.InitKlassifizierung(64);
    for (int i = 0; i < 4; ++i) k.AddKlassifizierung(64);  // 2, 4, 8, 16, 32
    EXPECT_EQ(k.count, CIPPxlKls::kMaxKlassen);
    k.InitKlassifizierung(999);  // levels beyond 256 are taken as 256
    EXPECT_EQ(Classes(k), Pairs({{2, 128}}));
}

// Label image of a pattern drawn with '#' (foreground 200, background 0).
std::vector<std::string> Label(PixelClusterung000& c, const std::vector<std::string>& rows) {
    const int R = static_cast<int>(rows.size()), C = static_cast<int>(rows[0].size());
    // Prefilled with 777 so that a pixel the labelling does not write shows up as something other
    // than a dot.
    std::vector<uint16_t> in(R * C), out(R * C, 777);
    for (int r = 0; r < R; ++r)
        for (int col = 0; col < C; ++col) in[r * C + col] = rows[r][col] == '#' ? 200 : 0;
    CI2Matrix mi, mo;
    mi.Init(R, C, in.data());
    mo.Init(R, C, out.data());
    EXPECT_EQ(c.Clusterung(100, &mi, &mo), 0);
    std::vector<std::string> result(R, std::string(C, '.'));
    for (int k = 0; k < R * C; ++k)
        if (out[k]) result[k / C][k % C] = static_cast<char>('0' + out[k]);
    return result;
}

TEST(TablesClusterung, UShapeIsOneRegion) {
    PixelClusterung000 c(1000);
    EXPECT_EQ(Label(c, {"#...#", "#...#", "#####"}),
              std::vector<std::string>({"1...1", "1...1", "11111"}));
}

TEST(TablesClusterung, SeparateBlobsNumberedInRasterOrder) {
    PixelClusterung000 c(1000);
    EXPECT_EQ(Label(c, {"...##", "##...", "##..#"}),
              std::vector<std::string>({"...11", "22...", "22..3"}));
    // Above-right diagonal contact joins the region of the neighbour.
    EXPECT_EQ(Label(c, {"..#..", ".#...", "#...."}),
              std::vector<std::string>({"..1..", ".1...", "1...."}));
}

TEST(TablesClusterung, ThreeRootsMetByOneRunStayOneRegion) {
    // Row 2's run meets label 3 (above-left), then 1 and 2 (above-right):
    // all three must end in one region.
    PixelClusterung000 c(1000);
    EXPECT_EQ(Label(c, {"..#.#..", "#.#.#..", ".#####."}),
              std::vector<std::string>({"..1.1..", "1.1.1..", ".11111."}));
}

TEST(TablesClusterung, FullLabelTableSharesTheLastLabel) {
    PixelClusterung000 c(4);
    // Of the labels 0 to 3, 0 is background and 3 is the shared overflow label that comes out as
    // 0, so a capacity of 4 numbers two regions.
    EXPECT_EQ(Label(c, {"#.#.#.#"}), std::vector<std::string>({"1.2...."}));
    EXPECT_EQ(c.counter, 2);
}

TEST(TablesClusterung, LabelCountIsLimitedToSixteenBits) {
    PixelClusterung000 big(100000);
    EXPECT_EQ(big.capacity, PixelClusterung000::kMaxLabels);
    PixelClusterung000 c(1000);
    EXPECT_EQ(c.SetLabelAnzahl(70000), 0);
    EXPECT_EQ(c.capacity, 65536);
    int32_t* before = c.parent;
    c.SetLabelAnzahl(1);
    // A request for 1 label is ignored and keeps buffer and capacity, whereas 10 does lower the
    // capacity.
    EXPECT_EQ(c.parent, before);
    EXPECT_EQ(c.capacity, 65536);
    c.SetLabelAnzahl(10);
    EXPECT_EQ(c.capacity, 10);
}

TEST(TablesClusterung, MoreRegionsThanSixteenBitsWouldHold) {
    // 70000 one-pixel regions on alternate columns: with the full 65536
    // labels, numbers stop at 65534 and the rest share the unnumbered label.
    const int C = 2 * 70000;
    std::vector<uint16_t> in(C, 0), out(C, 0);
    for (int k = 0; k < C; k += 2) in[k] = 200;
    CI2Matrix mi, mo;
    mi.Init(1, C, in.data());
    mo.Init(1, C, out.data());
    PixelClusterung000 c(1000);
    c.SetLabelAnzahl(1 << 20);
    EXPECT_EQ(c.Clusterung(100, &mi, &mo), 0);
    EXPECT_EQ(out[0], 1);
    // Region i lies at column 2 * i and gets number i + 1, so region 65533 takes the last number,
    // 65534.
    EXPECT_EQ(out[2 * 65533], 65534);
    EXPECT_EQ(out[2 * 65534], 0);
    EXPECT_EQ(out[C - 2], 0);
}

TEST(TablesClusterung, FailuresLeaveSafeState) {
    {
        pfbase::AllocationFailureScope fail(1);
        PixelClusterung000 c(100);
        EXPECT_EQ(c.capacity, 0);
        // Without a label table Clusterung still returns 0 and clears the output, replacing the
        // 777 that Label put there.
        EXPECT_EQ(Label(c, {"##.", "..#"}), std::vector<std::string>({"...", "..."}));
    }
    PixelClusterung000 c(100);
    {
        pfbase::AllocationFailureScope fail(1);
        c.SetLabelAnzahl(500);
    }
    EXPECT_EQ(c.capacity, 100);

    std::vector<uint16_t> in(6, 200), out(4, 9);
    CI2Matrix mi, mo;
    mi.Init(2, 3, in.data());
    mo.Init(2, 2, out.data());
    // The rows agree but the columns do not, 3 against 2; the call is refused before its first
    // write, so the 9s survive.
    EXPECT_EQ(c.Clusterung(100, &mi, &mo), -1);
    EXPECT_EQ(out, std::vector<uint16_t>(4, 9));
}

} // namespace
