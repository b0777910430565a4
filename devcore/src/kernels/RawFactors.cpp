/*
 * Applies a factor, an offset and optional linearisation tables to raw samples, channel by
 * channel. The public raw-factor functions turn a region and its steps into KernelAxis objects and
 * hand them to RunRawFactors, with small functions that map positions to channels and rows. That
 * routine chooses between copying, vectorised rows, look-up tables and single samples. It
 * allocates its tables and lanes before writing the first row, so kKernelNoMemory leaves the
 * destination untouched. ApplyPlaneGain is a separate path for a single gain.
 */
#include "kernels/RawFactors.h"

#include "kernels/KernelResult.h"

#include "core/Numerik.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace devcore {

namespace {

// worked is false when the channel's samples pass through unchanged. An empty table means that
// samples are computed one by one. linear points at the caller's table, which must outlive the
// call; it is not owned.
struct Channel {
    bool worked = false;
    double factor = 1;
    int offset = 0;
    const double* linear = nullptr;
    std::vector<uint16_t> table;   // 2^bits entries when built

    // Both round into [0, m], the largest sample.
    uint16_t Direct(uint32_t sample, uint32_t m) const {
        // The offset is added before the factor: factor 1.5, offset -20 and sample 100 give 1.5 *
        // 80 = 120. The sum is taken in double, so a negative offset cannot wrap the unsigned
        // sample.
        return uint16_t(pixcore::RoundClamp<int64_t>(factor * (double(sample) + offset), 0, m));
    }
    // Here the offset moves the table index, and the factor scales the entry read. linear must be
    // set and linearLength at least 1.
    uint16_t Linear(uint32_t sample, int linearLength, uint32_t m) const {
        // The offset may reach past either end of the table: its index is cut.
        const long long i = std::clamp<long long>((long long)sample + offset, 0, linearLength - 1);
        return uint16_t(pixcore::RoundClamp<int64_t>(factor * linear[i], 0, m));
    }
};

// Samples per run of the vectorised rows: its lane patterns stay on the
// stack. Even, so that a run starts on the row's first channel.
constexpr int kRawRun = 256;

// Channel::Direct for the contiguous samples of one row, whose channels
// alternate from sample to sample (or are one); a channel left alone
// passes its samples on as they are. Held at 0 and at the top before the
// truncation instead of branching, which gives Direct's values for
// every finite factor, and vectors.
struct RowLanes {
    double factor[kRawRun];
    double offset[kRawRun];
    uint16_t keep[kRawRun];   // 1: the channel is left alone

    // Lays the two channels out alternately, so that the loop in Run indexes by lane and needs no
    // choice of channel per sample.
    RowLanes(const Channel& even, const Channel& odd) {
        for (int i = 0; i < kRawRun; ++i) {
            const Channel& c = (i & 1) != 0 ? odd : even;
            factor[i] = c.factor;
            offset[i] = double(c.offset);
            keep[i] = c.worked ? 0 : 1;
        }
    }

