// The point, column and row search: defects planted in exactly flat patches
// of a frame with bounded noise, where every measure the search takes
// around a defect is known, so strengths and keys can be worked by hand.
#include "defects/BlemishSuche1.h"

#include "pixcore/BlemishPixel.h"
#include "pixcore/SuchTestBild.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using suchtest::Bild;
using suchtest::RauschBild;
using suchtest::Setze;

constexpr int kLevel = 1000;
constexpr int kRauschen = 4;

// Flat patch reaching six pixels past the rectangle: every pixel whose
// measures reach the planted pixels reads exact values only.
void FlachUm(Bild& b, int r0, int c0, int r1, int c1) { Setze(b, r0 - 6, c0 - 6, r1 + 6, c1 + 6, kLevel); }

std::vector<std::tuple<int, int>> Punkte(const CBlemishPixel& m) {
    std::vector<std::tuple<int, int>> v;
    for (int i = 0; i < m.pointCount; ++i) v.emplace_back(m.points->data[i].row, m.points->data[i].column);
    return v;
}

std::vector<std::tuple<int, int, int>> Spalten(const CBlemishPixel& m) {
    std::vector<std::tuple<int, int, int>> v;
    for (int i = 0; i < m.columnDefectCount; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        v.emplace_back(s.column, s.firstRow, s.lastRow);
    }
    return v;
}

std::vector<std::tuple<int, int, int>> Zeilen(const CBlemishPixel& m) {
    std::vector<std::tuple<int, int, int>> v;
    for (int i = 0; i < m.rowDefectCount; ++i) {
        const ZeilenDefekt& z = m.rowDefects->data[i];
        v.emplace_back(z.row, z.firstColumn, z.lastColumn);
    }
    return v;
}

// A low homogeneity threshold: only an exactly smooth neighbourhood is
// judged, so the strong edges of planted defects never count as smooth
// whatever they do to the statistics.
void Streng(BlemishSuche4& s) {
    double d[11] = {2.0, 20.0};
    s.SetParameter(nullptr, d);
}

// Both derivations with the facade's word limit.
std::vector<std::unique_ptr<BlemishSuche1>> Beide() {
    std::vector<std::unique_ptr<BlemishSuche1>> v;
    v.push_back(std::make_unique<BlemishSuche2>(10000));
    v.push_back(std::make_unique<BlemishSuche4>(10000));
    return v;
}

// The thresholds the search derives from a frame, found by a run on it.
BlemishSuche4 Gelaufen(Bild& b, int limit = 10000) {
    BlemishSuche4 s(limit);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    return s;
}

}  // namespace

TEST(PunktSuche, NoiseAloneGivesNoDefectToSearchFour) {
    Bild b = RauschBild(64, 80, kLevel, kRauschen);
    BlemishSuche4 s(10000);
    CBlemishPixel m;
    EXPECT_EQ(s.Suchen(&b.m, &m), 1);
    EXPECT_GT(s.thresholdD, 0);
    EXPECT_EQ(m.pointCount + m.columnDefectCount + m.rowDefectCount, 0);
    EXPECT_EQ(m.rows, 64);
    EXPECT_EQ(m.columns, 80);
}

TEST(PunktSuche, PlantedPixelIsAPointWithTheLargerOfItsDeviations) {
    Bild b = RauschBild(64, 80, kLevel, kRauschen);
    FlachUm(b, 30, 40, 30, 40);
    // Row neighbours one step away read 1001: the row predicts 1001, the
    // column 1000, so the pixel at 1200 deviates by 199 and by 200.
    b.at(30, 39) = b.at(30, 41) = kLevel + 1;
    b.at(30, 40) = 1200;
    BlemishSuche4 s(10000);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    EXPECT_EQ(Punkte(m), (std::vector<std::tuple<int, int>>{{30, 40}}));
    EXPECT_TRUE(Spalten(m).empty());
    EXPECT_TRUE(Zeilen(m).empty());
    ASSERT_EQ(s.pointList.count, 1);
    EXPECT_EQ(s.pointList[0].key, 200);

    // The quantile thresholds pass the top half percent of the noise as
    // well; the planted point is among what they find, with its strength.
    BlemishSuche2 s2(10000);
    s2.Suchen(&b.m, &m);
    int gefunden = 0;
    for (int i = 0; i < s2.pointList.count; ++i)
        if (s2.pointList[i].row == 30 && s2.pointList[i].column == 40) {
            ++gefunden;
            EXPECT_EQ(s2.pointList[i].key, 200);
        }
    EXPECT_EQ(gefunden, 1);
    EXPECT_EQ(m.pointCount, s2.pointList.count);
}

