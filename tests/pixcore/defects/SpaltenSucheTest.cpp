// The column-defect search on noisy Bayer frames with faint column defects:
// what it finds, widens, drops and joins, and how it ends when it cannot
// run or is aborted.
#include "defects/BlemishSpaltenSuche1.h"

#include "base/Alloc.h"
#include "defects/BlemishClusterSuche4.h"
#include "defects/BlemishClusterSuche5.h"
#include "pixcore/Ablauf.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/BlemishTestKarte.h"
#include "pixcore/SuchTestBild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using suchtest::Bild;
using suchtest::BayerRauschBild;
using suchtest::SpalteAnheben;

// Noise of 1 %: after the smoothing over 21 pixels of a colour far below
// the 2 % the cluster search marks.
constexpr int kRauschen = 10;
// A column raised by 5 % of green: below the noise of a single pixel's
// neighbourhood it is not, but it is faint next to the defects the point
// search looks for.
constexpr int kAnhebung = 50;

using Spalten = std::vector<std::tuple<int, int, int>>;

Spalten SpaltenVon(const CBlemishPixel2& m) {
    Spalten v;
    for (int i = 0; i < m.columnDefectCount; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        v.emplace_back(s.column, s.firstRow, s.lastRow);
    }
    return v;
}

std::string Text(const CTimeTable* t, int i) { return t->texts[i]; }

}  // namespace

TEST(SpaltenSuche, FaintColumnIsFoundWidenedAndClippedAtTheFramesEdges) {
    for (int art : {1, 2}) {
        SCOPED_TRACE(art);
        Bild b = BayerRauschBild(120, 64, kRauschen);
        SpalteAnheben(b, 20, 0, 69, kAnhebung);    // from the top edge
        SpalteAnheben(b, 41, 50, 119, kAnhebung);  // to the bottom edge
        AblaufUeberwachung monitor(5);
        BlemishSpaltenSuche2 zwei(&monitor);
        BlemishSpaltenSuche1 eins(&monitor);
        BlemishSpaltenSuche1& s = art == 1 ? eins : zwei;
        CBlemishPixel2 m;
        blemishtest::FillEveryKind(m);  // reset by the search
        m.correlationLength = 8;
        EXPECT_EQ(s.Suchen(&b.m, &m), 0);
        const Spalten found = SpaltenVon(m);
        ASSERT_EQ(found.size(), 2u);
        for (const auto& d : found) {
            const int c = std::get<0>(d), first = std::get<1>(d), last = std::get<2>(d);
            // The smoothing moves an end by at most its reach of 2L rows;
            // the widening adds L, never past the frame (L = 10).
            if (c == 20) {
                EXPECT_EQ(first, 0);
                EXPECT_GE(last, 69 - 10);
                EXPECT_LE(last, 69 + 30);
            } else {
                EXPECT_EQ(c, 41);
                EXPECT_EQ(last, 119);
                EXPECT_GE(first, 50 - 30);
                EXPECT_LE(first, 50 + 10);
            }
        }
        EXPECT_EQ(m.pointCount + m.rowDefectCount + m.clusterCount + m.doubleColumnCount, 0);
        EXPECT_EQ(m.rows, 120);
        EXPECT_EQ(m.columns, 64);
        EXPECT_EQ(s.work.data, nullptr);  // the work image lives for one search
        const CTimeTable* t = s.GetTimeTable();
        ASSERT_GE(t->count, 4);
        EXPECT_EQ(Text(t, 0).rfind("ParameterInitUndCheck : 120 64 ", 0), 0u);
        EXPECT_EQ(Text(t, 1).rfind("SpaltenMittelung : 120 64 ", 0), 0u);
        EXPECT_EQ(Text(t, t->count - 2).rfind("SpaltenExtraktion : 120 64 ", 0), 0u);
        EXPECT_EQ(Text(t, t->count - 1).rfind("AddCBlemishPixel2 : 120 64 ", 0), 0u);
    }
}

