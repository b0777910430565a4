// The simulated camera keeps the base layer's time: inside a ScopedClockWaits
// its frame pacing and its waits follow the test's clock, so a test sees
// exactly the frames the time it lets pass allows.
#include "base/Clock.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "fw1394/Vhpd.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace fw1394;

// Only so that a broken build cannot hang; no result depends on it.
constexpr uint32_t kRealLimitMs = 20000;
constexpr uint32_t kChannel = 7;
constexpr uint32_t kPacketBytes = 8;
constexpr uint32_t kAnswerOffset = 0x2000;   // host range of the frame request answers
constexpr int kReadBuffers = 8;

// A camera sending one frame of one packet per pass on channel 7, received
// into read buffers of one frame each; frame request answers land in a host
// range registered for channel 5.
class SimCameraClock : public ::testing::Test {
protected:
    void SetUp() override {
        SimBus::Instance().clear();
        cam_ = makeCamera();
        cam_->setStream(kChannel, 2, kPacketBytes);
        cam_->setFrameTypes({SimFrameType{1, 1, packetsPerFrame_, false}});
        cam_->setFrameStatus(0, 0);
        SimBus::Instance().attach(cam_);
        ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);

        RangeRequest answers{0, kAnswerOffset, RegisterModel::kWindowHigh, 192, kAccessNodeWrites, 32, 0, 0};
        ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &answers, sizeof answers, nullptr, 0), status::kSuccess);
        ASSERT_EQ(dev_.IoControl(ioctl::kEnableRange, nullptr, 0, nullptr, 0), status::kSuccess);
        uint8_t reg[8];
        WriteBigEndian(reg, kAnswerOffset);
        WriteBigEndian(reg + 4, (5u << 16) | RegisterModel::kWindowHigh);
        ASSERT_EQ(write(RegisterModel::kRangeRegistration, reg, sizeof reg), status::kSuccess);

        IsochAllocRes res{2, kChannel, 4, kPacketBytes, kReadBuffers, kPacketBytes, 0};
        ASSERT_EQ(dev_.IoControl(ioctl::kIsoAllocRes, &res, sizeof res, nullptr, 0), status::kSuccess);
        ASSERT_EQ(dev_.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0), status::kSuccess);
        const uint32_t in[5] = {0, kPacketBytes, 0, 0, 0};
        for (int i = 0; i < kReadBuffers; ++i)
            ASSERT_EQ(dev_.Submit(reads_[i], ioctl::kIsoSubmitRead, in, sizeof in, frames_[i].data(), kPacketBytes),
                      status::kPending);
    }
    void TearDown() override {
        cam_->stopStream();
        dev_.IoControl(ioctl::kIsoStop, nullptr, 0, nullptr, 0);
        dev_.CancelAll();
        dev_.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0);
        SimBus::Instance().clear();
    }
    Status write(uint32_t offset, const uint8_t* wire, uint32_t n) {
        AsyncRequest r{offset, RegisterModel::kWindowHigh, n, 16};
        return dev_.IoControl(ioctl::kAsyncWrite, &r, sizeof r, const_cast<uint8_t*>(wire), n);
    }
    // A frame request: quadlet 0 = code | length << 8 | p1 << 16 | p2 << 24.
    Status frameRequest(uint32_t code, uint32_t length, uint32_t p1, uint32_t p2, uint32_t payload = 0) {
        uint8_t wire[48] = {};
        WriteBigEndian(wire, code | (length << 8) | (p1 << 16) | (p2 << 24));
        WriteBigEndian(wire + 4, payload);
        return write(RegisterModel::kFrameRequest, wire, sizeof wire);
    }
    // Opens frame type 1 and starts it as a continuous run.
    void startContinuous() {
        ASSERT_EQ(frameRequest(0, 1, 0, 0, 1), status::kSuccess);
        ASSERT_EQ(frameRequest(1, 0, 0, 16), status::kSuccess);
    }
    // Quadlet 0 of the last frame request answer.
    uint32_t lastAnswer() {
        uint8_t wire[4] = {};
        uint32_t offset = 0;
        EXPECT_EQ(dev_.IoControl(ioctl::kReadRangeBuffer, &offset, 4, wire, 4), status::kSuccess);
        return ReadBigEndian(wire);
    }
    int framesReceived() const {
        int n = 0;
        for (const auto& r : reads_) n += r.pending() ? 0 : 1;
        return n;
    }
    // Whether a wait on the test clock (the run's wait for its next frame
    // start, a start's wait for the run's end) is blocked until `ms`.
    static bool waitBlockedUntil(int64_t ms) { return pfbase::WaitForClockWaitEndingAt(ms, kRealLimitMs); }

    virtual std::shared_ptr<SimCamera> makeCamera() { return std::make_shared<SimCamera>(); }

    uint32_t packetsPerFrame_ = 1;
    Device dev_;
    std::shared_ptr<SimCamera> cam_;
    std::array<std::array<uint8_t, kPacketBytes>, kReadBuffers> frames_{};
    std::array<Overlapped, kReadBuffers> reads_;
};

