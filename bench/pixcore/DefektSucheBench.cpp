// The calibration searches on a camera-sized (1360 x 1024) frame: the point,
// row and column search of kind 5 (BlemishSuche4) and the column-defect
// search (BlemishSpaltenSuche2), in milliseconds per search.
#include "defects/BlemishSpaltenSuche1.h"
#include "defects/BlemishSuche1.h"
#include "pixcore/Ablauf.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const int kRows = 1024;
const int kColumns = 1360;

// A dark-ish RGGB calibration frame with noise, some bright pixels and a few
// faint columns.
struct Kalibrierbild {
    Kalibrierbild() : px(static_cast<size_t>(kRows) * kColumns) {
        uint32_t s = 815;
        auto zufall = [&s](int n) {
            // Drops the low 8 bits of the state, which leaves 24 bits for the modulo.
            s = s * 1664525u + 1013904223u;
            return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
        };
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x) {
                const bool r = (y & 1) == 0, c = (x & 1) == 0;
                // Even row with even column gives 1200, odd with odd 800, the mixed cases 1000.
                // The noise adds -10..10, so pixel (0, 0) starts in 1190..1210.
                const int level = r && c ? 1200 : (!r && !c ? 800 : 1000);
                px[static_cast<size_t>(y) * kColumns + x] = static_cast<uint16_t>(level + zufall(21) - 10);
            }
        // Positions may repeat, so 300 is the upper limit of bright pixels, not an exact count.
        for (int i = 0; i < 300; ++i) px[static_cast<size_t>(zufall(kRows)) * kColumns + zufall(kColumns)] = 4000;
        for (int i = 0; i < 8; ++i) {
            const int c = 40 + zufall(kColumns - 80);
            // The step of 40 exceeds the noise: a 1200 site here gets 1230..1250, against
            // 1190..1210 for its colour elsewhere. A column drawn twice is raised by 80.
            for (int y = 0; y < kRows; ++y) px[static_cast<size_t>(y) * kColumns + c] += 40;
        }
        m.Init(kRows, kColumns, px.data());
    }
    std::vector<uint16_t> px;
    CI2Matrix m;
};

void BM_BlemishSuche4(benchmark::State& state) {
    Kalibrierbild bild;
    BlemishSuche4 suche(10000);
    CBlemishPixel2 map;
    for (auto _ : state) {
        // Frame, searcher and map are reused without a refresh, so iterations are comparable only
        // while a search leaves the frame unchanged.
        suche.Suchen(&bild.m, &map);
        benchmark::DoNotOptimize(map.pointCount);
    }
    // Read after the loop, so it reports the count left by the last search.
    state.counters["points"] = map.pointCount;
}

void BM_BlemishSpaltenSuche2(benchmark::State& state) {
    Kalibrierbild bild;
    AblaufUeberwachung monitor(5);
    BlemishSpaltenSuche2 suche(&monitor);
    CBlemishPixel2 map;
    for (auto _ : state) {
        // The searcher was given this monitor, so its counter is reset before each search; the
        // call falls inside the timing.
        monitor.ResetCounter();
        suche.Suchen(&bild.m, &map);
        benchmark::DoNotOptimize(map.columnDefectCount);
    }
    state.counters["columns"] = map.columnDefectCount;
}

BENCHMARK(BM_BlemishSuche4)->Name("BlemishSuche4")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlemishSpaltenSuche2)->Name("BlemishSpaltenSuche2")->Unit(benchmark::kMillisecond);

}  // namespace
