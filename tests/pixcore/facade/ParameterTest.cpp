// The facade's parameter blocks: lengths, names, fresh defaults, round
// trips, shortcut ids, and ids the store does not know.
#include "FacadeFixture.h"

#include "defects/BlemishClusterSuche5.h"
#include "defects/BlemishNLPSuche1.h"
#include "defects/BlemishSpaltenSuche1.h"
#include "defects/BlemishSuche1.h"
#include "defects/BlemishDSKorrektur004.h"
#include "defects/BlemishKorrektur007.h"
#include "defects/BlemishKorrektur2.h"
#include "defects/BlemishClusterGlaettung2.h"
#include "defects/BlemishClusterKorrektur3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pvitest::NeueFacade;

// Arrays as large as any block, preset with a pattern no block holds.
struct Felder {
    // Presets ints to -7000, -7001, ... and doubles to -0.25, -1.25, ..., so a test can tell an
    // entry that a call left alone from one it wrote, even if it wrote 0.
    Felder() {
        for (int i = 0; i < 40; ++i) ints[i] = -7000 - i;
        for (int i = 0; i < 20; ++i) doubles[i] = -0.25 - i;
    }
    // 40 ints are what block 6001 needs and 20 doubles what 19001 needs; ids without a name report
    // the same room.
    int ints[40];
    double doubles[20];
};

// One expected block. An empty or short start list leaves the remaining fresh values unchecked by
// the table test.
struct BlockFall {
    int id;
    int ints, doubles;  // what GetParameterLen reports
    const char* name;
    std::vector<int> startInts;  // fresh values (a prefix of the block)
    std::vector<double> startDoubles;
};

// Shared by the table test and by the snapshot in UnknownIdsAndNullArraysChangeNothing, so a block
// missing here is also not watched there. Pairs such as 251 and 254 or 5001 and 5003 are two ids
// of one block.
const std::vector<BlockFall>& Bloecke() {
    static const std::vector<BlockFall> kFaelle = {
        {251, 21, 3, "ID_BLEMISH_SUCHE_BLK_PRM", {}, {0.5, 0.5, 0.5}},
        {254, 21, 3, "ID_BLEMISH_SUCHE_BLK_PRM", {}, {0.5, 0.5, 0.5}},
        {501, 4, 1, "ID_BLEMISH_KORREKTUR_PRM", {}, {}},
        {509, 4, 1, "ID_BLEMISH_KORREKTUR_PRM", {}, {}},
        {1999, 2, 0, "ID_PVI_ALLGEMEIN_PRM", {0x3fff}, {}},
        {2000, 9, 1, "ID_BMINTERPOLATION_PRM", {0, 0, 2000, 100, 2, 1, 100, 1, 0}, {0.8}},
        {4001, 8, 0, "ID_SIEBMOIREFILTER_PRM", {200, 400, 4000, 5000, 200, 400, 4000, 5000}, {}},
        {5001, 6, 0, "ID_BINNING_INTERPOLATION_PRM", {5, 0, 1, 1, 1, 1}, {}},
        {5003, 6, 0, "ID_BINNING_INTERPOLATION_PRM", {5, 0, 1, 1, 1, 1}, {}},
        // The edge-preserving and SUSAN filters' settings, the
        // colour-difference filters' low passes, thresholds, repetitions and
        // square-root settings, the diffusion's iterations, modes and step.
        {6001, 40, 6, "ID_NOISEFILTER_PRM",
         {5, 0, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 128, 128, 128, 1,
          0, 8, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 6, 6},
         {0.01, 0.05, 350.0, 0.22, 12.0}},
        {7001, 4, 0, "ID_BPMOIREFILTER_PRM", {1, 20, 50, 400}, {}},
        {11001, 14, 0, "ID_SCHAERFEFILTER_PRM", {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6}, {}},
        {18001, 11, 0, "ID_PROCESSING_PRM", {2133, 6009, 11013, 7003, 14003, 12009, 259, 509, 19003, 17006}, {}},
        {19001, 3, 20, "ID_VERZEICHNUNG_PRM", {0, 0, 0}, {}},
        {20001, 1, 2, "ID_HDRI_PRM", {3}, {0.4, 0.2}},
        // Ids without a name report the room of the largest block.
        {2001, 40, 20, "ID_UNBEKANNT_PRM", {0x3fff}, {}},
        {3001, 40, 20, "ID_UNBEKANNT_PRM", {1}, {}},
        {8001, 40, 20, "ID_UNBEKANNT_PRM", {10, 20}, {}},
        {12001, 40, 20, "ID_UNBEKANNT_PRM", {}, {10.0, 10.0, 10.0, 0.5, 2.0, 0.0, 2.0, 0.5, 3.0}},
        {13001, 40, 20, "ID_UNBEKANNT_PRM", {7}, {100.0, 197.5, 42.0}},
        {14001, 40, 20, "ID_UNBEKANNT_PRM", {}, {0.125, 0.5, 0.2989, 0.5866, 0.1145}},
        {16001, 40, 20, "ID_UNBEKANNT_PRM", {576, 40, 3}, {2.6}},
        {17001, 40, 20, "ID_UNBEKANNT_PRM", {0, 0}, {}},
        {4711, 40, 20, "ID_UNBEKANNT_PRM", {}, {}},
    };
    return kFaelle;
}

