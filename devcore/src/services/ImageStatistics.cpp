/*
 * Reduces raw frames to region sums and histograms, derives levels, means and profiles from them,
 * and uses such figures to correct frames. SumRegion and HistogramRegion do the stepped walks;
 * starting at column k & 1 and row k >> 1 with steps of 2, they see one Bayer channel at a time.
 * Column correction runs in a fixed order: reference rows are summed per column, the sums become
 * smoothed offsets, and the offsets are added while the output window is written. CChannelLevelLut
 * is the only part that keeps state between calls: its first Apply after Init stores the channel
 * sums that later frames are scaled to.
 */
#include "services/ImageStatistics.h"

#include "kernels/KernelGeometry.h"
#include "kernels/PlaneTools.h"
#include "kernels/Shading.h"

#include "core/Numerik.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace devcore {

namespace {

inline int SampleAt(const void* samples, int kind, std::size_t index) {
    return kind == kSamples16 ? int(static_cast<const uint16_t*>(samples)[index])
                              : int(static_cast<const uint8_t*>(samples)[index]);
}

// Positions start, start + step, ... below end.
inline int64_t Positions(int start, int end, int step) {
    // Rounds the division up so that a partial last step still counts: start 1, end 6, step 2
    // gives (5 + 1) / 2 = 3, for 1, 3 and 5. The step must be at least 1.
    return end > start ? (int64_t(end) - start + step - 1) / step : 0;
}

// The three-value fit that replaces both ends of a smoothed profile.
void FitEnds(double* v, int count) {
    // Both ends are computed before either is stored, because with three values each fit reads the
    // other end. The weights add up to 1 and keep a straight line: 0, 1, 2 gives about 0 and 2
    // again.
    if (count < 3) return;   // the fit needs three values
    const double first = 0.91666667 * v[0] + 0.16666667 * v[1] - 0.08333333 * v[2];
    const double last = 0.16666667 * v[count - 2] + 0.91666667 * v[count - 1] - 0.08333333 * v[count - 3];
    v[0] = first;
    v[count - 1] = last;
}

// Needs separate input and output: the running sum later subtracts input values at positions
// already written to the output. The cost per value does not grow with the window.
void SmoothPass(const double* in, double* out, int count, int half) {
    // Running sum over the window [i - h, i + h], h shrinking at the ends.
    double sum = 0;
    // lo = 0 with hi = -1 is the empty window, so the first pass of the loop adds value 0 itself.
    int lo = 0, hi = -1;
    for (int i = 0; i < count; ++i) {
        // The half width is cut to the distance from the nearer end, which keeps the window
        // centred. With 5 values and half 2 it runs 0, 1, 2, 1, 0, so both end values pass through
        // unsmoothed until FitEnds replaces them.
        const int h = std::min({half, i, count - 1 - i});
        const int wantLo = i - h, wantHi = i + h;
        while (hi < wantHi) sum += in[++hi];
        while (lo < wantLo) sum -= in[lo++];
        while (lo > wantLo) sum += in[--lo];
        while (hi > wantHi) sum -= in[hi--];
        out[i] = sum / double(2 * h + 1);
    }
}

} // namespace

int SumRegion(const void* samples, int stride, int kind, int x0, int y0, int x1, int y1, int stepX, int stepY,
              double& sum, int& count) {
    // Must come before Positions, which divides by the step, and before the loops, which would not
    // advance with a step of 0.
    stepX = NormalStep(stepX);
    stepY = NormalStep(stepY);
    sum = 0;
    const int64_t columns = Positions(x0, x1, stepX), rows = Positions(y0, y1, stepY);
    // The position count is worked out from the geometry in 64 bits and capped to fit an int. It
    // is set before the checks below, so a null frame still reports its count and rows, with a sum
    // of 0.
    count = int(std::min<int64_t>(columns * rows, INT32_MAX));
    if (!samples || x0 < 0 || y0 < 0 || stride <= 0) return int(rows);
    // x1 and y1 are not checked against the frame; the caller keeps them within the stride and the
    // rows present.
    for (int y = y0; y < y1; y += stepY) {
        const std::size_t row = std::size_t(y) * std::size_t(stride);
        for (int x = x0; x < x1; x += stepX) sum += SampleAt(samples, kind, row + std::size_t(x));
    }
    return int(rows);
}

