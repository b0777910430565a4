// The sigma moire filter 8005 through the facade with the block the camera
// core's stage writes (box length 10, class threshold 50), and the mask
// moire filter through the anti-moire interface over the whole frame with a
// mask marking its middle half, both on the demo frame demosaiced to a
// 1360 x 1024 three-plane image.
#include "DemoBild.h"
#include "Ebenen.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using benchbild::kSpalten;
using benchbild::kZeilen;
const std::size_t kPixel = static_cast<std::size_t>(kZeilen) * kSpalten;

struct SigmaEbenen {
    SigmaEbenen() : aus(3 * kPixel), maske(kPixel, 0) {
        std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
        f->Farbinterpolation(2133, &d.region, &d.mBay, &d.mR, &d.mG, &d.mB);
        for (int p = 0; p < 3; ++p) ergebnis[p].Init(kZeilen, kSpalten, aus.data() + p * kPixel);
        for (int i = kZeilen / 4; i < 3 * kZeilen / 4; ++i)
            for (int j = kSpalten / 4; j < 3 * kSpalten / 4; ++j)
                maske[static_cast<std::size_t>(i) * kSpalten + j] = 255;
        mMaske.Init(kZeilen, kSpalten, maske.data());
    }
    benchbild::DemoBild d;
    std::vector<uint16_t> aus;
    std::vector<uint8_t> maske;
    CI2Matrix ergebnis[3];
    CI1Matrix mMaske;
};

void BM_SigmaMoire8005(benchmark::State& state) {
    SigmaEbenen e;
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    int block[2] = {10, 50};
    f->SetParameter(PVI_ID_SIGMAMOIRE, block, nullptr);
    for (auto _ : state) {
        const int rc =
            f->SigmaMoire(8005, &e.d.mR, &e.d.mG, &e.d.mB, &e.ergebnis[0], &e.ergebnis[1], &e.ergebnis[2]);
        if (rc != 0) state.SkipWithError("the filter refused the frame");
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}

void BM_MaskMoire10002(benchmark::State& state) {
    SigmaEbenen e;
    std::unique_ptr<PavetAntiMoireInterface> a(CreatePavetAntiMoireInterface(0x3fff));
    int block[2] = {10, 128};
    a->SetParameter(10001, block, nullptr);
    for (auto _ : state) {
        const int rc = a->MaskMoire(10002, &e.mMaske, &e.d.mR, &e.d.mG, &e.d.mB, &e.ergebnis[0], &e.ergebnis[1],
                                    &e.ergebnis[2]);
        if (rc != 0) state.SkipWithError("the filter refused the frame");
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}

BENCHMARK(BM_SigmaMoire8005)->Name("SigmaMoire8005")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskMoire10002)->Name("MaskMoire10002")->Unit(benchmark::kMillisecond);

}  // namespace
