// The search over a series of exposures, with series small enough to work
// the least-squares line by hand.
#include "defects/BlemishNLPSuche1.h"

#include "pixcore/BlemishPixel.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pixtest::Ebene;

// n frames of 2 x 3 pixels: every pixel reads `gain` x exposure, except
// pixel (1, 2), which reads `pixel[i]` in frame i.
struct Serie {
    Serie(std::vector<int> x, std::vector<int> pixel, int gain = 100) : exposures(std::move(x)) {
        for (size_t i = 0; i < exposures.size(); ++i) {
            frames.emplace_back(2, 3, static_cast<uint16_t>(gain * exposures[i]));
            frames.back().at(1, 2) = static_cast<uint16_t>(pixel[i]);
        }
        for (Ebene& e : frames) zeiger.push_back(&e.m);
    }
    int n() const { return static_cast<int>(exposures.size()); }
    std::vector<int> exposures;
    std::vector<Ebene> frames;
    std::vector<CI2Matrix*> zeiger;
};

std::vector<std::pair<int, int>> Punkte(const CBlemishPixel2& m) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < m.pointCount; ++i) v.emplace_back(m.points->data[i].row, m.points->data[i].column);
    return v;
}

int Prozent(BlemishNLPSuche1& s, Serie& serie, int row, int column) {
    Ebene out(2, 3, 0xBEEF);
    EXPECT_EQ(s.Klassifizieren(serie.n(), serie.zeiger.data(), serie.exposures.data(), &out.m), 1);
    return out.at(row, column);
}

void SetzeSchwelle(BlemishNLPSuche1& s, double prozent) {
    double d[11] = {};
    d[6] = prozent;
    EXPECT_EQ(s.SetParameter(nullptr, d), 1);
}

}  // namespace

TEST(SerienSuche, ThreeExposuresWorkedByHand) {
    // A line through 100, 200, 300 fits exactly.
    {
        Serie s({1, 2, 3}, {100, 200, 300});
        BlemishNLPSuche1 suche;
        CBlemishPixel2 m;
        EXPECT_EQ(suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m), 1);
        EXPECT_TRUE(Punkte(m).empty());
        EXPECT_EQ(Prozent(suche, s, 1, 2), 0);
    }
    // 100, 200, 400: a = 150, b = -66.67; deviations 16.7 %, 16.7 %, 4.2 %.
    Serie s({1, 2, 3}, {100, 200, 400});
    BlemishNLPSuche1 suche;
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(0, 0);  // emptied
    suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m);
    EXPECT_NEAR(suche.slope, 150.0, 1e-9);
    EXPECT_NEAR(suche.intercept, -200.0 / 3.0, 1e-9);
    EXPECT_NEAR(suche.largestDeviation, 1.0 / 6.0, 1e-9);
    EXPECT_TRUE(Punkte(m).empty());  // not above the default 20 %
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.columns, 3);
    SetzeSchwelle(suche, 15.0);
    suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m);
    EXPECT_EQ(Punkte(m), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(m.points->count, 1);
    EXPECT_EQ(Prozent(suche, s, 1, 2), 16);
    EXPECT_EQ(Prozent(suche, s, 0, 0), 0);
}

TEST(SerienSuche, APixelAtZeroCountsAsOneInTheDeviationOnly) {
    // Zero in every frame: the fit is a = b = 0, each 0 is measured as 1, so
    // the deviation is 100 %.
    Serie s({1, 2, 3}, {0, 0, 0});
    BlemishNLPSuche1 suche;
    CBlemishPixel2 m;
    SetzeSchwelle(suche, 99.0);
    suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m);
    EXPECT_EQ(Punkte(m), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(Prozent(suche, s, 1, 2), 100);
    // One zero among good values: the fit takes the true 0, the deviation
    // of that frame is measured against 1. Through 0, 200, 300 the line is
    // a = 150, b = -133.33; frame one deviates by |1 - 16.67| / 1.
    Serie t({1, 2, 3}, {0, 200, 300});
    EXPECT_EQ(Prozent(suche, t, 1, 2), 1566);
}

TEST(SerienSuche, EqualExposuresGiveNoLineNoDefectAndZeroPercent) {
    Serie s({5, 5, 5}, {100, 900, 20});
    BlemishNLPSuche1 suche;
    SetzeSchwelle(suche, 0.0);
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(0, 0);
    EXPECT_EQ(suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m), 1);
    EXPECT_TRUE(Punkte(m).empty());
    EXPECT_EQ(m.points->count, 0);
    EXPECT_EQ(Prozent(suche, s, 1, 2), 0);
}