// At 10 frames a second the first frame goes at once and each further one
// when the clock has moved by 100 ms: a move short of that lets none through,
// and no frame comes while the clock stands.
TEST_F(SimCameraClock, FramesArePacedOnTheBaseLayerClock) {
    pfbase::ManualClock clock;
    pfbase::ScopedClockWaits follow(clock);
    cam_->setFrameRate(10);
    startContinuous();

    ASSERT_TRUE(waitBlockedUntil(100));
    EXPECT_EQ(cam_->framesSent(), 1u);
    EXPECT_EQ(framesReceived(), 1);

    clock.advanceMillis(60);
    ASSERT_TRUE(waitBlockedUntil(100));
    EXPECT_EQ(cam_->framesSent(), 1u) << "a frame before its period was over";

    clock.advanceMillis(40);
    ASSERT_TRUE(waitBlockedUntil(200));
    EXPECT_EQ(cam_->framesSent(), 2u);

    for (int64_t until = 300; until <= 500; until += 100) {
        clock.advanceMillis(100);
        ASSERT_TRUE(waitBlockedUntil(until));
        EXPECT_EQ(cam_->framesSent(), uint32_t(until / 100)) << until;
    }
    EXPECT_EQ(framesReceived(), 5);
    EXPECT_EQ(SimBus::Instance().isoOverruns(), 0u);

    // Told to stop while it waits for a frame start, the run ends without a
    // move of the clock.
    cam_->stopStream();
    EXPECT_FALSE(cam_->streaming());
    EXPECT_EQ(cam_->framesSent(), 5u);
}

// A start while a run is under way waits up to a second of the camera's time
// for it to end, then answers busy (status 3) and leaves the run alone.
TEST_F(SimCameraClock, StartDuringARunWaitsASecondOfTheBaseLayerClock) {
    pfbase::ManualClock clock;
    pfbase::ScopedClockWaits follow(clock);
    cam_->stallAt(0, 0);
    startContinuous();
    ASSERT_TRUE(testwait::Until([&] { return cam_->waitStalled(0); }, "the run to stall"));
    EXPECT_EQ(lastAnswer(), 1u);   // start, status 0

    std::atomic<bool> answered{false};
    std::thread second([&] {
        EXPECT_EQ(frameRequest(1, 0, 0, 16), status::kSuccess);
        answered = true;
    });
    // However the test ends, the start gets its second and its thread ends.
    struct Finish {
        pfbase::ManualClock& clock;
        std::thread& thread;
        ~Finish() {
            if (!thread.joinable()) return;
            clock.advanceMillis(1000);
            thread.join();
        }
    } finish{clock, second};
    ASSERT_TRUE(waitBlockedUntil(1000));
    EXPECT_FALSE(answered);
    clock.advanceMillis(999);
    ASSERT_TRUE(waitBlockedUntil(1000));
    EXPECT_FALSE(answered) << "the start gave up before its second was over";
    clock.advanceMillis(1);
    second.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(lastAnswer(), 1u | (3u << 24));
    EXPECT_TRUE(cam_->streaming());
    cam_->stopStream();
}

