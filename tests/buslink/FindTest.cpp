/*
 * Checks how BusL_FindCameras searches a simulated bus and fills the caller's list. The first list
 * entry goes in as an id pattern and comes back as the first camera found, while the count goes in
 * as capacity and comes back as the number found. Both must therefore be set again before each
 * call.
 */
#include "fw1394/BusFixture.h"

namespace {

using namespace bustest;
using fw1394::SimCamera;

// Entries 25 and 34 of the class table are the same class.
const fw1394::Guid kTwiceListed{0xDA0328EC, 0x287F, 0x4557, {0x93, 0x72, 0xFD, 0xF1, 0xF7, 0x04, 0xC5, 0xE8}};

class Find : public BusFixture {};

TEST_F(Find, FindsOneAndTwoCamerasByPattern) {
    auto a = attach();
    uint64_t list[4] = {0x72B4D30000000000ULL, 0, 0, 0};
    int32_t n = 4;
    // The masks cover the low and high id words: here the top 24 bits must be 0x72B4D3 and the
    // rest may differ.
    ASSERT_EQ(BusL_FindCameras(0, 0xFFFFFF00, &n, list), BUSL_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0], a->uniqueId());

    auto b = attach(0x52E7A90000200005ULL);
    auto c = attach(0x72B4D30000010002ULL);
    list[0] = 0;
    n = 4;
    // With both masks zero no id bit is compared, so the camera starting with 0x52E7A9 is listed
    // too.
    ASSERT_EQ(BusL_FindCameras(0, 0, &n, list), BUSL_OK);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[0], a->uniqueId());
    EXPECT_EQ(list[1], b->uniqueId());
    EXPECT_EQ(list[2], c->uniqueId());

    list[0] = 0x72B4D30000000000ULL;
    n = 4;
    ASSERT_EQ(BusL_FindCameras(0, 0xFFFFFF00, &n, list), BUSL_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list[0], a->uniqueId());
    EXPECT_EQ(list[1], c->uniqueId());
}

TEST_F(Find, CapacityLimitsTheList) {
    auto a = attach();
    auto b = attach(0x72B4D30000010002ULL);
    uint64_t list[2] = {0, 0xDEAD};
    int32_t n = 1;
    ASSERT_EQ(BusL_FindCameras(0, 0, &n, list), BUSL_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(list[0], a->uniqueId());
    EXPECT_EQ(list[1], 0xDEADu);

    uint64_t keep[1] = {0x1234};
    // Zero capacity is an error, unlike an empty bus, and leaves list and count as they were.
    n = 0;
    EXPECT_EQ(BusL_FindCameras(0, 0, &n, keep), BUSL_ERR_FAILED);
    EXPECT_EQ(keep[0], 0x1234u);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(BusL_FindCameras(0, 0, nullptr, keep), BUSL_ERR_BAD_PARAMETER);
}

TEST_F(Find, CameraUnderTwoListedClassesIsReportedOnce) {
    // The camera's class stands twice in the class table, so a search by class can meet it twice.
    auto a = attach(0x52E7A90000200001ULL, kTwiceListed);
    uint64_t list[4] = {0x52E7A90000000000ULL, 0, 0, 0};
    int32_t n = 4;
    ASSERT_EQ(BusL_FindCameras(0, 0xFFFFFF00, &n, list), BUSL_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(list[0], a->uniqueId());
    EXPECT_EQ(list[1], 0u);
}

TEST_F(Find, ZeroIdIsNotReportedAsACamera) {
    attach(0);
    auto a = attach();
    uint64_t list[3] = {0, 0x77, 0x88};
    int32_t n = 3;
    ASSERT_EQ(BusL_FindCameras(0, 0, &n, list), BUSL_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(list[0], a->uniqueId());
    // The 0x77 is cleared although the count is 1; the slot after it keeps its 0x88.
    EXPECT_EQ(list[1], 0u);
    EXPECT_EQ(list[2], 0x88u);
}

TEST_F(Find, NothingPresentLeavesTheListAlone) {
    uint64_t list[2] = {0x72B4D30000000000ULL, 0x99};
    int32_t n = 2;
    EXPECT_EQ(BusL_FindCameras(0, 0xFFFFFF00, &n, list), BUSL_OK);
    EXPECT_EQ(n, 0);
    // The pattern is still here, so a caller must go by the count and not take this entry for a
    // camera.
    EXPECT_EQ(list[0], 0x72B4D30000000000ULL);
    EXPECT_EQ(list[1], 0x99u);
}

} // namespace
