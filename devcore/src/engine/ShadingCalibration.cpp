/*
 * Builds black and white reference blocks from raw frames and turns them into the gain and offset
 * maps of a shading descriptor. A black block takes in two exposures, because the white path
 * subtracts a black interpolated to the white frame's exposure and then measures channel levels
 * and factors on what remains. ComputeShadingData reads finished blocks, converts them for a
 * readout mode or a binning in temporary buffers, and passes them to ComputeMaps, which picks the
 * kernel by shading mode. The blocks' header words carry exposures, levels and factors from one
 * stage to the next. The frame accumulator stands apart and shares no state with the blocks.
 */
#include "engine/ShadingCalibration.h"

#include "services/ImageStatistics.h"
#include "tk/tk_time.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace devcore {

namespace {

uint32_t NowSeconds() { return uint32_t(tk_time_now() >> 16); }

// The builders copy width times height two-byte samples straight out of such an image, so anything
// but a single plane of 9 to 16 bits is turned away before its data is read.
bool RawImageOk(const DvcImage& image) {
    return image.format == DVC_FORMAT_SINGLE_PLANE && image.data != nullptr && image.width > 0 &&
           image.height > 0 && image.bitDepth >= 9 && image.bitDepth <= 16;
}

// Both factors are widened before the multiplication, so large dimensions do not overflow int. The
// dimensions must not be negative, as the cast would make them huge.
std::size_t SampleCount(int width, int height) { return std::size_t(width) * std::size_t(height); }

// The 1 % level (into `high`) and the level exceeded by 5 %.
int MeasureLevels(const uint16_t* samples, int width, int height, int bits, int& high, int& level5) {
    FrameLevelsRequest q;
    q.samples = samples;
    q.width = width;
    q.height = height;
    q.bits = bits;
    q.high = &high;
    q.level = &level5;
    // The level that 5 % of the samples exceed is the one that 95 % of them do not.
    q.fraction = 0.95;
    return GetFrameLevels(q);
}

// The block keeps its levels as unsigned words; the cast undoes the one made by
// PrepareWhiteShadingBlock when it stored them.
void GetWhiteLevels(const uint32_t* w, int32_t levels[4]) {
    for (int k = 0; k < 4; ++k) levels[k] = int32_t(w[kWtLevels + k]);
}

// Turns the order 0, 1, 2, 3 into 2, 3, 0, 1; a second call restores the first order.
void SwapPairs(double v[4]) {
    std::swap(v[0], v[2]);
    std::swap(v[1], v[3]);
}

void SwapPairs(int32_t v[4]) {
    std::swap(v[0], v[2]);
    std::swap(v[1], v[3]);
}

// 309 is not among these modes, so 308 to 310 must not be joined into a range.
bool RowPhaseSwapped(int mode) {
    return (mode >= 290 && mode <= 293) || mode == 308 || mode == 310;
}

// The blocks a computation reads, after any conversion, with the levels
// and factors it uses (which may be mixed or swapped copies).
struct ComputeInput {
    const void* black = nullptr;
    const void* black2 = nullptr;
    const void* white = nullptr;
    int32_t levels[4] = {};
    double factors[4] = {};
};

// All checks come before the kernels run, so a return of 2 leaves the maps as they were. Modes 1
// and 2 need white and black data, 3 and 4 only black, and every other value only white. Modes 1
// and 3 take the two exposures from two black blocks, 2 and 4 from a single one.
int ComputeMaps(const ComputeInput& in, int target, ShadingDescriptor& d) {
    const int mode = d.shadingMode;
    ShadingBlockView white, black, black2;
    const bool needWhite = mode == 0 || mode == 1 || mode == 2 || mode < 0 || mode > 4;
    const bool needGain = needWhite;
    const bool needOffset = mode >= 1 && mode <= 4;
    if (needGain && !d.gainMap) return 2;
    if (needOffset && !d.offsetMap) return 2;
    int width = 0, height = 0;
    if (needWhite) {
        if (CheckWhiteBlock(in.white, white) != 0) return 2;
        width = white.width;
        height = white.height;
    }
    BlackPair pair;
    if (mode == 1 || mode == 3) {
        if (CheckBlackBlock(in.black, black) != 0 || CheckBlackBlock(in.black2, black2) != 0) return 2;
        if (black.width != black2.width || black.height != black2.height) return 2;
        const int t1 = int32_t(black.words[kBkExposure]), t2 = int32_t(black2.words[kBkExposure]);
        // Two blacks of equal exposure give no slope to interpolate along.
        if (t1 == t2) return 2;
        // The blocks are ordered by exposure, so the caller may pass them either way round: with
        // 200 ticks in `black` and 100 in `black2`, `black2` becomes the short one.
        const ShadingBlockView& s = t1 < t2 ? black : black2;
        const ShadingBlockView& l = t1 < t2 ? black2 : black;
        pair.shortSamples = s.samples;
        pair.longSamples = l.samples;
        pair.shortTicks = int32_t(s.words[kBkExposure]);
        pair.longTicks = int32_t(l.words[kBkExposure]);
        pair.shortLevel = int32_t(s.words[kBkLevel]);
        pair.longLevel = int32_t(l.words[kBkLevel]);
    } else if (mode == 2 || mode == 4) {
        if (CheckBlackBlock(in.black, black) != 0 || black.words[kBkTwoExposures] != 1) return 2;
        // A two-exposure block keeps its short frame only as one row of column means, and
        // shortIsRow tells the kernel that this pointer covers a single row and not a whole frame.
        pair.shortSamples = black.columnMeans;
        pair.shortIsRow = true;
        pair.longSamples = black.samples;
        pair.shortTicks = int32_t(black.words[kBkShortExposure]);
        pair.longTicks = int32_t(black.words[kBkExposure]);
        pair.shortLevel = int32_t(black.words[kBkShortLevel]);
        pair.longLevel = int32_t(black.words[kBkLevel]);
    }
    // In modes 3 and 4 no white block has set the size, so the black one does; in modes 1 and 2
    // both must agree.
    if (needOffset) {
        if (needWhite && (black.width != width || black.height != height)) return 2;
        width = black.width;
        height = black.height;
    }
    // The maps may be larger than the block but not smaller, or the kernels would write past them.
    if (d.mapWidth < width || d.mapHeight < height) return 2;
    MapTarget maps{const_cast<uint16_t*>(d.gainMap), const_cast<int16_t*>(d.offsetMap), d.mapWidth};
    // Marked factors in the descriptor take precedence over those of the white block. The binning
    // path relies on this to pass its mixed factors.
    const double* factors = d.factorMark ? d.channelFactors : in.factors;
    int levels[4];
    for (int k = 0; k < 4; ++k) levels[k] = in.levels[k];
    switch (mode) {
    case 1:
    case 2:
        ComputeShadingMaps(pair, white.samples, width, height, levels, factors, target, maps);
        break;
    case 3:
    case 4:
        ComputeBlackOffsetMap(pair, width, height, target, maps);
        break;
    default:
        ComputeWhiteGainMap(white.samples, width, height, levels, factors, maps);
        break;
    }
    return 0;
}

// Readout modes with a geometry of their own convert the blocks and refuse binning; otherwise the
// blocks go in as they are or binned. Levels and factors are read from the caller's white block
// beforehand, not from the converted one.
int ComputeShadingDataChecked(const ShadingDataRequest& rq, ShadingDescriptor& d) {
    int yBin = rq.yBin, xBin = rq.xBin;
    if (rq.binningKind == 1) {
        xBin = 1;
        yBin = rq.yBin2;
    }
    ComputeInput in{rq.black, rq.black2, rq.white, {}, {}};
    ShadingBlockView white;
    // A missing white block is no error yet, because modes 3 and 4 do without it. Levels and
    // factors then stay zero, and ComputeMaps refuses the modes that need white.
    if (CheckWhiteBlock(rq.white, white) == 0) {
        GetWhiteLevels(white.words, in.levels);
        GetWhiteFactors(white.words, in.factors);
    }
    // These modes read the sensor with the other row phase: the channel
    // pairs trade places. The caller's white block is never changed here;
    // the exchanged values live in `in`.
    if (RowPhaseSwapped(rq.readoutMode)) {
        SwapPairs(in.levels);
        SwapPairs(in.factors);
        SwapPairs(d.channelFactors);
    }
    if (HasModeGeometry(rq.readoutMode)) {
        if (rq.binningKind != 0) return 2;
        // These buffers own the converted blocks that `in` points to, so ComputeMaps has to finish
        // before they go out of scope.
        CShadingBlockBuffer b1, b2, w;
        if (b1.ForModeBlack(rq.readoutMode, rq.black) != 0 || b2.ForModeBlack(rq.readoutMode, rq.black2) != 0 ||
            w.ForModeWhite(rq.readoutMode, rq.white) != 0)
            return 2;
        in.black = b1.Block();
        in.black2 = b2.Block();
        in.white = w.Block();
        return ComputeMaps(in, rq.targetExposure, d);
    }
    if (rq.binningKind == 0) return ComputeMaps(in, rq.targetExposure, d);

    // The mixed factors serve this one computation only. What the descriptor holds at this point
    // is put back at the end, also when a conversion fails, which is why the code below sets `r`
    // and does not return early.
    double savedFactors[4];
    std::memcpy(savedFactors, d.channelFactors, sizeof savedFactors);
    const int32_t savedMark = d.factorMark;
    if (!rq.keepFactors) {
        if (d.factorMark) {
            MixChannelFactorsForBinning(rq.binningKind, xBin, yBin, false, d.channelFactors);
        } else {
            // Without marked factors the white block's own are mixed, and the mark is set so that
            // ComputeMaps picks them up from the descriptor.
            std::memcpy(d.channelFactors, in.factors, sizeof in.factors);
            MixChannelFactorsForBinning(rq.binningKind, xBin, yBin, false, d.channelFactors);
            d.factorMark = 1;
        }
        MixChannelLevelsForBinning(rq.binningKind, xBin, yBin, false, in.levels);
    }
    BinningRequest br;
    br.kind = rq.binningKind;
    br.bayer = rq.keepFactors;   // kept factors: the binning keeps the mosaic
    br.xBin = xBin;
    br.yBin = yBin;
    br.xCount = rq.binningKind == 1 ? 1 : rq.xBin2;
    br.yCount = rq.binningKind == 1 ? yBin : rq.yBin2;
    br.bayerAveraging = rq.bayerAveraging;
    CShadingBlockBuffer b1, b2, w;
    int r = 0;
    if (b1.ForBinningBlack(br, rq.black) != 0 || b2.ForBinningBlack(br, rq.black2) != 0 ||
        w.ForBinningWhite(br, rq.white) != 0) {
        r = 2;
    } else {
        in.black = b1.Block();
        in.black2 = b2.Block();
        in.white = w.Block();
        r = ComputeMaps(in, rq.targetExposure, d);
    }
    if (!rq.keepFactors) {
        std::memcpy(d.channelFactors, savedFactors, sizeof savedFactors);
        d.factorMark = savedMark;
    }
    return r;
}

} // namespace

