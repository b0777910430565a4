// GetLiveImage on one thread over a generated frame of the VXC410's full
// size (1360 x 1024): colour and grey through the 8-bit table with the
// flips, with the focus measure, and with live sharpening. The display
// takes one such image per camera frame, so the plain image must stay far
// below the frame interval.
#include "Hardware.h"
#include "LiveSupport.h"

#include "common/KbException.h"
#include "registry/Registry.h"

#include "classlib/App.h"
#include "twain/Constants.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>
#include <unistd.h>

// Times CHardware::GetLiveImage without a camera: a generated frame and an 8-bit table are written
// straight into the live state, and the capabilities select one of four variants. The settings and
// the frame must be in place before the live flag goes on. At the end the flag goes off and the
// frame pointer is cleared before the frame's storage is released.
CWinApp theApp("bench_twainsource");

const CTracex& KbModuleLog() {
    static CTracex log("bench_twainsource", false);
    return log;
}

namespace {

constexpr int kWidth = 1360, kHeight = 1024;

// The values are the benchmark's arguments and are spelled out in its ArgName, so a change of
// order here must be made there too.
enum Variant { kColour, kGrey, kFocus, kSharpen };

void BM_GetLiveImage(benchmark::State& state) {
    // The process id keeps runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("bench-live-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // The inner block destroys the hardware object and the registry root before the folder is
        // removed.
        pfreg::ScopedRootFolder root(folder.string());
        livetest::ForwardingSource source;
        auto hw = std::make_unique<CHardware>(&source);
        std::vector<CMode> modes = {livetest::Mode(1, kWidth, kHeight)};
        livetest::AddFormat(*hw, ICAP_LIVE_FORMAT_ID, modes, 0);
        const Variant variant = Variant(state.range(0));
        livetest::AddValue(*hw, nullptr, ICAP_PIXELTYPE, TWTY_UINT16, variant == kGrey ? TWPT_GRAY : TWPT_RGB);
        livetest::AddValue(*hw, nullptr, ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 1);
        livetest::AddValue(*hw, nullptr, CAP_FIND_FOCUS, TWTY_BOOL, variant == kFocus ? 1 : 0);
        livetest::AddValue(*hw, nullptr, CAP_ZOOM_FOCUS, TWTY_UINT16, variant == kFocus ? 1 : 0);
        livetest::AddValue(*hw, nullptr, ICAP_SHARPEN2, TWTY_UINT16, variant == kSharpen ? 3 : 0);
        livetest::AddValue(*hw, nullptr, ICAP_LIVE_SHARPENING, TWTY_BOOL, variant == kSharpen ? 1 : 0);
        // Rows are padded to a multiple of 4 bytes: 1360 pixels give 4080, which needs no padding,
        // while 1361 would give 4083 and become 4084.
        const int rowBytes = (kWidth * 3 + 3) & ~3;
        std::vector<uint8_t> frame(size_t(rowBytes) * kHeight);
        // The shifted term moves the pattern on by one every 2048 bytes; without it the bytes
        // would repeat every 256.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 31 + (i >> 11));
        // An inverting table, 0 to 255 and 255 to 0, so the output differs from the input.
        for (size_t i = 0; i < 256; ++i) hw->Live().LiveState().m_lut8[i] = uint8_t(255 - i);
        {
            // Pointer, dimensions and size change together under the image lock, which is released
            // before the timed loop.
            pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
            hw->Live().LiveState().m_pLiveData = frame.data();
            hw->Live().LiveState().m_nLiveWidth = kWidth;
            hw->Live().LiveState().m_nLiveHeight = kHeight;
            hw->Live().LiveState().m_nLiveRowBytes = rowBytes;
            hw->Live().LiveState().m_nLiveSize = uint32_t(frame.size());
        }
        // The zoom window of the focus variant is the whole sensor.
        hw->Live().LiveState().m_liveParams.rcsensorBounds[2] = kWidth;
        hw->Live().LiveState().m_liveParams.rcsensorBounds[3] = kHeight;
        hw->Live().LiveState().m_bLive = true;
        for (auto _ : state) {
            pfbase::GlobalHandle bitmap = hw->GetLiveImage(nullptr);
            benchmark::DoNotOptimize(bitmap);
            // The caller owns each returned bitmap. Freeing it here keeps memory from growing with
            // the iterations, and its cost is part of the measured time.
            pfbase::GlobalFree(bitmap);
        }
        // Three bytes per pixel are counted for grey as well, so the rates of the variants compare
        // directly.
        state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
        hw->Live().LiveState().m_bLive = false;
        // Declared last in the block, the guard unlocks before hw, through which the lock is
        // reached, is destroyed.
        pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
        hw->Live().LiveState().m_pLiveData = nullptr;
    }
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_GetLiveImage)
    ->ArgName("colour0_grey1_focus2_sharpen3")
    ->Arg(kColour)
    ->Arg(kGrey)
    ->Arg(kFocus)
    ->Arg(kSharpen)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