TEST(ParameterBloecke, LengthNameAndFreshValuesOfEveryBlock) {
    auto f = NeueFacade();
    for (const BlockFall& b : Bloecke()) {
        SCOPED_TRACE(b.id);
        // Lengths that the call fails to write stay -1 and fail the checks below.
        int ni = -1, nd = -1;
        EXPECT_EQ(f->GetParameterLen(b.id, ni, nd), 0);
        EXPECT_EQ(ni, b.ints);
        EXPECT_EQ(nd, b.doubles);
        char name[64];
        // No terminator is preset, so the name compares equal only if the call writes its own.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(f->GetParameterName(b.id, name), 0);
        EXPECT_STREQ(name, b.name);
        // The longest name, ID_BINNING_INTERPOLATION_PRM, has 28 characters and needs 29 bytes
        // with its terminator.
        EXPECT_LE(std::strlen(name) + 1, 29u);
        Felder a;
        EXPECT_EQ(f->GetParameter(b.id, a.ints, a.doubles), 0);
        for (size_t i = 0; i < b.startInts.size(); ++i) EXPECT_EQ(a.ints[i], b.startInts[i]) << "int " << i;
        for (size_t i = 0; i < b.startDoubles.size(); ++i)
            EXPECT_EQ(a.doubles[i], b.startDoubles[i]) << "double " << i;
    }
}

// The table lists no ints for 251, so these three entries are checked here.
TEST(ParameterBloecke, LiteralEntriesOfTheBlinkerBlock) {
    auto f = NeueFacade();
    Felder a;
    f->GetParameter(251, a.ints, a.doubles);
    EXPECT_EQ(a.ints[15], 2);
    EXPECT_EQ(a.ints[16], 8);
    EXPECT_EQ(a.ints[17], 8);
}

// Declared ahead because the next test uses it before its definition.
Felder Null();

