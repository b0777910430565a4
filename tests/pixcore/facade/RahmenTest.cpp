// The calling frame: versions, the factory, progress callbacks, aborts and
// allocation failures.
#include "FacadeFixture.h"

#include "base/Alloc.h"
#include "demosaic/BMFarbinterpolationD000bisD001.h"
#include "facade/RandBereiche.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using pvitest::Bereich;
using pvitest::Bild;
using pvitest::NeueFacade;

TEST(Rahmen, VersionsAndLastError) {
    auto f = NeueFacade();
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(f->GetVersion(a, b, c, d), 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 70);
    EXPECT_EQ(c, 34);
    EXPECT_EQ(d, 1);
    a = b = c = 0;
    EXPECT_EQ(f->GetVersion(a, b, c), 0);
    EXPECT_EQ(a * 10000 + b * 100 + c, 27034);
    EXPECT_EQ(GetSizeOfPavetInterpolationsInterface(), static_cast<int>(sizeof(PavetInterpolationsInterface1)));
    // GetLastError keeps nothing, also after failed operations.
    Bild bild(20, 20);
    CBereich_Offset reg = Bereich(0, 0, 25, 19, 0);
    EXPECT_EQ(f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->GetLastError(), 0);
    // A G run with a plane missing.
    reg = Bereich(0, 0, 19, 19, 0);
    EXPECT_EQ(f->Farbinterpolation(2202, &reg, &bild.raw.m, &bild.r.m, nullptr, &bild.b.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->GetLastError(), 0);
}

TEST(Rahmen, FactoryGivesTheMaximumGreyValueToTheAlgorithms) {
    auto f = NeueFacade(0xfff);
    EXPECT_EQ(f->MaxGrauwert(), 0xfff);
    EXPECT_EQ(f->parameter.Satz(1999)->ints[1], 50);
    EXPECT_EQ(f->korrektur003.maximum, 0xfff);
    EXPECT_EQ(f->clusterKorrektur3.maximum, 0xfff);
    EXPECT_EQ(f->dsKorrektur004.maximum, 0xfff);
    EXPECT_EQ(f->monitor.abortCode, PVI_ABBRUCH);
    // A demosaicing object made later works with it too.
    EXPECT_EQ(f->GetMaxRand(2133), 30);
    EXPECT_EQ(f->objektD->maxGrey, 0xfff);
}

TEST(Rahmen, FactoryAnswersNullWhenAnyPartCannotBeBuilt) {
    bool nullGesehen = false;
    for (int n = 1; n < 40; ++n) {
        PavetInterpolationsInterface* f = nullptr;
        {
            pfbase::AllocationFailureScope scope(n);
            f = CreatePavetInterpolationsInterface(0x3fff);
        }
        if (!f) {
            nullGesehen = true;
            continue;
        }
        // Whatever was built works.
        int ints[9];
        double d;
        EXPECT_EQ(f->GetParameter(2000, ints, &d), 0);
        EXPECT_EQ(ints[2], 2000);
        delete f;
    }
    EXPECT_TRUE(nullGesehen);
}

// What the callbacks see; installed as plain or context callbacks.
struct Meldungen {
    std::vector<std::pair<int, int>> plain, kontext;
    std::vector<uintptr_t> kontexte;
    int abbrechenNach = -1;  // answer non-zero from this call on (-1: never)
    int Antwort() {
        const int n = static_cast<int>(plain.size() + kontext.size());
        return abbrechenNach >= 0 && n > abbrechenNach ? 1 : 0;
    }
};
Meldungen* gMeldungen = nullptr;

int Plain(int count, int max) {
    gMeldungen->plain.emplace_back(count, max);
    return gMeldungen->Antwort();
}

int MitKontext(int count, int max, uintptr_t kontext) {
    gMeldungen->kontext.emplace_back(count, max);
    gMeldungen->kontexte.push_back(kontext);
    return gMeldungen->Antwort();
}

class Abbruch : public ::testing::Test {
protected:
    void SetUp() override { gMeldungen = &meldungen; }
    void TearDown() override { gMeldungen = nullptr; }

    void Installiere(PavetInterpolationsInterface1* f, bool kontext, int intervall = 1) {
        uintptr_t wert = kontext ? reinterpret_cast<uintptr_t>(&MitKontext) : reinterpret_cast<uintptr_t>(&Plain);
        f->SetAblaufParameter(kontext ? 1004 : 1002, &wert);
        f->SetParameter(1003, &intervall, nullptr);
    }

    Meldungen meldungen;
};

// With a count step per call (interval 1), the facade's total reaches the
// callback as the maximum, and the count reaches it at the end. The total is
// the core's count plus twice the left and twice the top strip's.
TEST_F(Abbruch, CallbackSeesTheCountReachTheTotalOfCoreAndStrips) {
    for (int id : {2018, 2133}) {
        SCOPED_TRACE(id);
        meldungen = Meldungen();
        auto f = NeueFacade();
        Installiere(f.get(), true);
        uintptr_t kontext = 4242;
        f->SetAblaufParameter(1005, &kontext);
        Bild bild(200, 240);
        bild.Textur(0);
        CBereich_Offset reg = Bereich(0, 0, 199, 239, 0);
        ASSERT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);

        RandBereiche000 rb(&bild.raw.m, &reg);
        rb.SetRand(f->GetMaxRand(id));
        auto streifen = [&](bool links) {
            CBereich_Offset q, z;
            links ? rb.GetLinkenRandBereich(&q, &z) : rb.GetOberenRandBereich(&q, &z);
            CBereich_Offset s = Bereich(0, 0, q.Rows() - 1, q.Columns() - 1, q.redPhase);
            CI2Matrix m;
            m.Init(q.Rows(), q.Columns(), nullptr);
            return f->GetMaxSendCount(id, &s, &m);
        };
        const int total = f->GetMaxSendCount(id, &reg, &bild.raw.m) + 2 * streifen(true) + 2 * streifen(false);
        EXPECT_EQ(f->GetMaxSendCountMitRand(id, &reg, &bild.raw.m), total);
        ASSERT_FALSE(meldungen.kontext.empty());
        EXPECT_TRUE(meldungen.plain.empty());
        for (const auto& m : meldungen.kontext) EXPECT_EQ(m.second, total);
        EXPECT_EQ(meldungen.kontext.back(), std::make_pair(total, total));
        EXPECT_GT(meldungen.kontext.size(), 2u);  // counted during the run, not only at its end
        // The object that keeps its own count got the context through 1005
        // only while it was current; the monitor always has it.
        EXPECT_EQ(meldungen.kontexte.back(), 4242u);
    }
}

