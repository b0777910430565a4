// One VXC410 capture over the simulated camera, as the TWAIN test
// application takes it through TWAINDSM.so and VemorVXC410.ds without user
// interface: the time from MSG_ENABLEDS to MSG_XFERREADY, and the native and
// the memory transfer of the image. Beside them the camera API's own grab
// of the same camera, which the capture wraps. Each iteration of the TWAIN
// benchmarks is one whole session (open, acquire, close); only the named
// span is timed.
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "twain/Constants.h"
#include "ucxcam/UcxEntryPoints.h"

#include "base/Path.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

std::string ProgramFolder() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return pfbase::DirName(std::string(path, n > 0 ? static_cast<size_t>(n) : 0));
}

twainapp::Simulation& Simulated() {
    static twainapp::Simulation simulation;
    return simulation;
}

enum class Span { EnableToReady, Transfer };

void TwainSession(benchmark::State& state, twainapp::Mechanism mechanism, Span span) {
    if (!Simulated().ok()) {
        state.SkipWithError(Simulated().error().c_str());
        return;
    }
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.mechanism = mechanism;
    options.pixelType = TWPT_RGB;
    options.bitDepth = 8;
    options.outputFile = Simulated().folder() + "/bench.bmp";
    for (auto _ : state) {
        const twainapp::Outcome outcome = twainapp::Acquire(options, [](const std::string&) {});
        if (outcome.images != 1 || outcome.transferMs.empty()) {
            state.SkipWithError("the data source delivered no image");
            return;
        }
        const double ms = span == Span::EnableToReady ? outcome.enableToReadyMs : outcome.transferMs[0];
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_TwainEnableToXferReady(benchmark::State& state) {
    TwainSession(state, twainapp::Mechanism::Native, Span::EnableToReady);
}
void BM_TwainNativeTransfer(benchmark::State& state) {
    TwainSession(state, twainapp::Mechanism::Native, Span::Transfer);
}
void BM_TwainMemoryTransfer(benchmark::State& state) {
    TwainSession(state, twainapp::Mechanism::Memory, Span::Transfer);
}

// The camera API's grab, in and out of the library before the data source
// binds it for itself.
class Completion {
public:
    static int32_t UCX_CALL Done(int32_t, UcxImage*, uintptr_t user) {
        auto* self = reinterpret_cast<Completion*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        ++self->count_;
        self->cv_.notify_all();
        return 0;
    }
    bool Wait(int count) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(20), [&] { return count_ >= count; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

void BM_CameraApiGrab(benchmark::State& state) {
    if (!Simulated().ok()) {
        state.SkipWithError(Simulated().error().c_str());
        return;
    }
    void* library = ::dlopen((ProgramFolder() + "/UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ucx::UcxEntryPoints api;
    if (!library || !api.Bind(library)) {
        state.SkipWithError("cannot load the camera API");
        if (library) ::dlclose(library);
        return;
    }
    int32_t count = 16;
    uint64_t ids[16] = {};
    UcxAcquisParams params{};
    Completion completion;
    const bool ready = api.Init(nullptr, 0) == UCX_OK && api.FindCameras(&count, ids) == UCX_OK && count > 0;
    const uint32_t lo = static_cast<uint32_t>(ids[0]), hi = static_cast<uint32_t>(ids[0] >> 32);
    if (!ready || api.OpenCamera(lo, hi) != UCX_OK || api.GetAcquisParams(lo, hi, &params) != UCX_OK) {
        state.SkipWithError("the simulated camera cannot be opened");
    } else {
        params.complProc = &Completion::Done;
        params.completionUser = reinterpret_cast<uintptr_t>(&completion);
        int grabs = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            if (api.Grab(lo, hi, &params, nullptr) != UCX_OK || !completion.Wait(++grabs)) {
                state.SkipWithError("the grab failed");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        api.CloseCamera(lo, hi);
    }
    api.Exit();
    ::dlclose(library);
}

} // namespace

BENCHMARK(BM_CameraApiGrab)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwainEnableToXferReady)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwainNativeTransfer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwainMemoryTransfer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