// Builds the expected blocks from the algorithms' own defaults by letting each object write into
// one shared array. The order of the GetParameter calls matters: where two objects own the same
// entry, the later one decides.
TEST(ParameterBloecke, SearchAndCorrectionDefaultsComeFromTheirAlgorithms) {
    auto f = NeueFacade();
    // Each search writes the values it owns over those before it.
    Felder erwartet = Null(), a;
    // The limit given here is what int 0 of the search block must read.
    BlemishSuche2 p2(10000);
    BlemishSuche4 p4(10000);
    BlemishClusterSuche1 s1;
    // A null argument is enough, as the test only reads defaults from these objects.
    BlemishClusterSuche4 s4(nullptr);
    BlemishClusterSuche5 s5(nullptr);
    BlemishNLPSuche1 nlp;
    BlemishSpaltenSuche1 sp1(nullptr);
    BlemishSpaltenSuche2 sp2(nullptr);
    p2.GetParameter(erwartet.ints, erwartet.doubles);
    p4.GetParameter(erwartet.ints, erwartet.doubles);
    s1.GetParameter(erwartet.ints, erwartet.doubles);
    s4.GetParameter(erwartet.ints, erwartet.doubles);
    s5.GetParameter(erwartet.ints, erwartet.doubles);
    nlp.GetParameter(erwartet.ints, erwartet.doubles);
    sp1.GetParameter(erwartet.ints, erwartet.doubles);
    sp2.GetParameter(erwartet.ints, erwartet.doubles);
    f->GetParameter(1, a.ints, a.doubles);
    // Ints 2 and 3 are left out, because the facade reports them as its own switches and not as
    // values of a search.
    for (int i : {0, 1, 4}) EXPECT_EQ(a.ints[i], erwartet.ints[i]) << i;
    // Word limit, smoothing length and cluster type of the column search.
    EXPECT_EQ(a.ints[0], 10000);
    EXPECT_EQ(a.ints[1], 10);
    EXPECT_EQ(a.ints[4], 10);
    // The point-search factors, the series threshold, the column factors.
    for (int i : {0, 1, 6}) EXPECT_EQ(a.doubles[i], 20.0) << i;
    EXPECT_EQ(std::vector<double>(a.doubles + 7, a.doubles + 11), (std::vector<double>{2, 10, 2, 10}));
    EXPECT_EQ(a.ints[2], 0);  // column search off
    EXPECT_EQ(a.ints[3], 1);  // cluster search on
    // Entries that none of the searches writes are 0 in the expected array, so the facade must
    // give 0 there too.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(a.doubles[i], erwartet.doubles[i]) << i;

    Felder k = Null(), b;
    BlemishKorrektur2 k2;
    BlemishKorrektur003 k3;
    BlemishKorrektur007 k7;
    BlemishDSKorrektur004 ds;
    BlemishClusterKorrektur3 ck;
    BlemishClusterGlaettung2 cg;
    k2.GetParameter(k.ints, k.doubles);
    k3.GetParameter(k.ints, k.doubles);
    k7.GetParameter(k.ints, k.doubles);
    ds.GetParameter(k.ints, k.doubles);
    ck.GetParameter(k.ints, k.doubles);
    cg.GetParameter(k.ints, k.doubles);
    f->GetParameter(501, b.ints, b.doubles);
    // The correction block has four ints and one double, so this compares it whole.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.ints[i], k.ints[i]) << i;
    EXPECT_EQ(b.doubles[0], k.doubles[0]);
}

// Replaces the constructor's pattern with zeros, for arrays that several objects fill in part.
Felder Null() {
    Felder z;
    std::fill(std::begin(z.ints), std::end(z.ints), 0);
    std::fill(std::begin(z.doubles), std::end(z.doubles), 0.0);
    return z;
}

