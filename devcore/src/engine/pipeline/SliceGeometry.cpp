/*
 * Works out the row arithmetic of slicing: main slice heights, seam band starts around the slice
 * borders, and the clamped thread count.
 */
#include "engine/pipeline/SliceGeometry.h"

namespace devcore {

void MainSliceHeights(int32_t height, int32_t n, int32_t heights[kMaxPipelineThreads]) {
    if (n < 1) n = 1;
    if (n > kMaxPipelineThreads) n = kMaxPipelineThreads;
    const int32_t h = height / n;
    int32_t used = 0;
    for (int32_t i = 0; i < n - 1; ++i) {
        // 1004 rows on 4 threads give h = 251 and slices of 252, 250, 252 and, for the last, the
        // remaining 250 rows.
        heights[i] = (h % 2 == 0) ? h : (i % 2 == 0 ? h + 1 : h - 1);
        used += heights[i];
    }
    heights[n - 1] = height - used;
}

int32_t SeamStartRow(int32_t height, int32_t n, int32_t j, int32_t seamRows) {
    const int32_t border = (height / n) * (j + 1);
    const int32_t start = border - 3 * seamRows / 2;
    return start & ~int32_t(1);
}

ThreadSetting ClampThreadCount(int32_t requested) {
    if (requested <= 0) return {1, false};
    if (requested > kMaxPipelineThreads) return {kMaxPipelineThreads, true};
    return {requested, requested > 1};
}

} // namespace devcore
