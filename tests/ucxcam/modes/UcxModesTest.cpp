// Every acquisition mode of the VXC410 through UcxVCam.so over the simulated
// camera: the camera reads what the mode's configuration asks for (window,
// high-frame-rate rows, binning) and the host gets an image of the mode's
// size, single and live, whichever mode ran before.
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"
#include "simcamera/CheckerMatch.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <thread>
#include <vector>

namespace {

// The VXC410's modes with their image sizes, and what its camera reads for
// each: the window's samples per row and rows, and its read-out kind.
struct ModeCase {
    int32_t mode;
    int32_t dimX, dimY;
    int32_t columns, rows;
    int32_t rowStep, binY;
};
constexpr ModeCase kModes[] = {
    {0, 1360, 1024, 1360, 1024, 1, 1}, {1, 1360, 1024, 1360, 1024, 1, 1}, {2, 680, 512, 1360, 1024, 1, 1},
    {3, 340, 256, 1360, 256, 4, 1},    {4, 680, 512, 1360, 256, 4, 1},    {5, 452, 340, 1360, 341, 1, 3},
    {6, 272, 204, 1360, 204, 1, 5},
};
// The modes whose images the host develops today.
constexpr int32_t kDeveloped[] = {0, 1, 2};

class UcxModes : public simcamera::UcxModuleFixture {
protected:
    void SetUp() override {
        UcxModuleFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    // One grab in `mode`; the delivery, or none after the wait.
    bool grab(int32_t mode, Delivery* d) {
        UcxAcquisParams p = pars_;
        p.mode = mode;
        const size_t before = done_.images();
        if (ucx_.Grab(lo_, hi_, &p, nullptr) != UCX_OK) return false;
        if (!done_.waitImages(before + 1)) return false;
        *d = done_.last();
        return true;
    }
    static const ModeCase& Case(int32_t mode) { return kModes[mode]; }
    void expectReadout(const ModeCase& c) {
        const fw1394::SimVxc410::Readout r = sim_->readout(0);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.rowStep, c.rowStep);
        EXPECT_EQ(r.binY, c.binY);
    }
    void expectImage(const ModeCase& c, const Delivery& d) {
        EXPECT_EQ(d.image.dimX, c.dimX);
        EXPECT_EQ(d.image.dimY, c.dimY);
        // The scene, not a flat or empty picture.
        ASSERT_FALSE(d.bytes.empty());
        size_t differing = 0;
        for (size_t i = 1; i < d.bytes.size(); ++i) differing += d.bytes[i] != d.bytes[0];
        EXPECT_GT(differing, d.bytes.size() / 2);
    }

    Completions done_;
};

TEST_F(UcxModes, TheCameraReadsWhatEveryModeAsksFor) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        UcxAcquisParams p = pars_;
        p.mode = c.mode;
        UcxImageInfo info{};
        ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &p, &info), UCX_OK);
        EXPECT_EQ(int32_t(info.DimX), c.dimX);
        EXPECT_EQ(int32_t(info.DimY), c.dimY);
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        EXPECT_GT(sim_->framesSent(), 0u);
        expectReadout(c);
        ucx_.AbortAcquisition(lo_, hi_);
    }
}

TEST_F(UcxModes, EachDevelopedModeDeliversItsSizeAfterEveryOther) {
    for (int32_t before : kDeveloped)
        for (int32_t mode : kDeveloped) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " after " << before);
            Delivery d{};
            ASSERT_TRUE(grab(before, &d));
            ASSERT_TRUE(grab(mode, &d));
            expectImage(Case(mode), d);
            expectReadout(Case(mode));
        }
}

TEST_F(UcxModes, LiveInEachDevelopedModeDeliversItsSize) {
    for (int32_t mode : kDeveloped) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        UcxAcquisParams live = pars_;
        live.mode = mode;
        live.runas = UCX_RUNAS_LIVE;
        const size_t before = done_.images();
        paceLive([this] { return done_.images(); });
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitImages(before + 3));
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        sim_->onFrameSent(nullptr);
        pacing_ = false;
        expectImage(Case(mode), done_.last());
    }
}

// Brightness of pixel (x, y) of a delivered image, row 0 at the sensor's top.
double Brightness(const Delivery& d, int32_t x, int32_t y) {
    const UcxImage& im = d.image;
    const int32_t row = im.orientation == 2 ? im.dimY - 1 - y : y;
    if (im.channels == UCX_CHANNELS_DIB) {
        const size_t at = size_t(row) * ((3 * size_t(im.dimX) + 3) & ~size_t(3)) + 3 * size_t(x);
        return at + 2 < d.bytes.size() ? double(d.bytes[at]) + d.bytes[at + 1] + d.bytes[at + 2] : 0.0;
    }
    const size_t bytes = im.bytesperPixel == 2 ? 2 : 1;
    const size_t at = (size_t(row) * size_t(im.dimX) + size_t(x)) * bytes;
    if (at + bytes > d.bytes.size()) return 0.0;
    return bytes == 2 ? double(d.bytes[at] | d.bytes[at + 1] << 8) : double(d.bytes[at]);
}