// Each block (through any of its ids) gives back what was set.
TEST(ParameterBloecke, EveryBlockGivesBackWhatWasSet) {
    struct {
        // Where the two ids differ, as in 2 and 1 or 505 and 501, the case also shows that both
        // reach the same block.
        int setzen, lesen;
    } faelle[] = {{2, 1},         {253, 251},     {505, 501},     {2000, 2000},   {4001, 4001},
                  {5003, 5001},   {6001, 6001},   {7001, 7001},   {8001, 8001},   {11001, 11001},
                  {12001, 12001}, {13001, 13001}, {14001, 14001}, {16001, 16001}, {17001, 17001},
                  {18001, 18001}, {19001, 19001}, {20001, 20001}, {3001, 3001}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.setzen);
        // A new facade per case keeps the values of one block from reaching the next case.
        auto f = NeueFacade();
        int ni = 0, nd = 0;
        f->GetParameterLen(fall.lesen, ni, nd);
        Felder rein, raus;
        // Ints 2 and 3 are 0 and 1: the search block reports them as switches.
        for (int i = 0; i < 40; ++i) rein.ints[i] = i == 2 ? 0 : (i == 3 ? 1 : 3 * i + 11);
        // These values, like 1.625 or 3.125, are exact in binary, so the round trip can be
        // compared with EXPECT_EQ.
        for (int i = 0; i < 20; ++i) rein.doubles[i] = 1.5 * i + 0.125;
        EXPECT_EQ(f->SetParameter(fall.setzen, rein.ints, rein.doubles), 0);
        f->GetParameter(fall.lesen, raus.ints, raus.doubles);
        int lenI = 0, lenD = 0;
        // Blocks without a name move only the values they use.
        const PviBlockSatz* satz = f->parameter.Satz(fall.lesen);
        // An id without a record in the store is expected to move one int and no double. The loops
        // below check both sides of the limit: entries within it come back as set, those beyond it
        // still hold the pattern.
        lenI = satz ? satz->nInts : 1;
        lenD = satz ? satz->nDoubles : 0;
        for (int i = 0; i < lenI; ++i) EXPECT_EQ(raus.ints[i], rein.ints[i]) << "int " << i;
        for (int i = lenI; i < 40; ++i) EXPECT_EQ(raus.ints[i], -7000 - i) << "int " << i;
        for (int i = 0; i < lenD; ++i) EXPECT_EQ(raus.doubles[i], rein.doubles[i]) << "double " << i;
        for (int i = lenD; i < 20; ++i) EXPECT_EQ(raus.doubles[i], -0.25 - i) << "double " << i;
    }
}

// The two switches are kept as true or false, so 17 comes back as 1. The block is written through
// id 1 and read through id 7.
TEST(ParameterBloecke, SearchBlockReportsItsTwoSwitches) {
    auto f = NeueFacade();
    Felder rein, raus;
    rein.ints[2] = 17;  // column search on
    rein.ints[3] = 0;   // cluster search off
    f->SetParameter(1, rein.ints, rein.doubles);
    EXPECT_TRUE(f->spaltenSucheEin);
    EXPECT_FALSE(f->clusterSucheEin);
    f->GetParameter(7, raus.ints, raus.doubles);
    EXPECT_EQ(raus.ints[2], 1);
    EXPECT_EQ(raus.ints[3], 0);
}

TEST(ParameterBloecke, ShortcutIdsReachTheirBlocks) {
    auto f = NeueFacade();
    Felder a;
    int sieb[2] = {1, 5};
    // 1001 reaches the first two ints of block 2000, and int 2 keeps its fresh value 2000. Both
    // values are non-zero, so both sieve switches go on.
    f->SetParameter(1001, sieb, nullptr);
    f->GetParameter(2000, a.ints, a.doubles);
    EXPECT_EQ(a.ints[0], 1);
    EXPECT_EQ(a.ints[1], 5);
    EXPECT_EQ(a.ints[2], 2000);
    EXPECT_TRUE(f->siebMoireEin);
    EXPECT_TRUE(f->zweiterSiebFilter);
    int zwei[2] = {0, 0};
    f->GetParameter(1001, zwei, nullptr);
    EXPECT_EQ(zwei[0], 1);
    EXPECT_EQ(zwei[1], 5);

    // 4002 carries ints 0 to 3 of block 4001 and 4008 ints 4 to 7, each counted from 0 in the
    // caller's array.
    int vorn[4] = {11, 12, 13, 14}, hinten[4] = {21, 22, 23, 24};
    f->SetParameter(4002, vorn, nullptr);
    f->SetParameter(4008, hinten, nullptr);
    Felder s;
    f->GetParameter(4001, s.ints, s.doubles);
    const int erwartet[8] = {11, 12, 13, 14, 21, 22, 23, 24};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.ints[i], erwartet[i]) << i;
    // One array serves both reads, so the second also has to replace what the first left: 21
    // becomes 11.
    int vier[4];
    f->GetParameter(4008, vier, nullptr);
    EXPECT_EQ(vier[0], 21);
    EXPECT_EQ(vier[3], 24);
    f->GetParameter(4002, vier, nullptr);
    EXPECT_EQ(vier[0], 11);
    EXPECT_EQ(vier[3], 14);
}