    // Needs finite factors: an infinite one times 0 is NaN, which the max and min would let
    // through to the integer conversion. RunRawFactors checks this before it builds lanes.
    void Run(const uint16_t* in, uint16_t* out, int n, uint32_t m, double top) const {
        const double* const f = factor;
        const double* const o = offset;
        const uint16_t* const k = keep;
        pixcore::Vektorisiert([=]() PIXCORE_KERN {
            // Each run restarts the lane index at 0, and the even run length makes sample 256 fall
            // on the even channel again.
            for (int i0 = 0; i0 < n; i0 += kRawRun) {
                const int count = std::min(kRawRun, n - i0);
                const uint16_t* const src = in + i0;
                uint16_t* const dst = out + i0;
                for (int i = 0; i < count; ++i) {
                    const uint16_t s = src[i];
                    // The added 0.5 turns truncation into rounding. With 12 bits, factor 1.5 and
                    // offset -20, sample 100 gives 120.5 and stores 120, while sample 4000 gives
                    // 5970.5 and is held at 4095.
                    const double v = f[i] * (double(s & m) + o[i]) + 0.5;
                    const uint16_t d = uint16_t(int32_t(std::min(std::max(v, 0.0), top)));
                    // A channel left alone stores s itself, not s & m, as the sample-by-sample
                    // loop does too.
                    dst[i] = k[i] != 0 ? s : d;
                }
            }
        });
    }
};

// The raw-factor work shared by every layout: `channelOf` gives the channel
// of a source position.
template <class ChannelOf>
int RunRawFactors(const double* const* linear, int linearCount, int linearLength, const RawFactorSet& set,
                  int channelCount, const uint16_t* src, int sourceStride, int bits, const KernelAxis& cols,
                  const KernelAxis& rows, ChannelOf channelOf, int rowOf(int), uint16_t* dst, int dstWidth,
                  int (*dstRowOf)(int, int), int dstRowBase) {
    const int b = KernelBits(bits);
    const uint32_t m = uint32_t(MaxSample(b));
    const double top = m;
    // A factor this close to 1 moves no sample by half a step: for 12 bits the tolerance is 0.5 /
    // 4096, and times 4095 that stays below 0.5, so the rounded result would be the sample itself.
    const double tolerance = 0.5 / double(1 << b);
    // Linearisation is all or nothing: one missing table, or a length below 2^bits, turns it off
    // for every channel without an error result.
    bool useLinear = linear != nullptr && linearLength >= (1 << b);
    for (int k = 0; useLinear && k < linearCount; ++k) useLinear = linear[k] != nullptr;
    Channel ch[4];
    bool anyWorked = false;
    for (int c = 0; c < channelCount; ++c) {
        ch[c].factor = set.factors[c];
        ch[c].offset = set.offsets[c];
        ch[c].linear = useLinear ? linear[linearCount == 1 ? 0 : c] : nullptr;
        // With linear tables each channel is worked, even at factor 1 and offset 0, because the
        // look-up itself can change the samples.
        ch[c].worked = std::abs(set.factors[c] - 1) > tolerance || set.offsets[c] != 0 || useLinear;
        anyWorked = anyWorked || ch[c].worked;
    }
    const long long samples = (long long)cols.Count() * rows.Count();
    // Rows of contiguous samples without linearity tables are computed in
    // vectors, which is faster than building and reading the tables.
    const int n = cols.Count();
    // True when no source column is skipped. A Bayer output of two columns also passes at step 4,
    // as both columns lie in one cell.
    const bool contiguous = n > 0 && cols.Source(n - 1) == cols.Source(0) + n - 1;
    bool vectorRows = !useLinear && anyWorked && contiguous;
    for (int c = 0; c < channelCount; ++c) vectorRows = vectorRows && std::isfinite(ch[c].factor);
    // Linear tables always need the built form, since the loop below has no other path to them.
    // Otherwise building must pay for itself: at 12 bits it takes more than 4 * 4096 = 16384
    // samples.
    const bool buildTables = !vectorRows && (useLinear || (anyWorked && samples > 4LL * (1 << b)));
    try {
        if (buildTables)
            for (int c = 0; c < channelCount; ++c) {
                if (!ch[c].worked) continue;
                // One entry for each value that s & m can take, so the masked look-up below needs
                // no range check.
                ch[c].table.resize(std::size_t(1) << b);
                for (uint32_t j = 0; j <= m; ++j)
                    ch[c].table[j] = ch[c].linear ? ch[c].Linear(j, linearLength, m) : ch[c].Direct(j, m);
            }
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    // The channels of a row depend on its parity only.
    std::unique_ptr<RowLanes> lanes[2];
    if (vectorRows) {
        const int x0 = cols.Source(0);
        for (int parity = 0; parity < 2; ++parity) {
            // The nothrow form gives a null pointer instead of an exception, as this stands
            // outside the try block above.
            lanes[parity].reset(new (std::nothrow)
                                    RowLanes(ch[channelOf(x0, parity)], ch[channelOf(x0 + 1, parity)]));
            if (!lanes[parity]) return kKernelNoMemory;
        }
    }
    for (int jr = 0; jr < rows.Count(); ++jr) {
        const int y = rows.Source(jr);
        // rowOf turns a frame row into a stored source row. The two differ for a field, whose rows
        // are stored without gaps.
        const uint16_t* in = src + std::size_t(rowOf(y)) * std::size_t(sourceStride);
        uint16_t* out = dst + std::size_t(dstRowOf(jr, y) - dstRowBase) * std::size_t(dstWidth);
        if (!anyWorked && contiguous) {
            // Every channel left alone: the row as it is.
            std::memmove(out, in + cols.Source(0), std::size_t(n) * sizeof(uint16_t));
            continue;
        }
        if (vectorRows) {
            const int x0 = cols.Source(0);
            // Lanes are chosen by the parity of the source row y, not of the output index jr,
            // because channelOf works on source positions.
            lanes[y & 1]->Run(in + x0, out, n, m, top);
            continue;
        }
        for (int i = 0; i < cols.Count(); ++i) {
            const int x = cols.Source(i);
            const Channel& c = ch[channelOf(x, y)];
            const uint16_t s = in[x];
            if (!c.worked) {
                out[i] = s;
            } else if (!c.table.empty()) {
                out[i] = c.table[s & m];
            } else {
                // Reached only without linear tables, since those force buildTables, so Direct is
                // the right formula here.
                out[i] = c.Direct(s & m, m);
            }
        }
    }
    return kKernelOk;
}

int SameRow(int y) { return y; }
// A field holds every second frame row: frame rows 4 and 5 are both row 2 of their own field.
int HalfRow(int y) { return y / 2; }
int OutputIndex(int j, int) { return j; }
int FrameRow(int, int y) { return y; }

} // namespace

// Only the columns are cut, to the source stride. The source height is not passed in, so the
// caller must give a region whose rows exist, counted from y0 rounded down to even. Channels are
// numbered 2 * row parity + column parity.
int ApplyRawFactorsBayer(const double* const linear[4], int linearLength, const RawFactorSet& set,
                         const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                         int stepY, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination) return kKernelOk;
    KernelAxis cols = KernelAxis::Bayer(region.x0, region.width, stepX, destinationWidth);
    KernelAxis rows = KernelAxis::Bayer(region.y0, region.height, stepY, destinationHeight);
    cols.Limit(0, sourceStride);
    return RunRawFactors(linear, 4, linearLength, set, 4, source, sourceStride, bits, cols, rows,
                         [](int x, int y) { return 2 * (y & 1) + (x & 1); }, SameRow, destination, destinationWidth,
                         OutputIndex, 0);
}

