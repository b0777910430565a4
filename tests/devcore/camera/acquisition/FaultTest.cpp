#include "AcquisitionFixture.h"

#include <fw1394/SimBus.h>

#include <algorithm>

using namespace acqtest;
using namespace devcore;
using enginetest::Planes;

namespace {

class Faults : public AcquisitionFixture {
protected:
    int32_t startLive(Planes& a, Planes& b) {
        pace();
        images_[0] = &a.image;
        images_[1] = &b.image;
        return camera_->StartImageAcquisition(Acquisition(1, 1000), Process({1, 7}), images_, 2, &Recorder::Callback,
                                              rec_.user());
    }
    // Abort must come back, whatever the transport says.
    void abortInTime() {
        const auto t0 = std::chrono::steady_clock::now();
        camera_->AbortAcquisition();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
        EXPECT_FALSE(camera_->onlineRunning());
        EXPECT_EQ(camera_->singleState(), 0);
    }
    DvcImage* images_[2] = {};
};

TEST_F(Faults, DroppedPacketsReportTheFrameAndDeliverTheNext) {
    sim_->dropPackets(0, 2, 1);
    Planes a(kW, kH, 14), b(kW, kH, 14);
    DvcImage* images[] = {&a.image};
    // The first frame of a live run is cut short.
    pace(1);
    DvcAcquisParams acq = Acquisition(1, 1000);
    ASSERT_EQ(camera_->StartImageAcquisition(acq, Process({1, 7}), images, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64));
    abortInTime();
    const std::vector<int32_t> codes = rec_.codes();
    ASSERT_FALSE(codes.empty());
    // The incomplete frame: transport status 7, reported as 6, no image.
    EXPECT_EQ(codes[0], 6);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 9), 0);
    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(Process({1, 7}), 1000, expected.image), 0);
    EXPECT_EQ(a.p[1], expected.p[1]);
}

TEST_F(Faults, RemovalDuringALiveRunEndsWithoutHanging) {
    Planes a(kW, kH, 14), b(kW, kH, 14);
    ASSERT_EQ(startLive(a, b), 0);
    ASSERT_TRUE(rec_.waitFor(64, 3));
    stopPacing();
    fw1394::SimBus::Instance().detach(sim_);
    abortInTime();
    const int after = rec_.count(64);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec_.count(64), after);
    // Nothing to close on a camera that is gone: the failure comes back.
    EXPECT_NE(camera_->CloseFrameTransfer(), 0);
}

TEST_F(Faults, BusResetDuringARunGoesOnOrEndsAsTheTransportSays) {
    Planes a(kW, kH, 14), b(kW, kH, 14);
    ASSERT_EQ(startLive(a, b), 0);
    ASSERT_TRUE(rec_.waitFor(64, 3));
    fw1394::SimBus::Instance().busReset();
    // The stream goes on here; a transport that ended the run would only
    // leave the count where it is.
    rec_.waitFor(64, rec_.count(64) + 3, 3000);
    abortInTime();
    EXPECT_EQ(camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}), images_, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    EXPECT_TRUE(rec_.waitFor(13, 1));
    // The frame that arrived is still being made into `a`: the run ends, and
    // its workers with it, before the images go.
    abortInTime();
}

TEST_F(Faults, SilenceAtTheStartGivesTheTranslatedFailure) {
    sim_->setSilent(true);
    Planes a(kW, kH, 14);
    DvcImage* images[] = {&a.image};
    const int32_t r =
        camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}), images, 1, &Recorder::Callback,
                                       rec_.user());
    EXPECT_EQ(r, DVC_FAILURE);
    EXPECT_EQ(camera_->singleState(), 0);
    EXPECT_FALSE(camera_->onlineRunning());
    EXPECT_FALSE(camera_->frameTransfer().open());
    sim_->setSilent(false);
    EXPECT_EQ(camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}), images, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    EXPECT_TRUE(rec_.waitFor(64));
}

TEST_F(Faults, ErrorStatusOnACommitClosesAndRetriesOnce) {
    const struct {
        int count;        // frame requests that fail
        int32_t result;   // of the start
    } cases[] = {{1, 0}, {-1, DVC_FAILURE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        rec_.clear();
        camera_->CloseFrameTransfer();
        // The configuration is cached, so the next frame request is the commit.
        FrameConfigRecord record{};
        ASSERT_EQ(camera_->features().DecodeConfig(0, record), 0);
        fw1394::Fault f;
        f.kind = fw1394::Fault::kErrorStatus;
        f.write = true;
        f.offset = fw1394::RegisterModel::kFrameRequest;
        f.status = 3;
        f.count = c.count;
        sim_->addFault(f);
        Planes a(kW, kH, 14);
        DvcImage* images[] = {&a.image};
        // A new exposure each time, so there is something to commit.
        const int32_t exposure = 900 + 10 * c.count;
        EXPECT_EQ(camera_->StartImageAcquisition(Acquisition(0, exposure), Process({1, 7}), images, 1,
                                                 &Recorder::Callback, rec_.user()),
                  c.result);
        sim_->clearFaults();
        if (c.result == 0) {
            EXPECT_TRUE(rec_.waitFor(64));
            EXPECT_EQ(a.image.exposureTicks, exposure);
        } else {
            EXPECT_EQ(camera_->singleState(), 0);
            EXPECT_FALSE(camera_->frameTransfer().open());
        }
    }
}

TEST_F(Faults, AbortFromInsideAReportCallbackReturns) {
    // 14 comes from the frame worker, 64 from the status worker.
    for (int32_t code : {14, 64}) {
        SCOPED_TRACE(code);
        rec_.clear();
        std::atomic<int> aborted{-1};
        rec_.setHook([&, code](int32_t c) {
            if (c == code && aborted == -1) aborted = camera_->AbortAcquisition();
        });
        Planes a(kW, kH, 14), b(kW, kH, 14);
        ASSERT_EQ(startLive(a, b), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (aborted == -1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(aborted, 0);
        EXPECT_FALSE(camera_->onlineRunning());
        rec_.setHook(nullptr);
        // An abort from a report callback does not wait for the worker it
        // runs on; one from here does, before the images go.
        camera_->AbortAcquisition();
    }
}

} // namespace
