// Bayer-domain colour moire filters 001, 002, 003, 005, 006 and 007.
#include "filters/RGBMoireFilter.h"

#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

// Inputs of the whole image, outputs of the region's size.
struct Sieb {
    Sieb(int rows, int columns, int firstRow, int firstColumn, int lastRow, int lastColumn, int phase = 0)
        : r(rows, columns, 1000), g(rows, columns, 2000), b(rows, columns, 1500),
          rOut(lastRow - firstRow + 1, lastColumn - firstColumn + 1),
          gOut(lastRow - firstRow + 1, lastColumn - firstColumn + 1),
          bOut(lastRow - firstRow + 1, lastColumn - firstColumn + 1) {
        region.Init(firstColumn, firstRow, lastColumn, lastRow);
        region.redPhase = phase;
    }
    Sieb(int rows, int columns) : Sieb(rows, columns, 0, 0, rows - 1, columns - 1) {}
    int Lauf(RGBMoireFilter000& f) {
        return f.Korrektur(&region, &r.m, &g.m, &b.m, &rOut.m, &gOut.m, &bOut.m);
    }
    // The output against the region of the input.
    void ErwarteRegion(const Ebene& in, const Ebene& out, const char* was) const {
        for (int i = 0; i < out.rows(); ++i)
            for (int j = 0; j < out.columns(); ++j)
                ASSERT_EQ(out.at(i, j), in.at(region.firstRow + i, region.firstColumn + j)) << was << " " << i << "," << j;
    }
    void ErwarteUnveraendert() const {
        ErwarteRegion(r, rOut, "red");
        ErwarteRegion(g, gOut, "green");
        ErwarteRegion(b, bOut, "blue");
    }
    CBereich_Offset region;
    Ebene r, g, b, rOut, gOut, bOut;
};

struct Variante {
    const char* name;
    std::function<std::unique_ptr<RGBMoireFilter002>()> neu;
};

const std::vector<Variante>& Varianten() {
    static const std::vector<Variante> v = {
        {"002", [] { return std::make_unique<RGBMoireFilter002>(); }},
        {"003", [] { return std::make_unique<RGBMoireFilter003>(); }},
        {"005", [] { return std::make_unique<RGBMoireFilter005>(); }},
        {"006", [] { return std::make_unique<RGBMoireFilter006>(); }},
        {"007", [] { return std::make_unique<RGBMoireFilter007>(); }},
    };
    return v;
}

void FuelleZufall(Ebene& e, int limit, uint32_t seed) {
    const std::vector<uint16_t> v = Zufall(e.rows() * e.columns(), limit, seed);
    std::copy(v.begin(), v.end(), e.pixels.begin());
}

// A fine moire scene: a green sieve on the left, a grating of period 2
// along the rows with a slow beat on the right, and false colour.
void MoireSzene(Sieb& s) {
    for (int i = 0; i < s.g.rows(); ++i)
        for (int j = 0; j < s.g.columns(); ++j) {
            if (j < s.g.columns() / 2) {
                // A sieve: horizontal neighbours of every red and blue
                // position on one side of it, vertical ones on the other.
                const int a = 700 + 30 * (i % 5);
                s.g.at(i, j) = static_cast<uint16_t>(3000 + a * ((i % 2 ? -1 : 1) - (j % 2 ? -1 : 1)));
            } else {
                const int grating = (j % 2 == 0 ? 1 : -1) * (600 + 40 * ((i + j) % 7));
                const int beat = ((i / 3) % 2 == 0 ? 1 : -1) * 500;
                s.g.at(i, j) = static_cast<uint16_t>(4000 + grating + beat);
            }
            s.r.at(i, j) = static_cast<uint16_t>(3000 + ((j + i / 2) % 4) * 700);
            s.b.at(i, j) = static_cast<uint16_t>(2500 + ((j + 1 + i / 3) % 4) * 600);
        }
}

}  // namespace

TEST(RGBMoireFilter, FlatImageAndGreenRampComeOutAsTheRegion) {
    for (const Variante& v : Varianten()) {
        for (bool ramp : {false, true}) {
            Sieb s(24, 30, 2, 3, 21, 26, 1);
            if (ramp)
                for (int i = 0; i < 24; ++i)
                    for (int j = 0; j < 30; ++j) s.g.at(i, j) = static_cast<uint16_t>(100 + 37 * i + 23 * j);
            FuelleZufall(s.r, 16000, 7);
            FuelleZufall(s.b, 16000, 9);
            auto f = v.neu();
            ASSERT_EQ(s.Lauf(*f), 0) << v.name;
            s.ErwarteUnveraendert();
            EXPECT_EQ(f->klassenKarte.data, nullptr) << "class map freed after the run";
        }
    }
}

