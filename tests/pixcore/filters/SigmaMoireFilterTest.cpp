// Sigma moire filters 000, 003 (8004) and 004 (8005).
#include "filters/SigmaMoireFilter.h"

#include "Abbruch.h"
#include "base/Alloc.h"
#include "pixcore/Ablauf.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

struct Bild : SechsEbenen {
    using SechsEbenen::SechsEbenen;
    int Lauf(SigmaMoireFilter000& f) { return f.Korrektur(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m); }
    V Aus() const {
        V v = rOut.values();
        for (const Ebene* e : {&gOut, &bOut}) v.insert(v.end(), e->pixels.begin(), e->pixels.end());
        return v;
    }
};

std::unique_ptr<SigmaMoireFilter000> Filter(int variant, int L = 2, int swl = 20) {
    std::unique_ptr<SigmaMoireFilter000> f;
    if (variant == 0) f = std::make_unique<SigmaMoireFilter000>();
    if (variant == 3) f = std::make_unique<SigmaMoireFilter003>();
    if (variant == 4) f = std::make_unique<SigmaMoireFilter004>();
    int ints[2] = {L, swl};
    f->SetParameter(ints, nullptr);
    return f;
}

// A regular texture in all three planes (a 4-pixel grating whose phase
// differs per plane, which is what paints false colour), noise elsewhere.
Bild Textur(int rows, int columns) {
    Bild b(rows, columns);
    const V n = Zufall(rows * columns * 3, 300, 7u);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const int k = i * columns + j;
            const int g = (j % 4) < 2 ? 3000 : 1000;
            b.gIn.at(i, j) = static_cast<uint16_t>(g + n[3 * k] / 10);
            b.rIn.at(i, j) = static_cast<uint16_t>(((j + 1) % 4) < 2 ? 2600 : 900);
            b.bIn.at(i, j) = static_cast<uint16_t>(((j + 3) % 4) < 2 ? 2400 : 800);
        }
    return b;
}

// FNV-1a over the three outputs.
uint64_t Hash(const V& v) {
    uint64_t h = 1469598103934665603ull;
    for (uint16_t x : v) {
        h = (h ^ (x & 0xff)) * 1099511628211ull;
        h = (h ^ (x >> 8)) * 1099511628211ull;
    }
    return h;
}

TEST(SigmaMoire, ParametersBelowOneGiveThreeByThreeWindows) {
    for (int wert : {0, -3}) {
        SigmaMoireFilter003 f;
        int ints[2] = {wert, wert};
        f.SetParameter(ints, nullptr);
        int back[2] = {7, 7};
        f.GetParameter(back, nullptr);
        EXPECT_EQ(back[0], 1);
        EXPECT_EQ(back[1], 1);
        // A 3 x 3 window is the largest a 5 x 5 image takes.
        Bild b(5, 5, 100, 200, 300);
        ASSERT_EQ(b.Lauf(f), 0) << wert;
        EXPECT_EQ(std::string(f.timeTable->texts[1]), "Klassifizierung Kasten0 Len = 1  : 5 5 0 0 ");
    }
}

TEST(SigmaMoire, BelowTheThresholdSmoothsAndAtItKeeps) {
    // The smoothing step on its own: box mean of 3 x 3 where the class value
    // is below 20.
    SigmaMoireFilter000 f;
    int ints[2] = {1, 20};
    f.SetParameter(ints, nullptr);
    f.rows = f.columns = 6;
    Ebene plane(6, 6, 90), work(6, 6), klasse(6, 6, 500);
    plane.at(2, 2) = 900;  // box mean 190 around it
    plane.at(3, 3) = 900;  // box mean 190 as well
    klasse.at(2, 2) = 19;
    klasse.at(3, 3) = 20;
    f.Korrektur(&plane.m, &work.m, &klasse.m);
    EXPECT_EQ(plane.at(2, 2), (7 * 90 + 2 * 900) / 9);
    EXPECT_EQ(plane.at(3, 3), 900);
    EXPECT_EQ(plane.at(0, 0), 90);
}

TEST(SigmaMoire, BlackStaysBlackAndGreenIsNeverChanged) {
    for (int variant : {0, 3, 4}) {
        Bild b(12, 13, 1000, 1500, 800);
        b.rIn.at(6, 6) = b.gIn.at(6, 6) = b.bIn.at(6, 6) = 0;
        b.rIn.at(3, 4) = 4000;
        // Every pixel smoothed.
        ASSERT_EQ(b.Lauf(*Filter(variant, 1, 16383)), 0);
        EXPECT_EQ(b.rOut.at(6, 6), 0) << variant;
        EXPECT_EQ(b.bOut.at(6, 6), 0);
        EXPECT_EQ(b.gOut.values(), b.gIn.values());
        EXPECT_NE(b.rOut.at(3, 4), 4000);  // the red spot was smoothed
    }
}

