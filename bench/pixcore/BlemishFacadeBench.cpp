// The camera core's per-frame defect correction through the facade
// (BlemishKorrektur with 509 and 504: the chain on the whole frame, then on
// its four 20-pixel border strips) on the camera-sized defect frame. The
// same chains run directly on the frame are DefectChain509 and
// DefectChain504: the difference is what the facade and its strips cost.
#include "DefektBild.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_FacadeBlemishKorrektur(benchmark::State& state, int id) {
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    benchdefekt::Messe(state, [&facade, id](benchdefekt::DefektBild& f) {
        return facade->BlemishKorrektur(id, &f.image, &f.map);
    });
}

BENCHMARK_CAPTURE(BM_FacadeBlemishKorrektur, 509, 509)->Name("FacadeBlemishKorrektur509")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FacadeBlemishKorrektur, 504, 504)->Name("FacadeBlemishKorrektur504")->Unit(benchmark::kMillisecond);

}  // namespace
