// A live run whose frame worker falls more than a ring of frame buffers
// behind while the camera streams on: the transport may not refill a buffer
// the worker still holds, and the frames the worker cannot take are dropped
// and counted, never delivered half-written.
#include "AcquisitionFixture.h"

#include <condition_variable>
#include <mutex>

using namespace acqtest;
using namespace devcore;
using enginetest::Planes;

namespace {

class LateWorker : public AcquisitionFixture {
protected:
    // Called on the stream thread after each frame: never waits.
    void countSent() {
        sim_->onFrameSent([this](uint32_t n) {
            {
                std::lock_guard<std::mutex> g(m_);
                sent_ = n;
            }
            cv_.notify_all();
        });
    }
    bool waitSent(uint32_t count) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(20), [&] { return sent_ >= count; });
    }
    uint32_t sent() {
        std::lock_guard<std::mutex> g(m_);
        return sent_;
    }

    std::mutex m_;
    std::condition_variable cv_;
    uint32_t sent_ = 0;
};

TEST_F(LateWorker, HeldFramesStayWholeAndTheOnesNotTakenAreCounted) {
    countSent();
    DvcAcquisParams acq = Acquisition(1, 1000);
    DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14), b(kW, kH, 14);
    DvcImage* images[] = {&a.image, &b.image};
    // The image-ready report runs on the frame worker: the first one keeps
    // the worker there until the camera has sent three rings of frames more.
    constexpr uint32_t kRing = 4, kSent = 3 * kRing;
    std::atomic<bool> held{false}, released{false};
    rec_.setHook([&](int32_t code) {
        if (code != 14 || held.exchange(true)) return;
        released = waitSent(sent() + kSent);
    });
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 2, &Recorder::Callback, rec_.user()), 0);
    ASSERT_EQ(camera_->frameTransfer().bufferCount(), int32_t(kRing));
    ASSERT_TRUE(rec_.waitFor(64, 6, 30000));
    EXPECT_EQ(camera_->AbortAcquisition(), 0);
    // The camera went on streaming into the buffers the worker did not hold.
    ASSERT_TRUE(released);
    // Of the frames sent meanwhile, all that reached the camera object
    // before the worker was let go (all but at most a ring still on their
    // way) were dropped and counted, but the last, which the worker took.
    EXPECT_GE(camera_->handOver().framesDropped(), kSent - kRing - 1);
    EXPECT_EQ(rec_.count(9), 0);
    EXPECT_GE(rec_.count(14), rec_.count(64));
    // Each image is the whole frame of its exposure.
    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(process, 1000, expected.image), 0);
    for (Planes* p : {&a, &b}) {
        EXPECT_EQ(p->image.exposureTicks, 1000);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p->p[size_t(i)], expected.p[size_t(i)]) << "plane " << i;
    }
}

} // namespace