// A run told to stop from its own frame hook ends when the hook returns; a
// start that comes meanwhile waits for that end and then starts a run of its
// own, which alone sends from then on (the old run does not go on beside it
// on the new run's flags).
TEST_F(SimCameraClock, AStartAfterAStopFromTheRunsOwnHookWaitsForThatRunToEnd) {
    pfbase::ManualClock clock;
    pfbase::ScopedClockWaits follow(clock);
    cam_->setFrameRate(10);
    std::atomic<bool> first{true};
    std::promise<void> stopped, gate;
    std::shared_future<void> gateOpen = gate.get_future().share();
    cam_->onFrameSent([&](uint32_t) {
        if (!first.exchange(false)) return;
        cam_->stopStream();
        stopped.set_value();
        gateOpen.wait_for(std::chrono::milliseconds(kRealLimitMs));
    });
    startContinuous();
    ASSERT_EQ(stopped.get_future().wait_for(std::chrono::milliseconds(kRealLimitMs)), std::future_status::ready);
    EXPECT_TRUE(cam_->streaming()) << "the stopped run has not returned from its hook yet";

    std::atomic<bool> answered{false};
    std::thread second([&] {
        EXPECT_EQ(frameRequest(1, 0, 0, 16), status::kSuccess);
        answered = true;
    });
    // However the test ends, the hook returns and the start is answered.
    struct Finish {
        std::promise<void>& gate;
        std::thread& thread;
        bool opened = false;
        void open() {
            if (!opened) gate.set_value();
            opened = true;
        }
        ~Finish() {
            open();
            if (thread.joinable()) thread.join();
        }
    } finish{gate, second};
    // The start waits on the camera's time for the old run to end.
    ASSERT_TRUE(waitBlockedUntil(1000));
    EXPECT_FALSE(answered) << "a run started beside one still in its hook";
    finish.open();
    second.join();
    EXPECT_EQ(lastAnswer(), 1u) << "start, status 0";

    // The new run's first frame goes at once, then one per 100 ms: the old
    // run sends nothing more.
    ASSERT_TRUE(waitBlockedUntil(100));
    EXPECT_EQ(cam_->framesSent(), 1u);
    clock.advanceMillis(100);
    ASSERT_TRUE(waitBlockedUntil(200));
    EXPECT_EQ(cam_->framesSent(), 2u);
    EXPECT_TRUE(cam_->streaming());
    cam_->stopStream();
    EXPECT_FALSE(cam_->streaming());
}

// A camera whose frames expose 30 ms and take 50 ms to read.
class SensorCamera : public SimCamera {
protected:
    FrameTiming frameTiming(const SimFrameType&) override { return FrameTiming{30000, 50000}; }
};

class PacedCamera : public SimCameraClock {
protected:
    std::shared_ptr<SimCamera> makeCamera() override {
        auto cam = std::make_shared<SensorCamera>();
        cam->setPaced(true);
        return cam;
    }
};

// Paced, a frame's data leaves when its exposure is over and the next frame
// starts a read-out later: frames at 30, 80, 130 ms of the camera's time.
TEST_F(PacedCamera, FramesFollowExposureAndReadoutOnTheBaseLayerClock) {
    pfbase::ManualClock clock;
    pfbase::ScopedClockWaits follow(clock);
    startContinuous();
    ASSERT_TRUE(waitBlockedUntil(30));
    EXPECT_EQ(cam_->framesSent(), 0u) << "a frame before its exposure was over";
    clock.advanceMillis(30);
    ASSERT_TRUE(waitBlockedUntil(50));
    EXPECT_EQ(cam_->framesSent(), 1u);
    clock.advanceMillis(20);
    ASSERT_TRUE(waitBlockedUntil(80));
    EXPECT_EQ(cam_->framesSent(), 1u);
    clock.advanceMillis(30);
    ASSERT_TRUE(waitBlockedUntil(100));
    EXPECT_EQ(cam_->framesSent(), 2u);
    clock.advanceMillis(50);
    ASSERT_TRUE(waitBlockedUntil(150));
    EXPECT_EQ(cam_->framesSent(), 3u);
    EXPECT_EQ(framesReceived(), 3);
    cam_->stopStream();
}

