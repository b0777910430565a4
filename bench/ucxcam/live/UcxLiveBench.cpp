// A ucx live acquisition of full VXC410 frames (1360 x 1024, 14 bits, the
// type's default parameters: DIB output) through the camera API, DevCore,
// BusLink and the simulated camera: images per second, to set beside the
// control core's own figure (bench_devcore, BM_LiveFullFramesDib). The
// camera API hands the control core's DIB to the client without a copy, so
// the two should agree. Also whether the camera or the host limits the rate.
#include "base/Delay.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "registry/Registry.h"
#include "ucxcam/UcxEntryPoints.h"

#include "../../support/CameraShare.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string BinFolder() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? size_t(n) : 0);
    return s.substr(0, s.rfind('/'));
}

struct Images {
    static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<Images*>(user);
        if (status == 0 && image) {
            {
                std::lock_guard<std::mutex> g(self->m);
                ++self->count;
            }
            self->cv.notify_all();
        }
        return 0;
    }
    std::mutex m;
    std::condition_variable cv;
    uint64_t count = 0;
};

void BM_UcxLiveFullFrames(benchmark::State& state) {
    pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("ucx-bench-" + std::to_string(::getpid()));
    pfreg::ScopedRootFolder registry(root.string());
    auto& bus = fw1394::SimBus::Instance();
    bus.clear();
    auto sim = std::make_shared<fw1394::SimVxc410>();
    sim->setStream(1, 2, 4096);
    sim->streamCameraFrames(true);
    // 0: as fast as the host takes frames (what the host manages), else the
    // camera's own frame rate.
    sim->setFrameRate(double(state.range(0)));
    bus.attach(sim);
    const uint32_t lo = uint32_t(sim->uniqueId()), hi = uint32_t(sim->uniqueId() >> 32);
    void* library = ::dlopen((BinFolder() + "/UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ucx::UcxEntryPoints ucx;
    if (!library || !ucx.Bind(library)) {
        state.SkipWithError("UcxVCam.so not loaded");
        return;
    }
    int32_t found = 8;
    uint64_t ids[8] = {};
    if (ucx.Init(nullptr, 0) != UCX_OK || ucx.FindCameras(&found, ids) != UCX_OK || ucx.OpenCamera(lo, hi) != UCX_OK) {
        state.SkipWithError("camera not opened");
        ucx.Exit();
        return;
    }
    Images images;
    benchlive::CameraShare camera;
    sim->onFrameSent([&camera](uint32_t) { camera.FrameSent(); });
    UcxAcquisParams pars{};
    ucx.GetAcquisParams(lo, hi, &pars);
    pars.runas = 1;
    pars.complProc = &Images::Done;
    pars.completionUser = reinterpret_cast<uintptr_t>(&images);
    if (ucx.Grab(lo, hi, &pars, nullptr) != UCX_OK) {
        state.SkipWithError("live start failed");
    } else {
        uint64_t first = 0;
        {
            std::unique_lock<std::mutex> g(images.m);
            images.cv.wait_for(g, std::chrono::seconds(30), [&] { return images.count > 0; });
            first = images.count;
        }
        camera.Start();
        const auto start = Clock::now();
        uint64_t target = first;
        for (auto _ : state) {
            ++target;
            std::unique_lock<std::mutex> g(images.m);
            if (!images.cv.wait_for(g, std::chrono::seconds(30), [&] { return images.count >= target; })) {
                state.SkipWithError("no image");
                break;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double imagesPerSecond = seconds > 0 ? double(target - first) / seconds : 0;
        state.counters["images_per_s"] = imagesPerSecond;
        camera.Report(state, imagesPerSecond);
        ucx.AbortAcquisition(lo, hi);
    }
    ucx.CloseCamera(lo, hi);
    ucx.Exit();
    sim->onFrameSent(nullptr);
    bus.clear();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_UcxLiveFullFrames)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
BENCHMARK_MAIN();
