// The camera's noise filter (6017: RauschfilterKrmGlt001 with counts 2, 1, 1
// and kernel constant 128), the facade's default noise filter 6009 and the
// Gauss-mean sharpening 001 (with the facade's block 11001 defaults) on a
// camera-sized three-plane image (1360 x 1024), in megapixels per second,
// beside a plain copy of the three input planes into the three outputs. The facade's default sharpening 005
// runs directly as Schaerfung005 in the facade filter benchmark.
#include "Ebenen.h"
#include "filters/RauschfilterKrmGlt.h"
#include "filters/RauschfilterLMZeile.h"
#include "filters/SchaerfeFilter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int kRows = 1024;
const int kColumns = 1360;
const std::size_t kPixels = static_cast<std::size_t>(kRows) * kColumns;

// Source planes stay untouched; each iteration works on fresh copies,
// because both filters use their inputs as work planes.
struct Planes {
    Planes() : source(3 * kPixels), work(3 * kPixels), out(3 * kPixels) {
        uint32_t s = 12345;
        for (std::size_t k = 0; k < kPixels; ++k) {
            const int y = static_cast<int>(k / kColumns), x = static_cast<int>(k % kColumns);
            const int base = ((x * 13) ^ (y * 7)) & 0x1fff;
            for (int p = 0; p < 3; ++p) {
                s = s * 1103515245u + 12345u;
                source[p * kPixels + k] = static_cast<uint16_t>(base + 1000 * p + ((s >> 16) & 0x1ff));
            }
        }
        for (int p = 0; p < 3; ++p) {
            in[p].Init(kRows, kColumns, work.data() + p * kPixels);
            result[p].Init(kRows, kColumns, out.data() + p * kPixels);
        }
    }
    void Refresh() { std::memcpy(work.data(), source.data(), source.size() * sizeof(uint16_t)); }

    std::vector<uint16_t> source, work, out;
    CI2Matrix in[3], result[3];
};

// One run of a three-plane filter per iteration; the planes are restored
// outside the timing so every run starts from the same input.
template <typename Filter>
void DreiEbenenFilter(benchmark::State& state, Filter& f) {
    Planes p;
    for (auto _ : state) {
        state.PauseTiming();
        p.Refresh();
        state.ResumeTiming();
        const int rc = f.Filterung(&p.in[0], &p.in[1], &p.in[2], &p.result[0], &p.result[1], &p.result[2]);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixels);
}

void BM_Rauschfilter6017(benchmark::State& state) {
    RauschfilterKrmGlt001 f;
    int ints[40] = {};
    ints[31] = 2;
    ints[32] = 1;
    ints[33] = 1;
    ints[34] = 128;
    f.SetParameter(ints, nullptr);
    DreiEbenenFilter(state, f);
}

// The facade's default noise filter (6009: RauschfilterLM003 with block
// 6001 as the facade builds it) on the same planes.
void BM_Rauschfilter6009(benchmark::State& state) {
    RauschfilterLM003 f;
    DreiEbenenFilter(state, f);
}

// In the facade's calling order.
void BM_Schaerfung(benchmark::State& state) {
    Planes p;
    SchaerfeFilter001 f;
    int ints[14] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6};
    int allgemein[1] = {0x3fff};
    f.SetParameter(ints, nullptr);
    f.SetParameterPVIA(allgemein, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        p.Refresh();
        state.ResumeTiming();
        const int rc = f.Schaerfung(&p.in[0], &p.in[1], &p.in[2], &p.result[0], &p.result[1], &p.result[2]);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixels);
}

void BM_Kopie(benchmark::State& state) {
    Planes p;
    benchbild::KopieLauf(state, {p.source.data(), p.source.data() + kPixels, p.source.data() + 2 * kPixels},
                         {p.out.data(), p.out.data() + kPixels, p.out.data() + 2 * kPixels}, kPixels);
}

BENCHMARK(BM_Rauschfilter6017)->Name("Rauschfilter6017")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rauschfilter6009)->Name("Rauschfilter6009")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Schaerfung)->Name("Schaerfung001")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kopie)->Name("FilterKopie")->Unit(benchmark::kMillisecond);

}  // namespace
