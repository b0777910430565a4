// Row filters: the mirrored running window of the mean, the 16-bit sum and
// the weighted mean, along rows and along columns, and their refusals.
#include "filters/ZeilenFilter.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

// Returns the thrown int, or 0 when nothing was thrown, so a thrown 0 could not be told from
// success. Exceptions of other types pass through and fail the test.
int Geworfen(const std::function<void()>& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

// Every row reads `row`.
Ebene Zeilen(int rows, const V& row) {
    V v;
    for (int r = 0; r < rows; ++r) v.insert(v.end(), row.begin(), row.end());
    return Ebene(rows, static_cast<int>(row.size()), v);
}

// The window around each position by the definition, mirrored without
// repeating the border sample.
V Definition(const V& x, int L, bool sum) {
    const int n = static_cast<int>(x.size());
    V out;
    for (int i = 0; i < n; ++i) {
        int64_t s = 0;
        // One reflection at each end: with n = 5, index -1 reads sample 1 and index 5 reads sample
        // 3. This holds only while L is at most n - 1, since a longer reach would need a second
        // reflection.
        for (int k = i - L; k <= i + L; ++k) s += x[k < 0 ? -k : (k > n - 1 ? 2 * (n - 1) - k : k)];
        // The sum wraps to 16 bits, while the mean is divided from the full sum and cut off.
        out.push_back(static_cast<uint16_t>(sum ? (s & 0xffff) : s / (2 * L + 1)));
    }
    return out;
}

TEST(ZeilenFilter, HandMadeRowGivesTheMirroredWindowMeanAndSum) {
    // At the left end the window reads 20, 10, 20: sum 50, mean 16. At the right end it reads 40,
    // 50, 40: sum 130, mean 43.
    Ebene in = Zeilen(5, {10, 20, 30, 40, 50}), out(5, 5);
    EXPECT_EQ(ZeilenFilter000().ZeilenMittelung(1, &in.m, &out.m), 1);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(out.row(r), (V{16, 20, 30, 40, 43}));
    EXPECT_EQ(ZeilenFilter001().ZeilenMittelung(1, &in.m, &out.m), 1);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(out.row(r), (V{50, 60, 90, 120, 130}));
}

TEST(ZeilenFilter, RunningWindowMatchesTheDefinitionAlongRowsAndColumns) {
    // 13 rows are just enough for the largest window here, 2 * 5 + 3, so the column runs are
    // tested at their limit.
    const int rows = 13, columns = 17;
    const Ebene in(rows, columns, Zufall(rows * columns, 65536, 5u));
    for (int L : {1, 3, 5}) {
        SCOPED_TRACE(L);
        for (bool sum : {false, true}) {
            Ebene zeilen(rows, columns), spalten(rows, columns);
            // The filters run on a copy, and the expected windows are worked out from the constant
            // original.
            Ebene ein(in);
            if (sum) {
                ZeilenFilter001().ZeilenMittelung(L, &ein.m, &zeilen.m);
                ZeilenFilter001().SpaltenMittelung(L, &ein.m, &spalten.m);
            } else {
                ZeilenFilter000().ZeilenMittelung(L, &ein.m, &zeilen.m);
                ZeilenFilter000().SpaltenMittelung(L, &ein.m, &spalten.m);
            }
            for (int r = 0; r < rows; ++r) EXPECT_EQ(zeilen.row(r), Definition(in.row(r), L, sum));
            for (int c = 0; c < columns; ++c) EXPECT_EQ(spalten.column(c), Definition(in.column(c), L, sum));
        }
    }
}

TEST(ZeilenFilter, SumKeepsItsLowSixteenBits) {
    Ebene in(5, 5, uint16_t{30000}), out(5, 5);
    ZeilenFilter001().ZeilenMittelung(1, &in.m, &out.m);
    // Mirroring a constant plane changes nothing, so every position, borders included, sums to 3 *
    // 30000 and keeps 24464.
    EXPECT_EQ(out.values(), V(25, 90000 - 65536));
}

TEST(ZeilenFilter, WeightedMeanWithUnitWeightsIsTheMeanAndZeroNormaliserKeepsTheInput) {
    const int rows = 9, columns = 11;
    Ebene in(rows, columns, Zufall(rows * columns, 16384, 9u));
    Ebene w(rows, columns, uint16_t{1}), n(rows, columns), mittel(rows, columns), out(rows, columns);
    // The normaliser is the sum of the weights over the same window, direction and mirroring as
    // the mean to come. Unit weights with L = 2 give 5 everywhere, so the weighted mean becomes
    // the plain sum / 5 with the same truncation.
    ZeilenFilter001().ZeilenMittelung(2, &w.m, &n.m);
    ZeilenFilter000().ZeilenMittelung(2, &in.m, &mittel.m);
    ZeilenFilter005 f;
    EXPECT_EQ(f.GewichteteZeilenMittelung(2, &in.m, &out.m, &n.m, &w.m), 1);
    EXPECT_EQ(out.values(), mittel.values());
    ZeilenFilter000().SpaltenMittelung(2, &in.m, &mittel.m);
    ZeilenFilter001().SpaltenMittelung(2, &w.m, &n.m);
    EXPECT_EQ(f.GewichteteSpaltenMittelung(2, &in.m, &out.m, &n.m, &w.m), 1);
    EXPECT_EQ(out.values(), mittel.values());

    // No weight over a window and no normaliser: the pixel keeps its input.
    w.fill(0);
    n.fill(0);
    // The fill of 7 tells a pixel that received its input value from one that was never written.
    out.fill(7);
    f.GewichteteZeilenMittelung(2, &in.m, &out.m, &n.m, &w.m);
    EXPECT_EQ(out.values(), in.values());
}

// Weights that only a part of the window carries: the mean of the
// weighted samples alone.
TEST(ZeilenFilter, WeightedMeanAveragesOnlyTheWeightedSamples) {
    Ebene in = Zeilen(5, {100, 200, 300, 400, 500, 600, 700}), out(5, 7);
    Ebene w = Zeilen(5, {1, 1, 1, 0, 0, 0, 0}), n(5, 7);
    // The normaliser row becomes 3, 3, 2, 1, 0, 0, 0; the first 3 counts the mirrored neighbour
    // twice, which is why 200 enters the first mean twice.
    ZeilenFilter001().ZeilenMittelung(1, &w.m, &n.m);
    ZeilenFilter005().GewichteteZeilenMittelung(1, &in.m, &out.m, &n.m, &w.m);
    // Positions 0..2 see only weighted samples; 3 sees 300 alone; 4..6 none.
    EXPECT_EQ(out.row(0), (V{(200 + 100 + 200) / 3, 200, (200 + 300) / 2, 300, 500, 600, 700}));
}

TEST(ZeilenFilter, BadSizesAndWindowsAreThrownBeforeAnythingIsWritten) {
    struct Fall {
        int rows, columns, outRows, outColumns, L, code;
    };
    // Code 7 stands for a window that does not fit and 8 for planes of different size. Both sides
    // need at least 2 * L + 3 samples: 5 for L = 1, 7 for L = 2 and 9 for L = 3. The row filter
    // therefore also refuses too few rows, and the column filter too few columns.
    for (const Fall& c : {Fall{5, 5, 5, 5, 1, 0}, Fall{5, 4, 5, 4, 1, 7}, Fall{4, 5, 4, 5, 1, 7},
                          Fall{9, 9, 9, 9, 3, 0}, Fall{9, 8, 9, 8, 3, 7}, Fall{8, 9, 8, 9, 3, 7}, Fall{9, 9, 9, 9, 0, 7}, Fall{9, 9, 9, 9, -2, 7},
                          Fall{5, 5, 5, 6, 1, 8}, Fall{5, 5, 6, 5, 1, 8}, Fall{7, 7, 7, 7, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " L " << c.L);
        Ebene in(c.rows, c.columns, uint16_t{9}), out(c.outRows, c.outColumns, uint16_t{3});
        const V vorher = out.values();
        EXPECT_EQ(Geworfen([&] { ZeilenFilter000().ZeilenMittelung(c.L, &in.m, &out.m); }), c.code);
        EXPECT_EQ(Geworfen([&] { ZeilenFilter001().SpaltenMittelung(c.L, &in.m, &out.m); }), c.code);
        // A refused call must leave the output as it was, so the size checks have to come before
        // the first write.
        if (c.code != 0) {
            EXPECT_EQ(out.values(), vorher);
        }
    }
    // The weighted filter also refuses weight planes of another size.
    Ebene in(7, 7), out(7, 7, uint16_t{3}), n(7, 7), w(7, 6);
    // The plane with 6 columns is passed once as the weights and once as the normaliser, so each
    // of the two arguments has its size checked.
    EXPECT_EQ(Geworfen([&] { ZeilenFilter005().GewichteteZeilenMittelung(1, &in.m, &out.m, &n.m, &w.m); }), 8);
    EXPECT_EQ(Geworfen([&] { ZeilenFilter005().GewichteteSpaltenMittelung(1, &in.m, &out.m, &w.m, &n.m); }), 8);
    EXPECT_EQ(out.values(), V(49, 3));
}

} // namespace