// A column segment of strength B with B above the deviation threshold but
// at most twice it: its middle pixel deviates by B / 2 down the column,
// which is not enough for a point.
TEST(PunktSuche, FiveRowColumnSegmentIsOneRunAndTwoWithANormalPixelInside) {
    Bild b = RauschBild(64, 80, kLevel, kRauschen);
    FlachUm(b, 20, 30, 24, 30);
    const int td = Gelaufen(b).thresholdD;
    const int B = (td + td / 2 + 1) & ~1;
    Setze(b, 20, 30, 24, 30, kLevel + B);
    BlemishSuche4 s(10000);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    ASSERT_TRUE(s.thresholdD < B && B / 2 <= s.thresholdD && s.thresholdH <= 2 * B) << s.thresholdD << " " << B;
    EXPECT_EQ(Spalten(m), (std::vector<std::tuple<int, int, int>>{{30, 20, 24}}));
    ASSERT_EQ(s.columnRuns.count, 1);
    EXPECT_EQ(s.columnRuns[0].key, 5 * B);
    EXPECT_TRUE(Punkte(m).empty());
    EXPECT_TRUE(Zeilen(m).empty());

    // The normal pixel splits the run; it deviates from its bright
    // neighbours above and below by 3B / 2, a row pixel of its own.
    b.at(22, 30) = kLevel;
    s.Suchen(&b.m, &m);
    EXPECT_EQ(Spalten(m), (std::vector<std::tuple<int, int, int>>{{30, 20, 21}, {30, 23, 24}}));
    EXPECT_EQ(s.columnRuns[0].key, 2 * B);
    EXPECT_EQ(s.columnRuns[1].key, 2 * B);
    EXPECT_EQ(Zeilen(m), (std::vector<std::tuple<int, int, int>>{{22, 30, 30}}));
    EXPECT_TRUE(Punkte(m).empty());
}

TEST(PunktSuche, PixelNotSmoothAlongItsRowButDeviatingVerticallyIsARowDefect) {
    Bild b = RauschBild(96, 128, kLevel, kRauschen);
    FlachUm(b, 30, 20, 30, 30);
    // A bright block starting right of the pixel: its row is not smooth.
    Setze(b, 27, 21, 33, 26, kLevel + 300);
    b.at(30, 20) = kLevel + 200;
    BlemishSuche4 s(10000);
    Streng(s);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    ASSERT_GE(s.thresholdH, 1);
    ASSERT_LT(s.thresholdD, 200);
    EXPECT_EQ(Zeilen(m), (std::vector<std::tuple<int, int, int>>{{30, 20, 20}}));
    ASSERT_EQ(s.rowRuns.count, 1);
    EXPECT_EQ(s.rowRuns[0].key, 200);
    EXPECT_TRUE(Punkte(m).empty());
    EXPECT_TRUE(Spalten(m).empty());
    // The block's corners are not smooth either way: undecidable, stored
    // nowhere.
    EXPECT_GT(s.undecidableCount, 0);
}

namespace {

// Points of strength 300, 200 and 100, a column of seven rows and a row of
// seven columns of strength 200 and 150 (values: key / length).
Bild Budgetbild() {
    Bild b = RauschBild(96, 128, kLevel, kRauschen);
    const struct {
        int r, c, v;
    } punkte[] = {{20, 20, 100}, {20, 60, 300}, {20, 100, 200}};
    for (const auto& p : punkte) {
        FlachUm(b, p.r, p.c, p.r, p.c);
        b.at(p.r, p.c) = static_cast<uint16_t>(kLevel + p.v);
    }
    FlachUm(b, 50, 30, 56, 30);
    Setze(b, 50, 30, 56, 30, kLevel + 200);
    FlachUm(b, 75, 80, 75, 86);
    Setze(b, 75, 80, 75, 86, kLevel + 150);
    return b;
}

}  // namespace