TEST(ParameterBloecke, AlgorithmIdsReadSingleValuesOfTheDemosaicingBlock) {
    auto f = NeueFacade();
    Felder b;
    // Each int gets its own number, so the value read back names its place: 102 is int 2 and 103
    // is int 3.
    for (int i = 0; i < 9; ++i) b.ints[i] = 100 + i;
    b.ints[8] = 1;
    b.doubles[0] = 0.625;
    f->SetParameter(2000, b.ints, b.doubles);
    int i = 0;
    double d = 0;
    f->GetParameter(2015, &i, &d);
    EXPECT_EQ(i, 102);
    f->GetParameter(2031, &i, &d);
    EXPECT_EQ(i, 103);
    f->GetParameter(2027, &i, &d);
    EXPECT_EQ(d, 0.625);
}

TEST(ParameterBloecke, GeneralBlockWritesOnlyTheMaximumGreyValue) {
    auto f = NeueFacade(0x3ff);
    // The block is two ints long, but a read writes only the first, so -2 must survive.
    int a[2] = {-1, -2};
    f->GetParameter(1999, a, nullptr);
    EXPECT_EQ(a[0], 0x3ff);
    EXPECT_EQ(a[1], -2);
    // 2001 sets like 1999; the hot-pixel offset stays 50.
    int neu[2] = {0xfff, 99};
    f->SetParameter(2001, neu, nullptr);
    f->GetParameter(2001, a, nullptr);
    EXPECT_EQ(a[0], 0xfff);
    // The 99 passed as the second value is not taken over.
    EXPECT_EQ(f->parameter.Satz(1999)->ints[1], 50);
    // A positive maximum is also handed to the correction objects, not just stored.
    EXPECT_EQ(f->korrektur007.maximum, 0xfff);
    EXPECT_EQ(f->dsKorrektur000.maximum, 0xfff);
    // A value of 0 or less is stored but not handed on.
    int null[2] = {0, 0};
    f->SetParameter(1999, null, nullptr);
    f->GetParameter(1999, a, nullptr);
    EXPECT_EQ(a[0], 0);
    // The block now reads 0 while the objects go on with the last positive maximum.
    EXPECT_EQ(f->korrektur003.maximum, 0xfff);
}

TEST(ParameterBloecke, BinningBlockReportsTheFactorTheObjectWasBuiltWith) {
    auto f = NeueFacade();
    int a[6];
    f->GetParameter(5001, a, nullptr);
    EXPECT_EQ(a[0], 5);
    // Int 1 switches binning on, and ints 2 to 5 become the four binning values, so value 0 is 2
    // and value 3 is 5.
    int b[6] = {3, 1, 2, 3, 4, 5};
    f->SetParameter(5001, b, nullptr);
    EXPECT_TRUE(f->binningEin);
    EXPECT_EQ(f->binningWerte[0], 2);
    EXPECT_EQ(f->binningWerte[3], 5);
}

