/*
 * Exercises the pipeline object from the outside: the tests set parameter blocks and step lists on
 * a freshly made object, ask for them or for derived sizes, and compare with fixed values.
 * Parameters take two routes. The block calls move the object's own blocks, while the step calls
 * take a step type and reach a block of the facade or of another interface behind it. Both routes
 * can end in a ProzessPrmListe2, as records keyed by interface, block and set. The list is either
 * passed to the call or attached beforehand with SetPrmListe, and the step calls depend on the
 * attached one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EntwicklungFixture.h"
#include "base/Alloc.h"
#include "core/ProzessPrm.h"
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"

namespace {

using namespace betest;

TEST(EntwicklungObjekt, VersionAndFactory) {
    auto p = NeuePipeline();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->fassade, nullptr);
    ASSERT_NE(p->farbTransformation, nullptr);
    ASSERT_NE(p->bildAlgorithmen, nullptr);
    // The start value -1 is not among the expected numbers, so an output that the call leaves
    // unwritten fails the comparison.
    int v[7] = {-1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(GetBildEntwicklungVersion(v[0], v[1], v[2], v[3], v[4], v[5], v[6]), 0);
    EXPECT_EQ(std::vector<int>(v, v + 7), (std::vector<int>{1, 0, 0, 1, 1, 0, 0}));
}

// Walks the point of failure through the first three allocations. Creation may survive some of
// these, so the loop accepts null as well as a complete object. For the very first allocation the
// result is certain, and the last part demands null there.
TEST(EntwicklungObjekt, FactoryGivesNullWhenAnInterfaceCannotBeMade) {
    for (int n = 1; n <= 3; ++n) {
        BildEntwicklungInterface* p;
        {
            // The inner block ends the forced failure before the expectations run, because the
            // test framework may allocate memory itself.
            pfbase::AllocationFailureScope scheitern(n, true);
            p = CreateBildEntwicklungInterface(0);
        }
        // Either the whole object or none: never one with a missing interface.
        if (p) {
            EXPECT_NE(p->fassade, nullptr);
            EXPECT_NE(p->farbTransformation, nullptr);
            EXPECT_NE(p->bildAlgorithmen, nullptr);
        }
        // Deleting null does nothing, so both outcomes share this line.
        delete p;
    }
    pfbase::AllocationFailureScope scheitern(1, true);
    BildEntwicklungInterface* p = CreateBildEntwicklungInterface(0);
    // The scope lives until the end of the test, so the failure has to be disarmed by hand before
    // the next expectation.
    pfbase::DisarmAllocationFailure();
    EXPECT_EQ(p, nullptr);
    delete p;
}

// A step list is stored as its count followed by four ints for each entry, which is why the empty
// lists 1000, 2000 and 3000 report a length of 1. Ids that name no block, here 77 and 4001, are
// not an error: they report a length and the name IDBE_UNBEKANNT_PRM. Callers can therefore not
// use the return value to find out whether a block exists.
TEST(EntwicklungObjekt, BlockLengthsNamesAndStartValues) {
    auto p = NeuePipeline();
    struct Fall {
        int id, ints, doubles;
        const char* name;
    };
    const Fall faelle[] = {
        {1000, 1, 0, "IDBE_BM_I2_PIPELINE_PRM"},   {2000, 1, 0, "IDBE_RGB_I2_PIPELINE_PRM"},
        {3000, 1, 0, "IDBE_BM_RGB_I2_PRM"},        {4000, 4, 4, "IDBE_BILD_KORREKTUR_PRM"},
        {5000, 3, 0, "IDBE_PIPELINE_AUSWAHL_PRM"}, {6000, 4, 4, "IDBE_BILD_INOUT_PRM"},
        {77, 4, 4, "IDBE_UNBEKANNT_PRM"},          {4001, 4, 4, "IDBE_UNBEKANNT_PRM"},
    };
    for (const Fall& f : faelle) {
        // Both lengths start at -1 so that a call that reports 0 doubles can be told from one that
        // writes nothing.
        int i = -1, d = -1;
        char name[64] = {};
        EXPECT_EQ(p->GetParameterLen(f.id, i, d), 0);
        EXPECT_EQ(i, f.ints) << f.id;
        EXPECT_EQ(d, f.doubles) << f.id;
        EXPECT_EQ(p->GetParameterName(f.id, name), 0);
        EXPECT_STREQ(name, f.name);
    }
    int ints[4] = {-1, -1, -1, -1};
    double doubles[4] = {};
    p->GetParameter(4000, ints, doubles);
    EXPECT_EQ(std::vector<int>(ints, ints + 4), (std::vector<int>{0, 0, 0x3fff, 0}));
    EXPECT_EQ(std::vector<double>(doubles, doubles + 4), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
    p->GetParameter(5000, ints, doubles);
    // Block 5000 has three ints. The fourth element still holds what block 4000 left there and is
    // kept out of the comparison.
    EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{0, 0, 0}));

    // A list's length follows its count; unknown ids take the longest list.
    const std::vector<int> zwei = Liste({{0, 1, 2133, 0}, {6, 2, 6020, 1}});
    ASSERT_EQ(p->SetParameter(1000, zwei.data(), nullptr), 0);
    // Two entries give 1 + 4 * 2 = 9 ints. The unknown id 12345 now reports 9 as well, whereas 77
    // reported 4 above, when the lists were empty and the four-int blocks were the longest.
    int i = 0, d = 0;
    p->GetParameterLen(1000, i, d);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(d, 0);
    p->GetParameterLen(12345, i, d);
    EXPECT_EQ(i, 9);
    std::vector<int> zurueck(9, -1);
    p->GetParameter(1000, zurueck.data(), nullptr);
    EXPECT_EQ(zurueck, zwei);
}

// The count in the first int decides whether a list is taken: 0 to 60 entries for blocks 1000 and
// 2000, 0 to 15 for block 3000. A refused list must leave the stored one as it was, so the test
// reads the block back after each attempt.
TEST(EntwicklungObjekt, StepListCountsBeyondStorageAreRefused) {
    auto p = NeuePipeline();
    struct Fall {
        int id, count;
        bool angenommen;
    };
    const Fall faelle[] = {{1000, -1, false}, {1000, 60, true}, {1000, 61, false}, {2000, 60, true},
                           {2000, 61, false}, {3000, 15, true}, {3000, 16, false}, {3000, 0, true}};
    for (const Fall& f : faelle) {
        // Storing a known list first gives the refused cases something to preserve. Without it, an
        // object that emptied its list on refusal would be hard to tell from one that kept it.
        const std::vector<int> alt = Liste({{7, 3, 11013, 0}});
        ASSERT_EQ(p->SetParameter(f.id, alt.data(), nullptr), 0);
        // The buffer has room for 61 entries, 4 * 61 + 1 = 245 ints, so the refused count of 61 is
        // still backed by real memory. The refusal has to come from the limit and not from the
        // size of the caller's array, which the call cannot see.
        std::vector<int> neu(4 * 61 + 1, 5);
        neu[0] = f.count;
        EXPECT_EQ(p->SetParameter(f.id, neu.data(), nullptr), f.angenommen ? 0 : BE_FEHLER_ARGUMENT) << f.id;
        // The length is asked for anew because it depends on the outcome: 241 ints after 60
        // accepted entries, 1 after an accepted count of 0, and 5 when the old list stayed.
        int n = 0, d = 0;
        p->GetParameterLen(f.id, n, d);
        std::vector<int> jetzt(static_cast<size_t>(n), -1);
        p->GetParameter(f.id, jetzt.data(), nullptr);
        if (f.angenommen)
            EXPECT_EQ(jetzt, std::vector<int>(neu.begin(), neu.begin() + 4 * f.count + 1));
        else
            EXPECT_EQ(jetzt, alt) << f.id << " " << f.count;
    }
    // The lists above are set with null doubles, which is fine because they have none. Null ints
    // are refused both for a block of fixed size and for a list.
    EXPECT_EQ(p->SetParameter(4000, nullptr, nullptr), BE_FEHLER_ARGUMENT);
    EXPECT_EQ(p->SetParameter(2000, nullptr, nullptr), BE_FEHLER_ARGUMENT);
}

// Pins the tables of the catalogue. The id list starts with -1 for all the types tried here, even
// for those outside the catalogue, so it is not empty for them. The presets come as none, one or
// three values. Class -1 marks a type that does not exist, such as 22 or -3.
TEST(EntwicklungObjekt, CatalogueIdsPresetsNamesAndClasses) {
    auto p = NeuePipeline();
    struct Fall {
        int type;
        std::vector<int> ids, vorgaben;
        int klasse;
    };
    const Fall faelle[] = {
        {0, {-1, 2015, 2018, 2133, 2202, 2203}, {2133, 2133, 2202}, 1},
        {1, {-1}, {}, 0},
        {6, {-1, 6005, 6009, 6020}, {6020, 6020, 6005}, 2},
        {7, {-1, 11011, 11012, 11013}, {11013, 11013, 11012}, 2},
        {8, {-1}, {}, 2},
        {9, {-1}, {0}, 2},
        {10, {-1, 0, 1, 2, 3}, {0, 2, 0}, 2},
        {13, {-1, 0}, {0, 0, 0}, 2},
        {14, {-1, 0}, {0}, 2},
        {15, {-1, 0}, {0}, 0},
        {16, {-1, 17002, 17003, 17004, 17005, 17006}, {17006, 17006, 17004}, 1},
        {17, {-1, 0, 1}, {}, 2},
        {19, {-1, 5004}, {5004, 5004, 5004}, 1},
        {21, {-1, 3015}, {3015, 3015, 3015}, 1},
        {22, {-1}, {}, -1},
        {-3, {-1}, {}, -1},
    };
    for (const Fall& f : faelle) {
        // One buffer serves both queries. The count n is written by each call and limits the
        // comparison, so leftovers of the longer id list do not disturb the presets.
        int ids[8] = {}, n = -1;
        EXPECT_EQ(p->GetAlgorithmusIds(f.type, 0, n, ids), 0);
        EXPECT_EQ(std::vector<int>(ids, ids + n), f.ids) << f.type;
        EXPECT_EQ(p->GetAlgorithmusVorgaben(f.type, 0, n, ids), 0);
        EXPECT_EQ(std::vector<int>(ids, ids + n), f.vorgaben) << f.type;
        int k = 99;
        p->GetSchrittKlasse(f.type, k);
        EXPECT_EQ(k, f.klasse) << f.type;
    }
    // Every name leads back to its own type, also where names share a prefix.
    for (int t = 0; t < 22; ++t) {
        char name[64] = {};
        p->GetSchrittName(t, name);
        int typ = -1;
        p->GetSchrittTyp(typ, name);
        EXPECT_EQ(typ, t) << name;
    }
    char name[64] = {};
    p->GetSchrittName(22, name);
    EXPECT_STREQ(name, "IDBE_NO_FUNKTION");
    // The name has to match in full. A trailing space is enough to give -1, and so is the
    // placeholder that type 22 returns, so the way from type to name and back works for 0 to 21
    // alone. As typ still holds 10 from the successful lookup, the -1 that follows shows that a
    // failed lookup overwrites it.
    int typ = 0;
    p->GetSchrittTyp(typ, "IDBE_RGB_FARBTRANSFORMATION");
    EXPECT_EQ(typ, 10);
    p->GetSchrittTyp(typ, "IDBE_RGB_FARBTRANSFORMATION ");
    EXPECT_EQ(typ, -1);
    p->GetSchrittTyp(typ, "IDBE_NO_FUNKTION");
    EXPECT_EQ(typ, -1);
    p->GetSchrittTyp(typ, nullptr);
    EXPECT_EQ(typ, -1);
}

// Sizes are given as columns first, then rows. For 1001 x 777 the first case halves both and drops
// the remainder, 500 x 388. The second keeps the columns and turns 777 / 6 = 129.5 into 130 rows,
// and the third gives twice that in both directions, 2002 x 260. A list without exactly one active
// size-changing step leaves the size alone.
TEST(EntwicklungObjekt, OutputSizePerBayerToRgbStep) {
    auto p = NeuePipeline();
    struct Fall {
        std::vector<int> liste;
        int spalten, zeilen;
    };
    const Fall faelle[] = {
        {Liste({{16, 0, 17006, 0}}), 500, 388},
        {Liste({{20, 0, 3014, 0}}), 1001, 130},
        {Liste({{21, 0, 3015, 0}}), 2002, 260},
        {Liste({{0, 0, 2133, 0}}), 1001, 777},
        {Liste({{16, 0, 17006, 1}}), 1001, 777},                      // switched off
        {Liste({{16, 0, 17006, 0}, {20, 0, 3014, 1}}), 1001, 777},    // not exactly one entry
        {Liste({}), 1001, 777},
    };
    for (const Fall& f : faelle) {
        ASSERT_EQ(p->SetParameter(3000, f.liste.data(), nullptr), 0);
        const int in[2] = {1001, 777};
        int out[2] = {-1, -1};
        EXPECT_EQ(p->GetAusgabeGroesse(in, out), 0);
        EXPECT_EQ(out[0], f.spalten) << f.liste[1];
        EXPECT_EQ(out[1], f.zeilen) << f.liste[1];
    }
    // Binning: the rows kept, the columns the facade's binning reconstruction
    // fills at its factor, (columns - 2) / f + 1; a factor below 1 counts as 1.
    const std::vector<int> binning = Liste({{19, 0, 5004, 0}});
    ASSERT_EQ(p->SetParameter(3000, binning.data(), nullptr), 0);
    // With integer division (1001 - 2) / 2 + 1 is 500 and (1001 - 2) / 3 + 1 is 334. The factors 0
    // and -2 both count as 1 and give 1000, one column less than the input.
    for (const auto& fall : {std::pair<int, int>{2, 500}, {3, 334}, {0, 1000}, {-2, 1000}}) {
        int ni = 0, nd = 0;
        p->fassade->GetParameterLen(ID_BINNING_INTERPOLATION_PRM, ni, nd);
        std::vector<int> ints(static_cast<size_t>(ni));
        // The extra element keeps data() a usable pointer even if the block has no doubles.
        std::vector<double> doubles(static_cast<size_t>(nd) + 1);
        p->fassade->GetParameter(ID_BINNING_INTERPOLATION_PRM, ints.data(), doubles.data());
        ints[0] = fall.first;
        p->fassade->SetParameter(ID_BINNING_INTERPOLATION_PRM, ints.data(), doubles.data());
        // Reading back shows which factor the facade really took. If it adjusted the value, the
        // expected width would belong to another factor, and the case is skipped.
        p->fassade->GetParameter(ID_BINNING_INTERPOLATION_PRM, ints.data(), doubles.data());
        if (ints[0] != fall.first) continue;  // the facade keeps its own limits
        const int in[2] = {1001, 777};
        int out[2] = {};
        p->GetAusgabeGroesse(in, out);
        EXPECT_EQ(out[0], fall.second) << fall.first;
        EXPECT_EQ(out[1], 777);
    }
    EXPECT_EQ(p->GetAusgabeGroesse(nullptr, nullptr), BE_FEHLER_ARGUMENT);
}

// Storing a block under a set that is already in the list replaces the record, so two stores under
// set 5 leave a count of 1 with the second content. Lookups compare the whole key, with 3 standing
// for this object's own interface in the first place.
TEST(EntwicklungObjekt, BlocksAsSetsInAList) {
    auto p = NeuePipeline();
    ProzessPrmListe2 liste;
    const std::vector<int> erste = Liste({{6, 1, 6020, 0}});
    const std::vector<int> zweite = Liste({{7, 2, 11013, 0}, {6, 1, 6005, 1}});
    p->SetParameter(2000, erste.data(), nullptr);
    ASSERT_EQ(p->SetParameterInPrmListe(2000, 5, &liste), 0);
    p->SetParameter(2000, zweite.data(), nullptr);
    ASSERT_EQ(p->SetParameterInPrmListe(2000, 5, &liste), 0);
    ASSERT_EQ(liste.count, 1);
    ProzessPrm vorn;
    liste.GetPrmByIndex(0, &vorn);
    EXPECT_EQ(std::vector<int>(vorn.OPrm, vorn.OPrm + 3), (std::vector<int>{3, 2000, 5}));
    EXPECT_EQ(std::vector<int>(vorn.IPrm, vorn.IPrm + vorn.IPrmLen), zweite);
    EXPECT_STREQ(vorn.name, "IDBE_RGB_I2_PIPELINE_PRM");

    // A record of another interface with the same block and set.
    ProzessPrm fremd;
    const int key[3] = {2, 2000, 9};
    fremd.Init(3, key, static_cast<int>(erste.size()), erste.data(), 0, nullptr, "fremd");
    liste.AddFirst(&fremd);

    int count = -1, sets[4] = {};
    ASSERT_EQ(p->GetParameterIdsAusPrmListe(2000, 10, count, sets, &liste), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sets[0], 5);
    EXPECT_EQ(p->GetParameterIdsAusPrmListe(2000, 1, count, nullptr, &liste), BE_FEHLER_ARGUMENT);

    // Going back to the first list makes the next two loads visible: the one for set 9 must leave
    // it alone, the one for set 5 must replace it. A set that is not found returns 0, so success
    // does not prove that anything was loaded.
    p->SetParameter(2000, erste.data(), nullptr);
    ASSERT_EQ(p->GetParameterAusPrmListe(2000, 9, &liste), 0);  // only the other interface has set 9
    // Nine ints hold the longer of the two lists. The shorter one fills five of them, hence the
    // comparison of a prefix.
    std::vector<int> jetzt(9, -1);
    p->GetParameter(2000, jetzt.data(), nullptr);
    EXPECT_EQ(std::vector<int>(jetzt.begin(), jetzt.begin() + 5), erste);
    ASSERT_EQ(p->GetParameterAusPrmListe(2000, 5, &liste), 0);
    p->GetParameter(2000, jetzt.data(), nullptr);
    EXPECT_EQ(jetzt, zweite);

    // Deleting a set that this interface does not have also returns 0, and the foreign record
    // stays. After the next deletion it is the one that remains.
    EXPECT_EQ(p->DelParameterInPrmListe(2000, 9, &liste), 0);
    EXPECT_EQ(liste.count, 2);
    EXPECT_EQ(p->DelParameterInPrmListe(2000, 5, &liste), 0);
    EXPECT_EQ(liste.count, 1);

    // All blocks but the in/out block travel together.
    ProzessPrmListe2 alle;
    // The five records are the blocks 1000 to 5000, all stored under the set number given here.
    ASSERT_EQ(p->SetAlleParameterInPrmListe(&alle, 4), 0);
    EXPECT_EQ(alle.count, 5);
    const int inout[3] = {3, 6000, 4};
    ProzessPrm r;
    EXPECT_NE(alle.GetPrmByO(3, inout, &r), 0);
    // Without a list nothing is stored or loaded.
    EXPECT_EQ(p->SetParameterInPrmListe(2000, 1), 0);
    EXPECT_EQ(p->GetParameterAusPrmListe(2000, 1), 0);
}

// A record from a list is checked before it replaces the current parameters. Its count has to lie
// within the limits of the block, and the record has to contain as many entries as it announces: a
// count of 3 needs 13 ints, but the first case has 5. In all four cases the list set before must
// survive.
TEST(EntwicklungObjekt, FaultyRecordsAreNotLoaded) {
    auto p = NeuePipeline();
    const std::vector<int> alt = Liste({{6, 1, 6020, 0}});
    p->SetParameter(1000, alt.data(), nullptr);
    ProzessPrmListe2 liste;
    struct Fall {
        std::vector<int> ints;
        int ergebnis;
    };
    // This record returns 0 although nothing is loaded from it, unlike the other cases, which
    // return an argument error. The result code alone does not tell a skipped record from a loaded
    // one.
    std::vector<int> lang(101, 0);  // more than the load buffers hold
    lang[0] = 2;
    const Fall faelle[] = {
        {{3, 0, 1, 2133, 0}, BE_FEHLER_ARGUMENT},  // announces three entries, holds one
        {{-1}, BE_FEHLER_ARGUMENT},
        {{61, 0, 0, 0, 0}, BE_FEHLER_ARGUMENT},
        {lang, 0},
    };
    for (const Fall& f : faelle) {
        ProzessPrm r;
        const int key[3] = {3, 1000, 8};
        r.Init(3, key, static_cast<int>(f.ints.size()), f.ints.data(), 0, nullptr, "IDBE_BM_I2_PIPELINE_PRM");
        // Emptying the list first makes sure that the lookup meets the record of this case and not
        // one from the round before.
        liste.DeleteAll();
        liste.AddFirst(&r);
        EXPECT_EQ(p->GetParameterAusPrmListe(1000, 8, &liste), f.ergebnis);
        std::vector<int> jetzt(5, -1);
        p->GetParameter(1000, jetzt.data(), nullptr);
        EXPECT_EQ(jetzt, alt);
    }
}

// The expected keys show which interface and block a step type uses. Types 10 and 18 share block
// 2000 of interface 1, so under the same set number they address the same record. Types without a
// home report success and a count of 0.
TEST(EntwicklungObjekt, StepParametersGoToTheirInterface) {
    auto p = NeuePipeline();
    ProzessPrmListe2 liste;
    // Without an attached list nothing is stored.
    EXPECT_EQ(p->SetSchrittParameterInPrmListe(6, 2), 0);
    EXPECT_EQ(liste.count, 0);
    ASSERT_EQ(p->SetPrmListe(&liste), 0);
    ProzessPrmListe* zurueck = nullptr;
    p->GetPrmListe(zurueck);
    EXPECT_EQ(zurueck, &liste);
    struct Fall {
        int type;
        std::vector<int> schluessel;  // empty: the type has no parameter home
    };
    const Fall faelle[] = {
        {0, {0, 2000, 2}},  {4, {0, 501, 2}},   {5, {0, 251, 2}},   {6, {0, 6001, 2}},
        {7, {0, 11001, 2}}, {8, {0, 14001, 2}}, {19, {0, 5001, 2}}, {20, {0, 3001, 2}},
        {9, {1, 1000, 2}},  {10, {1, 2000, 2}}, {13, {1, 5000, 2}}, {18, {1, 2000, 2}},
        {14, {2, 1400, 2}}, {15, {3, 4000, 2}}, {1, {}},            {16, {}},
        {17, {}},           {40, {}},
    };
    for (const Fall& f : faelle) {
        // With an empty list the count afterwards tells directly whether this type stored
        // something.
        liste.DeleteAll();
        EXPECT_EQ(p->SetSchrittParameterInPrmListe(f.type, 2), 0);
        ASSERT_EQ(liste.count, f.schluessel.empty() ? 0 : 1) << f.type;
        int count = -1, sets[4] = {};
        EXPECT_EQ(p->GetSchrittParameterIdsAusPrmListe(f.type, 4, count, sets), 0);
        EXPECT_EQ(count, f.schluessel.empty() ? 0 : 1) << f.type;
        // There is no record to look at or delete for such a type, so index 0 must not be read.
        if (f.schluessel.empty()) continue;
        ProzessPrm r;
        liste.GetPrmByIndex(0, &r);
        EXPECT_EQ(std::vector<int>(r.OPrm, r.OPrm + 3), f.schluessel) << f.type;
        EXPECT_EQ(sets[0], 2);
        EXPECT_EQ(p->DelSchrittParameterInPrmListe(f.type, 2), 0);
        EXPECT_EQ(liste.count, 0) << f.type;
    }
}

// Returns the first int of the facade's noise filter block, which the next test uses as a probe
// for whether a load took place. The block must have at least one int.
int Rauschwert(BildEntwicklungInterface1* p) {
    int ni = 0, nd = 0;
    p->fassade->GetParameterLen(ID_NOISEFILTER_PRM, ni, nd);
    std::vector<int> ints(static_cast<size_t>(ni));
    std::vector<double> doubles(static_cast<size_t>(nd) + 1);
    p->fassade->GetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
    return ints[0];
}

// Reads the whole block, changes the first int and writes everything back, because SetParameter
// takes the complete block and the other values should stay as they are.
void SetzeRauschwert(BildEntwicklungInterface1* p, int v) {
    int ni = 0, nd = 0;
    p->fassade->GetParameterLen(ID_NOISEFILTER_PRM, ni, nd);
    std::vector<int> ints(static_cast<size_t>(ni));
    std::vector<double> doubles(static_cast<size_t>(nd) + 1);
    p->fassade->GetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
    ints[0] = v;
    p->fassade->SetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
}

// Loading a step's set is skipped while that set counts as the current one for its type.
// Parameters changed directly in the facade therefore survive a repeated load, and whoever wants
// the stored values back has to call ResetSchrittParameterSatz first.
TEST(EntwicklungObjekt, StepParametersLoadOnceUntilReset) {
    auto p = NeuePipeline();
    ProzessPrmListe2 liste;
    ASSERT_EQ(p->SetPrmListe(&liste), 0);
    const int gespeichert = Rauschwert(p.get()) + 3;
    SetzeRauschwert(p.get(), gespeichert);
    ASSERT_EQ(p->SetSchrittParameterInPrmListe(6, 2), 0);
    // The live value now differs from the stored one by 1, so a load can be seen. That the next
    // call does load also shows that storing a set does not make it the current one.
    SetzeRauschwert(p.get(), gespeichert + 1);

    ASSERT_EQ(p->GetSchrittParameterAusPrmListe(6, 2), 0);
    EXPECT_EQ(Rauschwert(p.get()), gespeichert);
    SetzeRauschwert(p.get(), gespeichert + 1);
    ASSERT_EQ(p->GetSchrittParameterAusPrmListe(6, 2), 0);  // the current set: not loaded again
    EXPECT_EQ(Rauschwert(p.get()), gespeichert + 1);
    p->ResetSchrittParameterSatz(6);
    ASSERT_EQ(p->GetSchrittParameterAusPrmListe(6, 2), 0);
    EXPECT_EQ(Rauschwert(p.get()), gespeichert);
    // Resetting another type leaves this one current.
    SetzeRauschwert(p.get(), gespeichert + 1);
    // The marker is kept per type. Type numbers outside the range, here -1 and 1000, must be
    // ignored without touching the marker of type 6.
    p->ResetSchrittParameterSatz(7);
    p->ResetSchrittParameterSatz(-1);
    p->ResetSchrittParameterSatz(1000);
    ASSERT_EQ(p->GetSchrittParameterAusPrmListe(6, 2), 0);
    EXPECT_EQ(Rauschwert(p.get()), gespeichert + 1);
}

// Block 5000 names the sets for the three step lists: 4 for block 1000, 5 for 2000 and 6 for 3000.
// Attaching a list reads this selection from set 0 and then fetches the lists it points to,
// together with the correction from set 0. The set numbers differ so that a mix-up between the
// lists would show.
TEST(EntwicklungObjekt, AttachingAListLoadsSelectionListsAndCorrection) {
    auto p = NeuePipeline();
    ProzessPrmListe2 liste;
    const int auswahl[3] = {4, 5, 6};
    const std::vector<int> bayer = Liste({{15, 0, 0, 0}});
    const std::vector<int> rgb = Liste({{6, 1, 6020, 0}, {7, 1, 11013, 0}});
    const std::vector<int> bayerRGB = Liste({{0, 1, 2133, 0}});
    int korrektur[4] = {64, 1, 4095, 2};
    double weiss[4] = {1.5, 1.0, 2.0, 0.45};
    p->SetParameter(5000, auswahl, nullptr);
    p->SetParameterInPrmListe(5000, 0, &liste);
    p->SetParameter(1000, bayer.data(), nullptr);
    p->SetParameterInPrmListe(1000, 4, &liste);
    p->SetParameter(2000, rgb.data(), nullptr);
    p->SetParameterInPrmListe(2000, 5, &liste);
    p->SetParameter(3000, bayerRGB.data(), nullptr);
    p->SetParameterInPrmListe(3000, 6, &liste);
    p->SetParameter(4000, korrektur, weiss);
    p->SetParameterInPrmListe(4000, 0, &liste);

    // A second object starts with empty lists, so whatever it returns afterwards came out of the
    // attached list.
    auto q = NeuePipeline();
    ASSERT_EQ(q->SetPrmListe(&liste), 0);
    std::vector<int> l(9, -1);
    q->GetParameter(1000, l.data(), nullptr);
    EXPECT_EQ(std::vector<int>(l.begin(), l.begin() + 5), bayer);
    q->GetParameter(2000, l.data(), nullptr);
    EXPECT_EQ(l, rgb);
    q->GetParameter(3000, l.data(), nullptr);
    EXPECT_EQ(std::vector<int>(l.begin(), l.begin() + 5), bayerRGB);
    int ints[4] = {};
    double doubles[4] = {};
    q->GetParameter(4000, ints, doubles);
    EXPECT_EQ(std::vector<int>(ints, ints + 4), std::vector<int>(korrektur, korrektur + 4));
    EXPECT_EQ(std::vector<double>(doubles, doubles + 4), std::vector<double>(weiss, weiss + 4));
    q->GetParameter(5000, ints, doubles);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), std::vector<int>(auswahl, auswahl + 3));

    // Null detaches without loading.
    ASSERT_EQ(q->SetPrmListe(nullptr), 0);
    // Starting from a non-null pointer proves that the call itself writes the null.
    ProzessPrmListe* zurueck = &liste;
    q->GetPrmListe(zurueck);
    EXPECT_EQ(zurueck, nullptr);
}

}  // namespace
