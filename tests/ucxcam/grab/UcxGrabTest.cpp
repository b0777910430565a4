// A VXC410 frame from the simulated camera through BusLink, DevCore and the
// camera API to the host: the grab, caller lists, a live run with an online
// exposure change, and the faults a host must survive.
#include "base/Clock.h"
#include "base/Delay.h"
#include "devcore/DvcRecords.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class UcxGrab : public simcamera::UcxModuleFixture {
protected:
    void SetUp() override {
        UcxModuleFixture::SetUp();
        if (HasFatalFailure()) return;
        core_ = ::dlopen(pfbase::JoinPath(simcamera::ProgramFolder(), "DevCore.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(core_, nullptr);
    }
    void open() {
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    void pace(std::function<void(uint32_t)> extra = nullptr) {
        paceLive([this] { return done_.images(); }, extra);
    }
    uint32_t cameraExposure() const { return uint32_t(sim_->value(0, 48)) | uint32_t(sim_->value(0, 49)) << 16; }
    // DevCore's offline development of the frame the camera sent for the
    // full sensor at `exposure`, with the step list of a default grab.
    std::vector<uint8_t> Offline(int32_t width, int32_t height, uint32_t exposure) {
        auto process = reinterpret_cast<int32_t (*)(DvcImage*, DvcProcessParams*, DvcImage*)>(
            ::dlsym(core_, "DVC_ProcessImage"));
        auto info = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, DvcCameraInfo*)>(
            ::dlsym(core_, "DVC_GetCameraInfo"));
        if (!process || !info) return {};
        DvcCameraInfo camera{};
        if (info(lo_, hi_, &camera) != 0) return {};
        std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + size_t(width) * size_t(height) * 2);
        fw1394::SimVxc410::WriteCameraFrame(0, 0, 0, width, height, exposure, frame.data(), uint32_t(frame.size()));
        std::vector<uint16_t> samples(size_t(width) * size_t(height));
        std::memcpy(samples.data(), frame.data() + fw1394::SimVxc410::kHeaderBytes, samples.size() * 2);
        DvcImage raw{};
        raw.data = samples.data();
        raw.format = DVC_FORMAT_SINGLE_PLANE;
        raw.width = width;
        raw.height = height;
        raw.bitDepth = camera.bitDepth;
        raw.bayerPhase = camera.colourKind;
        DvcProcessParams p{};
        const int32_t steps[] = {1, 7, 34};
        std::copy(std::begin(steps), std::end(steps), p.steps);
        p.regionWidth = width;
        p.regionHeight = height;
        p.outputBinning = 1;
        for (double& f : p.rawFactors) f = 1.0;
        for (double& f : p.furtherFactors) f = 1.0;
        std::vector<uint8_t> dib(size_t((3 * width + 3) & ~3) * size_t(height));
        DvcImage out{};
        out.data = dib.data();
        out.format = DVC_FORMAT_DIB;
        out.width = width;
        out.height = height;
        out.bitDepth = 8;
        if (process(&raw, &p, &out) != 0) return {};
        return dib;
    }

    void* core_ = nullptr;
    Completions done_;
};

TEST_F(UcxGrab, DefaultGrabDeliversDevCoresDevelopmentOfTheCameraFrame) {
    open();
    if (HasFatalFailure()) return;
    EXPECT_EQ(pars_.mode, 1);
    EXPECT_EQ(pars_.ccdtransferCode, 219);
    UcxImageInfo info{};
    ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &pars_, &info), UCX_OK);
    EXPECT_EQ(info.Channels, uint32_t(UCX_CHANNELS_DIB));
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    const Delivery d = done_.first();
    EXPECT_EQ(d.image.channels, UCX_CHANNELS_DIB);
    EXPECT_EQ(uint32_t(d.image.dimX), info.DimX);
    EXPECT_EQ(uint32_t(d.image.dimY), info.DimY);
    EXPECT_EQ(d.image.orientation, 2u);
    EXPECT_EQ(d.image.bytesperPixel, 1u);
    const uint32_t exposure = cameraExposure();
    // The camera counts the exposure word one above the standard ticks.
    EXPECT_EQ(d.image.stdTicks + 1, exposure);
    const std::vector<uint8_t> expected = Offline(d.image.dimX, d.image.dimY, exposure);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(d.bytes.size(), expected.size());
    EXPECT_TRUE(d.bytes == expected);

    // The next grab reuses the buffer.
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(2));
    EXPECT_EQ(done_.last().memory, d.memory);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 0);
    EXPECT_EQ(ucx_.CloseImageTransfer(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.CloseImageTransfer(lo_, hi_), UCX_ERR_GENERAL);
}

