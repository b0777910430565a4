// The focus measure and the continuous exposure control on a whole VXC410
// preview frame (1360 x 1024, 14-bit samples): both run on the control
// core's thread for every preview frame. Milliseconds per frame.
#include "CamFeatures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kWidth = 1360, kHeight = 1024;

std::vector<uint16_t> Scene() {
    std::vector<uint16_t> v(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            v[size_t(y) * kWidth + size_t(x)] =
                uint16_t(8192 + 8000 * std::sin(0.01 * double(x) * double(y) / 64.0));
    return v;
}

DvcImage Frame(std::vector<uint16_t>& samples) {
    DvcImage image{};
    image.data = samples.data();
    image.format = DVC_FORMAT_SINGLE_PLANE;
    image.width = kWidth;
    image.height = kHeight;
    image.bitDepth = 14;
    image.exposureTicks = 1000;
    return image;
}

void BM_FocusMeasure(benchmark::State& state) {
    std::vector<uint16_t> samples = Scene();
    const DvcImage image = Frame(samples);
    const int32_t rect[4] = {0, 0, kWidth, kHeight};
    const int32_t all[3] = {1, 1, 1};
    ucx::FocusHistograms work;
    for (auto _ : state) benchmark::DoNotOptimize(ucx::FocusMeasure(image, rect, all, 0, false, work));
}
BENCHMARK(BM_FocusMeasure)->Unit(benchmark::kMillisecond);

void BM_ExposureControlBrightness(benchmark::State& state) {
    std::vector<uint16_t> samples = Scene();
    const DvcImage image = Frame(samples);
    const int32_t roi[4] = {0, 0, kWidth, kHeight};
    for (auto _ : state) benchmark::DoNotOptimize(ucx::PreviewBrightness(image, roi, 19, 0));
}
BENCHMARK(BM_ExposureControlBrightness)->Unit(benchmark::kMillisecond);

} // namespace
