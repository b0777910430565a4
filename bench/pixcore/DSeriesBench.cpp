// D032, the camera's default colour interpolation, and the reference D001
// beside 017 on the demo's 1360 x 1024 frame (its known scene through an
// RGGB filter), with the facade's default parameter block. Besides the
// time, the PSNR against the scene inside the border the facade treats apart.
#include "DemoBild.h"
#include "demosaic/BMFarbinterpolation017.h"
#include "demosaic/BMFarbinterpolationD032.h"

#include <benchmark/benchmark.h>

namespace {

using benchbild::DemoBild;
using benchbild::kSpalten;
using benchbild::kZeilen;

template <class T>
void BM_Farbinterpolation(benchmark::State& state) {
    DemoBild f;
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
    state.counters["Mpixel"] =
        benchmark::Counter(kZeilen * kSpalten / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PSNR_dB"] = f.Psnr();
}

BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolation017)
    ->Name("Farbinterpolation017")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD032)
    ->Name("FarbinterpolationD032")
    ->Unit(benchmark::kMillisecond);
// The share-model reference of the series, for comparison with D032.
BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD001)
    ->Name("FarbinterpolationD001")
    ->Unit(benchmark::kMillisecond);

}  // namespace
