// The numbered family's demosaicing (017, the camera's live path, its three
// line-buffer variants, 041 to 043, and 014 with two of the colour-ratio
// members built on it: 031 and 036) on the demo's 1360 x 1024 frame, in
// megapixels per second, beside a plain copy of the mosaic into the three
// planes and, where OpenCV is installed, its edge-aware demosaicing on one
// thread on the same mosaic.
#include "DemoBild.h"
#include "Ebenen.h"
#include "demosaic/BMFarbinterpolation036bis040.h"
#include "demosaic/BMFarbinterpolation041bis043.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#ifdef VXC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using benchbild::DemoBild;
using benchbild::kSpalten;
using benchbild::kZeilen;

const std::size_t kPixel = static_cast<std::size_t>(kZeilen) * kSpalten;

template <class T>
void BM_Demosaic(benchmark::State& state) {
    DemoBild f;
    T algo;
    for (auto _ : state) {
        const int rc = algo.Interpolate(&f.region, &f.mBay, &f.mR, &f.mG, &f.mB);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
    // Without the border an algorithm leaves to the facade's strips.
    state.counters["PSNR_dB"] = f.Psnr(std::max(benchbild::kRand, algo.GetMaxRand()));
}

void BM_Kopie(benchmark::State& state) {
    DemoBild f;
    benchbild::KopieLauf(state, {f.bay.data()}, {f.r.data(), f.g.data(), f.b.data()}, kPixel);
}

BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation017)->Name("Demosaic017")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation017_ZBS01)
    ->Name("Demosaic017_ZBS01")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation017_ZBS02)
    ->Name("Demosaic017_ZBS02")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation017_ZBS03)
    ->Name("Demosaic017_ZBS03")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation041)->Name("Demosaic041")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation042)->Name("Demosaic042")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation043)->Name("Demosaic043")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation014)->Name("Demosaic014")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation031)->Name("Demosaic031")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Demosaic, BMFarbinterpolation036)->Name("Demosaic036")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kopie)->Name("DemosaicKopie")->Unit(benchmark::kMillisecond);

#ifdef VXC_HAVE_OPENCV
// OpenCV's names the pattern after the second row: red at (0, 0) is "BG".
void BM_OpenCV(benchmark::State& state) {
    DemoBild f;
    cv::setNumThreads(1);
    const cv::Mat mosaik(kZeilen, kSpalten, CV_16UC1, f.bay.data());
    cv::Mat bgr;
    for (auto _ : state) {
        cv::cvtColor(mosaik, bgr, cv::COLOR_BayerBG2BGR_EA);
        benchmark::DoNotOptimize(bgr.data);
        benchmark::ClobberMemory();
    }
    benchbild::Megapixel(state, kPixel);
}
BENCHMARK(BM_OpenCV)->Name("DemosaicOpenCV_EA")->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
