/*
 * Handles the memory blocks that hold black and white reference frames: it lays them out and
 * checks them, averages and subtracts frames, computes gain and offset maps, and makes copies
 * resized for a readout mode or a binning. A block is a header of 32-bit words, the samples, for
 * black blocks a row of column means, and a closing magic word. CheckBlock turns a raw pointer
 * into a ShadingBlockView; CShadingBlockBuffer works out the new geometry from that view and lets
 * Build convert the samples into its own memory. Channel factors and levels are mixed separately
 * to match a binning.
 */
#include "kernels/ShadingBlocks.h"

#include "tk/tk_time.h"

#include "core/Numerik.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace devcore {

namespace {

// Largest gain the 16-bit map can hold: 15.99976 * 4096 = 65535.02, which truncates to 65535.
constexpr double kMaxGain = 15.99976;
constexpr int kFixedSensorWidth = 3120;
constexpr int kFixedSensorHeight = 2330;

int BytesOf(int bits) { return (bits + 7) / 8; }

uint32_t NowSeconds() { return uint32_t(tk_time_now() >> 16); }

bool GeometryOk(int width, int height, int bits) {
    return width > 0 && height > 0 && bits >= 9 && bits <= 16;
}

// The magic number goes into word 1 and again into the last word, and CheckBlock compares both.
// size must be a multiple of 4, which the size functions ensure; the samples in between are not
// touched.
void WriteHeader(uint32_t* w, uint32_t size, uint32_t magic, uint32_t offset16, int width, int height, int bits) {
    w[0] = size;
    w[1] = magic;
    w[2] = offset16;
    w[3] = 4;
    w[4] = uint32_t(width);
    w[5] = uint32_t(height);
    w[6] = uint32_t(bits);
    w[size / 4 - 1] = magic;
}

// Returns 0 for a usable block and 2 otherwise, and fills view only on success. The view points
// into the caller's block without const, so writes through it change that block, and it is valid
// only as long as the block is.
int CheckBlock(const void* block, bool white, ShadingBlockView& view) {
    if (!block || reinterpret_cast<uintptr_t>(block) % 4 != 0) return 2;
    auto* w = static_cast<uint32_t*>(const_cast<void*>(block));
    const uint32_t magic = white ? kWhiteMagic : kBlackMagic;
    // The size word is read first and alone: until it is known to cover
    // the header, no other word is.
    const uint32_t size = w[0];
    const uint32_t headerBytes = white ? 4 * kWtData : 4 * kBkData;
    if (size < headerBytes + 4) return 2;
    if (w[1] != magic || w[2] != uint32_t(white ? kWhiteDataOffset16 : kBlackDataOffset16)) return 2;
    const int width = int32_t(w[4]);
    const int height = int32_t(w[5]);
    const int bits = int32_t(w[6]);
    if (!GeometryOk(width, height, bits)) return 2;
    // Computed in 64 bits, so large dimensions cannot wrap into a small number. A block larger
    // than needed is accepted, with its closing magic expected at the declared end.
    const uint64_t needed = white ? GetWhiteShadingBlockSize(width, height, 2)
                                  : GetBlackShadingBlockSize(width, height, 2);
    if (uint64_t(size) < needed) return 2;
    if (w[size / 4 - 1] != magic) return 2;
    view.words = w;
    view.width = width;
    view.height = height;
    view.bits = bits;
    view.size = size;
    view.samples = reinterpret_cast<uint16_t*>(w + (white ? kWtData : kBkData));
    view.columnMeans = white ? nullptr : view.samples + std::size_t(width) * std::size_t(height);
    return 0;
}

} // namespace

// One row beyond height holds the column means; 64 more bytes are added and the sum is rounded up
// to a multiple of 4. For 5 x 2 samples of 2 bytes: 30 + 64 = 94, so 96.
uint64_t GetBlackShadingBlockSize(int width, int height, int bytes) {
    if (width <= 0 || height <= 0 || bytes <= 0) return 0;
    if (width == 1536 && height == 232) return uint64_t(bytes) * 1536u * 235u + 64u;
    return (uint64_t(width) * (uint64_t(height) + 1) * uint64_t(bytes) + 67u) & ~uint64_t(3);
}

