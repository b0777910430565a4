// The live preview's per-frame kernels on a camera-sized 14-bit frame
// (1360 x 1024), in megapixels per second: DIB conversion of three planes,
// raw factors, and shading with both maps.
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/RawFactors.h"
#include "kernels/Shading.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times three per-frame kernels one by one on synthetic frames, with no camera or engine around
// them. Each benchmark builds its inputs, tables and output buffer before the timed loop, so an
// iteration is a single kernel call on the whole frame. Texture supplies the data and Rate turns
// the iteration time into megapixels per second.
const int kRows = 1024;
const int kColumns = 1360;
const int kBits = 14;
const std::size_t kPixels = std::size_t(kRows) * kColumns;

// Pseudo-random samples from 0 to modulo - 1, the same in every run for a given seed. With seed 1
// the first s is 1103527590; shifted right by 16 that is 16838, and modulo 16384 leaves 454. The
// modulo must not be 0.
std::vector<uint16_t> Texture(uint32_t seed, int modulo) {
    std::vector<uint16_t> v(kPixels);
    uint32_t s = seed;
    for (std::size_t i = 0; i < kPixels; ++i) {
        s = s * 1103515245u + 12345u;
        v[i] = static_cast<uint16_t>((s >> 16) % uint32_t(modulo));
    }
    return v;
}

void Rate(benchmark::State& state) {
    // The library multiplies this value by the iterations and divides by the time, so it is the
    // size of one frame: 1.39264 megapixels at 2 ms each show as about 696 per second.
    state.counters["Mpixel"] =
        benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DibThreePlanes(benchmark::State& state) {
    const std::vector<uint16_t> r = Texture(1, 1 << kBits), g = Texture(2, 1 << kBits), b = Texture(3, 1 << kBits);
    const void* planes[3] = {r.data(), g.data(), b.data()};
    devcore::CDibLuts luts;
    // Filled once, outside the loop, so the table build is not part of the rate.
    luts.Init(devcore::GetLutLength(kBits));
    std::vector<uint8_t> dib(devcore::GetDibSize(kColumns, kRows));
    for (auto _ : state) {
        const int rc = luts.ConvertPlanes(planes, kColumns, kRows, kBits, dib.data(), dib.size());
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    Rate(state);
}

void BM_RawFactors(benchmark::State& state) {
    const std::vector<uint16_t> src = Texture(4, 1 << kBits);
    std::vector<uint16_t> dst(kPixels);
    devcore::RawFactorSet set;
    // Two factors exceed 1.0, so bright samples go past the 14-bit range: 16383 x 2.1 is about
    // 34404.
    set.factors[0] = 1.6;
    set.factors[1] = 1.0;
    set.factors[2] = 1.0;
    set.factors[3] = 2.1;
    for (auto _ : state) {
        const int rc = devcore::ApplyRawFactorsBayer(nullptr, 0, set, src.data(), kColumns, kBits,
                                                     devcore::KernelRegion{0, 0, kColumns, kRows}, 1, 1, dst.data(),
                                                     kColumns, kRows);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    Rate(state);
}

void BM_ShadingBothMaps(benchmark::State& state) {
    const std::vector<uint16_t> src = Texture(5, 1 << kBits);
    std::vector<uint16_t> gain = Texture(6, 2048);
    // Moves the gains from 0..2047 to 3072..5119, centred near 4096.
    for (uint16_t& g : gain) g = uint16_t(g + 3072);   // factors around 1.0
    std::vector<int16_t> offset(kPixels);
    const std::vector<uint16_t> o = Texture(7, 200);
    // Offsets run from -100 to 99, so both signs occur.
    for (std::size_t i = 0; i < kPixels; ++i) offset[i] = int16_t(int(o[i]) - 100);
    std::vector<uint16_t> dst(kPixels);
    // Holds plain pointers, so gain and offset must outlive the loop.
    const devcore::ShadingMaps maps{gain.data(), offset.data(), kColumns, kRows};
    for (auto _ : state) {
        const int rc = devcore::ApplyShadingBayer(nullptr, 0, src.data(), 0, 0, kColumns, kBits,
                                                  devcore::KernelRegion{0, 0, kColumns, kRows}, 1, 1, maps,
                                                  dst.data(), kColumns, kRows);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    Rate(state);
}

BENCHMARK(BM_DibThreePlanes)->Name("DibThreePlanes14")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFactors)->Name("RawFactors14")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadingBothMaps)->Name("ShadingBothMaps14")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
