// Starting a frame transfer again after it ended badly: a start the camera
// refused or whose answer was lost, an abort that cut a frame off, and many
// connect, start and abort cycles. Every run after such an end receives
// whole frames into its own buffers and nothing past them.
#include "GoldenCamera.h"
#include "fw1394/BusFixture.h"
#include "fw1394/FrameReports.h"

#include "base/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace bustest;
using fw1394::Fault;
using fw1394::SimBus;
using fw1394::SimCamera;
using fw1394::SimFrameType;

constexpr uint32_t kPacket = 512;
constexpr uint32_t kGuard = 256;   // bytes behind each frame buffer nothing may write

bool Untouched(const std::vector<uint8_t>& memory, size_t from) {
    return std::all_of(memory.begin() + ptrdiff_t(from), memory.end(), [](uint8_t b) { return b == 0xEE; });
}

class FrameStart : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        cam_ = std::make_shared<GoldenCamera>();
        cam_->setStream(3, 2, kPacket);
        // Type 1: small frames; type 2: frames seven times as long.
        cam_->setFrameTypes({SimFrameType{1, 1, 8, false}, SimFrameType{2, 1, 56, false}});
        SimBus::Instance().attach(cam_);
        start(*cam_, true);
    }
    void TearDown() override {
        BusL_DisconnectCamera(lo_, hi_);
        BusFixture::TearDown();
    }
    // Request codes of the frame requests the camera received, in order.
    std::vector<uint32_t> frameRequestCodes() const {
        std::vector<uint32_t> codes;
        for (const auto& a : cam_->accesses())
            if (a.write && a.offset == 0x60 && a.wire.size() == 48) codes.push_back(a.wire[3]);
        return codes;
    }
    // The ring has four buffers and the stream does not wait for the host:
    // a callback held up long enough (a loaded machine) would find its buffer
    // already rewritten by the frame four places later. The camera sends a
    // frame only once the frame that last lay in its buffer was reported.
    void pace(Reports& reports) {
        cam_->onFrameSent([this, &reports](uint32_t n) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!cam_->stopping() && reports.count() + 3 < size_t(n) + 1 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    // Connect, start, abort (now and then inside a frame) and disconnect
    // `count` times; `beforeStart` runs before each start.
    void cycles(int count, const std::function<void()>& beforeStart = {}) {
        ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
        Reports& reports = keep<Reports>();
        reports.frameBytes = 8 * kPacket;
        Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports, kGuard);
        pace(reports);
        for (int c = 0; c < count; ++c) {
            ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK) << c;
            ASSERT_EQ(open(1), BUSL_OK) << c;
            const bool cut = c % 3 == 1;
            if (cut) cam_->stallAt(uint32_t(2 + c % 4), uint32_t(c % 8));
            if (beforeStart) beforeStart();
            ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK) << c;
            ASSERT_TRUE(reports.waitFor(2)) << c;
            if (cut) {
                ASSERT_TRUE(cam_->waitStalled(5000)) << c;
            }
            ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK) << c;
            ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK) << c;
            std::lock_guard<std::mutex> g(reports.m);
            for (size_t i = 0; i < reports.status.size(); ++i) {
                ASSERT_EQ(reports.status[i], BUSL_FRAME_COMPLETE) << c << " " << i;
                ASSERT_TRUE(reports.exact[i]) << c << " " << i;
            }
            reports.status.clear();
            reports.address.clear();
            reports.size.clear();
            reports.exact.clear();
        }
        for (const auto& m : ring.memory) EXPECT_TRUE(Untouched(m, 8 * kPacket));
        EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    }
    std::shared_ptr<GoldenCamera> cam_;
};

// A start the camera refuses has released the stream when it returns: the
// next start is not told that a run is still active.
TEST_F(FrameStart, RefusedStartLeavesTheDeviceReady) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    for (int round = 0; round < 5; ++round) {
        cam_->refuseStarts = true;
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_ERR_START_REFUSED) << round;
        cam_->refuseStarts = false;
        EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK) << round;
        const size_t before = reports.count();
        EXPECT_TRUE(reports.waitFor(before + 2)) << round;
        ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
        ASSERT_EQ(open(1), 0);
    }
}