uint64_t GetWhiteShadingBlockSize(int width, int height, int bytes) {
    if (width <= 0 || height <= 0 || bytes <= 0) return 0;
    return (uint64_t(width) * uint64_t(bytes) * uint64_t(height) + 99u) & ~uint64_t(3);
}

uint64_t GetRawFrameSize(int width, int height, int bytes) {
    if (width <= 0 || height <= 0 || bytes <= 0) return 0;
    if (width == 1536 && height == 232) return uint64_t(bytes) * 1536u * 234u + kRawFrameHeaderBytes;
    return (uint64_t(width) * uint64_t(height) * uint64_t(bytes) + 611u) & ~uint64_t(3);
}

int CheckBlackBlock(const void* block, ShadingBlockView& view) { return CheckBlock(block, false, view); }
int CheckWhiteBlock(const void* block, ShadingBlockView& view) { return CheckBlock(block, true, view); }

// The block must have at least GetBlackShadingBlockSize bytes. Samples and column means keep
// whatever they held. Sizes above 32 bits are refused because the size word could not hold them.
int InitBlackShadingBlock(int width, int height, int bits, uint32_t valueA, uint32_t valueB, void* block) {
    if (!block || !GeometryOk(width, height, bits)) return 2;
    const uint64_t size = GetBlackShadingBlockSize(width, height, BytesOf(bits));
    if (size > 0xFFFFFFFFu) return 2;
    auto* w = static_cast<uint32_t*>(block);
    WriteHeader(w, uint32_t(size), kBlackMagic, kBlackDataOffset16, width, height, bits);
    w[kBkValueA] = valueA;
    w[kBkValueB] = valueB;
    w[kBkTwoExposures] = 0;
    w[kBkTime] = NowSeconds();
    return 0;
}

int InitWhiteShadingBlock(int width, int height, int bits, uint32_t valueA, uint32_t valueB, void* block) {
    if (!block || !GeometryOk(width, height, bits)) return 2;
    const uint64_t size = GetWhiteShadingBlockSize(width, height, BytesOf(bits));
    if (size > 0xFFFFFFFFu) return 2;
    auto* w = static_cast<uint32_t*>(block);
    WriteHeader(w, uint32_t(size), kWhiteMagic, kWhiteDataOffset16, width, height, bits);
    w[kWtValueA] = valueA;
    w[kWtValueB] = valueB;
    w[kWtTime] = NowSeconds();
    return 0;
}

// Blocks are checked for 4-byte alignment only, so the doubles are copied bytewise; reading them
// through a double pointer could be misaligned.
void GetWhiteFactors(const uint32_t* words, double factors[4]) {
    std::memcpy(factors, words + kWtFactors, 4 * sizeof(double));
}

void SetWhiteFactors(uint32_t* words, const double factors[4]) {
    std::memcpy(words + kWtFactors, factors, 4 * sizeof(double));
}