int HistogramRegion(const void* samples, int stride, int height, int kind, int x0, int y0, int stepX, int stepY,
                    uint32_t* histogram, int bins, int& count) {
    count = 0;
    if (!histogram || bins <= 0) return 0;
    // Cleared before the sample checks, so a rejected frame leaves an all-zero histogram, and one
    // buffer can serve several calls in a row.
    std::fill(histogram, histogram + bins, 0u);
    if (!samples || stride <= 0 || x0 < 0 || y0 < 0) return 0;
    stepX = NormalStep(stepX);
    stepY = NormalStep(stepY);
    for (int y = y0; y < height; y += stepY) {
        const std::size_t row = std::size_t(y) * std::size_t(stride);
        // The region reaches to the stride, so the stride passed must be the true image width, or
        // padding would be counted as samples.
        for (int x = x0; x < stride; x += stepX) {
            const int v = SampleAt(samples, kind, row + std::size_t(x));
            // Samples are unsigned, so only the upper side needs a limit.
            ++histogram[v < bins ? v : bins - 1];
            ++count;
        }
    }
    return count;
}

int FindLevelFromTop(int64_t threshold, const uint32_t* histogram, int bins, int& level, int64_t& cumulative) {
    cumulative = 0;
    // The output parameter is itself the loop variable. For counts {5, 3, 2} and threshold 4 the
    // total is 2 at level 2 and 5 at level 1, so the answer is 1. A threshold of 0 is met at once
    // and gives the top bin.
    for (level = bins - 1; level >= 0; --level) {
        cumulative += histogram[level];
        if (cumulative >= threshold) return level;
    }
    level = -1;
    return level;
}

int FindLevelFromBottom(int64_t threshold, const uint32_t* histogram, int bins, int& level, int64_t& cumulative) {
    cumulative = 0;
    // Mirror of the search from the top: a threshold of 0 gives level 0 even when that bin is
    // empty.
    for (level = 0; level < bins; ++level) {
        cumulative += histogram[level];
        if (cumulative >= threshold) return level;
    }
    level = bins;
    return level;
}

double GetHistogramMean(const uint32_t* histogram, int bins, int64_t total) {
    if (total <= 0) return 0;
    double s = 0;
    for (int i = 0; i < bins; ++i) s += double(i) * histogram[i];
    return s / double(total);
}

double GetHistogramInverseMean(const uint32_t* histogram, int bins, int64_t total) {
    if (total <= 0) return 0;
    double s = 0;
    // Level 0 has no inverse and is left out of the sum, but its samples still count in the total
    // and lower the result: counts {1, 1, 2} give (1/1 + 2/2) / 4 = 0.5.
    for (int i = 1; i < bins; ++i) s += histogram[i] / double(i);
    return s / double(total);
}