// The checker scene's period: wide enough that the coarsest mode (5x
// binning) still resolves it and a sensor parked a few pixels off rest
// keeps its correlation.
constexpr double kCheckerPeriod = 64;

double SceneCorrelation(const Delivery& d) {
    return simcamera::CheckerCorrelation(d.image.dimX, d.image.dimY, 1360, 1024, kCheckerPeriod,
                                         [&](int32_t x, int32_t y) { return Brightness(d, x, y); });
}

// A walk through modes 0 .. n - 1 that has every ordered pair (a, b) of
// two modes as consecutive steps once, starting at `first`.
std::vector<int32_t> EveryOrderedPair(int32_t n, int32_t first) {
    std::vector<int32_t> next(size_t(n), 0), stack{first}, walk;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        int32_t& to = next[size_t(v)];
        if (to == v) ++to;
        if (to < n) {
            stack.push_back(to++);
        } else {
            walk.push_back(v);
            stack.pop_back();
        }
    }
    return std::vector<int32_t>(walk.rbegin(), walk.rend());
}

class SceneUcxModes : public UcxModes {
protected:
    void SetUp() override {
        UcxModes::SetUp();
        if (HasFatalFailure()) return;
        sim_->setCheckerScene(kCheckerPeriod);
    }
    void expectScene(const ModeCase& c, const Delivery& d) {
        EXPECT_EQ(d.image.dimX, c.dimX);
        EXPECT_EQ(d.image.dimY, c.dimY);
        EXPECT_GT(SceneCorrelation(d), 0.8);
    }
};

// Every mode, single and live, delivers an image of its size that shows the
// scene, whichever mode ran before: the high-frame-rate modes (the
// interpolation's four and two mosaic columns per output column), the
// binned ones (the camera bins the rows) and each after the others. The
// walk starts in the mode of the smallest frame, so a transfer kept from
// an earlier read-out shows.
TEST_F(SceneUcxModes, EveryModeDeliversItsSizeAfterEveryOther) {
    constexpr int32_t kCount = int32_t(sizeof kModes / sizeof kModes[0]);
    const std::vector<int32_t> walk = EveryOrderedPair(kCount, 6);
    ASSERT_EQ(walk.size(), size_t(kCount * (kCount - 1) + 1));
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (size_t i = 1; i < walk.size(); ++i) pairs.insert({walk[i - 1], walk[i]});
    ASSERT_EQ(pairs.size(), walk.size() - 1);
    for (size_t i = 0; i < walk.size(); ++i) {
        const ModeCase& c = Case(walk[i]);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " after " << (i ? walk[i - 1] : -1));
        Delivery d{};
        ASSERT_TRUE(grab(c.mode, &d));
        expectScene(c, d);
        expectReadout(c);
    }
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(testing::Message() << "live in mode " << c.mode);
        UcxAcquisParams live = pars_;
        live.mode = c.mode;
        live.runas = UCX_RUNAS_LIVE;
        const size_t before = done_.images();
        paceLive([this] { return done_.images(); });
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitImages(before + 2));
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        sim_->onFrameSent(nullptr);
        pacing_ = false;
        expectScene(c, done_.last());
        expectReadout(c);
    }
}

// A frame of another read-out's size is no frame of this one: after the
// smallest frame (5x binning), the camera's frames of a larger window are
// opened afresh, and each mode delivers the whole scene, not a frame cut
// to the earlier size (which the host refuses) nor rows left from an
// earlier read-out.
TEST_F(SceneUcxModes, AModeOfALargerFrameAfterASmallerOneGetsItsWholeFrame) {
    for (int32_t mode : {6, 1, 5, 3, 0}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Delivery d{};
        ASSERT_TRUE(grab(mode, &d));
        expectScene(Case(mode), d);
        // The bottom rows show the scene as the top ones do.
        const int32_t h = d.image.dimY;
        const double bottom = simcamera::CheckerCorrelation(
            d.image.dimX, h / 4, 1360, 256, kCheckerPeriod,
            [&](int32_t x, int32_t y) { return Brightness(d, x, y + h - h / 4); });
        EXPECT_GT(bottom, 0.8);
    }
}

class PacedUcxModes : public UcxModes {
protected:
    PacedUcxModes() { options_.paced = true; }
};

// The exposures continuous exposure control proposed, as it proposes them.
class ProposedExposures {
public:
    static void UCX_CALL Proc(uint32_t us, uintptr_t user) {
        auto* self = reinterpret_cast<ProposedExposures*>(user);
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->us_.push_back(us);
        }
        self->changed_.notify();
    }
    ::testing::AssertionResult wait(size_t n) {
        return changed_.waitFor(
            [&] {
                std::lock_guard<std::mutex> g(m_);
                return us_.size() >= n;
            },
            std::to_string(n) + " proposed exposure(s)");
    }
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

