// The colour matrix into the DIB on one thread, a camera-sized frame of
// three 14-bit planes (1360 x 1024) through tables of 2^14 entries, per
// kernel copy: the step that ends the engine's default list. The argument
// picks the copy (0 baseline, 1 AVX2, 2 AVX-512); a copy the processor
// lacks is skipped.
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/ColourMatrix.h"

#include "core/Vektorpfad.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace devcore;

const int kRows = 1024;
const int kColumns = 1360;

std::vector<uint16_t> Plane(uint32_t seed) {
    std::vector<uint16_t> v(std::size_t(kRows) * kColumns);
    uint32_t s = seed;
    for (std::size_t i = 0; i < v.size(); ++i) {
        s = s * 1103515245u + 12345u;
        v[i] = static_cast<uint16_t>(((i % kColumns) * 11 + ((s >> 16) % 1024)) & 0x3FFF);
    }
    return v;
}

void BM_ColourMatrixToDib(benchmark::State& state) {
    const pixcore::Vektorpfad vorher = pixcore::AktiverVektorpfad();
    if (!pixcore::SetzeVektorpfad(static_cast<pixcore::Vektorpfad>(state.range(0)))) {
        state.SkipWithError("this processor cannot run that copy");
        return;
    }
    const std::vector<uint16_t> r = Plane(1), g = Plane(2), b = Plane(3);
    const int length = GetLutLength(14);
    std::vector<uint8_t> table(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) table[std::size_t(i)] = DibRampEntry(i, length);
    std::vector<uint8_t> dib(GetDibSize(kColumns, kRows));
    const PlaneSet planes{r.data(), g.data(), b.data(), kColumns};
    const KernelRegion region{0, 0, kColumns, kRows};
    const double white[3] = {1.1, 1.0, 1.2};
    const double matrix[9] = {1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35};
    for (auto _ : state) {
        const int rc = ApplyColourMatrixToDib(planes, 14, region, 1, 1, white, matrix, table.data(), table.data(),
                                              table.data(), length, dib.data(), dib.size());
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    pixcore::SetzeVektorpfad(vorher);
    state.counters["Mpx_s"] =
        benchmark::Counter(double(kRows) * kColumns * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ColourMatrixToDib)->ArgName("copy")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