TEST(SpaltenSuche, ShortColumnsAreDroppedLongOnesWidenedAndClipped) {
    // The extraction on a smoothed result, L = 10, 40 rows: three rows are
    // not more than L / 3 and go, four stay and grow by L at both ends.
    BlemishSpaltenSuche1 s(nullptr);
    s.rows = 40;
    s.length = 10;
    CBlemishPixel2& w = s.workMap;
    w.columnDefectCount = w.columnDefects->AddSpaltenDefekt(3, 5, 7);     // 3 rows: dropped
    w.columnDefectCount = w.columnDefects->AddSpaltenDefekt(9, 20, 23);   // 4 rows: 10 .. 33
    w.columnDefectCount = w.columnDefects->AddSpaltenDefekt(12, 2, 5);    // clipped at the top
    w.columnDefectCount = w.columnDefects->AddSpaltenDefekt(15, 30, 38);  // and at the bottom
    w.columnDefectCount = w.columnDefects->AddSpaltenDefekt(17, 30, 30);  // dropped; the last
    w.doubleColumnCount = w.doubleColumns->AddSpaltenDefekt(25, 10, 12);  // dropped
    w.doubleColumnCount = w.doubleColumns->AddSpaltenDefekt(27, 10, 13);  // 0 .. 23
    w.pointCount = w.points->AddPunktDefekt(1, 1);
    w.rowDefectCount = w.rowDefects->AddZeilenDefekt(4, 1, 9);
    w.clusterCount = w.clusters->AddClusterDefekt(6, 6, 3, 3);
    EXPECT_EQ(s.SpaltenExtraktion(), 0);
    // A deleted defect's place takes the last one, which is examined next.
    EXPECT_EQ(SpaltenVon(w), (Spalten{{15, 20, 39}, {9, 10, 33}, {12, 0, 15}}));
    ASSERT_EQ(w.doubleColumnCount, 1);
    EXPECT_EQ(w.doubleColumns->data[0].column, 27);
    EXPECT_EQ(w.doubleColumns->data[0].firstRow, 0);
    EXPECT_EQ(w.doubleColumns->data[0].lastRow, 23);
    EXPECT_EQ(w.pointCount + w.points->count + w.rowDefectCount + w.rowDefects->count, 0);
    EXPECT_EQ(w.clusterCount + w.clusters->count, 0);

    // In a frame, a faint short column does not survive the smoothing
    // while a long one beside it does.
    Bild b = BayerRauschBild(120, 64, kRauschen);
    SpalteAnheben(b, 20, 40, 47, kAnhebung);
    SpalteAnheben(b, 44, 10, 100, kAnhebung);
    BlemishSpaltenSuche2 zwei(nullptr);
    CBlemishPixel2 m;
    zwei.Suchen(&b.m, &m);
    ASSERT_EQ(m.columnDefectCount, 1);
    EXPECT_EQ(m.columnDefects->data[0].column, 44);
}

TEST(SpaltenSuche, MergeJoinsPiecesOfAColumnCloserThanTheCorrelationLength) {
    // Two pieces of one column; after smoothing and widening the gap left
    // between them depends on the gap in the frame. The merge into the
    // target map closes gaps under its correlation length.
    auto lauf = [](int gap, int korrelation) {
        Bild b = BayerRauschBild(160, 48, kRauschen);
        SpalteAnheben(b, 24, 0, 59, kAnhebung);
        SpalteAnheben(b, 24, 60 + gap, 159, kAnhebung);
        BlemishSpaltenSuche2 s(nullptr);
        CBlemishPixel2 m;
        m.correlationLength = korrelation;
        s.Suchen(&b.m, &m);
        // The pieces as the extraction left them, before the merge.
        Spalten stuecke = SpaltenVon(s.workMap);
        return std::make_pair(SpaltenVon(m), stuecke);
    };
    // Pieces 73 and 83 apart (a gap of 9 rows): kept apart under a
    // correlation length of 8, joined under 12.
    auto weit = lauf(36, 8);
    ASSERT_EQ(weit.second.size(), 2u);
    const int ende = std::get<2>(weit.second[0]), anfang = std::get<1>(weit.second[1]);
    ASSERT_GE(anfang - ende, 8);
    ASSERT_LT(anfang - ende, 12);
    EXPECT_EQ(weit.first, weit.second);
    EXPECT_EQ(lauf(36, 12).first, (Spalten{{24, 0, 159}}));
    // A narrower gap closes under 8 as well.
    auto eng = lauf(30, 8);
    ASSERT_EQ(eng.second.size(), 2u);
    EXPECT_EQ(eng.first, (Spalten{{24, 0, 159}}));
}

