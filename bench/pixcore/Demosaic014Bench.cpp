// Algorithm 014 and two of the colour-ratio members built on it (031, the
// iterated green at marked peaks, and 036, the tone model) on the demo's
// 1360 x 1024 frame in megapixels per second, beside 017 (in
// DemosaicBench.cpp). The PSNR leaves out each member's own border.
#include "DemoBild.h"
#include "Ebenen.h"
#include "demosaic/BMFarbinterpolation036.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using benchbild::DemoBild;

template <class T>
void BM_Demosaic014(benchmark::State& state) {
    DemoBild f;
    T algo;
    for (auto _ : state) {
        const int rc = algo.Interpolate(&f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, static_cast<std::size_t>(benchbild::kZeilen) * benchbild::kSpalten);
    state.counters["PSNR_dB"] = f.Psnr(std::max(benchbild::kRand, algo.GetMaxRand()));
}

BENCHMARK_TEMPLATE(BM_Demosaic014, BMFarbinterpolation014)->Name("Demosaic014")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic014, BMFarbinterpolation031)->Name("Demosaic031")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic014, BMFarbinterpolation036)->Name("Demosaic036")->Unit(benchmark::kMillisecond);

}  // namespace