TEST(ParameterBloecke, DemosaicingBlockSetsTheBorderAndSieveSwitches) {
    auto f = NeueFacade();
    // Block and switch disagree in a fresh facade. Setting the block makes them agree, so even
    // writing back the 0 just read turns the border off.
    EXPECT_EQ(f->randSchalter, 1);  // on, although int 8 reads 0
    Felder b;
    f->GetParameter(2000, b.ints, b.doubles);
    b.ints[8] = 0;
    // Int 1 stays at its fresh 0, which is why the first sieve switch goes on below and the second
    // does not.
    b.ints[0] = 1;
    // Cleared by hand, so the last check can show that SetParameter sets the mark.
    f->parameter.Satz(2000)->gesetzt = false;
    f->SetParameter(2000, b.ints, b.doubles);
    EXPECT_EQ(f->randSchalter, 0);
    EXPECT_TRUE(f->siebMoireEin);
    EXPECT_FALSE(f->zweiterSiebFilter);
    EXPECT_TRUE(f->parameter.Satz(2000)->gesetzt);
}

TEST(ParameterBloecke, UnknownIdsAndNullArraysChangeNothing) {
    auto f = NeueFacade();
    // A snapshot of every block through the facade.
    auto alle = [&] {
        // Ints and doubles go into one vector. Doubles are scaled by 10000 and cut to an int, so
        // 0.22 becomes about 2200 and a change below 0.0001 could pass unseen.
        std::vector<int> v;
        for (const BlockFall& b : Bloecke()) {
            Felder a;
            f->GetParameter(b.id, a.ints, a.doubles);
            v.insert(v.end(), a.ints, a.ints + 40);
            for (double d : a.doubles) v.push_back(static_cast<int>(d * 1e4));
        }
        return v;
    };
    const std::vector<int> vorher = alle();
    Felder x;
    // A value of 9 throughout, so that a write which is wrongly accepted shows up in the second
    // snapshot.
    for (int i = 0; i < 40; ++i) x.ints[i] = 9;
    // Id 3 belongs here although 1, 2 and 7 reach the search block. Unknown ids still answer 0, so
    // a caller cannot tell from the result that nothing was set.
    for (int id : {0, -1, 3, 1004, 2133, 4711, 99999}) EXPECT_EQ(f->SetParameter(id, x.ints, x.doubles), 0) << id;
    for (int id : {1, 251, 501, 1001, 1002, 1003, 1005, 1999, 2000, 3001, 4002, 4008, 5001, 6001, 19001})
        EXPECT_EQ(f->SetParameter(id, nullptr, nullptr), 0) << id;
    // Blocks with doubles need both arrays.
    for (int id : {1, 251, 501, 2000, 6001, 13001}) f->SetParameter(id, x.ints, nullptr);
    EXPECT_EQ(vorher, alle());
    for (int id : {1, 2000, 1999, 1002, 4711}) EXPECT_EQ(f->GetParameter(id, nullptr, nullptr), 0);
    // An unknown id leaves the caller's arrays as they were, so the pattern is still there.
    Felder leer;
    f->GetParameter(4711, leer.ints, leer.doubles);
    EXPECT_EQ(leer.ints[0], -7000);
    EXPECT_EQ(leer.doubles[0], -0.25);
    EXPECT_EQ(f->GetParameterName(1, nullptr), 0);
}

// Needed only for its address, which the test looks for in the monitor.
int ZaehlerA(int, int) { return 0; }

