// The defect searches through the facade: the calibration search by type
// and switch, its progress total, labels, aborts and failures, and the
// single-pixel searches of each slot.
#include "FacadeFixture.h"

#include "pixcore/BlemishTestKarte.h"

#include "base/Alloc.h"
#include "defects/BlemishClusterSuche1.h"
#include "defects/BlemishClusterSuche3.h"
#include "defects/BlemishClusterSuche4.h"
#include "defects/BlemishClusterSuche5.h"
#include "defects/BlemishSuche1.h"
#include "pixcore/SuchTestBild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using blemishtest::FillEveryKind;
using blemishtest::Flatten;
using pvitest::Ebene;
using pvitest::NeueFacade;

// 60 x 100 flat frame with a point, a column, a double column, a row defect
// and a zigzag cluster, placed where every cluster search finds them.
Ebene Kalibrierbild(int rows = 60, int columns = 100) {
    Ebene e(rows, columns, 1000);
    auto box = [&e](int r0, int c0, int r1, int c1) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) e.At(r, c) = 1500;
    };
    box(5, 40, 5, 40);
    box(5, 60, 25, 60);
    box(20, 20, 35, 21);
    box(45, 41, 45, 42);
    box(46, 42, 46, 43);
    box(47, 41, 47, 42);
    box(55, 55, 55, 56);
    return e;
}

// 60 x 100 noisy frame with one bright pixel in a flat patch.
Ebene Punktbild() {
    suchtest::Bild b = suchtest::RauschBild(60, 100, 1000, 4);
    suchtest::Setze(b, 24, 44, 36, 56, 1000);
    b.at(30, 50) = 1400;
    Ebene e(60, 100);
    e.px = b.pixels;
    e.m.Init(60, 100, e.px.data());
    return e;
}

// The map the point search of a type makes on its own with its built-in
// values, into an empty map of that correlation length.
std::vector<int> PunktDirekt(int type, CI2Matrix* bild, int korrelation) {
    CBlemishPixel2 m;
    m.correlationLength = korrelation;
    if (type == 5)
        BlemishSuche4(10000).Suchen(bild, &m);
    else
        BlemishSuche2(10000).Suchen(bild, &m);
    return Flatten(m);
}

enum class Suche { k1, k3, k4, k5 };

// The map the search makes when run on its own with its built-in values,
// into a map of that correlation length.
std::vector<int> Direkt(Suche s, CI2Matrix* bild, int korrelation = CBlemishPixel2().correlationLength) {
    CBlemishPixel2 m;
    m.correlationLength = korrelation;
    m.rows = bild->rows;
    m.columns = bild->columns;
    AblaufUeberwachung monitor(0);
    BlemishClusterSuche3 s3(&monitor);
    BlemishClusterSuche4 s4(&monitor);
    BlemishClusterSuche5 s5(&monitor);
    BlemishClusterSuche3* cluster = s == Suche::k3 ? &s3 : s == Suche::k4 ? &s4 : &s5;
    if (s == Suche::k1) {
        BlemishClusterSuche1().Suchen(bild, &m);
    } else {
        cluster->SetClusterKrlLen();
        cluster->Suchen(bild, &m);
    }
    return Flatten(m);
}

void SetzeSchalter(PavetInterpolationsInterface1* f, int cluster, int spalten) {
    pvitest::AendereBlock(f, ID_BLEMISH_SUCHE_PRM, [&](int* ints, double*) {
        ints[2] = spalten;
        ints[3] = cluster;
    });
}

void ErwarteStimmigeZaehler(const CBlemishPixel2& m) {
    EXPECT_EQ(m.pointCount, m.points->count);
    EXPECT_EQ(m.columnDefectCount, m.columnDefects->count);
    EXPECT_EQ(m.rowDefectCount, m.rowDefects->count);
    EXPECT_EQ(m.clusterCount, m.clusters->count);
    EXPECT_EQ(m.doubleColumnCount, m.doubleColumns->count);
}

std::vector<std::string> Texte(const CTimeTable* t) {
    std::vector<std::string> v;
    for (int i = 0; i < t->count; ++i) {
        EXPECT_EQ(t->ids[i], i);
        v.emplace_back(t->texts[i]);
    }
    return v;
}

}  // namespace

