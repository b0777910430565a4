// The 1394 camera object's own rules that need no camera: the end of an
// acquisition under each behaviour word, the subtype of each variant, the
// escape codes and the answers of an object that is not open.
#include "Cam1394Basic.h"

#include <gtest/gtest.h>

namespace {

using namespace ucx;

TEST(Cam1394Basic, EndOfAcquisitionByBehaviourWord) {
    struct Case {
        int32_t word;
        bool live;
        EndPlan plan;
    } cases[] = {
        // The default 10: a failed live run restarts without a report, a
        // failed single is neither aborted nor reported.
        {10, true, {true, true, 0, false}},
        {10, false, {false, false, 0, false}},
        {0, true, {false, false, 1, true}},
        {0, false, {false, false, 1, false}},
        {1, false, {true, false, 2, false}},    // reported twice
        {5, false, {true, false, 0, false}},
        {9, false, {true, false, 1, false}},
        {2, true, {true, true, 1, false}},
        {8, true, {false, false, 0, true}},
        {15, false, {true, false, 0, false}},
        {15, true, {true, true, 0, false}},
    };
    for (const Case& c : cases) {
        const EndPlan p = PlanEndOfAcquisition(c.word, c.live);
        EXPECT_EQ(p.abortFirst, c.plan.abortFirst) << c.word << (c.live ? " live" : " single");
        EXPECT_EQ(p.restart, c.plan.restart) << c.word << (c.live ? " live" : " single");
        EXPECT_EQ(p.reports, c.plan.reports) << c.word << (c.live ? " live" : " single");
        EXPECT_EQ(p.abortLast, c.plan.abortLast) << c.word << (c.live ? " live" : " single");
    }
}

TEST(Cam1394Basic, SubtypeOfEachVariant) {
    const int32_t variants[] = {2, 3, 4, 5, 6, 7, 8, 24, 25};
    const int32_t subtypes[] = {0, 1, 2, 4, 1, 2, 3, 0, -1};
    for (size_t i = 0; i < sizeof variants / sizeof variants[0]; ++i) {
        Cam1394Basic camera(1, 2, variants[i], nullptr);
        EXPECT_EQ(camera.GetSubtype(), subtypes[i]) << variants[i];
    }
}

TEST(Cam1394Basic, WithoutAControlCoreNothingStartsAndNothingFaults) {
    Cam1394Basic camera(1, 2, 24, nullptr);
    EXPECT_EQ(camera.endBehaviour(), 10);
    UcxAcquisParams pars{};
    UcxImageInfo info{};
    EXPECT_EQ(camera.Grab(nullptr, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.Grab(&pars, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.GetAcquisitionInfo(&pars, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.GetAcquisitionInfo(&pars, &info), UCX_ERR_PARAMETER);   // no mode record
    EXPECT_EQ(camera.ModifyLiveAcquisParams(&pars), UCX_ERR_NOT_STARTED);
    EXPECT_EQ(camera.ModifyLiveAcquisParams(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.CloseImageTransfer(), UCX_ERR_GENERAL);
    EXPECT_EQ(camera.LiveStatus(), 0);
    EXPECT_EQ(camera.Open(), UCX_ERR_CAMERA_INIT);
    // Events without an acquisition are dropped: no image, no procedure.
    Cam1394Basic::EventEntry(64, 0, reinterpret_cast<uintptr_t>(&camera));
    Cam1394Basic::EventEntry(3, 0, reinterpret_cast<uintptr_t>(&camera));
    Cam1394Basic::EventEntry(64, 0, 0);
    EXPECT_EQ(camera.Close(), UCX_OK);
}

} // namespace

namespace {

TEST(Cam1394Basic, ExposureConversionsOfTheVxc410RoundTrip) {
    ucx::Cam1394Basic camera(0x00018000u, 2, 24, nullptr);
    camera.SetCameraType(19);
    for (int32_t ms : {1, 10, 250, 2000}) {
        const int32_t ticks = camera.MSecToTicks(ms, 0, 0);
        EXPECT_GT(ticks, 0) << ms;
        EXPECT_NEAR(camera.TicksToMSec(ticks, 0, 0), ms, 1) << ms;
        const int32_t us = camera.TicksToMicroSeconds(camera.MicroSecondsToTicks(ms * 1000, 0, 0), 0, 0);
        EXPECT_NEAR(us, ms * 1000, ms * 10 + 100) << ms;
        const Tt tt = camera.MSecToTt(ms, 0, 0);
        EXPECT_NEAR(camera.TtToMSec(tt, 0, 0), ms, 1) << ms;
    }
    // The gain escape belongs to the types with a gain register; it reads
    // the gain feature, which answers only an opened camera.
    double gain = 0;
    EXPECT_EQ(camera.Dispose(&gain, 0x4741494E), UCX_ERR_NO_CAMERA);
    camera.SetCameraType(0);
    EXPECT_EQ(camera.Dispose(&gain, 0x4741494E), UCX_ERR_PARAMETER);
}

TEST(Cam1394Basic, EscapeCodesWithoutACamera) {
    ucx::Cam1394Basic camera(1, 2, 24, nullptr);
    // Code 1 takes the behaviour word's four bits from the value itself.
    EXPECT_EQ(camera.Dispose(reinterpret_cast<void*>(intptr_t(0x35)), 1), UCX_OK);
    EXPECT_EQ(camera.endBehaviour(), 5);
    uint32_t records[4][8];
    EXPECT_EQ(camera.Dispose(records, 0x4C494132), UCX_OK);   // "LIA2"
    EXPECT_EQ(records[1][0], camera.ModeAdjustRecord(1)[0]);
    EXPECT_EQ(camera.Dispose(nullptr, 0x4C494133), UCX_ERR_PARAMETER);
    // The codes that talk to the camera, and unknown ones, answer 8 here.
    EXPECT_EQ(camera.Dispose(nullptr, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.Dispose(records, 0x53464734), UCX_ERR_PARAMETER);   // "SFG4"
    EXPECT_EQ(camera.Dispose(records, 0x12345678), UCX_ERR_PARAMETER);
}

} // namespace
