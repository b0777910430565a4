/*
 * Plants single bright and dark pixels in synthetic frames and compares what three contrast
 * searches put into a defect map with the planted positions. A search takes a region, a frame and
 * a target; the region is given as left, top, right, bottom with both ends included. Parameters
 * travel as an integer array that is read, changed in one place and written back, so the other
 * entries keep their values. One search also has a form that counts its finds in a mark image of
 * the region's size.
 */
#include "defects/BlemishBlinkerSucheKontrast.h"

#include "pixcore/SuchTestBild.h"

#include "pixcore/BlemishTestKarte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using suchtest::Bild;

namespace {

using blemishtest::Punkte;

Punkte Von(const CBlemishPixel2& m) { return blemishtest::PunkteVon(m); }

// A noisy RGGB frame with bright and dark blinkers of every colour and one
// bright same-colour pair, which is no blinker.
struct Szene {
    Bild b = suchtest::BayerRauschBild(40, 48, 20);
    Punkte blinker = {{10, 10}, {11, 21}, {20, 13}, {27, 30}, {30, 9}, {33, 38}};
    Szene() {
        b.at(10, 10) = 4000;   // red, bright
        b.at(11, 21) = 150;    // blue, dark
        b.at(20, 13) = 3500;   // green, bright
        b.at(27, 30) = 100;    // green, dark
        b.at(30, 9) = 3000;    // green, bright
        b.at(33, 38) = 3800;   // blue, bright
        b.at(16, 30) = 3000;   // a pair
        b.at(16, 32) = 3000;
    }
};

struct Verfahren {
    std::string name;
    std::function<int(CBereich*, CI2Matrix*, CBlemishPixel2*)> suche;
};

// Each call builds a new search object, so runs use the default parameters and share no state. The
// map pointer in the signature picks the map form of Suchen for B001, which also has one taking a
// mark image.
std::vector<Verfahren> Alle() {
    return {{"A001", [](CBereich* r, CI2Matrix* f, CBlemishPixel2* m) { return BlemishBlinkerSucheA001().Suchen(r, f, m); }},
            {"A002", [](CBereich* r, CI2Matrix* f, CBlemishPixel2* m) { return BlemishBlinkerSucheA002().Suchen(r, f, m); }},
            {"B001", [](CBereich* r, CI2Matrix* f, CBlemishPixel2* m) { return BlemishBlinkerSucheB001().Suchen(r, f, m); }}};
}

}  // namespace

TEST(KontrastSuche, EverySearchFindsThePlantedBlinkersAtFrameCoordinates) {
    Szene s;
    for (const auto& v : Alle()) {
        CBlemishPixel2 map;
        map.pointCount = map.points->AddPunktDefekt(1, 1);
        CBereich ganz;
        ganz.Init(0, 0, 47, 39);
        EXPECT_EQ(v.suche(&ganz, &s.b.m, &map), 0) << v.name;
        EXPECT_EQ(Von(map), s.blinker) << v.name;
        // A region: the finds of its inner area, in frame coordinates
        // ((30, 9) lies in its second-last row).
        CBereich teil;
        teil.Init(5, 6, 36, 31);
        v.suche(&teil, &s.b.m, &map);
        EXPECT_EQ(Von(map), (Punkte{{10, 10}, {11, 21}, {20, 13}, {27, 30}})) << v.name;
    }
}

// With 24 columns the last one extracted is 19. Both pixels have the same value on a flat ground
// and lie well inside the rows, so the column alone decides.
TEST(KontrastSuche, LastFourColumnsOfARegionAreNeverExtracted) {
    Bild b(20, 24, 1000);
    b.at(8, 19) = 3000;  // column C - 5
    b.at(12, 20) = 3000; // column C - 4
    for (const auto& v : Alle()) {
        CBlemishPixel2 map;
        CBereich ganz;
        ganz.Init(0, 0, 23, 19);
        v.suche(&ganz, &b.m, &map);
        EXPECT_EQ(Von(map), (Punkte{{8, 19}})) << v.name;
    }
}

