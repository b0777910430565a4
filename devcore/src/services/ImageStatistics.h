#pragma once
// Statistics of raw frames (region sums, histograms and the levels and means
// taken from them, per-channel means, profile smoothing), the column-offset
// correction built on them, and the channel levelling of the sensor-shift
// calibration. Free functions over plain sample arrays: reentrant, never
// throwing. Bayer channel k sits at column parity k & 1 and row parity k >> 1.
//
// A quotient whose divisor is 0 (no samples, an empty region, a reference
// sum of 0) gives the neutral value: 0 for a mean, 1 for a factor.
#include "tk/TKMemory.h"

#include <cstdint>

namespace devcore {

// Samples are 16-bit for bytes kind 2, else bytes.
enum SampleKind : int { kSamples8 = 1, kSamples16 = 2 };

// Sum of the samples at columns x0, x0 + stepX, ... below x1 on rows y0,
// y0 + stepY, ... below y1; count = the number of positions. Returns the
// row count. Steps below 1 count as 1.
int SumRegion(const void* samples, int stride, int kind, int x0, int y0, int x1, int y1, int stepX, int stepY,
              double& sum, int& count);

// Clears `bins` entries and counts the stepped region from (x0, y0) to the
// frame end; a sample beyond the last bin is counted in the last bin.
// Returns the number of samples counted.
int HistogramRegion(const void* samples, int stride, int height, int kind, int x0, int y0, int stepX, int stepY,
                    uint32_t* histogram, int bins, int& count);

// Highest level L with count(samples >= L) >= threshold (-1 when never
// reached); `cumulative` is the count reached at L.
int FindLevelFromTop(int64_t threshold, const uint32_t* histogram, int bins, int& level, int64_t& cumulative);
// Lowest level L with count(samples <= L) >= threshold (bins when never reached).
int FindLevelFromBottom(int64_t threshold, const uint32_t* histogram, int bins, int& level, int64_t& cumulative);

double GetHistogramMean(const uint32_t* histogram, int bins, int64_t total);
// Sum over levels >= 1 of count / level, over the total.
double GetHistogramInverseMean(const uint32_t* histogram, int bins, int64_t total);

struct FrameLevelsRequest {
    const void* samples = nullptr;  // bytes when bits <= 8, else 16-bit
    int width = 0;
    int height = 0;
    int bits = 8;
    int* low = nullptr;             // level reached from the bottom by 1 %
    int* high = nullptr;            // level reached from the top by 1 %
    double* mean = nullptr;
    int* level = nullptr;           // reached from the top by (1 - fraction)
    double fraction = 0;
};
// Any output may be absent; with none nothing is done. 0, or 1 when the
// histogram cannot be had.
int GetFrameLevels(const FrameLevelsRequest& request);

// Per Bayer channel of a 16-bit (bits > 8) or 8-bit mosaic: the level
// reached from the top by 1 % of the channel's samples, the mean and the
// inverse mean. Any output array may be absent. 0, or 1 without memory.
int GetChannelLevels(const void* samples, int width, int height, int bits, int levels[4], double means[4],
                     double inverseMeans[4]);

// Per channel of a 16-bit mosaic: channel sum * 4 / (width * height).
void GetChannelMeans(const uint16_t* mosaic, int width, int height, double means[4]);

// Moving mean over `window` values, shrinking symmetrically at both ends,
// with a three-value end fit; repeated `passes` times. Copies with a window
// of 2 or less or no passes. `values` and `out` may be the same.
void SmoothProfile(const double* values, double* out, int count, int window, int passes);

// ---- column-offset correction ----

constexpr int kMaxReferenceRows = 40;

struct ReferenceRows {
    int16_t rows[kMaxReferenceRows] = {};  // list 1, then list 2
    int count1 = 0;
    int count2 = 0;
    int window = 0;                       // smoothing window of the offsets
};

struct ColumnOffsetRecord {
    const void* frame = nullptr;
    int width = 0;          // row stride of the frame
    int rowLimit = 0;       // rows of the frame
    int bits = 0;
    int x0 = 0;
    int y0 = 0;
    int transferKind = 0;   // 0: 16-bit input (bytes when bits <= 8); else 8-bit input through a table
    void* out = nullptr;
    int outWidth = 0;
    int outHeight = 0;
    int outBits = 0;        // >= 9: 16-bit output, else bytes
    ReferenceRows reference;
};

// Adds every column of each listed row below the row limit to the column's
// sum (table value when a table is given); returns the rows used.
int SumReferenceRows(const ColumnOffsetRecord& r, const int16_t* rows, int count, const uint32_t* table,
                     double* sums);
// offset[c] = 100 - (sum1 + sum2) / rows, smoothed, truncated; 0 without rows.
void ComputeColumnOffsets(const double* sum1, int rows1, const double* sum2, int rows2, int columns, int window,
                          int* offsets);
void ApplyColumnOffsets(const ColumnOffsetRecord& r, const uint32_t* table, const int* offsets);
// 0, or 1 for a record without frame, output or width, or without memory.
int CorrectColumnOffsets(const ColumnOffsetRecord& r);

// ---- channel levelling ----

// Levels the four Bayer channels of each frame to the sums of the first one
// through a look-up table. One owner, one thread.
class CChannelLevelLut {
public:
    CChannelLevelLut() = default;
    CChannelLevelLut(const CChannelLevelLut&) = delete;
    CChannelLevelLut& operator=(const CChannelLevelLut&) = delete;

    // 0, or 1 when the table cannot be had.
    int Init(int width, int height, int bits);
    // The frame is the stored geometry's bytes (bits <= 8) or 16-bit samples.
    // 0, or 1 before Init.
    int Apply(void* frame);
    void Free();

    int CallCount() const { return m_calls; }

private:
    TKMemory m_table;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_entrySize = 0;
    int m_calls = 0;
    double m_reference[4] = {};
    double m_referenceMax = 0;
};

} // namespace devcore
