// Band-pass colour moire filters (000 to 013) and their diagnostic runs.
#include "filters/BPMoireFilter.h"

#include "Abbruch.h"
#include "core/GlaettungsFilter.h"
#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

// Inputs of the whole image, outputs of the region's size.
struct Bild {
    // rand is cut off on all four sides, and the region's corners are inclusive. Bild(52, 56, 3)
    // has a region from row 3 to 48 and column 3 to 52, so its outputs are 46 x 50. Callers must
    // keep 2 * rand below both sizes.
    Bild(int rows, int columns, int rand = 0)
        : r(rows, columns, 2000), g(rows, columns, 3000), b(rows, columns, 2500),
          rOut(rows - 2 * rand, columns - 2 * rand), gOut(rows - 2 * rand, columns - 2 * rand),
          bOut(rows - 2 * rand, columns - 2 * rand) {
        region.Init(rand, rand, columns - 1 - rand, rows - 1 - rand);
    }
    // The scene's own time table is attached before each run, so the labels of a run are found in
    // tabelle.
    int Lauf(BPMoireFilter000& f) {
        f.SetZeitTabelle(&tabelle);
        return f.Korrektur(&region, &r.m, &g.m, &b.m, &rOut.m, &gOut.m, &bOut.m);
    }
    template <class F, class Op>
    int Diagnose(F& f, Op op) {
        f.SetZeitTabelle(&tabelle);
        // The operation comes as a pointer to member, often one of the base class 001 applied to a
        // derived filter. Where that member is virtual, the override of the filter's real type
        // runs.
        return (f.*op)(&region, &r.m, &g.m, &b.m, &rOut.m, &gOut.m, &bOut.m);
    }
    // Turns output coordinates into input coordinates: with a border of 3, output (7, 7) is input
    // (10, 10).
    uint16_t In(const Ebene& e, int i, int j) const { return e.at(region.firstRow + i, region.firstColumn + j); }
    CBereich_Offset region;
    CTimeTable tabelle;
    Ebene r, g, b, rOut, gOut, bOut;
};

// 7002 gives filter 011; any other id gives 013, and the tests pass 7003 for it.
std::unique_ptr<BPMoireFilter011> Filter(int id) {
    if (id == 7002) return std::make_unique<BPMoireFilter011>();
    return std::make_unique<BPMoireFilter013>();
}

void Fuelle(Ebene& e, int limit, uint32_t seed) {
    const std::vector<uint16_t> v = Zufall(e.rows() * e.columns(), limit, seed);
    std::copy(v.begin(), v.end(), e.pixels.begin());
}

// Left half: a fine green grating (period 4 along the rows) under false
// colour stripes of period 12, the beat such a grating leaves. Right half:
// flat green and a coarse red edge.
void StreifenSzene(Bild& s) {
    // Green alternates between 4200 and 1800 every two columns. Every six columns red changes
    // between 2900 and 1100 while blue does the opposite, 1800 and 3200. In the right half red
    // jumps from 1000 to 5000 at three quarters of the width, which is column 96 of 128.
    const int w = s.g.columns();
    for (int i = 0; i < s.g.rows(); ++i)
        for (int j = 0; j < w; ++j) {
            const bool links = j < w / 2;
            const int gitter = (j / 2) % 2 ? -1 : 1;
            const int streifen = (j / 6) % 2 ? -1 : 1;
            s.g.at(i, j) = static_cast<uint16_t>(links ? 3000 + 1200 * gitter : 3000);
            s.r.at(i, j) = static_cast<uint16_t>(links ? 2000 + 900 * streifen : (j < 3 * w / 4 ? 1000 : 5000));
            s.b.at(i, j) = static_cast<uint16_t>(links ? 2500 - 700 * streifen : 2500);
        }
}

