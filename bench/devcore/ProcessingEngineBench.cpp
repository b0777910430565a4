// Offline processing of a camera-sized 14-bit frame (1360 x 1024) through
// the engine at 1, 2, 4 and 8 threads, in frames per second: the live
// image's lists [1, 7, 34] (interpolation and DIB output) and
// [1, 5, 7, 15, 34] (defects, interpolation, colour matrix fused with the
// DIB output); beside the frame rate, the processor time of all threads per
// frame. The default list also runs at the four counts by turns in one
// benchmark, which gives the speed-ups over one thread.
#include "engine/ProcessingEngine.h"
#include "image/ImageRecord.h"

#include <pixcore/BlemishPixel.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace devcore;

const int kRows = 1024;
const int kColumns = 1360;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::vector<uint16_t> Mosaic() {
    std::vector<uint16_t> v(std::size_t(kRows) * kColumns);
    uint32_t s = 7;
    for (std::size_t i = 0; i < v.size(); ++i) {
        s = s * 1103515245u + 12345u;
        v[i] = static_cast<uint16_t>((i % kColumns) * 9 + ((s >> 16) % 512));
    }
    return v;
}

// A defect map of a few hundred points over the frame, as a word buffer.
std::vector<uint16_t> DefectWords() {
    CBlemishPixel2 map(1000);
    map.rows = kRows;
    map.columns = kColumns;
    for (int i = 0; i < 300; ++i) map.pointCount = map.points->AddPunktDefekt(5 + (i * 37) % (kRows - 10), 5 + (i * 91) % (kColumns - 10));
    const int words = -map.WriteToBuffer(0, nullptr);
    std::vector<uint16_t> buffer(static_cast<std::size_t>(words > 0 ? words : 1));
    map.WriteToBuffer(words, buffer.data());
    return buffer;
}

// One engine with its frame, DIB and list, as a camera runs it.
struct Lauf {
    Lauf(int threads, const std::vector<int>& steps) : raw(Mosaic()), dib(GetDibSize(kColumns, kRows)), words(DefectWords()) {
        engine.DistributeThreadCount(threads);
        SetSinglePlaneImage(raw.data(), kColumns, kRows, 14, source);
        source.bayerPhase = 2;
        destination.format = DVC_FORMAT_DIB;
        destination.data = dib.data();
        destination.width = kColumns;
        destination.height = kRows;
        destination.bitDepth = 8;
        defects = DefectListDescriptor{int32_t(words.size() * 2), words.data()};
        for (std::size_t i = 0; i < steps.size(); ++i) record.steps[i] = steps[i];
        record.regionWidth = kColumns;
        record.regionHeight = kRows;
        record.outputBinning = 1;
        for (double& f : record.rawFactors) f = 1.1;
        for (double& f : record.furtherFactors) f = 1.0;
        record.stepData[kDataDefects] = &defects;
        record.stepData[kDataColourMatrix] = &matrix;
    }
    // Each frame arrives with its defects still in it.
    bool Frame() {
        source.defectsCorrected = 0;
        const bool ok = engine.ProcessImage(source, record, nullptr, destination) == 0;
        benchmark::DoNotOptimize(dib.data());
        return ok;
    }
    CProcessingEngine engine;
    std::vector<uint16_t> raw;
    DvcImage source{};
    std::vector<uint8_t> dib;
    DvcImage destination{};
    std::vector<uint16_t> words;
    DefectListDescriptor defects{};
    ColourMatrixBlock matrix{{1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}};
    DvcProcessParams record{};
};

void Run(benchmark::State& state, std::vector<int> steps) {
    Lauf lauf(int(state.range(0)), steps);
    // The first frame makes the workers' facades and sizes the
    // intermediates: a camera pays that once, not per frame.
    if (!lauf.Frame()) state.SkipWithError("processing failed");
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!lauf.Frame()) {
            state.SkipWithError("processing failed");
            break;
        }
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The processor time of all threads per frame: what slicing adds to the
    // work, apart from how the machine schedules the threads.
    state.counters["cpu_ms"] = benchmark::Counter(1e3 * cpu / double(std::max<int64_t>(state.iterations(), 1)));
}

// The default list at 1, 2, 4 and 8 threads by turns, each iteration one
// frame on each of four engines: on a shared machine the load then weighs
// on all counts alike, so the speed-ups (x2, x4, x8: the one-thread time
// over the time at that count) hold where the times of separate
// benchmarks drift apart. The reported time is the 8-thread one's; t1_ms
// to t8_ms are the median times per frame, the speed-ups their ratios.
void BM_ProcessImage_Threads_ByTurns(benchmark::State& state) {
    using Uhr = std::chrono::steady_clock;
    const int counts[4] = {1, 2, 4, 8};
    std::vector<std::unique_ptr<Lauf>> laeufe;
    for (int n : counts) laeufe.push_back(std::make_unique<Lauf>(n, std::vector<int>{1, 5, 7, 15, 34}));
    for (auto& l : laeufe)
        if (!l->Frame()) state.SkipWithError("processing failed");
    std::vector<double> t[4];
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) {
            const auto t0 = Uhr::now();
            if (!laeufe[std::size_t(k)]->Frame()) state.SkipWithError("processing failed");
            const double d = std::chrono::duration<double>(Uhr::now() - t0).count();
            t[k].push_back(d);
            if (k == 3) state.SetIterationTime(d);
        }
    }
    // Medians: a frame whose threads the machine took away for a while
    // moves a mean, hardly a median.
    double median[4] = {};
    for (int k = 0; k < 4; ++k) {
        std::vector<double>& v = t[k];
        if (v.empty()) continue;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median[k] = v[v.size() / 2];
    }
    for (int k = 0; k < 4; ++k) {
        state.counters["t" + std::to_string(counts[k]) + "_ms"] = benchmark::Counter(1e3 * median[k]);
        if (k > 0)
            state.counters["x" + std::to_string(counts[k])] = benchmark::Counter(median[k] > 0 ? median[0] / median[k] : 0);
    }
}

void BM_ProcessImage_Interpolation_Dib(benchmark::State& state) { Run(state, {1, 7, 34}); }
void BM_ProcessImage_Defects_Matrix_Dib(benchmark::State& state) { Run(state, {1, 5, 7, 15, 34}); }

BENCHMARK(BM_ProcessImage_Interpolation_Dib)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessImage_Defects_Matrix_Dib)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessImage_Threads_ByTurns)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