// A mosaic of one value has nothing to interpolate: the developed planes
// hold that value everywhere, the rows and columns at the edges included.
TEST_F(UcxGrab, UniformMosaicComesBackUniformToTheLastPixel) {
    auto process = reinterpret_cast<int32_t (*)(DvcImage*, DvcProcessParams*, DvcImage*)>(
        ::dlsym(core_, "DVC_ProcessImage"));
    ASSERT_NE(process, nullptr);
    const struct {
        int32_t width, height, phase;
        uint16_t value;
    } cases[] = {{64, 48, 1, 1000}, {64, 48, 2, 4095}, {40, 30, 3, 1}, {66, 50, 4, 2222}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " phase " << c.phase);
        std::vector<uint16_t> mosaic(size_t(c.width) * size_t(c.height), c.value);
        DvcImage raw{};
        raw.data = mosaic.data();
        raw.format = DVC_FORMAT_SINGLE_PLANE;
        raw.width = c.width;
        raw.height = c.height;
        raw.bitDepth = 12;
        raw.bayerPhase = c.phase;
        DvcProcessParams p{};
        p.steps[0] = 1;
        p.steps[1] = 7;
        p.regionWidth = c.width;
        p.regionHeight = c.height;
        p.outputBinning = 1;
        for (double& f : p.rawFactors) f = 1.0;
        for (double& f : p.furtherFactors) f = 1.0;
        std::vector<uint16_t> planes[3];
        DvcImage out{};
        out.format = DVC_FORMAT_PLANES;
        out.width = c.width;
        out.height = c.height;
        out.bitDepth = 12;
        for (int i = 0; i < 3; ++i) {
            planes[i].assign(mosaic.size(), 0xBEEF);
            out.plane[i] = planes[i].data();
        }
        ASSERT_EQ(process(&raw, &p, &out), 0);
        for (int i = 0; i < 3; ++i) {
            size_t wrong = 0, first = planes[i].size();
            for (size_t k = 0; k < planes[i].size(); ++k)
                if (planes[i][k] != c.value) {
                    if (wrong++ == 0) first = k;
                }
            EXPECT_EQ(wrong, 0u) << "plane " << i << ", first at row " << first / size_t(c.width) << " column "
                                 << first % size_t(c.width) << ": " << (wrong ? planes[i][first] : 0);
        }
    }
}

TEST_F(UcxGrab, AcquireFillsTheCallersImageAndRefusesOneTooSmall) {
    open();
    if (HasFatalFailure()) return;
    UcxImageInfo info{};
    ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &pars_, &info), UCX_OK);
    const uint32_t plane = ((3 * info.DimX + 3) & ~3u) * info.DimY;
    std::vector<uint8_t> memory(plane, 0x5A);
    UcxImage mine{};
    mine.Version = UCX_TAG_300V;
    mine.Bytes = sizeof mine;
    mine.pBw = memory.data();
    mine.dimX = int32_t(info.DimX);
    mine.dimY = int32_t(info.DimY);
    mine.channels = UCX_CHANNELS_DIB;
    mine.channelBytes = plane - 1;
    UcxImage* list[] = {&mine};
    EXPECT_EQ(ucx_.Acquire(lo_, hi_, &pars_, list, 1), UCX_ERR_IMAGE_SIZE);
    EXPECT_EQ(ucx_.Acquire(lo_, hi_, &pars_, list, 0), UCX_ERR_PARAMETER);
    mine.channelBytes = plane;
    ASSERT_EQ(ucx_.Acquire(lo_, hi_, &pars_, list, 1), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    const Delivery d = done_.first();
    EXPECT_EQ(d.memory, memory.data());
    EXPECT_TRUE(d.bytes == Offline(int32_t(info.DimX), int32_t(info.DimY), cameraExposure()));
    // An image that is not in the list is refused for a caller-list grab.
    UcxAcquisParams caller = pars_;
    caller.runas = 3;
    UcxImage stranger = mine;
    std::vector<uint8_t> other(plane);
    stranger.pBw = other.data();
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &caller, &stranger), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &caller, nullptr), UCX_ERR_PARAMETER);
}

TEST_F(UcxGrab, LiveRunOnThreeBuffersTakesAnExposureChange) {
    open();
    if (HasFatalFailure()) return;
    UcxAcquisParams live = pars_;
    live.runas = 1;
    pace();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 1);
    ASSERT_TRUE(done_.waitImages(4));
    const uint32_t before = cameraExposure();
    ASSERT_EQ(ucx_.SetExposureTime(lo_, hi_, 20000), UCX_OK);
    const uint32_t after = cameraExposure();
    EXPECT_NE(after, before);
    const size_t seen = done_.images();
    ASSERT_TRUE(done_.waitImages(seen + 4));
    ASSERT_EQ(ucx_.ModifyLiveAcquisParams(lo_, hi_, &live), UCX_OK);
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 0);
    // No image in flight reaches the client after the abort.
    const size_t atAbort = done_.images();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(done_.images(), atAbort);
    // Three buffers in turn, and the last images carry the new exposure.
    std::vector<const void*> buffers;
    for (const Delivery& d : done_.items())
        if (d.memory && std::find(buffers.begin(), buffers.end(), d.memory) == buffers.end()) buffers.push_back(d.memory);
    EXPECT_EQ(buffers.size(), 3u);
    EXPECT_EQ(done_.last().image.stdTicks + 1, after);
    // A change without a live run is refused.
    EXPECT_EQ(ucx_.ModifyLiveAcquisParams(lo_, hi_, &live), UCX_ERR_NOT_STARTED);
}