// Mean absolute deviation of a row segment from its mean.
double Schwankung(const Ebene& e, int row, int from, int to) {
    // The segment runs from `from` up to but not including `to` and must not be empty, since its
    // length is the divisor. A swing of 900 to both sides over whole periods gives 900.
    double m = 0;
    for (int j = from; j < to; ++j) m += e.at(row, j);
    m /= (to - from);
    double d = 0;
    for (int j = from; j < to; ++j) d += std::fabs(e.at(row, j) - m);
    return d / (to - from);
}

}  // namespace

TEST(BPMoireFilter, BlackStaysBlackAndGreenIsTheInputRegion) {
    for (int id : {7002, 7003}) {
        Bild s(52, 56, 3);
        Fuelle(s.r, 16000, 1);
        Fuelle(s.g, 16000, 2);
        Fuelle(s.b, 16000, 3);
        // A black pixel has a colour sum of 0, which cannot serve as a divisor for the shares.
        // With the border of 3 it shows up at output (7, 7).
        s.r.at(10, 10) = s.g.at(10, 10) = s.b.at(10, 10) = 0;
        auto f = Filter(id);
        ASSERT_EQ(s.Lauf(*f), 0) << id;
        EXPECT_EQ(s.rOut.at(7, 7), 0);
        EXPECT_EQ(s.gOut.at(7, 7), 0);
        EXPECT_EQ(s.bOut.at(7, 7), 0);
        for (int i = 0; i < s.gOut.rows(); ++i)
            for (int j = 0; j < s.gOut.columns(); ++j) ASSERT_EQ(s.gOut.at(i, j), s.In(s.g, i, j));
        EXPECT_EQ(f->redShare.data, nullptr) << "share planes freed after the run";
    }
}

TEST(BPMoireFilter, WithoutMarksRedAndBlueKeepTheirSharesUpToRounding) {
    for (int id : {7002, 7003}) {
        Bild s(52, 52, 2);
        Fuelle(s.r, 16000, 11);
        Fuelle(s.b, 16000, 12);
        s.g.fill(5000);  // no green structure: no moire marks
        auto f = Filter(id);
        ASSERT_EQ(s.Lauf(*f), 0);
        for (int i = 0; i < s.rOut.rows(); ++i)
            for (int j = 0; j < s.rOut.columns(); ++j) {
                const int S = s.In(s.r, i, j) + 5000 + s.In(s.b, i, j);
                // One step of a share is worth S / 16383 grey values after the rebuild, hence a
                // tolerance that grows with the sum. For S = 37000 it is 2 + 1 = 3.
                const int rundung = S / 16383 + 1;  // share and rebuild both truncate
                ASSERT_NEAR(s.rOut.at(i, j), s.In(s.r, i, j), rundung) << i << "," << j;
                ASSERT_NEAR(s.bOut.at(i, j), s.In(s.b, i, j), rundung);
            }
    }
}

TEST(BPMoireFilter, ReductionOnlyWhereMarkedAndTheFineBandLeads) {
    // Share c, fine f, coarse k, bands d1 and d2, mark m (TM 50, TK 400).
    struct Fall {
        // The rule the cases trace: if m > TM, d1 > d2 and d2 < TK, the result is c - (f - k),
        // held to 0..65535; otherwise c stays. The first case gives 1000 - (900 - 700) = 800, the
        // fifth 100 - 600, which becomes 0, and the last 60000 + 8900, which becomes 65535.
        uint16_t c, f, k, d1, d2, m, erwartet;
    } faelle[] = {
        {1000, 900, 700, 200, 100, 51, 800},   // taken out
        {1000, 900, 700, 200, 100, 50, 1000},  // mark not above TM
        {1000, 900, 700, 100, 100, 51, 1000},  // coarse band as strong
        {1000, 900, 700, 500, 400, 51, 1000},  // coarse band reaches TK
        {100, 900, 300, 200, 100, 51, 0},      // would be negative
        {60000, 100, 9000, 200, 100, 51, 65535},
    };
    BPMoireFilter011 f;
    for (const Fall& c : faelle) {
        // Planes of a single pixel isolate the decision for one set of values. The output starts
        // at 7, which none of the cases expects, so a missing write would show.
        Ebene ce(1, 1, c.c), fe(1, 1, c.f), ke(1, 1, c.k), d1(1, 1, c.d1), d2(1, 1, c.d2), m(1, 1, c.m), out(1, 1, 7);
        EXPECT_EQ(f.BandPassReduktion(&ce.m, &fe.m, &ke.m, &d1.m, &d2.m, &m.m, &out.m), 1);
        EXPECT_EQ(out.at(0, 0), c.erwartet) << c.c << " " << c.f << " " << c.k << " " << c.d1 << " " << c.d2;
    }
    Ebene a(2, 2), kurz(2, 3, 9);
    // The output is 2 x 3 against inputs of 2 x 2. The call answers -2 and the 9s prove that
    // nothing was written first.
    EXPECT_EQ(f.BandPassReduktion(&a.m, &a.m, &a.m, &a.m, &a.m, &a.m, &kurz.m), -2);
    EXPECT_EQ(kurz.values(), std::vector<uint16_t>(6, 9));
}