private:
    std::mutex m_;   // guards us_
    std::vector<uint32_t> us_;
    testwait::Changes changed_;
};

// Live under continuous exposure control keeps the camera's frame rate:
// each image's brightness moves the exposure, and the change reaches the
// running stream without stopping it. The camera sends each frame once the
// last one's image arrived, so a host that kept up loses at most the frame
// in flight at the abort; the camera ran one run, and live never ended.
TEST_F(PacedUcxModes, LiveUnderExposureControlLosesNoFrameAndKeepsItsRun) {
    ASSERT_EQ(ucx_.SetExposureTime(lo_, hi_, 20000), UCX_OK);
    ProposedExposures proposed;
    UcxExpCtrl control{};
    control.bActive = 1;
    control.targetbrightness = 0.05;   // below the scene at 20 ms: every image asks for less
    control.roi[2] = 64;
    control.roi[3] = 64;
    control.pExpCallback = &ProposedExposures::Proc;
    ASSERT_EQ(ucx_.ActivateExposureControl(lo_, hi_, &control, proposed.user()), UCX_OK);
    const int64_t exposureBefore = sim_->exposureMicros(0);
    const uint64_t sentBefore = sim_->framesSentInAll();
    UcxAcquisParams live = pars_;
    live.runas = UCX_RUNAS_LIVE;
    paceLive([this] { return done_.images(); });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(proposed.wait(3));
    ASSERT_TRUE(done_.waitImages(6));
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    ASSERT_TRUE(sim_->waitStreamEnd(10000));
    EXPECT_NE(sim_->exposureMicros(0), exposureBefore);
    const uint32_t sent = sim_->framesSent();
    EXPECT_EQ(sim_->framesSentInAll() - sentBefore, uint64_t(sent)) << "live started again";
    EXPECT_GE(done_.images() + 1, size_t(sent));
    EXPECT_EQ(done_.reports(UCX_COMPLETION_END), 0u);
    EXPECT_EQ(done_.reports(UCX_COMPLETION_END_OTHER), 0u);
    expectImage(Case(1), done_.last());
    control.bActive = 0;
    EXPECT_EQ(ucx_.ActivateExposureControl(lo_, hi_, &control, 0), UCX_OK);
}

// The camera exposes as long as the host set, in its own time: the image of
// a 300 ms exposure cannot come sooner, and the camera's exposure is the one
// set to within a tick (1791 clocks).
TEST_F(PacedUcxModes, AGrabTakesTheExposureTheHostSet) {
    const int64_t tick = 1791 * 1000 / fw1394::SimVxc410::kClocksPerMs + 1;
    for (int32_t us : {300000, 20000}) {
        SCOPED_TRACE(testing::Message() << us << " us");
        ASSERT_EQ(ucx_.SetExposureTime(lo_, hi_, us), UCX_OK);
        const auto start = std::chrono::steady_clock::now();
        Delivery d{};
        ASSERT_TRUE(grab(1, &d));
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NEAR(double(sim_->exposureMicros(0)), double(us), double(tick));
        EXPECT_GE(took, sim_->exposureMicros(0));
        expectImage(Case(1), d);
    }
}

// An exposure above the type's longest (4194303 ticks: 611328 ms at the
// normal read-out, 305664 ms at the alternative one a grab of transfer code
// 219 uses) is that longest: the camera gets no more ticks (its sensor line
// rounding aside), and the host reads back what it gets.
TEST_F(UcxModes, AnExposureAboveTheLongestIsTheLongest) {
    constexpr uint32_t kMaxTicks = 4194303;
    const int64_t tick = 1791 * 1000 / fw1394::SimVxc410::kClocksPerMs + 1;
    ucx_.SetExposureTime(lo_, hi_, 700000000);
    const int32_t readBack = ucx_.GetExposureTime(lo_, hi_);
    EXPECT_LE(readBack, 611328000 + 1000);
    EXPECT_GT(readBack, 611328000 - 1000);
    Delivery d{};
    ASSERT_TRUE(grab(1, &d));
    EXPECT_EQ(pars_.ccdtransferCode, 219);
    const uint32_t word = uint32_t(sim_->value(0, 48)) | uint32_t(sim_->value(0, 49)) << 16;
    EXPECT_LE(word, kMaxTicks + 2);
    EXPECT_LE(sim_->exposureMicros(0), int64_t(305664000) + 2 * tick);
    EXPECT_EQ(ucx_.GetExposureTime(lo_, hi_), readBack);
}

