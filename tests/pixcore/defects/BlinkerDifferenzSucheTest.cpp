/*
 * Runs the difference-based blinker searches on synthetic Bayer frames with planted pixels and
 * compares the positions found as sets. The region searches are driven through a common base type,
 * and their parameters are changed by reading the block, altering single entries and writing it
 * back. Further tests cut the frame into strips, refuse bad arguments and check the marks. The
 * last one holds the searches without a region against those with one.
 */
#include "defects/BlemishBlinkerSuche.h"

#include "pixcore/SuchTestBild.h"

#include "pixcore/BlemishTestKarte.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using suchtest::Bild;

namespace {

using blemishtest::Punkte;

// The result is a set, so the order of the points does not matter, but a point reported twice
// would not show either.
Punkte Von(const CBlemishPixel2& m) { return blemishtest::PunkteVon(m); }

// Makes a new object for each use, so no parameters or time table carry over between tests. The
// later searches are returned as pointers to the 001 type, from which they must therefore derive.
std::vector<std::pair<std::string, std::function<std::unique_ptr<BlemishBlinkerSuche001>()>>> Alle() {
    return {{"001", [] { return std::make_unique<BlemishBlinkerSuche001>(); }},
            {"002", [] { return std::make_unique<BlemishBlinkerSuche002>(); }},
            {"003", [] { return std::make_unique<BlemishBlinkerSuche003>(); }},
            {"005", [] { return std::make_unique<BlemishBlinkerSuche005>(); }}};
}

// Bright and dark blinkers on a noisy RGGB frame, and a bright same-colour
// pair, which is no blinker. The dark ones lie on the brighter colours: the
// absolute search halves the difference, so a dark pixel on blue (800) never
// passes its threshold of 300.
struct Szene {
    Bild b = suchtest::BayerRauschBild(40, 48, 20);
    // Row first, then column. The list has to agree with the pixels set in the constructor, except
    // for the pair at (16, 30) and (16, 32), which is left out on purpose.
    Punkte blinker = {{10, 10}, {12, 22}, {20, 13}, {27, 30}, {30, 9}, {33, 38}};
    Szene() {
        b.at(10, 10) = 4000;
        b.at(12, 22) = 50;
        b.at(20, 13) = 3500;
        b.at(27, 30) = 0;
        b.at(30, 9) = 3000;
        b.at(33, 38) = 3800;
        b.at(16, 30) = 3000;
        b.at(16, 32) = 3000;
    }
};

}  // namespace

TEST(DifferenzSuche, EverySearchFindsThePlantedBlinkers) {
    Szene s;
    for (const auto& [name, neu] : Alle()) {
        auto suche = neu();
        CBlemishPixel2 map;
        // The old point must be gone afterwards: a run in one piece replaces the contents of the
        // map.
        map.pointCount = map.points->AddPunktDefekt(1, 1);
        CBereich ganz;
        ganz.Init(0, 0, 47, 39);
        EXPECT_EQ(suche->Suchen(&ganz, &s.b.m, &map), 0) << name;
        EXPECT_EQ(Von(map), s.blinker) << name;
        EXPECT_EQ(suche->GetTimeTable()->count, 6) << name;
        EXPECT_STREQ(suche->GetTimeTable()->texts[2], "Gauss Tiefpass : 40 48 0 0 ") << name;
        CBereich teil;
        // Columns 5 to 36 and rows 6 to 31. The points keep their frame coordinates and are not
        // counted from the region's corner. (30, 9) lies inside but just one row from the lower
        // edge, so it is not found.
        teil.Init(5, 6, 36, 31);
        suche->Suchen(&teil, &s.b.m, &map);
        EXPECT_EQ(Von(map), (Punkte{{10, 10}, {12, 22}, {20, 13}, {27, 30}})) << name;
    }
}

TEST(DifferenzSuche, GradedLimitsOf005) {
    Bild b = suchtest::BayerRauschBild(30, 30, 10);
    b.at(14, 14) = 4000;
    b.at(14, 16) = 2000;  // one same-colour neighbour above its level
    CBereich ganz;
    ganz.Init(0, 0, 29, 29);
    // With one bright same-colour neighbour, the pixel passes only if both the combined and the
    // same-colour limit allow one. Raising either alone is not enough.
    struct Fall {
        int combined, neighbour, sameColour;
        bool gefunden;
    } faelle[] = {{0, 0, 0, false}, {1, 0, 1, true}, {0, 0, 1, false}, {1, 0, 0, false}};
    BlemishBlinkerSuche005 s;
    BlemishBlinkerSuche003 s3;
    CBlemishPixel2 m3;
    s3.Suchen(&ganz, &b.m, &m3);
    EXPECT_EQ(m3.pointCount, 0);
    for (const auto& f : faelle) {
        // Reading the block first keeps the other parameters at their present values; only entries
        // 6 to 8 are changed.
        int p[21] = {};
        s.GetParameter(p, nullptr);
        p[6] = f.combined;
        p[7] = f.neighbour;
        p[8] = f.sameColour;
        s.SetParameter(p, nullptr);
        CBlemishPixel2 map;
        s.Suchen(&ganz, &b.m, &map);
        EXPECT_EQ(Von(map), (f.gefunden ? Punkte{{14, 14}} : Punkte{})) << f.combined << f.sameColour;
    }
}

