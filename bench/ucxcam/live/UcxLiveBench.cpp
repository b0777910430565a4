// A ucx live acquisition of full VXC410 frames (1360 x 1024, 14 bits, the
// type's default parameters: DIB output) through the camera API, DevCore,
// BusLink and the simulated camera: images per second, to set beside the
// control core's own figure (bench_devcore, BM_LiveFullFramesDib). The
// camera API hands the control core's DIB to the client without a copy, so
// the two should agree. Also whether the camera or the host limits the rate,
// and the resident memory of a long live run.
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
#include <fstream>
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
    // Waits (30 s at most) until `n` images came.
    bool WaitFor(uint64_t n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(30), [&] { return count >= n; });
    }
    uint64_t Count() {
        std::lock_guard<std::mutex> g(m);
        return count;
    }
    std::mutex m;
    std::condition_variable cv;
    uint64_t count = 0;
};

// The camera API opened over the simulated camera at `framesPerSecond`
// (0: as fast as the host takes frames, else the camera's own frame rate),
// then a live run into `images`; everything undone at the end.
class LiveSession {
public:
    LiveSession(double framesPerSecond, Images& images)
        : root_(std::filesystem::temp_directory_path() / ("ucx-bench-" + std::to_string(::getpid()))),
          registry_(root_.string()),
          bus_(fw1394::SimBus::Instance()) {
        bus_.clear();
        sim_ = std::make_shared<fw1394::SimVxc410>();
        sim_->setStream(1, 2, 4096);
        sim_->streamCameraFrames(true);
        sim_->setFrameRate(framesPerSecond);
        bus_.attach(sim_);
        lo_ = uint32_t(sim_->uniqueId());
        hi_ = uint32_t(sim_->uniqueId() >> 32);
        library_ = ::dlopen((BinFolder() + "/UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_ || !ucx_.Bind(library_)) {
            error_ = "UcxVCam.so not loaded";
            return;
        }
        int32_t found = 8;
        uint64_t ids[8] = {};
        if (ucx_.Init(nullptr, 0) != UCX_OK || ucx_.FindCameras(&found, ids) != UCX_OK ||
            ucx_.OpenCamera(lo_, hi_) != UCX_OK) {
            error_ = "camera not opened";
            return;
        }
        opened_ = true;
        UcxAcquisParams pars{};
        ucx_.GetAcquisParams(lo_, hi_, &pars);
        pars.runas = 1;
        pars.complProc = &Images::Done;
        pars.completionUser = reinterpret_cast<uintptr_t>(&images);
        if (ucx_.Grab(lo_, hi_, &pars, nullptr) != UCX_OK) error_ = "live start failed";
    }
    ~LiveSession() {
        if (opened_) {
            ucx_.AbortAcquisition(lo_, hi_);
            ucx_.CloseCamera(lo_, hi_);
        }
        if (ucx_.Exit) ucx_.Exit();
        sim_->onFrameSent(nullptr);
        bus_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const char* error() const { return error_; }
    fw1394::SimVxc410& camera() { return *sim_; }

private:
    std::filesystem::path root_;
    pfreg::ScopedRootFolder registry_;
    fw1394::SimBus& bus_;
    std::shared_ptr<fw1394::SimVxc410> sim_;
    uint32_t lo_ = 0, hi_ = 0;
    void* library_ = nullptr;
    ucx::UcxEntryPoints ucx_;
    bool opened_ = false;
    const char* error_ = nullptr;
};

void BM_UcxLiveFullFrames(benchmark::State& state) {
    pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    Images images;
    LiveSession live(double(state.range(0)), images);
    if (live.error()) {
        state.SkipWithError(live.error());
        return;
    }
    benchlive::CameraShare camera;
    live.camera().onFrameSent([&camera](uint32_t) { camera.FrameSent(); });
    uint64_t first = 0;
    if (!images.WaitFor(1)) {
        state.SkipWithError("no image");
        return;
    }
    first = images.Count();
    camera.Start();
    const auto start = Clock::now();
    uint64_t target = first;
    for (auto _ : state) {
        if (!images.WaitFor(++target)) {
            state.SkipWithError("no image");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double imagesPerSecond = seconds > 0 ? double(target - first) / seconds : 0;
    state.counters["images_per_s"] = imagesPerSecond;
    camera.Report(state, imagesPerSecond);
    live.camera().onFrameSent(nullptr);
}
BENCHMARK(BM_UcxLiveFullFrames)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The process's resident memory over a long live run of full frames as
// fast as the host takes them: after the 200th image (the run's buffers
// and tables made), and after state.range(0) images. A live run's memory
// stays where its first frames left it.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void BM_UcxLiveResidentMemory(benchmark::State& state) {
    pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    const uint64_t frames = uint64_t(state.range(0));
    for (auto _ : state) {
        Images images;
        LiveSession live(0, images);
        if (live.error()) {
            state.SkipWithError(live.error());
            return;
        }
        constexpr uint64_t kSettled = 200;
        if (!images.WaitFor(kSettled)) {
            state.SkipWithError("no image");
            return;
        }
        const long settled = ResidentKiB();
        // 30 s a wait: each waits for the next hundred images at most.
        for (uint64_t n = kSettled + 100; n <= frames; n += 100) {
            if (!images.WaitFor(n)) {
                state.SkipWithError("no image");
                return;
            }
        }
        const long end = ResidentKiB();
        state.counters["rss_mb_at_200"] = double(settled) / 1024.0;
        state.counters["rss_mb_at_end"] = double(end) / 1024.0;
        state.counters["growth_b_per_frame"] = double(end - settled) * 1024.0 / double(frames - kSettled);
    }
}
BENCHMARK(BM_UcxLiveResidentMemory)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