TEST(BlemishSuchen, TypeChoosesTheClusterSearch) {
    struct Fall {
        int type;
        Suche suche;
    } faelle[] = {{7, Suche::k1},  {9, Suche::k3}, {10, Suche::k4}, {11, Suche::k5},
                  {1, Suche::k4},  {4, Suche::k4}, {200, Suche::k4}};
    Ebene bild = Kalibrierbild();
    // The fixture tells the point-and-cluster search apart from the
    // direction-classifying ones (it finds no double column).
    ASSERT_NE(Direkt(Suche::k1, &bild.m), Direkt(Suche::k4, &bild.m));
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.type);
        auto f = NeueFacade();
        CBlemishPixel2 map;
        FillEveryKind(map);  // emptied first (its correlation length kept)
        const std::vector<uint16_t> vorher = bild.px;
        ASSERT_EQ(f->BlemishSuchen(fall.type, &bild.m, &map), PVI_OK);
        EXPECT_EQ(bild.px, vorher);
        EXPECT_EQ(map.rows, 60);
        EXPECT_EQ(map.columns, 100);
        EXPECT_EQ(Flatten(map), Direkt(fall.suche, &bild.m, 6));
        // Which of the members ran: the two that keep a time table fill it.
        EXPECT_EQ(f->clusterSuche4->GetTimeTable()->count > 0, fall.suche == Suche::k4);
        EXPECT_EQ(f->clusterSuche5->GetTimeTable()->count > 0, fall.suche == Suche::k5);
        EXPECT_FALSE(f->operationLaeuft);

        const int total = fall.type == 9    ? f->clusterSuche3->GetMaxSendCount(60, 100)
                          : fall.type == 10 ? f->clusterSuche4->GetMaxSendCount(60, 100)
                                            : f->clusterSuche5->GetMaxSendCount(60, 100);
        EXPECT_EQ(f->monitor.maxCount, std::max(total, 1));
        EXPECT_EQ(Texte(f->schrittTabelle.get()),
                  (std::vector<std::string>{"Start : 60 100 0 0", "BlemishClusterSuchen : 60 100 0 0",
                                            "BlemishSuchen : 60 100 " + std::to_string(f->monitor.maxCount) + " " +
                                                std::to_string(f->monitor.count)}));
        // The overall table takes the time table the type names: 10 and 11
        // have one, every other type the empty fallback.
        const int angehaengt = fall.type == 10   ? f->clusterSuche4->GetTimeTable()->count
                               : fall.type == 11 ? f->clusterSuche5->GetTimeTable()->count
                                                 : 0;
        EXPECT_EQ(f->GetTimeTable(0)->count, angehaengt);
    }
}

TEST(BlemishSuchen, ProgressTotalIsThatOfSearchFiveForEveryTypeButNineAndTen) {
    auto f = NeueFacade();
    CI2Matrix gross;
    gross.Init(1000, 1500, nullptr);
    CBlemishPixel2 map;
    EXPECT_EQ(f->GetMaxSendCountBlemish(9, &gross, &map), f->clusterSuche3->GetMaxSendCount(1000, 1500));
    EXPECT_EQ(f->GetMaxSendCountBlemish(10, &gross, &map), f->clusterSuche4->GetMaxSendCount(1000, 1500));
    for (int type : {1, 4, 7, 11, 200})
        EXPECT_EQ(f->GetMaxSendCountBlemish(type, &gross, &map), f->clusterSuche5->GetMaxSendCount(1000, 1500))
            << type;
    EXPECT_GT(f->GetMaxSendCountBlemish(11, &gross, &map), 0);
    SetzeSchalter(f.get(), 0, 0);
    EXPECT_EQ(f->GetMaxSendCountBlemish(11, &gross, &map), 0);
}

TEST(BlemishSuchen, BothSwitchesOffEmptyTheMapToTheImagesSize) {
    for (int type : {11, 3}) {
        auto f = NeueFacade();
        SetzeSchalter(f.get(), 0, 0);
        Ebene bild = Kalibrierbild();
        const std::vector<uint16_t> vorher = bild.px;
        CBlemishPixel2 map;
        FillEveryKind(map);
        ASSERT_EQ(f->BlemishSuchen(type, &bild.m, &map), PVI_OK) << type;
        EXPECT_EQ(bild.px, vorher);
        CBlemishPixel2 leer;
        leer.rows = 60;
        leer.columns = 100;
        leer.correlationLength = map.correlationLength;
        EXPECT_EQ(Flatten(map), Flatten(leer));
        EXPECT_EQ(Texte(f->schrittTabelle.get()),
                  (std::vector<std::string>{"Start : 60 100 0 0", "BlemishSuchen : 60 100 1 0"}));
    }
}

TEST(BlemishSuchen, TypesThreeAndFiveRunThePointSearches) {
    Ebene bild = Punktbild();
    for (int type : {3, 5}) {
        SCOPED_TRACE(type);
        auto f = NeueFacade();
        CBlemishPixel2 map;
        FillEveryKind(map);
        const std::vector<uint16_t> vorher = bild.px;
        ASSERT_EQ(f->BlemishSuchen(type, &bild.m, &map), PVI_OK);
        EXPECT_EQ(bild.px, vorher);
        EXPECT_EQ(Flatten(map), PunktDirekt(type, &bild.m, 6));
        // Search four finds just the planted pixel; the quantiles of
        // search two pass a few noise pixels too.
        EXPECT_GE(map.pointCount, 1);
        if (type == 5) {
            EXPECT_EQ(map.pointCount, 1);
        }
        EXPECT_EQ(f->suche2.samples > 0, type == 3);
        EXPECT_EQ(f->suche4.samples > 0, type == 5);
        EXPECT_FALSE(f->operationLaeuft);
    }
}

