// The column search and the series search through the facade, and the
// calibration search with its column switch.
#include "FacadeFixture.h"

#include "pixcore/BlemishTestKarte.h"
#include "pixcore/SuchTestBild.h"

#include "defects/BlemishClusterSuche5.h"
#include "defects/BlemishSpaltenSuche1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using blemishtest::FillEveryKind;
using blemishtest::Flatten;
using pvitest::NeueFacade;
using suchtest::Bild;

// A noisy Bayer frame with a faint column from top to bottom and a bright
// pixel.
Bild Spaltenbild(int rows = 120) {
    // The frame is always 64 columns wide; column 20 is raised by 50 over its full height.
    Bild b = suchtest::BayerRauschBild(rows, 64, 10);
    suchtest::SpalteAnheben(b, 20, 0, rows - 1, 50);
    // At the default 120 rows the bright pixel is at (40, 45), the place the merge test looks at
    // again.
    b.at(rows / 3, 45) = 3000;
    return b;
}

// Copies the labels out of the table, so that a test can compare the whole sequence by value.
std::vector<std::string> Texte(const CTimeTable* t) {
    std::vector<std::string> v;
    for (int i = 0; i < t->count; ++i) v.emplace_back(t->texts[i]);
    return v;
}

// The column search of an id run on its own into an empty map.
std::vector<int> SpaltenDirekt(int id, CI2Matrix* bild, CBlemishPixel2& m) {
    // The reference behind the conditional has the type BlemishSpaltenSuche1 in both cases, since
    // the second search derives from the first. As in the facade, every id other than 272 takes
    // the second search.
    BlemishSpaltenSuche1 eins(nullptr);
    BlemishSpaltenSuche2 zwei(nullptr);
    (id == 272 ? eins : zwei).Suchen(bild, &m);
    return Flatten(m);
}

// The arguments come cluster first, while the block holds the column switch in int 2 and the
// cluster switch in int 3.
void SetzeSchalter(PavetInterpolationsInterface1* f, int cluster, int spalten) {
    pvitest::AendereBlock(f, ID_BLEMISH_SUCHE_PRM, [&](int* ints, double*) {
        ints[2] = spalten;
        ints[3] = cluster;
    });
}

}  // namespace

TEST(BlemishSpaltenSuche, IdChoosesTheSearchAndTheTableAppended) {
    for (int id : {272, 273, 5}) {
        SCOPED_TRACE(id);
        auto f = NeueFacade();
        Bild b = Spaltenbild();
        const std::vector<uint16_t> vorher = b.pixels;
        CBlemishPixel2 map, direkt;
        FillEveryKind(map);  // emptied; its correlation length kept
        // The direct search starts with the same correlation length, so a difference between the
        // two maps can only come from the facade.
        direkt.correlationLength = map.correlationLength;
        ASSERT_EQ(f->BlemishSpaltenSuche(id, &b.m, &map), PVI_OK);
        EXPECT_EQ(b.pixels, vorher);
        EXPECT_EQ(Flatten(map), SpaltenDirekt(id, &b.m, direkt));
        EXPECT_GE(map.columnDefectCount, 1);
        EXPECT_EQ(Texte(f->schrittTabelle.get()),
                  (std::vector<std::string>{"Start : 120 64 0 0", "BlemishSpaltenSuche : 120 64 0 0"}));
        BlemishSpaltenSuche1* lief = id == 272 ? f->spaltenSuche1.get() : f->spaltenSuche2.get();
        BlemishSpaltenSuche1* nicht = id == 272 ? f->spaltenSuche2.get() : f->spaltenSuche1.get();
        EXPECT_GT(lief->GetTimeTable()->count, 0);
        // The empty table of the other search proves which of the two ran.
        EXPECT_EQ(nicht->GetTimeTable()->count, 0);
        // Ids 272 and 273 have the column searches' tables; any other id
        // appends the empty fallback.
        EXPECT_EQ(f->GetZeitTabelle(272), f->spaltenSuche1->GetTimeTable());
        EXPECT_EQ(f->GetZeitTabelle(273), f->spaltenSuche2->GetTimeTable());
        EXPECT_EQ(f->GetTimeTable(0)->count, id == 5 ? 0 : lief->GetTimeTable()->count);
        // The monitor's maximum is kept at 1 or more, even where a search announces no messages.
        EXPECT_EQ(f->monitor.maxCount, std::max(lief->GetMaxSendCount(120, 64), 1));
    }
}

