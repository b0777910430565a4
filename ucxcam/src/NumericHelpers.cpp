/*
 * Stateless integer helpers that find the highest set bit, interpolate between two points and
 * estimate a duration.
 */
#include "NumericHelpers.h"

#include "ucxcam/UcxRecords.h"

#include <cmath>

namespace ucx {

SignificantBits SignificantMask(uint32_t bitmask) {
    // Handled first because __builtin_clz is undefined for 0.
    if (bitmask == 0) return {0, -1};
    const int32_t top = 31 - __builtin_clz(bitmask);
    return {top == 31 ? 0xFFFFFFFFu : (2u << top) - 1u, top};
}

uint32_t Interpolate(const uint32_t y[2], const uint32_t x[2], uint32_t xv) {
    if (x[1] <= x[0]) return y[0];
    const double v = double(y[0]) + double(y[1] - y[0]) * double(xv - x[0]) / double(x[1] - x[0]);
    // Converting a double beyond the 32-bit range is undefined; only falling
    // values get there.
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(v);
}

uint32_t EstimateAcquisitionTime(uint32_t width, uint32_t height, uint32_t bytesPerSample, int32_t format,
                                 uint32_t exposure, uint32_t factor) {
    const uint32_t d = bytesPerSample * height * width;
    const uint32_t channels = format == UCX_CHANNELS_DIB ? 3u : uint32_t(format);
    // For 1000 x 1000 pixels of 2 bytes, format 1, exposure 100 and factor 1, this is 100 + 244 +
    // 2000 = 2344.
    return exposure * factor + (d >> 13) + (channels * d) / 1000u;
}

} // namespace ucx