// The first image of a run, held in the completion procedure until the
// stream was told to stop, then read whole.
struct HeldDelivery {
    std::mutex m;
    std::condition_variable cv;
    bool delivering = false;
    bool stopped = false;
    std::vector<uint8_t> bytes;
    static int32_t UCX_CALL Proc(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<HeldDelivery*>(user);
        if (status != 0 || !image || !image->pBw) return 0;
        // What the client was handed; the record and the memory stay its own
        // until it returns.
        const auto* p = static_cast<const uint8_t*>(image->pBw);
        const uint32_t n = image->channelBytes;
        {
            std::unique_lock<std::mutex> g(self->m);
            if (self->delivering) return 0;
            self->delivering = true;
            self->cv.notify_all();
            self->cv.wait_for(g, std::chrono::seconds(60), [&] { return self->stopped; });
        }
        EXPECT_EQ(image->pBw, p);
        EXPECT_EQ(image->channelBytes, n);
        std::vector<uint8_t> copy(p, p + n);
        std::lock_guard<std::mutex> g(self->m);
        self->bytes = std::move(copy);
        return 0;
    }
};

// Continuous exposure control on a paced camera: every applied change is a
// message of its own to the image worker, beside the image that brought it,
// and every frame the camera sent reaches the client as an image.
struct Proposals {
    std::atomic<int> count{0};
    static void UCX_CALL Proc(uint32_t, uintptr_t user) { ++reinterpret_cast<Proposals*>(user)->count; }
};

TEST_F(UcxGrab, EveryFrameOfALiveRunWithExposureControlArrives) {
    open();
    if (HasFatalFailure()) return;
    UcxAcquisParams live = pars_;
    live.runas = 1;
    UcxImageInfo info{};
    ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &live, &info), UCX_OK);
    Proposals proposals;
    UcxExpCtrl control{};
    control.bActive = 1;
    control.targetbrightness = 0.9;
    control.roi[2] = int32_t(info.DimX);
    control.roi[3] = int32_t(info.DimY);
    control.pExpCallback = &Proposals::Proc;
    ASSERT_EQ(ucx_.ActivateExposureControl(lo_, hi_, &control, reinterpret_cast<uintptr_t>(&proposals)), UCX_OK);
    pace();
    constexpr size_t kFrames = 12;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(kFrames));
    const uint32_t sent = sim_->framesSent();
    const size_t images = done_.images();
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_GE(proposals.count.load(), 4);
    // The camera waits for the last frame's image before the next: at most
    // the frame after the last image was on its way.
    EXPECT_GE(images + 1, size_t(sent));
}

// A live run started again with larger images (as the data source's colour
// calibration restarts its live run) while the image worker is still handing
// the client an image of the old run: the old run's memory stays until the
// client is done with it, and the new run delivers its own images.
TEST_F(UcxGrab, ALiveRestartWithLargerImagesWaitsForTheDeliveryInFlight) {
    open();
    if (HasFatalFailure()) return;
    UcxAcquisParams large = pars_;
    large.runas = 1;
    UcxAcquisParams small = large;
    small.rcsensorBounds[2] = (pars_.rcsensorBounds[2] / 2) & ~7;
    small.rcsensorBounds[3] = (pars_.rcsensorBounds[3] / 2) & ~3;
    HeldDelivery held;
    small.complProc = &HeldDelivery::Proc;
    small.completionUser = reinterpret_cast<uintptr_t>(&held);
    UcxImageInfo smallInfo{}, largeInfo{};
    ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &small, &smallInfo), UCX_OK);
    ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &large, &largeInfo), UCX_OK);
    ASSERT_GT(uint64_t(largeInfo.DimX) * largeInfo.DimY, uint64_t(smallInfo.DimX) * smallInfo.DimY);

    // The small run's stream sends one frame and then holds until it is told
    // to stop; later runs stream freely.
    std::atomic<bool> holding{false};
    std::atomic<bool> firstRun{true};
    sim_->onFrameSent([&](uint32_t) {
        if (!firstRun) return;
        holding = true;
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!sim_->stopping() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        firstRun = false;
        std::lock_guard<std::mutex> g(held.m);
        held.stopped = true;
        held.cv.notify_all();
    });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &small, nullptr), UCX_OK);
    {
        std::unique_lock<std::mutex> g(held.m);
        ASSERT_TRUE(held.cv.wait_for(g, std::chrono::seconds(60), [&] { return held.delivering && holding.load(); }));
    }
    int32_t restarted = -1;
    std::thread restart([&] { restarted = ucx_.Grab(lo_, hi_, &large, nullptr); });
    restart.join();
    EXPECT_EQ(restarted, UCX_OK);
    {
        std::lock_guard<std::mutex> g(held.m);
        EXPECT_TRUE(held.stopped);
        EXPECT_EQ(held.bytes.size(), size_t((3 * smallInfo.DimX + 3) & ~3u) * smallInfo.DimY);
    }
    ASSERT_TRUE(done_.waitImages(2));
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    const Delivery last = done_.last();
    EXPECT_EQ(uint32_t(last.image.dimX), largeInfo.DimX);
    EXPECT_EQ(uint32_t(last.image.dimY), largeInfo.DimY);
}