// Both cluster-search types find the faint column over the frame's whole
// height, and nothing else: the flat noise around it marks nothing.
TEST(BlemishSpaltenSuche, BothClusterTypesFindTheFaintColumnAndNothingElse) {
    for (int typ : {10, 11})
        for (int id : {272, 273}) {
            SCOPED_TRACE(testing::Message() << "type " << typ << " id " << id);
            auto f = NeueFacade();
            pvitest::AendereBlock(f.get(), ID_BLEMISH_SUCHE_PRM, [&](int* ints, double*) { ints[4] = typ; });
            // Built without the bright pixel of Spaltenbild, which would be a defect of its own
            // and spoil the check for nothing else.
            Bild b = suchtest::BayerRauschBild(120, 64, 10);
            suchtest::SpalteAnheben(b, 20, 0, 119, 50);
            CBlemishPixel2 map;
            ASSERT_EQ(f->BlemishSpaltenSuche(id, &b.m, &map), PVI_OK);
            ASSERT_EQ(map.columnDefectCount, 1);
            EXPECT_EQ(map.columnDefects->data[0].column, 20);
            EXPECT_EQ(map.columnDefects->data[0].firstRow, 0);
            EXPECT_EQ(map.columnDefects->data[0].lastRow, 119);
            EXPECT_EQ(map.pointCount + map.rowDefectCount + map.clusterCount + map.doubleColumnCount, 0);
        }
}

TEST(BlemishSpaltenSuche, FrameTooShortToSmoothIsRefusedWithTheMapReset) {
    auto f = NeueFacade();
    Bild b = Spaltenbild(19);
    CBlemishPixel2 map;
    // Filled beforehand, so the zeros below show that a refused search still empties the map and
    // leaves no results of an earlier one.
    FillEveryKind(map);
    EXPECT_EQ(f->BlemishSpaltenSuche(273, &b.m, &map), PVI_FEHLER_GROESSE);
    EXPECT_EQ(map.pointCount + map.columnDefectCount + map.clusterCount + map.rowDefectCount, 0);
}

namespace {

// The callback is a plain function and can carry no state, so its calls are counted here. A test
// has to set the count to 0 before its search.
int gAufrufe = 0;
// Lets the first message pass and asks for the abort from the second on, so the search is stopped
// while it is running.
int Abbrechen(int, int) { return ++gAufrufe >= 2 ? 1 : 0; }

}  // namespace

TEST(BlemishSpaltenSuche, AbortFromTheCallbackReturnsFiveAndTheNextSearchRuns) {
    auto f = NeueFacade();
    uintptr_t callback = reinterpret_cast<uintptr_t>(&Abbrechen);
    // The parameter is handed over as the address of a variable that holds the function's address,
    // not as the function pointer itself.
    f->SetAblaufParameter(PVI_ID_COUNTMSG, &callback);
    int intervall = 1;
    f->SetParameter(PVI_ID_COUNTINTERVALL, &intervall, nullptr);
    Bild b = Spaltenbild();
    CBlemishPixel2 map;
    gAufrufe = 0;
    EXPECT_EQ(f->BlemishSpaltenSuche(273, &b.m, &map), PVI_ABBRUCH);
    // The aborted search has given up its work buffer.
    EXPECT_EQ(f->spaltenSuche2->work.data, nullptr);
    // The map is back on its own monitor and keeps no pointer to one that belongs to somebody
    // else.
    EXPECT_EQ(map.monitor, &map.builtInMonitor);
    // The callback must be taken out first: its count is already at 2, so it would abort the next
    // search at the first message.
    callback = 0;
    f->SetAblaufParameter(PVI_ID_COUNTMSG, &callback);
    CBlemishPixel2 direkt;
    direkt.correlationLength = map.correlationLength;
    // The same map is used again, so anything the aborted run left in it would show in the
    // comparison with the direct search.
    ASSERT_EQ(f->BlemishSpaltenSuche(273, &b.m, &map), PVI_OK);
    EXPECT_EQ(Flatten(map), SpaltenDirekt(273, &b.m, direkt));
}