TEST(SerienSuche, ElevenFramesAreAllWalked) {
    std::vector<int> x, v;
    for (int i = 1; i <= 11; ++i) {
        x.push_back(i);
        v.push_back(100 * i);
    }
    // Only the eleventh frame is off the line: a series cut at ten frames
    // would see a perfect line.
    v[10] = 1600;
    Serie s(x, v);
    BlemishNLPSuche1 suche;
    SetzeSchwelle(suche, 5.0);
    CBlemishPixel2 m;
    suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m);
    EXPECT_EQ(Punkte(m), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_GT(Prozent(suche, s, 1, 2), 5);
    EXPECT_EQ(Prozent(suche, s, 0, 1), 0);
}

TEST(SerienSuche, ExposuresNearThirtyThousandFitWithoutOverflow) {
    // Sxx = 3 x 9e8 and n Sxx pass 32 bits; 64 bits give the exact line.
    Serie s({29990, 30000, 30010}, {2999, 3000, 3001}, 0);
    for (Ebene& e : s.frames) e.fill(1000);
    s.frames[0].at(1, 2) = 2999;
    s.frames[1].at(1, 2) = 3000;
    s.frames[2].at(1, 2) = 3001;
    BlemishNLPSuche1 suche;
    SetzeSchwelle(suche, 0.01);
    CBlemishPixel2 m;
    suche.Suchen(s.n(), s.zeiger.data(), s.exposures.data(), &m);
    EXPECT_NEAR(suche.inverse11, 3.0 / 600.0, 1e-12);  // det = 3 x 200 = 600
    EXPECT_TRUE(Punkte(m).empty());
    EXPECT_EQ(Prozent(suche, s, 1, 2), 0);
}

TEST(SerienSuche, ClassificationSaturatesAt65535) {
    // Frame one reads 0 (measured as 1) far below its line: thousands of
    // percent, more than 16 bits hold.
    Serie s({1, 2, 3}, {0, 5000, 5000});
    BlemishNLPSuche1 suche;
    EXPECT_EQ(Prozent(suche, s, 1, 2), 65535);
}

TEST(SerienSuche, RefusedSeriesLeaveMapAndOutputAlone) {
    Serie s({1, 2, 3}, {100, 200, 400});
    Ebene klein(2, 2, 1000);
    Ebene out(2, 3, 0xBEEF);
    BlemishNLPSuche1 suche;
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(0, 0);
    CI2Matrix* mitKleinem[3] = {s.zeiger[0], &klein.m, s.zeiger[2]};
    CI2Matrix* mitLeerem[3] = {s.zeiger[0], nullptr, s.zeiger[2]};
    int riesig[3] = {2000000000, -2000000000, 2000000000};
    struct Fall {
        const char* was;
        int n;
        CI2Matrix** frames;
        int* exposures;
    } faelle[] = {{"ein Bild", 1, s.zeiger.data(), s.exposures.data()},
                  {"keine Bilder", 3, nullptr, s.exposures.data()},
                  {"ohne Belichtungen", 3, s.zeiger.data(), nullptr},
                  {"Bild anderer Groesse", 3, mitKleinem, s.exposures.data()},
                  {"fehlendes Bild", 3, mitLeerem, s.exposures.data()},
                  {"Summen jenseits 64 Bit", 3, s.zeiger.data(), riesig}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        EXPECT_EQ(suche.Suchen(f.n, f.frames, f.exposures, &m), -1);
        EXPECT_EQ(suche.Klassifizieren(f.n, f.frames, f.exposures, &out.m), -1);
        EXPECT_EQ(Punkte(m), (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(m.rows, 0);
        EXPECT_EQ(out.values(), std::vector<uint16_t>(6, 0xBEEF));
    }
    EXPECT_EQ(suche.Suchen(3, s.zeiger.data(), s.exposures.data(), nullptr), -1);
    EXPECT_EQ(suche.Klassifizieren(3, s.zeiger.data(), s.exposures.data(), nullptr), -1);
    EXPECT_EQ(suche.Klassifizieren(3, s.zeiger.data(), s.exposures.data(), &klein.m), -1);
}

TEST(SerienSuche, ParameterIsThePercentageInDoubleSix) {
    BlemishNLPSuche1 suche;
    double d[11];
    for (int i = 0; i < 11; ++i) d[i] = -1.0 - i;
    int ints[5] = {-1, -2, -3, -4, -5};
    EXPECT_EQ(suche.GetParameter(ints, d), 1);
    EXPECT_EQ(d[6], 20.0);
    for (int i = 0; i < 11; ++i) {
        if (i != 6) {
            EXPECT_EQ(d[i], -1.0 - i) << i;
        }
    }
    EXPECT_EQ(ints[0], -1);
    d[6] = 5.0;
    suche.SetParameter(ints, d);
    EXPECT_DOUBLE_EQ(suche.threshold, 0.05);
}
