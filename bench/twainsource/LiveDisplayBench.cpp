// The live window's work on each live frame of the VXC410's full size
// (1360 x 1024) once GetLiveImage has made it: the five overlay frames,
// the exposure zones, the crosshair and the check colour written into the
// bitmap, then the bitmap painted into a window of the window layer at 1:1
// and scaled down by half. With GetLiveImage (LiveImageBench.cpp) this is
// the display's cost per frame, to be set beside the camera's frame rate.
#include "live/LiveMarkup.h"

#include "common/Dib.h"

#include "base/GlobalMemory.h"
#include "ui/Controls.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace pfui;

constexpr int32_t kWidth = 1360, kHeight = 1024;

void BM_LiveDisplayMarkAndPaint(benchmark::State& state) {
    const bool marks = state.range(0) != 0;
    const int32_t scale = int32_t(state.range(1));   // display = image / scale
    pfbase::GlobalHandle block = AllocateDIB(SIZE{kWidth, kHeight}, 24, 0);
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    uint8_t* bits = DIBBitsPointer(header);
    const size_t bytes = size_t(DIBBytesPerLine(kWidth, 24)) * kHeight;
    std::vector<uint8_t> scene(bytes);
    for (size_t i = 0; i < bytes; ++i) scene[i] = uint8_t(i * 31 + (i >> 11));
    HWND window = CreateWindowEx(0, WC_DIALOG, "Live", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 8, kHeight + 8,
                                 nullptr, 0);
    const RECT display{4, 4, 4 + kWidth / scale, 4 + kHeight / scale};
    const RECT frames[5] = {{500, 400, 800, 600}, {500, 400, 800, 600}, {100, 100, 300, 250},
                            {900, 700, 1000, 800}, {136, 102, 1224, 922}};
    const COLORREF colours[5] = {0x00FFFF, 0x00FFFF, 0xADADFF, 0xFF0000, 0x00C000};
    for (auto _ : state) {
        // Each frame comes new from the hardware object.
        std::memcpy(bits, scene.data(), bytes);
        if (marks) {
            benchmark::DoNotOptimize(livemarkup::MeanColour(header, RECT{900, 224, 1000, 324}));
            livemarkup::MarkZones(header, livemarkup::ExposureZoneThresholds(1.0));
            for (int i = 0; i < 5; ++i) livemarkup::DrawFrame(header, frames[i], colours[i], Width(display));
            livemarkup::DrawCrossBands(header, 0x40FFFF, 0, Width(display), Height(display));
        }
        HDC dc = GetDC(window);
        RenderDIB(dc, display, nullptr, header, RECT{0, 0, kWidth, kHeight}, nullptr, false);
        ReleaseDC(window, dc);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    DestroyWindow(window);
    pfbase::GlobalUnlock(block);
    pfbase::GlobalFree(block);
}
// {markings on, display scale}
BENCHMARK(BM_LiveDisplayMarkAndPaint)->Args({0, 1})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);

} // namespace