TEST(DifferenzSuche, StripsTakeEveryRowOnceForAnySmoothingLength) {
    // Blinkers every third row, so every cut has some right next to it.
    Bild b = suchtest::BayerRauschBild(100, 60, 10);
    Punkte blinker;
    const int spalten[] = {6, 21, 36, 51};
    // The column changes from row to row and repeats after 12 rows, which keeps the blinkers
    // apart. Rows 3 to 96 give 32 of them.
    for (int r = 3, i = 0; r <= 96; r += 3, ++i) {
        b.at(r, spalten[i % 4]) = 4000;
        blinker.insert({r, spalten[i % 4]});
    }
    CBereich ganz;
    ganz.Init(0, 0, 59, 99);
    for (int g : {1, 2, 3, 4}) {
        for (int strip : {1200, 600, 60}) {
            BlemishBlinkerSuche001 s;
            s.stripSize = strip;  // strips of about 20, 10 and 1 rows
            int p[21] = {};
            s.GetParameter(p, nullptr);
            p[0] = g;
            s.SetParameter(p, nullptr);
            CBlemishPixel2 map;
            // Unlike the run in one piece, a run in strips adds to the map, so this point is
            // expected to remain.
            map.pointCount = map.points->AddPunktDefekt(0, 0);
            EXPECT_EQ(s.Suchen(&ganz, &b.m, &map), 0);
            Punkte erwartet = blinker;
            erwartet.insert({0, 0});
            EXPECT_EQ(Von(map), erwartet) << g << " " << strip;
            // The set hides duplicates, so the count, 32 blinkers and the old point, is what
            // catches a row searched by two strips.
            EXPECT_EQ(map.pointCount, static_cast<int>(erwartet.size())) << g << " " << strip;
            EXPECT_GT(s.GetTimeTable()->count, 6);
        }
    }
}

TEST(DifferenzSuche, RefusedSmoothingLengthLeavesTheMap) {
    Szene s;
    CBereich ganz;
    ganz.Init(0, 0, 47, 39);
    // The frame has 1920 pixels, so the first size takes it in one piece and the second cuts it. A
    // smoothing length of 0 must be refused on both ways before the map is touched.
    for (int strip : {262144, 300}) {
        BlemishBlinkerSuche002 suche;
        suche.stripSize = strip;
        int p[21] = {};
        suche.GetParameter(p, nullptr);
        p[0] = 0;
        suche.SetParameter(p, nullptr);
        CBlemishPixel2 map;
        map.pointCount = map.points->AddPunktDefekt(3, 3);
        EXPECT_EQ(suche.Suchen(&ganz, &s.b.m, &map), -1);
        EXPECT_EQ(Von(map), (Punkte{{3, 3}}));
    }
}

TEST(DifferenzSuche, MarkingWritesTheInnerAreaOnly) {
    Szene s;
    CBereich ganz;
    ganz.Init(0, 0, 47, 39);
    // The 7 tells untouched pixels from written ones: the border keeps it, while unmarked pixels
    // further in become 0.
    Bild marks(40, 48, 7);
    BlemishBlinkerSuche001 suche;
    EXPECT_EQ(suche.Markieren(&ganz, &s.b.m, &marks.m), 0);
    EXPECT_EQ(marks.at(10, 10), 2000);
    EXPECT_EQ(marks.at(16, 30), 1000);  // the pair: marked, not isolated
    EXPECT_EQ(marks.at(0, 0), 7);
    EXPECT_EQ(marks.at(39, 47), 7);
    EXPECT_EQ(marks.at(2, 2), 0);
    Bild falsch(40, 47, 7);
    EXPECT_EQ(suche.Markieren(&ganz, &s.b.m, &falsch.m), -1);
    EXPECT_EQ(falsch.at(10, 10), 7);
}

TEST(DifferenzSuche, WholeFrameBranchMatchesTheRegionSearches) {
    Szene s;
    CBereich ganz;
    ganz.Init(0, 0, 47, 39);
    CBlemishPixel2 a, b, c, r2, r3;
    // The old point must vanish here too; the maps for the region searches start empty.
    for (CBlemishPixel2* m : {&a, &b, &c}) m->pointCount = m->points->AddPunktDefekt(1, 1);
    BlemishBlinkerSuche1 s1;
    BlemishBlinkerSuche2 s2;
    BlemishBlinkerSuche3 s3;
    EXPECT_EQ(s1.Suchen(&s.b.m, &a), 0);
    EXPECT_EQ(s2.Suchen(&s.b.m, &b), 0);
    EXPECT_EQ(s3.Suchen(&s.b.m, &c), 0);
    EXPECT_EQ(Von(a), s.blinker);
    BlemishBlinkerSuche002().Suchen(&ganz, &s.b.m, &r2);
    BlemishBlinkerSuche003().Suchen(&ganz, &s.b.m, &r3);
    EXPECT_EQ(Von(b), Von(r2));
    EXPECT_EQ(Von(c), Von(r3));
    // The searches without a region leave their time table empty, even after a successful run.
    EXPECT_EQ(s1.GetTimeTable()->count, 0);
    Bild marks(40, 48, 0);
    EXPECT_EQ(s1.Markieren(&s.b.m, &marks.m), 0);
    EXPECT_EQ(marks.at(10, 10), 2000);
    EXPECT_EQ(s1.Suchen(nullptr, &a), -1);
}
