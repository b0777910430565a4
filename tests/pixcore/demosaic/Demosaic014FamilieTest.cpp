// Algorithm 014 and the colour-ratio members built on it: whole runs on
// small generated mosaics, and the single steps on hand-made samples.
#include "Familie014.h"

#include "base/Alloc.h"
#include "demosaic/BMFarbinterpolation14und17.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace demotest;

namespace {

std::string NameOf(const ::testing::TestParamInfo<Glied>& info) { return "A" + info.param.name; }

class JedesGlied : public ::testing::TestWithParam<Glied> {};

// 036 and its children need 2 + 2 x 36 rows and columns.
const int kSeite = 84;

TEST_P(JedesGlied, FlatMosaicStaysFlatForEveryRedPhase) {
    for (int value : {40, 1000, 12000})
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE("value " + std::to_string(value) + " phase " + std::to_string(phase));
            Bild bild(kSeite, kSeite + 2);
            bild.Mosaic(phase, [&](int, int) { return Rgb{value, value, value}; });
            CBereich_Offset reg = Ganz(kSeite, kSeite + 2, phase);
            auto lauf = GetParam().make();
            ASSERT_EQ(lauf->Run(&reg, bild), 0);
            // The ratio model of 036 to 040 truncates a few times on the way.
            const int toleranz = GetParam().name >= "036" ? 3 : 0;
            const int m = GetParam().spiegelt ? 0 : Unfertig(lauf->Basis()) + 1;
            for (int y = m; y < kSeite - m; ++y)
                for (int x = m; x < kSeite + 2 - m; ++x) {
                    ASSERT_LE(std::abs(bild.R(y, x) - value), toleranz) << y << "," << x;
                    ASSERT_LE(std::abs(bild.G(y, x) - value), toleranz) << y << "," << x;
                    ASSERT_LE(std::abs(bild.B(y, x) - value), toleranz) << y << "," << x;
                }
        }
}

TEST_P(JedesGlied, UnmirroredMembersLeaveTheOuterBorderAsItWas) {
    Bild bild(kSeite, kSeite);
    bild.Mosaic(0, [](int y, int x) { return Rgb{3000 + 20 * x, 5000 + 10 * y, 2000 + 7 * (x + y)}; });
    CBereich_Offset reg = Ganz(kSeite, kSeite, 0);
    auto lauf = GetParam().make();
    ASSERT_EQ(lauf->Run(&reg, bild), 0);
    if (GetParam().spiegelt) {
        EXPECT_FALSE(bild.AnyUntouched());
        return;
    }
    // No pass reaches the first pass's border; everything inside the last
    // pass's area holds a value.
    const int b0 = lauf->Basis().border[0];
    const int m = Unfertig(lauf->Basis());
    for (int y = 0; y < kSeite; ++y)
        for (int x = 0; x < kSeite; ++x) {
            const bool aussen = y < b0 || x < b0 || y >= kSeite - b0 || x >= kSeite - b0;
            const bool innen = y >= m && x >= m && y < kSeite - m && x < kSeite - m;
            if (aussen) {
                ASSERT_EQ(bild.R(y, x), kUnberuehrt) << y << "," << x;
                ASSERT_EQ(bild.B(y, x), kUnberuehrt) << y << "," << x;
            }
            if (innen) {
                ASSERT_NE(bild.G(y, x), kUnberuehrt) << y << "," << x;
            }
        }
}

TEST_P(JedesGlied, RegionTooSmallForThePassesIsRefusedUntouched) {
    auto lauf = GetParam().make();
    const int need = 2 + 2 * lauf->Basis().mirrorRing + 2 * Unfertig(lauf->Basis());
    Bild bild(need - 2, kSeite);
    bild.Mosaic(0, [](int, int) { return Rgb{500, 600, 700}; });
    CBereich_Offset reg = Ganz(need - 2, kSeite, 0);
    EXPECT_EQ(lauf->Run(&reg, bild), BM_FEHLER_GROESSE);
    EXPECT_TRUE(bild.PlanesUntouched());
}

TEST_P(JedesGlied, BufferThatCannotBeHadGivesTwoAndLeavesThePlanes) {
    Bild bild(kSeite, kSeite);
    bild.Mosaic(0, [](int, int) { return Rgb{500, 600, 700}; });
    CBereich_Offset reg = Ganz(kSeite, kSeite, 0);
    auto lauf = GetParam().make();
    {
        pfbase::AllocationFailureScope scope(1, true);
        EXPECT_EQ(lauf->Run(&reg, bild), BM_FEHLER_SPEICHER);
    }
    EXPECT_TRUE(bild.PlanesUntouched());
    // The next run has everything again.
    EXPECT_EQ(lauf->Run(&reg, bild), 0);
}

