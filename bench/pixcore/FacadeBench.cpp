// Demosaicing through the facade (core plus the four mirrored border strips)
// beside one direct run of the same object, on the demo's 1360 x 1024 frame:
// the difference is what the strips cost.
#include "TestSzene.h"
#include "demosaic/BMFarbinterpolation017.h"
#include "demosaic/BMFarbinterpolationD032.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

const int kZeilen = 1024;
const int kSpalten = 1360;

struct Rahmenbild {
    Rahmenbild() : szene(kZeilen, kSpalten), bay(szene.red.size()), r(bay.size()), g(bay.size()), b(bay.size()) {
        mBay.Init(kZeilen, kSpalten, bay.data());
        mR.Init(kZeilen, kSpalten, r.data());
        mG.Init(kZeilen, kSpalten, g.data());
        mB.Init(kZeilen, kSpalten, b.data());
        szene.Mosaik(&mBay);
        region.Init(0, 0, kSpalten - 1, kZeilen - 1);
        region.redPhase = 0;
    }
    TestSzene szene;
    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
    CBereich_Offset region;
};

void Zaehler(benchmark::State& state) {
    state.counters["Mpixel"] =
        benchmark::Counter(kZeilen * kSpalten / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Facade(benchmark::State& state, int id) {
    Rahmenbild f;
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    for (auto _ : state) {
        const int rc = facade->Farbinterpolation(id, &f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    Zaehler(state);
}

template <class T>
void BM_Objekt(benchmark::State& state) {
    Rahmenbild f;
    T algo;
    // The facade's demosaicing block at its defaults.
    int p[9] = {0, 0, 2000, 100, 2, 1, 100, 1, 0};
    double d = 0.8;
    algo.SetParameter(p, &d);
    for (auto _ : state) {
        const int rc = algo.Interpolate(&f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    Zaehler(state);
}

BENCHMARK_CAPTURE(BM_Facade, 2018, 2018)->Name("Facade2018")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Objekt, BMFarbinterpolation017)->Name("Facade2018Objekt017")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Facade, 2133, 2133)->Name("Facade2133")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Objekt, BMFarbinterpolationD032)->Name("Facade2133ObjektD032")->Unit(benchmark::kMillisecond);

}  // namespace
