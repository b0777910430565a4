/*
 * Saves parameter blocks of a facade into a list of ProzessPrm records, then loads, lists and
 * deletes them by block id and set number. The facade's records carry the key 0, block id, set and
 * go in at the front, so index 0 holds the newest. The tests save a block, change it in the facade
 * and load the set again, so a load that did nothing would show. Records of other interfaces are
 * built by hand with Init and AddFirst and have a non-zero first key number.
 */
#include <gtest/gtest.h>

#include "FacadeFixture.h"
#include "core/ProzessPrm.h"

#include <vector>

namespace {

using pvitest::AendereBlock;
using pvitest::NeueFacade;

// GetParameter is told no lengths, so both buffers take their sizes from PviBlockSatz, although
// only the first int is wanted.
int HdriFenster(PavetInterpolationsInterface1* f) {
    int ints[PviBlockSatz::kInts] = {};
    double doubles[PviBlockSatz::kDoubles] = {};
    f->GetParameter(ID_HDRI_PRM, ints, doubles);
    return ints[0];
}

TEST(PrmListeFacade, SaveLoadListAndDelete) {
    auto f = NeueFacade();
    ProzessPrmListe2 liste;
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 2; });
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 3, &liste), 0);
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 4; });
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 7, &liste), 0);
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 7, &liste), 0);  // replaces, stays one record
    EXPECT_EQ(liste.count, 2);
    ProzessPrm erster;
    // Set 7 was saved after set 3, so it sits in front.
    liste.GetPrmByIndex(0, &erster);
    EXPECT_EQ(erster.OPrm[2], 7);
    EXPECT_STREQ(erster.name, "ID_HDRI_PRM");

    // A record of another interface with the same block and set.
    ProzessPrm fremd;
    // Differs from the facade's key for set 3 only in the first number, 1 instead of 0.
    const int key[3] = {1, ID_HDRI_PRM, 3};
    const int werte[1] = {99};
    const double d[2] = {0, 0};
    fremd.Init(3, key, 1, werte, 2, d, "fremd");
    liste.AddFirst(&fremd);

    int count = -1, sets[4] = {0, 0, 0, 0};
    ASSERT_EQ(f->GetParameterIdsAusPrmListe(ID_HDRI_PRM, 4, &count, sets, &liste), 0);
    // Three records are in the list, but the one in front belongs to interface 1 and is passed
    // over. The sets come newest first.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sets[0], 7);
    EXPECT_EQ(sets[1], 3);
    // The second argument is the room in sets: two sets match, one fits, and count gives the
    // number written.
    ASSERT_EQ(f->GetParameterIdsAusPrmListe(ID_HDRI_PRM, 1, &count, sets, &liste), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(f->GetParameterIdsAusPrmListe(ID_HDRI_PRM, 1, nullptr, sets, &liste), PVI_FEHLER_GROESSE);

    // The block holds 4 at this point, so reading 2 afterwards proves that set 3 was loaded.
    ASSERT_EQ(f->GetParameterAusPrmListe(ID_HDRI_PRM, 3, &liste), 0);
    EXPECT_EQ(HdriFenster(f.get()), 2);
    ASSERT_EQ(f->GetParameterAusPrmListe(ID_HDRI_PRM, 9, &liste), 0);  // none: unchanged
    EXPECT_EQ(HdriFenster(f.get()), 2);
    ASSERT_EQ(f->DelParameterInPrmListe(ID_HDRI_PRM, 3, &liste), 0);
    EXPECT_EQ(liste.count, 2);  // the other interface's record stays
    ProzessPrm noch;
    // The count cannot tell which record went. Finding the full key shows that the survivor beside
    // set 7 is the foreign one.
    EXPECT_EQ(liste.GetPrmByO(3, key, &noch), 0);
}

TEST(PrmListeFacade, GroupLoadsOnlyTheBlocksItHolds) {
    auto f = NeueFacade();
    ProzessPrmListe2 liste;
    // Taken from a fresh facade, so set 1 holds the initial values that the end of the test
    // expects: 3 and 0.
    ASSERT_EQ(f->SetAlleParameterInPrmListe(&liste, 1), 0);
    EXPECT_EQ(liste.count, 13);
    // A set with one block of the group: loading the group changes only it.
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 1; });
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 2, &liste), 0);
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 4; });
    AendereBlock(f.get(), ID_VERZEICHNUNG_PRM, [](int* i, double*) { i[1] = 77; });
    // Set 2 has no ID_VERZEICHNUNG_PRM record, so that block must keep its 77, while the HDRI
    // value goes from 4 back to 1.
    ASSERT_EQ(f->GetAlleParameterAusPrmListe(&liste, 2), 0);
    EXPECT_EQ(HdriFenster(f.get()), 1);
    int ints[PviBlockSatz::kInts] = {};
    double doubles[PviBlockSatz::kDoubles] = {};
    f->GetParameter(ID_VERZEICHNUNG_PRM, ints, doubles);
    EXPECT_EQ(ints[1], 77);
    // Set 1 brings back the saved values.
    ASSERT_EQ(f->GetAlleParameterAusPrmListe(&liste, 1), 0);
    EXPECT_EQ(HdriFenster(f.get()), 3);
    f->GetParameter(ID_VERZEICHNUNG_PRM, ints, doubles);
    EXPECT_EQ(ints[1], 0);
}

}  // namespace