int BlackLevelStatus(int level5, int bits) {
    // For 12 bits the limit is (3 * 4096 - 6) * 4 = 49128, so a level of 491 passes and 492 is too
    // bright. Scaling both sides by 100 avoids a rounded division.
    const int64_t limit = (3 * (int64_t(1) << bits) - 6) * 4;
    return int64_t(level5) * 100 >= limit ? DVC_BLACK_TOO_BRIGHT : DVC_SUCCESS;
}

int BlackLevelAtExposure(const ShadingBlockView& black, int whiteTicks) {
    const int level = int32_t(black.words[kBkLevel]);
    if (black.words[kBkTwoExposures] != 1) return level;
    const int first = int32_t(black.words[kBkShortExposure]);
    const int last = int32_t(black.words[kBkExposure]);
    if (first == last) return level;
    const int firstLevel = int32_t(black.words[kBkShortLevel]);
    // With level 40 at 100 ticks and 80 at 300, a white of 200 ticks gives 60; one of 500 ticks is
    // clamped to 300 and gives 80, so nothing is extrapolated.
    const int t = std::clamp(whiteTicks, std::min(first, last), std::max(first, last));
    return int(double(firstLevel) + double(level - firstLevel) * double(t - first) / double(last - first) + 0.5);
}

int WhiteLevelStatus(const int32_t levels[4], int bits, int blackLevel) {
    const int64_t m = int64_t(1) << bits;
    // The channel levels were measured after the black was subtracted, so both limits drop by the
    // black level too. For 12 bits and a black level of 100 they are 4012 - 100 = 3912 and 409 -
    // 100 = 309.
    const int64_t bright = (m - 2) * 98 / 100 - blackLevel;
    const int64_t dark = (m * 5 - 10) * 2 / 100 - blackLevel;
    int r = DVC_SUCCESS;
    for (int k = 0; k < 4; ++k)
        if (levels[k] >= bright) r = DVC_WHITE_TOO_BRIGHT;
    // Runs second so that too dark wins when one channel is too bright and another too dark.
    for (int k = 0; k < 4; ++k)
        if (levels[k] <= dark) r = DVC_WHITE_TOO_DARK;
    return r;
}