// Two cameras of S400 packets do not fit in one bus cycle: while the first
// streams, the second's start is refused for want of bandwidth (33); once
// the first has stopped, the second streams.
TEST_F(PacedUcxModes, ASecondStreamBeyondTheBusBandwidthIsRefused) {
    auto second = attachCamera(fw1394::SimCamera::kVxc410Id + 1);
    second->setStream(2, 2, 4096);
    const uint32_t lo2 = uint32_t(second->uniqueId()), hi2 = uint32_t(second->uniqueId() >> 32);
    int32_t count = 4;
    uint64_t ids[4] = {};
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(ucx_.OpenCamera(lo2, hi2), UCX_OK);
    UcxAcquisParams live = pars_;
    live.runas = UCX_RUNAS_LIVE;
    // Each frame waits for the last one's image: a host slower than the
    // camera (a sanitizer's) would lose frames.
    paceLive([this] { return done_.images(); });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    Completions other;
    UcxAcquisParams p{};
    ASSERT_EQ(ucx_.GetAcquisParams(lo2, hi2, &p), UCX_OK);
    p.complProc = &Completions::Done;
    p.completionUser = other.user();
    EXPECT_EQ(ucx_.Grab(lo2, hi2, &p, nullptr), 33);
    EXPECT_EQ(second->framesSent(), 0u);
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.Grab(lo2, hi2, &p, nullptr), UCX_OK);
    EXPECT_TRUE(other.waitImages(1));
    ucx_.CloseCamera(lo2, hi2);
}

// A bus reset during live renumbers the camera, announces the change and
// drops the stream's allocation, as on a real bus; an abort then ends live
// with nothing left behind, and the next start allocates again and live
// goes on.
TEST_F(PacedUcxModes, LiveStartsAgainAfterAnAbortThatFollowsABusReset) {
    UcxAcquisParams live = pars_;
    live.runas = UCX_RUNAS_LIVE;
    // Each frame waits for the last one's image: a host slower than the
    // camera (a sanitizer's) would lose frames.
    paceLive([this] { return done_.images(); });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(2));
    const uint32_t units = fw1394::SimBus::Instance().isoUnitsInUse();
    EXPECT_EQ(units, fw1394::SimBus::IsoUnits(4096, 4));
    const int node = sim_->nodeNumber();
    fw1394::SimBus::Instance().busReset();
    EXPECT_NE(sim_->nodeNumber(), node);
    EXPECT_TRUE(sim_->streaming()) << "the camera goes on sending";
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 0);
    EXPECT_EQ(fw1394::SimBus::Instance().isoUnitsInUse(), 0u);
    const size_t seen = done_.images();
    paceLive([this] { return done_.images(); });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(seen + 3));
    EXPECT_EQ(fw1394::SimBus::Instance().isoUnitsInUse(), units);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
}