TEST(BlemishSuchen, ColumnSwitchAloneSearchesStraightIntoTheMap) {
    auto f = NeueFacade();
    SetzeSchalter(f.get(), 0, 1);
    Bild b = Spaltenbild();
    const std::vector<uint16_t> vorher = b.pixels;
    CBlemishPixel2 map, direkt;
    FillEveryKind(map);
    direkt.correlationLength = map.correlationLength;
    ASSERT_EQ(f->BlemishSuchen(11, &b.m, &map), PVI_OK);
    // Without the cluster switch there is no correction step, so the caller's image stays as it
    // was.
    EXPECT_EQ(b.pixels, vorher);
    EXPECT_EQ(Flatten(map), SpaltenDirekt(273, &b.m, direkt));
    const int total = f->spaltenSuche2->GetMaxSendCount(120, 64);
    EXPECT_EQ(f->GetMaxSendCountBlemish(11, &b.m, &map), total);
    EXPECT_EQ(f->monitor.maxCount, std::max(total, 1));
    const std::vector<std::string> t = Texte(f->schrittTabelle.get());
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "Start : 120 64 0 0");
    // A find at position 0 tests the beginning of the label; the two numbers after the frame size
    // are left open.
    EXPECT_EQ(t[1].rfind("BlemishSpaltenSuchen : 120 64 ", 0), 0u);
    EXPECT_EQ(t[2], "BlemishSuchen : 120 64 " + std::to_string(std::max(total, 1)) + " " +
                        std::to_string(f->monitor.count));
    EXPECT_EQ(f->GetTimeTable(0)->count, f->spaltenSuche2->GetTimeTable()->count);
    EXPECT_FALSE(f->operationLaeuft);
}