TEST(BPMoireFilter, RebuiltValuesNeverExceedTheMaximumAndSumsDoNotWrap) {
    struct Fall {
        int maxGrey;
        uint16_t wert;
        int erwartet;
    } faelle[] = {
        {1000, 4000, 1000},    // rebuilt 3996 is held at the maximum
        {65535, 60000, 60000}, // the sum 180000 is kept whole
        {30000, 25000, 25000},
    };
    // Shares are scaled to the maximum. For 4000 of a sum of 12000 with maximum 1000 the share is
    // 333, and 333 * 12000 / 1000 gives 3996, which is then held at 1000. With 65535 the share of
    // 60000 in 180000 is 21845 and rebuilds exactly; a sum kept in 16 bits would have wrapped.
    for (const Fall& c : faelle) {
        Bild s(12, 12);
        s.r.fill(c.wert);
        s.g.fill(c.wert);
        s.b.fill(c.wert);
        BPMoireFilter000 f;
        int pvia[2] = {c.maxGrey, 0};
        f.SetParameterPVIA(pvia, nullptr);
        ASSERT_EQ(s.Lauf(f), 0);
        EXPECT_EQ(s.rOut.at(5, 5), c.erwartet) << c.maxGrey;
        EXPECT_EQ(s.bOut.at(5, 5), c.erwartet);
        // Green is copied, not rebuilt, so in the first case it stays at 4000 although the maximum
        // is 1000.
        EXPECT_EQ(s.gOut.at(5, 5), c.wert);
    }
}

TEST(BPMoireFilter, FineFalseColourGoesWhileACoarseEdgeStays) {
    for (int id : {7002, 7003}) {
        Bild s(64, 128);
        StreifenSzene(s);
        auto f = Filter(id);
        ASSERT_EQ(s.Lauf(*f), 0);
        for (int row : {24, 32, 40}) {
            // Away from the borders the red and blue stripes over the
            // grating lose most of their swing.
            const double rot = Schwankung(s.rOut, row, 22, 42), blau = Schwankung(s.bOut, row, 22, 42);
            // Columns 22 to 41 lie inside the grating, more than one box length of 20 from the
            // left border. In this window the red input deviates by 864 on average, so the output
            // must stay below about 346.
            EXPECT_LT(rot, 0.4 * Schwankung(s.r, row, 22, 42)) << id << " row " << row;
            EXPECT_LT(blau, 0.4 * Schwankung(s.b, row, 22, 42));
            // The coarse edge on flat green keeps its values up to rounding.
            for (int j = 70; j < 128; ++j) EXPECT_NEAR(s.rOut.at(row, j), s.r.at(row, j), 2) << j;
        }
    }
}

