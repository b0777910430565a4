#pragma once
// What limits a live benchmark on the simulated camera: the camera (the
// host turns every frame it sends into an image) or the host (frames the
// camera sent go by unprocessed, because the host was still busy). Also
// what the camera costs: its stream thread's own CPU time, read in its
// frame-sent hook, against the wall time and the program's CPU time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace benchlive {

inline int64_t CpuNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class CameraShare {
public:
    // On the stream thread, from the camera's frame-sent hook.
    void FrameSent() {
        cameraCpu_.store(CpuNs(CLOCK_THREAD_CPUTIME_ID));
        frames_.fetch_add(1);
    }
    // Where the measured run begins (after the first image).
    void Start() {
        frames0_ = frames_.load();
        cameraCpu0_ = cameraCpu_.load();
        processCpu0_ = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        wall0_ = CpuNs(CLOCK_MONOTONIC);
    }
    // camera_fps: frames the camera sent per second; camera_busy: the part
    // of the wall time its thread worked; camera_cpu_share: its part of the
    // program's CPU time (the camera against the road it feeds). The label
    // names what limits the rate of `imagesPerSecond`.
    void Report(benchmark::State& state, double imagesPerSecond) const {
        const double wall = double(CpuNs(CLOCK_MONOTONIC) - wall0_);
        const double process = double(CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processCpu0_);
        const double camera = double(cameraCpu_.load() - cameraCpu0_);
        const double frames = double(frames_.load() - frames0_);
        if (wall <= 0 || process <= 0) return;
        state.counters["camera_fps"] = frames * 1e9 / wall;
        state.counters["camera_busy"] = camera / wall;
        state.counters["camera_cpu_share"] = camera / process;
        const double sent = frames * 1e9 / wall;
        state.SetLabel(imagesPerSecond >= 0.95 * sent ? "limited by the camera" : "limited by the host");
    }

private:
    std::atomic<int64_t> cameraCpu_{0};
    std::atomic<uint64_t> frames_{0};
    uint64_t frames0_ = 0;
    int64_t cameraCpu0_ = 0, processCpu0_ = 0, wall0_ = 0;
};

} // namespace benchlive