// A host that falls behind its camera once: the first buffer it gives back
// to the driver during live is held until the stream has lost a packet for
// want of a buffer, and the camera goes on with that frame only once the
// buffer is queued. The frame's other packets are no frame of their own.
class LateRequeue {
public:
    // `initial`: the buffers the start submits, which pass.
    explicit LateRequeue(size_t initial) : initial_(initial) {
        fw1394::SimBus& bus = fw1394::SimBus::Instance();
        bus.onIsoSubmit([this] { submitting(); });
        bus.onIsoOverrun([this] { overrun(); });
    }
    ~LateRequeue() {
        {
            std::lock_guard<std::mutex> g(m_);
            done_ = true;
        }
        cv_.notify_all();
        fw1394::SimBus::Instance().onIsoSubmit(nullptr);
        fw1394::SimBus::Instance().onIsoOverrun(nullptr);
    }
    // Whether the requeue was held until the stream lost a packet.
    bool fellBehind() {
        std::lock_guard<std::mutex> g(m_);
        return released_;
    }

private:
    void submitting() {
        std::unique_lock<std::mutex> g(m_);
        if (++submits_ != initial_ + 1) return;
        cv_.wait_for(g, std::chrono::seconds(30), [&] { return released_ || done_; });
    }
    void overrun() {
        std::unique_lock<std::mutex> g(m_);
        if (released_ || submits_ <= initial_) return;
        released_ = true;
        const uint64_t queued = fw1394::SimBus::Instance().isoReadsSubmitted();
        cv_.notify_all();
        g.unlock();
        // The held buffer reaches the driver before the frame's next packet.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fw1394::SimBus::Instance().isoReadsSubmitted() <= queued && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const size_t initial_;
    std::mutex m_;   // guards everything below
    std::condition_variable cv_;
    size_t submits_ = 0;
    bool released_ = false;
    bool done_ = false;
};

// A live run whose host falls behind the camera loses the frames it had no
// buffer for and goes on with the next whole one: the buffer given back in
// the middle of a frame gets no frame's tail, so no frame comes without its
// buffer, and live neither ends (a client that asked for an end on a failed
// frame, end behaviour 0) nor starts again (the default restarts it).
TEST_F(PacedUcxModes, LiveGoesOnWhenTheHostFallsBehindTheCamera) {
    struct Behaviour {
        const char* name;
        intptr_t word;   // the end behaviour (ucxDispose code 1)
    } behaviours[] = {{"the default restarts live", 10}, {"live ends on a failed frame", 0}};
    for (const Behaviour& b : behaviours) {
        SCOPED_TRACE(b.name);
        ASSERT_EQ(ucx_.Dispose(lo_, hi_, reinterpret_cast<void*>(b.word), 1), UCX_OK);
        const uint64_t reads = fw1394::SimBus::Instance().isoReadsSubmitted();
        const uint64_t sentBefore = sim_->framesSentInAll();
        const size_t before = done_.images();
        UcxAcquisParams live = pars_;
        live.runas = UCX_RUNAS_LIVE;
        {
            LateRequeue late(4);
            ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
            ASSERT_TRUE(done_.waitImages(before + 6)) << done_.images() - before << " image(s)";
            EXPECT_TRUE(late.fellBehind());
            EXPECT_GT(fw1394::SimBus::Instance().isoReadsSubmitted() - reads, 4u);
            EXPECT_EQ(sim_->framesSentInAll() - sentBefore, uint64_t(sim_->framesSent()))
                << "live started again";
            ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        }
        EXPECT_EQ(done_.reports(UCX_COMPLETION_END), 0u);
        expectImage(Case(1), done_.last());
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
    }
}

// With the trigger input active (ucxActivateTriggerIn) every frame waits at
// the camera for the input's edge: a single grab delivers after its edge, a
// live run one image per edge. (A run of runas 5 takes the input off: its
// feature row disables the trigger item.) Switched off again, a grab
// delivers without one.
TEST_F(UcxModes, TriggeredRunsWaitForTheEdge) {
    ASSERT_EQ(ucx_.ActivateTriggerIn(lo_, hi_, 1), UCX_OK);
    struct Run {
        int32_t runas;
        int edges;
    } runs[] = {{UCX_RUNAS_SINGLE, 1}, {UCX_RUNAS_LIVE, 3}};
    for (const Run& c : runs) {
        SCOPED_TRACE(testing::Message() << "runas " << c.runas);
        UcxAcquisParams p = pars_;
        p.runas = c.runas;
        const size_t before = done_.images();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        for (int e = 0; e < c.edges; ++e) {
            ASSERT_TRUE(sim_->waitTriggerArmed(10000));
            EXPECT_EQ(done_.images(), before + size_t(e)) << "an image before its edge";
            sim_->triggerEdge();
            ASSERT_TRUE(done_.waitImages(before + size_t(e) + 1));
            expectImage(Case(1), done_.last());
        }
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
    }
    ASSERT_EQ(ucx_.ActivateTriggerIn(lo_, hi_, 0), UCX_OK);
    Delivery d{};
    ASSERT_TRUE(grab(1, &d));
    EXPECT_FALSE(sim_->triggerArmed());
    expectImage(Case(1), d);
}

// A triggered grab whose edge never comes delivers nothing and holds
// nothing: the camera waits, and an abort ends the wait (the client's own
// time limit, as the data source's capture has, is the only one).
TEST_F(UcxModes, AnAbortEndsAGrabThatWaitsForItsEdge) {
    ASSERT_EQ(ucx_.ActivateTriggerIn(lo_, hi_, 1), UCX_OK);
    UcxAcquisParams p = pars_;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
    ASSERT_TRUE(sim_->waitTriggerArmed(10000));
    EXPECT_EQ(done_.images(), 0u);
    EXPECT_EQ(sim_->framesSent(), 0u);
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_TRUE(sim_->waitStreamEnd(10000));
    EXPECT_EQ(done_.images(), 0u);
    // The edge that comes late starts nothing.
    sim_->triggerEdge();
    EXPECT_FALSE(sim_->streaming());
}

// A camera that has waited its time-out for an edge reports it (frame
// status 34): with the trigger input active the client hears status 4, no
// image, at each time-out, and the grab waits on; the edge that comes late
// still delivers.
TEST_F(UcxModes, ATriggeredGrabPastTheCamerasTimeOutHearsStatus4) {
    sim_->setTriggerTimeout(20);
    ASSERT_EQ(ucx_.ActivateTriggerIn(lo_, hi_, 1), UCX_OK);
    UcxAcquisParams p = pars_;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitReports(4, 2));
    EXPECT_EQ(done_.images(), 0u);
    EXPECT_EQ(sim_->framesSent(), 0u);
    sim_->triggerEdge();
    ASSERT_TRUE(done_.waitImages(1));
    expectImage(Case(1), done_.last());
}

