// The development pipeline on the demo's 1360 x 1024 frame: demosaicing
// 2133, noise filter 6020, sharpening 11013 and the tone step, against the
// same operations called on the facade and the image-algorithms interface
// directly: the difference is the pipeline's own share (loading checks,
// buffer choice, time tables). The tone tables are built by the first run
// and only looked up afterwards.
#include "DemoBild.h"
#include "Ebenen.h"
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/BildEntwicklungInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using benchbild::kSpalten;
using benchbild::kZeilen;
const std::size_t kPixel = static_cast<std::size_t>(kZeilen) * kSpalten;

struct Drei {
    Drei() : px(3 * kPixel) { m.Init(kZeilen, kSpalten, px.data(), px.data() + kPixel, px.data() + 2 * kPixel); }
    std::vector<uint16_t> px;
    C3I2Matrizen m;
};

void BM_EntwicklungPipeline(benchmark::State& state) {
    benchbild::DemoBild d;
    std::unique_ptr<BildEntwicklungInterface> p(CreateBildEntwicklungInterface(0));
    const int bayerRGB[5] = {1, 0, 0, 2133, 0};
    const int rgb[13] = {3, 6, 0, 6020, 0, 7, 0, 11013, 0, 14, 0, 0, 0};
    p->SetParameter(IDBE_BM_RGB_I2_PRM, bayerRGB, nullptr);
    p->SetParameter(IDBE_RGB_I2_PIPELINE_PRM, rgb, nullptr);
    int korrektur[4] = {0, 1, 0x3fff, 0};
    double weiss[4] = {1.0, 1.0, 1.0, 1.0};
    p->SetParameter(IDBE_BILD_KORREKTUR_PRM, korrektur, weiss);
    Drei aus;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->Entwickle(&d.mBay, &aus.m));
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}
BENCHMARK(BM_EntwicklungPipeline)->Unit(benchmark::kMillisecond);

void BM_EntwicklungDirekt(benchmark::State& state) {
    benchbild::DemoBild d;
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    std::unique_ptr<BildAlgorithmenInterface> a(CreateBildAlgorithmenInterface(0x3fff));
    std::vector<unsigned short> lut(0x4000);
    a->CreateSRGBLut(0x3fff, lut.data(), 0);
    Drei aus, arbeit;
    CI2Matrix o[3], w[3];
    uint16_t* op[3] = {aus.m.plane1, aus.m.plane2, aus.m.plane3};
    uint16_t* wp[3] = {arbeit.m.plane1, arbeit.m.plane2, arbeit.m.plane3};
    for (int i = 0; i < 3; ++i) {
        o[i].Init(kZeilen, kSpalten, op[i]);
        w[i].Init(kZeilen, kSpalten, wp[i]);
    }
    CBereich_Offset ganz;
    ganz.Init(0, 0, kSpalten - 1, kZeilen - 1);
    ganz.redPhase = 0;
    for (auto _ : state) {
        f->Farbinterpolation(2133, &d.region, &d.mBay, &o[0], &o[1], &o[2]);
        f->RauschFilter(6020, &ganz, &o[0], &o[1], &o[2], &w[0], &w[1], &w[2]);
        f->SchaerfeFilter(11013, &ganz, &w[0], &w[1], &w[2], &o[0], &o[1], &o[2]);
        a->LookUpTransformation2(0x3fff, lut.data(), &aus.m, 0);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}
BENCHMARK(BM_EntwicklungDirekt)->Unit(benchmark::kMillisecond);

}  // namespace
