#pragma once
// Describing DvcImage records and the sizes of what they describe. Sizes are
// computed in size_t with overflow checks: a geometry whose memory cannot be
// expressed is refused, never wrapped into a small buffer.
#include "devcore/DvcRecords.h"

#include <cstddef>
#include <cstdint>

namespace devcore {

// Bytes of one sample: 1 up to 8 bits, else 2 (16-bit little-endian).
inline int BytesPerSample(int bits) { return bits <= 8 ? 1 : 2; }

// width * ceil(bits/8) * height; false for negative sizes or overflow.
bool PlaneBytes(int width, int height, int bits, std::size_t& bytes);

// DIB row: 3 bytes per pixel, rounded up to a multiple of 4 (0 for width <= 0).
std::size_t DibRowSize(int width);
// DIB row size * height; 0 for a non-positive size or one that overflows.
std::size_t GetDibSize(int width, int height);

// Table length for a bit depth: 2^max(bits, 8). Samples are 16-bit, so a
// depth above 16 needs no longer table than 16 bits.
int GetLutLength(int bits);

// Data pointer, no planes, format 1, geometry; attribute words 36, 40, 44
// cleared; the Bayer phase and the later attributes stay.
void SetSinglePlaneImage(void* data, int width, int height, int bits, DvcImage& image);
// No data pointer, the three planes, format 3, geometry; words 36, 40, 44
// cleared.
void SetPlanarImage(void* plane0, void* plane1, void* plane2, int width, int height, int bits, DvcImage& image);

// The seven words from the Bayer phase to the white level.
void CopyImageAttributes(const DvcImage& source, DvcImage& destination);

// True for a phase of a Bayer mosaic (1..4).
inline bool IsBayerPhase(int phase) { return phase >= 1 && phase <= 4; }

} // namespace devcore