int GetFrameLevels(const FrameLevelsRequest& q) {
    if (!q.low && !q.high && !q.mean && !q.level) return 0;
    // At least 8 bits, so byte frames get 256 bins and no byte value is folded into the last one.
    const int bits = std::clamp(q.bits, 8, 16);
    const int kind = bits <= 8 ? kSamples8 : kSamples16;
    const int bins = 1 << bits;
    std::vector<uint32_t> histogram;
    try {
        histogram.resize(std::size_t(bins));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    int count = 0;
    HistogramRegion(q.samples, q.width, q.height, kind, 0, 0, 1, 1, histogram.data(), bins, count);
    int level = 0;
    int64_t cumulative = 0;
    // Truncated, so with fewer than 100 samples the threshold is 0 and the levels become the ends
    // of the range, 0 and bins - 1.
    const int64_t onePercent = int64_t(0.01 * count);
    if (q.low) *q.low = FindLevelFromBottom(onePercent, histogram.data(), bins, level, cumulative);
    if (q.high) *q.high = FindLevelFromTop(onePercent, histogram.data(), bins, level, cumulative);
    if (q.mean) *q.mean = GetHistogramMean(histogram.data(), bins, count);
    // A fraction outside (0, 1] leaves the output untouched. With 1000 samples and fraction 0.75
    // the search stops at the highest level that has at least 250 samples at or above it.
    if (q.level && q.fraction > 0 && q.fraction <= 1)
        *q.level = FindLevelFromTop(int64_t((1 - q.fraction) * count), histogram.data(), bins, level, cumulative);
    return 0;
}

int GetChannelLevels(const void* samples, int width, int height, int bits, int levels[4], double means[4],
                     double inverseMeans[4]) {
    // Unlike GetFrameLevels this allows fewer than 8 bits; samples above the highest level then
    // fall into the last bin.
    const int b = std::clamp(bits, 1, 16);
    const int kind = b <= 8 ? kSamples8 : kSamples16;
    const int bins = 1 << b;
    std::vector<uint32_t> histogram;
    try {
        histogram.resize(std::size_t(bins));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (int k = 0; k < 4; ++k) {
        int count = 0;
        // Refills the shared histogram for each channel; k = 2, for example, starts at column 0,
        // row 1. The count is that of the channel alone, so the 1 % below is relative to it.
        HistogramRegion(samples, width, height, kind, k & 1, k >> 1, 2, 2, histogram.data(), bins, count);
        int level = 0;
        int64_t cumulative = 0;
        if (levels) levels[k] = FindLevelFromTop(int64_t(0.01 * count), histogram.data(), bins, level, cumulative);
        if (means) means[k] = GetHistogramMean(histogram.data(), bins, count);
        if (inverseMeans) inverseMeans[k] = GetHistogramInverseMean(histogram.data(), bins, count);
    }
    return 0;
}

void GetChannelMeans(const uint16_t* mosaic, int width, int height, double means[4]) {
    for (int k = 0; k < 4; ++k) means[k] = 0;
    if (!mosaic || width <= 0 || height <= 0) return;
    const double area = double(width) * double(height);
    for (int k = 0; k < 4; ++k) {
        double sum = 0;
        int count = 0;
        SumRegion(mosaic, width, kSamples16, k & 1, k >> 1, width, height, 2, 2, sum, count);
        // Divides by a quarter of the frame area instead of the counted samples; the two agree
        // when width and height are both even.
        means[k] = sum * 4 / area;
    }
}

void SmoothProfile(const double* values, double* out, int count, int window, int passes) {
    if (!values || !out || count <= 0) return;
    if (window <= 2 || passes <= 0) {
        if (out != values) std::memmove(out, values, sizeof(double) * std::size_t(count));
        return;
    }
    std::vector<double> temp(static_cast<std::size_t>(count));
    // The first pass reads from this copy, which is what allows the output to be the input array.
    std::vector<double> source(values, values + count);
    // The window is centred on a value and so has an odd length, 2 * half + 1: a window of 4
    // averages 5 values.
    const int half = window / 2;
    // Passes alternate between the temporary and the output so that the
    // last one ends in the output.
    for (int p = 0; p < passes; ++p) {
        // With three passes the targets are out, temp, out, and each later pass reads what the one
        // before it wrote, its fitted ends included.
        double* target = ((passes - 1 - p) % 2 == 0) ? out : temp.data();
        const double* in = p == 0 ? source.data() : (target == out ? temp.data() : out);
        SmoothPass(in, target, count, half);
        FitEnds(target, count);
    }
}

int SumReferenceRows(const ColumnOffsetRecord& r, const int16_t* rows, int count, const uint32_t* table,
                     double* sums) {
    // ApplyColumnOffsets decides the input width by the same test; the two must stay alike, or
    // offsets and samples would come from different readings of the frame.
    const bool bytes = table != nullptr || r.bits <= 8;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const int row = rows[i];
        // Skipped rows are left out of the returned count too, so the later division matches what
        // was summed. A row listed twice is added and counted twice.
        if (row < 0 || row >= r.rowLimit) continue;
        const std::size_t base = std::size_t(row) * std::size_t(r.width);
        for (int c = 0; c < r.width; ++c) {
            int v;
            if (bytes) {
                const uint8_t b = static_cast<const uint8_t*>(r.frame)[base + std::size_t(c)];
                v = table ? int(table[b] & 0xFFFF) : int(b);
            } else {
                v = static_cast<const uint16_t*>(r.frame)[base + std::size_t(c)];
            }
            // Adds to what is there, so the caller hands in zeroed sums, one for each frame
            // column.
            sums[c] += v;
        }
        ++used;
    }
    return used;
}

void ComputeColumnOffsets(const double* sum1, int rows1, const double* sum2, int rows2, int columns, int window,
                          int* offsets) {
    // The lists are pooled by rows, not averaged separately: sums of 190 over 2 rows and 101 over
    // 1 row give a mean of 97 and an offset of 3.
    const int rows = rows1 + rows2;
    if (rows <= 0) {
        std::fill(offsets, offsets + columns, 0);
        return;
    }
    std::vector<double> v(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) v[std::size_t(c)] = 100 - (sum1[c] + sum2[c]) / rows;
    // Smoothing in place works because SmoothProfile copies its input first.
    if (window >= 2) SmoothProfile(v.data(), v.data(), columns, window, 1);
    // The cast drops the fraction toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
    for (int c = 0; c < columns; ++c) offsets[c] = int(v[std::size_t(c)]);
}

void ApplyColumnOffsets(const ColumnOffsetRecord& r, const uint32_t* table, const int* offsets) {
    const bool bytesIn = table != nullptr || r.bits <= 8;
    const bool wordsOut = r.outBits >= 9;
    const int maxOut = wordsOut || table ? MaxSample(r.outBits) : 255;
    if (r.x0 < 0 || r.y0 < 0 || r.x0 >= r.width) return;
    // Clips the output to what the frame holds. A y0 at or past the row limit gives no rows, and
    // output outside the clipped area is not written.
    const int rows = std::min(r.outHeight, r.rowLimit - r.y0);
    const int columns = std::min(r.outWidth, r.width - r.x0);
    for (int i = 0; i < rows; ++i) {
        const std::size_t src = std::size_t(r.y0 + i) * std::size_t(r.width) + std::size_t(r.x0);
        const std::size_t dst = std::size_t(i) * std::size_t(r.outWidth);
        for (int j = 0; j < columns; ++j) {
            int v;
            if (bytesIn) {
                const uint8_t b = static_cast<const uint8_t*>(r.frame)[src + std::size_t(j)];
                v = table ? int(table[b] & 0xFFFF) : int(b);
            } else {
                v = static_cast<const uint16_t*>(r.frame)[src + std::size_t(j)];
            }
            // Offsets are indexed by frame column, not output column: with x0 = 10 the first
            // output column takes offsets[10]. The sum is formed as a signed int, so a negative
            // result is clamped to 0 before the narrowing cast.
            v = std::clamp(v + offsets[r.x0 + j], 0, maxOut);
            if (wordsOut) static_cast<uint16_t*>(r.out)[dst + std::size_t(j)] = uint16_t(v);
            else static_cast<uint8_t*>(r.out)[dst + std::size_t(j)] = uint8_t(v);
        }
    }
}

int CorrectColumnOffsets(const ColumnOffsetRecord& r) {
    if (!r.frame || !r.out || r.width <= 0 || r.rowLimit <= 0) return 1;
    try {
        uint32_t tableStore[256];
        const uint32_t* table = nullptr;
        // The same table serves summing and applying, so the offsets are in the units of the
        // values they are added to.
        if (r.transferKind != 0) {
            BuildByteExpansionTable(r.transferKind, 8, nullptr, tableStore, MaxSample(r.outBits));
            table = tableStore;
        }
        const ReferenceRows& ref = r.reference;
        const int n1 = std::clamp(ref.count1, 0, kMaxReferenceRows);
        // The second list starts right after the first in the shared array and gets only the room
        // left: counts of 30 and 20 become 30 and 10.
        const int n2 = std::clamp(ref.count2, 0, kMaxReferenceRows - n1);
        std::vector<double> sum1(std::size_t(r.width), 0.0), sum2(std::size_t(r.width), 0.0);
        const int rows1 = SumReferenceRows(r, ref.rows, n1, table, sum1.data());
        const int rows2 = SumReferenceRows(r, ref.rows + n1, n2, table, sum2.data());
        std::vector<int> offsets(std::size_t(r.width));
        ComputeColumnOffsets(sum1.data(), rows1, sum2.data(), rows2, r.width, ref.window, offsets.data());
        ApplyColumnOffsets(r, table, offsets.data());
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int CChannelLevelLut::Init(int width, int height, int bits) {
    m_width = width;
    m_height = height;
    m_bits = std::clamp(bits, 1, 16);
    // Makes the next Apply take a new reference.
    m_calls = 0;
    m_entrySize = m_bits <= 8 ? 1 : 2;
    // Sized by the storage type, not the bit depth, so a stray sample above the nominal range
    // still indexes inside the table.
    const int entries = m_bits <= 8 ? 256 : 65536;
    try {
        if (m_table.Resize(std::size_t(entries) * std::size_t(m_entrySize)) != 0) return 1;
    } catch (const std::bad_alloc&) {
        m_table.Free();
        return 1;
    }
    const int top = (1 << m_bits) - 1;
    for (int i = 0; i < entries; ++i) {
        // Entries beyond the top level are set only here, since Apply rewrites just the first 1 <<
        // bits. At 12 bits, entry 5000 stays 4095.
        const int v = std::min(i, top);
        if (m_entrySize == 1) static_cast<uint8_t*>(m_table.GetBlock())[i] = uint8_t(v);
        else static_cast<uint16_t*>(m_table.GetBlock())[i] = uint16_t(v);
    }
    return 0;
}

int CChannelLevelLut::Apply(void* frame) {
    if (!frame || !m_table.GetBlock() || m_width <= 0 || m_height <= 0) return 1;
    const int kind = m_entrySize == 1 ? kSamples8 : kSamples16;
    double sums[4];
    for (int k = 0; k < 4; ++k) {
        int count = 0;
        SumRegion(frame, m_width, kind, k & 1, k >> 1, m_width, m_height, 2, 2, sums[k], count);
    }
    // The first frame only supplies the reference sums and is itself left unchanged.
    if (m_calls == 0) {
        m_referenceMax = 0;
        for (int k = 0; k < 4; ++k) {
            m_reference[k] = sums[k];
            m_referenceMax = std::max(m_referenceMax, sums[k]);
        }
    } else {
        const int levels = 1 << m_bits;
        const int entries = m_entrySize == 1 ? 256 : 65536;
        for (int k = 0; k < 4; ++k) {
            // A channel with no light now or in the reference keeps its samples.
            if (!(sums[k] > 0) || !(m_reference[k] > 0)) continue;
            // Reference 3000 against a current sum of 2000 gives 1.5, so level 100 maps to 150; at
            // 12 bits level 3000 would reach 4500 and is held at 4095.
            const double factor = m_reference[k] / sums[k];
            for (int i = 0; i < levels; ++i) {
                const int v = pixcore::RoundClamp<int>(i * factor, 0, levels - 1);
                if (m_entrySize == 1) static_cast<uint8_t*>(m_table.GetBlock())[i] = uint8_t(v);
                else static_cast<uint16_t*>(m_table.GetBlock())[i] = uint16_t(v);
            }
            // The one table is refilled for each channel, so it has to be applied before the next
            // channel overwrites it. The frame is both source and target.
            ApplyChannelLut(frame, m_width, m_height, m_bits, k, m_table.GetBlock(), entries, frame);
        }
    }
    ++m_calls;
    return 0;
}

// Releases the table only; the call count stays until the next Init.
void CChannelLevelLut::Free() { m_table.Free(); }

} // namespace devcore