void ComputeColumnMeans(const uint16_t* samples, int width, int height, uint16_t* out) {
    if (!samples || !out || width <= 0 || height <= 0) return;
    for (int x = 0; x < width; ++x) {
        uint64_t sum = 0;
        for (int y = 0; y < height; ++y) sum += samples[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        out[x] = uint16_t((sum + uint64_t(height) / 2) / uint64_t(height));
    }
}

void SubtractBlackFrame(uint16_t* white, const uint16_t* black, std::size_t count) {
    if (!white || !black) return;
    // The floor is 1, not 0, because the map functions divide by the white value and treat 0 as a
    // special case.
    for (std::size_t i = 0; i < count; ++i) white[i] = white[i] > black[i] ? uint16_t(white[i] - black[i]) : 1;
}

// Gives 0 at the short exposure and 1 at the long one: target 30 between 10 and 50 gives 0.5.
// Targets outside the two are extrapolated below 0 or above 1. Equal ticks would divide by zero,
// so the long black alone is used then.
double BlackInterpolationFactor(int target, int shortTicks, int longTicks) {
    if (longTicks == shortTicks) return 1.0;
    return (double(target) - double(shortTicks)) / (double(longTicks) - double(shortTicks));
}

// Subtracts s + f * (long - s) from each white sample, where s is the short column mean. With f =
// 0.5, s = 100, a long black of 140 and a white of 1000: d = 40, table[40] = 20 and the result is
// 880. Returns 2 for bad arguments and 3 without memory, both before white is changed.
int SubtractInterpolatedBlack(uint16_t* white, const uint16_t* longBlack, const uint16_t* shortMeans, int width,
                              int height, int whiteTicks, int longTicks, int shortTicks, int bits) {
    if (!white || !longBlack || !shortMeans || width <= 0 || height <= 0 || bits < 1 || bits > 16) return 2;
    const int lo = std::min(shortTicks, longTicks);
    const int hi = std::max(shortTicks, longTicks);
    // Unlike the map functions this does not extrapolate: the clamp keeps f in 0 to 1, whichever
    // exposure is larger.
    const int t = std::clamp(whiteTicks, lo, hi);
    const double f = BlackInterpolationFactor(t, shortTicks, longTicks);
    const int entries = 1 << bits;
    std::vector<int> table;
    try {
        table.resize(std::size_t(entries));
    } catch (const std::bad_alloc&) {
        return 3;
    }
    for (int i = 0; i < entries; ++i) table[std::size_t(i)] = int(f * i + 0.5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const int s = shortMeans[x];
            // A long black below the short mean counts as no difference. The upper bound keeps the
            // index inside the table even when samples exceed the stated bits.
            const int d = std::clamp(int(longBlack[i]) - s, 0, entries - 1);
            const int v = int(white[i]) - s - table[std::size_t(d)];
            white[i] = uint16_t(std::clamp(v, 1, 65535));
        }
    }
    return 0;
}

namespace {

double ShortAt(const BlackPair& b, int x, std::size_t i) {
    return b.shortIsRow ? double(b.shortSamples[x]) : double(b.shortSamples[i]);
}

// The target black G of both map computations, without the + 8: a black
// estimate below 0 under the root counts as 0.
double TargetBlackRoot(const BlackPair& b, double w) {
    const double level = double(b.shortLevel) + w * (double(b.longLevel) - double(b.shortLevel));
    return std::sqrt(std::max(0.0, level));
}

} // namespace

// The two maps belong together: gain * v + offset equals gain * (v - black) + g, so a sample at
// its interpolated black level lands on g. With g = 20, k = 2000, white = 1000 and black = 50 the
// gain is 2 (8192 in the map) and the offset -80; a sample of 50 gives 20 and one of 300 gives
// 520. Either map pointer may be null and is then skipped.
void ComputeShadingMaps(const BlackPair& black, const uint16_t* white, int width, int height,
                        const int levels[4], const double factors[4], int target, const MapTarget& maps) {
    const double w = BlackInterpolationFactor(target, black.shortTicks, black.longTicks);
    const double g = TargetBlackRoot(black, w) + 8;
    double k[4];
    for (int c = 0; c < 4; ++c) k[c] = double(levels[c]) * factors[c];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const std::size_t m = std::size_t(y) * std::size_t(maps.stride) + std::size_t(x);
            const double s = ShortAt(black, x, i);
            const double bt = s + w * (double(black.longSamples[i]) - s);
            const double kk = k[((y & 1) << 1) | (x & 1)];
            double gain = white[i] == 0 ? kk : kk / double(white[i]);
            // The clamp has to come before the offset is computed, or the offset would compensate
            // for a gain the map cannot store.
            gain = std::clamp(gain, 0.0, kMaxGain);
            const double offset = g - gain * bt;
            if (maps.offset) maps.offset[m] = pixcore::TruncClamp<int16_t>(offset);
            if (maps.gain) maps.gain[m] = pixcore::TruncClamp<uint16_t>(gain * 4096.0);
        }
    }
}

void ComputeWhiteGainMap(const uint16_t* white, int width, int height, const int levels[4], const double factors[4],
                         const MapTarget& maps) {
    if (!maps.gain) return;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const int c = ((y & 1) << 1) | (x & 1);
            double v = factors[c] * double(levels[c]) * 4096.0;
            if (white[i] != 0) v /= double(white[i]);
            maps.gain[std::size_t(y) * std::size_t(maps.stride) + std::size_t(x)] = pixcore::TruncClamp<uint16_t>(v);
        }
    }
}