INSTANTIATE_TEST_SUITE_P(Familie, JedesGlied, ::testing::ValuesIn(Familie014()), NameOf);

TEST(Familie014, BorderWidthsOfEveryMember) {
    const struct {
        const char* name;
        int rand;
    } faelle[] = {{"014", 12}, {"026", 18}, {"030", 18}, {"031", 16}, {"033", 18},
                  {"034", 18}, {"035", 18}, {"036", 40}, {"037", 40}, {"040", 40}};
    for (const Glied& g : Familie014())
        for (const auto& f : faelle)
            if (g.name == f.name) {
                EXPECT_EQ(g.make()->MaxRand(), f.rand) << f.name;
            }
}

// ---------------------------------------------------------------------------
// Curvature fit on five-sample lines: m2, m1, c, p1, p2

struct Linie {
    uint16_t v[5];
    uint16_t* Mitte() { return v + 2; }
};

TEST(Kruemmung, FitBranchesOnHandMadeLines) {
    BMFarbinterpolation014 a;
    BMFarbinterpolation14 alt;
    BMFarbinterpolation030 f;
    // Flat: the ratio is 1 in every form of the fit.
    Linie flach{{700, 700, 700, 700, 700}};
    EXPECT_EQ(a.KruemmungsInterpolation(flach.Mitte(), 1), 700);
    EXPECT_EQ(alt.KruemmungsInterpolation(flach.Mitte(), 1), 700);
    EXPECT_EQ(f.KruemmungsInterpolation(flach.Mitte(), 1), 700);
    EXPECT_EQ(a.residuum, 0);
    // Greens differ more than the centre's colour: first branch,
    // e = 150000 / 120000.
    Linie kante{{100, 50, 100, 200, 100}};
    EXPECT_EQ(a.KruemmungsInterpolation(kante.Mitte(), 1), 125);
    EXPECT_EQ(a.residuum, 150);
    EXPECT_EQ(alt.KruemmungsInterpolation(kante.Mitte(), 1), 125);
    EXPECT_EQ(f.KruemmungsInterpolation(kante.Mitte(), 1), 125);
    // Second branch with both greens 0: the divisor is 0 and c > 0, so the
    // ratio is (m1 + p1) / 2c = 0.
    Linie nullGruen{{300, 0, 100, 0, 300}};
    EXPECT_EQ(a.KruemmungsInterpolation(nullGruen.Mitte(), 1), 0);
    EXPECT_EQ(alt.KruemmungsInterpolation(nullGruen.Mitte(), 1), 0);
    EXPECT_EQ(f.KruemmungsInterpolation(nullGruen.Mitte(), 1), 0);
    // A red or blue sample of 0 gives 0 (ratio model).
    Linie nullMitte{{0, 900, 0, 800, 0}};
    EXPECT_EQ(a.KruemmungsInterpolation(nullMitte.Mitte(), 1), 0);
    // Full 16-bit samples: the products pass 32 bits and still fit.
    Linie voll{{65535, 65535, 65535, 65535, 65535}};
    EXPECT_EQ(a.KruemmungsInterpolation(voll.Mitte(), 1), 65535);
    EXPECT_EQ(alt.KruemmungsInterpolation(voll.Mitte(), 1), 65535);
    // Along a column: the step is the stride.
    uint16_t spalte[5 * 3] = {};
    for (int i = 0; i < 5; ++i) spalte[i * 3 + 1] = kante.v[i];
    EXPECT_EQ(a.KruemmungsInterpolation(spalte + 2 * 3 + 1, 3), 125);
}

TEST(Kruemmung, LiftedFitOf037StaysInTheGreyRangeOnDarkData) {
    BMFarbinterpolation037 a;
    Linie flach{{40, 40, 40, 40, 40}};
    EXPECT_EQ(a.KruemmungsInterpolation(flach.Mitte(), 1), 40);
    for (uint16_t c : {0, 1, 3})
        for (uint16_t g : {0, 2, 5000}) {
            Linie l{{0, g, c, 0, 3}};
            const int v = a.KruemmungsInterpolation(l.Mitte(), 1);
            EXPECT_GE(v, a.minGrey);
            EXPECT_LE(v, a.maxGrey);
        }
    a.maxGrey = 200;
    Linie hell{{5000, 9000, 5000, 9000, 5000}};
    EXPECT_EQ(a.KruemmungsInterpolation(hell.Mitte(), 1), 200);
}

