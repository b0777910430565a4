// The pair-mean binomial filters GaussFilter000 and GaussZeilenFilter000.
#include "core/GaussFilter.h"

#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <vector>

using pixtest::Ebene;

namespace {

using V = std::vector<uint16_t>;

// The values rise by 10 along a row and by 40 down a column, so a symmetric mean leaves interior
// samples as they are and only the mirrored ends move.
const V kThreeByFour{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};

TEST(SmoothingGaussClass, SmallImageGivesTheFlooredMirroredBinomial) {
    Ebene in(3, 4, kThreeByFour), out(3, 4);
    GaussFilter000 f;
    ASSERT_EQ(f.GaussMittelung(1, &in.m, &out.m), 1);
    // With n = 1 the weights are 1, 2, 1. The first row gives (20 + 2 x 10 + 20) / 4 = 15 at its
    // start and the second row 55, so the corner becomes (55 + 2 x 15 + 55) / 4 = 35.
    EXPECT_EQ(out.values(), (V{35, 40, 50, 55, 55, 60, 70, 75, 75, 80, 90, 95}));
}

TEST(SmoothingGaussClass, ImpulseBecomesTheProductOfBinomials) {
    // The output starts at 1, so a sample the filter fails to write shows up where 0 is expected.
    Ebene in(9, 10), out(9, 10, 1);
    // Order 6 weights sum to 64 per axis, and 64 x 64 = 4096. Each halving is therefore exact and
    // the output is the bare product of weights, 20 x 20 = 400 at the centre.
    in.at(4, 4) = 4096;
    GaussFilter000 f;
    ASSERT_EQ(f.GaussMittelung(3, &in.m, &out.m), 1);
    const int binomial[7] = {1, 6, 15, 20, 15, 6, 1};
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 10; ++c) {
            // The weights reach three samples either side of index 4, so they cover 1 to 7 and
            // index r - 1 picks the weight.
            const int dr = r - 1, dc = c - 1;
            const int expect = (dr >= 0 && dr < 7 && dc >= 0 && dc < 7) ? binomial[dr] * binomial[dc] : 0;
            EXPECT_EQ(out.at(r, c), expect) << r << "," << c;
        }
    EXPECT_EQ(out.row(4), (V{0, 20, 120, 300, 400, 300, 120, 20, 0, 0}));
}

TEST(SmoothingGaussClass, BordersAreMirroredAboutTheEdgeSample) {
    // n = 2 with the impulse on the corner: x(-k) = x(k), so the corner takes
    // weight 6 of 16 per axis, its neighbours 4 and then 1 (exact for 256).
    Ebene in(6, 6), out(6, 6);
    // A mirror that repeated the edge sample would count the corner twice per axis, with weight 6
    // + 4 = 10, and give 100 instead of 36.
    in.at(0, 0) = 256;
    GaussFilter000 f;
    ASSERT_EQ(f.GaussMittelung(2, &in.m, &out.m), 1);
    EXPECT_EQ(out.row(0), (V{36, 24, 6, 0, 0, 0}));
    EXPECT_EQ(out.row(1), (V{24, 16, 4, 0, 0, 0}));
    EXPECT_EQ(out.row(2), (V{6, 4, 1, 0, 0, 0}));
    EXPECT_EQ(out.row(3), V(6, 0));
    // The opposite corner exercises the bottom and right reflections, which the first impulse
    // never reaches.
    Ebene far(6, 6), farOut(6, 6);
    far.at(5, 5) = 256;
    ASSERT_EQ(f.GaussMittelung(2, &far.m, &farOut.m), 1);
    EXPECT_EQ(farOut.row(5), (V{0, 0, 0, 6, 24, 36}));
    EXPECT_EQ(farOut.row(3), (V{0, 0, 0, 1, 4, 6}));
}

