#pragma once
// How a stage cuts an image into horizontal slices for its workers.
#include <cstdint>

namespace devcore {

constexpr int kMaxPipelineThreads = 8;
constexpr int kMaxPipelineSlices = 2 * kMaxPipelineThreads - 1;

// Heights of the n main slices of an image of `height` rows. Every slice
// but the last stays even so no Bayer cell is split: with an odd nominal
// height the slices alternate one row above and below it, and the last
// takes the rest.
void MainSliceHeights(int32_t height, int32_t n, int32_t heights[kMaxPipelineThreads]);
// First row of seam band j (3 x seamRows rows centred on the nominal
// border between main slices j and j + 1), rounded down to even.
int32_t SeamStartRow(int32_t height, int32_t n, int32_t j, int32_t seamRows);

// Thread count as the stages take it: 0 becomes 1 with parallel work off,
// above 8 becomes 8.
struct ThreadSetting {
    int32_t count;
    bool parallel;
};
ThreadSetting ClampThreadCount(int32_t requested);
inline int32_t SliceCount(int32_t threads) { return 2 * threads - 1; }

} // namespace devcore
