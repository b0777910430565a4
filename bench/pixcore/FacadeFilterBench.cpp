// The camera core's sharpening (SchaerfeFilter with id -1, the default
// 11013) and noise filter (RauschFilter 6017) in place through the facade on
// a 1360 x 1024 three-plane image, beside the same filters run directly:
// the difference is the facade's copies into its work planes. Rauschfilter6017
// (filter benchmark) is the noise filter's direct run; Schaerfung005 here
// the sharpening's. Also Destitch 16002 on a 1360 x 1024 raw frame with a
// gain step across every seam.
#include "DemoBild.h"
#include "KameraBloecke.h"
#include "core/DaempfungsLuts.h"
#include "filters/SchaerfeFilter.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using benchbild::kSpalten;
using benchbild::kZeilen;
const std::size_t kPixel = static_cast<std::size_t>(kZeilen) * kSpalten;

// The demo frame's planes as the demosaicing left them; each iteration
// filters fresh copies, because the runs work in place.
struct Ebenen {
    Ebenen() : quelle(3 * kPixel), arbeit(3 * kPixel), aus(3 * kPixel) {
        benchbild::DemoBild d;
        std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
        f->Farbinterpolation(2133, &d.region, &d.mBay, &d.mR, &d.mG, &d.mB);
        std::memcpy(quelle.data(), d.r.data(), kPixel * sizeof(uint16_t));
        std::memcpy(quelle.data() + kPixel, d.g.data(), kPixel * sizeof(uint16_t));
        std::memcpy(quelle.data() + 2 * kPixel, d.b.data(), kPixel * sizeof(uint16_t));
        for (int p = 0; p < 3; ++p) {
            m[p].Init(kZeilen, kSpalten, arbeit.data() + p * kPixel);
            ergebnis[p].Init(kZeilen, kSpalten, aus.data() + p * kPixel);
        }
    }
    void Erneuern() { std::memcpy(arbeit.data(), quelle.data(), quelle.size() * sizeof(uint16_t)); }
    std::vector<uint16_t> quelle, arbeit, aus;
    CI2Matrix m[3], ergebnis[3];
};

// The camera core's set-up of both filter blocks, the sharpening's with the
// block's own length and amount.
std::unique_ptr<PavetInterpolationsInterface> KameraFacade() {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    KameraBloecke(*f, 1, 1);
    return f;
}

template <class Lauf>
void Iterationen(benchmark::State& state, Ebenen& e, Lauf&& lauf) {
    for (auto _ : state) {
        state.PauseTiming();
        e.Erneuern();
        state.ResumeTiming();
        const int rc = lauf();
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel"] = benchmark::Counter(kPixel / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FacadeSchaerfe(benchmark::State& state) {
    Ebenen e;
    auto f = KameraFacade();
    Iterationen(state, e, [&] { return f->SchaerfeFilter(-1, &e.m[0], &e.m[1], &e.m[2]); });
}

void BM_FacadeRausch(benchmark::State& state) {
    Ebenen e;
    auto f = KameraFacade();
    Iterationen(state, e, [&] { return f->RauschFilter(6017, &e.m[0], &e.m[1], &e.m[2]); });
}

void BM_Schaerfung005(benchmark::State& state) {
    Ebenen e;
    SchaerfeFilter005 s;
    DaempfungsLut000 lut;
    WurzelLuts000 wurzeln;
    int ints[14] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6};
    int allgemein[2] = {0x3fff, 50};
    s.SetParameter(ints, nullptr);
    s.SetParameterPVIA(allgemein, nullptr);
    s.SetDaempfungsLut(&lut);
    s.SetWurzelLuts(&wurzeln);
    Iterationen(state, e, [&] {
        return s.Schaerfung(&e.m[0], &e.m[1], &e.m[2], &e.ergebnis[0], &e.ergebnis[1], &e.ergebnis[2]);
    });
}

// The demo scene's mosaic with tile gains between 0.97 and 1.05.
void BM_Destitch(benchmark::State& state) {
    benchbild::DemoBild d;
    const int c = (kSpalten + 48) / 3, mitte = (kZeilen / 2) & ~1;
    const double gain[6] = {1.00, 1.04, 0.97, 1.03, 0.98, 1.05};
    std::vector<uint16_t> quelle(d.bay);
    for (int y = 0; y < kZeilen; ++y)
        for (int x = 0; x < kSpalten; ++x) {
            const int t = (x < c - 24 ? 0 : x < 2 * c - 24 ? 1 : 2) + (y < mitte ? 0 : 3);
            uint16_t& v = quelle[static_cast<size_t>(y) * kSpalten + x];
            v = static_cast<uint16_t>(std::lround(v * gain[t]));
        }
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(quelle.begin(), quelle.end(), d.bay.begin());
        state.ResumeTiming();
        const int rc = f->Destitch(16002, &d.mBay);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel"] = benchmark::Counter(kPixel / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_FacadeSchaerfe)->Name("FacadeSchaerfeFilterStandard")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Schaerfung005)->Name("Schaerfung005")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacadeRausch)->Name("FacadeRauschFilter6017")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Destitch)->Name("FacadeDestitch16002")->Unit(benchmark::kMillisecond);

}  // namespace
