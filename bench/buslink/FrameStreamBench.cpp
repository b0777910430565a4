// Frames through the simulated bus into the caller's buffers: the VXC410 full
// frame (1360 x 1024 samples of 2 bytes) in 4096-byte isochronous packets.
// The copy baseline is the one copy a frame needs: packet data into the
// caller's buffer. The stream figure adds the camera's frame generator and
// the transport; compare the two to see what the transport costs.
#include "base/Delay.h"
#include "base/Sync.h"
#include "buslink/BusLink.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times two ways of filling frame buffers: a bare loop of packet-sized memcpy calls, and frames
// streamed from a simulated camera through the BusL calls. The stream run connects the camera,
// opens the frame transfer, hands over four buffers and starts; OnFrame then counts frames in a
// Counter while the timed loop waits for that count to change. The bus is one shared instance, so
// it is cleared before and after the run.
constexpr uint32_t kPacket = 4096;
constexpr uint32_t kFrameBytes = 1360 * 1024 * 2;
// 2,785,280 / 4096 = 680 with no remainder; with a packet size that does not divide the frame, the
// baseline loop would leave out the tail.
constexpr uint32_t kPackets = kFrameBytes / kPacket;

struct Counter {
    std::atomic<uint64_t> frames{0};
    pfbase::Event arrived{false, false};
};

void BUSL_CALL OnFrame(int32_t status, uintptr_t user, FrameBufferEntry*) {
    auto* c = reinterpret_cast<Counter*>(user);
    if (status == 5) {
        // The count goes up before the event is set, so a waiter woken by the event already finds
        // the new value.
        ++c->frames;
        c->arrived.set();
    }
}

void BM_FrameCopyBaseline(benchmark::State& state) {
    std::vector<uint8_t> src(kFrameBytes, 0x5A), dst(kFrameBytes);
    for (auto _ : state) {
        for (uint32_t p = 0; p < kPackets; ++p)
            std::memcpy(dst.data() + size_t(p) * kPacket, src.data() + size_t(p) * kPacket, kPacket);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_FrameCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_FullFrameStream(benchmark::State& state) {
    pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    auto& bus = fw1394::SimBus::Instance();
    bus.clear();
    auto cam = std::make_shared<fw1394::SimCamera>();
    cam->setStream(1, 2, kPacket);
    cam->setFrameTypes({fw1394::SimFrameType{1, 1, kPackets, false}});
    bus.attach(cam);
    // The calls take the 64-bit id as two words: 0x0000000100000002 gives lo = 2 and hi = 1.
    const uint32_t lo = uint32_t(cam->uniqueId()), hi = uint32_t(cam->uniqueId() >> 32);
    BusL_Init(nullptr, 0);
    if (BusL_ConnectCamera(lo, hi, nullptr, 0) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    FRAME_SEQUENCE* seq = BusL_Alloc_FRAME_SEQUENCE(1);
    seq->count = 1;
    seq->entries[0] = FrameSequenceEntry{1, 0, 0};
    BusL_OpenFrameTransfer(lo, hi, seq);
    BusL_Free(seq);

    const int count = 4;
    std::vector<std::vector<uint8_t>> memory(count, std::vector<uint8_t>(kFrameBytes));
    std::vector<FrameBufferEntry> entries;
    std::vector<FrameBufferEntry*> list;
    for (auto& m : memory) entries.push_back(FrameBufferEntry{m.data(), kFrameBytes});
    // Pointers are taken only once entries is complete, since a push_back that reallocates would
    // leave earlier ones dangling.
    for (auto& e : entries) list.push_back(&e);
    Counter counter;
    ACQPARA* acq = BusL_Alloc_ACQPARA(0);
    acq->count = count;
    acq->buffers = list.data();
    acq->frames = -1;
    acq->n = 0;
    acq->callback = &OnFrame;
    acq->user = reinterpret_cast<uintptr_t>(&counter);
    if (BusL_StartAcquisition(lo, hi, acq) != 0) {
        state.SkipWithError("start failed");
        return;
    }
    uint64_t seen = counter.frames.load();
    // The count decides, not the event: a wait that returns without a new frame just loops. If the
    // count goes from 10 to 12 during one wait, that is one iteration and seen becomes 12.
    for (auto _ : state) {
        while (counter.frames.load() == seen) counter.arrived.wait(1000);
        seen = counter.frames.load();
    }
    // Stops the stream while counter, the entries and the frame memory still exist, as the
    // callback and the transfer use them.
    BusL_AbortAcquisition(lo, hi);
    BusL_Free(acq);
    BusL_DisconnectCamera(lo, hi);
    BusL_Exit();
    bus.clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrameStream)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