// Uses only the first table, factor and offset, for all positions.
int ApplyRawFactorsMono(const double* const linear[4], int linearLength, const RawFactorSet& set,
                        const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                        int stepY, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination) return kKernelOk;
    KernelAxis cols = KernelAxis::Pixel(region.x0, region.width, stepX, destinationWidth);
    KernelAxis rows = KernelAxis::Pixel(region.y0, region.height, stepY, destinationHeight);
    cols.Limit(0, sourceStride);
    return RunRawFactors(linear, 1, linearLength, set, 1, source, sourceStride, bits, cols, rows,
                         [](int, int) { return 0; }, SameRow, destination, destinationWidth, OutputIndex, 0);
}

// Writes only the destination rows of the field's own parity and leaves those between them
// untouched, so two calls, one per field, fill a whole frame.
int ApplyRawFactorsField(int firstField, const double* const linear[4], int linearLength, const RawFactorSet& set,
                         const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                         uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination || destinationHeight <= 0) return kKernelOk;
    KernelAxis cols = KernelAxis::Bayer(region.x0, region.width, stepX, destinationWidth);
    cols.Limit(0, sourceStride);
    // Rows of the field's parity from the region's top rounded down to even:
    // every second frame row, so a Bayer axis of step 1 on the even rows
    // with the parity added.
    const int base = region.y0 & ~1;
    const int parity = firstField ? 0 : 1;
    // For y0 3, height 5 and the second field, base is 2, parity 1 and span 5, which gives 3 rows:
    // frame rows 3, 5 and 7. They are read from field rows 1, 2 and 3 and written to destination
    // rows 1, 3 and 5.
    const int span = region.y0 + region.height - base - parity;
    const int count = std::max(0, std::min((span + 1) / 2, (destinationHeight - parity + 1) / 2));
    // The width 2 * count - 1 makes the axis yield exactly count rows at step 2; count 0 gives -1
    // and so an empty axis.
    KernelAxis rows = KernelAxis::Pixel(base + parity, 2 * count - 1, 2, count);
    return RunRawFactors(linear, 4, linearLength, set, 4, source, sourceStride, bits, cols, rows,
                         [](int x, int y) { return 2 * (y & 1) + (x & 1); }, HalfRow, destination, destinationWidth,
                         FrameRow, base);
}

