// Operations the facade's runs share: the object of a numbered series, the
// work planes, border widths and time tables.
#include "FacadeFixture.h"

#include "base/Alloc.h"
#include "demosaic/BMFarbinterpolation036bis040.h"
#include "demosaic/BMFarbinterpolation041bis043.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"
#include "demosaic/BMFarbinterpolationG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

using pvitest::Bereich;
using pvitest::Bild;
using pvitest::NeueFacade;

// Turns a thrown int into a return value, so that a throw can stand inside EXPECT_EQ. 0 means f
// came back normally. Another exception type is not caught here and fails the test that called it.
int Geworfen(const std::function<void()>& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(Auswahl, SameNumberKeepsTheObjectAnotherReplacesIt) {
    auto f = NeueFacade();
    ASSERT_EQ(f->WaehleFarbinterpolation(41), 0);
    // Kept as a raw pointer for comparison; the facade still owns the object.
    BMFarbinterpolation000* erstes = f->objekt0xx.get();
    ASSERT_NE(erstes, nullptr);
    f->WaehleFarbinterpolation(41);
    EXPECT_EQ(f->objekt0xx.get(), erstes);
    f->WaehleFarbinterpolation(42);
    // The change is proved by number and dynamic type, not by a differing address: an allocator
    // may place the new object where the released one lay.
    EXPECT_EQ(f->nummer0xx, 42);
    EXPECT_NE(dynamic_cast<BMFarbinterpolation042*>(f->objekt0xx.get()), nullptr);

    // The D series keeps its own object and number. If both series shared one slot, the 42 stored
    // above would be lost here.
    f->WaehleFarbinterpolationD(32);
    BMFarbinterpolationD000* d = f->objektD.get();
    f->WaehleFarbinterpolationD(32);
    EXPECT_EQ(f->objektD.get(), d);
    f->WaehleFarbinterpolationD(4);
    EXPECT_NE(dynamic_cast<BMFarbinterpolationD004*>(f->objektD.get()), nullptr);
    // The 0xx object was not touched by the D series.
    EXPECT_EQ(f->nummer0xx, 42);
}

TEST(Auswahl, NumbersWithoutAnObjectThrowSevenAndLeaveTheSeriesEmpty) {
    auto f = NeueFacade();
    // Start from a filled series. The first refused number then has an object to drop, while the
    // later ones meet a series that is already empty.
    f->WaehleFarbinterpolation(17);
    // The numbers sit beside or between those that have a class, such as 15 after 14 and 32
    // between 31 and 33. -1 is special: it equals the number stored for an empty series, so a
    // plain comparison with the held number would take it as already selected and not throw.
    for (int n : {15, 18, 27, 30, 32, 38, 39, 44, -1}) {
        EXPECT_EQ(Geworfen([&] { f->WaehleFarbinterpolation(n); }), PVI_UNBEKANNTER_ALGORITHMUS) << n;
        EXPECT_EQ(f->objekt0xx, nullptr);
        EXPECT_EQ(f->nummer0xx, -1);
    }
    f->WaehleFarbinterpolationD(30);
    // 14 is the gap between 13 and 15, 20 follows the run 15 to 19, and 33 follows the run 30 to
    // 32.
    for (int n : {1, 5, 14, 20, 33}) {
        EXPECT_EQ(Geworfen([&] { f->WaehleFarbinterpolationD(n); }), PVI_UNBEKANNTER_ALGORITHMUS) << n;
        EXPECT_EQ(f->objektD, nullptr);
    }
    f->WaehleFarbinterpolationG(2);
    for (int n : {0, 3, -1}) {
        EXPECT_EQ(Geworfen([&] { f->WaehleFarbinterpolationG(n); }), PVI_UNBEKANNTER_ALGORITHMUS) << n;
        EXPECT_EQ(f->objektG, nullptr);
    }
}

TEST(Auswahl, GSeriesObjectsByNumberWithTheirOwnTable) {
    auto f = NeueFacade(4000);
    f->WaehleFarbinterpolationG(1);
    ASSERT_NE(dynamic_cast<BMFarbinterpolationG001*>(f->objektG.get()), nullptr);
    // Number 1 must not also pass as a G002, or the cast to G002 further down would prove no
    // change of object.
    EXPECT_EQ(dynamic_cast<BMFarbinterpolationG002*>(f->objektG.get()), nullptr);
    EXPECT_EQ(f->objektG->maxGrey, 4000);
    EXPECT_EQ(f->objektG->ueberwachung, &f->monitor);
    // Asking for a time table also selects: 2203 less the base 2201 is number 2, so the G001
    // object is replaced before the table is returned.
    CTimeTable* tabelle = f->GetZeitTabelle(2203);
    ASSERT_NE(dynamic_cast<BMFarbinterpolationG002*>(f->objektG.get()), nullptr);
    // The table belongs to the object held now, so it is compared before the calls with 2202 can
    // replace that object.
    EXPECT_EQ(tabelle, f->objektG->ZeitTabelle());
    EXPECT_EQ(f->GetMaxRand(2202), 0);
    CBereich_Offset reg;
    EXPECT_EQ(f->GetMaxSendCount(2202, &reg, nullptr), 4);
    EXPECT_EQ(f->GetMaxSendCount(2203, &reg, nullptr), 5);
}

TEST(Auswahl, ObjectThatCannotBeMadeThrowsTwo) {
    auto f = NeueFacade();
    {
        // The block ends the forced failure before the state is checked.
        pfbase::AllocationFailureScope scope(1);
        EXPECT_EQ(Geworfen([&] { f->WaehleFarbinterpolationD(18); }), PVI_FEHLER_SPEICHER);
    }
    EXPECT_EQ(f->objektD, nullptr);
    // The number has to stay -1. With 18 stored beside an empty pointer, the next request for 18
    // would look already fulfilled.
    EXPECT_EQ(f->nummerD, -1);
    {
        pfbase::AllocationFailureScope scope(1);
        // The border query does not pass the failure on. It answers 60, as for an id without an
        // object, instead of the 6 that 2018 gives when its object can be made.
        EXPECT_EQ(f->GetMaxRand(2018), 60);
    }
}

TEST(Auswahl, NewObjectsGetTheMonitorTheGreyValueAndTheDemosaicingBlock) {
    auto f = NeueFacade(0x3ff);
    // The settings come before the selections, because the objects are given them when they are
    // selected.
    int intervall = 25;
    f->SetParameter(1003, &intervall, nullptr);
    int ints[9];
    double d;
    // Read the whole block, change one entry and write it back, so the other values of the D
    // series stay as they were.
    f->GetParameter(2000, ints, &d);
    ints[4] = 5;  // smoothing iterations of the D series
    f->SetParameter(2000, ints, &d);
    f->WaehleFarbinterpolation(43);
    EXPECT_EQ(f->objekt0xx->interval, 25);
    EXPECT_EQ(f->objekt0xx->maxGrey, 0x3ff);
    f->WaehleFarbinterpolationD(13);
    EXPECT_EQ(f->objektD->maxGrey, 0x3ff);
    int aus[9] = {};
    // Read from the object and not from the facade, which shows that the changed block was handed
    // on.
    f->objektD->GetParameter(aus, &d);
    EXPECT_EQ(aus[4], 5);
    // A new grey value reaches the current object at its next selection.
    int grau[2] = {0xfff, 0};
    f->SetParameter(1999, grau, nullptr);
    EXPECT_EQ(f->objektD->maxGrey, 0x3ff);
    // Selecting the held number again still has an effect: it brings the grey value from 0x3ff
    // (1023) up to 0xfff (4095).
    f->WaehleFarbinterpolationD(13);
    EXPECT_EQ(f->objektD->maxGrey, 0xfff);
}

TEST(Auswahl, BorderWidths) {
    auto f = NeueFacade();
    EXPECT_EQ(f->GetMaxRand(2018), 6);
    // The width is stored first because this call puts the object for 2042 in place. Inside one
    // EXPECT_EQ the order of the two arguments would be open, and the right side might read the
    // previous object.
    const int w041 = f->GetMaxRand(2042);
    EXPECT_EQ(w041, f->objekt0xx->GetMaxRand());
    const int wD032 = f->GetMaxRand(2133);
    EXPECT_EQ(wD032, f->objektD->GetMaxRand());
    // 60 is the answer for an id without an object. 2016 and 2019 follow the valid 2015 and 2018,
    // while 3001 and 3016 lie just outside 3002 and 3015, which have widths of their own.
    for (int id : {2016, 2019, 3001, 3016, 0, -1}) EXPECT_EQ(f->GetMaxRand(id), 60) << id;
    EXPECT_EQ(f->GetMaxRand(3002), 8);
    EXPECT_EQ(f->GetMaxRand(3015), 6);
}

// Each demosaicing id selects the object of its own class, and the series
// stores the id less the series' base; every other id of the three ranges
// has no object and keeps the border width of an id without one.
TEST(Auswahl, EveryIdSelectsTheObjectOfItsClass) {
    // std::type_index wraps the type_info, which cannot be copied, so that the expected class can
    // be stored in a table.
    struct Glied {
        int id;
        std::type_index klasse;
    };
    const Glied serie0xx[] = {
        {2015, typeid(BMFarbinterpolation014)}, {2018, typeid(BMFarbinterpolation017)},
        {2027, typeid(BMFarbinterpolation026)}, {2032, typeid(BMFarbinterpolation031)},
        {2034, typeid(BMFarbinterpolation033)}, {2035, typeid(BMFarbinterpolation034)},
        {2036, typeid(BMFarbinterpolation035)}, {2037, typeid(BMFarbinterpolation036)},
        {2038, typeid(BMFarbinterpolation037)}, {2041, typeid(BMFarbinterpolation040)},
        {2042, typeid(BMFarbinterpolation041)}, {2043, typeid(BMFarbinterpolation042)},
        {2044, typeid(BMFarbinterpolation043)},
    };
    // Base 2101: id 2105 gives number 4 and so class D004.
    const Glied serieD[] = {
        {2105, typeid(BMFarbinterpolationD004)}, {2109, typeid(BMFarbinterpolationD008)},
        {2113, typeid(BMFarbinterpolationD012)}, {2114, typeid(BMFarbinterpolationD013)},
        {2116, typeid(BMFarbinterpolationD015)}, {2117, typeid(BMFarbinterpolationD016)},
        {2118, typeid(BMFarbinterpolationD017)}, {2119, typeid(BMFarbinterpolationD018)},
        {2120, typeid(BMFarbinterpolationD019)}, {2131, typeid(BMFarbinterpolationD030)},
        {2132, typeid(BMFarbinterpolationD031)}, {2133, typeid(BMFarbinterpolationD032)},
    };
    const Glied serieG[] = {{2202, typeid(BMFarbinterpolationG001)}, {2203, typeid(BMFarbinterpolationG002)}};
    auto f = NeueFacade();
    // Collects the ids that have an object, so that the sweep at the end can leave them out.
    std::vector<int> bekannt;
    // The object and number a series keeps, read after each selection.
    auto pruefe = [&](const auto& serie, int basis, const auto& objekt, const int& nummer) {
        for (const Glied& g : serie) {
            // Called as much for its selection as for its result; objekt and nummer are references
            // and show the new state right after it. A failing ASSERT leaves just this lambda, so
            // the other series are still checked.
            ASSERT_NE(f->GetZeitTabelle(g.id), nullptr) << g.id;
            ASSERT_NE(objekt, nullptr) << g.id;
            // typeid of the dereferenced pointer gives the exact dynamic class. A dynamic_cast
            // would also accept a class derived from the expected one.
            EXPECT_EQ(std::type_index(typeid(*objekt)), g.klasse) << g.id;
            // For 2015 with base 2001 the stored number is 14.
            EXPECT_EQ(nummer, g.id - basis) << g.id;
            bekannt.push_back(g.id);
        }
    };
    pruefe(serie0xx, 2001, f->objekt0xx, f->nummer0xx);
    pruefe(serieD, 2101, f->objektD, f->nummerD);
    pruefe(serieG, 2201, f->objektG, f->nummerG);
    // The sweep covers 271 ids and runs past both ends of the three series. 27 of them have an
    // object, which leaves 244 that must get the defaults.
    for (int id = 1990; id <= 2260; ++id) {
        if (std::find(bekannt.begin(), bekannt.end(), id) != bekannt.end()) continue;
        EXPECT_EQ(f->GetMaxRand(id), 60) << id;
        EXPECT_EQ(f->GetZeitTabelle(id), f->ersatzTabelle.get()) << id;
    }
}

TEST(Auswahl, TimeTablesOfTheObjectsAnIdRuns) {
    auto f = NeueFacade();
    // These two ids have no table here, though GetTimeTable answers 7003 with the overall table
    // below.
    EXPECT_EQ(f->GetZeitTabelle(7003), nullptr);
    EXPECT_EQ(f->GetZeitTabelle(7002), nullptr);
    // An id without an object gets the shared substitute table instead of null.
    EXPECT_EQ(f->GetZeitTabelle(9), f->ersatzTabelle.get());
    EXPECT_EQ(f->GetZeitTabelle(2019), f->ersatzTabelle.get());
    EXPECT_EQ(f->GetZeitTabelle(10), f->clusterSuche4->GetTimeTable());
    EXPECT_EQ(f->GetZeitTabelle(11), f->clusterSuche5->GetTimeTable());
    EXPECT_EQ(f->GetZeitTabelle(9002), f->farbGlaettung001.timeTable);
    EXPECT_EQ(f->GetZeitTabelle(9003), f->farbGlaettung002.timeTable);
    // Fetched before objekt0xx is read, since the fresh facade has no such object until this call
    // selects it.
    CTimeTable* t = f->GetZeitTabelle(2018);
    EXPECT_EQ(t, static_cast<CTimeTable*>(f->objekt0xx->timeTable));
    t = f->GetZeitTabelle(2116);
    EXPECT_EQ(t, f->objektD->GetZeitTabelle());
    EXPECT_EQ(f->GetTimeTable(7003), f->gesamtTabelle.get());
    EXPECT_EQ(f->GetTimeTable(9003), f->farbGlaettung002.timeTable);
    // For a demosaicing id the filter query gives the facade's step table, not the object's own;
    // for 9002 it gives the same table as GetZeitTabelle.
    EXPECT_EQ(f->GetZeitTabelleFilter(2018), f->schrittTabelle.get());
    EXPECT_EQ(f->GetZeitTabelleFilter(9002), f->farbGlaettung001.timeTable);
}

TEST(Auswahl, StepTableLabelsTheCoreAndTheFourStrips) {
    auto f = NeueFacade();
    Bild bild(60, 64);
    bild.Textur(0);
    // Bounds are inclusive, so 0 to 59 and 0 to 63 cover the whole image of 60 rows and 64
    // columns, the figures in the first label.
    CBereich_Offset reg = Bereich(0, 0, 59, 63, 0);
    ASSERT_EQ(f->Farbinterpolation(2133, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    const CTimeTable* t = f->GetZeitTabelleFilter(0);
    // An ASSERT, because the loop below reads entries 0 to 5.
    ASSERT_EQ(t->count, 6);
    const char* erwartet[] = {"Start : 60 64 0 0", "Kernbereich", "Linker Rand", "Rechter Rand", "Oberer Rand",
                              "Unterer Rand"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t->ids[i], i);
        // rfind with start position 0 can match at the very beginning and nowhere else, so this is
        // a prefix test; the entry may carry more text after its label.
        EXPECT_EQ(std::string(t->texts[i]).rfind(erwartet[i], 0), 0u) << t->texts[i];
    }
    // The object's own table is appended to the overall one.
    EXPECT_GT(f->GetTimeTable(0)->count, 0);
}

TEST(Arbeitsmatrizen, SizingKeepsPlanesOfTheRightSizeAndTheirContents) {
    auto f = NeueFacade();
    // Columns come first, then rows: 8 by 6 gives 48 values.
    ASSERT_EQ(f->CreateArbeitsmatrizen(8, 6), 0);
    EXPECT_EQ(f->arbeit[2].rows, 6);
    EXPECT_EQ(f->arbeit[2].columns, 8);
    EXPECT_EQ(f->arbeitsBereich.lastRow, 5);
    EXPECT_EQ(f->arbeitsBereich.lastColumn, 7);
    // Index 47 is the last value, row 5 and column 7, so a plane that was made anew or cut short
    // would show.
    f->arbeit[0].data[47] = 1234;
    uint16_t* puffer = f->arbeit[0].data;
    ASSERT_EQ(f->CreateArbeitsmatrizen(8, 6), 0);
    EXPECT_EQ(f->arbeit[0].data, puffer);
    EXPECT_EQ(f->arbeit[0].data[47], 1234);

    CBereich b;
    b.Init(10, 20, 13, 22);  // 4 columns, 3 rows
    ASSERT_EQ(f->CreateArbeitsmatrixBereich(&b), 0);
    EXPECT_EQ(f->arbeit[1].rows, 3);
    EXPECT_EQ(f->arbeit[1].columns, 4);
    // Plane 0 keeps the 6 rows of the earlier sizing while plane 1 has 3, so the planes need not
    // agree in size after this call.
    EXPECT_EQ(f->arbeit[0].rows, 6);
    // The work region starts at 0 and has the size of b, not its position: rows 20 to 22 become 0
    // to 2.
    EXPECT_EQ(f->arbeitsBereich.firstRow, 0);
    EXPECT_EQ(f->arbeitsBereich.lastRow, 2);
    EXPECT_EQ(f->arbeitsBereich.lastColumn, 3);

    {
        pfbase::AllocationFailureScope scope(1);
        EXPECT_EQ(f->CreateArbeitsmatrizen(30, 30), PVI_FEHLER_SPEICHER);
    }
    // A failed sizing also gives up the old buffer, and the row count goes to 0 so that no size is
    // claimed without data.
    EXPECT_EQ(f->arbeit[0].data, nullptr);
    EXPECT_EQ(f->arbeit[0].rows, 0);
    f->ClearArbeitsmatrizen();
    for (const CI2Matrix& m : f->arbeit) EXPECT_EQ(m.data, nullptr);
}

TEST(Arbeitsmatrizen, InitTakesTheImageSizeAndThePhaseAtTheRegionsOrigin) {
    auto f = NeueFacade();
    Bild bild(10, 12);
    struct {
        // An odd first row flips bit 1 of the phase and an odd first column flips bit 0. From (3,
        // 5) phase 0 becomes 3; from (2, 3) phase 3 becomes 2.
        int r0, c0, phase, erwartet;
    } faelle[] = {{0, 0, 2, 2}, {1, 0, 2, 0}, {0, 1, 1, 0}, {3, 5, 0, 3}, {2, 3, 3, 2}};
    for (const auto& fall : faelle) {
        CBereich_Offset reg = Bereich(fall.r0, fall.c0, 9, 11, fall.phase);
        reg.flag = 1;
        ASSERT_EQ(f->InitArbeitsmatrizen(&reg, &bild.raw.m), 0);
        // The planes take the size of the image, not of the region, which for the origin (3, 5)
        // would be 7 by 7.
        EXPECT_EQ(f->arbeit[1].rows, 10);
        EXPECT_EQ(f->arbeit[1].columns, 12);
        EXPECT_EQ(f->arbeitsBereich.firstRow, 0);
        EXPECT_EQ(f->arbeitsBereich.lastColumn, 11);
        EXPECT_EQ(f->arbeitsBereich.flag, 1);
        EXPECT_EQ(f->arbeitsBereich.redPhase, fall.erwartet) << fall.r0 << " " << fall.c0 << " " << fall.phase;
    }
    {
        pfbase::AllocationFailureScope scope(2);
        CBereich_Offset reg = Bereich(0, 0, 9, 11, 0);
        // The planes already have 10 by 12 from the cases above, yet the call still allocates and
        // can fail. Afterwards all planes must be empty, not just the one that could not be made.
        EXPECT_EQ(f->InitArbeitsmatrizen(&reg, &bild.raw.m), PVI_FEHLER_SPEICHER);
    }
    for (const CI2Matrix& m : f->arbeit) EXPECT_EQ(m.data, nullptr);
    // Freeing planes that are already empty still answers 0.
    EXPECT_EQ(f->FreeArbeitsmatrizen(), 0);
}

TEST(Zaehler, CountStateGoesToTheObjectThatKeepsItsOwnCount) {
    auto f = NeueFacade();
    f->SetSendCount(2042, 5, 6, 7, 900);
    EXPECT_EQ(f->monitor.maxCount, 900);
    // The monitor takes the limit of 900 but none of the three counts; those are read back through
    // the object below.
    EXPECT_EQ(f->monitor.count, 0);
    EXPECT_EQ(f->objekt0xx->maxCount, 900);
    int a = 0, b = 0, c = 0;
    f->GetSendCount(2042, &a, &b, &c);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 7);
    // Other ids leave the outputs as they were.
    a = b = c = -1;
    // -1 marks an output that was not written. 2133 belongs to the D series, which does not answer
    // this query.
    f->GetSendCount(2133, &a, &b, &c);
    EXPECT_EQ(a, -1);
    f->SetSendCount(2017, 1, 1, 1, 50);  // an id without an object: only the monitor
    EXPECT_EQ(f->monitor.maxCount, 50);
    EXPECT_EQ(f->objekt0xx->maxCount, 900);
}

}  // namespace