TEST(Kruemmung, Run037OnDarkDataStaysInRange) {
    Bild bild(kSeite, kSeite);
    uint32_t s = 5;
    for (auto& v : bild.bay) {
        s = s * 1103515245u + 12345u;
        v = static_cast<uint16_t>((s >> 16) % 4);
    }
    CBereich_Offset reg = Ganz(kSeite, kSeite, 0);
    BMFarbinterpolation037 a;
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    const int m = Unfertig(a) + 1;
    for (int y = m; y < kSeite - m; ++y)
        for (int x = m; x < kSeite - m; ++x) {
            // The green sites keep the mosaic's green; every computed value
            // lies in the grey range.
            const bool gruenStelle = (x + y) % 2 == 1;
            if (gruenStelle) {
                ASSERT_EQ(bild.G(y, x), bild.X(y, x)) << y << "," << x;
            } else {
                ASSERT_GE(bild.G(y, x), 1) << y << "," << x;
                ASSERT_LE(bild.G(y, x), 0x3fff) << y << "," << x;
            }
            for (int v : {bild.R(y, x), bild.B(y, x)}) {
                ASSERT_GE(v, 1) << y << "," << x;
                ASSERT_LE(v, 0x3fff) << y << "," << x;
            }
        }
}

// ---------------------------------------------------------------------------
// Peak correction and colour differences on 5 x 5 patches (stride 5)

struct Patch {
    uint16_t x[25];
    uint16_t g[25];
    uint16_t* X(int y, int c) { return x + y * 5 + c; }
    uint16_t* G(int y, int c) { return g + y * 5 + c; }
};

Patch PikPatch(int d0, const int (&dk)[4]) {
    Patch p;
    for (int i = 0; i < 25; ++i) p.x[i] = p.g[i] = 5000;
    // Same-colour neighbours two away: up, left, down, right.
    const int pos[4][2] = {{0, 2}, {2, 0}, {4, 2}, {2, 4}};
    for (int k = 0; k < 4; ++k) *p.X(pos[k][0], pos[k][1]) = static_cast<uint16_t>(5000 + dk[k]);
    *p.X(2, 2) = static_cast<uint16_t>(5000 + d0);
    return p;
}

TEST(PikKorrektur, FiresOnlyWhenAllFourDifferencesPassTheThresholdOnOneSide) {
    BMFarbinterpolation014 a;
    a.bayerColumns = a.outColumns = 5;
    const struct {
        int d0;
        int dk[4];
        bool korrigiert;
    } faelle[] = {
        {2600, {100, 200, 300, 400}, true},     // all four above
        {-2600, {100, 200, 300, 400}, true},    // all four below
        {2600, {100, 200, 300, 700}, false},    // three of them
        {2100, {100, 100, 100, 100}, false},    // exactly 2000: not beyond
        {2101, {100, 100, 100, 100}, true},
        {0, {2500, -2500, 2500, 2500}, false},  // mixed sides
    };
    for (const auto& f : faelle) {
        Patch p = PikPatch(f.d0, f.dk);
        a.PikKorrektur(p.X(2, 2), p.G(2, 2));
        const int mittel = (f.dk[0] + f.dk[1] + f.dk[2] + f.dk[3]) / 4;
        EXPECT_EQ(*p.G(2, 2), f.korrigiert ? 5000 + f.d0 - mittel : 5000) << f.d0 << " " << f.dk[3];
    }
    // Class 14 keeps its own threshold of 2000 alike.
    BMFarbinterpolation14 alt;
    alt.bayerColumns = alt.outColumns = 5;
    Patch p = PikPatch(2600, {100, 200, 300, 400});
    alt.PikKorrektur(p.X(2, 2), p.G(2, 2));
    EXPECT_EQ(*p.G(2, 2), 5000 + 2600 - 250);
}

