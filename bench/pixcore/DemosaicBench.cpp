// Demosaicing of a camera-sized 14-bit mosaic (1360 x 1024), in megapixels
// per second.
#include "demosaic/BMFarbinterpolation041.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const int kRows = 1024;
const int kColumns = 1360;

struct Frame {
    Frame() : bay(kRows * kColumns), r(bay.size()), g(bay.size()), b(bay.size()) {
        // Texture in all directions, so the direction decisions go both ways.
        uint32_t s = 12345;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x) {
                s = s * 1103515245u + 12345u;
                bay[y * kColumns + x] =
                    static_cast<uint16_t>((((x * 13) ^ (y * 7)) & 0x1fff) + ((s >> 16) & 0x7ff) + 1);
            }
        mBay.Init(kRows, kColumns, bay.data());
        mR.Init(kRows, kColumns, r.data());
        mG.Init(kRows, kColumns, g.data());
        mB.Init(kRows, kColumns, b.data());
        region.Init(0, 0, kColumns - 1, kRows - 1);
    }
    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
    CBereich_Offset region;
};

template <class T>
void BM_Demosaic(benchmark::State& state) {
    Frame f;
    T algo;
    for (auto _ : state) {
        const int rc = algo.Interpolate(&f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel"] = benchmark::Counter(kRows * kColumns / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation017)->Name("Demosaic017")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation041)->Name("Demosaic041")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation042)->Name("Demosaic042")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation043)->Name("Demosaic043")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