TEST(SigmaMoire, MonitorDoesNotChangeTheImageAndCountsEveryStep) {
    for (int variant : {0, 3, 4}) {
        Bild mit = Textur(20, 22), ohne = Textur(20, 22);
        auto f = Filter(variant);
        auto g = Filter(variant);
        AblaufUeberwachung mon(5);
        mon.maxCount = 1000;
        f->SetAblaufUeberwachung(&mon);
        ASSERT_EQ(mit.Lauf(*f), 0);
        ASSERT_EQ(ohne.Lauf(*g), 0);
        EXPECT_EQ(mit.Aus(), ohne.Aus()) << variant;
        const int steps = f->GetMaxSendCount(nullptr, nullptr);
        EXPECT_EQ(steps, variant == 0 ? 26 : 23);
        EXPECT_EQ(mon.count, steps);
        // "Start Sigma" and one entry per step.
        const CTimeTable& t = *f->timeTable;
        ASSERT_EQ(t.count, steps + 1);
        EXPECT_EQ(std::string(t.texts[0]), "Start Sigma : 0 0 0 0 ");
        EXPECT_EQ(t.ids[steps], steps);
        EXPECT_EQ(std::string(t.texts[steps]), "Farb_Ton1Invers  GwMax = 32767  : 20 22 0 0 ");
    }
    auto f = Filter(4);
    Bild b = Textur(20, 22);
    ASSERT_EQ(b.Lauf(*f), 0);
    EXPECT_EQ(std::string(f->timeTable->texts[4]),
              "Klassifizierung ParallelerGradientenBetragRelativ1 Len = 4  : 20 22 0 0 ");
}

TEST(SigmaMoire, GoldenOutputs) {
    struct Fall {
        int variant;
        int swl;  // leaves part of the image as it was
        uint64_t hash;
    };
    for (const Fall& c : {Fall{0, 30, 0x6cab5016e233fc43ull}, Fall{3, 5, 0xb321e527a1dc8674ull}, Fall{4, 30, 0xbaaca5c272dbd58full}}) {
        Bild b = Textur(24, 26);
        ASSERT_EQ(b.Lauf(*Filter(c.variant, 2, c.swl)), 0);
        EXPECT_EQ(Hash(b.Aus()), c.hash) << c.variant << std::hex << " 0x" << Hash(b.Aus());
        // The summed class values: some below the threshold, some not.
        Ebene summe(24, 26);
        ASSERT_EQ(Filter(c.variant, 2, c.swl)->Homogenitaet(&b.rIn.m, &b.gIn.m, &b.bIn.m, &summe.m), 0);
        const auto glatt = std::count_if(summe.pixels.begin(), summe.pixels.end(),
                                         [&](uint16_t v) { return v < c.swl; });
        EXPECT_GT(glatt, 0) << c.variant;
        EXPECT_LT(glatt, static_cast<std::ptrdiff_t>(summe.pixels.size())) << c.variant;
    }
}

TEST(SigmaMoire, FalseColourOnATextureIsSmoothedAndGreenKept) {
    Bild b = Textur(30, 32);
    ASSERT_EQ(b.Lauf(*Filter(4, 2, 20)), 0);
    // Red share of R + G + B along the middle row: it swings with the false
    // colour before, much less after.
    auto schwankung = [](const Ebene& r, const Ebene& g, const Ebene& bl) {
        double lo = 1e9, hi = -1e9;
        for (int j = 8; j < 24; ++j) {
            const double s = r.at(15, j) + g.at(15, j) + bl.at(15, j);
            const double a = r.at(15, j) / s;
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
        return hi - lo;
    };
    const double vorher = schwankung(b.rIn, b.gIn, b.bIn);
    const double nachher = schwankung(b.rOut, b.gOut, b.bOut);
    EXPECT_LT(nachher, vorher / 4) << vorher << " " << nachher;
    EXPECT_EQ(b.gOut.values(), b.gIn.values());
}

TEST(SigmaMoire, RebuiltValuesStayWithinTheMaximumGrey) {
    // Red shares are carried from red pixels onto bright cyan ones, whose
    // rebuilt red then passes every input value; with a maximum grey value
    // of 1000 the rebuild is held there and is otherwise the same.
    auto bild = [] {
        Bild b(16, 16);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const bool rot = (i + j) % 2;
                b.rIn.at(i, j) = rot ? 1000 : 10;
                b.gIn.at(i, j) = rot ? 10 : 1000;
                b.bIn.at(i, j) = rot ? 10 : 1000;
            }
        return b;
    };
    Bild frei = bild(), begrenzt = bild();
    auto f = Filter(0, 1, 16383), g = Filter(0, 1, 16383);
    g->maxGrey = 1000;
    ASSERT_EQ(frei.Lauf(*f), 0);
    ASSERT_EQ(begrenzt.Lauf(*g), 0);
    const V a = frei.rOut.values(), c = begrenzt.rOut.values();
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000);
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(c[k], std::min<uint16_t>(a[k], 1000)) << k;
}

