// Defect correction of a camera-sized 14-bit mosaic (1360 x 1024) with a
// few hundred defects of every kind, through the camera's two chains and
// through each corrector alone, in milliseconds per frame.
#include "defects/BlemishClusterGlaettung2.h"
#include "defects/BlemishClusterKorrektur3.h"
#include "defects/BlemishDSKorrektur000.h"
#include "defects/BlemishDSKorrektur004.h"
#include "defects/BlemishKorrektur003.h"
#include "defects/BlemishKorrektur007.h"
#include "defects/BlemishKorrektur2.h"
#include "DefektBild.h"

#include <benchmark/benchmark.h>

namespace {

using benchdefekt::DefektBild;
using benchdefekt::Messe;

// Builds a new K for each call, so no corrector state carries over from one frame to the next, but
// K's construction is part of the measured time.
template <class K>
int Allein(DefektBild& f) {
    K k;
    return k.Korrektur(&f.image, &f.map);
}

// Serves both chains and the cluster-only benchmark. The two return values are added so that the
// caller has a single int to hand on to DoNotOptimize.
int Cluster(DefektBild& f) {
    BlemishClusterKorrektur3 k;
    BlemishClusterGlaettung2 g;
    return k.Korrektur(&f.image, &f.map) + g.Glaettung(&f.image, &f.map);
}

// All parts of the chain get the same image and map within one timed iteration, with no Reset in
// between, so the figure is not a sum of separate runs on fresh frames.
void BM_Kette509(benchmark::State& state) {
    Messe(state, [](DefektBild& f) {
        return Allein<BlemishKorrektur007>(f) + Allein<BlemishDSKorrektur004>(f) + Cluster(f);
    });
}

void BM_Kette504(benchmark::State& state) {
    Messe(state, [](DefektBild& f) {
        return Allein<BlemishKorrektur2>(f) + Allein<BlemishDSKorrektur000>(f) + Cluster(f);
    });
}

template <class K>
void BM_Allein(benchmark::State& state) {
    // Allein<K> already has the signature Messe calls, so it is passed as a plain function
    // pointer.
    Messe(state, Allein<K>);
}

void BM_Cluster(benchmark::State& state) { Messe(state, Cluster); }

BENCHMARK(BM_Kette509)->Name("DefectChain509")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kette504)->Name("DefectChain504")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Allein, BlemishKorrektur2)->Name("Korrektur2")->Unit(benchmark::kMillisecond);
// BlemishKorrektur003 is in neither chain above and is measured only here.
BENCHMARK_TEMPLATE(BM_Allein, BlemishKorrektur003)->Name("Korrektur003")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Allein, BlemishKorrektur007)->Name("Korrektur007")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Allein, BlemishDSKorrektur000)->Name("DSKorrektur000")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Allein, BlemishDSKorrektur004)->Name("DSKorrektur004")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cluster)->Name("ClusterKorrekturUndGlaettung")->Unit(benchmark::kMillisecond);

}  // namespace
