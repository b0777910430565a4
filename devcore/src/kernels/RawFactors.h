#pragma once
// Per-Bayer-channel raw factors (white balance on the mosaic) and the
// one-plane gain. For channel c with factor f and offset o, M = 2^bits - 1:
// a channel is worked on when |f - 1| > 0.5/2^bits, o != 0 or linearisation
// tables are used; otherwise its samples are copied (or left alone in
// place). Output without linearisation: trunc(clamp(f*(s + o) + 0.5, 0, M));
// with table L: trunc(clamp(f*L[s + o], 0, M) + 0.5), s masked to M and the
// index s + o cut to the table. Source and destination may be the same.
#include "kernels/KernelGeometry.h"

#include <cstdint>

namespace devcore {

struct RawFactorSet {
    double factors[4] = {1, 1, 1, 1};   // by Bayer position
    int offsets[4] = {0, 0, 0, 0};
};

int ApplyRawFactorsBayer(const double* const linear[4], int linearLength, const RawFactorSet& set,
                         const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                         int stepY, uint16_t* destination, int destinationWidth, int destinationHeight);
// Channel 0's factor, offset and table; pixel stepping.
int ApplyRawFactorsMono(const double* const linear[4], int linearLength, const RawFactorSet& set,
                        const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                        int stepY, uint16_t* destination, int destinationWidth, int destinationHeight);
// A half-height field: first field (flag set) channels 0 and 1 of the even
// rows, else channels 2 and 3 of the odd rows; source row = row / 2,
// destination rows of that parity from the region's top rounded to even.
int ApplyRawFactorsField(int firstField, const double* const linear[4], int linearLength, const RawFactorSet& set,
                         const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                         uint16_t* destination, int destinationWidth, int destinationHeight);
int ApplyRawFactors(bool oneTable, const double* const linear[4], int linearLength, const RawFactorSet& set,
                    const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                    int stepY, uint16_t* destination, int destinationWidth, int destinationHeight);
int ApplyRawFactorsNoTables(bool oneTable, const RawFactorSet& set, const uint16_t* source, int sourceStride,
                            int bits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                            int destinationWidth, int destinationHeight);

// One plane times `gain`, pixel stepping, ceil(width/step) outputs per row
// (at most the destination stride). Within 0.5/2^bits of 1 the region is
// copied (or left alone in place).
int ApplyPlaneGain(double gain, const uint16_t* source, int sourceStride, int bits, const KernelRegion& region,
                   int stepX, int stepY, uint16_t* destination, int destinationStride);

} // namespace devcore
