// The four-shot blinking-pixel search: 2 x 2 blocks of one plane that stand
// out along the rows and along the columns.
#include "defects/Blemish4ShotBlinkerSuche000.h"

#include "base/Alloc.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ebene = pixtest::Ebene;

// Background level of the planes; the tests give their blocks as an offset from it.
constexpr uint16_t kB = 1000;

// Three colour planes of equal size, filled evenly, so that whatever a search marks comes from
// what the test painted. Plane 0 is red, 1 is green, and any other index gives blue.
struct Scan {
    Scan(int rows, int columns) : r(rows, columns, kB), g(rows, columns, kB), b(rows, columns, kB) {}
    Ebene& Von(int p) { return p == 0 ? r : (p == 1 ? g : b); }
    // The position is the top left pixel of the block, which is also where the search reports it.
    // Row y + 1 and column x + 1 must still lie in the plane.
    void Block(int p, int y, int x, uint16_t v) {
        Ebene& e = Von(p);
        e.at(y, x) = e.at(y, x + 1) = e.at(y + 1, x) = e.at(y + 1, x + 1) = v;
    }
    Ebene r, g, b;
};

// Only the first count entries are taken, so whatever data holds beyond them stays out of the
// comparison.
std::vector<PunktDefekt> Punkte(const CBlemishPixel2& m) {
    return std::vector<PunktDefekt>(m.points->data.begin(), m.points->data.begin() + m.points->count);
}

// Init takes left, top, right and bottom with the last column and row included, hence the two
// subtractions.
CBereich Ganz(int rows, int columns) {
    CBereich g;
    g.Init(0, 0, columns - 1, rows - 1);
    return g;
}

}  // namespace

TEST(Blemish4ShotBlinkerSuche, AUniformPlaneGivesNoMarks) {
    Scan s(20, 24);
    CBereich g = Ganz(20, 24);
    Blemish4ShotBlinkerSuche000 suche;
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(1, 1);  // emptied by the search
    EXPECT_EQ(suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, &m), 0);
    EXPECT_EQ(m.pointCount, 0);
    EXPECT_EQ(m.points->count, 0);
    EXPECT_EQ(m.rows, 20);
    EXPECT_EQ(m.columns, 24);
    // The 7 everywhere shows that the combined marking sets every pixel itself, the border
    // included. Markieren, in contrast, adds to what is already there.
    Ebene kombiniert(20, 24, 7);
    EXPECT_EQ(suche.MarkierenKombiniert(&g, &s.r.m, &s.g.m, &s.b.m, &kombiniert.m), 0);
    EXPECT_EQ(kombiniert.pixels, std::vector<uint16_t>(20 * 24, 0));
}

// With f = 20 and s = 4 a block of B + d on B is found exactly when
// 2d > floor((4B + 2d) / 16) + 20: for B = 1000 from d = 145 on.
TEST(Blemish4ShotBlinkerSuche, ABlockIsReportedOnceAtItsTopLeftExactlyWhenTheInequalityHolds) {
    struct Fall {
        int d;
        bool gefunden;
    };
    // With B = 1000, d = 144 gives 288 against 4288 / 16 + 20 = 288, which is not greater, so
    // nothing is found. d = 145 gives 290 against the same 288 and is found. The division drops
    // the fraction.
    for (const Fall& f : {Fall{144, false}, Fall{145, true}, Fall{3000, true}})
        for (int ebene = 0; ebene < 3; ++ebene) {
            SCOPED_TRACE(testing::Message() << "d " << f.d << " plane " << ebene);
            // Checks the table against the formula in integer arithmetic first, so a wrong table
            // entry is not mistaken for a wrong search.
            ASSERT_EQ(2 * f.d > (4 * kB + 2 * f.d) / 16 + 20, f.gefunden);
            Scan s(24, 26);
            s.Block(ebene, 10, 12, static_cast<uint16_t>(kB + f.d));
            CBereich bereich;
            // The region starts at column 3 and row 2, and the results count from there: row 10 -
            // 2 = 8, column 12 - 3 = 9. Its size is 21 columns by 20 rows, which the map takes
            // over.
            bereich.Init(3, 2, 23, 21);  // the block at (8, 9) of the region
            Blemish4ShotBlinkerSuche000 suche;
            CBlemishPixel2 m;
            EXPECT_EQ(suche.Suchen(&bereich, &s.r.m, &s.g.m, &s.b.m, &m), 0);
            if (f.gefunden) {
                ASSERT_EQ(m.pointCount, 1);
                EXPECT_EQ(m.points->data[0].row, 8);
                EXPECT_EQ(m.points->data[0].column, 9);
            } else {
                EXPECT_EQ(m.pointCount, 0);
            }
            EXPECT_EQ(m.rows, 20);
            EXPECT_EQ(m.columns, 21);
        }
}