TEST_F(Abbruch, AbortDuringTheRunReturnsFiveFreesTheWorkPlanesAndTheNextRunIsNormal) {
    auto f = NeueFacade();
    Bild bild(80, 96), ref(80, 96);
    bild.Textur(2);
    ref.Textur(2);
    CBereich_Offset reg = Bereich(0, 0, 79, 95, 2);
    auto g = NeueFacade();
    ASSERT_EQ(g->Farbinterpolation(2133, &reg, &ref.raw.m, &ref.r.m, &ref.g.m, &ref.b.m), PVI_OK);

    Installiere(f.get(), false);
    ASSERT_EQ(f->CreateArbeitsmatrizen(16, 8), 0);
    meldungen.abbrechenNach = 3;
    EXPECT_EQ(f->Farbinterpolation(2133, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_ABBRUCH);
    EXPECT_EQ(meldungen.plain.size(), 4u);  // no call after the one that asked to stop
    for (const CI2Matrix& m : f->arbeit) {
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(m.rows, 0);
    }
    EXPECT_FALSE(f->farbinterpolationLaeuft);

    meldungen.abbrechenNach = -1;
    ASSERT_EQ(f->Farbinterpolation(2133, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_EQ(bild.r.px, ref.r.px);
    EXPECT_EQ(bild.g.px, ref.g.px);
    EXPECT_EQ(bild.b.px, ref.b.px);
}

TEST_F(Abbruch, AbortThroughTheObjectsOwnCountReturnsThree) {
    auto f = NeueFacade();
    Installiere(f.get(), true);
    Bild bild(200, 200);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 199, 199, 0);
    meldungen.abbrechenNach = 2;
    EXPECT_EQ(f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_ABBRUCH_OBJEKT);
    meldungen.abbrechenNach = -1;
    EXPECT_EQ(f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
}

// A new object of the 0xx series takes the monitor's plain callback, then
// its context callback; the second call decides, so with only a plain
// callback installed the object does not report. Installing the plain
// callback while the object is current makes it report.
TEST_F(Abbruch, NewObjectsReportOnlyWithAContextCallbackUntilThePlainOneIsInstalledAgain) {
    auto f = NeueFacade();
    Installiere(f.get(), false);
    Bild bild(200, 200);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 199, 199, 0);
    ASSERT_EQ(f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    ASSERT_EQ(meldungen.plain.size(), 1u);  // the monitor's completion only
    EXPECT_EQ(meldungen.plain[0].first, meldungen.plain[0].second);

    meldungen = Meldungen();
    uintptr_t wert = reinterpret_cast<uintptr_t>(&Plain);
    f->SetAblaufParameter(1002, &wert);
    ASSERT_EQ(f->Farbinterpolation(2018, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_GT(meldungen.plain.size(), 1u);
    EXPECT_LT(meldungen.plain[0].first, meldungen.plain[0].second);
}

TEST_F(Abbruch, TheLastCallbackInstalledDecides) {
    auto f = NeueFacade();
    Installiere(f.get(), false);
    Installiere(f.get(), true);
    EXPECT_EQ(f->monitor.mode, 2);
    uintptr_t wert = 0;
    f->GetAblaufParameter(1002, &wert);
    EXPECT_EQ(wert, reinterpret_cast<uintptr_t>(&Plain));
    f->GetAblaufParameter(1004, &wert);
    EXPECT_EQ(wert, reinterpret_cast<uintptr_t>(&MitKontext));
    Bild bild(60, 60);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 59, 59, 0);
    ASSERT_EQ(f->Farbinterpolation(2133, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_TRUE(meldungen.plain.empty());
    EXPECT_FALSE(meldungen.kontext.empty());
    // Unknown ids and a null value slot change nothing.
    f->SetAblaufParameter(1002, nullptr);
    wert = 77;
    f->SetAblaufParameter(1003, &wert);
    f->GetAblaufParameter(9999, &wert);
    EXPECT_EQ(wert, 77u);
    EXPECT_EQ(f->monitor.mode, 2);
}

// A strip plane, a demosaicing object or a work buffer that cannot be had
// ends the run with 2 and leaves the facade usable.
TEST(Rahmen, FailedAllocationsDuringARunGiveTwo) {
    CBereich_Offset reg = Bereich(0, 0, 39, 39, 0);
    Bild ref(40, 40);
    ref.Textur(0);
    struct {
        int id, versuche;
    } faelle[] = {{2018, 24}, {2133, 10}};
    for (const auto& fall : faelle) {
        auto g = NeueFacade();
        ASSERT_EQ(g->Farbinterpolation(fall.id, &reg, &ref.raw.m, &ref.r.m, &ref.g.m, &ref.b.m), PVI_OK);
        bool zweiGesehen = false;
        auto f = NeueFacade();
        for (int n = 1; n <= fall.versuche; ++n) {
            // A fresh object each time, so its creation is among the
            // allocations that fail.
            f->objekt0xx.reset();
            f->nummer0xx = -1;
            f->objektD.reset();
            f->nummerD = -1;
            Bild bild(40, 40);
            bild.Textur(0);
            int rc;
            {
                pfbase::AllocationFailureScope scope(n);
                rc = f->Farbinterpolation(fall.id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m);
            }
            ASSERT_TRUE(rc == PVI_OK || rc == PVI_FEHLER_SPEICHER) << fall.id << " " << n << " " << rc;
            zweiGesehen = zweiGesehen || rc == PVI_FEHLER_SPEICHER;
            EXPECT_FALSE(f->farbinterpolationLaeuft);
            ASSERT_EQ(f->Farbinterpolation(fall.id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
            EXPECT_EQ(bild.g.px, ref.g.px) << n;
        }
        EXPECT_TRUE(zweiGesehen) << fall.id;
    }
}

}  // namespace
