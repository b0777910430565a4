// Channel means over a whole VXC410 frame (1360 x 1024), as the white
// balance takes them from every preview frame while a rectangle is pending.
#include "RoiColorMeans.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kWidth = 1360, kHeight = 1024;

void BM_RoiColorMeansPlanes14Bit(benchmark::State& state) {
    std::vector<uint16_t> r(std::size_t(kWidth) * kHeight), g(r.size()), b(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = uint16_t(i & 0x3FFF);
        g[i] = uint16_t((i * 3) & 0x3FFF);
        b[i] = uint16_t((i * 7) & 0x3FFF);
    }
    UcxImage img{};
    img.dimX = kWidth;
    img.dimY = kHeight;
    img.pRed = r.data();
    img.pGreen = g.data();
    img.pBlue = b.data();
    img.channels = 3;
    img.bitmask = 0x3FFF;
    img.bytesperPixel = 2;
    img.orientation = 1;
    double mr, mg, mb;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ucx::RoiColorMeans(0, 0, kWidth, kHeight, &img, &mr, &mg, &mb));
        benchmark::DoNotOptimize(mr);
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoiColorMeansPlanes14Bit);

void BM_RoiColorMeansDib(benchmark::State& state) {
    const std::size_t stride = (3 * std::size_t(kWidth) + 3) & ~std::size_t(3);
    std::vector<uint8_t> rows(stride * kHeight);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13);
    UcxImage img{};
    img.dimX = kWidth;
    img.dimY = kHeight;
    img.pBw = rows.data();
    img.channels = UCX_CHANNELS_DIB;
    img.bitmask = 0xFF;
    img.orientation = 2;
    double mr, mg, mb;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ucx::RoiColorMeans(0, 0, kWidth, kHeight, &img, &mr, &mg, &mb));
        benchmark::DoNotOptimize(mr);
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoiColorMeansDib);

} // namespace
BENCHMARK_MAIN();
