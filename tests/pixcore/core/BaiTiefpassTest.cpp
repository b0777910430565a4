// Frame averaging through the image-algorithms interface, as the camera
// core runs it: group 1100 written, the first frame taken as reference,
// every further frame stepped in place.
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A one-row plane of the given samples.
struct Plane : pixtest::Ebene {
    explicit Plane(const std::vector<uint16_t>& v) : Ebene(1, static_cast<int>(v.size()), v) {}
};

class BaiTiefpass : public ::testing::Test {
protected:
    std::unique_ptr<BildAlgorithmenInterface> bai{CreateBildAlgorithmenInterface(0x3fff)};

    // The core's side: read the group, put its own settings in ints 0..6,
    // keep int 7 as read, write it back.
    void Settings(int mode, int strength = 32) {
        int p[8];
        bai->GetParameter(1100, p, nullptr);
        const int mine[7] = {mode, 12, 6, strength, 6, 1, 6};
        std::copy(mine, mine + 7, p);
        bai->SetParameter(1100, p, nullptr);
    }
    std::vector<uint16_t> Reference(size_t n) {
        std::vector<uint16_t> v(n);
        CI2Matrix out;
        out.Init(1, int(n), v.data());
        EXPECT_EQ(bai->GetRekursivenTiefpassReferenz(&out, 0), 0);
        return v;
    }
};

// The blend rule with the default settings (n 12, g 6, a 32, b 6, c 1, d 6).
const std::vector<uint16_t> kRef = {1000, 40, 100, 1000, 100};
const std::vector<uint16_t> kNew = {1000, 50, 110, 1040, 200};
const std::vector<uint16_t> kBlend = {1000, 45, 105, 1023, 200};  // the last differs too much

TEST_F(BaiTiefpass, SteadySceneStaysAsItIs) {
    Plane first(std::vector<uint16_t>(6, 1000));
    ASSERT_EQ(bai->InitRekursivenTiefpassReferenz(&first.m, 0), 0);
    for (int k = 0; k < 5; ++k) {
        Plane frame(std::vector<uint16_t>(6, 1000));
        ASSERT_EQ(bai->RekursiverTiefpassStep(&frame.m, 0), 0);
        EXPECT_EQ(frame.pixels, std::vector<uint16_t>(6, 1000));
    }
    EXPECT_EQ(Reference(6), std::vector<uint16_t>(6, 1000));
}

TEST_F(BaiTiefpass, ChangedPixelsFollowTheBlendRuleInEveryMode) {
    struct Case {
        int mode;
        std::vector<uint16_t> frame;
        std::vector<uint16_t> reference;
    };
    const Case cases[] = {
        {0, kBlend, kBlend},  // the frame is copied into the reference
        {1, kNew, kBlend},    // v' where nothing is blended
        {2, kBlend, kBlend},
        {5, kBlend, kBlend},  // unknown modes act as 0
    };
    for (const Case& c : cases) {
        Settings(c.mode);
        Plane first(kRef), frame(kNew);
        bai->InitRekursivenTiefpassReferenz(&first.m, 0);
        ASSERT_EQ(bai->RekursiverTiefpassStep(&frame.m, 0), 0);
        EXPECT_EQ(frame.pixels, c.frame) << c.mode;
        EXPECT_EQ(Reference(5), c.reference) << c.mode;
    }
}

TEST_F(BaiTiefpass, ValuesAboveTheBitDepth) {
    Settings(1);
    Plane first(std::vector<uint16_t>{100}), frame(std::vector<uint16_t>{5000});
    bai->InitRekursivenTiefpassReferenz(&first.m, 0);
    bai->RekursiverTiefpassStep(&frame.m, 0);
    EXPECT_EQ(frame.pixels[0], 5000);
    EXPECT_EQ(Reference(1)[0], 4095);
    Settings(2);
    Plane first2(std::vector<uint16_t>{100}), frame2(std::vector<uint16_t>{5000});
    bai->InitRekursivenTiefpassReferenz(&first2.m, 0);
    bai->RekursiverTiefpassStep(&frame2.m, 0);
    EXPECT_EQ(frame2.pixels[0], 5000);
}

TEST_F(BaiTiefpass, VariantsPickTheirTableIndex) {
    // r 100, v 110: one blend gives 105 in variants 0 to 2; variant 3 blends
    // its result again with the frame and reaches 107.
    const uint16_t expected[4] = {105, 105, 105, 107};
    Settings(0);
    for (int variant = 0; variant < 4; ++variant) {
        Plane first(std::vector<uint16_t>{100}), frame(std::vector<uint16_t>{110});
        bai->InitRekursivenTiefpassReferenz(&first.m, 0);
        bai->RekursiverTiefpassStep(&frame.m, variant);
        EXPECT_EQ(frame.pixels[0], expected[variant]) << variant;
    }
}

