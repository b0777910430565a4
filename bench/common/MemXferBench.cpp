// A memory transfer of a whole VXC410 frame (1360 x 1024, 24 bits) through
// the engine, in the strips of the buffer the source prefers, beside a
// plain copy of the same rows top first into the same buffer.
#include "common/Dib.h"
#include "common/KbException.h"
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"

#include "twain/LoadedSourceManager.h"
#include "twain/QuietEngineSource.h"

#include "classlib/App.h"
#include "twain/Constants.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// Drives a TWAIN source through DispatchTriplet2 as an application would, and times how long one
// image takes to arrive strip by strip in a buffer the caller owns. Each iteration enables the
// source and hands it a new image off the clock, then asks for the strip size, pulls strips until
// the return code changes, and ends the transfer. The second benchmark copies the same kind of
// image row by row, for comparison.
CWinApp theApp("bench_common");

const CTracex& KbModuleLog() {
    static CTracex log("bench_common", false);
    return log;
}

namespace {

constexpr uint32_t kWidth = 1360, kHeight = 1024;

// A source whose current transfer mechanism is memory.
class BenchSource : public twainsupport::QuietEngineSource {
public:
    BenchSource() {
        CTWAINCap* mech = CTWAINCap::CreateEnumeration(ICAP_XFERMECH, TWTY_UINT16, 0, this, false, CAPACCESS_RESTRICT);
        mech->SetValue(TWSX_MEMORY, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, nullptr, true);
        caps.Add(mech);
    }
};

// Returns an image the caller owns, or null when the block cannot be allocated or attached. After
// a failed Attach the block is freed separately from the image; after a successful one it is left
// to the image.
CDIB* Frame() {
    pfbase::GlobalHandle block = AllocateDIB(pfui::SIZE{int32_t(kWidth), int32_t(kHeight)}, 24, 11811);
    if (!block) return nullptr;
    auto* image = new CDIB;
    uint8_t* bits = image->Attach(block, 3, 1);
    if (!bits) {
        delete image;
        pfbase::GlobalFree(block);
        return nullptr;
    }
    // The cast keeps the low byte: i = 37 gives 259, stored as 3. As 7 is odd, the pattern repeats
    // only after 256 bytes.
    for (std::size_t i = 0, n = image->GetImageSize(true); i < n; ++i) bits[i] = static_cast<uint8_t>(i * 7);
    return image;
}

void BM_EngineMemoryTransfer(benchmark::State& state) {
    twainsupport::LoadedSourceManager manager;
    BenchSource source;
    if (!manager.loaded() || !source.HasManager()) {
        state.SkipWithError("no source manager");
        return;
    }
    std::vector<uint8_t> buffer;
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source.Enable();
        source.SendXferReady(Frame());
        state.ResumeTiming();
        TW_SETUPMEMXFER setup{};
        source.DispatchTriplet2(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        // Allocates in the first iteration and then only if the preferred size changes, so later
        // iterations time the transfer alone.
        if (buffer.size() != setup.Preferred) buffer.assign(setup.Preferred, 0);
        TW_UINT16 rc = TWRC_SUCCESS;
        while (rc == TWRC_SUCCESS) {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, setup.Preferred, buffer.data()};
            rc = source.DispatchTriplet2(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            // Added before the loop tests rc, because the strip that returns TWRC_XFERDONE carries
            // data too.
            bytes += xfer.BytesWritten;
        }
        benchmark::DoNotOptimize(buffer.data());
        TW_PENDINGXFERS pending{};
        // Sent whatever rc says, so the transfer is closed before the next iteration enables the
        // source again.
        source.DispatchTriplet2(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (rc != TWRC_XFERDONE) {
            state.SkipWithError("the transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EngineMemoryTransfer)->Unit(benchmark::kMillisecond);

void BM_PlainRowCopy(benchmark::State& state) {
    CDIB* image = Frame();
    if (!image) {
        state.SkipWithError("no memory");
        return;
    }
    const uint32_t rowBytes = image->GetRowBytes();
    std::vector<uint8_t> buffer(image->GetImageSize(false) + rowBytes, 0);
    const uint8_t* bits = image->GetBits();
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; ++y)
            std::memcpy(buffer.data() + std::size_t(y) * rowBytes, bits + std::size_t(kHeight - 1 - y) * rowBytes,
                        rowBytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // The cast comes first so that the product is 64 bits wide: at 4080 bytes a row, 32 bits would
    // overflow from 1029 iterations on.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rowBytes * kHeight);
    delete image;
}
BENCHMARK(BM_PlainRowCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
