// High-frame demosaicing on the demo's 1360 x 1024 frame (its known scene
// through an RGGB filter), as the camera asks for it: A003 at period 12
// (id 3014), B008 at period 8 (id 3015) and D002 at period 10, each into
// planes of its own output size. Rate in frames per second.
#include "DemoBild.h"
#include "highframe/HFFarbinterpolation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using benchbild::DemoBild;
using benchbild::kSpalten;
using benchbild::kZeilen;

template <class T>
void BM_HF(benchmark::State& state, int period, int zeilenFaktor, int zaehler, int nenner) {
    DemoBild f;
    T algo(period);
    const int rows = kZeilen * zeilenFaktor, cols = kSpalten * zaehler / nenner;
    std::vector<uint16_t> r(static_cast<size_t>(rows) * cols), g(r.size()), b(r.size());
    CI2Matrix mR, mG, mB;
    mR.Init(rows, cols, r.data());
    mG.Init(rows, cols, g.data());
    mB.Init(rows, cols, b.data());
    for (auto _ : state) {
        const int rc = algo.Interpolate(&f.region, &f.mBay, &mR, &mG, &mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_A003_P12(benchmark::State& s) { BM_HF<HFFarbinterpolationA003>(s, 12, 1, 1, 6); }
void BM_B008_P8(benchmark::State& s) { BM_HF<HFFarbinterpolationB008>(s, 8, 2, 1, 2); }
void BM_D002_P10(benchmark::State& s) { BM_HF<HFFarbinterpolationD002>(s, 10, 2, 4, 10); }
BENCHMARK(BM_A003_P12)->Name("HFFarbinterpolationA003_P12")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_B008_P8)->Name("HFFarbinterpolationB008_P8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D002_P10)->Name("HFFarbinterpolationD002_P10")->Unit(benchmark::kMillisecond);

}  // namespace