TEST(BPMoireFilter, FastAndObjectMeansAgree) {
    Bild a(64, 96), b(64, 96);
    StreifenSzene(a);
    StreifenSzene(b);
    BPMoireFilter011 f11;
    BPMoireFilter013 f13;
    ASSERT_EQ(a.Lauf(f11), 0);
    ASSERT_EQ(b.Lauf(f13), 0);
    // The two box means differ only in rounding and at the border, where
    // the object mirrors and the fast mean keeps the samples.
    int abweichend = 0;
    for (int i = 24; i < 40; ++i)
        for (int j = 24; j < 72; ++j) {
            EXPECT_NEAR(a.rOut.at(i, j), b.rOut.at(i, j), 8) << i << "," << j;
            EXPECT_NEAR(a.bOut.at(i, j), b.bOut.at(i, j), 8);
            abweichend += a.rOut.at(i, j) != b.rOut.at(i, j);
        }
    // The window has 16 x 48 = 768 pixels and reaches across the end of the grating at column 48.
    // Fewer than 192 of its red values may differ at all, and none by more than 8.
    EXPECT_LT(abweichend, 16 * 48 / 4);
    EXPECT_EQ(a.gOut.values(), b.gOut.values());
}

TEST(BPMoireFilter, Run7003LabelsItsStepsInOrderAndCountsOneBelowItsMaximum) {
    Bild s(48, 48);
    StreifenSzene(s);
    BPMoireFilter013 f;
    AblaufUeberwachung mon;
    f.SetAblaufUeberwachung(&mon);
    // The total has to be asked for before the run, from the region and an input plane; the run
    // itself then advances mon.count.
    mon.maxCount = f.GetMaxSendCount(&s.region, &s.r.m);
    EXPECT_EQ(mon.maxCount, 25);
    ASSERT_EQ(s.Lauf(f), 0);
    EXPECT_EQ(mon.count, 24);
    // These 27 labels stand against 24 counted steps, so a label and a count step are not the same
    // thing. Red goes through its four boxes before blue, and each colour takes two differences
    // before its reduction. Moving a step in the filter changes this list.
    const std::vector<std::string> erwartet = {
        "Start BP",           "FarbtonErzeugung",   "Speicherallokierungen", "Gauss Len = 1 ",
        "Kasten Len = 1 ",    "Kasten Len = 2 ",    "Differenz Betrag = ",   "Differenz Betrag ",
        "Kasten Len = 1 ",    "Kasten Len = 1 ",    "MoireMarkierung ",      "Rot Kasten Len = 1 ",
        "Rot Kasten Len = 1 ", "Rot Kasten Len = 11 ", "Rot Kasten Len = 20 ", "Blau Kasten Len = 1 ",
        "Blau Kasten Len = 1 ", "Blau Kasten Len = 11 ", "Blau Kasten Len = 20 ", "Differenz Betrag ",
        "Differenz Betrag ",  "BandPassReduktion ", "Differenz Betrag ",     "Differenz Betrag ",
        "BandPassReduktion ", "BandpassFilter",     "FarbErzeugung",
    };
    ASSERT_EQ(s.tabelle.count, static_cast<int>(erwartet.size()));
    // The first label comes before the set-up, which reads the output size.
    EXPECT_STREQ(s.tabelle.texts[0], "Start BP : 0 0 0 0 ");
    for (size_t i = 0; i < erwartet.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(s.tabelle.texts[i], erwartet[i] + " : 48 48 0 0 ") << i;
        }
        // The ids number the entries from 0 in the order they were made.
        EXPECT_EQ(s.tabelle.ids[i], static_cast<int>(i));
    }
    EXPECT_EQ(f.Lmid, 11);
}