TEST(PikKorrektur, LastTwoCellsOfEveryRowStepAreLeftOut) {
    // A peak at every red site: the corrected ones come back to the
    // neighbours' difference, the last two of each row keep the fit.
    Bild bild(40, 40);
    bild.Mosaic(0, [](int, int) { return Rgb{6000, 3000, 3000}; });
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 40; x += 4) bild.X(y, x) = 14000;
    CBereich_Offset reg = Ganz(40, 40, 0);
    BMFarbinterpolation014 a;
    int ints[9] = {0, 0, 100, 0, 0, 0, 0, 0, 0};
    a.SetParameter(ints, nullptr);
    BMFarbinterpolation014 ohne;
    ints[2] = 100000;
    ohne.SetParameter(ints, nullptr);
    Bild zwei(bild);
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    ASSERT_EQ(ohne.Interpolate(&reg, &zwei.mBay, &zwei.mR, &zwei.mG, &zwei.mB), 0);
    // Pass 4 covers rows and columns 8 .. 31, its last two cells the
    // columns 28 .. 31; the mirroring keeps 11 .. 28.
    EXPECT_NE(bild.G(12, 12), zwei.G(12, 12));
    EXPECT_NE(bild.G(16, 24), zwei.G(16, 24));
    EXPECT_EQ(bild.G(12, 28), zwei.G(12, 28));
    EXPECT_EQ(bild.G(16, 28), zwei.G(16, 28));
}

TEST(FarbKorrelation, SaturatedNeighbourMakesTheStepOneSided) {
    BMFarbinterpolation014 a;
    BMFarbinterpolation14 alt;
    a.maxGrey = alt.maxGrey = 10000;
    const struct {
        int xm, gm, xp, gp, ergebnis;
    } faelle[] = {
        {3000, 2000, 5000, 2000, 4000 + 2000},   // (1000 + 3000) / 2 on g = 4000
        {3000, 2000, 10000, 2000, 4000 + 1000},  // plus side saturated (mosaic): minus only
        {3000, 2000, 5000, 10000, 4000 + 1000},  // plus side saturated (green)
        {10000, 2000, 5000, 2000, 4000 + 3000},  // minus side saturated: plus only
        {10000, 2000, 10000, 2000, 4000 + 8000}, // both: the mean again
        {0, 9000, 0, 9000, 0},                   // held at 0, not at the grey range
        {9900, 0, 9900, 0, 13900},               // above the grey range: kept
        {16000, 0, 16000, 0, 16383},             // 16383 is the limit
    };
    for (const auto& f : faelle) {
        uint16_t g[3] = {static_cast<uint16_t>(f.gm), 4000, static_cast<uint16_t>(f.gp)};
        uint16_t x[3] = {static_cast<uint16_t>(f.xm), 0, static_cast<uint16_t>(f.xp)};
        EXPECT_EQ(a.FarbKorrelation3(g + 1, x + 1, 1, 1), f.ergebnis) << f.xm << " " << f.xp;
        EXPECT_EQ(alt.FarbKorrelation3(g + 1, x + 1, 1, 1), f.ergebnis) << f.xm << " " << f.xp;
    }
}

// ---------------------------------------------------------------------------
// Steps of the ratio members on hand-made cells

// A 9 x 9 mosaic and planes with the cursors of a member at the centre cell.
template <class T>
struct Zelle {
    explicit Zelle(T& t) : a(t) {
        bay.assign(81, 0);
        for (std::vector<uint16_t>* v : {&h, &vv, &g}) v->assign(81, kUnberuehrt);
        a.bayerColumns = a.outColumns = 9;
        a.bayerCell = bay.data() + 40;
        a.h00 = h.data() + 40;
        a.v00 = vv.data() + 40;
        a.green00 = g.data() + 40;
    }
    uint16_t& X(int y, int x) { return bay[(4 + y) * 9 + 4 + x]; }
    T& a;
    std::vector<uint16_t> bay, h, vv, g;
};

TEST(Schritte, FlatAreaShortcutOf033AndNoneIn040) {
    BMFarbinterpolation033 a;
    Zelle<BMFarbinterpolation033> z(a);
    // Row greens 1000 + 1040, column greens 1000 + 1099: sums differ by 59.
    z.X(0, -1) = 1000;
    z.X(0, 1) = 1040;
    z.X(-1, 0) = 1000;
    z.X(1, 0) = 1099;
    z.X(0, 0) = 3000;
    z.X(0, -2) = z.X(0, 2) = z.X(-2, 0) = z.X(2, 0) = 3000;
    a.GruenAufRotInterpolation();
    EXPECT_EQ(z.h[40], (2040 + 2099) >> 2);
    EXPECT_EQ(z.vv[40], (2040 + 2099) >> 2);
    // A difference of 100 is no flat area any more: both directions fitted.
    z.X(1, 0) = 1140;
    a.GruenAufRotInterpolation();
    EXPECT_EQ(z.h[40], a.KruemmungsInterpolation(z.a.bayerCell, 1));

    BMFarbinterpolation040 b;
    Zelle<BMFarbinterpolation040> w(b);
    w.bay = z.bay;
    w.X(1, 0) = 1099;
    b.GruenAufRotInterpolation();
    EXPECT_EQ(w.h[40], b.KruemmungsInterpolation(w.a.bayerCell, 1));
    EXPECT_NE(w.h[40], (2040 + 2099) >> 2);
}

