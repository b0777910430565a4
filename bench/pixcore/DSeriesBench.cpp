// D032, the camera's default colour interpolation, and the reference D001
// on the demo's 1360 x 1024 frame (its known scene through an RGGB filter),
// with the facade's default parameter block. Besides the rate, the PSNR
// against the scene inside the border the facade treats apart. 017 and the
// plain copy of the mosaic into the planes on the same frame are in the
// demosaicing benchmark.
#include "DemoBild.h"
#include "Ebenen.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"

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
    benchbild::Megapixel(state, static_cast<std::size_t>(kZeilen) * kSpalten);
    state.counters["PSNR_dB"] = f.Psnr();
}

BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD032)
    ->Name("FarbinterpolationD032")
    ->Unit(benchmark::kMillisecond);
// The share-model reference of the series, for comparison with D032.
BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD001)
    ->Name("FarbinterpolationD001")
    ->Unit(benchmark::kMillisecond);

}  // namespace
