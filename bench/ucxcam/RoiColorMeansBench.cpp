// Channel means over a whole VXC410 frame (1360 x 1024), as the white
// balance takes them from every preview frame while a rectangle is pending.
#include "RoiColorMeans.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times RoiColorMeans over a whole frame in two layouts: three separate 16-bit planes and one
// block of packed 3-byte pixels. Each benchmark describes its pixels in a UcxImage and leaves the
// loop and the rate to MeasureMeans. The image only points into the local vectors, so these must
// live until the measurement ends.
constexpr int32_t kWidth = 1360, kHeight = 1024;

// The fields not set here stay zero; the caller adds the pixel pointers and the orientation.
UcxImage FrameOf(int32_t channels, uint32_t bitmask) {
    UcxImage img{};
    img.dimX = kWidth;
    img.dimY = kHeight;
    img.channels = channels;
    img.bitmask = bitmask;
    return img;
}

void MeasureMeans(benchmark::State& state, const UcxImage& img) {
    double r, g, b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ucx::RoiColorMeans(0, 0, kWidth, kHeight, &img, &r, &g, &b));
        benchmark::DoNotOptimize(r);
    }
    // One call covers 1.39264 megapixels, so 100 calls in a second show as about 139 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_RoiColorMeansPlanes14Bit(benchmark::State& state) {
    std::vector<uint16_t> r(std::size_t(kWidth) * kHeight), g(r.size()), b(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The mask wraps the ramp at 14 bits, 16384 becoming 0; the factors 3 and 7 make the other
        // planes differ.
        r[i] = uint16_t(i & 0x3FFF);
        g[i] = uint16_t((i * 3) & 0x3FFF);
        b[i] = uint16_t((i * 7) & 0x3FFF);
    }
    UcxImage img = FrameOf(3, 0x3FFF);
    img.pRed = r.data();
    img.pGreen = g.data();
    img.pBlue = b.data();
    img.bytesperPixel = 2;
    img.orientation = 1;
    MeasureMeans(state, img);
}
BENCHMARK(BM_RoiColorMeansPlanes14Bit);

void BM_RoiColorMeansDib(benchmark::State& state) {
    const std::size_t stride = (3 * std::size_t(kWidth) + 3) & ~std::size_t(3);
    std::vector<uint8_t> rows(stride * kHeight);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13);
    UcxImage img = FrameOf(UCX_CHANNELS_DIB, 0xFF);
    // The packed colour rows go in through pBw, and the three plane pointers stay null.
    img.pBw = rows.data();
    img.orientation = 2;
    MeasureMeans(state, img);
}
BENCHMARK(BM_RoiColorMeansDib);

} // namespace

BENCHMARK_MAIN();