int CheckBlackShadingBlock(void* black, int& level5) {
    ShadingBlockView v;
    if (CheckBlackBlock(black, v) != 0) return DVC_BAD_ARGUMENT;
    int high = 0;
    if (MeasureLevels(v.samples, v.width, v.height, v.bits, high, level5) != 0) return DVC_BAD_ARGUMENT;
    v.words[kBkLevel] = uint32_t(high);
    return DVC_SUCCESS;
}

int ComputeBlackShadingFromImages(const DvcImage& a, const DvcImage& b, void* block) {
    if (!block || reinterpret_cast<uintptr_t>(block) % 4 != 0 || !RawImageOk(a) || !RawImageOk(b)) return 2;
    if (a.width != b.width || a.height != b.height || a.bitDepth != b.bitDepth) return 2;
    const int width = a.width, height = a.height, bits = a.bitDepth;
    const uint64_t needed = GetBlackShadingBlockSize(width, height, 2);
    // The caller must have put the block's size in bytes into its first word beforehand; it is
    // read before the block is initialised.
    if (uint64_t(*static_cast<const uint32_t*>(block)) < needed) return 2;
    InitBlackShadingBlock(width, height, bits, 0, 0, block);
    ShadingBlockView v;
    if (CheckBlackBlock(block, v) != 0) return 2;
    const std::size_t count = SampleCount(width, height);
    // The sample area first holds the short frame, just long enough to reduce it to column means
    // and a level. The long frame then overwrites it, so these steps cannot change places.
    std::memcpy(v.samples, a.data, count * 2);
    ComputeColumnMeans(v.samples, width, height, v.columnMeans);
    int high = 0, level5 = 0;
    MeasureLevels(v.samples, width, height, bits, high, level5);
    v.words[kBkShortExposure] = uint32_t(a.exposureTicks);
    v.words[kBkShortLevel] = uint32_t(high);
    v.words[kBkTwoExposures] = 1;
    std::memcpy(v.samples, b.data, count * 2);
    // Replaces both measurements of the short frame, so the status returned below judges the long
    // one.
    MeasureLevels(v.samples, width, height, bits, high, level5);
    v.words[kBkExposure] = uint32_t(b.exposureTicks);
    v.words[kBkLevel] = uint32_t(high);
    v.words[kBkTime] = NowSeconds();
    return BlackLevelStatus(level5, bits);
}