TEST(SmoothingGaussClass, ConstantImageStaysForEveryAllowedHalfWidth) {
    Ebene in(9, 7, 12345), out(9, 7);
    GaussFilter000 f;
    for (int n = 1; n <= 5; ++n) {  // columns - 2
        // The mean of two equal values is exact, so flooring loses nothing at any level, and a
        // deviation would point to a wrong border or a stale buffer.
        ASSERT_EQ(f.GaussMittelung(n, &in.m, &out.m), 1) << n;
        EXPECT_EQ(out.values(), in.values()) << n;
    }
}

// One size and half-width combination with the return codes expected from GaussMittelung,
// ZeilenMittelung and SpaltenMittelung, in that order. 1 means the filter ran.
struct CheckCase {
    const char* name;
    int rows, columns, outRows, outColumns, n;
    int both, alongRows, alongColumns;
};

TEST(SmoothingGaussClass, FailedChecksReturnTheirCodeAndWriteNothing) {
    // The codes also fix the order of the checks: the empty plane fails both the width and the row
    // condition, yet all three calls report -3 rather than -4. The width condition binds
    // SpaltenMittelung too, although it smooths down the columns.
    const CheckCase cases[] = {
        {"columns n + 2 is the smallest width", 6, 5, 6, 5, 3, 1, 1, 1},
        {"n = columns - 1", 6, 5, 6, 5, 4, -3, -3, -3},
        {"n = 0", 6, 5, 6, 5, 0, -2, -2, -2},
        {"rows differ", 6, 5, 5, 5, 1, -1, -1, -1},
        {"columns differ", 6, 5, 6, 6, 1, -1, -1, -1},
        // The bottom reflection needs n + 1 rows; rows do not matter along rows.
        {"rows = n", 3, 8, 3, 8, 3, -4, 1, -4},
        {"one row", 1, 8, 1, 8, 1, -4, 1, -4},
        {"empty", 0, 0, 0, 0, 1, -3, -3, -3},
    };
    for (const CheckCase& c : cases) {
        // A constant input makes the expected result of a successful run equal to the input, and
        // 70 differs from the output's 5, so a run and a refusal cannot be confused.
        Ebene in(c.rows, c.columns, 70);
        for (int which = 0; which < 3; ++which) {
            Ebene out(c.outRows, c.outColumns, 5);
            const V before = out.values();
            GaussFilter000 both;
            GaussZeilenFilter000 line;
            int got = 0, expect = 0;
            if (which == 0) got = both.GaussMittelung(c.n, &in.m, &out.m), expect = c.both;
            if (which == 1) got = line.ZeilenMittelung(c.n, &in.m, &out.m), expect = c.alongRows;
            if (which == 2) got = line.SpaltenMittelung(c.n, &in.m, &out.m), expect = c.alongColumns;
            EXPECT_EQ(got, expect) << c.name << " " << which;
            const V want = expect != 1 ? before : in.values();
            EXPECT_EQ(out.values(), want) << c.name << " " << which;
        }
    }
}

TEST(SmoothingGaussClass, CheckOperationsKeepTheirOwnReadyValues) {
    Ebene in(4, 4), out(4, 4);
    GaussFilter000 both;
    // The inputs are set by hand because the check operations are called directly here, without
    // the filter call that normally takes them as arguments.
    both.n = 1;
    both.in = &in.m;
    both.out = &out.m;
    EXPECT_EQ(both.ParameterInitUndCheck(), 1);
    EXPECT_EQ(both.ParameterExit(), 1);
    GaussZeilenFilter000 line;
    line.n = 1;
    line.in = &in.m;
    line.out = &out.m;
    // The same valid setup gives 0 here but 1 from GaussFilter000, so the two results cannot be
    // tested by one shared condition.
    EXPECT_EQ(line.ParameterInitUndCheck(), 0);
    EXPECT_EQ(line.ParameterExit(), 1);
}