// The camera takes a start but its answer is lost: the start fails with 48
// and tells the camera to stop, and nothing is reported once it returned.
TEST_F(FrameStart, StartWhoseAnswerIsLostStopsTheCamera) {
    ASSERT_EQ(open(1), BUSL_OK);
    Reports& reports = keep<Reports>();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto late = std::make_shared<std::atomic<int>>(0);
    reports.inside = [returned, late](int32_t, FrameBufferEntry*) {
        if (returned->load()) ++*late;
    };
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    // The frame requests of a first start: the header query, then the start.
    Fault lost;
    lost.kind = Fault::kAnswerLost;
    lost.write = true;
    lost.offset = 0x60;
    lost.skip = 1;
    cam_->addFault(lost);
    cam_->clearAccesses();
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_ERR_START_REFUSED);
    returned->store(true);
    EXPECT_FALSE(cam_->streaming());
    EXPECT_EQ(frameRequestCodes(), (std::vector<uint32_t>{13, 1, 10}));   // query, start, abort
    // A later run works and ends as usual; nothing of the failed one
    // reaches the callback meanwhile.
    cam_->clearFaults();
    ASSERT_EQ(open(1), BUSL_OK);
    Reports& next = keep<Reports>();
    next.frameBytes = 8 * kPacket;
    Buffers& again = keep<Buffers>(4, 8 * kPacket, -1, &next);
    pace(next);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, again.acq), BUSL_OK);
    ASSERT_TRUE(next.waitFor(3));
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_EQ(late->load(), 0);
    std::lock_guard<std::mutex> g(next.m);
    for (size_t i = 0; i < next.exact.size(); ++i) EXPECT_TRUE(next.exact[i]) << i;
}

// An abort lands while a frame is half received. The next run, with frames
// seven times shorter, gets whole frames from their first byte and nothing
// is written past its buffers.
TEST_F(FrameStart, RestartAfterAnAbortInsideAFrame) {
    ASSERT_EQ(open(2), BUSL_OK);
    Reports& first = keep<Reports>();
    Buffers& large = keep<Buffers>(4, 56 * kPacket, -1, &first, kGuard);
    cam_->stallAt(2, 30);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, large.acq), BUSL_OK);
    ASSERT_TRUE(cam_->waitStalled(5000));
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_FALSE(cam_->streaming());

    ASSERT_EQ(open(1), BUSL_OK);
    Reports& second = keep<Reports>();
    second.frameBytes = 8 * kPacket;
    Buffers& small = keep<Buffers>(4, 8 * kPacket, -1, &second, kGuard);
    pace(second);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, small.acq), BUSL_OK);
    ASSERT_TRUE(second.waitFor(6));
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    {
        std::lock_guard<std::mutex> g(second.m);
        for (size_t i = 0; i < second.status.size(); ++i) {
            EXPECT_EQ(second.status[i], BUSL_FRAME_COMPLETE) << i;
            EXPECT_EQ(second.address[i], small.memory[i % 4].data()) << i;
            EXPECT_TRUE(second.exact[i]) << i;
        }
    }
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_TRUE(Untouched(large.memory[b], 56 * kPacket)) << b;
        EXPECT_TRUE(Untouched(small.memory[b], 8 * kPacket)) << b;
    }
}

// Connect, start, abort (now and then inside a frame) and disconnect, many
// times over; every frame reported is the camera's frame, byte for byte.
// BUSLINK_CYCLES sets the count (100 by default; 500 for the long form).
TEST_F(FrameStart, ConnectStartAbortCycles) {
    const char* env = std::getenv("BUSLINK_CYCLES");
    cycles(env ? std::max(1, std::atoi(env)) : 100);
}

// The same with the frame thread held up on each run's first buffer for
// longer than the camera waits for a buffer, until the camera's "frame
// complete" for that frame has come and its report waits for the frame
// thread: the report waits for the frame instead of coming without the
// buffer. The product's waits run on a test clock that stands
// still, so however long the frame thread is late on a loaded machine, the
// status is never overdue.
TEST_F(FrameStart, LateFrameThreadDelaysTheReportInsteadOfLosingTheFrame) {
    constexpr int64_t kStartMs = 5000;
    constexpr int64_t kStatusDueMs = 3000;   // how long a status waits for its frame
    pfbase::ManualClock clock(kStartMs);
    pfbase::ScopedClockWaits follow(clock);
    std::atomic<bool> holdNext{false};
    std::atomic<int> reportsSeenWaiting{0};
    fw1394::SetRequestHook([&](fw1394::RequestPoint point, uint32_t code) {
        if (point == fw1394::RequestPoint::WaitEnded && code == fw1394::ioctl::kIsoSubmitRead &&
            holdNext.exchange(false) && pfbase::WaitForClockWaitEndingAt(kStartMs + kStatusDueMs, 20000))
            ++reportsSeenWaiting;
    });
    struct Unhook {
        ~Unhook() { fw1394::SetRequestHook(nullptr); }
    } unhook;
    cycles(3, [&holdNext] { holdNext = true; });
    EXPECT_EQ(reportsSeenWaiting.load(), 3);
}

} // namespace