TEST(SpaltenSuche, FrameUnderTwentyRowsIsRefusedWithTheMapReset) {
    Bild b = BayerRauschBild(19, 64, kRauschen);
    BlemishSpaltenSuche2 s(nullptr);
    CBlemishPixel2 m;
    blemishtest::FillEveryKind(m);
    // The smoothing's own code for a length above rows / 4 - 4.
    EXPECT_EQ(s.Suchen(&b.m, &m), -4);
    EXPECT_EQ(m.pointCount + m.columnDefectCount + m.rowDefectCount + m.clusterCount + m.doubleColumnCount, 0);
    EXPECT_EQ(m.points->count + m.columnDefects->count, 0);
    EXPECT_EQ(s.work.data, nullptr);
    // The cluster search never ran.
    EXPECT_EQ(s.clusterSuche4->GetTimeTable()->count, 0);
    EXPECT_EQ(s.length, 1);

    // Nothing usable: nothing touched.
    blemishtest::FillEveryKind(m);
    const std::vector<int> vorher = blemishtest::Flatten(m);
    CI2Matrix ohneDaten;
    ohneDaten.Init(40, 40, nullptr);
    EXPECT_EQ(s.Suchen(&ohneDaten, &m), -1);
    EXPECT_EQ(s.Suchen(nullptr, &m), -1);
    EXPECT_EQ(s.Suchen(&b.m, nullptr), -1);
    EXPECT_EQ(blemishtest::Flatten(m), vorher);
}

TEST(SpaltenSuche, SmallFrameLowersTheSmoothingLengthForGood) {
    Bild klein = BayerRauschBild(40, 32, kRauschen);
    BlemishSpaltenSuche1 s(nullptr);
    CBlemishPixel2 m;
    EXPECT_EQ(s.Suchen(&klein.m, &m), 0);
    EXPECT_EQ(s.length, 6);  // 40 / 4 - 4
    Bild gross = BayerRauschBild(120, 32, kRauschen);
    s.Suchen(&gross.m, &m);
    EXPECT_EQ(s.length, 6);
    int ints[5] = {};
    s.GetParameter(ints, nullptr);
    EXPECT_EQ(ints[1], 6);
}

namespace {

int gMeldungen = 0;
int gAbbruchBei = -1;  // the call that answers "abort" (-1: none)
int Melden(int, int) { return ++gMeldungen == gAbbruchBei ? 1 : 0; }

}  // namespace

TEST(SpaltenSuche, MonitorAbortPassesOutWithTheBufferReleased) {
    Bild b = BayerRauschBild(120, 64, kRauschen);
    SpalteAnheben(b, 20, 0, 119, kAnhebung);
    auto lauf = [&b](int abbruchBei, CBlemishPixel2& m) {
        AblaufUeberwachung monitor(5);
        monitor.interval = 1;
        monitor.maxCount = 1 << 30;
        monitor.SetCountMsg(reinterpret_cast<void*>(&Melden));
        gMeldungen = 0;
        gAbbruchBei = abbruchBei;
        BlemishSpaltenSuche2 s(&monitor);
        int code = 0;
        try {
            s.Suchen(&b.m, &m);
        } catch (int c) {
            code = c;
        }
        EXPECT_EQ(s.work.data, nullptr);
        return code;
    };
    CBlemishPixel2 ganz;
    ASSERT_EQ(lauf(-1, ganz), 0);
    const int meldungen = gMeldungen;
    ASSERT_GT(meldungen, 3);
    // Aborts in the smoothing, in the cluster search and in the merge.
    for (int bei : {1, meldungen / 2, meldungen}) {
        SCOPED_TRACE(bei);
        CBlemishPixel2 m;
        EXPECT_EQ(lauf(bei, m), 5);
        EXPECT_EQ(m.monitor, &m.builtInMonitor);
        EXPECT_EQ(m.pointCount, m.points->count);
        EXPECT_EQ(m.columnDefectCount, m.columnDefects->count);
    }
}

TEST(SpaltenSuche, WorkImageThatCannotBeHadThrowsTwoAndLeavesTheMap) {
    Bild b = BayerRauschBild(60, 32, kRauschen);
    BlemishSpaltenSuche2 s(nullptr);
    CBlemishPixel2 m;
    blemishtest::FillEveryKind(m);
    const std::vector<int> vorher = blemishtest::Flatten(m);
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_THROW(s.Suchen(&b.m, &m), int);
    }
    try {
        pfbase::AllocationFailureScope fail(1);
        s.Suchen(&b.m, &m);
    } catch (int code) {
        EXPECT_EQ(code, 2);
    }
    EXPECT_EQ(blemishtest::Flatten(m), vorher);
    EXPECT_EQ(s.work.data, nullptr);
    EXPECT_EQ(s.Suchen(&b.m, &m), 0);
}