TEST(SmoothingGaussClass, AllocationFailureThrowsTwoAndFreesWhatItHad) {
    Ebene in(5, 5, 3), out(5, 5, 8);
    for (int which = 1; which <= 2; ++which) {
        GaussFilter000 f;
        // The scope opens after the planes and the filter exist, so their construction stays
        // outside it.
        pfbase::AllocationFailureScope fail(which);
        int thrown = 0;
        try {
            f.GaussMittelung(1, &in.m, &out.m);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 2) << which;
        // The output still holds its fill of 8, so the exception must leave before the first
        // result is stored.
        EXPECT_EQ(out.values(), V(25, 8));
    }
    GaussZeilenFilter000 line;
    pfbase::AllocationFailureScope fail(1);
    int thrown = 0;
    try {
        line.ZeilenMittelung(1, &in.m, &out.m);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 2);
}

TEST(SmoothingGaussClass, LineFilterSmoothsOneDirectionOnly) {
    Ebene in(3, 4, kThreeByFour), rowsOut(3, 4), columnsOut(3, 4);
    GaussZeilenFilter000 f;
    ASSERT_EQ(f.ZeilenMittelung(1, &in.m, &rowsOut.m), 1);
    EXPECT_EQ(rowsOut.values(), (V{15, 20, 30, 35, 55, 60, 70, 75, 95, 100, 110, 115}));
    // The same object now runs in the other direction. Column 0 holds 10, 50, 90, so its top
    // becomes (50 + 2 x 10 + 50) / 4 = 30.
    ASSERT_EQ(f.SpaltenMittelung(1, &in.m, &columnsOut.m), 1);
    EXPECT_EQ(columnsOut.values(), (V{30, 40, 50, 60, 50, 60, 70, 80, 70, 80, 90, 100}));
}

TEST(SmoothingGaussClass, LineFilterImpulseAndMirroredEnds) {
    // 64 is a multiple of 16, so the weights 1, 4, 6, 4, 1 come out exactly as 4, 16, 24, 16, 4.
    // The second row has an impulse at each end to test both mirrors.
    Ebene in(2, 9, V{0, 0, 0, 0, 64, 0, 0, 0, 0,
                              64, 0, 0, 0, 0, 0, 0, 0, 64}),
        out(2, 9);
    GaussZeilenFilter000 f;
    ASSERT_EQ(f.ZeilenMittelung(2, &in.m, &out.m), 1);
    EXPECT_EQ(out.row(0), (V{0, 0, 4, 16, 24, 16, 4, 0, 0}));
    EXPECT_EQ(out.row(1), (V{24, 16, 4, 0, 0, 0, 4, 16, 24}));
    // The same down the columns (the check wants n <= columns - 2 here too).
    Ebene col(9, 4), colOut(9, 4);
    col.at(0, 1) = 64;
    col.at(8, 3) = 64;
    ASSERT_EQ(f.SpaltenMittelung(2, &col.m, &colOut.m), 1);
    EXPECT_EQ(colOut.column(1), (V{24, 16, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(colOut.column(3), (V{0, 0, 0, 0, 0, 0, 4, 16, 24}));
    // A column without an impulse must stay zero, which shows that nothing leaks sideways.
    EXPECT_EQ(colOut.column(0), V(9, 0));
}

TEST(SmoothingGaussClass, AnObjectRunsAgainWithOtherSizes) {
    GaussFilter000 f;
    Ebene a(3, 4, kThreeByFour), aOut(3, 4);
    Ebene b(12, 9, 500), bOut(12, 9);
    // The larger plane and half-width go first, so sizes or line buffers left over from that run
    // would disturb the smaller one.
    ASSERT_EQ(f.GaussMittelung(3, &b.m, &bOut.m), 1);
    ASSERT_EQ(f.GaussMittelung(1, &a.m, &aOut.m), 1);
    EXPECT_EQ(aOut.values(), (V{35, 40, 50, 55, 55, 60, 70, 75, 75, 80, 90, 95}));
    // Checked after the second run, so a late write through the old output pointer would be
    // noticed as well.
    EXPECT_EQ(bOut.values(), b.values());
}

} // namespace