TEST(Schritte, ResidualWeightingOf031PrefersTheFlatDirection) {
    BMFarbinterpolation031 a;
    Zelle<BMFarbinterpolation031> z(a);
    // Row: m2 m1 c p1 p2 = 100 50 100 250 100 (fit 150, residual 200);
    // column flat at 100 (fit 100, residual 0).
    const int zeile[5] = {100, 50, 100, 250, 100};
    for (int i = 0; i < 5; ++i) {
        z.X(0, i - 2) = static_cast<uint16_t>(zeile[i]);
        z.X(i - 2, 0) = 100;
    }
    a.GruenAufRotInterpolation();
    EXPECT_EQ(z.g[40], 100);  // rv = 0: the vertical fit alone
    // The other way round the row is flat: rh = 0 takes the mean although
    // the column's residual is not 0.
    for (int i = 0; i < 5; ++i) {
        z.X(0, i - 2) = 100;
        z.X(i - 2, 0) = static_cast<uint16_t>(zeile[i]);
    }
    a.GruenAufRotInterpolation();
    EXPECT_EQ(z.g[40], (100 + 150) / 2);
}

TEST(Schritte, FarbRekursionOf026) {
    BMFarbinterpolation026 a;
    EXPECT_EQ(a.FarbRekursion(700, 1, 1, 300, 0, 0), 700.0f);       // Xp = Xm = 0: G0
    EXPECT_FLOAT_EQ(a.FarbRekursion(700, 1, 1, 300, 0, 400), 300.0f + 300.0f * (1.0f - 400.0f) / 400.0f);
    EXPECT_EQ(a.FarbRekursion(0, 1000, 1000, 500, 500, 500), 500.0f + 500.0f * 1.0f);
    BMFarbinterpolation031 b;  // only for sharp structures
    EXPECT_EQ(b.FarbRekursion(700, 700, 700, 300, 900, 900), 700.0f);
}

TEST(Schritte, FarbKorrelationOf026NeverDividesByZero) {
    BMFarbinterpolation026 a;
    uint16_t g[3] = {500, 800, 0};
    uint16_t x[3] = {700, 0, 900};
    // Plus-side green 0: G0 + G0 x dm with dm = (700 - 500) / 500.
    EXPECT_EQ(a.FarbKorrelation3(g + 1, x + 1, 1, 1), 800 + 320);
    g[0] = 0;
    EXPECT_EQ(a.FarbKorrelation3(g + 1, x + 1, 1, 1), 800);  // both 0: (700 + 900) / 2
}

// ---------------------------------------------------------------------------
// Time tables, counts and abort

TEST(Zeittabelle, LabelsOf026And036) {
    Bild bild(kSeite, kSeite);
    bild.Mosaic(0, [](int y, int x) { return Rgb{3000 + x, 4000 + y, 5000}; });
    CBereich_Offset reg = Ganz(kSeite, kSeite, 0);
    BMFarbinterpolation026 a;
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    const char* texte026[] = {"Start BMI", "Gruen Kruemmungs-IP", "Gruen Richtungswichtung",
                              "Gruen Richtungsmittelung", "Gruen Pik-Iteration", "Gruen Pik-Iteration",
                              "Rot-Blau Initialisierung", "Rot-Blau Pikiteration", "Rot-Blau Pikiteration",
                              " Bildcopy oder Randspiegelung"};
    CTimeTable* t = a.timeTable;
    ASSERT_EQ(t->count, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t->ids[i], i);
        EXPECT_STREQ(t->texts[i], texte026[i]);
    }

    BMFarbinterpolation036 b;
    ASSERT_EQ(b.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    const char* texte036[] = {"Start BMI", "Gruen Kruemmungs-IP", "Gruen Richtungswichtung",
                              "Gruen Richtungsmittelung", "reduzierte Rot- und Blautoene auf Rot und Blau",
                              "reduzierte Rot- und Blautoene auf HG und DG",
                              "Richtungsmittelung red. R und B Toene auf HG und DG",
                              "Farbtoene auf Hell- und Dunkelgruen", "Farbtoene auf Rot und Blau",
                              "Farbberechnung aller Pixel", "Bildcopy oder Randspiegelung"};
    t = b.timeTable;
    ASSERT_EQ(t->count, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(t->ids[i], i);
        const std::string text = t->texts[i];
        EXPECT_EQ(text.substr(0, std::strlen(texte036[i]) + 3), std::string(texte036[i]) + " : ") << i;
    }
    // Entry 0 carries the set-up area, the remainder and the counter.
    EXPECT_EQ(std::string(t->texts[0]), "Start BMI : " + std::to_string(kSeite) + " " + std::to_string(kSeite) + " 0 0");
}