namespace {

using pvitest::AendereBlock;
using pvitest::NeueFacade;

int Fenster(PavetInterpolationsInterface1* f) {
    int ints[PviBlockSatz::kInts] = {};
    double doubles[PviBlockSatz::kDoubles] = {};
    f->GetParameter(ID_HDRI_PRM, ints, doubles);
    return ints[0];
}

TEST(PrmListeFacade, SavingTwiceKeepsTheNewerValuesInFront) {
    auto f = NeueFacade();
    ProzessPrmListe2 liste;
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 1; });
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 4, &liste), 0);
    ASSERT_EQ(f->SetParameterInPrmListe(ID_VERZEICHNUNG_PRM, 4, &liste), 0);
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 2; });
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 4, &liste), 0);
    ASSERT_EQ(liste.count, 2);
    ProzessPrm vorn;
    liste.GetPrmByIndex(0, &vorn);
    // Saving set 4 again moved its record ahead of the ID_VERZEICHNUNG_PRM one saved in between,
    // with the count still 2.
    EXPECT_EQ(std::vector<int>(vorn.OPrm, vorn.OPrm + 3), (std::vector<int>{0, ID_HDRI_PRM, 4}));
    EXPECT_EQ(vorn.IPrm[0], 2);
    AendereBlock(f.get(), ID_HDRI_PRM, [](int* i, double*) { i[0] = 3; });
    ASSERT_EQ(f->GetParameterAusPrmListe(ID_HDRI_PRM, 4, &liste), 0);
    EXPECT_EQ(Fenster(f.get()), 2);

    int count = -1, sets[2] = {-1, -1};
    // Sets 9 and 4 now both match; with room for one, only 9 is written and sets[1] keeps its -1.
    ASSERT_EQ(f->SetParameterInPrmListe(ID_HDRI_PRM, 9, &liste), 0);
    ASSERT_EQ(f->GetParameterIdsAusPrmListe(ID_HDRI_PRM, 1, &count, sets, &liste), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sets[0], 9);  // the newest set only
    EXPECT_EQ(sets[1], -1);
}

TEST(PrmListeFacade, RecordsOfOtherInterfacesAreNeverLoaded) {
    auto f = NeueFacade();
    ProzessPrmListe2 liste;
    for (int art : {1, 2, 3}) {
        ProzessPrm fremd;
        const int key[3] = {art, ID_HDRI_PRM, 5};
        int werte[PviBlockSatz::kInts] = {};
        // Gives 41, 42 and 43, so a record loaded by mistake would show which interface it came
        // from.
        werte[0] = 40 + art;
        const double d[PviBlockSatz::kDoubles] = {};
        fremd.Init(3, key, PviBlockSatz::kInts, werte, PviBlockSatz::kDoubles, d, "ID_HDRI_PRM");
        liste.AddFirst(&fremd);
    }
    const int vorher = Fenster(f.get());
    ASSERT_EQ(f->GetParameterAusPrmListe(ID_HDRI_PRM, 5, &liste), 0);
    ASSERT_EQ(f->GetAlleParameterAusPrmListe(&liste, 5), 0);
    EXPECT_EQ(Fenster(f.get()), vorher);
    int count = -1, sets[4] = {};
    ASSERT_EQ(f->GetParameterIdsAusPrmListe(ID_HDRI_PRM, 4, &count, sets, &liste), 0);
    EXPECT_EQ(count, 0);
    // Nothing matches, which is no error: the call answers 0 and all three records stay.
    ASSERT_EQ(f->DelParameterInPrmListe(ID_HDRI_PRM, 5, &liste), 0);
    EXPECT_EQ(liste.count, 3);
}

TEST(PrmListeFacade, RecordsLongerThanTheLoadBuffersAreNotLoaded) {
    auto f = NeueFacade();
    const int vorher = Fenster(f.get());
    struct Fall {
        int ints, doubles;
        bool geladen;
    };
    // 100 ints still load and 101 do not. For doubles the cases show only that 20 load and 101 do
    // not.
    for (const Fall fall : {Fall{100, 20, true}, Fall{101, 20, false}, Fall{40, 101, false}}) {
        ProzessPrmListe2 liste;
        ProzessPrm r;
        const int key[3] = {0, ID_HDRI_PRM, 2};
        std::vector<int> werte(static_cast<size_t>(fall.ints), 0);
        werte[0] = vorher + 1;
        const std::vector<double> d(static_cast<size_t>(fall.doubles), 0.0);
        r.Init(3, key, fall.ints, werte.data(), fall.doubles, d.data(), "ID_HDRI_PRM");
        liste.AddFirst(&r);
        // Each round starts from the old value again, since the first one leaves vorher + 1 in the
        // block.
        AendereBlock(f.get(), ID_HDRI_PRM, [&](int* i, double*) { i[0] = vorher; });
        // A record that is too long is skipped without an error code, so only the block's value
        // tells the cases apart.
        ASSERT_EQ(f->GetParameterAusPrmListe(ID_HDRI_PRM, 2, &liste), 0);
        EXPECT_EQ(Fenster(f.get()), fall.geladen ? vorher + 1 : vorher) << fall.ints << " " << fall.doubles;
    }
}

}  // namespace
