#pragma once
// Small integer helpers of the camera objects.
#include <cstdint>

namespace ucx {

struct SignificantBits {
    uint32_t mask;   // all bits from bit 0 up to the highest set bit
    int32_t top;     // index of that bit; -1 for no bit
};

// 0x3FFF for 0x3FFF and for 0x2000; {0, -1} for 0.
SignificantBits SignificantMask(uint32_t bitmask);

// y[0] + (y[1] - y[0]) (xv - x[0]) / (x[1] - x[0]), the differences taken
// unsigned and the quotient in floating point, truncated; y[0] when
// x[1] <= x[0]. Meant for rising values; a falling pair gives a result
// limited to the 32-bit range instead of an undefined conversion.
uint32_t Interpolate(const uint32_t y[2], const uint32_t x[2], uint32_t xv);

// The expected duration in milliseconds of an acquisition of the image the
// control core describes (width, height, bytes per sample, format 1, 3 or
// "DIB "), with the exposure in milliseconds and a read-out factor. Unsigned
// 32-bit arithmetic throughout, wrapping as it always has.
uint32_t EstimateAcquisitionTime(uint32_t width, uint32_t height, uint32_t bytesPerSample, int32_t format,
                                 uint32_t exposure, uint32_t factor);

} // namespace ucx