// The transfer mode stays while a live run goes: the control core answers
// 12, the camera API's escape call its failure, and the run delivers on.
TEST_F(UcxGrab, TransferModeChangeDuringALiveRunLeavesTheRunGoing) {
    open();
    if (HasFatalFailure()) return;
    auto setTransferMode =
        reinterpret_cast<int32_t (*)(uint32_t, uint32_t, int32_t)>(::dlsym(core_, "DVC_SetTransferMode"));
    auto dispose = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, void*, uint32_t)>(
        ::dlsym(library_, "ucxDispose"));
    ASSERT_TRUE(setTransferMode && dispose);
    UcxAcquisParams live = pars_;
    live.runas = 1;
    pace();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(2));
    EXPECT_EQ(setTransferMode(lo_, hi_, 2), 12);
    EXPECT_EQ(dispose(lo_, hi_, nullptr, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 1);
    const size_t seen = done_.images();
    EXPECT_TRUE(done_.waitImages(seen + 3));
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    // Without the run the mode changes, and a grab in it delivers.
    EXPECT_EQ(dispose(lo_, hi_, nullptr, 0), UCX_OK);
    const size_t before = done_.images();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(before + 1));
}

// Every mode change leaves the camera as the mode needs it, whatever mode
// came before: one open, then a grab in each single-shot mode after each
// other (a walk through every ordered pair), each ended as a host ends it.
// The camera's frame configuration 0 holds the same values at every visit
// of a mode, the first visit of the default mode being the fresh open's.
// The simulated camera has no high-frame-rate or binned readout (modes 3 to
// 5): their grabs are ended by the abort; the others deliver their image.
TEST_F(UcxGrab, GrabInEveryModeAfterEveryOtherMode) {
    open();
    if (HasFatalFailure()) return;
    constexpr int kModes = 6;          // 0 to 5
    constexpr int kDelivered = 3;      // modes below it deliver here
    // Hierholzer's walk through the complete directed graph of the modes,
    // from the default mode 1 back to it.
    std::vector<int> walk;
    {
        std::vector<std::vector<int>> next(kModes);
        for (int a = 0; a < kModes; ++a)
            for (int b = kModes - 1; b >= 0; --b)
                if (a != b) next[size_t(a)].push_back(b);
        std::vector<int> stack{1};
        while (!stack.empty()) {
            std::vector<int>& out = next[size_t(stack.back())];
            if (out.empty()) {
                walk.push_back(stack.back());
                stack.pop_back();
            } else {
                stack.push_back(out.back());
                out.pop_back();
            }
        }
        std::reverse(walk.begin(), walk.end());
    }
    ASSERT_EQ(walk.size(), size_t(kModes * (kModes - 1) + 1));
    std::vector<std::vector<uint16_t>> seen(kModes);
    int from = -1;
    for (int mode : walk) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " after " << from);
        UcxAcquisParams p = pars_;
        p.mode = mode;
        UcxImageInfo info{};
        ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &p, &info), UCX_OK);
        const size_t before = done_.images();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        if (mode < kDelivered) {
            ASSERT_TRUE(done_.waitImages(before + 1));
            const Delivery d = done_.last();
            EXPECT_EQ(uint32_t(d.image.dimX), info.DimX);
            EXPECT_EQ(uint32_t(d.image.dimY), info.DimY);
        }
        EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        EXPECT_EQ(ucx_.CloseImageTransfer(lo_, hi_), UCX_OK);
        std::vector<uint16_t> values;
        for (const fw1394::SimFeature& f : fw1394::SimVxc410::Features()) values.push_back(sim_->value(0, f.code));
        if (seen[size_t(mode)].empty())
            seen[size_t(mode)] = values;
        else
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(values[i], seen[size_t(mode)][i])
                    << "feature " << int(fw1394::SimVxc410::Features()[i].code);
        from = mode;
    }
}

TEST_F(UcxGrab, RemovalDuringALiveRunEndsWithoutAHang) {
    open();
    if (HasFatalFailure()) return;
    UcxAcquisParams live = pars_;
    live.runas = 1;
    pace();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(2));
    fw1394::SimBus::Instance().detach(sim_);
    const auto start = Clock::now();
    ucx_.AbortAcquisition(lo_, hi_);
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(UcxGrab, CommandFaultsDuringTheOpenFailIt) {
    int32_t count = 8;
    uint64_t ids[8] = {};
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    const fw1394::Fault::Kind kinds[] = {fw1394::Fault::kBadEcho, fw1394::Fault::kErrorStatus};
    for (fw1394::Fault::Kind kind : kinds) {
        SCOPED_TRACE(int(kind));
        fw1394::Fault f;
        f.kind = kind;
        f.write = true;
        f.offset = fw1394::RegisterModel::kCommandPacket;
        f.status = 3;
        f.count = -1;
        sim_->addFault(f);
        EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_ERR_CAMERA_INIT);
        sim_->clearFaults();
        UcxAcquisParams p{};
        EXPECT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_ERR_NO_CAMERA);
    }
    // The camera opens once it answers again.
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_OK);
}

