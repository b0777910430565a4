#pragma once
// What every per-frame benchmark reports: megapixels of the camera's frame
// per second, and beside each operation the memory floor, a plain copy of
// the planes it reads into the planes it writes, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace benchbild {

// The rate in frame pixels per second, whatever the planes per pixel.
inline void Megapixel(benchmark::State& state, std::size_t pixel) {
    state.counters["Mpixel"] =
        benchmark::Counter(static_cast<double>(pixel) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Copies plane `von[i % von.size()]` into `nach[i]`, `pixel` samples each.
inline void KopieLauf(benchmark::State& state, const std::vector<const uint16_t*>& von,
                      const std::vector<uint16_t*>& nach, std::size_t pixel) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < nach.size(); ++i)
            std::memcpy(nach[i], von[i % von.size()], pixel * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    Megapixel(state, pixel);
}

}  // namespace benchbild
