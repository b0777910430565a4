// Two operations that run on every frame of the camera's fast and binned
// read-out modes, on a 1360 x 1024 frame, in frames per second: the 10:4
// row interpolation of the high-frame modes and the binned reconstruction
// CI2 with factor 3; and the same frames through the processing facade as
// the camera core calls it: the B12 pattern with id 3015 (core and border
// strips) and BinningInterpolation with id 5004.
#include "demosaic/BMBinning.h"
#include "demosaic/HFFarbinterpolationC000.h"
#include "facade/PavetInterpolationsInterface1.h"
#include "pixcore/Matrizen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kZeilen = 1024;
constexpr int kSpalten = 1360;

struct Rahmen {
    explicit Rahmen(int outRows, int outCols)
        : raw(static_cast<size_t>(kZeilen) * kSpalten), r(static_cast<size_t>(outRows) * outCols), g(r.size()),
          b(r.size()) {
        uint32_t s = 7;
        for (uint16_t& v : raw) {
            s = s * 1103515245u + 12345u;
            v = static_cast<uint16_t>((s >> 10) % 16384);
        }
        mRaw.Init(kZeilen, kSpalten, raw.data());
        mR.Init(outRows, outCols, r.data());
        mG.Init(outRows, outCols, g.data());
        mB.Init(outRows, outCols, b.data());
    }
    std::vector<uint16_t> raw, r, g, b;
    CI2Matrix mRaw, mR, mG, mB;
};

void Bilder(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Interpolate_10_4__1_1(benchmark::State& state) {
    Rahmen f(kZeilen, kSpalten / 10 * 4);
    CBereich_Offset reg;
    reg.Init(0, 0, kSpalten - 1, kZeilen - 1);
    reg.redPhase = 0;
    for (auto _ : state) {
        HFFarbinterpolationC000 c;
        c.Interpolate_10_4__1_1(&reg, &f.mRaw, &f.mR, &f.mG, &f.mB);
        benchmark::ClobberMemory();
    }
    Bilder(state);
}

void BM_ReconstructionCI2(benchmark::State& state) {
    Rahmen f(kZeilen, kSpalten / 3);
    BMBinning b;
    b.SetFactor(3);
    for (auto _ : state) {
        b.ReconstructionCI2(&f.mRaw, &f.mB, &f.mG, &f.mR, 0);
        benchmark::ClobberMemory();
    }
    Bilder(state);
}

std::unique_ptr<PavetInterpolationsInterface> Facade() {
    return std::unique_ptr<PavetInterpolationsInterface>(CreatePavetInterpolationsInterface(0x3fff));
}

// A fast read-out frame of 1024 rows: two output rows per row, one output
// column per 3 input columns.
void BM_FacadeHFInterpolationB12(benchmark::State& state) {
    Rahmen f(2 * kZeilen, kSpalten / 3);
    auto facade = Facade();
    CBereich_Offset reg;
    reg.Init(0, 0, kSpalten / 12 * 12 - 1, kZeilen - 1);
    reg.redPhase = 0;
    for (auto _ : state) {
        if (facade->HFInterpolationB12(3015, &reg, &f.mRaw, &f.mR, &f.mG, &f.mB) != 0) state.SkipWithError("B12");
        benchmark::ClobberMemory();
    }
    Bilder(state);
}

// The binned frame (1024 rows read as they come) into planes of a third of
// its columns.
void BM_FacadeBinningInterpolation(benchmark::State& state) {
    Rahmen f(kZeilen, kSpalten / 3);
    auto facade = Facade();
    for (auto _ : state) {
        if (facade->BinningInterpolation(5004, 0, &f.mRaw, &f.mR, &f.mG, &f.mB) != 0) state.SkipWithError("5004");
        benchmark::ClobberMemory();
    }
    Bilder(state);
}

BENCHMARK(BM_FacadeHFInterpolationB12)->Name("FacadeHFInterpolationB12_3015")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacadeBinningInterpolation)->Name("FacadeBinningInterpolation_5004")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpolate_10_4__1_1)->Name("HFInterpolate_10_4__1_1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconstructionCI2)->Name("BinningReconstructionCI2")->Unit(benchmark::kMillisecond);

}  // namespace