// A block this bright also marks the positions one step beside it, where a pair covers just half
// of it. Those marks come from one direction only, so the search still reports a single point.
TEST(Blemish4ShotBlinkerSuche, RowPairsHoldingOneRowOfALargeBlockMarkOnlyAlongTheRows) {
    Scan s(24, 24);
    s.Block(1, 10, 10, kB + 3000);
    CBereich g = Ganz(24, 24);
    Blemish4ShotBlinkerSuche000 suche;
    Ebene kombiniert(24, 24);
    suche.MarkierenKombiniert(&g, &s.r.m, &s.g.m, &s.b.m, &kombiniert.m);
    // Green marks 4 along the rows and 4 along the columns (counted twice).
    EXPECT_EQ(kombiniert.at(10, 10), 3 * 4);
    // Above and below the block only the row direction marks, giving 4 once. To its left and right
    // only the column direction does, giving 4 twice.
    EXPECT_EQ(kombiniert.at(9, 10), 4);
    EXPECT_EQ(kombiniert.at(11, 10), 4);
    EXPECT_EQ(kombiniert.at(10, 9), 2 * 4);
    EXPECT_EQ(kombiniert.at(10, 11), 2 * 4);
    CBlemishPixel2 m;
    suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, &m);
    EXPECT_EQ(Punkte(m), std::vector<PunktDefekt>{PunktDefekt(10, 10)});
}

// To be reported, a position needs marks along both directions and from one colour alone. Each
// half of the test breaks one of these conditions and then looks at the combined marks to show
// that the block was seen but rejected.
TEST(Blemish4ShotBlinkerSuche, BlocksFlaggedInTwoColoursOrAlongOneDirectionAreNotReported) {
    CBereich g = Ganz(30, 30);
    {
        SCOPED_TRACE("red and green");
        Scan s(30, 30);
        s.Block(0, 10, 10, kB + 500);
        s.Block(1, 10, 10, kB + 500);
        Blemish4ShotBlinkerSuche000 suche;
        CBlemishPixel2 m;
        suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, &m);
        EXPECT_EQ(m.pointCount, 0);
        Ebene kombiniert(30, 30);
        suche.MarkierenKombiniert(&g, &s.r.m, &s.g.m, &s.b.m, &kombiniert.m);
        // Red marks 1 and green marks 4, which makes 5 for each direction. With the column
        // direction counted twice the sum is 15.
        EXPECT_EQ(kombiniert.at(10, 10), 3 * 5);
    }
    {
        SCOPED_TRACE("along the rows only");
        // Two columns bright over many rows: every row pair jumps, the
        // columns do not.
        Scan s(30, 30);
        for (int y = 4; y < 26; ++y) s.r.at(y, 12) = s.r.at(y, 13) = kB + 500;
        Blemish4ShotBlinkerSuche000 suche;
        CBlemishPixel2 m;
        suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, &m);
        EXPECT_EQ(m.pointCount, 0);
        Ebene kombiniert(30, 30);
        suche.MarkierenKombiniert(&g, &s.r.m, &s.g.m, &s.b.m, &kombiniert.m);
        // Row 15 lies far from both ends of the stripe, so only the single red mark of the row
        // direction is there.
        EXPECT_EQ(kombiniert.at(15, 12), 1);
    }
}