TEST(BPMoireFilter, BadLengthsAndSizesAreRefusedBeforeAnythingIsWritten) {
    struct Fall {
        // The region is 42 x 38. With L1 = 1, an L2 of 17 still fits and 18 is refused. The pair
        // 10 and 12 is refused although 12 alone is below 17, so L1 counts towards the limit too.
        int L1, L2, erwartet;
    } faelle[] = {
        {0, 20, BPMOIRE_FEHLER_LAENGE},  {-3, 20, BPMOIRE_FEHLER_LAENGE}, {1, 0, BPMOIRE_FEHLER_LAENGE},
        {1, -5, BPMOIRE_FEHLER_LAENGE},  {1, 19, BPMOIRE_FEHLER_LAENGE},  {10, 12, BPMOIRE_FEHLER_LAENGE},
        {2000, 20, BPMOIRE_FEHLER_LAENGE}, {1, 18, BPMOIRE_FEHLER_LAENGE}, {1, 17, 0},
    };
    for (int id : {7002, 7003}) {
        for (const Fall& c : faelle) {
            Bild s(44, 40, 1);  // region 42 x 38
            s.rOut.fill(7);
            s.gOut.fill(7);
            s.bOut.fill(7);
            auto f = Filter(id);
            int block[4] = {c.L1, c.L2, 50, 400};
            f->SetParameter(block, nullptr);
            ASSERT_EQ(s.Lauf(*f), c.erwartet) << id << " " << c.L1 << " " << c.L2;
            // The accepted lengths run the filter and fill the outputs, so the check for untouched
            // 7s applies to the refused cases only.
            if (c.erwartet == 0) continue;
            EXPECT_EQ(s.rOut.values(), std::vector<uint16_t>(42 * 38, 7));
            EXPECT_EQ(s.gOut.values(), std::vector<uint16_t>(42 * 38, 7));
            EXPECT_EQ(s.bOut.values(), std::vector<uint16_t>(42 * 38, 7));
        }
        // Outputs of another size than the region, inputs that do not hold it.
        Bild s(30, 30, 2);
        // The region covers rows and columns 2 to 27, so the outputs must be 26 x 26. gross has
        // the size of the inputs instead, and kurz ends at row 19, before the region does. The
        // default L2 of 20 is too long for such a region, yet the size error is the one reported.
        Ebene gross(30, 30, 7), kurz(20, 30, 7);
        auto f = Filter(id);
        f->SetZeitTabelle(&s.tabelle);
        EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, &s.g.m, &s.b.m, &gross.m, &s.gOut.m, &s.bOut.m),
                  BPMOIRE_FEHLER_GROESSE);
        EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, &kurz.m, &s.b.m, &s.rOut.m, &s.gOut.m, &s.bOut.m),
                  BPMOIRE_FEHLER_GROESSE);
        EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, &s.g.m, nullptr, &s.rOut.m, &s.gOut.m, &s.bOut.m),
                  BPMOIRE_FEHLER_GROESSE);
        Ebene breit(30, 40, 7);  // holds the region, but the inputs are read with one stride
        EXPECT_EQ(f->Korrektur(&s.region, &s.r.m, &breit.m, &s.b.m, &s.rOut.m, &s.gOut.m, &s.bOut.m),
                  BPMOIRE_FEHLER_GROESSE);
        EXPECT_EQ(gross.values(), std::vector<uint16_t>(900, 7));
        EXPECT_EQ(s.gOut.values(), std::vector<uint16_t>(26 * 26, 0));
    }
}

TEST(BPMoireFilter, MonitorAbortLeavesAsItsIntAndReleasesThePlanes) {
    Bild s(48, 48);
    StreifenSzene(s);
    BPMoireFilter011 f;
    AblaufUeberwachung mon(5);
    // The monitor was built with code 5 and now stops at its first count step. That code leaves
    // the filter as a thrown int; it is not the return value of Korrektur.
    BeimErstenSchrittAbbrechen(mon);
    mon.maxCount = 25;
    f.SetAblaufUeberwachung(&mon);
    try {
        s.Lauf(f);
        FAIL() << "no abort";
    } catch (int code) {
        EXPECT_EQ(code, 5);
    }
    // Both checks come after the handler: the share plane and the sums must be gone although the
    // run never reached its normal end.
    EXPECT_EQ(f.redShare.data, nullptr);
    EXPECT_TRUE(f.sums.empty());
}

