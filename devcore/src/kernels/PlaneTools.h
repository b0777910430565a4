#pragma once
// Small plane tools of the raw engine: channel look-up, decimation with a
// black offset, plane means, bit-depth reduction, subsampling and the
// exposure tick conversion.
#include "devcore/DvcRecords.h"

#include <cstddef>
#include <cstdint>

namespace devcore {

// Every sample of Bayer channel 0..3: destination = table[source], the
// index cut to the table's length. 16-bit samples and entries for bits > 8,
// bytes otherwise. Other positions are not touched; in place allowed.
void ApplyChannelLut(const void* source, int width, int height, int bits, int channel, const void* table,
                     int tableLength, void* destination);

// In place on each of the three planes: output (i, j) = max(0, source
// (i*stepY, j*stepX) - offset), floor(width/stepX) x floor(height/stepY);
// the new size is stored. Nothing happens for a missing plane, a size or
// step below 1, or a kind other than 1 (bytes) or 2 (16-bit).
void DecimatePlanesMinusOffset(void* const planes[3], int& width, int& height, int kind, int stepX, int stepY,
                               int offset);
// Mean of the first `count` samples of each plane minus the offset (0 for a
// plane without samples).
void GetPlaneMeansMinusOffset(const void* const planes[3], std::size_t count, int kind, double means[3],
                              double offset);

// Each sample shifted right into a byte (a negative shift counts as 0).
void ShiftSamplesToBytes(const uint16_t* samples, int width, int height, int shift, uint8_t* out);
// Only when width, height and format agree: one or three planes reduced to
// the destination's depth; attributes copied, white level 255. Returns 0
// when converted, 1 otherwise.
int ConvertImageTo8Bit(const DvcImage& source, DvcImage& destination);

// Steps rounded up to even (sx', sy'); destination (2J + r, 2K + c) takes
// source (r + J*sy', c + K*sx') within the destination size.
void ExtractBayerSubsample(const void* source, int width, int height, int bytesPerSample, int stepX, int stepY,
                           void* destination, int destinationWidth, int destinationHeight);
// Every stepX-th sample of every stepY-th row, at most the destination size.
void CopySubsampled(const uint16_t* source, int width, int height, int stepX, int stepY, uint16_t* destination,
                    int destinationWidth, int destinationHeight);

// Exposure in microseconds, rounded, for the 12.288 MHz (index 0) or
// 24.576 MHz (index 1) camera clock.
uint64_t ConvertTicksToExposureTime(uint32_t ticks, int clockIndex);

} // namespace devcore
