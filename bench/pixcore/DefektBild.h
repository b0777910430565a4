/*
 * Builds one reproducible test frame and times corrections that run on it. A fixed-seed generator
 * fills original with texture, then each group of planted defects writes its pixel values there
 * and enters the same position in map, so pixels and map agree. image is set up on work's buffer,
 * not on original. Reset must therefore run before each correction, as Messe does outside the
 * timing; until the first Reset, work holds zeros.
 */
#pragma once
// A camera-sized 14-bit mosaic (1360 x 1024) with a few hundred defects of
// every kind and its map, for the defect-correction benchmarks; Messe times
// one correction of a fresh copy per iteration.
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace benchdefekt {

const int kRows = 1024;
const int kColumns = 1360;

struct DefektBild {
    DefektBild() : original(kRows * kColumns), work(original.size()) {
        uint32_t s = 4711;
        // Uses the upper 16 bits of the state, because the low bits of a generator modulo a power
        // of two repeat with short periods, and reduces them to 0..n-1.
        auto zufall = [&s](int n) {
            s = s * 1103515245u + 12345u;
            return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
        };
        // Textured mosaic, so the direction decisions and fits go both ways.
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
                original[y * kColumns + x] = static_cast<uint16_t>(((x * 13) ^ (y * 7)) % 6000 + 2000 + zufall(500));
        // The plain texture lies in 2000..8498, so the planted values, at most 10 or at least
        // 14000, stand clear of it.
        auto plant = [this](int r, int c, uint16_t v) { original[r * kColumns + c] = v; };
        for (int i = 0; i < 300; ++i) {
            const int r = zufall(kRows), c = zufall(kColumns);
            map.pointCount = map.points->AddPunktDefekt(r, c);
            plant(r, c, i % 2 ? 16000 : 10);
        }
        for (int i = 0; i < 20; ++i) {
            // first and the added length are each at most 511, so last is at most 1022 and stays
            // inside the 1024 rows.
            const int c = 20 + zufall(kColumns - 40), first = zufall(kRows / 2), last = first + zufall(kRows / 2);
            map.columnDefectCount = map.columnDefects->AddSpaltenDefekt(c, first, last);
            for (int r = first; r <= last; ++r) plant(r, c, 15000);
        }
        for (int i = 0; i < 10; ++i) {
            const int r = 20 + zufall(kRows - 40), first = zufall(kColumns / 2), last = first + zufall(kColumns / 2);
            map.rowDefectCount = map.rowDefects->AddZeilenDefekt(r, first, last);
            for (int c = first; c <= last; ++c) plant(r, c, 5);
        }
        for (int i = 0; i < 10; ++i) {
            const int c = 20 + zufall(kColumns - 40), first = 10 + zufall(kRows / 2), last = first + zufall(kRows / 3);
            // The map gets only the left column c, while the loop below plants c and c + 1.
            map.doubleColumnCount = map.doubleColumns->AddSpaltenDefekt(c, first, last);
            for (int r = first; r <= last; ++r) {
                plant(r, c, 14000);
                plant(r, c + 1, 14000);
            }
        }
        // Planted last, so clusters overwrite earlier defects where they overlap.
        for (int i = 0; i < 40; ++i) {
            const int r = 10 + zufall(kRows - 30), c = 10 + zufall(kColumns - 30);
            const int h = 1 + zufall(8), w = 1 + zufall(8);
            map.clusterCount = map.clusters->AddClusterDefekt(r, c, h, w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) plant(r + y, c + x, 16383);
        }
        image.Init(kRows, kColumns, work.data());
    }
    // Both vectors have the same size, so the assignment refills work's buffer in place and the
    // pointer given to image stays valid.
    void Reset() { work = original; }

    std::vector<uint16_t> original, work;
    CI2Matrix image;
    CBlemishPixel2 map;
};

template <class Run>
void Messe(benchmark::State& state, Run run) {
    // One frame and one map serve all iterations; only the pixels are restored.
    DefektBild f;
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(run(f));
        benchmark::ClobberMemory();
    }
}

}  // namespace benchdefekt
