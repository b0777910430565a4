#pragma once
// Shading application: a gain map of 4.12 fixed-point factors (4096 = 1.0)
// and an offset map of signed values, both over the whole sensor with one
// stride; the frame lies in the maps at (map x0, map y0). Per sample, with v
// the sample (through its linearisation or byte expansion table), g and o
// the map entries at its sensor position and M = 2^bits - 1:
//   gain and offset: clamp(o + ((v*g) >> 12), 0, M)
//   gain only:       min((v*g) >> 12, M)
//   offset only:     clamp(o + v, 0, M)
// The product is 64-bit, so 16-bit samples cannot overflow it. A sample
// beyond its linearisation table takes the table's last entry. Outputs
// whose sensor position lies outside the maps are not written.
//
// Several calls may run at once on disjoint row bands of one frame; each
// writes only its destination rows.
#include "kernels/KernelGeometry.h"

#include <cstdint>

namespace devcore {

struct ShadingMaps {
    const uint16_t* gain = nullptr;    // either map may be absent, not both
    const int16_t* offset = nullptr;
    int stride = 0;                     // entries per map row
    int height = 0;
};

// 256 entries turning an 8-bit transfer value into a sample (see the .cpp).
void BuildByteExpansionTable(int transferKind, int inputBits, const double* linearTable, uint32_t table[256],
                             int maxSample);

// 16-bit frames. Tables: four by Bayer position (Bayer), the first (Mono).
int ApplyShadingBayer(const double* const linear[4], int linearLength, const uint16_t* source, int mapX0, int mapY0,
                      int sourceStride, int bits, const KernelRegion& region, int stepX, int stepY,
                      const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight);
int ApplyShadingMono(const double* const linear[4], int linearLength, const uint16_t* source, int mapX0, int mapY0,
                     int sourceStride, int bits, const KernelRegion& region, int stepX, int stepY,
                     const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight);
// A half-height field: field flag 1 holds the even rows (tables 0, 1 by
// column parity), 0 the odd rows (tables 2, 3). Output row r of that parity
// comes from field row r/2 and map row map y0 + r, and goes to destination
// row r - (y0 rounded down to even). The y step is ignored and x0 is not
// rounded.
int ApplyShadingField(int fieldFlag, const double* const linear[4], int linearLength, const uint16_t* source,
                      int mapX0, int mapY0, int sourceStride, int bits, const KernelRegion& region, int stepX,
                      const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight);
int ApplyShading(bool oneTable, const double* const linear[4], int linearLength, const uint16_t* source, int mapX0,
                 int mapY0, int sourceStride, int bits, const KernelRegion& region, int stepX, int stepY,
                 const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight);

// 8-bit frames through byte expansion tables.
struct ByteTransfer {
    int inputBits = 8;
    int outputBits = 16;
    int kind = 0;   // transfer kind of BuildByteExpansionTable
};

// Every row and column of the region (no steps), four tables by position.
int ApplyShadingBayer8(const double* const linear[4], int linearLength, const uint8_t* source, int mapX0, int mapY0,
                       int sourceStride, const ByteTransfer& transfer, const KernelRegion& region,
                       const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight);
// Pixel rows and columns with steps, one table. When the test-file folder is
// set and exists, the source rows 0 .. y0+height-1 are first written to
// "image.bia" there (stride as width, 1 byte per sample).
int ApplyShadingMono8(const double* const linear[4], int linearLength, const uint8_t* source, int mapX0, int mapY0,
                      int sourceStride, const ByteTransfer& transfer, const KernelRegion& region, int stepX,
                      int stepY, const ShadingMaps& maps, uint16_t* destination, int destinationWidth,
                      int destinationHeight);
// Rows of one parity from a half-height field, every column of the region,
// one table without linearisation; destination rows as ApplyShadingField.
int ApplyShadingField8(int fieldFlag, const uint8_t* source, int mapX0, int mapY0, int sourceStride,
                       const ByteTransfer& transfer, const KernelRegion& region, const ShadingMaps& maps,
                       uint16_t* destination, int destinationWidth);
int ApplyShading8(bool oneTable, const double* const linear[4], int linearLength, const uint8_t* source, int mapX0,
                  int mapY0, int sourceStride, const ByteTransfer& transfer, const KernelRegion& region, int stepX,
                  int stepY, const ShadingMaps& maps, uint16_t* destination, int destinationWidth,
                  int destinationHeight);

} // namespace devcore