// The same offset as in ComputeShadingMaps for a gain of 1: with levels interpolated to 144 the
// root is 12, so an interpolated black of 50 gives 12 + 8 - 50 = -30.
void ComputeBlackOffsetMap(const BlackPair& black, int width, int height, int target, const MapTarget& maps) {
    if (!maps.offset) return;
    const double f = BlackInterpolationFactor(target, black.shortTicks, black.longTicks);
    const double g = TargetBlackRoot(black, f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const double s = ShortAt(black, x, i);
            const double v = g + 8 - (s + f * (double(black.longSamples[i]) - s));
            maps.offset[std::size_t(y) * std::size_t(maps.stride) + std::size_t(x)] =
                pixcore::TruncClamp<int16_t>(v);
        }
    }
}

// ---- readout modes ----

bool HasModeGeometry(int mode) {
    // This list has to match the cases in GetModeReferenceGeometry; a mode added only there would
    // not be refused together with a binning.
    switch (mode) {
    case 257: case 258: case 259: case 273: case 274: case 275: case 276: case 277: case 278:
    case 290: case 291: case 292: case 293: case 294: case 295: case 308: case 310: case 312: case 313:
    case 321:
        return true;
    default:
        return false;
    }
}

// Returns 0 on success, 1 to 3 when the size differs from the one the mode expects, 2 for a bad
// binning and 4 for a listed mode combined with a binning.
int GetModeReferenceGeometry(int mode, int binningKind, int xBin, int yBin, int width, int height, bool even,
                             ReferenceGeometry& out) {
    auto evenOf = [](int v) { return v & ~1; };
    auto sized = [&](int w, int h, int kind, int checkW, int checkH, int fail) {
        out = ReferenceGeometry{w, h, kind};
        return (checkW && (w != checkW || h != checkH)) ? fail : 0;
    };
    if (HasModeGeometry(mode) && binningKind != 0) return 4;
    switch (mode) {
    // Adding 1 and clearing the low bit rounds height / 6 up to an even count: height 1544 gives
    // 257, then 258, and passes the check with width 2080.
    case 257: case 258: case 259: return sized(width, evenOf(height / 6 + 1), 1, 2080, 258, 1);
    case 273: case 274: return sized(width, evenOf(height / 8 + 1), 2, 2580, 244, 2);
    case 275: case 276: return sized(width, evenOf(height / 2 + 1), 3, 2580, 972, 3);
    case 277: case 278: return sized(width, evenOf(height / 4 + 1), 4, 1360, 256, 2);
    case 290: case 291: case 308: return sized(1536, 466, 6, 0, 0, 0);
    case 292: case 293: case 310: return sized(1536, 232, 7, 0, 0, 0);
    case 294: case 295: case 321: return sized(width - 48, (height - 30) / 5, 5, 0, 0, 0);
    case 312: case 313: return sized(width - 48, height - 30, 8, 0, 0, 0);
    default: break;
    }
    int w = width, h = height;
    if (binningKind == 1 || binningKind == 2) {
        if (yBin < 1 || (binningKind == 2 && xBin < 1)) return 2;
        h = height / yBin;
        if (binningKind == 2) w = width / xBin;
    }
    if (even) h = evenOf(h);
    out = ReferenceGeometry{w, h, 0};
    return 0;
}

namespace {

// Rows outside the frame move to the first or last pair with their parity kept, so a row is
// replaced by one with the same Bayer colours. With height 10, row -4 becomes 0 and row 11 becomes
// 9.
int LineRowIn(int r, int height) {
    if (r < 0) return r & 1;
    if (r >= height) return ((height - 2) & ~1) + (r & 1);
    return r;
}

int ModeRowsNeeded(int kind, int height) {
    switch (kind) {
    case 0: return height;
    case 1: return (height / 6 + 1) & ~1;
    case 2: return (height / 8 + 1) & ~1;
    case 3: return (height / 2 + 1) & ~1;
    case 4: return (height / 4 + 1) & ~1;
    default: return 0;
    }
}

} // namespace

