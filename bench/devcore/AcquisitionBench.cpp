// A live acquisition of full VXC410 frames (1360 x 1024, 14 bits) through
// the simulated camera, BusLink and the camera object's frame worker with
// the step list [1, 7, 34] into DIB images: images per second, and the time
// from a frame's arrival (its status sent by the camera) to its image-ready
// report; and whether the camera or the host limits the rate.
#include "base/Delay.h"
#include "camera/Camera.h"
#include "camera/ModelTable.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "image/ImageRecord.h"
#include "transport/Transport.h"

#include "../support/CameraShare.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Runs the whole live path and measures it from outside, through two hooks: one stamps the time
// when the simulated camera has sent a frame, the other receives the camera object's reports. Both
// meet in one Live object, where frame numbers link a report to its stamp and a condition variable
// wakes the benchmark thread for each finished image. Transport, bus and camera are set up in that
// order. The camera object is gone before the transport is shut down and unloaded.
constexpr int kWidth = 1360;
constexpr int kHeight = 1024;

// Shared by the benchmark thread and the threads that run the two hooks. The mutex guards images,
// which the condition variable waits on; the stamps and latency sums are atomics and need no lock.
struct Live {
    devcore::CCamera* camera = nullptr;
    std::mutex m;
    std::condition_variable cv;
    uint64_t images = 0;
    // Frame 1025 reuses slot 1, so a stamp holds until the frame 1024 numbers later is sent. Zero
    // means no stamp yet.
    std::array<std::atomic<int64_t>, 1024> sent{};   // by frame number mod 1024, in ns
    std::atomic<int64_t> latencySum{0};
    std::atomic<int64_t> latencyCount{0};
    benchlive::CameraShare share;
};

int64_t Now() {
    // A steady clock has no fixed epoch, so only differences between two of these values mean
    // anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void OnReport(int32_t code, uintptr_t, uintptr_t user) {
    auto* live = reinterpret_cast<Live*>(user);
    if (code == 14) {
        // Image ready runs on the frame worker, which also parsed the header.
        const uint32_t n = uint32_t(live->camera->frameWorker().lastFrameInfo().frameNumber);
        const int64_t sent = live->sent[n % live->sent.size()].load();
        if (sent > 0) {
            live->latencySum += Now() - sent;
            ++live->latencyCount;
        }
    } else if (code == 64) {
        {
            // Counting under the mutex keeps the waiter from missing an image between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> g(live->m);
            ++live->images;
        }
        live->cv.notify_all();
    }
}

void BM_LiveFullFramesDib(benchmark::State& state) {
    pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    auto& bus = fw1394::SimBus::Instance();
    bus.clear();
    if (devcore::transport::Load(nullptr, nullptr, false) != 31) {
        state.SkipWithError("BusLink not bound");
        return;
    }
    auto sim = std::make_shared<fw1394::SimVxc410>();
    sim->setStream(1, 2, 4096);
    sim->streamCameraFrames(true);
    // 0: as fast as the host takes frames (what the host manages), else the
    // camera's own frame rate.
    sim->setFrameRate(double(state.range(0)));
    bus.attach(sim);
    const uint32_t lo = uint32_t(sim->uniqueId()), hi = uint32_t(sim->uniqueId() >> 32);
    devcore::transport::BusL_Init(nullptr, 0);
    if (devcore::transport::BusL_ConnectCamera(lo, hi, nullptr, 0) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    Live live;
    {
        // The inner block destroys the camera before BusL_Exit and Unload, while live, declared
        // outside it, outlives the camera that reports to it.
        devcore::CCamera camera;
        live.camera = &camera;
        camera.Attach(lo, hi);
        camera.features().Load(lo, hi);
        devcore::CameraConfiguration c{};
        devcore::ConfigureCamera(lo, hi, 0, &c);
        camera.SetSensorGeometry(devcore::SensorGeometryOf(c));
        sim->onFrameSent([&live](uint32_t n) {
            live.sent[n % live.sent.size()] = Now();
            live.share.FrameSent();
        });

        std::vector<std::vector<uint8_t>> dibs(3, std::vector<uint8_t>(devcore::GetDibSize(kWidth, kHeight)));
        std::vector<DvcImage> images(3);
        DvcImage* list[3];
        for (int i = 0; i < 3; ++i) {
            images[size_t(i)] = DvcImage{};
            images[size_t(i)].format = DVC_FORMAT_DIB;
            images[size_t(i)].data = dibs[size_t(i)].data();
            images[size_t(i)].width = kWidth;
            images[size_t(i)].height = kHeight;
            images[size_t(i)].bitDepth = 8;
            // images got its full size at construction and does not grow, so these pointers stay
            // valid through the acquisition.
            list[i] = &images[size_t(i)];
        }
        DvcAcquisParams acq{};
        acq.runKind = 1;
        acq.exposureTicks = 1000;
        for (int32_t& p : acq.modeParam) p = 1;
        DvcProcessParams process{};
        process.steps[0] = 1;
        process.steps[1] = 7;
        process.steps[2] = 34;
        process.regionWidth = kWidth;
        process.regionHeight = kHeight;
        process.outputBinning = 1;
        for (double& f : process.rawFactors) f = 1.0;
        for (double& f : process.furtherFactors) f = 1.0;
        if (camera.StartImageAcquisition(acq, process, list, 3, &OnReport, reinterpret_cast<uintptr_t>(&live)) != 0) {
            state.SkipWithError("start failed");
        } else {
            uint64_t first = 0;
            {
                std::unique_lock<std::mutex> g(live.m);
                // Waits for the first image before timing, so start-up costs stay out of the
                // figures.
                live.cv.wait_for(g, std::chrono::seconds(30), [&] { return live.images > 0; });
                first = live.images;
            }
            // Drops the latencies gathered during start-up; the mean then covers reports from here
            // on.
            live.latencySum = 0;
            live.latencyCount = 0;
            live.share.Start();
            const auto start = Clock::now();
            uint64_t target = first;
            for (auto _ : state) {
                // The target moves by one image per iteration, so images that come early are not
                // lost: with first = 3 and images already at 6, the iterations for 4, 5 and 6 pass
                // without waiting.
                ++target;
                std::unique_lock<std::mutex> g(live.m);
                if (!live.cv.wait_for(g, std::chrono::seconds(30), [&] { return live.images >= target; })) {
                    state.SkipWithError("no image");
                    break;
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // With first = 3 and target = 63 after 2 s, this gives 30 images per second.
            const double imagesPerSecond = seconds > 0 ? double(target - first) / seconds : 0;
            state.counters["images_per_s"] = imagesPerSecond;
            // Nanoseconds over 1e6 are milliseconds: a sum of 600,000,000 over 60 reports is 10
            // ms. Without a report the figure is 0, not a division by zero.
            state.counters["arrival_to_ready_ms"] =
                live.latencyCount ? double(live.latencySum) / double(live.latencyCount) / 1e6 : 0;
            live.share.Report(state, imagesPerSecond);
            camera.AbortAcquisition();
        }
        camera.CloseFrameTransfer();
        // The hook holds a reference to live, so it is removed before live goes out of scope.
        sim->onFrameSent(nullptr);
        camera.Detach();
    }
    devcore::transport::BusL_Exit();
    bus.clear();
    devcore::transport::Unload();
}
// Wall-clock time, because this thread mostly sleeps while others work, and its own processor time
// would say little.
BENCHMARK(BM_LiveFullFramesDib)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