// The signal lines follow the host's settings frame by frame: the trigger
// outputs the client's conditions switch on drive their lines (the first
// condition line 9, the second line 12) in every frame they are set for,
// the trigger input its line 2, beside the lines every frame drives (the
// exposure's among them).
TEST_F(UcxModes, EachFrameDrivesTheSignalLinesTheHostSwitchedOn) {
    struct Step {
        UcxTriggerOut out;
        bool triggerIn;
        uint16_t lines;
    } steps[] = {
        {{{0, 0, 0}}, false, 0},
        {{{1, 0, 0}}, false, 1u << 9},
        {{{0, 2, 0}}, false, 1u << 12},
        {{{1, 2, 0}}, true, (1u << 9) | (1u << 12) | (1u << fw1394::SimVxc410::kTriggerLine)},
        {{{0, 0, 0}}, false, 0},
    };
    uint16_t always = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.out.condition[0] << " " << s.out.condition[1] << " " << s.triggerIn);
        ASSERT_EQ(ucx_.ActivateTriggerOut(lo_, hi_, &s.out), UCX_OK);
        ASSERT_EQ(ucx_.ActivateTriggerIn(lo_, hi_, s.triggerIn ? 1 : 0), UCX_OK);
        sim_->clearFiredLines();
        UcxAcquisParams p = pars_;
        const size_t before = done_.images();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        if (s.triggerIn) {
            ASSERT_TRUE(sim_->waitTriggerArmed(10000));
            sim_->triggerEdge();
        }
        ASSERT_TRUE(done_.waitImages(before + 1));
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        const std::vector<fw1394::SimVxc410::FiredLines> fired = sim_->firedLines();
        ASSERT_FALSE(fired.empty());
        if (&s == steps) {
            always = fired.front().lines;
            EXPECT_NE(always & (1u << 11), 0u) << "the exposure's line";
        }
        for (const auto& f : fired) EXPECT_EQ(f.lines, always | s.lines) << "frame " << f.frameNumber;
    }
}

int32_t UCX_CALL CountCalibrationStep(int32_t, int32_t, double, double, uintptr_t user) {
    ++*reinterpret_cast<int*>(user);
    return 0;
}

// The scanner calibration from the camera's own table: the host writes each
// shot's position, the camera moves its sensor by it, and the first step's
// shots lie within 0.3 pixel of the nominal grid, so the calibration ends
// there with the measured positions, those of the table.
TEST_F(UcxModes, TheScannerCalibrationConvergesOnTheCamerasTable) {
    sim_->setCheckerScene(32);
    sim_->setSensorShift(true);
    UcxAcquisParams p = pars_;
    p.mode = 7;   // 4 shots
    p.stdTicks = fw1394::SimVxc410::kReferenceExposure;
    UcxScannerCalibSet set{};
    set.steps = 3;
    set.startPositions = 1;
    set.firstLimit = set.secondLimit = 0.3;
    int steps = 0;
    ASSERT_EQ(ucx_.CalibrateScanner(lo_, hi_, &p, &set, &CountCalibrationStep, reinterpret_cast<uintptr_t>(&steps)),
              UCX_OK);
    EXPECT_EQ(steps, 1);
    EXPECT_LE(set.firstResult, 0.3);
    EXPECT_LE(set.secondResult, 0.3);
    const uint8_t table[4][2] = {{200, 200}, {136, 200}, {200, 136}, {136, 136}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(set.positions[k].x, table[k][0]) << k;
        EXPECT_EQ(set.positions[k].y, table[k][1]) << k;
    }
}

// A black reference is taken with the camera covered: covered, its frames
// hold the black level only and the reference is taken; uncovered, a
// brightly lit field makes the same take too bright (12).
TEST_F(UcxModes, ABlackReferenceIsTakenWithTheCameraCovered) {
    // Word 8 of the black block: the level 1 % of its samples exceed.
    auto blackLevel = [&]() -> int64_t {
        uint32_t length = 0;
        EXPECT_EQ(ucx_.GetBlackRefLength(lo_, hi_, &length), UCX_OK);
        std::vector<uint32_t> block(length / 4 + 1, 0);
        EXPECT_EQ(ucx_.SaveBlackRef(lo_, hi_, block.data()), UCX_OK);
        return block.size() > 8 ? int64_t(block[8]) : -1;
    };
    // A field bright enough to pass 12 % of full scale in the reference's
    // short exposure.
    sim_->setFlatScene({40000, 40000, 40000, 40000});
    sim_->setCovered(true);
    ASSERT_EQ(ucx_.GetBlackRef(lo_, hi_, nullptr, 0), UCX_OK);
    EXPECT_EQ(blackLevel(), fw1394::SimVxc410::kBlackLevel);
    sim_->setCovered(false);
    EXPECT_EQ(ucx_.GetBlackRef(lo_, hi_, nullptr, 0), UCX_ERR_BLACKREF_TOO_BRIGHT);
    // The refused take keeps the covered reference.
    EXPECT_EQ(blackLevel(), fw1394::SimVxc410::kBlackLevel);
    // Grabs show the scene again.
    sim_->setRampScene();
    Delivery d{};
    ASSERT_TRUE(grab(1, &d));
    expectImage(Case(1), d);
}