TEST(BPMoireFilter, ParametersOfTheBlocks) {
    BPMoireFilter011 a;
    BPMoireFilter013 b;
    int block[4] = {0, 0, 0, 0};
    a.GetParameter(block, nullptr);
    // The order in the block is L1, L2, TM, TK, and both filters start with the same four values.
    EXPECT_EQ(std::vector<int>(block, block + 4), (std::vector<int>{1, 20, 50, 400}));
    b.GetParameter(block, nullptr);
    EXPECT_EQ(std::vector<int>(block, block + 4), (std::vector<int>{1, 20, 50, 400}));
    int pvia[1] = {0};
    a.GetParameterPVIA(pvia, nullptr);
    EXPECT_EQ(pvia[0], 0x3fff);
    BPMoireFilter009 n9;
    EXPECT_EQ(n9.Lmid, 10);
    BPMoireFilter000 n0;
    CBereich_Offset r;
    r.Init(0, 0, 99, 59);
    // The inclusive corners give 100 x 60 = 6000 pixels. The integer division yields 2, so 3 steps
    // are announced. The matrix may be null here.
    EXPECT_EQ(n0.GetMaxSendCount(&r, nullptr), 6000 / 2967 + 1);
}

// ---- Diagnostic runs ----

TEST(BPMoireFilterDiagnose, BandpassShowsTheThreeBandMagnitudesInEveryMode) {
    Bild s(48, 48);
    StreifenSzene(s);
    // The band magnitudes as defined: |Box(L1) - Box(L2)| of Gauss(L1).
    auto band = [](const Ebene& e) {
        Ebene t(48, 48), f(48, 48), k(48, 48);
        SchnelleGaussMittelung(1, const_cast<CI2Matrix*>(&e.m), &t.m);
        SchnelleKastenMittelung(1, &t.m, &f.m);
        SchnelleKastenMittelung(20, &t.m, &k.m);
        std::vector<uint16_t> v;
        // The coarse mean is raised to at least 1 before the difference is taken, and the
        // reference has to do the same to match exactly. With a fine value of 0 and a coarse mean
        // of 0 the band is 1, not 0.
        for (int i = 0; i < 2304; ++i) v.push_back(static_cast<uint16_t>(std::abs(f.pixels[i] - std::max<int>(k.pixels[i], 1))));
        return v;
    };
    const std::vector<uint16_t> gruen = band(s.g);
    BPMoireFilter009 f;
    // 009 shows the same green band for every mode, including 9 and -1, which lie outside the
    // range 0 to 5.
    for (int mode : {0, 1, 2, 3, 4, 5, 9, -1}) {
        f.mode = mode;
        ASSERT_EQ(s.Diagnose(f, &BPMoireFilter001::Bandpass), 0);
        EXPECT_EQ(s.gOut.values(), gruen) << mode;
        EXPECT_NE(s.rOut.values(), std::vector<uint16_t>(2304, 0)) << "the red share's band";
    }
    // Eight runs have used this table and it still holds only four entries, so each run starts it
    // afresh.
    ASSERT_EQ(s.tabelle.count, 4);
    EXPECT_STREQ(s.tabelle.texts[2], "BandpassFilter : 48 48 0 0 ");
}

