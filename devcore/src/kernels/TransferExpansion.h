#pragma once
// Expansion of 8-bit (and packed 6-bit) camera transfers into 16-bit
// samples. Transfer modes: 1 square law over 254, 2 shift by (output bits -
// input bits), 4 packed 6-bit pairs with square law over 63, 5 square law
// over 127, 6 times 128, any other value linear with scale 1.
#include "kernels/KernelGeometry.h"

#include <cstdint>

namespace devcore {

// Per channel a 256-entry table (see the .cpp); every source byte of the
// channel's positions in the region becomes its entry at the same position
// of the destination (Bayer kernel geometry). Mode 4 first spreads the
// packed pairs of the source in place, (stride * height) / 2 words.
int ExpandTransferBayer(const double* const linear[4], int linearLength, const double factors[4],
                        const int offsets[4], uint8_t* source, int sourceStride, int sourceHeight, int inputBits,
                        int outputBits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                        int destinationWidth, int destinationHeight, int mode);
// One table, pixel kernel geometry.
int ExpandTransferMono(const double* const linear[4], int linearLength, double factor, int offset, uint8_t* source,
                       int sourceStride, int sourceHeight, int inputBits, int outputBits, const KernelRegion& region,
                       int stepX, int stepY, uint16_t* destination, int destinationWidth, int destinationHeight,
                       int mode);
// A half-height field into the full-frame buffer (rows of the field's
// parity, at the source stride): flag 0 the odd rows, 1 the even rows, from
// field row = row / 2. Two factors by column parity; no offsets and no
// linearisation. Destination rows from the region's top rounded down to even.
int ExpandTransferField(int fieldFlag, const double factors[2], uint8_t* source, int sourceStride,
                        int fieldHeight, int inputBits, int outputBits, const KernelRegion& region,
                        uint16_t* destination, int destinationHeight, int mode);
int ExpandTransfer(bool oneTable, const double* const linear[4], int linearLength, const double factors[4],
                   const int offsets[4], uint8_t* source, int sourceStride, int sourceHeight, int inputBits,
                   int outputBits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                   int destinationWidth, int destinationHeight, int mode);

// Each 16-bit word v becomes ((v & 0xFC0) << 2) | (v & 0x3F): two 6-bit
// samples packed in 12 bits end up as two bytes.
void SpreadPackedPairs(uint8_t* words, std::size_t count);
// Each byte through the low 16 bits of its entry.
void ExpandBytesByTable(const uint8_t* bytes, int width, int height, const uint32_t table[256], uint16_t* out);

// The table of one channel (exposed for tests).
void BuildTransferTable(int mode, int inputBits, int outputBits, double factor, int offset,
                        const double* linearTable, uint16_t table[256]);

} // namespace devcore