// The analogue gain the host sets is the camera's: the samples above the
// black level scale by it.
TEST_F(UcxModes, TheGainScalesTheSamples) {
    auto level = [&](double gain) {
        EXPECT_EQ(ucx_.SetGain(lo_, hi_, gain), UCX_OK);
        Delivery d{};
        EXPECT_TRUE(grab(0, &d));
        return d;
    };
    const Delivery one = level(1.0);
    EXPECT_DOUBLE_EQ(sim_->gain(), 1.0);
    const Delivery two = level(2.0);
    double reached = 0;
    ASSERT_EQ(ucx_.GetGain(lo_, hi_, &reached), UCX_OK);
    EXPECT_NEAR(reached, 2.0, 0.01);
    EXPECT_NEAR(sim_->gain(), reached, 1e-9);
    // The developed picture is brighter: the default exposure keeps the
    // doubled samples below full scale.
    auto mean = [](const Delivery& d) {
        double sum = 0;
        for (uint8_t b : d.bytes) sum += b;
        return d.bytes.empty() ? 0.0 : sum / double(d.bytes.size());
    };
    EXPECT_GT(mean(two), 1.3 * mean(one));
}

// --- Bus resets during live, and a frame's short last packet ---

// The end behaviour (ucxDispose code 1) of a client that hears a run's end
// once: a failed live run ends (no bit 1) and the end is reported (no bit
// 3); a failed single grab is reported and left to the client to abort (no
// bit 0).
constexpr intptr_t kHearEnds = 0;

// A bus reset during live renumbers the camera and drops the stream's
// allocation; the road allocates again at the "nodes changed" that follows
// and live goes on without a restart of the camera, whether the reset comes
// before a frame's first packet, its second or in its middle. The frame it
// cut is lost; nothing ends the run.
TEST_F(PacedUcxModes, LiveGoesOnAfterABusReset) {
    const uint32_t units = fw1394::SimBus::IsoUnits(4096, 4);
    for (uint32_t packet : {0u, 1u, 340u}) {
        SCOPED_TRACE(testing::Message() << "a reset before packet " << packet);
        const int resets = fw1394::SimBus::Instance().busResetCount();
        const int node = sim_->nodeNumber();
        const uint64_t sentBefore = sim_->framesSentInAll();
        // The images the host had once the cut frame was sent.
        auto atReset = std::make_shared<std::promise<size_t>>();
        auto seen = atReset->get_future();
        sim_->onFrameSent([this, atReset](uint32_t n) {
            if (n == 2) atReset->set_value(done_.images());
        });
        sim_->resetBusAt(2, packet);
        UcxAcquisParams live = pars_;
        live.runas = UCX_RUNAS_LIVE;
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
        ASSERT_EQ(seen.wait_for(testwait::kHangGuard), std::future_status::ready) << "the cut frame sent";
        ASSERT_TRUE(done_.waitImages(seen.get() + 3));
        EXPECT_EQ(fw1394::SimBus::Instance().busResetCount(), resets + 1);
        EXPECT_NE(sim_->nodeNumber(), node);
        EXPECT_EQ(fw1394::SimBus::Instance().isoUnitsInUse(), units);
        EXPECT_EQ(sim_->framesSentInAll() - sentBefore, uint64_t(sim_->framesSent())) << "live started again";
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        sim_->onFrameSent(nullptr);
        EXPECT_EQ(done_.reports(UCX_COMPLETION_END), 0u);
        expectImage(Case(1), done_.last());
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
    }
}

// A single grab whose frame a reset cuts is not taken again: it ends with
// one report and no image, whether the reset comes before the frame's first
// packet, its second or in its middle; a client that asked to hear ends
// hears it, ends the grab, and the next grab brings the scene on the
// allocation the road made again. The road's new allocation waits until the
// camera has sent a packet of the frame that nobody received: a reset
// before the first packet cuts the frame only so (a road back before that
// packet gets the frame whole, PacedFrames.AFrameWhoseFirstPacketFollows...).
TEST_F(PacedUcxModes, ASingleGrabThatAResetCutsEndsWithoutAnImageAndTheNextBringsIt) {
    ASSERT_EQ(ucx_.Dispose(lo_, hi_, reinterpret_cast<void*>(kHearEnds), 1), UCX_OK);
    std::atomic<int> resets{0};
    std::atomic<uint64_t> unheard{0};
    std::atomic<bool> armed{false};
    fw1394::SetRequestHook([&](fw1394::RequestPoint point, uint32_t code) {
        if (point != fw1394::RequestPoint::Completing || code != fw1394::ioctl::kIsoAllocRes ||
            fw1394::SimBus::Instance().busResetCount() == resets.load() || !armed.exchange(false))
            return;
        EXPECT_TRUE(testwait::Until([&] { return fw1394::SimBus::Instance().isoUnheard() > unheard.load(); },
                                    "a packet of the frame sent while nobody receives"));
    });
    struct Unhook {
        ~Unhook() { fw1394::SetRequestHook(nullptr); }
    } unhook;
    for (uint32_t packet : {0u, 1u, 340u}) {
        SCOPED_TRACE(testing::Message() << "a reset before packet " << packet);
        resets = fw1394::SimBus::Instance().busResetCount();
        const size_t images = done_.images(), ends = done_.reports(UCX_COMPLETION_END);
        unheard = fw1394::SimBus::Instance().isoUnheard();
        armed = true;
        sim_->resetBusAt(0, packet);
        UcxAcquisParams p = pars_;
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitReports(UCX_COMPLETION_END, ends + 1));
        EXPECT_EQ(fw1394::SimBus::Instance().busResetCount(), resets.load() + 1);
        EXPECT_EQ(done_.images(), images);
        EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        EXPECT_EQ(done_.reports(UCX_COMPLETION_END), ends + 1) << "the cut frame was reported twice";
        Delivery d{};
        ASSERT_TRUE(grab(1, &d));
        expectImage(Case(1), d);
    }
}