TEST(BPMoireFilterDiagnose, ThresholdsAboveEveryDeviationShowNoMoireMarks) {
    Bild s(48, 48);
    StreifenSzene(s);
    BPMoireFilter009 f;
    // TM filters the moire marks shown in blue, TK the edge marks shown in red. With 60000 no
    // deviation is large enough for a moire mark, while a TK of 0 lets edge marks through.
    int block[4] = {1, 20, 60000, 0};  // TM above every deviation, TK 0
    f.SetParameter(block, nullptr);
    ASSERT_EQ(s.Diagnose(f, &BPMoireFilter009::FilterSchwellen), 0);
    EXPECT_EQ(s.bOut.values(), std::vector<uint16_t>(2304, 0));
    EXPECT_EQ(s.gOut.values(), std::vector<uint16_t>(2304, 0));
    EXPECT_NE(s.rOut.values(), std::vector<uint16_t>(2304, 0)) << "edge marks with TK 0";

    // Only TM is lowered; TK stays 0. The stripes of red and blue swing in opposite directions, so
    // moire marks now appear.
    block[2] = 10;
    f.SetParameter(block, nullptr);
    ASSERT_EQ(s.Diagnose(f, &BPMoireFilter009::FilterSchwellen), 0);
    EXPECT_NE(s.bOut.values(), std::vector<uint16_t>(2304, 0)) << "red and blue leave their means oppositely";

    ASSERT_EQ(s.Diagnose(f, &BPMoireFilter009::FilterSchwellenGruen), 0);
    EXPECT_NE(s.bOut.values(), std::vector<uint16_t>(2304, 0)) << "|G - g1| on the grating";
    // Green is flat from column 24 on. Column 36 is 12 columns further in, away from the influence
    // of the grating.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(s.bOut.at(i, 36), 0) << "flat green is not marked";
}

TEST(BPMoireFilterDiagnose, FactorOf001) {
    // Flat green: no green band, so the factor is 1000 everywhere.
    Bild s(48, 48);
    StreifenSzene(s);
    // This removes the grating but leaves the red and blue stripes, so green alone decides the
    // factor.
    s.g.fill(3000);
    BPMoireFilter001 f;
    ASSERT_EQ(s.Diagnose(f, &BPMoireFilter001::KorrekturFaktor), 0);
    EXPECT_EQ(s.rOut.values(), std::vector<uint16_t>(2304, 1000));
    EXPECT_EQ(s.gOut.values(), s.g.values());
    // A green band at least as strong as flat shares: factor 1.
    Bild t(48, 48);
    StreifenSzene(t);
    t.r.pixels = t.g.pixels;  // red and blue in proportion to green: flat shares
    t.b.pixels = t.g.pixels;
    // Assigning a vector may give it a new buffer. The matrix headers hold raw pointers and are
    // therefore set again before the run reads them.
    t.r.m.data = t.r.pixels.data();
    t.b.m.data = t.b.pixels.data();
    ASSERT_EQ(t.Diagnose(f, &BPMoireFilter001::KorrekturFaktor), 0);
    int eins = 0;
    for (uint16_t v : t.rOut.values()) {
        ASSERT_TRUE(v == 1 || v == 1000) << v;
        eins += v == 1;
    }
    // The grating covers 24 x 48 = 1152 of the 2304 pixels. More than 400 of them must carry the
    // factor 1; the count leaves room for places where the green band is weak.
    EXPECT_GT(eins, 400) << "the grating's band outweighs the flat shares";
}

TEST(BPMoireFilterDiagnose, FactorRunsOf009And010ShowZonesAndBands) {
    Bild s(48, 48);
    StreifenSzene(s);
    BPMoireFilter009 f9;
    // TM 10 lets the stripes be marked, while 60000 for TK is beyond the edges of this scene. The
    // two zones can thus be told apart: red must be 0 everywhere, blue may be 0 or 1000.
    int block[4] = {1, 20, 10, 60000};  // moire marks on the stripes, no edge marks
    f9.SetParameter(block, nullptr);
    ASSERT_EQ(s.Diagnose(f9, &BPMoireFilter001::KorrekturFaktor), 0);
    EXPECT_EQ(s.rOut.values(), std::vector<uint16_t>(2304, 0)) << "edge zone";
    int zone = 0;
    for (uint16_t v : s.bOut.values()) {
        ASSERT_TRUE(v == 0 || v == 1000) << v;
        zone += v == 1000;
    }
    EXPECT_GT(zone, 0) << "moire zone";

    // 010 shows |r2 - rm| in red and its box mean of length 1 in blue.
    BPMoireFilter010 f10;
    ASSERT_EQ(s.Diagnose(f10, &BPMoireFilter001::KorrekturFaktor), 0);
    Ebene mittel(48, 48);
    // The blue plane is checked against the red plane of the same run, averaged again here, so the
    // test needs no stored numbers.
    ASSERT_EQ(SchnelleKastenMittelung(1, &s.rOut.m, &mittel.m), 0);
    EXPECT_EQ(s.bOut.values(), mittel.values());
    EXPECT_NE(s.gOut.values(), std::vector<uint16_t>(2304, 0)) << "|rm - r1| of the stripes";
}