int gAufrufe = 0;
int gAbbruchBei = 0;
int gLetzterZaehler = 0;
int Zaehle(int count, int) {
    ++gAufrufe;
    gLetzterZaehler = count;
    return gAbbruchBei != 0 && gAufrufe >= gAbbruchBei ? 1 : 0;
}

TEST(Zaehler, Run036CountsEveryPassAndCarriesItsRemainder) {
    Bild bild(200, 210);
    bild.Mosaic(0, [](int y, int x) { return Rgb{3000 + x, 4000 + y, 5000}; });
    CBereich_Offset reg = Ganz(200, 210, 0);
    BMFarbinterpolation036 a;
    a.SetCountMsg(reinterpret_cast<void*>(&Zaehle));
    gAufrufe = gAbbruchBei = 0;
    const int gesamt = a.GetMaxSendCount(&reg, &bild.mBay);
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_GT(a.counter, 9);
    EXPECT_LT(a.counter, gesamt);
    EXPECT_EQ(gAufrufe, a.counter);  // interval 1, one step at most per row step here
    EXPECT_EQ(gLetzterZaehler, a.counter);
    EXPECT_EQ(a.carriedRest, a.pixelRest * 1000 / a.passWeight[8]);
    // Members of the chain before 036 count nothing.
    BMFarbinterpolation035 b;
    b.SetCountMsg(reinterpret_cast<void*>(&Zaehle));
    gAufrufe = 0;
    ASSERT_EQ(b.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_EQ(gAufrufe, 0);
}

TEST(Zaehler, AbortOf036ReturnsThreeWithItsBuffersFreed) {
    Bild bild(200, 210);
    bild.Mosaic(0, [](int y, int x) { return Rgb{3000 + x, 4000 + y, 5000}; });
    CBereich_Offset reg = Ganz(200, 210, 0);
    for (int bei : {1, 5}) {
        BMFarbinterpolation036 a;
        a.SetCountMsg(reinterpret_cast<void*>(&Zaehle));
        gAufrufe = 0;
        gAbbruchBei = bei;
        EXPECT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), BM_ABBRUCH);
        EXPECT_EQ(gAufrufe, bei);
        EXPECT_EQ(a.kruemmungH.data, nullptr);
        EXPECT_EQ(a.kruemmungV.data, nullptr);
        for (float* z : a.zeilen) EXPECT_EQ(z, nullptr);
    }
    gAbbruchBei = 0;
}

TEST(Parameter, BlockReachesTheMembersButNotTheRatioModel) {
    Bild bild(kSeite, kSeite);
    bild.Mosaic(1, [](int y, int x) { return Rgb{3000 + 40 * x, 4000 + 30 * y, 5000 + ((x * y) % 700)}; });
    CBereich_Offset reg = Ganz(kSeite, kSeite, 1);
    int ints[9] = {0, 0, 50, 7, 2, 1, 100, 1, 0};
    double d = 0.3;
    BMFarbinterpolation035 a;
    a.SetParameter(ints, &d);
    int aus[9] = {};
    double dAus = 0;
    a.GetParameter(aus, &dAus);
    EXPECT_EQ(aus[2], 50);
    EXPECT_EQ(aus[3], 7);
    EXPECT_EQ(dAus, 0.3);
    EXPECT_EQ(a.kf, 0.3f);
    BMFarbinterpolation036 mit, ohne;
    mit.SetParameter(ints, &d);
    Bild x(bild), y(bild);
    ASSERT_EQ(mit.Interpolate(&reg, &x.mBay, &x.mR, &x.mG, &x.mB), 0);
    ASSERT_EQ(ohne.Interpolate(&reg, &y.mBay, &y.mR, &y.mG, &y.mB), 0);
    EXPECT_EQ(x.r, y.r);
    EXPECT_EQ(x.g, y.g);
    EXPECT_EQ(x.b, y.b);
}

}  // namespace