namespace {

PavetInterpolationsInterface1* gFacade = nullptr;
int gAufrufe = 0;
int gAbbruchNach = -1;  // answer non-zero after this many calls (-1: never)
bool gLaeuftGesehen = false;

int Fortschritt(int, int) {
    gLaeuftGesehen = gLaeuftGesehen || gFacade->operationLaeuft;
    return gAbbruchNach >= 0 && ++gAufrufe > gAbbruchNach ? 1 : 0;
}

}  // namespace

TEST(BlemishSuchen, AbortFromTheCallbackReturnsFiveAndTheNextSearchRunsNormally) {
    for (int type : {9, 10, 11}) {
        SCOPED_TRACE(type);
        auto f = NeueFacade();
        gFacade = f.get();
        uintptr_t callback = reinterpret_cast<uintptr_t>(&Fortschritt);
        f->SetAblaufParameter(PVI_ID_COUNTMSG, &callback);
        int intervall = 1;
        f->SetParameter(PVI_ID_COUNTINTERVALL, &intervall, nullptr);
        Ebene bild = Kalibrierbild(120, 100);
        CBlemishPixel2 map;
        gAufrufe = 0;
        // The first report comes from inside the search: the facade reports
        // nothing of its own before the search has run.
        gAbbruchNach = 0;
        gLaeuftGesehen = false;
        EXPECT_EQ(f->BlemishSuchen(type, &bild.m, &map), PVI_ABBRUCH);
        EXPECT_EQ(gAufrufe, 1);
        EXPECT_TRUE(gLaeuftGesehen);
        EXPECT_FALSE(f->operationLaeuft);
        ErwarteStimmigeZaehler(map);

        gAbbruchNach = -1;
        ASSERT_EQ(f->BlemishSuchen(type, &bild.m, &map), PVI_OK);
        EXPECT_EQ(Flatten(map), Direkt(type == 9 ? Suche::k3 : type == 10 ? Suche::k4 : Suche::k5, &bild.m));
        gFacade = nullptr;
    }
}

TEST(BlemishSuchen, MarkBufferThatCannotBeHadGivesTwoAndTheFacadeStaysUsable) {
    for (int type : {7, 11}) {
        SCOPED_TRACE(type);
        auto f = NeueFacade();
        Ebene bild = Kalibrierbild();
        CBlemishPixel2 map;
        {
            pfbase::AllocationFailureScope fail(1, true);
            EXPECT_EQ(f->BlemishSuchen(type, &bild.m, &map), PVI_FEHLER_SPEICHER);
        }
        EXPECT_FALSE(f->operationLaeuft);
        ErwarteStimmigeZaehler(map);
        ASSERT_EQ(f->BlemishSuchen(type, &bild.m, &map), PVI_OK);
        EXPECT_EQ(Flatten(map), Direkt(type == 7 ? Suche::k1 : Suche::k5, &bild.m));
    }
}

TEST(PixelBlemishSuchen, TypeSevenAddsTheClusterSearchsDefectsToTheMap) {
    auto f = NeueFacade();
    Ebene bild = Kalibrierbild();
    CBlemishPixel2 map, direkt;
    for (CBlemishPixel2* m : {&map, &direkt}) m->pointCount = m->points->AddPunktDefekt(1, 1);
    ASSERT_EQ(f->PixelBlemishSuchen(7, &bild.m, &map), PVI_OK);
    BlemishClusterSuche1().Suchen(&bild.m, &direkt);
    EXPECT_EQ(Flatten(map), Flatten(direkt));
    EXPECT_EQ(map.points->data[0].row, 1);  // kept: no reset
    EXPECT_EQ(f->schrittTabelle->count, 0);

    pfbase::AllocationFailureScope fail(1, true);
    EXPECT_EQ(f->PixelBlemishSuchen(7, &bild.m, &map), PVI_FEHLER_SPEICHER);
}

TEST(PixelBlemishSuchen, EachSlotRunsThePointSearchOfTheType) {
    Ebene bild = Punktbild();
    struct Fall {
        bool zweiter;  // the second slot
        int type;
        int suche;     // 2 or 4
    } faelle[] = {{false, 3, 2}, {false, 5, 4}, {false, 1, 2}, {false, -1, 2},
                  {true, 5, 4},  {true, 3, 2},  {true, 7, 2}};
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(testing::Message() << fall.zweiter << " " << fall.type);
        auto f = NeueFacade();
        CBlemishPixel2 map;
        map.rows = 60;
        map.columns = 100;
        map.correlationLength = 6;
        map.clusterCount = map.clusters->AddClusterDefekt(1, 1, 2, 2);  // not the point search's
        const int r = fall.zweiter ? f->PixelBlemishSuchen2(fall.type, &bild.m, &map)
                                   : f->PixelBlemishSuchen(fall.type, &bild.m, &map);
        ASSERT_EQ(r, PVI_OK);
        EXPECT_EQ(map.clusterCount, 1);
        map.clusterCount = 0;
        map.clusters->Reset();
        EXPECT_EQ(Flatten(map), PunktDirekt(fall.suche == 2 ? 3 : 5, &bild.m, 6));
        EXPECT_EQ(f->suche4.samples > 0, fall.suche == 4);
        EXPECT_EQ(f->schrittTabelle->count, 0);
    }
}