TEST(RGBMoireFilter, OnePixelGreenLinesFireNoRule) {
    for (const Variante& v : Varianten()) {
        Sieb s(20, 20);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) s.g.at(i, j) = i % 2 ? 1000 : 3000;
        FuelleZufall(s.r, 16000, 3);
        auto f = v.neu();
        ASSERT_EQ(s.Lauf(*f), 0) << v.name;
        s.ErwarteUnveraendert();
    }
}

TEST(RGBMoireFilter, RuleTwoAtFullDegreeTurnsRedAndBlueIntoGreen) {
    // Green at the red position (8, 8): horizontal neighbours 1000 above,
    // vertical ones 1000 below, diagonal ones equal.
    Sieb s(16, 16);
    s.g.fill(2000);
    s.g.at(8, 7) = s.g.at(8, 9) = 3000;
    s.g.at(7, 8) = s.g.at(9, 8) = 1000;
    RGBMoireFilter002 f;
    f.region = &s.region;
    f.in1 = &s.r.m, f.in2 = &s.g.m, f.in3 = &s.b.m, f.out1 = &s.rOut.m, f.out2 = &s.gOut.m, f.out3 = &s.bOut.m;
    ASSERT_EQ(f.ParameterInitUndCheck(), 0);
    f.CopyMatrix(&s.r.m, &s.rOut.m);
    f.CopyMatrix(&s.b.m, &s.bOut.m);
    int r1 = -1, r2 = -1;
    const uint16_t* x = s.g.m.data + 8 * 16 + 8;
    f.PixelKlassifizierung(x, &r1, &r2);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 128);
    f.PixelKorrektur0(8 * 16 + 8, x);
    EXPECT_EQ(s.rOut.at(8, 8), 2000);
    EXPECT_EQ(s.bOut.at(8, 8), 2000);
    EXPECT_EQ(f.klassenKarte.data[8 * 16 + 8], 4 * 128);
    EXPECT_EQ(f.klassenKarte.data[8 * 16 + 7], 1);
    EXPECT_EQ(f.klassenKarte.data[7 * 16 + 7], 128);
    f.ParameterExit();

    // The classification-only run shows the degree where it fired.
    RGBMoireFilter001 k;
    ASSERT_EQ(s.Lauf(k), 0);
    // The four blue diagonal neighbours fire rule 2 as well (their
    // horizontal neighbours lie lower, their vertical ones higher).
    EXPECT_EQ(s.rOut.at(8, 8), 4 * 128 + 4 * 128);
    EXPECT_EQ(s.rOut.at(9, 9), 4 * 128 + 128);
    EXPECT_EQ(s.bOut.at(8, 8), 0);
    EXPECT_EQ(s.gOut.at(8, 9), 3000);

    // The whole filter repairs there: red is no longer its input.
    RGBMoireFilter002 voll;
    ASSERT_EQ(s.Lauf(voll), 0);
    EXPECT_NE(s.rOut.at(8, 8), 1000);
}

TEST(RGBMoireFilter, MembershipTableAtItsBreakPoints) {
    Sieb s(12, 12);
    RGBMoireFilter002 f;
    ASSERT_EQ(s.Lauf(f), 0);  // builds the tables from 200, 400, 4000, 5000
    struct Fall {
        int curvature, level1, level2;
    } faelle[] = {
        {-40000, 0, 0},   {-16384, 0, 0},     {-5000, 0, 0},      {-4500, 0, 64},  {-400, 0, 128},
        {-300, 64, 128},  {-200, 128, 128},   {0, 128, 128},      {200, 128, 128}, {300, 192, 128},
        {400, 256, 128},  {4500, 256, 192},   {5000, 256, 256},   {16383, 256, 256}, {40000, 256, 256},
    };
    for (const Fall& c : faelle) {
        EXPECT_EQ(f.Zugehoerigkeit(*f.fuzzy1, c.curvature), c.level1) << c.curvature;
        EXPECT_EQ(f.Zugehoerigkeit(*f.fuzzy2, c.curvature), c.level2) << c.curvature;
    }
}

