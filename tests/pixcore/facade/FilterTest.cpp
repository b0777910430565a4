// Noise and sharpening filters through the facade: the camera core's two
// in-place calls, the region forms with outputs of the input's and of the
// region's size, the Bayer and one-plane forms, ids, aborts, failing
// filters and refused input.
#include "FacadeFixture.h"

#include "base/Alloc.h"
#include "core/DaempfungsLuts.h"
#include "filters/KantenGlaettung.h"
#include "filters/RauschfilterKrmGlt.h"
#include "filters/SchaerfeFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::Facade;
using pvitest::kUnberuehrt;
using pvitest::NeueFacade;
using pvitest::Schritte;

// Three planes of a textured colour image, deterministic.
struct Drei {
    // One generator state runs on through red, green and blue, so the three planes differ from
    // each other, while equal size and seed always give the same image. A test that needs a
    // second, different picture must pass another seed.
    Drei(int rows, int cols, uint32_t seed = 7) : r(rows, cols), g(rows, cols), b(rows, cols) {
        for (Ebene* e : {&r, &g, &b})
            for (uint16_t& v : e->px) {
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat after short cycles, hence the shift by
                // 8. Values lie between 2000 and 10999: seed 7 becomes 3429651764, shifted
                // 13397077, modulo 9000 gives 5077, and the first red pixel is 7077.
                v = static_cast<uint16_t>(2000 + (seed >> 8) % 9000);
            }
    }
    // Declaring this copy constructor leaves the struct without an implicit move constructor, so a
    // Drei handed on by value is copied plane by plane wherever the copy is not elided.
    Drei(const Drei& o) : r(o.r), g(o.g), b(o.b) {}
    // The block of rows x cols starting at (y, x).
    Drei Ausschnitt(int y, int x, int rows, int cols) const {
        // The texture the constructor fills in is overwritten completely below. Nothing checks the
        // bounds here: y + rows and x + cols must stay within the source planes.
        Drei d(rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                d.r.At(i, j) = r.At(y + i, x + j);
                d.g.At(i, j) = g.At(y + i, x + j);
                d.b.At(i, j) = b.At(y + i, x + j);
            }
        return d;
    }
    // Only pixel values are compared, not the dimensions: planes of 20 x 24 and 24 x 20 with the
    // same sequence of values would count as equal.
    bool operator==(const Drei& o) const { return r.px == o.r.px && g.px == o.g.px && b.px == o.b.px; }
    Ebene r, g, b;
};

// Block 6001 with the noise filter's passes for green, red and blue and
// its kernel constant (ints 31 to 34), the rest as constructed.
struct RauschWerte {
    // The arguments come as green, red, blue, unlike the red, green, blue order of the plane
    // arguments. With 2, 1, 1, 128 green gets two passes and the others one. All remaining ints
    // and doubles are zero.
    RauschWerte(int g, int r, int b, int k) : ints{}, d{} {
        ints[31] = g;
        ints[32] = r;
        ints[33] = b;
        ints[34] = k;
    }
    int ints[40];
    double d[6];
};

// A test has to hand the same four numbers to Rausch6017 or to its directly run filter, otherwise
// the expected image belongs to other settings.
void RauschBlock(PavetInterpolationsInterface1& f, int g, int r, int b, int k) {
    RauschWerte w(g, r, b, k);
    f.SetParameter(ID_NOISEFILTER_PRM, w.ints, w.d);
}

// 6017's class run directly on copies, as the facade should run it.
Drei Rausch6017(const Drei& in, int g, int r, int b, int k) {
    // The filter takes non-const matrices, so it works on copies and the caller's image stays as
    // it was. Source and target are separate buffers here, which gives the in-place calls
    // something independent to be measured against.
    Drei ein(in), aus(in);
    RauschfilterKrmGlt001 filter;
    RauschWerte w(g, r, b, k);
    filter.SetParameter(w.ints, w.d);
    // An EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a Drei.
    EXPECT_EQ(filter.Filterung(&ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m), 0);
    return aus;
}