TEST(BlemishSuchen, BothSwitchesCorrectTheImageThenMergeTheColumns) {
    auto f = NeueFacade();
    SetzeSchalter(f.get(), 1, 1);
    Bild b = Spaltenbild();
    CBlemishPixel2 map;

    // The same steps by hand: the cluster search, the 504 correction of
    // what it found, the column search on the corrected image, the merge.
    Bild erwartetBild = b;
    CBlemishPixel2 erwartet, spalten;
    erwartet.rows = 120;
    erwartet.columns = 64;
    BlemishClusterSuche5 cluster(nullptr);
    cluster.SetClusterKrlLen();
    cluster.Suchen(&erwartetBild.m, &erwartet);
    // Without a find here the correction would have nothing to do and the image comparison below
    // would prove little.
    ASSERT_GT(erwartet.pointCount + erwartet.clusterCount, 0);  // the bright pixel
    // The correction by hand runs on a facade of its own, so it leaves the parameters and the step
    // table of the tested one alone.
    auto hilfe = NeueFacade();
    ASSERT_EQ(hilfe->BlemishKorrektur(504, &erwartetBild.m, &erwartet), PVI_OK);
    // The columns go into a separate map, because a search empties the map it is given and would
    // lose the clusters and points.
    BlemishSpaltenSuche2(nullptr).Suchen(&erwartetBild.m, &spalten);
    ASSERT_EQ(spalten.columnDefectCount, 1);
    erwartet.AddCBlemishPixel2(&spalten);

    ASSERT_EQ(f->BlemishSuchen(11, &b.m, &map), PVI_OK);
    // With both switches on the caller's image is changed, unlike with the column switch alone.
    EXPECT_EQ(b.pixels, erwartetBild.pixels);
    EXPECT_NE(b.at(40, 45), 3000);  // corrected in the caller's image
    EXPECT_EQ(Flatten(map), Flatten(erwartet));
    EXPECT_EQ(map.monitor, &map.builtInMonitor);
    // The correction's labels stay out of the search's step table.
    const std::vector<std::string> t = Texte(f->schrittTabelle.get());
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "Start : 120 64 0 0");
    EXPECT_EQ(t[1], "BlemishClusterSuchen : 120 64 0 0");
    EXPECT_EQ(t[2].rfind("BlemishSpaltenSuchen : 120 64 ", 0), 0u);
    EXPECT_EQ(t[3].rfind("AddCBlemishPixel2 : 120 64 ", 0), 0u);
    EXPECT_EQ(t[4].rfind("BlemishSuchen : 120 64 ", 0), 0u);
    // The ids run from 0 without a gap, so the correction in between has not used up a number
    // either.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->schrittTabelle->ids[i], i);
    // The announced total is the sum of cluster search, column search and merge; the correction
    // adds nothing to it.
    EXPECT_EQ(f->GetMaxSendCountBlemish(11, &b.m, &map),
              f->clusterSuche5->GetMaxSendCount(120, 64) + f->spaltenSuche2->GetMaxSendCount(120, 64) +
                  map.GetMaxSendCount_Add(120, 64));
}

TEST(BlemishNLPSuchen, ElevenFramesAreSearchedAndTheAnswerIsZero) {
    std::vector<pvitest::Ebene> frames;
    std::vector<CI2Matrix*> zeiger;
    std::vector<int> x;
    for (int i = 1; i <= 11; ++i) {
        // Frame i is flat at 100 * i and belongs to x = i, so every pixel lies on one straight
        // line that ends at 1100.
        frames.emplace_back(4, 5, static_cast<uint16_t>(100 * i));
        x.push_back(i);
    }
    // 1500 is 400 above the 1100 the line gives for x = 11.
    frames[10].At(2, 3) = 1500;  // off the line in the eleventh frame only
    // The addresses are taken once the vector is complete; growing it can move the frames and
    // would leave earlier pointers dangling.
    for (auto& e : frames) zeiger.push_back(&e.m);
    auto f = NeueFacade();
    pvitest::AendereBlock(f.get(), ID_BLEMISH_SUCHE_PRM, [](int*, double* d) { d[6] = 5.0; });
    CBlemishPixel2 map;
    FillEveryKind(map);
    EXPECT_EQ(f->BlemishNLPSuchen(202, 11, zeiger.data(), x.data(), &map), PVI_OK);
    EXPECT_EQ(map.rows, 4);
    EXPECT_EQ(map.columns, 5);
    // The points from FillEveryKind are gone and the one found here has taken their place.
    ASSERT_EQ(map.pointCount, 1);
    EXPECT_EQ(map.points->data[0].row, 2);
    EXPECT_EQ(map.points->data[0].column, 3);
    // The other lists are the map's own.
    EXPECT_EQ(map.columnDefectCount, 1);
    // A search that finds nothing answers 0 too; a refused series -1.
    frames[10].At(2, 3) = 1100;
    // With 1100 the pixel is back on the line, and the point of the first search must not survive
    // in the map.
    EXPECT_EQ(f->BlemishNLPSuchen(202, 11, zeiger.data(), x.data(), &map), PVI_OK);
    EXPECT_EQ(map.pointCount, 0);
    // The same arrays are passed with a count of 1, and a series of one frame is refused.
    EXPECT_EQ(f->BlemishNLPSuchen(202, 1, zeiger.data(), x.data(), &map), -1);
}
