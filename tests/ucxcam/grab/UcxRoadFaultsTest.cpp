// Runs that meet bad frames, fast cameras and removals on the road from the
// simulated camera through BusLink, DevCore and UcxVCam.so to the client:
// each ends with its images or with the report the client is owed, never
// in silence.
#include "base/Clock.h"
#include "base/Delay.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or `seconds` of real time passed (a guard
// against a hang, not a timing).
template <class F>
bool WaitUntil(F done, int seconds = 20) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

class UcxRoad : public simcamera::UcxModuleFixture {
protected:
    void open() {
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    int32_t dispose(void* value, uint32_t code) {
        auto f = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, void*, uint32_t)>(::dlsym(library_, "ucxDispose"));
        return f ? f(lo_, hi_, value, code) : -1;
    }
    void endBehaviour(int32_t word) {
        ASSERT_EQ(dispose(reinterpret_cast<void*>(intptr_t(word)), 1), UCX_OK);
    }
    // A live run that has delivered its first two images.
    void startLive() {
        UcxAcquisParams live = pars_;
        live.runas = 1;
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitImages(2));
    }

    Completions done_;
};

// A bad frame ends the camera API's run, which restarts live (the default
// end behaviour). Each bad frame here is held until the camera API has
// stopped its run, so the next bad frame is the restarted run's first: the
// order in which a restart that fails before its first image went dead.
struct BadFrames {
    const char* name;
    uint32_t status, user;
    int count;
};
const BadFrames kBadFrames[] = {
    {"TwoIncompleteInARow", 6, 0, 2},
    {"SixIncompleteInARow", 6, 0, 6},
    {"ThreeUserStatus9InARow", 254, 9, 3},
};
void PrintTo(const BadFrames& b, std::ostream* os) { *os << b.name; }

class LiveBadFrames : public UcxRoad, public testing::WithParamInterface<BadFrames> {};

TEST_P(LiveBadFrames, ALiveRunLosesOnlyItsBadFrames) {
    open();
    if (HasFatalFailure()) return;
    const BadFrames& bad = GetParam();
    std::atomic<int> sentBad{0};
    std::atomic<bool> armed{false}, started{false};
    sim_->onFrameSent([&](uint32_t) {
        if (armed) {
            // That frame went with the bad status.
            if (++sentBad == bad.count) {
                sim_->setFrameStatus(5, 0);
                armed = false;
            }
            WaitUntil([&] { return sim_->stopping(); }, 10);
            return;
        }
        if (!started && done_.images() >= 3) {
            started = true;
            sim_->setFrameStatus(bad.status, bad.user);
            armed = true;
        }
    });
    UcxAcquisParams live = pars_;
    live.runas = 1;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(WaitUntil([&] { return sentBad.load() == bad.count; })) << sentBad.load() << " bad frames sent";
    const size_t after = done_.images();
    EXPECT_TRUE(done_.waitImages(after + 5)) << "the live run delivers no more images";
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 1);
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    sim_->onFrameSent(nullptr);
    // The default restarts without a report: nothing but images reached
    // the client.
    for (const Delivery& d : done_.items()) {
        EXPECT_EQ(d.status, 0);
        EXPECT_NE(d.memory, nullptr);
    }
}
INSTANTIATE_TEST_SUITE_P(Road, LiveBadFrames, testing::ValuesIn(kBadFrames),
                         [](const testing::TestParamInfo<BadFrames>& i) { return std::string(i.param.name); });

// What the road keeps of a live run stays as it was after the run's first
// frames: the simulated bus's log of the reads the transport submits, which
// grew by every read of every frame, keeps its first entries and counts the
// rest. (bench_ucxcam_live gives the process's resident memory over 2,000
// and 20,000 frames.)
TEST_F(UcxRoad, ALiveRunKeepsNoRecordThatGrowsWithItsFrames) {
    open();
    if (HasFatalFailure()) return;
    fw1394::SimBus& bus = fw1394::SimBus::Instance();
    ASSERT_NO_FATAL_FAILURE(startLive());
    const uint64_t wanted = bus.isoReadsSubmitted() + 2 * fw1394::SimBus::kIsoReadLog;
    EXPECT_TRUE(WaitUntil([&] { return bus.isoReadsSubmitted() >= wanted; }, 60))
        << bus.isoReadsSubmitted() << " reads submitted";
    EXPECT_TRUE(done_.waitImages(done_.images() + 1));
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_LE(bus.isoReadSizes().size(), fw1394::SimBus::kIsoReadLog);
}