// A reset after which the bandwidth is another node's: the road cannot
// allocate again, so live ends and a client that asked to hear ends hears
// it once; the next start is refused as the camera refuses its open (33),
// until the bandwidth is free again.
TEST_F(PacedUcxModes, ABusResetThatLosesTheBandwidthEndsLiveWith33) {
    ASSERT_EQ(ucx_.Dispose(lo_, hi_, reinterpret_cast<void*>(kHearEnds), 1), UCX_OK);
    auto other = attachCamera(fw1394::SimCamera::kVxc410Id + 1);
    fw1394::Device thief;
    ASSERT_EQ(thief.OpenByClass(fw1394::kCameraInterfaceClass, 1), fw1394::status::kSuccess);
    const fw1394::IsochAllocRes stream{2, 7, 4, 4096, 4, 4096, 1};
    // Taken in the gap between the reset and the road's new allocation:
    // once the road has freed what was left of its own.
    std::atomic<bool> armed{false}, taken{false};
    fw1394::SetRequestHook([&](fw1394::RequestPoint point, uint32_t code) {
        if (point != fw1394::RequestPoint::Completing || code != fw1394::ioctl::kIsoFreeRes || !armed.exchange(false))
            return;
        taken = thief.IoControl(fw1394::ioctl::kIsoAllocRes, &stream, sizeof stream, nullptr, 0) ==
                fw1394::status::kSuccess;
    });
    struct Unhook {
        ~Unhook() { fw1394::SetRequestHook(nullptr); }
    } unhook;
    UcxAcquisParams live = pars_;
    live.runas = UCX_RUNAS_LIVE;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    armed = true;
    fw1394::SimBus::Instance().busReset();
    ASSERT_TRUE(done_.waitReports(UCX_COMPLETION_END, 1));
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), 33);
    EXPECT_EQ(done_.reports(UCX_COMPLETION_END), 1u);
    EXPECT_FALSE(sim_->streaming());
    // The bandwidth free again, live goes on.
    ASSERT_EQ(thief.IoControl(fw1394::ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0), fw1394::status::kSuccess);
    const size_t images = done_.images();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(images + 2));
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
}

// Mode 1's frame does not fill its last packet: the camera sends it short,
// and the frame is whole once all its packets are in. A frame without its
// short last packet, or without one inside, gives no image: the grab ends,
// heard by a client that asked to hear ends, and once the client has ended
// it the next grab brings the scene. The failed frame is reported once, by
// its own status: a second report would end the next grab.
TEST_F(PacedUcxModes, AFrameIsWholeWithItsShortLastPacketAndNotWithoutAPacket) {
    ASSERT_EQ(ucx_.Dispose(lo_, hi_, reinterpret_cast<void*>(kHearEnds), 1), UCX_OK);
    const ModeCase& mode = Case(1);
    const uint64_t frame = fw1394::SimVxc410::kHeaderBytes + uint64_t(mode.columns) * uint64_t(mode.rows) * 2;
    const uint32_t packets = uint32_t((frame + 4095) / 4096);
    ASSERT_NE(frame % 4096, 0u) << "the last packet is short";
    struct Loss {
        const char* what;
        uint32_t first, count;
    } losses[] = {{"all packets in", 0, 0}, {"no last packet", packets - 1, 1}, {"no packet inside", packets / 2, 1}};
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.what);
        sim_->dropPackets(0, loss.first, loss.count);
        const size_t images = done_.images(), ends = done_.reports(UCX_COMPLETION_END);
        UcxAcquisParams p = pars_;
        p.mode = 1;
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        if (loss.count == 0) {
            ASSERT_TRUE(done_.waitImages(images + 1));
            expectImage(mode, done_.last());
        } else {
            ASSERT_TRUE(done_.waitReports(UCX_COMPLETION_END, ends + 1));
            EXPECT_EQ(done_.images(), images);
            EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        }
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        sim_->dropPackets(0, 0, 0);
        Delivery d{};
        ASSERT_TRUE(grab(1, &d));
        expectImage(mode, d);
    }
}

} // namespace
