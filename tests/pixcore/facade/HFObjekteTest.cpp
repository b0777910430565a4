// The facade's high-frame objects: border widths by id, the grey value they
// get, and which object an id runs.
#include "FacadeFixture.h"

#include "highframe/HFObjekte.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pvitest::NeueFacade;

TEST(HFObjekte, AGroupIdsAnswerTheirObjectsBorderWidth) {
    auto f = NeueFacade();
    EXPECT_EQ(8, f->GetMaxRand(3002));
    EXPECT_EQ(8, f->GetMaxRand(3003));
    EXPECT_EQ(8, f->GetMaxRand(3004));
    EXPECT_EQ(8, f->GetMaxRand(3014));
}

TEST(HFObjekte, BGroupIdsAnswerTheirObjectsBorderWidth) {
    auto f = NeueFacade();
    EXPECT_EQ(10, f->GetMaxRand(3008));
    for (int id : {3009, 3010, 3011, 3012, 3013, 3015}) EXPECT_EQ(6, f->GetMaxRand(id)) << id;
    // Ids of the range that name no object, the D core among them.
    for (int id : {3001, 3005, 3006, 3007, 3016}) EXPECT_EQ(60, f->GetMaxRand(id)) << id;
}

TEST(HFObjekte, MaximumGreyReachesEveryObject) {
    auto f = NeueFacade(1000);
    EXPECT_EQ(1000, f->hf.hf001.maxGrey);
    EXPECT_EQ(1000, f->hf.b008.maxGrey);
    int ints[2] = {4095, 50};
    f->SetParameter(ID_PVI_ALLGEMEIN_PRM, ints, nullptr);
    EXPECT_EQ(4095, f->hf.a003.maxGrey);
    EXPECT_EQ(4095, f->hf.d002.maxGrey);
    EXPECT_EQ(10, f->hf.d002.period);
    EXPECT_EQ(12, f->hf.b008.period);
}

// Period 12 sends 3002 to 001 (one output column per 6 input columns) and
// any other period to A001 (one per P / 2).
TEST(HFObjekte, IdAndPeriodChooseTheObject) {
    HFObjekte hf;
    std::vector<uint16_t> raw(8 * 48, 700), r(8 * 8), g(r.size()), b(r.size());
    CI2Matrix mRaw, mR, mG, mB;
    mRaw.Init(8, 48, raw.data());
    mR.Init(8, 8, r.data());
    mG.Init(8, 8, g.data());
    mB.Init(8, 8, b.data());
    CBereich_Offset reg;
    reg.Init(0, 0, 47, 7);
    reg.redPhase = 0;
    hf.InterpolateA(3002, &reg, &mRaw, &mR, &mG, &mB);
    EXPECT_EQ(4, hf.hf001.outColumnCount);
    EXPECT_EQ(0, hf.a001.outColumnCount);
    hf.SetPeriodeA(8);
    hf.InterpolateA(3002, &reg, &mRaw, &mR, &mG, &mB);
    EXPECT_EQ(8, hf.a001.period);
    EXPECT_EQ(2, hf.a001.outFirstColumn);
    hf.InterpolateB(7777, &reg, &mRaw, &mR, &mG, &mB);  // unknown ids take B008
    EXPECT_GT(hf.b008.outRowCount, 0);
    EXPECT_EQ(0, hf.b001.outRowCount);
}

}  // namespace
