// Demosaicing through the facade, core plus the four mirrored border strips,
// on the demo's 1360 x 1024 frame. The same objects' single direct runs on
// that frame are Demosaic017 (demosaicing benchmark) and FarbinterpolationD032
// (D-series benchmark): the difference is what the strips cost.
#include "DemoBild.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_Facade(benchmark::State& state, int id) {
    benchbild::DemoBild f;
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    for (auto _ : state) {
        const int rc = facade->Farbinterpolation(id, &f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel"] = benchmark::Counter(benchbild::kZeilen * benchbild::kSpalten / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PSNR_dB"] = f.Psnr();
}

BENCHMARK_CAPTURE(BM_Facade, 2018, 2018)->Name("FacadeFarbinterpolation2018")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Facade, 2133, 2133)->Name("FacadeFarbinterpolation2133")->Unit(benchmark::kMillisecond);

}  // namespace