// Each band of source rows yields two output rows. An output value comes from two rows and two
// columns that lie an even distance apart, so the four samples share a Bayer channel. Columns 24
// to 3092 in steps of 4 give 768 pairs, which makes 1536 outputs per row.
void BuildBinnedModeReference(int variant, const uint16_t* source, int width, int height, uint16_t* destination,
                              int destinationWidth, int destinationHeight) {
    const int rows = std::min(height, kFixedSensorHeight);
    const int bandStep = variant == 1 ? 10 : 20;
    const int even[2] = {variant == 1 ? 0 : 2, variant == 1 ? 2 : 8};
    const int odd[2] = {variant == 1 ? 5 : 13, variant == 1 ? 7 : 17};
    auto at = [&](int row, int col) -> uint32_t { return source[std::size_t(row) * std::size_t(width) + std::size_t(col)]; };
    for (int band = 0;; ++band) {
        const int r = 5 + band * bandStep;
        const int outRow0 = 2 * band;
        if (outRow0 >= destinationHeight || r >= rows) break;
        for (int half = 0; half < 2; ++half) {
            const int outRow = outRow0 + half;
            if (outRow >= destinationHeight) break;
            int ra = r + (half ? odd[0] : even[0]);
            int rb = r + (half ? odd[1] : even[1]);
            if (variant == 2 && band == 0 && half == 0) ra = rb;  // the first band's row r + 8, doubled
            if (ra >= rows || rb >= rows) continue;               // the last rows are copied below
            for (int j = 24; j <= 3092 && j + 3 < width; j += 4) {
                const int m = (j - 24) / 4;
                for (int p = 0; p < 2; ++p) {
                    const int outCol = 2 * m + p;
                    if (outCol >= destinationWidth) continue;
                    const uint32_t sum = at(ra, j + p) + at(ra, j + p + 2) + at(rb, j + p) + at(rb, j + p + 2);
                    // Equals the mean of the four minus 36, limited to 4095: four samples of 136
                    // give (544 - 144) / 4 = 100. Sums below 144 are caught first because the
                    // subtraction is unsigned and would wrap.
                    const uint32_t v = sum < 144 ? 0 : std::min<uint32_t>((sum - 144) / 4, 4095);
                    destination[std::size_t(outRow) * std::size_t(destinationWidth) + std::size_t(outCol)] =
                        uint16_t(v);
                }
            }
        }
    }
    // Copying the last pair of rows from the pair before covers rows the loop could not fill. With
    // 466 rows in variant 1, band 232 starts at source row 2325 and its second half would need row
    // 2330, past the end.
    if (destinationHeight >= 4) {
        const std::size_t rowBytes = std::size_t(destinationWidth) * sizeof(uint16_t);
        for (int k = 0; k < 2; ++k) {
            std::memcpy(destination + std::size_t(destinationHeight - 2 + k) * std::size_t(destinationWidth),
                        destination + std::size_t(destinationHeight - 4 + k) * std::size_t(destinationWidth),
                        rowBytes);
        }
    }
}

int ConvertReferenceToMode(int kind, const uint16_t* source, int width, int height, uint16_t* destination,
                           int destinationWidth, int destinationHeight) {
    if (!source || !destination || width <= 0 || height <= 0) return 2;
    auto src = [&](int row) { return source + std::size_t(row) * std::size_t(width); };
    auto dst = [&](int row) { return destination + std::size_t(row) * std::size_t(destinationWidth); };
    if (kind >= 0 && kind <= 4) {
        if (destinationWidth < width || destinationHeight < ModeRowsNeeded(kind, height)) return 1;
        const int rows = ModeRowsNeeded(kind, height);
        for (int i = 0; i < rows; ++i) {
            switch (kind) {
            case 0:
                std::memcpy(dst(i), src(i), std::size_t(width) * 2);
                break;
            case 1:
            case 2: {
                const int half = i / 2;
                // Two rows of equal parity are averaged. For kind 1, outputs 2 and 3 use source
                // rows 8, 10 and 15, 17; for kind 2 they use 16, 20 and 25, 29. Output 0 of kind 1
                // starts at row -4, which is why LineRowIn is needed.
                const int r = kind == 1 ? ((i & 1) ? 12 * half + 3 : 12 * half - 4)
                                        : ((i & 1) ? 16 * half + 9 : 16 * half);
                const int d = kind == 1 ? 2 : 4;
                const uint16_t* a = src(LineRowIn(r, height));
                const uint16_t* b = src(LineRowIn(r + d, height));
                for (int x = 0; x < width; ++x) dst(i)[x] = uint16_t((uint32_t(a[x]) + b[x]) >> 1);
                break;
            }
            default: {
                const int r = kind == 3 ? 4 * (i / 2) + (i & 1) : 8 * (i / 2) + 3 * (i & 1);
                std::memcpy(dst(i), src(std::min(r, height - 1)), std::size_t(width) * 2);
                break;
            }
            }
        }
        return 0;
    }
    if (kind < 5 || kind > 8) return 2;
    // These kinds cut a fixed window out of the full 3120 x 2330 sensor.
    if (width < kFixedSensorWidth || height < kFixedSensorHeight) return 2;
    if (kind == 6 || kind == 7) {
        BuildBinnedModeReference(kind == 6 ? 1 : 2, source, width, height, destination, destinationWidth,
                                 destinationHeight);
        return 0;
    }
    // Kind 5 takes every fifth row from 20 on, the last being 20 + 5 * 459 = 2315; kind 8 takes
    // rows 20 to 2319, so both stay within 2330.
    const int rows = kind == 5 ? 460 : 2300;
    if (destinationWidth < 3072 || destinationHeight < rows) return 1;
    for (int i = 0; i < rows; ++i) {
        const int r = kind == 5 ? 20 + 5 * i : 20 + i;
        std::memcpy(dst(i), src(r) + 24, 3072 * 2);
    }
    return 0;
}