TEST(Rauschen, CameraCoreCallFiltersThroughTheWorkPlanesIntoTheCallersPlanes) {
    auto f = NeueFacade();
    RauschBlock(*f, 2, 1, 1, 128);
    Drei bild(30, 44);
    // This has to be computed before the call, since the facade overwrites bild with the result.
    const Drei erwartet = Rausch6017(bild, 2, 1, 1, 128);
    ASSERT_EQ(f->RauschFilter(6017, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_TRUE(bild == erwartet);
    // The work planes keep their buffers at the image's size.
    for (const CI2Matrix& m : f->arbeit) {
        EXPECT_NE(m.data, nullptr);
        EXPECT_EQ(m.rows, 30);
        EXPECT_EQ(m.columns, 44);
    }
    // Its own three labels; the nested region form adds "Ende" with id 0
    // and resets nothing.
    const std::vector<std::pair<int, std::string>> soll = {{0, "Start : 30 44 0 0"},
                                                           {1, "CopyMatrix : 30 44 0 0"},
                                                           {0, "Ende : 29 43 0 0"},
                                                           {2, "RauschFilter 6017 : 30 44 0 0"}};
    // The pairs are step id and label. The region form prints last minus first index, so 30 x 44
    // appears as 29 43, whereas the in-place call prints the sizes themselves.
    EXPECT_EQ(Schritte(*f), soll);
    EXPECT_FALSE(f->operationLaeuft);
    // The filter's own steps are in the overall table.
    EXPECT_GT(f->GetTimeTable(0)->count, 0);
    // A second call gives the same, with the tables holding that call only.
    Drei zweites(30, 44, 99);
    // Another seed gives another picture, so work planes still holding the first image would show
    // up as a wrong result.
    const Drei erwartet2 = Rausch6017(zweites, 2, 1, 1, 128);
    // Taken before the second run: tables that went on adding instead of starting afresh would
    // show a higher count afterwards.
    const int gesamt = f->GetTimeTable(0)->count;
    ASSERT_EQ(f->RauschFilter(6017, &zweites.r.m, &zweites.g.m, &zweites.b.m), PVI_OK);
    EXPECT_TRUE(zweites == erwartet2);
    EXPECT_EQ(f->GetTimeTable(0)->count, gesamt);
    EXPECT_EQ(Schritte(*f).size(), 4u);
}

TEST(Rauschen, RegionFormWithInputSizedOutputsFiltersDirectly) {
    auto f = NeueFacade();
    RauschBlock(*f, 1, 2, 1, 64);
    Drei ein(24, 36), aus(24, 36);
    // The expectation is the whole 24 x 36 image filtered, not just the region: with outputs of
    // the input's size the region does not limit what is written.
    const Drei erwartet = Rausch6017(ein, 1, 2, 1, 64);
    CBereich_Offset reg = pvitest::Bereich(2, 3, 20, 30, 0);
    ASSERT_EQ(f->RauschFilter(6017, &reg, &ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m), PVI_OK);
    EXPECT_TRUE(aus == erwartet);
    for (const CI2Matrix& m : f->arbeit) EXPECT_EQ(m.data, nullptr);  // none were taken
    // Rows 2 to 20 and columns 3 to 30 are printed as differences, 18 and 27, followed by the
    // first row and column. Called directly, the form numbers its end step 1, not 0 as when nested
    // in the three-plane in-place call.
    const std::vector<std::pair<int, std::string>> soll = {{0, "Start : 18 27 2 3"}, {1, "Ende : 18 27 2 3"}};
    EXPECT_EQ(Schritte(*f), soll);
}

TEST(Rauschen, RegionFormWithRegionSizedOutputsFiltersThroughWorkPlanesAndClearsThem) {
    auto f = NeueFacade();
    RauschBlock(*f, 1, 2, 1, 64);
    // Both ends of a region are inclusive, so rows 2 to 20 make 19 and columns 3 to 30 make 28.
    // Exactly this size selects the path through the work planes.
    Drei ein(24, 36), aus(19, 28);
    const Drei vorher(ein);
    // The block is cut out first and filtered afterwards. Pixels just outside the region therefore
    // must not influence its edge, which filtering the whole image and cropping later would allow.
    const Drei erwartet = Rausch6017(ein.Ausschnitt(2, 3, 19, 28), 1, 2, 1, 64);
    CBereich_Offset reg = pvitest::Bereich(2, 3, 20, 30, 0);
    ASSERT_EQ(f->RauschFilter(6017, &reg, &ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m), PVI_OK);
    EXPECT_TRUE(aus == erwartet);
    EXPECT_TRUE(ein == vorher);  // only the work planes were filtered from
    // Unlike the in-place call, which keeps its buffers for the next image, this form has to leave
    // the work planes empty.
    for (const CI2Matrix& m : f->arbeit) {
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(m.rows, 0);
    }
}

// The Bayer mosaic is filtered as its four lattices, so the monitor counts
// four single-plane runs; the one-plane form one.
TEST(Rauschen, BayerFormCountsFourTimesTheFiltersSinglePlaneRun) {
    auto f = NeueFacade();
    RauschBlock(*f, 1, 3, 1, 64);
    RauschfilterKrmGlt001 direkt;
    RauschWerte w(1, 3, 1, 64);
    direkt.SetParameter(w.ints, w.d);
    // The count is asked for without any image. With 1, 3 and 1 passes it is 3, so the Bayer run
    // below must announce and reach 12.
    const int einzeln = direkt.GetMaxSendCount0(nullptr, nullptr);
    ASSERT_EQ(einzeln, 3);

    Drei bild(20, 24);
    Ebene aus(20, 24), erwartet(20, 24), ein(bild.r);
    // The expected mosaic comes from the same class, so the comparison covers how the facade
    // passes planes and settings on, not the filter's arithmetic.
    ASSERT_EQ(direkt.FilterungBayermask(&ein.m, &erwartet.m), 0);
    CBereich_Offset reg = pvitest::Bereich(0, 0, 19, 23, 0);
    ASSERT_EQ(f->RauschFilterBayermask(6017, &reg, &bild.r.m, &aus.m), PVI_OK);
    EXPECT_EQ(f->monitor.maxCount, 4 * einzeln);
    // Reaching the announced maximum shows that the monitor counted the run through to its end.
    EXPECT_EQ(f->monitor.count, 4 * einzeln);
    EXPECT_EQ(aus.px, erwartet.px);

    ASSERT_EQ(f->RauschFilter(6017, &reg, &bild.g.m, &aus.m), PVI_OK);
    // The maximum drops from 12 back to 3, so each operation sets it anew rather than adding to
    // the last one.
    EXPECT_EQ(f->monitor.maxCount, einzeln);
    // Through a work plane of the region's size.
    Ebene klein(10, 12), kleinErwartet(10, 12), ausschnitt(10, 12);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ausschnitt.At(y, x) = bild.b.At(4 + y, 6 + x);
    ASSERT_EQ(direkt.FilterungBayermask(&ausschnitt.m, &kleinErwartet.m), 0);
    // The 10 x 12 block from row 4 and column 6 ends at row 13 and column 17. Both starts are
    // even, so the cut-out keeps the mosaic's phase.
    reg = pvitest::Bereich(4, 6, 13, 17, 0);
    ASSERT_EQ(f->RauschFilterBayermask(6017, &reg, &bild.b.m, &klein.m), PVI_OK);
    EXPECT_EQ(klein.px, kleinErwartet.px);
    EXPECT_EQ(f->arbeit[1].data, nullptr);
}

TEST(Rauschen, OnePlaneInPlaceRunsTheIdsFilter) {
    for (int id : {6016, 6017, 6018}) {
        SCOPED_TRACE(id);
        auto f = NeueFacade();
        RauschBlock(*f, 1, 2, 1, 100);
        Drei bild(16, 20);
        Ebene ein(bild.r), erwartet(16, 20);
        RauschWerte w(1, 2, 1, 100);
        // The base class pointer lets all three ids share one expectation path; exactly one of the
        // next three lines fills it.
        std::unique_ptr<RauschfilterKrmGlt000> direkt;
        if (id == 6016) direkt.reset(new RauschfilterKrmGlt000);
        if (id == 6017) direkt.reset(new RauschfilterKrmGlt001);
        if (id == 6018) direkt.reset(new RauschfilterKrmGlt002);
        direkt->SetParameter(w.ints, w.d);
        ASSERT_EQ(direkt->Filterung(&ein.m, &erwartet.m), 0);
        ASSERT_EQ(f->RauschFilter(id, &bild.r.m), PVI_OK);
        EXPECT_EQ(bild.r.px, erwartet.px);
        // The nested region form started the tables afresh.
        const std::vector<std::pair<int, std::string>> soll = {
            {0, "Start : 15 19 0 0"}, {1, "Ende : 15 19 0 0"}, {2, "RauschFilter " + std::to_string(id) + " : 16 20 0 0"}};
        // Because the nested form resets the tables, no earlier step of the outer call remains,
        // only its closing label, which has id 2 and the sizes 16 20 in place of the index
        // differences 15 19.
        EXPECT_EQ(Schritte(*f), soll);
    }
}

// A non-zero answer asks the running operation to stop, so the run ends at the first message that
// gets here.
int Abbrechen(int, int) { return 1; }

TEST(Rauschen, AbortDuringTheInPlaceRunReturnsFive) {
    auto f = NeueFacade();
    RauschBlock(*f, 2, 1, 1, 128);
    // The function pointer travels as an integer, and the setter receives the address of that
    // integer. A value of 0, as further down, takes the callback out again.
    uintptr_t cb = reinterpret_cast<uintptr_t>(&Abbrechen);
    f->SetAblaufParameter(PVI_ID_COUNTMSG, &cb);
    int eins = 1;
    // Such a small image yields only a few counts; with an interval of 1 they are sure to reach
    // the callback.
    f->SetParameter(PVI_ID_COUNTINTERVALL, &eins, nullptr);
    Drei bild(16, 20);
    EXPECT_EQ(f->RauschFilter(6017, &bild.r.m, &bild.g.m, &bild.b.m), PVI_ABBRUCH);
    EXPECT_FALSE(f->operationLaeuft);
    // Even an aborted run must write its closing label and clear the running flag, otherwise the
    // facade would look busy to the next caller.
    EXPECT_EQ(Schritte(*f).back().second, "RauschFilter 6017 : 16 20 0 0");
    // The next run without the callback is normal.
    uintptr_t keiner = 0;
    f->SetAblaufParameter(PVI_ID_COUNTMSG, &keiner);
    Drei zweites(16, 20);
    const Drei erwartet = Rausch6017(zweites, 2, 1, 1, 128);
    ASSERT_EQ(f->RauschFilter(6017, &zweites.r.m, &zweites.g.m, &zweites.b.m), PVI_OK);
    EXPECT_TRUE(zweites == erwartet);
}

// ---------------------------------------------------------------------------
// Sharpening

// The block 11001 the tests use: the camera core writes ints 0 and 1.
std::vector<int> SchaerfeBlock(PavetInterpolationsInterface1& f) {
    std::vector<int> ints(14);
    // The block is read first so that only ints 0 and 1 change and the other twelve keep the
    // facade's defaults. The complete block is returned because the directly run class needs the
    // same values.
    f.GetParameter(ID_SCHAERFEFILTER_PRM, ints.data(), nullptr);
    ints[0] = 2;
    ints[1] = 3;
    f.SetParameter(ID_SCHAERFEFILTER_PRM, ints.data(), nullptr);
    return ints;
}

// The id's class run directly on copies with the facade's set-up.
template <class F, class T>
Drei Direkt(const Drei& in, std::vector<int> ints, T&& tabellen) {
    // The settings go in before the tables and the tables before the run. The two general values
    // must agree with what the facade gives its own filter objects, or each comparison built on
    // this fails.
    Drei ein(in), aus(in);
    F filter;
    int allgemein[2] = {0x3fff, 50};
    filter.SetParameter(ints.data(), nullptr);
    filter.SetParameterPVIA(allgemein, nullptr);
    tabellen(filter);
    EXPECT_EQ(filter.Schaerfung(&ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m), 0);
    return aus;
}

Drei SchaerfeDirekt(int id, const Drei& in, const std::vector<int>& ints) {
    // Both tables live until this function returns and the filter only inside Direkt, so the
    // pointers it is given outlast it. They are fresh objects, independent of the facade's shared
    // ones.
    DaempfungsLut000 lut;
    WurzelLuts000 wurzeln;
    // This stands in for the classes that take no tables; being generic, it accepts whichever
    // filter type Direkt creates.
    auto keine = [](auto&) {};
    // Class numbers do not follow the ids in one run: 11002 to 11005 are sharpening classes 000 to
    // 003, 11006 to 11011 the edge smoothing classes 000 to 005, then 11012 and 11013 go on with
    // sharpening 004 and 005.
    switch (id) {
        case 11002: return Direkt<SchaerfeFilter000>(in, ints, keine);
        case 11004: return Direkt<SchaerfeFilter002>(in, ints, keine);
        case 11005: return Direkt<SchaerfeFilter003>(in, ints, keine);
        case 11006: return Direkt<KantenGlaettung000>(in, ints, keine);
        case 11007: return Direkt<KantenGlaettung001>(in, ints, keine);
        case 11008: return Direkt<KantenGlaettung002>(in, ints, keine);
        case 11009: return Direkt<KantenGlaettung003>(in, ints, keine);
        case 11010: return Direkt<KantenGlaettung004>(in, ints, keine);
        case 11011: return Direkt<KantenGlaettung005>(in, ints, keine);
        case 11012:
            return Direkt<SchaerfeFilter004>(in, ints, [&](SchaerfeFilter004& s) { s.SetDaempfungsLut(&lut); });
        case 11013:
            return Direkt<SchaerfeFilter005>(in, ints, [&](SchaerfeFilter005& s) {
                s.SetDaempfungsLut(&lut);
                s.SetWurzelLuts(&wurzeln);
            });
        // 11003 has no case of its own and shares this branch with unknown ids such as 11099.
        default: return Direkt<SchaerfeFilter001>(in, ints, keine);
    }
}

TEST(Schaerfe, CameraCoreCallRunsTheDefaultWithTheFacadesTables) {
    auto f = NeueFacade();
    const std::vector<int> ints = SchaerfeBlock(*f);
    Drei bild(22, 30);
    const Drei erwartet = SchaerfeDirekt(11013, bild, ints);
    // The id -1 stands for the default 11013, which the last label below spells out.
    ASSERT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_TRUE(bild == erwartet);
    // The facade's shared tables were built for the block's values.
    EXPECT_EQ(f->daempfungsLut.length, ints[10]);
    EXPECT_NE(f->daempfungsLut.table, nullptr);
    EXPECT_EQ(f->wurzelLuts.x0, ints[11]);
    EXPECT_NE(f->wurzelLuts.rising, nullptr);
    const std::vector<std::pair<int, std::string>> soll = {{0, "Start : 22 30 0 0"},
                                                           {1, "CopyMatrix : 22 30 0 0"},
                                                           {2, "SchaerfeFilter 11013 : 22 30 0 0"}};
    EXPECT_EQ(Schritte(*f), soll);
    EXPECT_FALSE(f->operationLaeuft);
    EXPECT_GT(f->GetTimeTable(0)->count, 0);
}

TEST(Schaerfe, EveryIdRunsItsClass) {
    for (int id : {11002, 11003, 11004, 11005, 11006, 11007, 11008, 11009, 11010, 11011, 11012, 11013, 11099}) {
        SCOPED_TRACE(id);
        auto f = NeueFacade();
        const std::vector<int> ints = SchaerfeBlock(*f);
        // The id doubles as the seed, so every id filters its own texture.
        Drei bild(18, 26, id);
        const Drei erwartet = SchaerfeDirekt(id, bild, ints);
        ASSERT_EQ(f->SchaerfeFilter(id, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        EXPECT_TRUE(bild == erwartet);
    }
}

// The region form writes outputs of the region's size through work planes
// it clears; its labels carry the region's sizes.
TEST(Schaerfe, RegionFormFiltersTheRegionIntoRegionSizedOutputs) {
    auto f = NeueFacade();
    const std::vector<int> ints = SchaerfeBlock(*f);
    Drei ein(30, 40), aus(20, 25);
    const Drei vorher(ein);
    const Drei erwartet = SchaerfeDirekt(11013, ein.Ausschnitt(5, 7, 20, 25), ints);
    CBereich reg;
    // Init takes column before row: columns 7 to 31 and rows 5 to 24, that is 25 by 20. The
    // Bereich helper used elsewhere takes the row first.
    reg.Init(7, 5, 31, 24);
    ASSERT_EQ(f->SchaerfeFilter(-1, &reg, &ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m), PVI_OK);
    EXPECT_TRUE(aus == erwartet);
    EXPECT_TRUE(ein == vorher);
    for (const CI2Matrix& m : f->arbeit) EXPECT_EQ(m.data, nullptr);
    const std::vector<std::pair<int, std::string>> soll = {{0, "Start : 20 25 5 7"},
                                                           {1, "CopyMatrix : 20 25 5 7"},
                                                           {2, "SchaerfeFilter 11013 : 20 25 5 7"}};
    // These labels carry the true sizes 20 25, not the differences 19 24 that the noise filter's
    // region form would print, followed by the first row and column.
    EXPECT_EQ(Schritte(*f), soll);
}

// The filter's own failures fail the camera core's step: an abort, and a
// buffer of its run that cannot be had. A shared table that cannot be
// rebuilt for new values stops the run before anything is written.
TEST(Schaerfe, SharpeningThatFailsReturnsItsCode) {
    auto f = NeueFacade();
    std::vector<int> ints = SchaerfeBlock(*f);
    Drei bild(16, 20);
    // This run allocates the work planes and builds both tables. Without it the allocation numbers
    // used below would point at other buffers.
    ASSERT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    {
        // The work planes are reused and the tables built: the filter object
        // is the first allocation, the run's first buffer the second.
        pfbase::AllocationFailureScope scope(2);
        EXPECT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_SPEICHER);
    }
    EXPECT_FALSE(f->operationLaeuft);
    // A different damping length makes the existing table unusable, so the next run has to build a
    // new one before it filters.
    ints[10] = 300;
    f->SetParameter(ID_SCHAERFEFILTER_PRM, ints.data(), nullptr);
    // The copy is made after the first failure, so the later comparison speaks only for the run
    // whose table could not be built.
    const Drei vorher(bild);
    {
        // Now the new damping table is the second.
        pfbase::AllocationFailureScope scope(2);
        EXPECT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_SPEICHER);
    }
    EXPECT_TRUE(bild == vorher);
    uintptr_t cb = reinterpret_cast<uintptr_t>(&Abbrechen);
    f->SetAblaufParameter(PVI_ID_COUNTMSG, &cb);
    int eins = 1;
    f->SetParameter(PVI_ID_COUNTINTERVALL, &eins, nullptr);
    // With the failure scope closed the new table can be built, so this run gets as far as
    // filtering before the callback stops it. The next call repeats the abort with an edge
    // smoothing class.
    EXPECT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &bild.b.m), PVI_ABBRUCH);
    EXPECT_EQ(f->SchaerfeFilter(11006, &bild.r.m, &bild.g.m, &bild.b.m), PVI_ABBRUCH);
    EXPECT_FALSE(f->operationLaeuft);
}

