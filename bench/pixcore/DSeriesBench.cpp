// D032, the camera's default colour interpolation, and the reference D001
// beside 017 on the demo's 1360 x 1024 frame (its known scene through an
// RGGB filter), with the facade's default parameter block. Besides the
// time, the PSNR against the scene inside the border the facade treats apart.
#include "TestSzene.h"
#include "demosaic/BMFarbinterpolation017.h"
#include "demosaic/BMFarbinterpolationD032.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int kZeilen = 1024;
const int kSpalten = 1360;
const int kRand = 32;  // wider than either algorithm's border

struct DemoBild {
    DemoBild()
        : szene(kZeilen, kSpalten), bay(szene.red.size()), r(bay.size()), g(bay.size()),
          b(bay.size()) {
        mBay.Init(kZeilen, kSpalten, bay.data());
        mR.Init(kZeilen, kSpalten, r.data());
        mG.Init(kZeilen, kSpalten, g.data());
        mB.Init(kZeilen, kSpalten, b.data());
        szene.Mosaik(&mBay);
        region.Init(0, 0, kSpalten - 1, kZeilen - 1);
        region.redPhase = 0;
    }
    double Psnr() const {
        double summe = 0.0;
        long n = 0;
        for (int y = kRand; y < kZeilen - kRand; ++y)
            for (int x = kRand; x < kSpalten - kRand; ++x) {
                const size_t i = static_cast<size_t>(y) * kSpalten + x;
                const double dr = double(r[i]) - szene.red[i];
                const double dg = double(g[i]) - szene.green[i];
                const double db = double(b[i]) - szene.blue[i];
                summe += dr * dr + dg * dg + db * db;
                n += 3;
            }
        return 10.0 * std::log10(16383.0 * 16383.0 / (summe / n));
    }
    TestSzene szene;
    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
    CBereich_Offset region;
};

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