TEST_F(BaiTiefpass, UnknownVariantInModeOneWritesTheFrameOnly) {
    Settings(1);
    Plane first(kRef), frame(kNew);
    bai->InitRekursivenTiefpassReferenz(&first.m, 0);
    bai->RekursiverTiefpassStep(&frame.m, 7);
    EXPECT_EQ(frame.pixels, kBlend);
    EXPECT_EQ(Reference(5), kRef);
    Plane again(kNew);
    bai->RekursiverTiefpassStep(&again.m, -1);
    EXPECT_EQ(again.pixels, kBlend);
}

TEST_F(BaiTiefpass, StrengthActsAtTheNextStepBitDepthAtTheNextInit) {
    Settings(2);
    Plane first(kRef);
    bai->InitRekursivenTiefpassReferenz(&first.m, 0);
    Settings(2, 0);  // no weight: the frame passes unchanged
    Plane frame(kNew);
    bai->RekursiverTiefpassStep(&frame.m, 0);
    EXPECT_EQ(frame.pixels, kNew);

    // A smaller bit depth limits values only after the next initialisation.
    int p[8];
    bai->GetParameter(1100, p, nullptr);
    p[0] = 1;
    p[1] = 10;  // 1023
    p[3] = 32;
    bai->SetParameter(1100, p, nullptr);
    Plane still(std::vector<uint16_t>{2000});
    Plane one(std::vector<uint16_t>{2000});
    bai->InitRekursivenTiefpassReferenz(&one.m, 0);
    bai->RekursiverTiefpassStep(&still.m, 0);
    EXPECT_EQ(Reference(1)[0], 1023);
}

TEST_F(BaiTiefpass, NothingHappensWithoutAReferenceOrWithAnotherSize) {
    Plane frame(kNew);
    EXPECT_EQ(bai->RekursiverTiefpassStep(&frame.m, 0), 0);
    EXPECT_EQ(frame.pixels, kNew);
    Plane out(std::vector<uint16_t>(5, 9));
    EXPECT_EQ(bai->GetRekursivenTiefpassReferenz(&out.m, 0), 1);

    Settings(0);
    Plane first(kRef);
    bai->InitRekursivenTiefpassReferenz(&first.m, 0);
    Plane other(std::vector<uint16_t>{50, 50});
    EXPECT_EQ(bai->RekursiverTiefpassStep(&other.m, 0), 0);
    EXPECT_EQ(other.pixels, (std::vector<uint16_t>{50, 50}));
    EXPECT_EQ(Reference(5), kRef);
    Plane wrong(std::vector<uint16_t>(4, 9));
    EXPECT_EQ(bai->GetRekursivenTiefpassReferenz(&wrong.m, 0), 1);
    EXPECT_EQ(wrong.pixels, std::vector<uint16_t>(4, 9));
    // The reference is the interface's own copy: the first frame may change.
    first.pixels.assign(5, 0);
    EXPECT_EQ(Reference(5), kRef);
}

TEST_F(BaiTiefpass, SettingsTheFilterCannotTakeLeaveItOff) {
    int p[8];
    bai->GetParameter(1100, p, nullptr);
    p[5] = 0;  // knee numerator 0: knee index 0
    bai->SetParameter(1100, p, nullptr);
    Plane first(kRef), frame(kNew);
    EXPECT_EQ(bai->InitRekursivenTiefpassReferenz(&first.m, 0), 0);
    EXPECT_EQ(bai->RekursiverTiefpassStep(&frame.m, 0), 0);
    EXPECT_EQ(frame.pixels, kNew);
}

TEST_F(BaiTiefpass, EachOperationLogsItsStep) {
    Plane first(kRef), frame(kNew);
    auto log = [&] {
        std::vector<std::string> t;
        CTimeTable* table = bai->GetTimeTable();
        for (int i = 0; i < table->count; ++i) t.push_back(table->texts[i]);
        return t;
    };
    bai->InitRekursivenTiefpassReferenz(&first.m, 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"Start", "InitRekursivenTiefpassReferenz"}));
    bai->RekursiverTiefpassStep(&frame.m, 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"Start", "RekursiverTiefpassStep"}));
    Reference(5);
    EXPECT_EQ(log(), (std::vector<std::string>{"Start", "GetRekursivenTiefpassReferenz"}));
}

} // namespace