int ApplyRawFactors(bool oneTable, const double* const linear[4], int linearLength, const RawFactorSet& set,
                    const uint16_t* source, int sourceStride, int bits, const KernelRegion& region, int stepX,
                    int stepY, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (oneTable)
        return ApplyRawFactorsMono(linear, linearLength, set, source, sourceStride, bits, region, stepX, stepY,
                                   destination, destinationWidth, destinationHeight);
    return ApplyRawFactorsBayer(linear, linearLength, set, source, sourceStride, bits, region, stepX, stepY,
                                destination, destinationWidth, destinationHeight);
}

int ApplyRawFactorsNoTables(bool oneTable, const RawFactorSet& set, const uint16_t* source, int sourceStride,
                            int bits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                            int destinationWidth, int destinationHeight) {
    // The null table pointer switches linearisation off in RunRawFactors, leaving factors and
    // offsets.
    return ApplyRawFactors(oneTable, nullptr, 0, set, source, sourceStride, bits, region, stepX, stepY, destination,
                           destinationWidth, destinationHeight);
}

// No destination height is passed: the destination must have room for one row per stepY region
// rows, rounded up, each destinationStride samples apart.
int ApplyPlaneGain(double gain, const uint16_t* source, int sourceStride, int bits, const KernelRegion& region,
                   int stepX, int stepY, uint16_t* destination, int destinationStride) {
    if (!source || !destination || region.height <= 0) return kKernelOk;
    const int b = KernelBits(bits);
    const uint32_t m = uint32_t(MaxSample(b));
    KernelAxis cols = KernelAxis::Pixel(region.x0, region.width, stepX, destinationStride);
    const int sy = NormalStep(stepY);
    KernelAxis rows = KernelAxis::Pixel(region.y0, region.height, sy, (region.height - 1) / sy + 1);
    cols.Limit(0, sourceStride);
    // The same tolerance as in RunRawFactors; within it the samples are copied as they are.
    const bool unity = std::abs(gain - 1) <= 0.5 / double(1 << b);
    std::vector<uint16_t> table;
    // Filling the table costs 2^b roundings, so it is built only for more samples than entries: at
    // 12 bits, from 4097 samples on.
    if (!unity && (1LL << b) < (long long)cols.Count() * rows.Count()) {
        try {
            table.resize(std::size_t(1) << b);
        } catch (const std::bad_alloc&) {
            return kKernelNoMemory;
        }
        const uint32_t n = gain > 1 ? uint32_t(std::min<double>(double(m) / gain, double(1 << b))) : (1u << b);
        for (uint32_t i = 0; i <= m; ++i)
            table[i] = i < n ? uint16_t(pixcore::RoundClamp<int64_t>(gain * i, 0, m)) : uint16_t(m);
    }
    for (int j = 0; j < rows.Count(); ++j) {
        const uint16_t* in = source + std::size_t(rows.Source(j)) * std::size_t(sourceStride);
        uint16_t* out = destination + std::size_t(j) * std::size_t(destinationStride);
        for (int i = 0; i < cols.Count(); ++i) {
            const uint16_t s = in[cols.Source(i)];
            if (unity) out[i] = s;
            else if (!table.empty()) out[i] = table[s & m];
            else out[i] = uint16_t(pixcore::RoundClamp<int64_t>(gain * s, 0, m));
        }
    }
    return kKernelOk;
}

} // namespace devcore