TEST(RGBMoireFilter, CurvaturesOfTheVariants) {
    struct Fall {
        uint16_t links, mitte, rechts;
        int k002, k003, k007;
    } faelle[] = {
        {500, 0, 700, 600, 500, 1000},      // dark centre: a full relative valley
        {500, 400, 700, 200, 100, 250},
        {100, 400, 200, -250, -200, -500},  // peak
        {100, 200, 300, 0, 0, 0},           // slope: no extremum
        {60000, 100, 60000, 59900, 59900, 1000},
    };
    RGBMoireFilter002 f2;
    RGBMoireFilter003 f3;
    RGBMoireFilter006 f6;
    RGBMoireFilter007 f7;
    for (const Fall& c : faelle) {
        const uint16_t v[3] = {c.links, c.mitte, c.rechts};
        EXPECT_EQ(f2.GruenKruemmung(v + 1, 1), c.k002);
        EXPECT_EQ(f3.GruenKruemmung(v + 1, 1), c.k003);
        EXPECT_EQ(f6.GruenKruemmung(v + 1, 1), c.k003);
        EXPECT_EQ(f7.GruenKruemmung(v + 1, 1), c.k007);
    }
}

TEST(RGBMoireFilter, Filter006KeepsRedAndBlueInRatioToCorrectedGreen) {
    Sieb s(12, 12);
    s.g.fill(3000);
    s.g.at(5, 4) = s.g.at(5, 6) = s.g.at(4, 5) = s.g.at(6, 5) = 5000;  // neighbours of the green at (5, 5)
    s.r.fill(1200);
    s.b.fill(4500);
    RGBMoireFilter006 f;
    f.region = &s.region;
    f.in1 = &s.r.m, f.in2 = &s.g.m, f.in3 = &s.b.m, f.out1 = &s.rOut.m, f.out2 = &s.gOut.m, f.out3 = &s.bOut.m;
    ASSERT_EQ(f.ParameterInitUndCheck(), 0);
    f.CopyMatrix(&s.r.m, &s.rOut.m);
    f.CopyMatrix(&s.g.m, &s.gOut.m);
    f.CopyMatrix(&s.b.m, &s.bOut.m);
    const std::ptrdiff_t x = 5 * 12 + 5;
    f.klassenKarte.data[x] = 1;
    for (std::ptrdiff_t d : {-1, 1, -12, 12}) f.klassenKarte.data[x + d] = 512;  // half the weight to the neighbours
    f.PixelKorrektur2(x, s.g.m.data + x);
    f.ParameterExit();
    EXPECT_EQ(s.gOut.at(5, 5), 4000);
    // Ratios to green up to the offsets of 8 and 24.
    EXPECT_NEAR(s.rOut.at(5, 5) / 4000.0, 1200 / 3000.0, 0.005);
    EXPECT_NEAR(s.bOut.at(5, 5) / 4000.0, 4500 / 3000.0, 0.005);

    // Held at the maximum grey value.
    f.maxGrey = 5000;
    ASSERT_EQ(f.ParameterInitUndCheck(), 0);
    f.CopyMatrix(&s.b.m, &s.bOut.m);
    f.klassenKarte.data[x] = 1;
    for (std::ptrdiff_t d : {-1, 1, -12, 12}) f.klassenKarte.data[x + d] = 512;
    f.PixelKorrektur2(x, s.g.m.data + x);
    f.ParameterExit();
    EXPECT_EQ(s.bOut.at(5, 5), 5000);
}

TEST(RGBMoireFilter, Filter005HoldsRescaledColoursAtTheMaximum) {
    // A detected red position whose green output is 0: the weight term uses
    // 1, red and blue are divided by 1 and held at the maximum grey value.
    Sieb s(12, 12);
    s.g.fill(4000);
    s.g.at(6, 6) = 0;
    s.r.fill(1000);
    s.b.fill(0);
    RGBMoireFilter005 f;
    f.region = &s.region;
    f.in1 = &s.r.m, f.in2 = &s.g.m, f.in3 = &s.b.m, f.out1 = &s.rOut.m, f.out2 = &s.gOut.m, f.out3 = &s.bOut.m;
    ASSERT_EQ(f.ParameterInitUndCheck(), 0);
    f.CopyMatrix(&s.r.m, &s.rOut.m);
    f.CopyMatrix(&s.g.m, &s.gOut.m);
    f.CopyMatrix(&s.b.m, &s.bOut.m);
    const std::ptrdiff_t x = 6 * 12 + 6;
    f.klassenKarte.data[x] = 4;
    for (std::ptrdiff_t d : {-1, 1, -12, 12}) f.klassenKarte.data[x + d] = 512;
    f.PixelKorrektur4(x);
    f.ParameterExit();
    EXPECT_EQ(s.gOut.at(6, 6), 4000);
    EXPECT_EQ(s.rOut.at(6, 6), 16383);
    EXPECT_EQ(s.bOut.at(6, 6), 0);
}