// ---- binnings ----

bool BinnedGeometry(const BinningRequest& r, int width, int height, int& outWidth, int& outHeight) {
    if ((r.kind != 1 && r.kind != 2) || r.yBin < 1 || r.xBin < 1) return false;
    outWidth = r.kind == 2 ? width / r.xBin : width;
    outHeight = height / r.yBin;
    // An odd count would end on half a Bayer pair: 2330 rows binned by 2 give 1165, cut to 1164.
    if (r.bayer || r.bayerAveraging) outHeight &= ~1;
    return outWidth > 0 && outHeight > 0;
}

// Averages yCount by xCount samples out of each yBin by xBin cell (rows only for kind 1),
// truncating. n counts the samples inside the frame, so cells at the edge are not darkened by
// missing ones.
void BinReference(const BinningRequest& r, const uint16_t* source, int width, int height, uint16_t* destination,
                  int destinationWidth, int destinationHeight) {
    const int yc = std::clamp(r.yCount, 1, r.yBin);
    const int xc = std::clamp(r.xCount, 1, r.xBin);
    auto at = [&](int row, int col) -> uint32_t { return source[std::size_t(row) * std::size_t(width) + std::size_t(col)]; };
    for (int i = 0; i < destinationHeight; ++i) {
        for (int j = 0; j < destinationWidth; ++j) {
            uint64_t sum = 0;
            uint32_t n = 0;
            if (r.kind == 1) {
                for (int a = 0; a < yc; ++a) {
                    const int row = i * r.yBin + a;
                    if (row < height && j < width) { sum += at(row, j); ++n; }
                }
            } else if (!r.bayer) {
                for (int a = 0; a < yc; ++a)
                    for (int b = 0; b < xc; ++b) {
                        const int row = i * r.yBin + a, col = j * r.xBin + b;
                        if (row < height && col < width) { sum += at(row, col); ++n; }
                    }
            } else {
                const int py = i & 1, px = j & 1;
                for (int a = 0; a < yc; ++a)
                    for (int b = 0; b < xc; ++b) {
                        // Samples of one colour lie two apart: with 2 x 2 binning and both counts
                        // 2, output row 2, column 3 averages source rows 4 and 6, columns 5 and 7.
                        const int row = (i / 2) * 2 * r.yBin + py + 2 * a;
                        const int col = (j / 2) * 2 * r.xBin + px + 2 * b;
                        if (row < height && col < width) { sum += at(row, col); ++n; }
                    }
            }
            destination[std::size_t(i) * std::size_t(destinationWidth) + std::size_t(j)] =
                uint16_t(n ? sum / n : 0);
        }
    }
}

