// D032, the camera's default colour interpolation, beside 017 on the
// demo's 1360 x 1024 frame (14-bit, textured so that every direction
// decision goes both ways), in the facade's configuration: border strips
// not included, parameter block at its defaults.
#include "demosaic/BMFarbinterpolation017.h"
#include "demosaic/BMFarbinterpolationD032.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const int kZeilen = 1024;
const int kSpalten = 1360;

struct Szene {
    Szene() : bay(kZeilen * kSpalten), r(bay.size()), g(bay.size()), b(bay.size()) {
        uint32_t s = 2133;
        for (int y = 0; y < kZeilen; ++y)
            for (int x = 0; x < kSpalten; ++x) {
                s = s * 1664525u + 1013904223u;
                const int muster = ((x / 7) * 311 + (y / 5) * 173 + x * y / 64) & 0x1fff;
                bay[y * kSpalten + x] = static_cast<uint16_t>(1 + muster + ((s >> 20) & 0x3ff));
            }
        mBay.Init(kZeilen, kSpalten, bay.data());
        mR.Init(kZeilen, kSpalten, r.data());
        mG.Init(kZeilen, kSpalten, g.data());
        mB.Init(kZeilen, kSpalten, b.data());
        region.Init(0, 0, kSpalten - 1, kZeilen - 1);
    }
    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
    CBereich_Offset region;
};

template <class T>
void BM_Farbinterpolation(benchmark::State& state) {
    Szene f;
    T algo;
    // The facade's parameter block 2000 at its defaults.
    int p[9] = {0, 0, 2000, 100, 2, 1, 100, 1, 0};
    double d = 0.8;
    algo.SetParameter(p, &d);
    for (auto _ : state) {
        const int rc = algo.Interpolate(&f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel"] = benchmark::Counter(kZeilen * kSpalten / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolation017)
    ->Name("Farbinterpolation017")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD032)
    ->Name("FarbinterpolationD032")
    ->Unit(benchmark::kMillisecond);

}  // namespace
