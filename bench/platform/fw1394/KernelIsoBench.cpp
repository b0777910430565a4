// A second of live at the VXC410's full-frame rate through the kernel
// backend, on the model of the kernel's character devices: the full frame
// (1360 x 1024 samples of 2 bytes and its 608-byte header) in S400's
// 4096-byte packets, one a bus cycle (the camera fills the bus: 8000 packets,
// 11.7 frames a second), into four frame slices the way the transport
// queues them. Figures per second of live: the reader's wake-ups (poll()
// coming back), the kernel's events, the QUEUE_ISO calls, and the CPU the
// host side spends (every thread but the one that plays the camera and the
// kernel's wire).
#include "fw1394/KernelBus.h"
#include "fw1394/KernelModel.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "fw1394/Vhpd.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace fw1394;

constexpr uint32_t kPacket = 4096;
constexpr uint32_t kFrameBytes = 608 + 1360 * 1024 * 2;
constexpr uint32_t kFramePackets = (kFrameBytes + kPacket - 1) / kPacket;
// The camera fills its last packet: a slice of whole packets.
constexpr uint32_t kSliceBytes = kFramePackets * kPacket;
constexpr double kPacketsPerSecond = 8000;
constexpr double kFramesPerSecond = kPacketsPerSecond / kFramePackets;
constexpr uint32_t kChannel = 3, kSlices = 4;

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_KernelLiveSecond(benchmark::State& state) {
    SimBus::Instance().clear();
    auto model = std::make_shared<kerneltest::KernelModel>();
    SimBus::Instance().routeNodes(model);
    InstallBackend(MakeKernelBackend(model));
    auto cam = std::make_shared<SimCamera>(SimCamera::kVxc410Id);
    model->attach(cam);
    {
        Device dev;
        if (dev.OpenByClass(kCameraInterfaceClass, 0) != status::kSuccess) {
            state.SkipWithError("no camera on the model");
            return;
        }
        IsochAllocRes res{0, kChannel, 4, kPacket, kSlices, kSliceBytes, 0};
        if (dev.IoControl(ioctl::kIsoAllocRes, &res, sizeof res, nullptr, 0) != status::kSuccess) {
            state.SkipWithError("no isochronous resources");
            return;
        }
        std::vector<std::vector<uint8_t>> slices(kSlices, std::vector<uint8_t>(kSliceBytes));
        std::vector<Overlapped> ov(kSlices);
        const uint32_t in[5] = {};
        for (uint32_t i = 0; i < kSlices; ++i)
            dev.Submit(ov[i], ioctl::kIsoSubmitRead, in, sizeof in, slices[i].data(), kSliceBytes);
        dev.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0);
        const std::vector<uint8_t> frame(kSliceBytes, 0x5A);

        const uint64_t wakeups0 = model->pollWakeups(), events0 = model->isoEvents(),
                       queues0 = model->queueIsoCalls();
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), own0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        uint64_t frames = 0, broken = 0;
        uint32_t next = 0;
        for (auto _ : state) {
            model->isoSendPackets(kChannel, frame.data(), kPacket, kFramePackets, true, 0xFFFFFFFF, nullptr, true);
            uint32_t got = 0;
            if (dev.Wait(ov[next], 10000, &got) != status::kSuccess || got != kSliceBytes) ++broken;
            dev.Submit(ov[next], ioctl::kIsoSubmitRead, in, sizeof in, slices[next].data(), kSliceBytes);
            next = (next + 1) % kSlices;
            ++frames;
        }
        const double host = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own0);
        const double seconds = double(frames) / kFramesPerSecond;
        state.counters["wakeups/s"] = double(model->pollWakeups() - wakeups0) / seconds;
        state.counters["events/s"] = double(model->isoEvents() - events0) / seconds;
        state.counters["queue_iso/s"] = double(model->queueIsoCalls() - queues0) / seconds;
        state.counters["host_cpu_ms/s"] = host * 1000 / seconds;
        state.counters["broken"] = double(broken);
        dev.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0);
        dev.Close();
    }
    model->detach(cam, false);
    SimBus::Instance().routeNodes(nullptr);
    InstallBackend(SimBus::Instance().shared_from_this());
}
BENCHMARK(BM_KernelLiveSecond)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

BENCHMARK_MAIN();
