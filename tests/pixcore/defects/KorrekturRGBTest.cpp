// Corrections of point, column, row and double-column defects on three
// colour planes.
#include "defects/RGBBlemishDSKorrektur.h"
#include "defects/RGBBlemishKorrektur.h"

#include "pixcore/BlemishPixel.h"
#include "pixcore/DreiEbenen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ebene = pixtest::Ebene;

constexpr uint16_t kErste = 1200, kGruen = 2000, kDritte = 900;
constexpr uint16_t kDefekt = 9000;

struct Ebenen : pixtest::DreiEbenen {
    Ebenen(int rows, int columns) : DreiEbenen(rows, columns, kErste, kGruen, kDritte) {}
    void Pflanze(int r, int c, uint16_t v = kDefekt) { DreiEbenen::Pflanze(r, c, v); }
};

// One correction class with the defect kinds it repairs.
struct Klasse {
    std::string name;
    bool doppelSpalten;  // else points, columns and rows
    std::function<int(Ebenen&, CBlemishPixel2&, int, int)> lauf;
};

template <class K>
std::function<int(Ebenen&, CBlemishPixel2&, int, int)> Lauf() {
    return [](Ebenen& e, CBlemishPixel2& m, int ro, int co) {
        K k;
        int ints[4] = {ro, co, 0, 0};
        double d[1] = {0};
        k.SetParameter(ints, d);
        return k.Korrektur(&e.f.m, &e.g.m, &e.t.m, &m);
    };
}

std::string Name(const ::testing::TestParamInfo<Klasse>& i) { return i.param.name; }

class RGBKorrektur : public ::testing::TestWithParam<Klasse> {
protected:
    int Lauf(Ebenen& e, CBlemishPixel2& m, int ro = 0, int co = 0) { return GetParam().lauf(e, m, ro, co); }
    bool DS() const { return GetParam().doppelSpalten; }

    // Defects of the class's kinds, in sensor coordinates moved by (ro,
    // co), planted in image coordinates.
    void Defekte(Ebenen& e, CBlemishPixel2& m, int ro = 0, int co = 0) {
        if (DS()) {
            m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(12 + co, 9 + ro, 30 + ro);
            m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(25 + co, ro - 5, 60 + ro);  // clipped to 9 .. 30
            for (int r = 9; r <= 30; ++r)
                for (int c : {12, 13, 25, 26}) e.Pflanze(r, c);
            return;
        }
        m.pointCount = m.points->AddPunktDefekt(10 + ro, 10 + co);
        m.pointCount = m.points->AddPunktDefekt(3 + ro, 35 + co);  // last columns of the inner area
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(20 + co, 5 + ro, 30 + ro);
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(3 + co, ro - 10, 36 + ro);  // clipped to 3 .. 36
        m.rowDefectCount = m.rowDefects->AddZeilenDefekt(34 + ro, 8 + co, 36 + co);
        e.Pflanze(10, 10);
        e.Pflanze(3, 35);
        for (int r = 5; r <= 30; ++r) e.Pflanze(r, 20);
        for (int r = 3; r <= 36; ++r) e.Pflanze(r, 3);
        for (int c = 8; c <= 36; ++c) e.Pflanze(34, c);
    }
};

INSTANTIATE_TEST_SUITE_P(
    Alle, RGBKorrektur,
    ::testing::Values(Klasse{"K000", false, Lauf<RGBBlemishKorrektur000>()},
                      Klasse{"K001", false, Lauf<RGBBlemishKorrektur001>()},
                      Klasse{"DS000", true, Lauf<RGBBlemishDSKorrektur000>()},
                      Klasse{"DS003", true, Lauf<RGBBlemishDSKorrektur003>()}),
    Name);

}  // namespace

TEST_P(RGBKorrektur, FlatPlanesWithDefectsInAllThreeComeBackFlat) {
    Ebenen e(40, 40);
    CBlemishPixel2 m;
    Defekte(e, m);
    EXPECT_EQ(Lauf(e, m), 1);
    EXPECT_TRUE(e.Flach());
}

TEST_P(RGBKorrektur, BlockOffsetsPlaceAFullFrameMapOnACroppedImage) {
    Ebenen e(40, 40);
    CBlemishPixel2 m;
    Defekte(e, m, 100, 200);
    EXPECT_EQ(Lauf(e, m, 100, 200), 1);
    EXPECT_TRUE(e.Flach());
    // Without the offsets the same map lies outside the image.
    Ebenen ohne(40, 40);
    CBlemishPixel2 m2;
    Defekte(ohne, m2, 100, 200);
    const std::vector<uint16_t> vorher = ohne.Alle();
    EXPECT_EQ(Lauf(ohne, m2), 1);
    EXPECT_EQ(ohne.Alle(), vorher);
}

