// Demosaicing through the facade: core plus mirrored border strips for every
// algorithm the library has, the border switch, small frames, refused input
// and ids without an algorithm.
#include "FacadeFixture.h"

#include "demosaic/BMFarbinterpolation041bis043.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"
#include "filters/RGBMoireFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include <memory>
#include <string>

namespace {

using pvitest::Bereich;
using pvitest::Bild;
using pvitest::Ebene;
using pvitest::kUnberuehrt;
using pvitest::NeueFacade;
using pvitest::Rgb;

bool Flach(const Ebene& e, int rows, int cols) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (e.At(y, x) != e.At(0, 0)) return false;
    return true;
}

// A uniform colour stays uniform over the whole output, border strips
// included, for every algorithm and red phase; a strip demosaiced with the
// wrong phase would swap colours there. The region starts on an odd row and
// column, so the strips' mirrored copies start on odd negative ones.
TEST(Farbinterpolation, UniformColourStaysUniformEverywhereForEveryAlgorithmAndPhase) {
    auto f = NeueFacade();
    for (int id : pvitest::GebauteIds())
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(::testing::Message() << "id " << id << " phase " << phase);
            Bild bild(40, 48, 36, 44);
            bild.Mosaic(phase, [](int, int) { return Rgb{3000, 2000, 1000}; });
            CBereich_Offset reg = Bereich(1, 3, 36, 46, phase);
            ASSERT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
            EXPECT_TRUE(Flach(bild.r, 36, 44));
            EXPECT_TRUE(Flach(bild.g, 36, 44));
            EXPECT_TRUE(Flach(bild.b, 36, 44));
            EXPECT_NEAR(bild.r.At(0, 0), 3000, 4);
            EXPECT_NEAR(bild.g.At(0, 0), 2000, 4);
            EXPECT_NEAR(bild.b.At(0, 0), 1000, 4);
        }
}

// The red phase names the parity of the red pixel's row and column in the
// frame, not relative to the region: on a frame with red at even rows and
// columns (phase 0), a region starting at an odd row or column is
// demosaiced right with phase 0, and wrong with the phase that would put
// red at the region's own first pixel.
TEST(Farbinterpolation, RedPhaseFollowsTheFrameParityForARegionAtAnOddOffset) {
    auto f = NeueFacade();
    const Rgb farbe{3000, 2000, 1000};
    for (int id : pvitest::GebauteIds())
        for (auto [zeile, spalte] : {std::pair<int, int>{1, 1}, {2, 1}}) {
            SCOPED_TRACE(::testing::Message() << "id " << id << " region at " << zeile << ", " << spalte);
            // Phase 0, the frame's: the colour comes through on the whole
            // output.
            Bild bild(40, 48, 34, 42);
            bild.Mosaic(0, [&](int, int) { return farbe; });
            CBereich_Offset reg = Bereich(zeile, spalte, zeile + 33, spalte + 41, 0);
            ASSERT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
            EXPECT_TRUE(Flach(bild.r, 34, 42));
            EXPECT_TRUE(Flach(bild.g, 34, 42));
            EXPECT_TRUE(Flach(bild.b, 34, 42));
            EXPECT_NEAR(bild.r.At(17, 21), farbe.r, 4);
            EXPECT_NEAR(bild.g.At(17, 21), farbe.g, 4);
            EXPECT_NEAR(bild.b.At(17, 21), farbe.b, 4);
            // The phase the region's own first pixel would have does not.
            Bild relativ(40, 48, 34, 42);
            relativ.Mosaic(0, [&](int, int) { return farbe; });
            reg.redPhase = ((zeile & 1) << 1) | (spalte & 1);
            ASSERT_EQ(f->Farbinterpolation(id, &reg, &relativ.raw.m, &relativ.r.m, &relativ.g.m, &relativ.b.m),
                      PVI_OK);
            EXPECT_FALSE(std::abs(relativ.r.At(17, 21) - farbe.r) <= 4 &&
                         std::abs(relativ.b.At(17, 21) - farbe.b) <= 4);
        }
}