TEST(PunktSuche, UnderTheWordLimitNothingIsSortedAndScanOrderStays) {
    Bild b = Budgetbild();
    BlemishSuche4 s(28);  // exactly the need: 16 + 3 x 2 + 3 + 3
    Streng(s);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    ASSERT_GE(s.thresholdH, 1);
    EXPECT_EQ(Punkte(m), (std::vector<std::tuple<int, int>>{{20, 20}, {20, 60}, {20, 100}}));
    EXPECT_EQ(Spalten(m), (std::vector<std::tuple<int, int, int>>{{30, 50, 56}}));
    EXPECT_EQ(Zeilen(m), (std::vector<std::tuple<int, int, int>>{{75, 80, 86}}));
}

TEST(PunktSuche, SmallWordLimitKeepsTheStrongestFirstPointsFirstOnTies) {
    Bild b = Budgetbild();
    // 16 words of header; the 300 point, then the 200 point before the
    // column of the same value, then the column (23 words). The row needs
    // j < 23 and does not fit: the budget ends there, although the weaker
    // point would still fit.
    BlemishSuche4 s(26);
    Streng(s);
    CBlemishPixel2 m;
    m.clusterCount = m.clusters->AddClusterDefekt(1, 1, 2, 2);  // left alone
    s.Suchen(&b.m, &m);
    EXPECT_EQ(Punkte(m), (std::vector<std::tuple<int, int>>{{20, 60}, {20, 100}}));
    EXPECT_EQ(Spalten(m), (std::vector<std::tuple<int, int, int>>{{30, 50, 56}}));
    EXPECT_TRUE(Zeilen(m).empty());
    EXPECT_EQ(s.pointCount, 2);
    EXPECT_EQ(s.rowRunCount, 0);
    EXPECT_EQ(m.clusterCount, 1);

    // A limit of 18 or less takes no defect at all.
    BlemishSuche4 knapp(18);
    Streng(knapp);
    knapp.Suchen(&b.m, &m);
    EXPECT_EQ(m.pointCount + m.columnDefectCount + m.rowDefectCount, 0);
}

TEST(PunktSuche, LimitEighteenKeepsASinglePoint) {
    Bild b = RauschBild(40, 40, kLevel, kRauschen);
    FlachUm(b, 20, 20, 20, 20);
    b.at(20, 20) = 1300;
    for (int limit : {18, 17}) {
        BlemishSuche2 s(limit);
        CBlemishPixel m;
        s.Suchen(&b.m, &m);
        EXPECT_EQ(m.pointCount, limit == 18 ? 1 : 0) << limit;
    }
}

TEST(PunktSuche, ThresholdsOfSearchFourScaleWithTheNoise) {
    int td[3], th[3];
    const int rauschen[3] = {2, 4, 8};
    for (int i = 0; i < 3; ++i) {
        Bild b = RauschBild(128, 128, kLevel, rauschen[i], 3);
        BlemishSuche4 s = Gelaufen(b);
        td[i] = s.thresholdD;
        th[i] = s.thresholdH;
        // Five standard deviations: 20 quarters of them.
        EXPECT_NEAR(td[i], 5 * 4 * s.scaleD, 1.0);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(static_cast<double>(td[i + 1]) / td[i], 2.0, 0.25) << i;
        EXPECT_NEAR(static_cast<double>(th[i + 1]) / th[i], 2.0, 0.25) << i;
    }
    // Factors of 10 halve them.
    Bild b = RauschBild(128, 128, kLevel, 4, 3);
    BlemishSuche4 s(10000);
    int ints[5] = {10000};
    double doubles[11] = {10.0, 10.0};
    EXPECT_EQ(s.SetParameter(ints, doubles), 0);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    EXPECT_NEAR(s.thresholdD, td[1] / 2.0, 1.0);
    // A frame without any variation gives thresholds of 0: nothing is
    // judged.
    Bild flach = RauschBild(32, 32, kLevel, 0);
    BlemishSuche2 s2(10000);
    s2.Suchen(&flach.m, &m);
    EXPECT_EQ(s2.thresholdH, 0);
    EXPECT_EQ(s2.thresholdD, 0);
    EXPECT_EQ(m.pointCount, 0);
}