class PacedPackets : public PacedCamera {
protected:
    PacedPackets() { packetsPerFrame_ = 16; }
};

// One packet per 125 us cycle: a millisecond of the camera's time lets eight
// through. With only eight read buffers the other eight are lost and counted
// as overruns, and the camera is not held: the frame ends on time.
TEST_F(PacedPackets, OnePacketPerCycleAndPacketsWithoutABufferAreLost) {
    pfbase::ManualClock clock;
    pfbase::ScopedClockWaits follow(clock);
    startContinuous();
    ASSERT_TRUE(waitBlockedUntil(30));
    clock.advanceMillis(30);
    ASSERT_TRUE(waitBlockedUntil(31));
    EXPECT_EQ(framesReceived(), 1) << "more than the first cycle's packet";
    clock.advanceMillis(1);
    ASSERT_TRUE(waitBlockedUntil(32));
    EXPECT_EQ(framesReceived(), kReadBuffers);
    EXPECT_EQ(SimBus::Instance().isoOverruns(), 1u);
    EXPECT_EQ(cam_->framesSent(), 0u);
    clock.advanceMillis(1);
    ASSERT_TRUE(waitBlockedUntil(50));
    EXPECT_EQ(cam_->framesSent(), 1u);
    EXPECT_EQ(SimBus::Instance().isoOverruns(), 8u);
    EXPECT_EQ(SimBus::Instance().isoHeldOff(), 0u);
    cam_->stopStream();
}

// A camera whose frames wait for the trigger input.
class TriggeredCamera : public SensorCamera {
protected:
    bool waitsForTrigger(const SimFrameType&) override { return true; }
};

class Triggered : public SimCameraClock {
protected:
    std::shared_ptr<SimCamera> makeCamera() override {
        auto cam = std::make_shared<TriggeredCamera>();
        cam->setPaced(true);
        return cam;
    }
};

// Each frame waits for its edge, however far the camera's time moves; its
// exposure starts at the edge. An edge before the run is not the run's, and
// a stop ends the wait.
TEST_F(Triggered, EachFrameWaitsForItsEdgeAndExposesFromIt) {
    pfbase::ManualClock clock;
    pfbase::ScopedClockWaits follow(clock);
    cam_->triggerEdge();
    startContinuous();
    ASSERT_TRUE(testwait::Until([&] { return cam_->waitTriggerArmed(0); }, "the run to wait for its edge"));
    clock.advanceMillis(1000);
    EXPECT_EQ(cam_->framesSent(), 0u);
    EXPECT_TRUE(cam_->triggerArmed());
    cam_->triggerEdge();
    ASSERT_TRUE(waitBlockedUntil(1030)) << "the exposure starts at the edge";
    EXPECT_EQ(cam_->framesSent(), 0u);
    clock.advanceMillis(30);
    ASSERT_TRUE(testwait::Until([&] { return cam_->waitTriggerArmed(0); }, "the run to wait for its edge"));
    EXPECT_EQ(cam_->framesSent(), 1u);
    EXPECT_EQ(framesReceived(), 1);
    clock.advanceMillis(500);
    EXPECT_EQ(cam_->framesSent(), 1u);
    cam_->stopStream();
    EXPECT_FALSE(cam_->streaming());
    EXPECT_FALSE(cam_->triggerArmed());
}

} // namespace