TEST_F(UcxGrab, DroppedPacketsInALiveRunDeliverNoBrokenFrame) {
    open();
    if (HasFatalFailure()) return;
    // Frame 2 of the first run loses packets; the restarted run is whole.
    sim_->dropPackets(2, 10, 3);
    UcxAcquisParams live = pars_;
    live.runas = 1;
    pace([this](uint32_t n) {
        if (n >= 2) sim_->dropPackets(2, 0, 0);
    });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    // The run goes on past the broken frame (restarted without a report).
    ASSERT_TRUE(done_.waitImages(4));
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    // The scene stands still: every image delivered is the same picture.
    const std::vector<Delivery> items = done_.items();
    const std::vector<uint8_t>* first = nullptr;
    for (const Delivery& d : items) {
        if (d.status != 0 || d.bytes.empty()) continue;
        if (!first) first = &d.bytes;
        EXPECT_TRUE(d.bytes == *first);
    }
}

TEST_F(UcxGrab, BusResetDuringALiveRunEndsWithoutAHang) {
    open();
    if (HasFatalFailure()) return;
    UcxAcquisParams live = pars_;
    live.runas = 1;
    pace();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(2));
    fw1394::SimBus::Instance().busReset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    ucx_.AbortAcquisition(lo_, hi_);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 0);
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(UcxGrab, SilentCameraFailsTheOpen) {
    int32_t count = 8;
    uint64_t ids[8] = {};
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    sim_->setSilent(true);
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_ERR_CAMERA_INIT);
    UcxAcquisParams p{};
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_ERR_NO_CAMERA);
}

} // namespace

