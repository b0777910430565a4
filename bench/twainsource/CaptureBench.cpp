// A capture of the VXC410's full size (1360 x 1024, three 14-bit planes):
// the conversion of the delivered samples into 24-bit bitmap rows through
// the gradation table, and the sharpening filter on 16-bit colour rows.
#include "HardwareCapture.h"
#include "Sharpen.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Two benchmarks feed pseudo-random full-size frames to ConvertCaptureImage and SharpenImage16.
// Each iteration first refills a work buffer from an untouched copy while the clock is paused, so
// every pass sees the same input and the copying is not measured. Both report their rate in
// pixels, not in samples.
constexpr int kWidth = 1360, kHeight = 1024;

// The fixed seed gives the same samples on every run, which keeps timings comparable. The
// remainder limits them to the bit depth: 14 bits give 0 to 16383, 16 bits the whole uint16_t
// range.
std::vector<uint16_t> Samples(size_t count, unsigned bits) {
    std::mt19937 random(3);
    std::vector<uint16_t> s(count);
    for (uint16_t& v : s) v = uint16_t(random() % (1u << bits));
    return s;
}

void BM_CaptureConversion16To24(benchmark::State& state) {
    CaptureLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.channels = 3;
    layout.captureBits = 14;
    layout.rect = pfui::RECT{0, 0, kWidth, kHeight};
    layout.samplesPerPixel = 3;
    layout.bitsPerSample = 8;
    // One entry for each 16-bit value, so no delivered sample can index past the end.
    std::vector<uint16_t> table(65536);
    std::vector<uint8_t> lut8bytes(65536);
    GradationSettings settings;
    settings.gamma = 0.8;
    FillGradationTables(settings, table.data(), lut8bytes.data());
    const std::vector<uint16_t> delivered = Samples(size_t(kWidth) * kHeight * 3, 14);
    std::vector<uint8_t> buffer(delivered.size() * 2);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), delivered.data(), buffer.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(ConvertCaptureImage(buffer.data(), buffer.size(), layout, table.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_CaptureConversion16To24)->Unit(benchmark::kMillisecond);

void BM_SharpenImage16(benchmark::State& state) {
    const int level = int(state.range(0));
    const std::vector<uint16_t> image = Samples(size_t(kWidth) * kHeight * 3, 16);
    std::vector<uint16_t> work(image.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The sizes are equal, so the assignment reuses the storage of work.
        work = image;
        state.ResumeTiming();
        // The row step of 4080 counts 16-bit samples, not the 8160 bytes they occupy.
        SharpenImage16(kWidth, kHeight, work.data(), kWidth * 3, nullptr, nullptr, level);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_SharpenImage16)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
