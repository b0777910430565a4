// The colour moire filters through the facade on the demo frame demosaiced
// to a 1360 x 1024 three-plane image: the sieve filter 4007 (AntiSiebMoire)
// and the band-pass filter 7003 (BandpassAntiMoire), each from the three
// planes into three planes of the frame's size.
#include "DemoBild.h"
#include "Ebenen.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using benchbild::kSpalten;
using benchbild::kZeilen;
const std::size_t kPixel = static_cast<std::size_t>(kZeilen) * kSpalten;

// Holds the demosaiced input in d and the filter's output in ergebnis. The constructor
// interpolates the frame once, so that cost stays out of the timing as long as the struct is built
// before the loop.
struct MoireEbenen {
    MoireEbenen() : aus(3 * kPixel) {
        std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
        f->Farbinterpolation(2133, &d.region, &d.mBay, &d.mR, &d.mG, &d.mB);
        // Lays the three outputs one after another in aus: plane 1 starts at sample 1,392,640 and
        // plane 2 at 2,785,280.
        for (int p = 0; p < 3; ++p) ergebnis[p].Init(kZeilen, kSpalten, aus.data() + p * kPixel);
    }
    benchbild::DemoBild d;
    std::vector<uint16_t> aus;
    CI2Matrix ergebnis[3];
};

// Runs one filter call per iteration. The input planes are not refreshed between iterations, so
// comparable runs need a lauf that leaves them as it found them. A nonzero return code marks the
// run as an error.
template <class Lauf>
void Messe(benchmark::State& state, Lauf&& lauf) {
    MoireEbenen e;
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    for (auto _ : state) {
        const int rc = lauf(*f, e);
        if (rc != 0) state.SkipWithError("the filter refused the frame");
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // The rate counts image pixels, 1,392,640 per iteration, not the samples of the three planes.
    benchbild::Megapixel(state, kPixel);
}

void BM_SiebMoire4007(benchmark::State& state) {
    Messe(state, [](PavetInterpolationsInterface& f, MoireEbenen& e) {
        return f.AntiSiebMoire(4007, &e.d.region, &e.d.mR, &e.d.mG, &e.d.mB, &e.ergebnis[0], &e.ergebnis[1],
                               &e.ergebnis[2]);
    });
}

void BM_BandpassMoire7003(benchmark::State& state) {
    Messe(state, [](PavetInterpolationsInterface& f, MoireEbenen& e) {
        return f.BandpassAntiMoire(7003, &e.d.region, &e.d.mR, &e.d.mG, &e.d.mB, &e.ergebnis[0], &e.ergebnis[1],
                                   &e.ergebnis[2]);
    });
}

BENCHMARK(BM_SiebMoire4007)->Name("SiebMoire4007")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandpassMoire7003)->Name("BandpassMoire7003")->Unit(benchmark::kMillisecond);

}  // namespace