namespace {

// The sensor-shift scan of the VXC410's 4-shot mode: the position table the
// camera holds gives the scan records, the scanner is parked at the start;
// the control core assembles one image, or delivers one image per shot
// with its grid position.
class UcxScan : public UcxGrab {
protected:
    void SetUp() override {
        UcxGrab::SetUp();
        std::vector<uint8_t> table(256, 0);
        const uint8_t four[] = {2, 200, 200, 136, 200, 200, 136, 136, 136};
        std::memcpy(table.data() + 4, four, sizeof four);
        sim_->setMemory(96, 0, 0, 0, table);
        sim_->setScannerPosition(10, 20);
    }
    // As pace() for a scan: the camera sends the next shot only once the
    // last one was taken in, told by its assembly step (the progress
    // procedure) or, one image per shot, by its image (the scans at the
    // camera's own pace are UcxRoadFaultsTest.cpp's).
    void paceScan() {
        pars_.progressProc = &UcxScan::Step;
        pars_.progressUser = reinterpret_cast<uintptr_t>(this);
        pacing_ = true;
        const size_t images = done_.images();
        const size_t steps = steps_.load();
        sim_->onFrameSent([this, images, steps](uint32_t n) {
            auto taken = [&] { return std::max(steps_.load() - steps, done_.images() - images); };
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (pacing_ && !sim_->stopping() && taken() < size_t(n) + 1 && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    static int32_t UCX_CALL Step(int32_t, int32_t, uintptr_t user) {
        ++reinterpret_cast<UcxScan*>(user)->steps_;
        return 0;
    }
    // Ends reported to the completion procedure (the default keeps them),
    // each once.
    void reportEnds() {
        auto dispose = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, void*, uint32_t)>(
            ::dlsym(library_, "ucxDispose"));
        ASSERT_NE(dispose, nullptr);
        ASSERT_EQ(dispose(lo_, hi_, nullptr, 1), UCX_OK);
    }
    // As paceScan, with the second shot sent with the frame status `status`
    // (0: none at all). That shot is never taken in as the second, so after
    // it the camera goes on at once, and after each later shot n waits for
    // n shots taken in: a shot overwritten in the hand-over would end the
    // scan for a reason of its own.
    void faultSecondShot(uint32_t status, uint32_t user) {
        pars_.progressProc = &UcxScan::Step;
        pars_.progressUser = reinterpret_cast<uintptr_t>(this);
        sim_->onFrameSent([this, status, user, steps = steps_.load()](uint32_t n) {
            if (n == 0) sim_->setFrameStatus(status, user);
            if (n == 1) {
                sim_->setFrameStatus(5, 0);
                return;
            }
            const size_t wanted = n == 0 ? 1 : n;
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (!sim_->stopping() && steps_.load() - steps < wanted && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    std::atomic<size_t> steps_{0};
};

// A camera faster than the control core: the control core's sequence
// progress procedure (dispatch code 19), which its frame worker calls
// before it adds a shot, holds the worker at the first shot while the
// camera sends on. Each shot of the scan has a buffer of its own, so the
// camera sends the other three meanwhile; they queue in the hand-over, the
// worker takes every shot in turn and the scan is whole; so is the next
// one.
struct WorkerHold {
    std::atomic<int> calls{0};
    std::atomic<bool> held{false};
    std::atomic<uint32_t> sent{0};
    std::atomic<uint32_t> sentWhileHeld{0};
    uint64_t heldOffBefore = 0;   // the bus's held-off packets before the scan
    static void DVC_CALL Proc(uintptr_t context) {
        auto* self = reinterpret_cast<WorkerHold*>(context);
        // Call 1 is the start's, on the client's thread; call 2 the frame
        // worker's at the first shot. Held until the camera has sent all
        // four shots or waits for a buffer to send into.
        if (++self->calls != 2) return;
        self->held = true;
        Wait([&] {
            return self->sent.load() >= 4 || fw1394::SimBus::Instance().isoHeldOff() > self->heldOffBefore;
        });
        self->sentWhileHeld = self->sent.load();
    }
    // The camera goes on after the first shot once the worker holds it.
    void OnSent(uint32_t n) {
        if (n == 0) Wait([&] { return held.load(); });
        sent = n + 1;
    }
    template <class F>
    static void Wait(F done) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(UcxScan, ShotsOfAFastCameraQueueAndTheAssembledScanIsWhole) {
    open();
    if (HasFatalFailure()) return;
    auto dispatch = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, int32_t, void*)>(::dlsym(core_, "DVC_Dispatch"));
    ASSERT_NE(dispatch, nullptr);
    WorkerHold hold;
    const uintptr_t procedure[2] = {reinterpret_cast<uintptr_t>(&hold), reinterpret_cast<uintptr_t>(&WorkerHold::Proc)};
    ASSERT_EQ(dispatch(lo_, hi_, 19, const_cast<uintptr_t*>(procedure)), 0);
    sim_->onFrameSent([&hold](uint32_t n) { hold.OnSent(n); });
    ASSERT_NO_FATAL_FAILURE(reportEnds());
    pars_.mode = 7;
    pars_.runas = 0;
    hold.heldOffBefore = fw1394::SimBus::Instance().isoHeldOff();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    // A call that is not an image: an end or an error.
    auto ended = [&] { return done_.calls() > done_.images(); };
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!ended() && done_.images() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ended());
    EXPECT_EQ(done_.reports(1), 0u);
    EXPECT_EQ(done_.images(), 1u);
    EXPECT_GE(hold.calls.load(), 2);
    // Every shot was sent while the worker held the first.
    EXPECT_EQ(hold.sentWhileHeld.load(), 4u);
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);

    // Paced, without the hold, the scan is whole.
    ASSERT_EQ(dispatch(lo_, hi_, 19, nullptr), 0);
    sim_->onFrameSent(nullptr);
    paceScan();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(1));
}

// An assembled scan of three planes places its frames straight into planes
// of the assembler's size: with an output binning above 1 the control core
// refuses it when it is announced and when it is started, before the camera
// is touched; a packed scan demosaiced after assembly takes the binning.
TEST_F(UcxScan, BinnedThreePlaneScanIsRefusedWhenAnnounced) {
    open();
    if (HasFatalFailure()) return;
    auto infoScan = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, DvcScanParams*, DvcProcessParams*,
                                                 DvcImageInfo*)>(::dlsym(core_, "DVC_GetCameraImageInfoScan"));
    auto startScan = reinterpret_cast<int32_t (*)(uint32_t, uint32_t, DvcScanParams*, DvcProcessParams*,
                                                  DvcImage**, int32_t, DvcReportCallback, uintptr_t,
                                                  DvcScanStepCallback, uintptr_t)>(
        ::dlsym(core_, "DVC_StartImageAcquisitionScan"));
    ASSERT_TRUE(infoScan && startScan);
    const struct {
        int32_t scanType, binning;
        int32_t steps[2];
        int32_t result;
        int32_t width, height;   // of the announced three planes
    } cases[] = {
        {1, 1, {1, 0}, 0, 1360, 1024},
        {1, 2, {1, 0}, 2, 0, 0},
        {1, 3, {1, 0}, 2, 0, 0},
        {2, 1, {1, 7}, 0, 4080, 3072},   // packed, demosaiced after assembly
        {2, 2, {1, 7}, 0, 2040, 1536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scan type " << c.scanType << " binning " << c.binning);
        DvcScanParams scan{};
        scan.scanType = c.scanType;
        scan.assemble = 1;
        scan.scanOrder = 1;
        scan.exposureTicks = 1000;
        DvcProcessParams p{};
        p.steps[0] = c.steps[0];
        p.steps[1] = c.steps[1];
        p.regionWidth = 1360;
        p.regionHeight = 1024;
        p.outputBinning = c.binning;
        for (double& f : p.rawFactors) f = 1.0;
        for (double& f : p.furtherFactors) f = 1.0;
        DvcImageInfo info{};
        ASSERT_EQ(infoScan(lo_, hi_, &scan, &p, &info), c.result);
        if (c.result == 0) {
            EXPECT_EQ(info.format, DVC_FORMAT_PLANES);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            continue;
        }
        // Planes of a size the refused announcement might have given.
        const int32_t w = (1360 - 2) / c.binning + 1, h = (1024 - 2) / c.binning + 1;
        std::vector<uint16_t> planes(size_t(w) * size_t(h) * 3);
        DvcImage out{};
        out.format = DVC_FORMAT_PLANES;
        out.width = w;
        out.height = h;
        out.bitDepth = 14;
        for (int i = 0; i < 3; ++i) out.plane[i] = planes.data() + size_t(i) * size_t(w) * size_t(h);
        DvcImage* images[] = {&out};
        const size_t accesses = sim_->accesses().size();
        EXPECT_EQ(startScan(lo_, hi_, &scan, &p, images, 1, nullptr, 0, nullptr, 0), c.result);
        EXPECT_EQ(sim_->accesses().size(), accesses);
    }
}

TEST_F(UcxScan, FourShotScanAssembledAndOneImagePerShot) {
    open();
    if (HasFatalFailure()) return;
    pars_.mode = 7;
    pars_.runas = 0;
    UcxImageInfo info{};
    ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &pars_, &info), UCX_OK);
    EXPECT_GT(info.DimX, 0u);
    EXPECT_GT(info.DimY, 0u);
    paceScan();
    const int32_t started = ucx_.Grab(lo_, hi_, &pars_, nullptr);
    ASSERT_FALSE(sim_->scannerMoves().empty());
    EXPECT_EQ(sim_->scannerMoves().front(), std::make_pair(uint8_t(255), uint8_t(255)));
    if (started != UCX_OK) {
        // A control core without the scan start refuses it; the camera
        // stays usable for single shots.
        EXPECT_EQ(started, UCX_ERR_PARAMETER);
        pars_.mode = 1;
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
        EXPECT_TRUE(done_.waitImages(1));
        return;
    }
    ASSERT_TRUE(done_.waitImages(1));
    const Delivery d = done_.first();
    EXPECT_EQ(uint32_t(d.image.dimX), info.DimX);
    EXPECT_EQ(uint32_t(d.image.dimY), info.DimY);

    // One image per shot: the control core makes no DIB of a single shot,
    // so the DIB transfer (the camera type's default) is refused before
    // anything reaches the camera, and the 16-bit one is taken.
    pars_.runas = 4;
    ASSERT_EQ(pars_.ccdtransferCode, 219);
    const size_t accesses = sim_->accesses().size();
    EXPECT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &pars_, &info), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(sim_->accesses().size(), accesses);
    pars_.ccdtransferCode = 0;
    paceScan();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(5));
    std::vector<Delivery> all = done_.items();
    std::vector<std::pair<int32_t, int32_t>> grid;
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].status == 0 && all[i].memory) grid.emplace_back(all[i].image.posX, all[i].image.posY);
    ASSERT_EQ(grid.size(), 4u);
    // Reverse order: the first image at (1, 1), the last at (0, 0).
    EXPECT_EQ(grid.front(), std::make_pair(1, 1));
    EXPECT_EQ(grid.back(), std::make_pair(0, 0));
    EXPECT_EQ(sim_->scannerPosition(), std::make_pair(uint8_t(255), uint8_t(255)));
}

} // namespace