// The object run directly over the area grown by its border width (rounded
// up to even) and cropped: what an area well inside the frame must give.
template <class T>
Bild Direkt(Bild& quelle, const CBereich_Offset& reg, int w) {
    const int g = (w + 1) / 2 * 2;
    CBereich_Offset gross = Bereich(reg.firstRow - g, reg.firstColumn - g, reg.lastRow + g, reg.lastColumn + g,
                                    reg.redPhase);
    Ebene r(gross.Rows(), gross.Columns()), gr(gross.Rows(), gross.Columns()), b(gross.Rows(), gross.Columns());
    T objekt;
    int ints[9] = {0, 0, 2000, 100, 2, 1, 100, 1, 0};
    double d = 0.8;
    objekt.SetParameter(ints, &d);
    EXPECT_EQ(objekt.Interpolate(&gross, &quelle.raw.m, &r.m, &gr.m, &b.m), 0);
    Bild aus(quelle.raw.m.rows, quelle.raw.m.columns, reg.Rows(), reg.Columns());
    for (int y = 0; y < reg.Rows(); ++y)
        for (int x = 0; x < reg.Columns(); ++x) {
            aus.r.At(y, x) = r.At(y + g, x + g);
            aus.g.At(y, x) = gr.At(y + g, x + g);
            aus.b.At(y, x) = b.At(y + g, x + g);
        }
    return aus;
}

template <class T>
void VergleicheMitDirektemLauf(int id) {
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(::testing::Message() << "id " << id << " phase " << phase);
        auto f = NeueFacade();
        Bild bild(120, 128, 34, 42);
        bild.Textur(phase);
        CBereich_Offset reg = Bereich(43, 41, 76, 82, phase);
        ASSERT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        const Bild ref = Direkt<T>(bild, reg, f->GetMaxRand(id));
        EXPECT_EQ(bild.r.px, ref.r.px);
        EXPECT_EQ(bild.g.px, ref.g.px);
        EXPECT_EQ(bild.b.px, ref.b.px);
    }
}

TEST(Farbinterpolation, StripsAreCutMirroredAndPlacedLikeOneRunOverTheGrownArea017) {
    VergleicheMitDirektemLauf<BMFarbinterpolation017>(2018);
}

TEST(Farbinterpolation, StripsAreCutMirroredAndPlacedLikeOneRunOverTheGrownAreaD032) {
    VergleicheMitDirektemLauf<BMFarbinterpolationD032>(2133);
}