// Changes the white samples in place, so a second call on the same block would subtract the black
// again.
int PrepareWhiteShadingBlock(bool interpolating, const void* blackBlock, void* whiteBlock) {
    ShadingBlockView black, white;
    if (CheckBlackBlock(blackBlock, black) != 0 || CheckWhiteBlock(whiteBlock, white) != 0) return 2;
    if (black.width != white.width || black.height != white.height || black.bits != white.bits) return 2;
    const int whiteTicks = int32_t(white.words[kWtExposure]);
    const int blackTicks = int32_t(black.words[kBkExposure]);
    if (!interpolating) {
        // A black of one exposure only fits a white taken within 5 % of it: for 1000 black ticks,
        // 950 to 1050.
        if (double(whiteTicks) < 0.95 * blackTicks || double(whiteTicks) > 1.05 * blackTicks) return 2;
        SubtractBlackFrame(white.samples, black.samples, SampleCount(white.width, white.height));
    } else {
        if (black.words[kBkTwoExposures] != 1) return 2;
        if (SubtractInterpolatedBlack(white.samples, black.samples, black.columnMeans, white.width, white.height,
                                      whiteTicks, blackTicks, int32_t(black.words[kBkShortExposure]),
                                      white.bits) != 0)
            return 2;
    }
    int levels[4] = {};
    if (GetChannelLevels(white.samples, white.width, white.height, white.bits, levels, nullptr, nullptr) != 0)
        return 2;
    double factors[4];
    const int largest = *std::max_element(levels, levels + 4);
    const int smallest = *std::min_element(levels, levels + 4);
    for (int k = 0; k < 4; ++k) {
        white.words[kWtLevels + k] = uint32_t(levels[k]);
        // Scales each channel up to the brightest: levels 1000, 2000, 2000 and 1600 give 2.0, 1.0,
        // 1.0 and 1.25. The test on the smallest level keeps a zero from being divided by.
        factors[k] = smallest > 0 ? double(largest) / levels[k] : double(levels[k]);
    }
    SetWhiteFactors(white.words, factors);
    return 0;
}

