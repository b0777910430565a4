// What the live display costs the window layer per image: a camera-sized
// bitmap painted into a window, stretched and unstretched, in 24 and 8 bits.
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Window.h"

#include "base/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace pfui;

// A packed bitmap of the camera's full frame with a test pattern.
std::vector<uint8_t> MakeDib(int32_t w, int32_t h, uint16_t bits) {
    // Rows are padded to a multiple of 4 bytes: 1360 pixels at 24 bits are 32640 bits, or 4080
    // bytes. A width of 1361 at 8 bits would give 1364.
    const size_t row = ((size_t(w) * bits + 31) / 32) * 4;
    const size_t table = bits == 8 ? 256 * 4 : 0;
    std::vector<uint8_t> dib(sizeof(pfbase::BITMAPINFOHEADER) + table + row * size_t(h));
    pfbase::BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = bits;
    hdr.biClrUsed = bits == 8 ? 256 : 0;
    std::memcpy(dib.data(), &hdr, sizeof hdr);
    // A grey ramp, entry i being (i, i, i); at 24 bits table is 0 and the loop does nothing.
    for (size_t i = 0; i < table / 4; ++i) {
        pfbase::RGBQUAD q{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        std::memcpy(&dib[sizeof hdr + 4 * i], &q, 4);
    }
    uint8_t* p = dib.data() + sizeof hdr + table;
    // Fills the padding bytes as well. The value wraps at 256, so i = 9 gives 279 - 256 = 23.
    for (size_t i = 0; i < row * size_t(h); ++i) p[i] = uint8_t(i * 31);
    return dib;
}

void Paint(benchmark::State& state, uint16_t bits, bool stretch) {
    const int32_t w = 1360, h = 1024;
    std::vector<uint8_t> dib = MakeDib(w, h, bits);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    // Has to match the layout MakeDib writes: the pixels follow the header directly at 24 bits,
    // and after a further 1024 bytes of colour table at 8 bits.
    const uint8_t* pixels = dib.data() + sizeof(pfbase::BITMAPINFOHEADER) + (bits == 8 ? 256 * 4 : 0);
    HWND frame = CreateWindowEx(0, WC_DIALOG, "Live Image", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 800, nullptr, 0);
    HDC dc = GetDC(frame);
    // Drops surplus rows and columns instead of blending them; it matters only for the stretched
    // case.
    SetStretchBltMode(dc, COLORONCOLOR);
    for (auto _ : state) {
        // Stretching halves the image to 680 x 512. The unstretched copy takes 960 x 760 pixels; a
        // positive biHeight means rows are stored from the bottom up, so source row 1024 - 760 =
        // 264 selects the upper 760 lines.
        int lines = stretch ? StretchDIBits(dc, 10, 10, 680, 512, 0, 0, w, h, pixels, info, DIB_RGB_COLORS, SRCCOPY)
                            : SetDIBitsToDevice(dc, 10, 10, 960, 760, 0, h - 760, 0, uint32_t(h), pixels, info,
                                                DIB_RGB_COLORS);
        benchmark::DoNotOptimize(lines);
    }
    ReleaseDC(frame, dc);
    DestroyWindow(frame);
}

void BM_StretchDib24(benchmark::State& state) { Paint(state, 24, true); }
void BM_StretchDib8(benchmark::State& state) { Paint(state, 8, true); }
void BM_CopyDib24(benchmark::State& state) { Paint(state, 24, false); }

BENCHMARK(BM_StretchDib24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchDib8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDib24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