TEST(BPMoireFilterDiagnose, ModesOf011ShowMarksAndBands) {
    Bild s(48, 48);
    StreifenSzene(s);
    BPMoireFilter011 f;
    std::vector<std::vector<uint16_t>> gruen;
    for (int mode : {0, 1, 2, 3, 4, 5}) {
        f.mode = mode;
        ASSERT_EQ(s.Diagnose(f, &BPMoireFilter001::Bandpass), 0);
        // A mark is written as 51, one above the default TM of 50, so that it just passes the test
        // m > TM in BandPassReduktion.
        for (uint16_t v : s.gOut.values()) ASSERT_TRUE(v == 0 || v == 51) << "marks only, mode " << mode;
        gruen.push_back(s.gOut.values());
    }
    // The mode changes what the other planes show, but the green marks must equal those of mode 0.
    for (const auto& g : gruen) EXPECT_EQ(g, gruen[0]);
    EXPECT_NE(gruen[0], std::vector<uint16_t>(2304, 0));
    f.mode = 1;
    ASSERT_EQ(s.Diagnose(f, &BPMoireFilter001::Bandpass), 0);
    EXPECT_NE(s.rOut.values(), std::vector<uint16_t>(2304, 0)) << "d1 of red";
    ASSERT_EQ(s.Diagnose(f, &BPMoireFilter001::KorrekturFaktor), 0);
    for (uint16_t v : s.gOut.values()) ASSERT_TRUE(v == 0 || v == 51);
}

TEST(BPMoireFilter, GoldenOutputOfTheFamily) {
    Bild s(52, 56, 2);
    StreifenSzene(s);
    // The noise replaces the red stripes and the red edge; green and blue keep the pattern of the
    // scene. The seed is fixed, so every run sees the same input.
    Fuelle(s.r, 200, 5);  // noise over the scene's colour
    for (size_t i = 0; i < s.r.pixels.size(); ++i) s.r.pixels[i] = static_cast<uint16_t>(s.r.pixels[i] + 1500);
    std::vector<std::unique_ptr<BPMoireFilter001>> familie;
    familie.push_back(std::make_unique<BPMoireFilter001>());
    familie.push_back(std::make_unique<BPMoireFilter009>());
    familie.push_back(std::make_unique<BPMoireFilter010>());
    familie.push_back(std::make_unique<BPMoireFilter011>());
    familie.push_back(std::make_unique<BPMoireFilter013>());
    // One hash per filter, in the order in which familie is filled. A filter added or moved there
    // needs its entry at the same index here.
    const uint64_t erwartet[] = {0x16d60e45b418ad60ull, 0x314553fe273be912ull, 0xeff6e37cf06b60a0ull,
                                 0x37c2391afb7b9e25ull, 0xc64467bad798a641ull};
    for (size_t i = 0; i < familie.size(); ++i) {
        int block[4] = {1, 20, 20, 400};
        familie[i]->SetParameter(block, nullptr);
        // All filters share one scene. The inputs stay as they are and each run overwrites the
        // outputs, so the hash must be taken before the next filter runs.
        ASSERT_EQ(s.Lauf(*familie[i]), 0);
        pixtest::Fnv64 h;
        // Red goes in before blue, and the order affects the hash. Green is not included, so this
        // test would not notice a change there.
        h.Ebene(s.rOut.values());
        h.Ebene(s.bOut.values());
        EXPECT_EQ(h.h, erwartet[i]) << i << " 0x" << std::hex << h.h;
    }
}