// The pixel is 15000 above the background, while a whole block needs only 145, so it is the shape
// and not the height that rules it out.
TEST(Blemish4ShotBlinkerSuche, ASingleBrightPixelIsNeverMarked) {
    Scan s(20, 20);
    s.g.at(8, 8) = 16000;
    CBereich g = Ganz(20, 20);
    Blemish4ShotBlinkerSuche000 suche;
    Ebene kombiniert(20, 20, 5);
    suche.MarkierenKombiniert(&g, &s.r.m, &s.g.m, &s.b.m, &kombiniert.m);
    EXPECT_EQ(kombiniert.pixels, std::vector<uint16_t>(20 * 20, 0));
}

TEST(Blemish4ShotBlinkerSuche, MarksAccumulateOverCallsByTheIncrementOfBlock251) {
    Scan s(20, 20);
    s.Block(2, 6, 7, kB + 400);
    CBereich g = Ganz(20, 20);
    Blemish4ShotBlinkerSuche000 suche;
    // The search keeps its values in entries 18 to 20: the factor, the shift and the increment
    // added for each mark.
    int ints[21] = {};
    ints[18] = 20;
    ints[19] = 4;
    ints[20] = 3;
    EXPECT_EQ(suche.SetParameter(ints, nullptr), 1);
    Ebene marken(20, 20, 0);
    // Two calls on the same image add 3 each, which gives the 6 expected below. The caller has to
    // clear the image when it wants the marks of one call only.
    suche.Markieren(&g, &s.r.m, &s.g.m, &s.b.m, &marken.m);
    suche.Markieren(&g, &s.r.m, &s.g.m, &s.b.m, &marken.m);
    std::vector<uint16_t> erwartet(20 * 20, 0);
    erwartet[6 * 20 + 7] = 6;
    EXPECT_EQ(marken.pixels, erwartet);
    // A larger factor raises the threshold past the block.
    ints[18] = 2000;
    // By the formula above, the block gives 800 against 300 + 20 at first and against 300 + 2000
    // now. Nothing is added, and the earlier marks remain.
    suche.SetParameter(ints, nullptr);
    suche.Markieren(&g, &s.r.m, &s.g.m, &s.b.m, &marken.m);
    EXPECT_EQ(marken.pixels, erwartet);
    int zurueck[21] = {};
    suche.GetParameter(zurueck, nullptr);
    EXPECT_EQ(std::vector<int>(zurueck + 18, zurueck + 21), (std::vector<int>{2000, 4, 3}));
}

// The filter works on one plane and adds 4 per call, so two calls leave 8. A size difference in
// either direction or a null input gives -1, and neither image is changed.
TEST(Blemish4ShotBlinkerSuche, TheFilterAddsItsIncrementAndRefusesMismatchedImages) {
    Ebene in(6, 8, kB), marken(6, 8, 0);
    for (int y : {2, 3})
        for (int x : {3, 4}) in.at(y, x) = kB + 400;
    EXPECT_EQ(BlinkerFilter4Shot(4, 20, 4, &in.m, &marken.m), 0);
    EXPECT_EQ(BlinkerFilter4Shot(4, 20, 4, &in.m, &marken.m), 0);
    EXPECT_EQ(marken.at(2, 3), 8);
    Ebene schmal(6, 7, 0), niedrig(5, 8, 0);
    const std::vector<uint16_t> vorher = marken.pixels;
    EXPECT_EQ(BlinkerFilter4Shot(4, 20, 4, &in.m, &schmal.m), -1);
    EXPECT_EQ(BlinkerFilter4Shot(4, 20, 4, &in.m, &niedrig.m), -1);
    EXPECT_EQ(BlinkerFilter4Shot(4, 20, 4, &schmal.m, &marken.m), -1);
    EXPECT_EQ(BlinkerFilter4Shot(4, 20, 4, nullptr, &marken.m), -1);
    EXPECT_EQ(schmal.pixels, std::vector<uint16_t>(6 * 7, 0));
    EXPECT_EQ(marken.pixels, vorher);
}