TEST_P(RGBKorrektur, ConstantColourRatiosAreKeptAtEveryRepairedPixel) {
    // Green varies smoothly; the first plane is 3/2 of it and the third
    // half of it, everywhere.
    Ebenen e(40, 40);
    auto gruen = [](int r, int c) { return static_cast<uint16_t>(2000 + 40 * c + 24 * r + ((r * c) % 7) * 2); };
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            const uint16_t g = gruen(r, c);
            e.g.at(r, c) = g;
            e.f.at(r, c) = static_cast<uint16_t>(g / 2 * 3);
            e.t.at(r, c) = static_cast<uint16_t>(g / 2);
        }
    CBlemishPixel2 m;
    Defekte(e, m);
    EXPECT_EQ(Lauf(e, m), 1);
    int repariert = 0;
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            const int g = e.g.at(r, c);
            if (g == kDefekt) continue;
            ++repariert;
            SCOPED_TRACE(testing::Message() << "at " << r << "," << c);
            ASSERT_EQ(e.f.at(r, c), g * 3 / 2);
            ASSERT_EQ(e.t.at(r, c), g / 2);
        }
    EXPECT_EQ(repariert, 40 * 40);
}

TEST_P(RGBKorrektur, DefectsInTheBorderMarginAreSkipped) {
    Ebenen e(40, 40);
    CBlemishPixel2 m;
    std::vector<std::pair<int, int>> gepflanzt;
    if (DS()) {
        // Nine pixels from the left, ten from the right edge.
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(8, 12, 20);
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(30, 12, 20);
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(15, 0, 8);    // wholly in the top margin
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(20, 30, 39);  // wholly in the bottom margin
        for (int r = 12; r <= 20; ++r)
            for (int c : {8, 9, 30, 31}) gepflanzt.emplace_back(r, c);
        for (int r = 0; r <= 8; ++r) gepflanzt.insert(gepflanzt.end(), {{r, 15}, {r, 16}});
        for (int r = 30; r <= 39; ++r) gepflanzt.insert(gepflanzt.end(), {{r, 20}, {r, 21}});
    } else {
        m.pointCount = m.points->AddPunktDefekt(2, 10);   // row 2
        m.pointCount = m.points->AddPunktDefekt(10, 36);  // columns - 4
        m.pointCount = m.points->AddPunktDefekt(36, 10);  // rows - 4
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(2, 10, 20);
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(36, 10, 20);
        m.rowDefectCount = m.rowDefects->AddZeilenDefekt(2, 10, 20);
        m.rowDefectCount = m.rowDefects->AddZeilenDefekt(36, 10, 20);
        gepflanzt = {{2, 10}, {10, 36}, {36, 10}};
        for (int i = 10; i <= 20; ++i) gepflanzt.insert(gepflanzt.end(), {{i, 2}, {i, 36}, {2, i}, {36, i}});
    }
    for (auto [r, c] : gepflanzt) e.Pflanze(r, c);
    const std::vector<uint16_t> vorher = e.Alle();
    EXPECT_EQ(Lauf(e, m), 1);
    EXPECT_EQ(e.Alle(), vorher);
}

TEST_P(RGBKorrektur, PlanesOfAnotherSizeOrNoMapAreRefusedWithNothingWritten) {
    Ebenen e(40, 40);
    CBlemishPixel2 m;
    Defekte(e, m);
    const std::vector<uint16_t> vorher = e.Alle();
    Ebene schmal(40, 39, kGruen);
    for (int welche = 0; welche < 3; ++welche) {
        SCOPED_TRACE(welche);
        CI2Matrix* p[3] = {&e.f.m, &e.g.m, &e.t.m};
        p[welche] = &schmal.m;
        int r = 0;
        if (GetParam().name == "K000") r = RGBBlemishKorrektur000().Korrektur(p[0], p[1], p[2], &m);
        if (GetParam().name == "K001") r = RGBBlemishKorrektur001().Korrektur(p[0], p[1], p[2], &m);
        if (GetParam().name == "DS000") r = RGBBlemishDSKorrektur000().Korrektur(p[0], p[1], p[2], &m);
        if (GetParam().name == "DS003") r = RGBBlemishDSKorrektur003().Korrektur(p[0], p[1], p[2], &m);
        EXPECT_EQ(r, -1);
    }
    RGBBlemishKorrektur000 k;
    EXPECT_EQ(k.Korrektur(&e.f.m, &e.g.m, &e.t.m, nullptr), -1);
    RGBBlemishDSKorrektur000 ds;
    EXPECT_EQ(ds.Korrektur(&e.f.m, &e.g.m, &e.t.m, nullptr), -1);
    EXPECT_EQ(e.Alle(), vorher);
    EXPECT_EQ(schmal.pixels, std::vector<uint16_t>(40 * 39, kGruen));
}