// The camera goes off the bus during a live run and comes back: its object
// goes with it (every call answers as for a camera that is not open), the
// run ends with its end report and nothing after it, and an open after the
// return grabs again.
class UcxRemoval : public UcxRoad {
protected:
    int32_t initApi() override { return ucx_.Init(&UcxRemoval::Event, reinterpret_cast<uintptr_t>(this)); }
    static void UCX_CALL Event(int32_t code, uintptr_t user, uint32_t lo, uint32_t hi) {
        auto* self = reinterpret_cast<UcxRemoval*>(user);
        if (lo != self->lo_ || hi != self->hi_) return;
        if (code == kRemoved) {
            // What a client asks when it hears of the removal.
            self->openWhenTold_ = self->ucx_.IsOpen(lo, hi);
            ++self->removals_;
        }
        if (code == kArrived) ++self->arrivals_;
    }
    static constexpr int32_t kArrived = 2, kRemoved = 3;
    std::atomic<int> removals_{0}, arrivals_{0};
    std::atomic<int32_t> openWhenTold_{-1};
};

TEST_F(UcxRemoval, ARemovedCameraIsClosedItsLiveRunReportsItsEndAndItOpensAgainOnReturn) {
    open();
    if (HasFatalFailure()) return;
    fw1394::SimBus& bus = fw1394::SimBus::Instance();
    ASSERT_NO_FATAL_FAILURE(startLive());
    bus.detach(sim_);
    ASSERT_TRUE(WaitUntil([&] { return removals_.load() == 1; })) << "no removal told";
    EXPECT_EQ(openWhenTold_.load(), 0);
    ASSERT_TRUE(done_.waitReports(UCX_COMPLETION_END, 1)) << "the live run ended without its report";
    EXPECT_EQ(ucx_.IsOpen(lo_, hi_), 0);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 0);
    UcxAcquisParams single = pars_;
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &single, nullptr), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_ERR_NO_CAMERA);
    const size_t items = done_.calls();
    EXPECT_EQ(done_.reports(UCX_COMPLETION_END), 1u);

    bus.attach(sim_);
    ASSERT_TRUE(WaitUntil([&] { return arrivals_.load() == 1; })) << "no arrival told";
    // Nothing of the ended run reached its client after its report.
    EXPECT_EQ(done_.calls(), items);
    ASSERT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.IsOpen(lo_, hi_), 1);
    ASSERT_EQ(ucx_.GetAcquisParams(lo_, hi_, &single), UCX_OK);
    single.complProc = &Completions::Done;
    single.completionUser = done_.user();
    const size_t images = done_.images();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &single, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(images + 1));
}

// The client closes the camera it was told is gone: the close succeeds, and
// a second one answers as for a camera that is not open.
TEST_F(UcxRemoval, TheClientClosesARemovedCamera) {
    open();
    if (HasFatalFailure()) return;
    fw1394::SimBus::Instance().detach(sim_);
    ASSERT_TRUE(WaitUntil([&] { return removals_.load() == 1; })) << "no removal told";
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.IsOpen(lo_, hi_), 0);
}

// A single triggered run (runas 8 with a trigger level) averages the
// camera's frames into one image; the unpaced camera sends them back to
// back, faster than the road takes them in. With the trigger input off the
// camera needs no edge. The run ends with its image, or (end behaviour 1)
// with its report; the next run delivers as well.
TEST_F(UcxRoad, ATriggeredSingleRunFasterThanTheRoadEndsWithItsImage) {
    open();
    if (HasFatalFailure()) return;
    for (int32_t word : {10, 1}) {
        SCOPED_TRACE(testing::Message() << "end behaviour " << word);
        endBehaviour(word);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run);
            UcxAcquisParams triggered = pars_;
            triggered.runas = 8;
            triggered.trigger = 1;
            const size_t images = done_.images(), ends = done_.reports(UCX_COMPLETION_END);
            ASSERT_EQ(ucx_.Grab(lo_, hi_, &triggered, nullptr), UCX_OK);
            const bool ended = WaitUntil([&] {
                return done_.images() > images || (word == 1 && done_.reports(UCX_COMPLETION_END) > ends);
            }, 30);
            EXPECT_TRUE(ended) << "neither an image nor a report";
            EXPECT_EQ(done_.images(), images + 1);
            ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        }
    }
}