TEST(KontrastSuche, A002ToleranceAndIsolation) {
    Bild b(20, 24, 1000);
    b.at(8, 8) = 3000;
    b.at(8, 10) = 3000;   // equally bright same-colour neighbour
    b.at(14, 14) = 3000;
    b.at(15, 15) = 3000;  // other colour, immediately next to it
    CBereich ganz;
    ganz.Init(0, 0, 23, 19);
    BlemishBlinkerSucheA002 a;
    CBlemishPixel2 map;
    a.Suchen(&ganz, &b.m, &map);
    EXPECT_EQ(map.pointCount, 0);
    int p[21] = {};
    a.GetParameter(p, nullptr);
    EXPECT_EQ(p[9], 100);
    EXPECT_EQ(p[10], 500);
    EXPECT_EQ(p[11], 1);
    EXPECT_EQ(p[12], 1);
    // Entry 12 is the failure limit: with 1 the equally bright pair rules itself out, with 2 each
    // may have one failing neighbour. Entry 11 still rejects the touching pixels (14, 14) and (15,
    // 15) until it is raised to 2; pixels two columns apart do not count as touching.
    p[12] = 2;
    a.SetParameter(p, nullptr);
    a.Suchen(&ganz, &b.m, &map);
    EXPECT_EQ(Von(map), (Punkte{{8, 8}, {8, 10}}));
    p[11] = 2;
    a.SetParameter(p, nullptr);
    a.Suchen(&ganz, &b.m, &map);
    EXPECT_EQ(Von(map), (Punkte{{8, 8}, {8, 10}, {14, 14}, {15, 15}}));
    // A refused filter finds nothing.
    p[10] = 0;
    a.SetParameter(p, nullptr);
    a.Suchen(&ganz, &b.m, &map);
    // The four earlier finds are gone: a refused filter still empties the map, whereas a region
    // outside the frame leaves it alone.
    EXPECT_EQ(map.pointCount, 0);
    EXPECT_EQ(map.points->count, 0);
}

TEST(KontrastSuche, B001AreaLimitRemovesADenseGroup) {
    Bild b = suchtest::BayerRauschBild(40, 40, 20);
    // Six pixels within a 6 x 6 square, one more than the default area limit p[13] = 5, so the
    // group goes; at 6 it stays. No member sits on another's same-colour position two pixels away,
    // so the contrast test alone does not remove them.
    const Punkte gruppe = {{18, 18}, {18, 22}, {22, 18}, {22, 22}, {23, 20}, {20, 23}};
    for (const auto& g : gruppe) b.at(g.first, g.second) = 4000;
    b.at(8, 30) = 4000;
    CBereich ganz;
    ganz.Init(0, 0, 39, 39);
    BlemishBlinkerSucheB001 s;
    CBlemishPixel2 map;
    s.Suchen(&ganz, &b.m, &map);
    EXPECT_EQ(Von(map), (Punkte{{8, 30}}));
    EXPECT_EQ(map.rows, 40);
    EXPECT_EQ(map.columns, 40);
    int p[21] = {};
    s.GetParameter(p, nullptr);
    EXPECT_EQ(p[13], 5);
    EXPECT_EQ(p[14], 5);
    p[13] = 6;
    s.SetParameter(p, nullptr);
    s.Suchen(&ganz, &b.m, &map);
    Punkte alle = gruppe;
    alle.insert({8, 30});
    EXPECT_EQ(Von(map), alle);
    EXPECT_GE(s.GetTimeTable()->count, 8);
    EXPECT_STREQ(s.GetTimeTable()->texts[5], "Segmentierung0 <Area 6> : 40 40 0 0 ");
}

TEST(KontrastSuche, B001MarkFormAccumulatesAndChecksItsSize) {
    Szene s;
    CBereich teil;
    teil.Init(4, 6, 43, 35);  // 30 rows, 40 columns
    Bild marks(30, 40, 0);
    BlemishBlinkerSucheB001 b;
    EXPECT_EQ(b.Suchen(&teil, &s.b.m, &marks.m), 0);
    // The second run adds to the marks of the first, so each find ends at 2. Marks are in region
    // coordinates, hence the + 6 and + 4 below.
    EXPECT_EQ(b.Suchen(&teil, &s.b.m, &marks.m), 0);
    Punkte gefunden;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c)
            if (marks.at(r, c)) {
                EXPECT_EQ(marks.at(r, c), 2);
                gefunden.insert({r + 6, c + 4});
            }
    EXPECT_EQ(gefunden, s.blinker);
    Bild falsch(30, 39, 5);
    EXPECT_THROW(b.Suchen(&teil, &s.b.m, &falsch.m), int);
    // EXPECT_THROW checks the type but hides the value, so another call catches the int.
    try {
        b.Suchen(&teil, &s.b.m, &falsch.m);
    } catch (int e) {
        EXPECT_EQ(e, 8);
    }
    EXPECT_EQ(falsch.at(0, 0), 5);
}

TEST(KontrastSuche, RegionOutsideTheFrameLeavesTheMap) {
    Szene s;
    CBereich aussen;
    // Column 48 is one past the frame's last column, 47.
    aussen.Init(0, 0, 48, 39);
    CBlemishPixel2 map;
    map.pointCount = map.points->AddPunktDefekt(1, 1);
    for (const auto& v : Alle()) {
        EXPECT_EQ(v.suche(&aussen, &s.b.m, &map), -1);
        EXPECT_EQ(map.pointCount, 1);
    }
}