TEST(RGBMoireFilter, RegionOnTheWrongPhaseStartsOnePixelLater) {
    struct Fall {
        int firstRow, firstColumn, phase, areaRow, areaColumn;
    } faelle[] = {
        {0, 0, 0, 0, 0}, {0, 1, 0, 0, 2}, {1, 0, 0, 2, 0}, {1, 1, 3, 1, 1}, {2, 3, 1, 2, 3}, {2, 3, 2, 3, 4},
    };
    for (const Fall& c : faelle) {
        Ebene e(40, 40);
        CBereich_Offset region;
        region.Init(c.firstColumn, c.firstRow, 35, 35);
        region.redPhase = c.phase;
        RGBMoireFilter006 f;
        f.GetMaxSendCount(&region, &e.m);
        EXPECT_EQ(f.areaFirstRow, c.areaRow) << c.firstRow << "," << c.firstColumn << " phase " << c.phase;
        EXPECT_EQ(f.areaFirstColumn, c.areaColumn);
        EXPECT_EQ(f.outAreaRow, c.areaRow - c.firstRow);
        // The area is whole cells and ends inside the region.
        EXPECT_EQ(f.areaRows % 2, 0);
        EXPECT_LE(f.areaFirstRow + f.areaRows - 1, 35);
        EXPECT_LE(f.areaFirstColumn + f.areaColumns - 1, 35);
    }
}

namespace {
int gSchritte = 0;
int gLetzterZaehler = 0;
int Zaehle(int count, int) {
    ++gSchritte;
    gLetzterZaehler = count;
    return 0;
}
int Stopp(int, int) { return 1; }
}  // namespace

TEST(RGBMoireFilter, MaxSendCountOf006IsOneMoreThanTheStepsOfARun) {
    for (auto [rows, columns] : {std::pair<int, int>{200, 180}, {150, 96}, {131, 247}}) {
        Sieb s(rows, columns);
        MoireSzene(s);
        RGBMoireFilter006 f;
        f.SetCountMsg(reinterpret_cast<void*>(&Zaehle));
        gSchritte = gLetzterZaehler = 0;
        f.pixelRest = f.startRest = f.count = 0;
        f.maxCount = f.GetMaxSendCount(&s.region, &s.g.m);
        ASSERT_EQ(s.Lauf(f), 0);
        EXPECT_EQ(f.count, f.maxCount - 1) << rows << "x" << columns;
        EXPECT_LE(gLetzterZaehler, f.count);
        EXPECT_GT(gSchritte, 0);
    }
}

TEST(RGBMoireFilter, AbortThrowsThreeAndFreesTheClassMap) {
    for (bool mitKontext : {false, true}) {
        Sieb s(100, 100);
        MoireSzene(s);
        RGBMoireFilter007 f;
        if (mitKontext)
            f.SetCountMsgmC(reinterpret_cast<void*>(+[](int, int, uintptr_t c) { return c == 77 ? 1 : 0; }));
        else
            f.SetCountMsg(reinterpret_cast<void*>(&Stopp));
        f.context = 77;
        try {
            s.Lauf(f);
            FAIL() << "no abort";
        } catch (int code) {
            EXPECT_EQ(code, RGBMOIRE_ABBRUCH);
        }
        EXPECT_EQ(f.klassenKarte.data, nullptr);
    }
}

TEST(RGBMoireFilter, PlanesThatDoNotFitTheRegionAreRefused) {
    for (const Variante& v : Varianten()) {
        auto f = v.neu();
        {
            Sieb s(20, 20, 2, 2, 17, 17);
            Ebene klein(15, 16, 7);
            EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, &s.g.m, &s.b.m, &klein.m, &s.gOut.m, &s.bOut.m),
                      RGBMOIRE_FEHLER_GROESSE);
            EXPECT_EQ(klein.values(), std::vector<uint16_t>(15 * 16, 7));
            EXPECT_EQ(s.gOut.values(), std::vector<uint16_t>(16 * 16, 0));
        }
        {
            Sieb s(20, 20, 2, 2, 17, 17);
            Ebene kurz(17, 20, 5);  // does not contain row 17
            EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, &kurz.m, &s.b.m, &s.rOut.m, &s.gOut.m, &s.bOut.m),
                      RGBMOIRE_FEHLER_GROESSE);
            EXPECT_EQ(s.rOut.values(), std::vector<uint16_t>(16 * 16, 0));
            EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, nullptr, &s.b.m, &s.rOut.m, &s.gOut.m, &s.bOut.m),
                      RGBMOIRE_FEHLER_GROESSE);
            EXPECT_EQ(f->Korrektur(nullptr, &s.r.m, &s.g.m, &s.b.m, &s.rOut.m, &s.gOut.m, &s.bOut.m),
                      RGBMOIRE_FEHLER_GROESSE);
        }
    }
}