// A single grab whose frame the camera sends as incomplete (status 6) ends
// with its report; the client's next grab, at once and without an abort in
// between, is started and delivers its image.
TEST_F(UcxRoad, AGrabRightAfterAFailedGrabDeliversItsImage) {
    open();
    if (HasFatalFailure()) return;
    endBehaviour(0);
    sim_->setFrameStatus(6, 0);
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitReports(UCX_COMPLETION_END, 1));
    EXPECT_EQ(done_.images(), 0u);
    sim_->setFrameStatus(5, 0);
    const uint64_t sent = sim_->framesSentInAll();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(1));
    EXPECT_GT(sim_->framesSentInAll(), sent);
    EXPECT_EQ(done_.reports(UCX_COMPLETION_END), 1u);
    // And the one after it.
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(2));
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
}

// Two threads of a client on one open camera: one starts a single grab
// every 30 ms and aborts it, the other starts a single grab every 15 ms.
// Each start is taken, or refused as the camera being busy, and the
// process survives; afterwards a grab delivers its image. A second or two
// by default; VXC_STRESS_SECONDS sets how long.
TEST_F(UcxRoad, TwoThreadsStartingGrabsOnOneCameraNeverCrashIt) {
    open();
    if (HasFatalFailure()) return;
    const char* env = std::getenv("VXC_STRESS_SECONDS");
    const auto length = std::chrono::milliseconds(env ? std::max(1, std::atoi(env)) * 1000 : 1500);
    const auto until = Clock::now() + length;
    std::mutex m;
    std::vector<std::string> answers;
    auto note = [&](const char* call, int32_t r) {
        if (r == UCX_OK || r == UCX_ERR_CAMERA_BUSY) return;
        std::lock_guard<std::mutex> g(m);
        answers.push_back(std::string(call) + " " + std::to_string(r));
    };
    // Counted, not kept: a copy of every image of a long run would fill the
    // memory of a quick machine.
    struct Counts {
        std::atomic<uint64_t> images{0}, reports{0};
        static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
            auto* self = reinterpret_cast<Counts*>(user);
            ++(UcxCompletionHasImage(status) && image ? self->images : self->reports);
            return 0;
        }
    } counts;
    auto grabs = [&](const char* name, int periodMs, bool abort) {
        pthread_setname_np(pthread_self(), name);
        UcxAcquisParams single = pars_;
        single.complProc = &Counts::Done;
        single.completionUser = reinterpret_cast<uintptr_t>(&counts);
        while (Clock::now() < until) {
            note("grab", ucx_.Grab(lo_, hi_, &single, nullptr));
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            if (abort) note("abort", ucx_.AbortAcquisition(lo_, hi_));
        }
    };
    std::thread aborting(grabs, "grab-abort", 30, true);
    std::thread grabbing(grabs, "grab", 15, false);
    aborting.join();
    grabbing.join();
    EXPECT_TRUE(answers.empty()) << answers.size() << " answers neither taken nor busy, the first: "
                                 << answers.front();
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    RecordProperty("images", std::to_string(counts.images.load()));
    RecordProperty("reports", std::to_string(counts.reports.load()));
    const size_t images = done_.images();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(images + 1));
}

// Sensor-shift scans at the camera's own pace: the camera sends each shot
// as soon as it can, with no wait for the road. The scan takes every shot
// and delivers its image, or ends with the end behaviour's report (0 and 1
// both report a failed scan); the grab after it delivers an image of its
// own, never one of the scan.
struct CameraPacedScan {
    const char* name;
    int32_t mode;
    int32_t behaviour;
};
const CameraPacedScan kCameraPacedScans[] = {
    {"FourShotsBehaviour0", 7, 0}, {"FourShotsBehaviour1", 7, 1},   {"NineShotsBehaviour0", 8, 0},
    {"NineShotsBehaviour1", 8, 1}, {"NineShotsMode11Behaviour1", 11, 1},
};
void PrintTo(const CameraPacedScan& c, std::ostream* os) { *os << c.name; }