TEST(Schaerfe, WorkPlanesThatCannotBeHadReturnTwoWithoutFiltering) {
    auto f = NeueFacade();
    Drei bild(16, 20);
    const Drei vorher(bild);
    {
        // On a new facade the work planes do not exist yet, so the very first allocation already
        // belongs to them.
        pfbase::AllocationFailureScope scope(1);
        EXPECT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_SPEICHER);
    }
    {
        pfbase::AllocationFailureScope scope(1);
        EXPECT_EQ(f->RauschFilter(6017, &bild.r.m, &bild.g.m, &bild.b.m), PVI_FEHLER_SPEICHER);
    }
    EXPECT_TRUE(bild == vorher);
    // The closing label has id 1 here, not 2, because the copy step was never reached.
    EXPECT_EQ(Schritte(*f).back(), std::make_pair(1, std::string("RauschFilter 6017 : 16 20 0 0")));
}

// ---------------------------------------------------------------------------
// Refused input: the defined code, nothing written.

TEST(FilterEingaben, RegionsOutsideThePlanesAndOutputsThatCannotHoldTheResultAreRefused) {
    auto f = NeueFacade();
    Drei ein(20, 24);
    const Drei einVorher(ein);
    struct Fall {
        const char* name;
        CBereich_Offset reg;
        int rows, cols;  // outputs
    };
    // Outputs in the first three cases have exactly the region's size, so the region alone can be
    // the reason for refusal. Rows 0 to 20, for instance, are 21, one more than the input has. The
    // last two cases use a valid 10 x 10 region with unsuitable outputs.
    const Fall faelle[] = {
        {"region past the last row", pvitest::Bereich(0, 0, 20, 23, 0), 21, 24},
        {"region past the last column", pvitest::Bereich(0, 0, 19, 24, 0), 20, 25},
        {"negative first row", pvitest::Bereich(-2, 0, 9, 9, 0), 12, 10},
        {"last before first", pvitest::Bereich(5, 5, 4, 9, 0), 20, 24},
        {"outputs neither input nor region size", pvitest::Bereich(2, 2, 11, 11, 0), 12, 12},
        {"outputs smaller than the region", pvitest::Bereich(2, 2, 11, 11, 0), 8, 10},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        Drei aus(fall.rows, fall.cols);
        for (Ebene* e : {&aus.r, &aus.g, &aus.b}) std::fill(e->px.begin(), e->px.end(), kUnberuehrt);
        const Drei ausVorher(aus);
        CBereich_Offset reg = fall.reg;
        EXPECT_EQ(f->RauschFilter(6017, &reg, &ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m),
                  PVI_FEHLER_GROESSE);
        EXPECT_EQ(f->RauschFilter(6017, &reg, &ein.r.m, &aus.r.m), PVI_FEHLER_GROESSE);
        EXPECT_EQ(f->RauschFilterBayermask(6017, &reg, &ein.g.m, &aus.g.m), PVI_FEHLER_GROESSE);
        EXPECT_EQ(f->SchaerfeFilter(11013, &reg, &ein.r.m, &ein.g.m, &ein.b.m, &aus.r.m, &aus.g.m, &aus.b.m),
                  PVI_FEHLER_GROESSE);
        EXPECT_TRUE(aus == ausVorher);
        EXPECT_TRUE(ein == einVorher);
        EXPECT_FALSE(f->operationLaeuft);
    }
    // The sharpening region form writes region-sized outputs only.
    CBereich_Offset reg = pvitest::Bereich(2, 2, 11, 11, 0);
    // Outputs of the input's size are fine for the noise filter but refused here. In the noise
    // calls after this one, the null argument is therefore the only thing wrong.
    Drei gross(20, 24);
    EXPECT_EQ(f->SchaerfeFilter(11013, &reg, &ein.r.m, &ein.g.m, &ein.b.m, &gross.r.m, &gross.g.m, &gross.b.m),
              PVI_FEHLER_GROESSE);
    // Missing regions and planes.
    EXPECT_EQ(f->RauschFilter(6017, nullptr, &ein.r.m, &ein.g.m, &ein.b.m, &gross.r.m, &gross.g.m, &gross.b.m),
              PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->RauschFilter(6017, &reg, &ein.r.m, nullptr, &ein.b.m, &gross.r.m, &gross.g.m, &gross.b.m),
              PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->RauschFilterBayermask(6017, &reg, &ein.r.m, nullptr), PVI_FEHLER_GROESSE);
    EXPECT_TRUE(ein == einVorher);
}

TEST(FilterEingaben, InPlacePlanesOfDifferentSizesOrMissingAreRefused) {
    auto f = NeueFacade();
    Drei bild(20, 24);
    // Only the column count differs, 22 against 24, so a comparison of rows alone would let it
    // through.
    Ebene klein(20, 22);
    const Drei vorher(bild);
    EXPECT_EQ(f->RauschFilter(6017, &bild.r.m, &klein.m, &bild.b.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->SchaerfeFilter(-1, &bild.r.m, &bild.g.m, &klein.m), PVI_FEHLER_GROESSE);
    // The type matters: with a bare nullptr the compiler could not choose between the three-plane
    // in-place form and the one-plane region form, which both take three pointers after the id.
    CI2Matrix* const keine = nullptr;
    EXPECT_EQ(f->RauschFilter(6017, keine, &bild.g.m, &bild.b.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->SchaerfeFilter(-1, &bild.r.m, nullptr, &bild.b.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->RauschFilter(6017, keine), PVI_FEHLER_GROESSE);
    CI2Matrix leer;
    EXPECT_EQ(f->RauschFilter(6017, &leer), PVI_FEHLER_GROESSE);
    EXPECT_TRUE(bild == vorher);
}

}  // namespace