// Errors of the arguments are thrown as the int 8, not returned. The region teil has 16 rows and
// 14 columns, so a mark image of the full 20 x 20 does not fit it. The region ausserhalb ends at
// column 20, while the last valid column is 19.
TEST(Blemish4ShotBlinkerSuche, WrongSizesAndRegionsOutsideAreRefusedWithEightBeforeAnyWork) {
    Scan s(20, 20);
    s.Block(0, 6, 6, kB + 900);
    CBereich g = Ganz(20, 20), teil, ausserhalb;
    teil.Init(2, 2, 15, 17);
    ausserhalb.Init(2, 2, 20, 17);
    Ebene ganzesBild(20, 20, 9), klein(19, 20, 9);
    Scan ungleich(20, 19);
    Blemish4ShotBlinkerSuche000 suche;
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(1, 2);
    // Only an int is caught, so an exception of another type leaves the lambda and fails the test.
    // No exception at all gives false.
    auto Wirft8 = [](auto&& lauf) {
        try {
            lauf();
        } catch (int code) {
            return code == 8;
        }
        return false;
    };
    // The mark image and the combined output have the region's size.
    EXPECT_TRUE(Wirft8([&] { suche.Markieren(&teil, &s.r.m, &s.g.m, &s.b.m, &ganzesBild.m); }));
    EXPECT_TRUE(Wirft8([&] { suche.MarkierenKombiniert(&g, &s.r.m, &s.g.m, &s.b.m, &klein.m); }));
    EXPECT_TRUE(Wirft8([&] { suche.Suchen(&ausserhalb, &s.r.m, &s.g.m, &s.b.m, &m); }));
    EXPECT_TRUE(Wirft8([&] { suche.Suchen(&g, &s.r.m, &ungleich.g.m, &s.b.m, &m); }));
    EXPECT_TRUE(Wirft8([&] { suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, nullptr); }));
    EXPECT_EQ(ganzesBild.pixels, std::vector<uint16_t>(20 * 20, 9));
    EXPECT_EQ(klein.pixels, std::vector<uint16_t>(19 * 20, 9));
    EXPECT_EQ(Punkte(m), std::vector<PunktDefekt>{PunktDefekt(1, 2)});
    // An empty time table shows that the checks come before the first step is recorded.
    EXPECT_EQ(suche.GetTimeTable()->count, 0);
}

TEST(Blemish4ShotBlinkerSuche, AFailedWorkImageThrowsTwoAndLeavesTheMapAsItWas) {
    Scan s(20, 20);
    s.Block(0, 6, 6, kB + 900);
    CBereich g = Ganz(20, 20);
    // Each of the three values must end in code 2 with the old point still in the map. The search
    // may therefore empty the map only once its work images exist.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Blemish4ShotBlinkerSuche000 suche;
        CBlemishPixel2 m;
        m.pointCount = m.points->AddPunktDefekt(1, 2);
        int code = 0;
        {
            // The scope ends before the checks, so building the vectors for the comparison is not
            // affected by it.
            pfbase::AllocationFailureScope scheitern(n);
            try {
                suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, &m);
            } catch (int c) {
                code = c;
            }
        }
        EXPECT_EQ(code, 2);
        EXPECT_EQ(Punkte(m), std::vector<PunktDefekt>{PunktDefekt(1, 2)});
    }
}

TEST(Blemish4ShotBlinkerSuche, TheTimeTableNamesEveryStep) {
    Scan s(12, 14);
    CBereich g = Ganz(12, 14);
    Blemish4ShotBlinkerSuche000 suche;
    CBlemishPixel2 m;
    suche.Suchen(&g, &s.r.m, &s.g.m, &s.b.m, &m);
    // The table belongs to the search object, so this pointer also shows the entries of the later
    // Markieren call. That call starts the table afresh: the count is 11 again, not 22, and the
    // first text differs.
    const CTimeTable* t = suche.GetTimeTable();
    ASSERT_EQ(t->count, 11);
    EXPECT_STREQ(t->texts[0], "Start : 12 14 0 0 ");
    EXPECT_STREQ(t->texts[4], "Gruen-Waagerechtrecht : 12 14 0 0 ");
    EXPECT_STREQ(t->texts[9], "Blau-Senkrecht : 12 14 0 0 ");
    EXPECT_STREQ(t->texts[10], "Extraktion : 12 14 0 0 ");
    Ebene marken(12, 14, 0);
    suche.Markieren(&g, &s.r.m, &s.g.m, &s.b.m, &marken.m);
    ASSERT_EQ(t->count, 11);
    EXPECT_STREQ(t->texts[0], "Start Suche : 12 14 0 0 ");
}
