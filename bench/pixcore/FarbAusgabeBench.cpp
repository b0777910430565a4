// The last steps of every developed frame on the demo's 1360 x 1024 scene:
// the fixed-point 3 x 3 colour transform and its two-matrix forms, and the
// 8-bit output (the three planes shifted from 14 to 8 bits, then converted
// to 8-bit planes), in megapixels per second, beside a plain copy of the
// three planes. The operations work in place, so every iteration starts
// from fresh copies of the scene (outside the timing).
#include "Ebenen.h"
#include "TestSzene.h"
#include "colour/Farb3x3.h"
#include "core/BildFunktionen.h"
#include "core/GrauwertArithmetik.h"
#include "pixcore/Matrizen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int kZeilen = 1024;
const int kSpalten = 1360;
const std::size_t kPixel = static_cast<std::size_t>(kZeilen) * kSpalten;

struct Szene {
    Szene() : szene(kZeilen, kSpalten), arbeit(3 * kPixel), acht(3 * kPixel) {
        for (int p = 0; p < 3; ++p) {
            ebene[p].Init(kZeilen, kSpalten, arbeit.data() + p * kPixel);
            ausgabe[p].Init(kZeilen, kSpalten, acht.data() + p * kPixel);
        }
    }
    void Frisch() {
        std::memcpy(arbeit.data(), szene.red.data(), kPixel * sizeof(uint16_t));
        std::memcpy(arbeit.data() + kPixel, szene.green.data(), kPixel * sizeof(uint16_t));
        std::memcpy(arbeit.data() + 2 * kPixel, szene.blue.data(), kPixel * sizeof(uint16_t));
    }
    uint16_t* R() { return arbeit.data(); }
    uint16_t* G() { return arbeit.data() + kPixel; }
    uint16_t* B() { return arbeit.data() + 2 * kPixel; }

    TestSzene szene;
    std::vector<uint16_t> arbeit;
    std::vector<uint8_t> acht;
    CI2Matrix ebene[3];
    CI1Matrix ausgabe[3];
};

// A camera-like colour correction and a milder second matrix.
double kKorrektur[9] = {1.62, -0.41, -0.21, -0.27, 1.48, -0.21, -0.06, -0.55, 1.61};
double kMild[9] = {1.1, -0.05, -0.05, 0.02, 0.97, 0.01, -0.1, 0.05, 1.05};

enum class Form { Int, RG, BG, RB };

void BM_Farb3x3(benchmark::State& state, Form form) {
    Szene s;
    for (auto _ : state) {
        state.PauseTiming();
        s.Frisch();
        state.ResumeTiming();
        int rc = 0;
        switch (form) {
        case Form::Int: rc = FarbTransformationInt_3x3(0x3fff, kKorrektur, kSpalten, kZeilen, s.R(), s.G(), s.B()); break;
        case Form::RG:
            rc = FarbTransformationIntRG_3x3(0x3fff, kKorrektur, kMild, kSpalten, kZeilen, s.R(), s.G(), s.B());
            break;
        case Form::BG:
            rc = FarbTransformationIntBG_3x3(0x3fff, kKorrektur, kMild, kSpalten, kZeilen, s.R(), s.G(), s.B());
            break;
        case Form::RB:
            rc = FarbTransformationIntRB_3x3(0x3fff, kKorrektur, kMild, kSpalten, kZeilen, s.R(), s.G(), s.B());
            break;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}

void BM_AchtBit(benchmark::State& state) {
    Szene s;
    for (auto _ : state) {
        state.PauseTiming();
        s.Frisch();
        state.ResumeTiming();
        for (int p = 0; p < 3; ++p) {
            GrauwertShiftRechts(6, &s.ebene[p]);
            Convert(&s.ebene[p], &s.ausgabe[p]);
        }
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}

void BM_Kopie(benchmark::State& state) {
    Szene s;
    benchbild::KopieLauf(state, {s.szene.red.data(), s.szene.green.data(), s.szene.blue.data()},
                         {s.R(), s.G(), s.B()}, kPixel);
}

BENCHMARK_CAPTURE(BM_Farb3x3, Int, Form::Int)->Name("FarbTransformationInt_3x3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Farb3x3, RG, Form::RG)->Name("FarbTransformationIntRG_3x3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Farb3x3, BG, Form::BG)->Name("FarbTransformationIntBG_3x3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Farb3x3, RB, Form::RB)->Name("FarbTransformationIntRB_3x3")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AchtBit)->Name("AchtBitAusgabe")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kopie)->Name("FarbKopie")->Unit(benchmark::kMillisecond);

}  // namespace
