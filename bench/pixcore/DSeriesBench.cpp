// D032, the camera's default colour interpolation, and the reference D001
// on the demo's 1360 x 1024 frame (its known scene through an RGGB filter),
// with the facade's default parameter block. Besides the rate, the PSNR
// against the scene inside the border the facade treats apart. 017 and the
// plain copy of the mosaic into the planes on the same frame are in the
// demosaicing benchmark; OpenCV's edge-aware demosaicing there and, run by
// turns with D032 on the same frame, here.
#include "DemoBild.h"
#include "Ebenen.h"
#include "core/Vektorpfad.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"

#include <benchmark/benchmark.h>

#ifdef VXC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#endif

namespace {

using benchbild::DemoBild;
using benchbild::kSpalten;
using benchbild::kZeilen;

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
    benchbild::Megapixel(state, static_cast<std::size_t>(kZeilen) * kSpalten);
    state.counters["PSNR_dB"] = f.Psnr();
}

BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD032)
    ->Name("FarbinterpolationD032")
    ->Unit(benchmark::kMillisecond);
// The share-model reference of the series, for comparison with D032.
BENCHMARK_TEMPLATE(BM_Farbinterpolation, BMFarbinterpolationD001)
    ->Name("FarbinterpolationD001")
    ->Unit(benchmark::kMillisecond);

#ifdef VXC_HAVE_OPENCV
// D032 and OpenCV's edge-aware demosaicing (one thread) by turns, each
// iteration one run of either on the same frame: on a shared machine the
// load then weighs on both alike, so their ratio holds where the times
// of separate benchmarks drift apart. The reported time is D032's;
// Faktor is D032's time over OpenCV's.
// The argument picks the kernel copy (1 AVX2, 2 AVX-512, 0 the one
// VXC_KERNEL_COPY or the processor chose), so that one run gives the
// factor on every copy; a copy the processor lacks is skipped.
void BM_D032NebenOpenCV(benchmark::State& state) {
    using Uhr = std::chrono::steady_clock;
    const pixcore::Vektorpfad vorher = pixcore::AktiverVektorpfad();
    if (state.range(0) != 0 && !pixcore::SetzeVektorpfad(static_cast<pixcore::Vektorpfad>(state.range(0)))) {
        state.SkipWithError("this processor cannot run that copy");
        return;
    }
    DemoBild f;
    BMFarbinterpolationD032 algo;
    int p[9] = {0, 0, 2000, 100, 2, 1, 100, 1, 0};
    double d = 0.8;
    algo.SetParameter(p, &d);
    cv::setNumThreads(1);
    // OpenCV's names the pattern after the second row: red at (0, 0) is "BG".
    const cv::Mat mosaik(kZeilen, kSpalten, CV_16UC1, f.bay.data());
    cv::Mat bgr;
    double d032 = 0, opencv = 0;
    for (auto _ : state) {
        const auto t0 = Uhr::now();
        const int rc = algo.Interpolate(&f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
        const auto t1 = Uhr::now();
        cv::cvtColor(mosaik, bgr, cv::COLOR_BayerBG2BGR_EA);
        benchmark::DoNotOptimize(bgr.data);
        benchmark::ClobberMemory();
        const auto t2 = Uhr::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        d032 += a;
        opencv += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    pixcore::SetzeVektorpfad(vorher);
    state.counters["OpenCV_ms"] = benchmark::Counter(opencv * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["Faktor"] = opencv > 0 ? d032 / opencv : 0;
}
BENCHMARK(BM_D032NebenOpenCV)
    ->Name("FarbinterpolationD032_OpenCV_EA")
    ->ArgName("copy")
    ->Arg(0)
    ->Arg(static_cast<int>(pixcore::Vektorpfad::Avx2))
    ->Arg(static_cast<int>(pixcore::Vektorpfad::Avx512))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