TEST(PunktSuche, QuantileThresholdsOfSearchTwo) {
    // With the deviations of a noisy frame the 99.5 % quantile lies a few
    // scales out; the threshold is the upper edge of its bin.
    Bild b = RauschBild(128, 128, kLevel, 4, 5);
    BlemishSuche2 s(10000);
    CBlemishPixel m;
    s.Suchen(&b.m, &m);
    const int64_t q = static_cast<int64_t>(s.samples) * 995 / 1000;
    int64_t summe = 0;
    int k = 0;
    while (summe < q) summe += s.histogramD[k++];
    EXPECT_EQ(s.thresholdD, static_cast<int>(s.scaleD * k));
    EXPECT_GT(k, 1);
    EXPECT_LT(k, 150);
    // Every sample is in each histogram.
    int64_t n = 0;
    for (int i = 0; i <= BlemishSuche2::kOverflowBin; ++i) n += s.histogramH[i];
    EXPECT_EQ(n, s.samples);
}

TEST(PunktSuche, ImagesUnderSevenRowsOrColumnsGiveEmptyListsAndThresholds200) {
    for (auto groesse : {std::make_pair(6, 40), std::make_pair(40, 6), std::make_pair(0, 0)}) {
        Bild b = RauschBild(groesse.first, groesse.second, kLevel, kRauschen);
        for (const auto& s : Beide()) {
            CBlemishPixel m;
            m.pointCount = m.points->AddPunktDefekt(1, 1);
            m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(1, 1, 2);
            m.rowDefectCount = m.rowDefects->AddZeilenDefekt(1, 1, 2);
            EXPECT_EQ(s->Suchen(&b.m, &m), 1);
            EXPECT_EQ(s->samples, 0);
            EXPECT_EQ(s->thresholdH, 200);
            EXPECT_EQ(s->thresholdD, 200);
            EXPECT_EQ(m.pointCount + m.columnDefectCount + m.rowDefectCount, 0);
            EXPECT_EQ(m.points->count + m.columnDefects->count + m.rowDefects->count, 0);
            EXPECT_EQ(m.rows, groesse.first);
            EXPECT_EQ(m.columns, groesse.second);
            }
    }
}

TEST(PunktSuche, WithoutImageSamplesOrMapNothingIsTouched) {
    Bild b = RauschBild(20, 20, kLevel, kRauschen);
    CI2Matrix ohneDaten;
    ohneDaten.Init(20, 20, nullptr);
    CBlemishPixel m;
    m.pointCount = m.points->AddPunktDefekt(1, 1);
    BlemishSuche4 s(10000);
    EXPECT_EQ(s.Suchen(nullptr, &m), -1);
    EXPECT_EQ(s.Suchen(&ohneDaten, &m), -1);
    EXPECT_EQ(s.Suchen(&b.m, nullptr), -1);
    EXPECT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.rows, 0);
}

TEST(PunktSuche, ParametersTouchOnlyTheirOwnIndexes) {
    int ints[5] = {-1, -2, -3, -4, -5};
    double doubles[11];
    for (int i = 0; i < 11; ++i) doubles[i] = -1.0 - i;
    BlemishSuche4 s4(1234);
    EXPECT_EQ(s4.GetParameter(ints, doubles), 0);
    EXPECT_EQ(std::vector<int>(ints, ints + 5), (std::vector<int>{1234, -2, -3, -4, -5}));
    EXPECT_EQ(doubles[0], 20.0);
    EXPECT_EQ(doubles[1], 20.0);
    for (int i = 2; i < 11; ++i) EXPECT_EQ(doubles[i], -1.0 - i) << i;
    BlemishSuche2 s2(99);
    doubles[0] = 7.0;
    EXPECT_EQ(s2.GetParameter(ints, doubles), 0);
    EXPECT_EQ(ints[0], 99);
    EXPECT_EQ(doubles[0], 7.0);

    // Copies own their lists.
    Bild b = Budgetbild();
    CBlemishPixel m;
    s4.limit = 10000;
    s4.Suchen(&b.m, &m);
    BlemishSuche4 kopie(s4);
    s4.pointList.count = 0;
    EXPECT_EQ(kopie.pointList.count, 3);
}