TEST(RGBMoireFilter, ParametersAndCopiesAreTheirOwn) {
    RGBMoireFilter006 a;
    RGBMoireFilter007 b;
    int block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    a.GetParameter(block, nullptr);
    b.GetParameter(block, nullptr);
    EXPECT_EQ(std::vector<int>(block, block + 8), (std::vector<int>{200, 400, 4000, 5000, 200, 400, 4000, 5000}));
    int neu[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    a.SetParameter(neu, nullptr);
    b.SetParameter(neu, nullptr);
    EXPECT_EQ(a.parameter[0], 10);
    EXPECT_EQ(b.parameter[0], 50);

    Sieb s(30, 30);
    MoireSzene(s);
    ASSERT_EQ(s.Lauf(a), 0);
    RGBMoireFilter006 kopie(a);
    EXPECT_NE(kopie.fuzzy1.get(), a.fuzzy1.get());
    EXPECT_EQ(kopie.klassenKarte.data, nullptr);
    EXPECT_EQ(kopie.timeTable.count, a.timeTable.count);
    RGBMoireFilter006 zugewiesen;
    zugewiesen = a;
    EXPECT_NE(zugewiesen.fuzzy2.get(), a.fuzzy2.get());
    // Each runs and frees its own buffers (a shared one would be freed twice).
    Sieb t(30, 30);
    MoireSzene(t);
    ASSERT_EQ(t.Lauf(kopie), 0);
    ASSERT_EQ(t.Lauf(zugewiesen), 0);
    EXPECT_EQ(t.rOut.values(), s.rOut.values());
}

TEST(RGBMoireFilter, TimeTablesNameThePasses) {
    Sieb s(30, 30);
    MoireSzene(s);
    RGBMoireFilter005 f5;
    ASSERT_EQ(s.Lauf(f5), 0);
    ASSERT_EQ(f5.timeTable.count, 6);
    EXPECT_STREQ(f5.timeTable.texts[3], "Gruenkorrektur Gruenpixel");
    EXPECT_STREQ(f5.timeTable.texts[5], "Rot-Blau Korrektur");
    RGBMoireFilter006 f6;
    ASSERT_EQ(s.Lauf(f6), 0);
    ASSERT_EQ(f6.timeTable.count, 5);
    EXPECT_STREQ(f6.timeTable.texts[1], "erstellen der Bildcopy : 30 30 0 0");
    EXPECT_EQ(std::string(f6.timeTable.texts[4]).rfind("Gruenkorrektur : ", 0), 0u);
}

// Pins every variant's output on the moire scene before any optimisation.
TEST(RGBMoireFilter, GoldenOutputOnAMoireScene) {
    const uint64_t erwartet[] = {0x265a73b62383bad7ull, 0xf28468110a1f1f31ull, 0xa6cb01a6af96f933ull,
                                 0x0d65e34b9d80ac8aull, 0x0d65e34b9d80ac8aull};
    int i = 0;
    for (const Variante& v : Varianten()) {
        Sieb s(36, 44, 1, 2, 34, 41, 0);
        MoireSzene(s);
        auto f = v.neu();
        ASSERT_EQ(s.Lauf(*f), 0);
        int geaendert = 0;
        for (int y = 0; y < s.rOut.rows(); ++y)
            for (int x = 0; x < s.rOut.columns(); ++x) geaendert += s.rOut.at(y, x) != s.r.at(y + 1, x + 2);
        EXPECT_GT(geaendert, 50) << v.name << ": the scene must make the filter work";
        pixtest::Fnv64 h;
        h.Ebene(s.rOut.values());
        h.Ebene(s.gOut.values());
        h.Ebene(s.bOut.values());
        EXPECT_EQ(h.h, erwartet[i]) << v.name << " 0x" << std::hex << h.h;
        ++i;
    }
}