int ComputeWhiteShadingFromImage(const DvcImage& image, const void* blackBlock, void* whiteBlock) {
    ShadingBlockView black;
    if (!RawImageOk(image) || CheckBlackBlock(blackBlock, black) != 0) return 2;
    if (black.width < image.width || black.height < image.height || black.bits != image.bitDepth) return 2;
    if (!whiteBlock || reinterpret_cast<uintptr_t>(whiteBlock) % 4 != 0) return 2;
    const uint64_t needed = GetWhiteShadingBlockSize(image.width, image.height, 2);
    if (uint64_t(*static_cast<const uint32_t*>(whiteBlock)) < needed) return 2;
    InitWhiteShadingBlock(image.width, image.height, image.bitDepth, 0, 0, whiteBlock);
    ShadingBlockView white;
    if (CheckWhiteBlock(whiteBlock, white) != 0) return 2;
    std::memcpy(white.samples, image.data, SampleCount(image.width, image.height) * 2);
    // Has to be stored before the call below, which interpolates the black for the exposure it
    // finds in this word.
    white.words[kWtExposure] = uint32_t(image.exposureTicks);
    const int r = PrepareWhiteShadingBlock(true, blackBlock, whiteBlock);
    if (r != 0) return r;
    int32_t levels[4];
    GetWhiteLevels(white.words, levels);
    const int status = WhiteLevelStatus(levels, white.bits, BlackLevelAtExposure(black, image.exposureTicks));
    white.words[kWtTime] = NowSeconds();
    return status;
}

int ComputeShadingData(const ShadingDataRequest& request, ShadingDescriptor& descriptor) {
    const int r = ComputeShadingDataChecked(request, descriptor);
    descriptor.targetExposure = r == 0 ? request.targetExposure : 0;
    return r == 0 ? 0 : DVC_BAD_ARGUMENT;
}

int GetShadingDataSize(int readoutMode, int binningKind, int xBin, int yBin, int xBin2, int yBin2, int width,
                       int height, bool even, int& outWidth, int& outHeight) {
    (void)xBin2;
    ReferenceGeometry g;
    // The same replacement as in ComputeShadingDataChecked, so that the size reported here is
    // worked out from the same vertical binning.
    if (binningKind == 1) yBin = yBin2;
    if (GetModeReferenceGeometry(readoutMode, binningKind, xBin, yBin, width, height, even, g) != 0 ||
        g.width <= 0 || g.height <= 0)
        return DVC_BAD_ARGUMENT;
    outWidth = g.width;
    outHeight = g.height;
    return DVC_SUCCESS;
}

int CFrameAccumulator::Add(const uint16_t* frame, int width, int height) {
    if (!frame || width <= 0 || height <= 0) return 2;
    const std::size_t n = SampleCount(width, height);
    if (m_count == 0) {
        if (Resize(n * sizeof(uint32_t)) != 0) return 1;
        auto* t = static_cast<uint32_t*>(GetBlock());
        // The first frame is assigned and not added, so the new totals need no clearing. A 32-bit
        // total has room for 65537 frames of the full value 65535.
        for (std::size_t i = 0; i < n; ++i) t[i] = frame[i];
        m_width = width;
        m_height = height;
        m_count = 1;
        return 0;
    }
    // The count stays as it is for an ignored frame, which keeps the mean right.
    if (width != m_width || height != m_height) return 0;
    auto* t = static_cast<uint32_t*>(GetBlock());
    for (std::size_t i = 0; i < n; ++i) t[i] += frame[i];
    ++m_count;
    return 0;
}

// Exact halves round down: with 4 frames a total of 10 gives (10 + 1) / 4 = 2, and 11 gives 3. The
// totals are freed even when `out` is null, so the means can be fetched only once.
int CFrameAccumulator::Average(uint16_t* out) {
    const int count = m_count;
    if (count > 0 && out && GetBlock()) {
        const auto* t = static_cast<const uint32_t*>(GetBlock());
        const std::size_t n = SampleCount(m_width, m_height);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = uint16_t((uint64_t(t[i]) + uint64_t(count - 1) / 2) / uint64_t(count));
    }
    Free();
    return count;
}

} // namespace devcore