// With green flat every direction has the same quality; the tie decides
// which neighbours the first plane's ratio takes: the row for points,
// columns and double columns, the column for rows. The first plane holds
// 1000 along one axis through the defect and 3000 along the others.
TEST(RGBKorrekturRichtung, TiesTakeTheRowForPointsColumnsAndDoubleColumnsAndTheColumnForRows) {
    struct Fall {
        std::string was;
        std::function<uint16_t(int, int)> erste;  // first plane around the defect
        std::function<void(CBlemishPixel2&)> karte;
        std::function<int(Ebenen&, CBlemishPixel2&)> lauf;
        int r, c;
    };
    auto k000 = [](Ebenen& e, CBlemishPixel2& m) { return RGBBlemishKorrektur000().Korrektur(&e.f.m, &e.g.m, &e.t.m, &m); };
    auto k001 = [](Ebenen& e, CBlemishPixel2& m) { return RGBBlemishKorrektur001().Korrektur(&e.f.m, &e.g.m, &e.t.m, &m); };
    auto ds000 = [](Ebenen& e, CBlemishPixel2& m) { return RGBBlemishDSKorrektur000().Korrektur(&e.f.m, &e.g.m, &e.t.m, &m); };
    auto ds003 = [](Ebenen& e, CBlemishPixel2& m) { return RGBBlemishDSKorrektur003().Korrektur(&e.f.m, &e.g.m, &e.t.m, &m); };
    // 1000 in the defect's row (even rows), 3000 elsewhere.
    auto zeile = [](int r, int) { return static_cast<uint16_t>(r % 2 == 0 ? 1000 : 3000); };
    auto spalte = [](int, int c) { return static_cast<uint16_t>(c % 2 == 0 ? 1000 : 3000); };
    auto punkt = [](CBlemishPixel2& m) { m.pointCount = m.points->AddPunktDefekt(20, 20); };
    auto spalten = [](CBlemishPixel2& m) { m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(20, 20, 20); };
    auto zeilen = [](CBlemishPixel2& m) { m.rowDefectCount = m.rowDefects->AddZeilenDefekt(20, 20, 20); };
    auto doppel = [](CBlemishPixel2& m) { m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(20, 20, 20); };
    const std::vector<Fall> faelle = {
        {"Punkt 000", zeile, punkt, k000, 20, 20},   {"Punkt 001", zeile, punkt, k001, 20, 20},
        {"Spalte 000", zeile, spalten, k000, 20, 20}, {"Spalte 001", zeile, spalten, k001, 20, 20},
        {"Zeile 000", spalte, zeilen, k000, 20, 20},  {"Zeile 001", spalte, zeilen, k001, 20, 20},
        {"Doppel 000", zeile, doppel, ds000, 20, 20}, {"Doppel 003", zeile, doppel, ds003, 20, 20},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        Ebenen e(40, 40);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 40; ++c) e.f.at(r, c) = f.erste(r, c);
        CBlemishPixel2 m;
        f.karte(m);
        e.Pflanze(f.r, f.c);
        EXPECT_EQ(f.lauf(e, m), 1);
        EXPECT_EQ(e.g.at(f.r, f.c), kGruen);
        EXPECT_EQ(e.f.at(f.r, f.c), 1000);
        EXPECT_EQ(e.t.at(f.r, f.c), kDritte);
    }
}

TEST(RGBKorrekturRichtung, AStrictlyHeavierLineDecidesTheDoubleColumnsRatioStep) {
    // Green rises along the anti-diagonal lines only (constant along
    // columns + 1 steps), so the row and the other diagonal see curvature
    // and the line with step columns + 1 is the only quiet one.
    Ebenen e(40, 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            const int d = c - r;
            e.g.at(r, c) = static_cast<uint16_t>(2000 + d * d * 3);
            e.f.at(r, c) = static_cast<uint16_t>(d % 2 == 0 ? 1000 : 3000);
        }
    CBlemishPixel2 m;
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(20, 20, 20);
    const int g0 = e.g.at(20, 20);
    e.Pflanze(20, 20);
    e.Pflanze(20, 21);
    EXPECT_EQ(RGBBlemishDSKorrektur000().Korrektur(&e.f.m, &e.g.m, &e.t.m, &m), 1);
    EXPECT_NEAR(e.g.at(20, 20), g0, 1);
    // Along columns + 1 the first plane's neighbours of (20, 20) hold 1000;
    // along the row they would give about 2000.
    EXPECT_NEAR(e.f.at(20, 20), 1000, 1);
}

TEST(RGBKorrekturVerhaeltnis, AGreenOfZeroBesideThePixelCountsAsOne) {
    // Along a row: G = 0, 500, 0 and C = 3, ?, 5.
    uint16_t g[5] = {7, 0, 500, 0, 7};
    uint16_t c[5] = {9, 3, 0, 5, 9};
    RGBBlemishKorrektur000 k;
    EXPECT_EQ(k.FarbRtgInterpolation(g + 2, c + 2, 1), 500 * 8 / 2);
    // The double-column form reaches one back and two forward.
    uint16_t g2[6] = {7, 0, 500, 9, 0, 7};
    uint16_t c2[6] = {9, 3, 0, 0, 5, 9};
    RGBBlemishDSKorrektur000 ds;
    EXPECT_EQ(ds.FarbRtgInterpolation(g2 + 2, c2 + 2, 1, 2), 500 * 8 / 2);
    // Held at the maximum instead of running past the int range.
    uint16_t g3[5] = {0, 0, 65535, 0, 0};
    uint16_t c3[5] = {0, 65535, 0, 65535, 0};
    EXPECT_EQ(ds.FarbRtgInterpolation(g3 + 2, c3 + 2, 1, 1), 16383);
    EXPECT_GT(k.FarbRtgInterpolation(g3 + 2, c3 + 2, 1), 16383);
}