TEST(SigmaMoire, RefusalsAndFailures) {
    SigmaMoireFilter003 f;
    // A plane of another size: nothing written.
    Bild b(20, 20, 100, 100, 100);
    Ebene klein(20, 19, 7);
    EXPECT_EQ(f.Korrektur(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &klein.m), 8);
    EXPECT_EQ(f.Korrektur(&b.rIn.m, &b.gIn.m, nullptr, &b.rOut.m, &b.gOut.m, &b.bOut.m), 8);
    EXPECT_EQ(klein.values(), V(20 * 19, 7));
    EXPECT_EQ(b.rOut.values(), V(400, 0));
    // L = 10 needs 23 pixels each way: the box filter's 7, outputs untouched.
    EXPECT_EQ(b.Lauf(f), 7);
    EXPECT_EQ(b.rOut.values(), V(400, 0));
    EXPECT_EQ(f.work.data, nullptr);
    // Abort at the first count step, and no memory for a work plane.
    AblaufUeberwachung mon(5);
    BeimErstenSchrittAbbrechen(mon);
    auto g = Filter(4);
    g->SetAblaufUeberwachung(&mon);
    EXPECT_EQ(b.Lauf(*g), 5);
    {
        pfbase::AllocationFailureScope scope(2);
        EXPECT_EQ(b.Lauf(*Filter(4)), 2);
    }
    // A copy has its own time table.
    SigmaMoireFilter003 kopie(f);
    EXPECT_NE(kopie.timeTable, f.timeTable);
    EXPECT_EQ(kopie.timeTable->count, f.timeTable->count);
}

TEST(SigmaMoire, HomogeneityGivesTheClassValues) {
    Bild b = Textur(20, 22);
    SigmaMoireFilter003 f;
    int ints[2] = {2, 20};
    f.SetParameter(ints, nullptr);
    Ebene summe(20, 22);
    ASSERT_EQ(f.Homogenitaet(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 0);
    ASSERT_EQ(f.Homogenitaet(&b.rIn.m, &b.gIn.m, &b.bIn.m, &summe.m), 0);
    for (size_t k = 0; k < summe.pixels.size(); ++k)
        EXPECT_EQ(summe.pixels[k], std::min(0x3fff, b.rOut.pixels[k] + b.gOut.pixels[k] + b.bOut.pixels[k])) << k;
}

} // namespace

// The classes of the three planes are summed and held at the maximum grey
// value for every maximum, also below 2 where the library's sum refuses.
TEST(SigmaMoire, ClassSumsAreHeldAtAnyMaximum) {
    for (int variant : {0, 3, 4})
        for (int maximum : {1, 0, -3}) {
            SCOPED_TRACE(::testing::Message() << "variant " << variant << " maximum " << maximum);
            Bild weit = Textur(24, 26), eng = Textur(24, 26);
            Ebene summeWeit(24, 26), summeEng(24, 26);
            auto f = Filter(variant);
            ASSERT_EQ(f->Homogenitaet(&weit.rIn.m, &weit.gIn.m, &weit.bIn.m, &summeWeit.m), 0);
            auto g = Filter(variant);
            g->maxGrey = maximum;
            ASSERT_EQ(g->Homogenitaet(&eng.rIn.m, &eng.gIn.m, &eng.bIn.m, &summeEng.m), 0);
            V erwartet = summeWeit.values();
            for (uint16_t& v : erwartet) v = static_cast<uint16_t>(std::min<int>(v, std::max(maximum, 0)));
            EXPECT_EQ(summeEng.values(), erwartet);
        }
}