TEST(Farbinterpolation, DefaultIdIs2133) {
    auto f = NeueFacade();
    Bild a(60, 64, 40, 40), b(60, 64, 40, 40);
    a.Textur(1);
    b.Textur(1);
    CBereich_Offset reg = Bereich(10, 12, 49, 51, 1);
    ASSERT_EQ(f->Farbinterpolation(-1, &reg, &a.raw.m, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    ASSERT_EQ(f->Farbinterpolation(2133, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    EXPECT_EQ(a.g.px, b.g.px);
    EXPECT_EQ(f->nummerD, 32);
}

TEST(Farbinterpolation, WithTheBorderSwitchOffEverythingOutsideTheCoreIsZero) {
    for (int id : {2018, 2133}) {
        SCOPED_TRACE(id);
        auto f = NeueFacade();
        int ints[9];
        double d;
        f->GetParameter(2000, ints, &d);
        ints[8] = 0;
        f->SetParameter(2000, ints, &d);
        Bild bild(80, 80, 70, 72);
        bild.Textur(0);
        CBereich_Offset reg = Bereich(4, 4, 73, 75, 0);
        ASSERT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        const int w = f->GetMaxRand(id);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 72; ++x) {
                const bool kern = y >= w && y < 70 - w && x >= w && x < 72 - w;
                if (!kern) {
                    ASSERT_EQ(bild.r.At(y, x), 0) << y << "," << x;
                    ASSERT_EQ(bild.g.At(y, x), 0) << y << "," << x;
                    ASSERT_EQ(bild.b.At(y, x), 0) << y << "," << x;
                } else {
                    ASSERT_NE(bild.g.At(y, x), 0) << y << "," << x;
                }
            }
    }
}

// Frames smaller than a strip's margin (14 for 017, 122 for the 60-pixel
// strips of ids without an object) mirror their copies again and again;
// the sanitizers see any read beyond the frame.
TEST(Farbinterpolation, FramesSmallerThanTheStripMarginRunInsideTheFrame) {
    struct {
        int id, rows, cols;
    } faelle[] = {{2018, 12, 12}, {2016, 32, 32}, {2019, 16, 20}, {2133, 40, 40}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.id);
        auto f = NeueFacade();
        Bild bild(fall.rows, fall.cols);
        bild.Mosaic(2, [](int, int) { return Rgb{700, 900, 1100}; });
        CBereich_Offset reg = Bereich(0, 0, fall.rows - 1, fall.cols - 1, 2);
        ASSERT_EQ(f->Farbinterpolation(fall.id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        EXPECT_TRUE(Flach(bild.r, fall.rows, fall.cols));
        EXPECT_TRUE(Flach(bild.b, fall.rows, fall.cols));
        EXPECT_EQ(bild.g.At(fall.rows - 1, fall.cols - 1), 900);
    }
}

TEST(Farbinterpolation, RefusesRegionsOutsideTheFrameSmallPlanesAndNullImages) {
    auto f = NeueFacade();
    Bild bild(20, 24);
    bild.Textur(0);
    Ebene klein(19, 24), anders(21, 24);  // anders holds the region but differs from its partners
    CBereich_Offset ganz = Bereich(0, 0, 19, 23, 0);
    struct {
        CBereich_Offset reg;
        CI2Matrix *raw, *r, *g, *b;
    } faelle[] = {
        {Bereich(0, 0, 20, 23, 0), &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m},
        {Bereich(0, 0, 19, 24, 0), &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m},
        {Bereich(-1, 0, 19, 23, 0), &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m},
        {Bereich(0, -2, 19, 23, 0), &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m},
        {Bereich(5, 0, 4, 23, 0), &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m},
        {ganz, &bild.raw.m, &bild.r.m, &klein.m, &bild.b.m},
        {ganz, &bild.raw.m, &bild.r.m, &anders.m, &bild.b.m},
        {ganz, nullptr, &bild.r.m, &bild.g.m, &bild.b.m},
        {ganz, &bild.raw.m, &bild.r.m, nullptr, &bild.b.m},
    };
    for (auto& fall : faelle) {
        EXPECT_EQ(f->Farbinterpolation(2018, &fall.reg, fall.raw, fall.r, fall.g, fall.b), PVI_FEHLER_GROESSE);
        EXPECT_EQ(f->FarbinterpolationDirekt(2133, &fall.reg, fall.raw, fall.r, fall.g, fall.b, nullptr, nullptr,
                                             nullptr),
                  PVI_FEHLER_GROESSE);
        // The green plane alone: every case but the one about partners.
        if (fall.g != &anders.m) {
            EXPECT_EQ(f->GruenBildInterpolation(2133, &fall.reg, fall.raw, fall.g), PVI_FEHLER_GROESSE);
        }
    }
    EXPECT_EQ(f->Farbinterpolation(2018, nullptr, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_GROESSE);
    Ebene ohneDaten(20, 24);
    ohneDaten.m.data = nullptr;
    EXPECT_EQ(f->Farbinterpolation(2018, &ganz, &ohneDaten.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_GROESSE);
    EXPECT_TRUE(bild.Unberuehrt());
    EXPECT_TRUE(klein.px == std::vector<uint16_t>(klein.px.size(), kUnberuehrt));
}

// The G series on the whole frame, and on a region that the facade copies
// into a work plane of its own, where the phase is the one at the region's
// origin.
TEST(Farbinterpolation, GSeriesThroughTheFacade) {
    for (int id : {2202, 2203}) {
        auto f = NeueFacade();
        const Rgb farbe{1200, 700, 2500};
        Bild ganz(20, 24);
        ganz.Mosaic(1, [&](int, int) { return farbe; });
        CBereich_Offset reg = Bereich(0, 0, 19, 23, 1);
        ASSERT_EQ(f->Farbinterpolation(id, &reg, &ganz.raw.m, &ganz.r.m, &ganz.g.m, &ganz.b.m), PVI_OK) << id;
        Bild teil(20, 24, 9, 11);
        teil.Mosaic(1, [&](int, int) { return farbe; });
        CBereich_Offset innen = Bereich(3, 4, 11, 14, 1);
        ASSERT_EQ(f->Farbinterpolation(id, &innen, &teil.raw.m, &teil.r.m, &teil.g.m, &teil.b.m), PVI_OK) << id;
        for (const Bild* b : {&ganz, &teil})
            for (size_t i = 0; i < b->r.px.size(); ++i) {
                ASSERT_EQ(b->r.px[i], farbe.r) << id << " " << i;
                ASSERT_EQ(b->g.px[i], farbe.g) << id << " " << i;
                ASSERT_EQ(b->b.px[i], farbe.b) << id << " " << i;
            }
    }
}

TEST(Farbinterpolation, RefusedSizeLeavesTheFacadeUsable) {
    auto f = NeueFacade();
    Bild bild(40, 40);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 39, 39, 0);
    // The older class without its two work planes refuses the size.
    EXPECT_EQ(f->FarbinterpolationDirekt(1015, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m, nullptr,
                                         nullptr, nullptr),
              PVI_FEHLER_GROESSE);
    EXPECT_TRUE(bild.Unberuehrt());
    EXPECT_EQ(f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_FALSE(bild.Unberuehrt());
}

// With the sieve switch on, the demosaicing runs into the work planes and
// the sieve filter (4007, or 4008 with the second switch) writes the
// outputs: the same as the filter run on the plain demosaicing's result.
// 2018 and ids from 2105 on never take that path.
TEST(Farbinterpolation, SievePathRunsTheSieveFilterAfterTheDemosaicing) {
    for (int zweiter : {0, 1}) {
        SCOPED_TRACE(zweiter);
        auto f = NeueFacade();
        Bild bild(40, 40);
        bild.Textur(1);
        CBereich_Offset reg = Bereich(0, 0, 39, 39, 1);
        ASSERT_EQ(f->Farbinterpolation(2042, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        Bild erwartet(40, 40);
        if (zweiter) {
            RGBMoireFilter007 filter;
            ASSERT_EQ(filter.Korrektur(&reg, &bild.r.m, &bild.g.m, &bild.b.m, &erwartet.r.m, &erwartet.g.m,
                                       &erwartet.b.m),
                      0);
        } else {
            RGBMoireFilter006 filter;
            ASSERT_EQ(filter.Korrektur(&reg, &bild.r.m, &bild.g.m, &bild.b.m, &erwartet.r.m, &erwartet.g.m,
                                       &erwartet.b.m),
                      0);
        }
        int sieb[2] = {1, zweiter};
        f->SetParameter(1001, sieb, nullptr);
        ASSERT_EQ(f->Farbinterpolation(2042, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        EXPECT_EQ(bild.r.px, erwartet.r.px);
        EXPECT_EQ(bild.g.px, erwartet.g.px);
        EXPECT_EQ(bild.b.px, erwartet.b.px);
        const CTimeTable* t = f->schrittTabelle.get();
        ASSERT_GE(t->count, 2);
        EXPECT_EQ(t->ids[t->count - 2], 6);
        EXPECT_EQ(std::string(t->texts[t->count - 2]).rfind("Siebmoire : 40 40 ", 0), 0u);
        EXPECT_EQ(t->ids[t->count - 1], 7);
        EXPECT_EQ(std::string(t->texts[t->count - 1]).rfind("SendCounter : 1 1 ", 0), 0u);
        EXPECT_GT(f->GetZeitTabelle(zweiter ? 4008 : 4007)->count, 0);
        EXPECT_EQ(f->arbeit[0].data, nullptr) << "work planes released";

        EXPECT_EQ(f->Farbinterpolation(2016, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        for (int id : {2018, 2105}) {
            EXPECT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
            EXPECT_NE(std::string(t->texts[t->count - 1]).rfind("SendCounter", 0), 0u) << id;
        }
    }
}

TEST(Farbinterpolation, LineBufferIdsDiscardTheCurrentObjectAndRunWithSixtyPixelStrips) {
    auto f = NeueFacade();
    Bild bild(40, 40);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 39, 39, 0);
    ASSERT_EQ(f->Farbinterpolation(2042, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    ASSERT_NE(f->objekt0xx, nullptr);
    for (int id : {2019, 2020, 2021}) {
        EXPECT_EQ(f->GetMaxSendCount(id, &reg, &bild.raw.m), 0);
        EXPECT_EQ(f->GetMaxRand(id), 60);
        EXPECT_EQ(f->objekt0xx, nullptr);
        EXPECT_EQ(f->nummer0xx, -1);
        EXPECT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    }
    EXPECT_EQ(f->GetMaxRand(2016), 60);
    EXPECT_EQ(f->GetMaxSendCount(2016, &reg, &bild.raw.m), 0);
    ASSERT_EQ(f->Farbinterpolation(2042, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_EQ(f->nummer0xx, 41);
}

TEST(Farbinterpolation, DemosaicingBlockMarkIsClearedByEveryRun) {
    auto f = NeueFacade();
    EXPECT_TRUE(f->parameter.Satz(2000)->gesetzt);
    Bild bild(30, 30);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 29, 29, 0);
    f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m);
    EXPECT_FALSE(f->parameter.Satz(2000)->gesetzt);
    int ints[9];
    double d;
    f->GetParameter(2000, ints, &d);
    f->SetParameter(2000, ints, &d);
    EXPECT_TRUE(f->parameter.Satz(2000)->gesetzt);
    f->Farbinterpolation(2015, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m);
    EXPECT_FALSE(f->parameter.Satz(2000)->gesetzt);
}

template <class T>
void DirektWieObjekt(int id) {
    SCOPED_TRACE(id);
    auto f = NeueFacade();
    Bild a(50, 60, 30, 40), b(50, 60, 30, 40);
    a.Textur(3);
    b.Textur(3);
    CBereich_Offset reg = Bereich(9, 11, 38, 50, 3);
    ASSERT_EQ(f->FarbinterpolationDirekt(id, &reg, &a.raw.m, &a.r.m, &a.g.m, &a.b.m, nullptr, nullptr, nullptr),
              PVI_OK);
    T objekt;
    int ints[9] = {0, 0, 2000, 100, 2, 1, 100, 1, 0};
    double d = 0.8;
    objekt.SetParameter(ints, &d);
    ASSERT_EQ(objekt.Interpolate(&reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), 0);
    EXPECT_EQ(a.r.px, b.r.px);
    EXPECT_EQ(a.g.px, b.g.px);
    EXPECT_EQ(a.b.px, b.b.px);
}

TEST(Farbinterpolation, DirectRunIsOneRunOfTheObjectWithoutStrips) {
    DirektWieObjekt<BMFarbinterpolation017>(2018);
    DirektWieObjekt<BMFarbinterpolation043>(2044);
    DirektWieObjekt<BMFarbinterpolationD013>(2114);
    DirektWieObjekt<BMFarbinterpolationD032>(2133);
}

TEST(GruenBildInterpolation, UniformGreenStaysUniformAndTheIdOnlyChoosesTheBorderWidth) {
    auto f = NeueFacade();
    Bild bild(40, 44, 34, 38);
    bild.Mosaic(1, [](int, int) { return Rgb{2500, 1800, 900}; });
    CBereich_Offset reg = Bereich(3, 5, 36, 42, 1);
    ASSERT_EQ(f->GruenBildInterpolation(2133, &reg, &bild.raw.m, &bild.g.m), PVI_OK);
    EXPECT_TRUE(Flach(bild.g, 34, 38));

    Bild a(60, 60, 40, 40), b(60, 60, 40, 40);
    a.Textur(0);
    b.Textur(0);
    CBereich_Offset inner = Bereich(10, 10, 49, 49, 0);
    ASSERT_EQ(f->GruenBildInterpolation(2016, &inner, &a.raw.m, &a.g.m), PVI_OK);
    ASSERT_EQ(f->GruenBildInterpolation(3016, &inner, &b.raw.m, &b.g.m), PVI_OK);
    EXPECT_EQ(a.g.px, b.g.px);
    EXPECT_FALSE(f->farbinterpolationLaeuft);
    EXPECT_FALSE(f->gruenInterpolationLaeuft);
}

}  // namespace