TEST(ParameterBloecke, CountCallbackAndContextTravelInPointerWideWords) {
    auto f = NeueFacade();
    // Word 0 is the callback and word 1 the interval. The array is passed as int*, but its entries
    // are as wide as a pointer, so a caller with plain ints would give the wrong layout.
    uintptr_t worte[20] = {reinterpret_cast<uintptr_t>(&ZaehlerA), 7};
    f->SetParameter(1002, reinterpret_cast<int*>(worte), nullptr);
    EXPECT_EQ(f->monitor.countMsg, &ZaehlerA);
    EXPECT_EQ(f->monitor.interval, 7);
    uintptr_t raus[20] = {};
    f->GetParameter(1002, reinterpret_cast<int*>(raus), nullptr);
    EXPECT_EQ(raus[0], worte[0]);
    EXPECT_EQ(raus[1], 7u);
    uintptr_t wert = 0;
    // This way of reading gives the callback word alone.
    f->GetAblaufParameter(1002, &wert);
    EXPECT_EQ(wert, worte[0]);

    // A context that does not fit 32 bits survives the round trip.
    const uintptr_t kontext = static_cast<uintptr_t>(0x1234567890abcdefULL & UINTPTR_MAX);
    uintptr_t k[20] = {kontext};
    f->SetParameter(1005, reinterpret_cast<int*>(k), nullptr);
    EXPECT_EQ(f->monitor.context, kontext);
    uintptr_t k2[20] = {};
    f->GetParameter(1005, reinterpret_cast<int*>(k2), nullptr);
    EXPECT_EQ(k2[0], kontext);

    // A zero callback clears the callback and still sets the interval.
    uintptr_t aus[20] = {0, 3};
    f->SetParameter(1002, reinterpret_cast<int*>(aus), nullptr);
    EXPECT_EQ(f->monitor.countMsg, nullptr);
    // Clearing the callback also puts the monitor's mode back to 0.
    EXPECT_EQ(f->monitor.mode, 0);
    EXPECT_EQ(f->monitor.interval, 3);
    // Intervals below 1 become 1.
    int null = -4;
    f->SetParameter(1003, &null, nullptr);
    int i = 0;
    f->GetParameter(1003, &i, nullptr);
    EXPECT_EQ(i, 1);
    // 1004 through SetParameter has no effect.
    f->SetParameter(1004, reinterpret_cast<int*>(worte), nullptr);
    EXPECT_EQ(f->monitor.countMsgmC, nullptr);
}

}  // namespace

TEST(ParameterBloecke, SearchBlockReachesThePointSeriesAndColumnSearches) {
    auto f = NeueFacade();
    pvitest::AendereBlock(f.get(), 2, [](int* ints, double* doubles) {
        ints[0] = 500;
        ints[1] = 7;
        ints[4] = 11;
        doubles[0] = 15.0;
        doubles[1] = 16.0;
        doubles[6] = 5.0;
        doubles[7] = 3.0;
        doubles[8] = 11.0;
        doubles[9] = 4.0;
        doubles[10] = 12.0;
    });
    // Int 0 is the limit of both point searches.
    EXPECT_EQ(f->suche2.limit, 500);
    EXPECT_EQ(f->suche4.limit, 500);
    // The point-search factors are passed on unscaled, unlike the thresholds below.
    EXPECT_EQ(f->suche4.factorH, 15.0);
    EXPECT_EQ(f->suche4.factorD, 16.0);
    // The series threshold is given in percent: 5.0 becomes 0.05. The scaled values are compared
    // with EXPECT_DOUBLE_EQ, which allows for rounding.
    EXPECT_DOUBLE_EQ(f->nlpSuche.threshold, 0.05);
    // The cast gives both list entries the same pointer type, which a braced list in a range loop
    // needs.
    for (BlemishSpaltenSuche1* s : {f->spaltenSuche1.get(), static_cast<BlemishSpaltenSuche1*>(f->spaltenSuche2.get())}) {
        EXPECT_EQ(s->length, 7);
        EXPECT_EQ(s->clusterType, 11);
        // Doubles 7 to 10 are percentages too, in the order mark above, update above, mark below,
        // update below: 3, 11, 4, 12 become 0.03, 0.11, 0.04, 0.12.
        EXPECT_DOUBLE_EQ(s->factorMarkAbove, 0.03);
        EXPECT_DOUBLE_EQ(s->factorUpdateAbove, 0.11);
        EXPECT_DOUBLE_EQ(s->factorMarkBelow, 0.04);
        EXPECT_DOUBLE_EQ(s->factorUpdateBelow, 0.12);
    }
}