class ScansAtTheCamerasPace : public UcxRoad, public testing::WithParamInterface<CameraPacedScan> {
protected:
    void SetUp() override {
        UcxRoad::SetUp();
        if (HasFatalFailure()) return;
        // The camera's position tables: four and nine shots.
        std::vector<uint8_t> table(256, 0);
        const uint8_t four[] = {2, 200, 200, 136, 200, 200, 136, 136, 136};
        const uint8_t nine[] = {2,   200, 200, 157, 200, 114, 200, 200, 157, 157,
                                157, 114, 157, 200, 114, 157, 114, 114, 114};
        std::memcpy(table.data() + 4, four, sizeof four);
        std::memcpy(table.data() + 4 + sizeof four, nine, sizeof nine);
        sim_->setMemory(96, 0, 0, 0, table);
    }
    void run() {
        open();
        if (HasFatalFailure()) return;
        const CameraPacedScan& c = GetParam();
        endBehaviour(c.behaviour);
        UcxAcquisParams scan = pars_;
        scan.mode = c.mode;
        scan.runas = 0;
        UcxImageInfo info{};
        ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &scan, &info), UCX_OK);
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &scan, nullptr), UCX_OK);
        EXPECT_TRUE(WaitUntil([&] { return done_.images() > 0 || done_.reports(UCX_COMPLETION_END) > 0; }, 60))
            << "neither an image nor a report";
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        const std::vector<Delivery> items = done_.items();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front().status, UCX_COMPLETION_IMAGE) << "the scan lost a shot";
        if (items.front().memory) {
            EXPECT_EQ(uint32_t(items.front().image.dimX), info.DimX);
            EXPECT_EQ(uint32_t(items.front().image.dimY), info.DimY);
        }
        // The next grab, a single frame, gets nothing before the camera sent
        // its frame: here the camera stops inside it.
        UcxAcquisParams single = pars_;
        UcxImageInfo singleInfo{};
        ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &single, &singleInfo), UCX_OK);
        size_t before = done_.calls();
        sim_->stallAt(0, 1);
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &single, nullptr), UCX_OK);
        ASSERT_TRUE(sim_->waitStalled(20000));
        EXPECT_EQ(done_.calls(), before) << "an image of an earlier run";
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        ASSERT_TRUE(sim_->waitStreamEnd(20000));
        // Whole, it delivers its own image.
        before = done_.calls();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &single, nullptr), UCX_OK);
        ASSERT_TRUE(WaitUntil([&] { return done_.calls() > before; }, 30));
        const Delivery next = done_.at(before);
        EXPECT_EQ(next.status, UCX_COMPLETION_IMAGE);
        EXPECT_EQ(uint32_t(next.image.dimX), singleInfo.DimX);
        EXPECT_EQ(uint32_t(next.image.dimY), singleInfo.DimY);
    }
};

TEST_P(ScansAtTheCamerasPace, UnpacedCamera) { run(); }

// The camera in its own time (a shot's exposure and read-out, a packet per
// bus cycle, its shots back to back, a packet that finds no buffer lost):
// a 4-shot scan takes it a third of a second, whatever the machine; the
// road may take as long as it needs for each shot.
class ScansAtThePacedCamerasPace : public ScansAtTheCamerasPace {
protected:
    ScansAtThePacedCamerasPace() { options_.paced = true; }
};

TEST_P(ScansAtThePacedCamerasPace, PacedCamera) { run(); }

INSTANTIATE_TEST_SUITE_P(Road, ScansAtTheCamerasPace, testing::ValuesIn(kCameraPacedScans),
                         [](const testing::TestParamInfo<CameraPacedScan>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Road, ScansAtThePacedCamerasPace, testing::ValuesIn(kCameraPacedScans),
                         [](const testing::TestParamInfo<CameraPacedScan>& i) { return std::string(i.param.name); });

} // namespace