// Takes the opposite layout from BinReference: kind 1 joins rows of equal parity, while kind 2
// averages neighbouring samples across the Bayer channels. yCount and xCount are not used.
void BinReferenceBayer(const BinningRequest& r, const uint16_t* source, int width, int height,
                       uint16_t* destination, int destinationWidth, int destinationHeight) {
    auto at = [&](int row, int col) -> uint32_t { return source[std::size_t(row) * std::size_t(width) + std::size_t(col)]; };
    const int rows = destinationHeight & ~1;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < destinationWidth; ++j) {
            uint64_t sum = 0;
            uint32_t n = 0;
            if (r.kind == 1) {
                for (int a = 0; a < r.yBin; ++a) {
                    const int row = (i / 2) * 2 * r.yBin + (i & 1) + 2 * a;
                    if (row < height && j < width) { sum += at(row, j); ++n; }
                }
            } else {
                for (int a = 0; a < r.yBin; ++a)
                    for (int b = 0; b < r.xBin; ++b) {
                        const int row = i * r.yBin + a, col = j * r.xBin + b;
                        if (row < height && col < width) { sum += at(row, col); ++n; }
                    }
            }
            destination[std::size_t(i) * std::size_t(destinationWidth) + std::size_t(j)] =
                uint16_t(n ? sum / n : 0);
        }
    }
}

// Weights follow from the parities in a run of neighbours: with yBin = 3 two of three rows have
// the channel's own parity (2/3) and one the other (1/3); with 2 it is half each. Row and column
// weights multiply, so 3 x 3 gives 4/9, 2/9, 2/9 and 1/9.
void MixChannelValuesForBinning(int kind, int xBin, int yBin, bool keep, const double in[4], double out[4]) {
    if (keep || (kind != 1 && kind != 2) || yBin < 1 || (kind == 2 && xBin < 1)) {
        for (int k = 0; k < 4; ++k) out[k] = in[k];
        return;
    }
    const double ownN = double((yBin + 1) / 2) / yBin, otherN = double(yBin / 2) / yBin;
    double ownM = 1, otherM = 0;
    if (kind == 2) {
        ownM = double((xBin + 1) / 2) / xBin;
        otherM = double(xBin / 2) / xBin;
    }
    // The callers below pass the same array as in and out, so results are gathered before any is
    // stored.
    double result[4];
    for (int k = 0; k < 4; ++k) {
        double v = 0;
        for (int q = 0; q < 4; ++q) {
            const double wr = ((k >> 1) == (q >> 1)) ? ownN : otherN;
            const double wc = ((k & 1) == (q & 1)) ? ownM : otherM;
            v += wr * wc * in[q];
        }
        result[k] = v;
    }
    for (int k = 0; k < 4; ++k) out[k] = result[k];
}

// The reciprocals are mixed, not the factors. Factors 2, 1, 1, 2 with kind 2 and 2 x 2 binning:
// 0.5, 1, 1, 0.5 mix to 0.75 each, and after scaling to the smallest all four are 1. That scaling
// happens with `keep` set as well.
void MixChannelFactorsForBinning(int kind, int xBin, int yBin, bool keep, double factors[4]) {
    double r[4];
    for (int k = 0; k < 4; ++k) r[k] = factors[k] > 0 ? 1.0 / factors[k] : 0.0;
    MixChannelValuesForBinning(kind, xBin, yBin, keep, r, r);
    for (int k = 0; k < 4; ++k) r[k] = r[k] > 0 ? 1.0 / r[k] : 0.0;
    const double smallest = *std::min_element(r, r + 4);
    for (int k = 0; k < 4; ++k) factors[k] = smallest > 0 ? r[k] / smallest : r[k];
}

void MixChannelLevelsForBinning(int kind, int xBin, int yBin, bool keep, int32_t levels[4]) {
    double v[4];
    for (int k = 0; k < 4; ++k) v[k] = levels[k];
    MixChannelValuesForBinning(kind, xBin, yBin, keep, v, v);
    for (int k = 0; k < 4; ++k) levels[k] = int32_t(v[k] + 0.5);
}

// ---- converted copies ----