namespace {

// Frames whose status packet the camera loses or replaces: lost (no packet),
// silent (255), a user status (254 with 9), "incomplete" (6) and the camera
// events 3, 34 and 38 in place of the frame's status. The transport gets
// every such frame back to its buffers, so a live run goes on delivering; a
// single grab or a scan that misses its frame ends with its error report
// and the next one delivers. Events 3 and 38 reach the client at once (as
// status 6 and 5); event 34 only with the trigger input on.
struct StatusFault {
    const char* name;
    uint32_t status, user;
    int32_t atOnce;   // the status of the client's call at once, 0 for none
};
const StatusFault kStatusFaults[] = {
    {"Lost", 0, 0, 0},       {"Silent", 255, 0, 0},  {"UserStatus", 254, 9, 0}, {"Incomplete", 6, 0, 0},
    {"Event3", 3, 0, 6},     {"Event34", 34, 0, 0},  {"Event38", 38, 0, 5},
};
enum class FaultRun { kLive, kGrab, kScan };
const char* const kFaultRuns[] = {"Live", "Grab", "Scan"};
void PrintTo(const StatusFault& f, std::ostream* os) { *os << f.name; }
void PrintTo(FaultRun r, std::ostream* os) { *os << kFaultRuns[int(r)]; }

class FrameStatusFaults : public UcxScan,
                          public testing::WithParamInterface<std::tuple<StatusFault, FaultRun>> {
protected:
    const StatusFault& fault() const { return std::get<0>(GetParam()); }
    void restore() { sim_->setFrameStatus(5, 0); }
    size_t atOnce() { return fault().atOnce ? done_.reports(fault().atOnce) : 0; }
    template <class F>
    static bool WaitUntil(F done, int seconds = 30) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    }
};