TEST(SpaltenSuche, TypeElevenSelectsTheAdaptiveClusterSearch) {
    Bild b = BayerRauschBild(80, 64, kRauschen);
    SpalteAnheben(b, 31, 0, 79, kAnhebung);
    BlemishSpaltenSuche2 s(nullptr);
    int ints[5] = {0, 10, 0, 0, 11};
    double d[11] = {};
    s.GetParameter(nullptr, d);
    EXPECT_EQ(s.SetParameter(ints, d), 1);
    CBlemishPixel2 m;
    s.Suchen(&b.m, &m);
    EXPECT_GT(s.clusterSuche5->GetTimeTable()->count, 0);
    EXPECT_EQ(s.clusterSuche4->GetTimeTable()->count, 0);
    // Its progress total counts with the search it selects.
    const int ohneSuche = s.GetMaxSendCount(1024, 1360) - s.clusterSuche5->GetMaxSendCount(1024, 1360);
    ints[4] = 10;
    s.SetParameter(ints, d);
    EXPECT_EQ(s.GetMaxSendCount(1024, 1360) - s.clusterSuche4->GetMaxSendCount(1024, 1360), ohneSuche);
    // Smoothing count (1360 x 1024 / 20000) plus a merge's.
    EXPECT_EQ(ohneSuche, 1360 * 1024 / 20000 + m.GetMaxSendCount_Add(1024, 1360));
}

TEST(SpaltenSuche, ParametersTouchOnlyTheirOwnIndexes) {
    BlemishSpaltenSuche1 s(nullptr);
    int ints[5] = {-1, -2, -3, -4, -5};
    double d[11];
    for (int i = 0; i < 11; ++i) d[i] = -1.0 - i;
    EXPECT_EQ(s.GetParameter(ints, d), 1);
    EXPECT_EQ(std::vector<int>(ints, ints + 5), (std::vector<int>{-1, 10, -3, -4, 10}));
    EXPECT_EQ(std::vector<double>(d, d + 11),
              (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, 2, 10, 2, 10}));
}

TEST(SpaltenSuche, CopiesShareNoneOfTheOwnedObjects) {
    AblaufUeberwachung monitor(5);
    BlemishSpaltenSuche2 a(&monitor);
    int ints[5] = {0, 7, 0, 0, 11};
    double d[11] = {0, 0, 0, 0, 0, 0, 0, 3, 12, 4, 13};
    a.SetParameter(ints, d);
    Bild b = BayerRauschBild(80, 64, kRauschen);
    CBlemishPixel2 m;
    a.Suchen(&b.m, &m);
    {
        BlemishSpaltenSuche2 kopie(a);
        EXPECT_NE(kopie.clusterSuche4.get(), a.clusterSuche4.get());
        EXPECT_NE(kopie.clusterSuche5.get(), a.clusterSuche5.get());
        EXPECT_NE(kopie.filter.get(), a.filter.get());
        EXPECT_NE(kopie.GetTimeTable(), a.GetTimeTable());
        EXPECT_NE(kopie.workMap.columnDefects, a.workMap.columnDefects);
        EXPECT_EQ(kopie.GetTimeTable()->count, a.GetTimeTable()->count);
        EXPECT_EQ(kopie.length, 7);
        EXPECT_EQ(kopie.clusterType, 11);
        EXPECT_EQ(kopie.monitor, &monitor);
        BlemishSpaltenSuche2 zuweisung(nullptr);
        zuweisung = a;
        EXPECT_NE(zuweisung.filter.get(), a.filter.get());
        EXPECT_EQ(zuweisung.factorUpdateBelow, a.factorUpdateBelow);
        // A copy searches like its source.
        CBlemishPixel2 mk;
        kopie.Suchen(&b.m, &mk);
        EXPECT_EQ(blemishtest::Flatten(mk), blemishtest::Flatten(m));
    }
    // The source still owns intact objects after its copies are gone.
    CBlemishPixel2 m2;
    EXPECT_EQ(a.Suchen(&b.m, &m2), 0);
    EXPECT_EQ(blemishtest::Flatten(m2), blemishtest::Flatten(m));
}