int CShadingBlockBuffer::Build(bool white, const void* block, int newWidth, int newHeight, int kind,
                               const BinningRequest* binning) {
    ShadingBlockView src;
    if ((white ? CheckWhiteBlock(block, src) : CheckBlackBlock(block, src)) != 0) return 2;
    if (newWidth <= 0 || newHeight <= 0) return 2;
    const uint64_t size = white ? GetRawFrameSize(newWidth, newHeight, 2) : GetBlackShadingBlockSize(newWidth, newHeight, 2);
    if (size > 0x7FFFFFFFu) return 2;
    // block must not point into this buffer: Resize and the memset come before the source samples
    // are read.
    if (m_memory.Resize(std::size_t(size)) != 0) return 2;
    auto* w = static_cast<uint32_t*>(m_memory.GetBlock());
    std::memset(w, 0, std::size_t(size));
    const std::size_t header = white ? kRawFrameHeaderBytes : std::size_t(kBkData) * 4;
    // The source may be shorter than a raw frame header, so the copy stops before its closing
    // magic. Width, height, size and data offset are then corrected for the copy.
    std::memcpy(w, src.words, std::min<std::size_t>(header, src.size - 4));
    w[white ? kWtWidth : kBkWidth] = uint32_t(newWidth);
    w[white ? kWtHeight : kBkHeight] = uint32_t(newHeight);
    w[0] = uint32_t(size);
    w[white ? kWtDataOffset : kBkDataOffset] = white ? kWhiteDataOffset16 : kBlackDataOffset16;
    auto* samples = reinterpret_cast<uint16_t*>(w + (white ? kWtData : kBkData));
    int r = 0;
    if (binning) {
        if (binning->bayerAveraging)
            BinReferenceBayer(*binning, src.samples, src.width, src.height, samples, newWidth, newHeight);
        else
            BinReference(*binning, src.samples, src.width, src.height, samples, newWidth, newHeight);
    } else {
        r = ConvertReferenceToMode(kind, src.samples, src.width, src.height, samples, newWidth, newHeight);
    }
    if (r != 0) {
        m_memory.Free();
        return r;
    }
    if (!white) {
        // The means go right behind the resized samples, where CheckBlock looks for them.
        std::memcpy(samples + std::size_t(newWidth) * std::size_t(newHeight), src.columnMeans,
                    std::size_t(std::min(newWidth, src.width)) * 2);
    }
    w[size / 4 - 1] = white ? kWhiteMagic : kBlackMagic;
    return 0;
}

namespace {

// Asks without a binning, so a mode lacking its own geometry yields the source size and kind 0, a
// plain copy.
int ModeGeometryOf(int mode, const void* block, bool white, ReferenceGeometry& g) {
    ShadingBlockView v;
    if ((white ? CheckWhiteBlock(block, v) : CheckBlackBlock(block, v)) != 0) return 2;
    return GetModeReferenceGeometry(mode, 0, 1, 1, v.width, v.height, false, g);
}

} // namespace

// A null block means there is no reference: the old copy is dropped and 0 returned. The copy is
// also released when the geometry fails, so a stale one is not taken for the new mode.
int CShadingBlockBuffer::ForModeBlack(int mode, const void* block) {
    if (!block) { Release(); return 0; }
    ReferenceGeometry g;
    const int r = ModeGeometryOf(mode, block, false, g);
    if (r != 0) { Release(); return r; }
    return Build(false, block, g.width, g.height, g.kind, nullptr);
}

int CShadingBlockBuffer::ForModeWhite(int mode, const void* block) {
    if (!block) { Release(); return 0; }
    ReferenceGeometry g;
    const int r = ModeGeometryOf(mode, block, true, g);
    if (r != 0) { Release(); return r; }
    return Build(true, block, g.width, g.height, g.kind, nullptr);
}

int CShadingBlockBuffer::ForBinningBlack(const BinningRequest& request, const void* block) {
    if (!block) { Release(); return 0; }
    ShadingBlockView v;
    int w = 0, h = 0;
    if (CheckBlackBlock(block, v) != 0 || !BinnedGeometry(request, v.width, v.height, w, h)) { Release(); return 2; }
    // Kind 0 has no effect here, because Build goes by the request when one is given.
    return Build(false, block, w, h, 0, &request);
}

int CShadingBlockBuffer::ForBinningWhite(const BinningRequest& request, const void* block) {
    if (!block) { Release(); return 0; }
    ShadingBlockView v;
    int w = 0, h = 0;
    if (CheckWhiteBlock(block, v) != 0 || !BinnedGeometry(request, v.width, v.height, w, h)) { Release(); return 2; }
    return Build(true, block, w, h, 0, &request);
}

} // namespace devcore