TEST_P(FrameStatusFaults, TheRunGoesOnAndTheClientHearsWhatTheCameraSaid) {
    open();
    if (HasFatalFailure()) return;
    const FaultRun run = std::get<1>(GetParam());
    if (run == FaultRun::kLive) {
        // Two frames: in a row, or, where the camera API restarts the run
        // after such a frame, each once the restarted stream (the camera
        // counts from 0 again) has delivered (UcxRoadFaultsTest.cpp fails
        // the restarted run's first frame too).
        const bool restarts = fault().status == 6 || fault().status == 254;
        std::atomic<int> faulty{0};
        std::atomic<bool> armed{false};
        int stream = 0, faultStream = 0;   // the camera's stream thread only
        size_t streamImages = 0, faultImages = 0;
        sim_->onFrameSent([&, restarts](uint32_t n) {
            const size_t images = done_.images();
            if (n == 0) {
                ++stream;
                streamImages = images;
            }
            if (armed) {
                // That frame went with the fault.
                if (++faulty == 2 || restarts) {
                    armed = false;
                    restore();
                }
                faultStream = stream;
                faultImages = images;
            } else if (faulty < 2 &&
                       (restarts ? stream > faultStream && images > streamImages : images > faultImages)) {
                sim_->setFrameStatus(fault().status, fault().user);
                armed = true;
            }
        });
        sim_->setFrameRate(30);
        UcxAcquisParams live = pars_;
        live.runas = 1;
        fw1394::SimBus& bus = fw1394::SimBus::Instance();
        const uint64_t overruns = bus.isoOverruns(), drainsRunOut = bus.isoDrainsRunOut();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
        ASSERT_TRUE(WaitUntil([&] { return faulty.load() == 2; }));
        const size_t after = done_.images();
        EXPECT_TRUE(done_.waitImages(after + 8));
        // The frame thread was never without a buffer long enough for the
        // camera to give up waiting for it, or to drop data: the two
        // frames were all the run lost.
        EXPECT_EQ(bus.isoOverruns(), overruns);
        EXPECT_EQ(bus.isoDrainsRunOut(), drainsRunOut);
        if (fault().atOnce) {
            EXPECT_TRUE(WaitUntil([&] { return atOnce() >= 2; }));
        }
        ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        sim_->onFrameSent(nullptr);
        sim_->setFrameRate(0);
        // Nothing but images and the calls at once reached the client.
        for (const Delivery& d : done_.items()) {
            if (d.memory) {
                EXPECT_EQ(d.status, 0);
            } else {
                EXPECT_EQ(d.status, fault().atOnce);
            }
        }
        return;
    }
    ASSERT_NO_FATAL_FAILURE(reportEnds());
    if (run == FaultRun::kScan) {
        pars_.mode = 7;
        faultSecondShot(fault().status, fault().user);
    } else {
        sim_->setFrameStatus(fault().status, fault().user);
    }
    pars_.runas = 0;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(WaitUntil([&] { return done_.reports(1) >= 1; }));
    EXPECT_EQ(done_.reports(1), 1u);
    EXPECT_EQ(done_.images(), 0u);
    if (fault().atOnce) {
        EXPECT_EQ(atOnce(), 1u);
    }
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    // The next one is whole.
    restore();
    if (run == FaultRun::kScan) paceScan();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(1));
}

// The scan of the table above on the test clock: the second shot's status
// is lost, so the later statuses report the shots one behind and the last
// shot's never comes. The scan ends with its error report once that status
// is overdue, 3 s after the shot, and not before.
TEST_F(UcxScan, AScanWhoseShotStatusIsLostEndsOnceTheStatusIsOverdue) {
    open();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(reportEnds());
    pars_.mode = 7;
    pars_.runas = 0;
    const size_t steps = steps_.load();
    faultSecondShot(0, 0);
    pfbase::ManualClock clock(1000);
    pfbase::ScopedClockWaits follow(clock);
    pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    // Three shots taken in, the fourth's bytes in at 1000 without a status.
    const auto taken = Clock::now() + std::chrono::seconds(20);
    while (steps_.load() - steps < 3 && Clock::now() < taken) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(steps_.load() - steps, 3u);
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(1000 + 3000, 20000));
    clock.advanceMillis(2999);
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(1000 + 3000, 20000));
    EXPECT_EQ(done_.reports(1), 0u);
    EXPECT_EQ(done_.images(), 0u);
    clock.advanceMillis(1);
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (done_.reports(1) == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(done_.reports(1), 1u);
    EXPECT_EQ(done_.images(), 0u);
    sim_->onFrameSent(nullptr);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
}

using FaultCase = std::tuple<StatusFault, FaultRun>;
std::string FaultCaseName(const testing::TestParamInfo<FaultCase>& info) {
    return std::string(std::get<0>(info.param).name) + kFaultRuns[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Statuses, FrameStatusFaults,
                         testing::Combine(testing::ValuesIn(kStatusFaults),
                                          testing::Values(FaultRun::kLive, FaultRun::kGrab, FaultRun::kScan)),
                         FaultCaseName);

} // namespace
