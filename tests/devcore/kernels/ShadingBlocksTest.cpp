/*
 * Tests the blocks that hold black and white shading references, the gain and offset maps computed
 * from them, and the conversion of references to other sensor modes and binnings. A block is an
 * array of 32-bit words with a header, 16-bit samples and a closing magic word. The helpers size a
 * buffer, initialise it, then check it to obtain a view through which the samples are filled.
 * Later tests feed plain arrays to the map and conversion kernels, and the last one runs whole
 * blocks through the copy buffer. Expected numbers are mostly small enough to follow by hand.
 */
#include "kernels/Shading.h"
#include "kernels/ShadingBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace devcore;

namespace {

// A block buffer of whole words; the first word holds its byte size.
std::vector<uint32_t> Buffer(uint64_t bytes) {
    // The byte count is rounded up to whole words, and word storage gives the alignment the block
    // check demands. The fill pattern makes a word that was left unwritten stand out.
    std::vector<uint32_t> b(std::size_t((bytes + 3) / 4), 0xCDCDCDCDu);
    // Must be set before initialising: the Init functions receive a pointer but no length, so this
    // word is where the buffer's size is stated.
    b[0] = uint32_t(bytes);
    return b;
}

// The order matters: Init writes the header, Check validates it and sets up the view, and the
// samples are reachable through that view. The column means get the same fill, so they agree with
// the samples they stand for.
std::vector<uint32_t> BlackBlock(int width, int height, int bits, uint16_t fill) {
    auto b = Buffer(GetBlackShadingBlockSize(width, height, 2));
    EXPECT_EQ(InitBlackShadingBlock(width, height, bits, 7, 9, b.data()), 0);
    ShadingBlockView v;
    EXPECT_EQ(CheckBlackBlock(b.data(), v), 0);
    for (int i = 0; i < width * height; ++i) v.samples[i] = fill;
    for (int x = 0; x < width; ++x) v.columnMeans[x] = fill;
    return b;
}

// Unlike the black block this one has no column means to fill. The values 7 and 9 go into the
// header, where a later test looks for them again in a converted copy.
std::vector<uint32_t> WhiteBlock(int width, int height, int bits, uint16_t fill) {
    auto b = Buffer(GetWhiteShadingBlockSize(width, height, 2));
    EXPECT_EQ(InitWhiteShadingBlock(width, height, bits, 7, 9, b.data()), 0);
    ShadingBlockView v;
    EXPECT_EQ(CheckWhiteBlock(b.data(), v), 0);
    for (int i = 0; i < width * height; ++i) v.samples[i] = fill;
    return b;
}

// Row and column can be read back from a value while the width stays at or below 100: 1305 is row
// 13, column 5. A conversion that picks a wrong row therefore shows at once.
std::vector<uint16_t> Ramp(int width, int height) {
    std::vector<uint16_t> s(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s[std::size_t(y) * std::size_t(width) + std::size_t(x)] = uint16_t(y * 100 + x);
    return s;
}

} // namespace

TEST(ShadingBlocks, SizesOfSmallAndSpecialGeometries) {
    // 60 bytes of header, 10000 of samples, 200 of column means and 4 for the closing magic make
    // 10264. The white block has 92 bytes of header and no means: 92 + 10000 + 4 = 10096.
    EXPECT_EQ(GetBlackShadingBlockSize(100, 50, 2), 10264u);
    EXPECT_EQ(GetWhiteShadingBlockSize(100, 50, 2), 10096u);
    // A special geometry: the plain sum would be 60 + 712704 + 3072 + 4 = 715840. The expected
    // size is 6144 bytes more, as much as two further rows of 1536 samples.
    EXPECT_EQ(GetBlackShadingBlockSize(1536, 232, 2), 721984u);
    EXPECT_EQ(GetRawFrameSize(1536, 232, 2), 719456u);
    EXPECT_EQ(GetRawFrameSize(100, 50, 2), (100u * 50 * 2 + 611) & ~3u);
    // A geometry whose block cannot exist is larger than any size word.
    EXPECT_GT(GetBlackShadingBlockSize(70000, 70000, 2), 0xFFFFFFFFull);
}

TEST(ShadingBlocks, HeaderWordsOfBothBlocks) {
    auto black = Buffer(GetBlackShadingBlockSize(100, 50, 2));
    ASSERT_EQ(InitBlackShadingBlock(100, 50, 14, 0x11, 0x22, black.data()), 0);
    // Word 2 is the offset of the samples, counted in 16-bit units: 30 means byte 60, and 46 in
    // the white block means byte 92.
    const uint32_t expectBlack[] = {10264, kBlackMagic, 30, 4, 100, 50, 14};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(black[std::size_t(i)], expectBlack[i]) << "word " << i;
    EXPECT_EQ(black[kBkValueA], 0x11u);
    EXPECT_EQ(black[kBkValueB], 0x22u);
    EXPECT_EQ(black[kBkTwoExposures], 0u);
    EXPECT_GT(black[kBkTime], 1500000000u);
    // The closing magic sits in the last word, 10264 / 4 - 1 = 2565, so its place follows from the
    // size in word 0.
    EXPECT_EQ(black[2565], kBlackMagic);

    auto white = Buffer(GetWhiteShadingBlockSize(100, 50, 2));
    ASSERT_EQ(InitWhiteShadingBlock(100, 50, 14, 0x11, 0x22, white.data()), 0);
    const uint32_t expectWhite[] = {10096, kWhiteMagic, 46, 4, 100, 50, 14};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(white[std::size_t(i)], expectWhite[i]) << "word " << i;
    EXPECT_EQ(white[kWtValueA], 0x11u);
    EXPECT_EQ(white[kWtValueB], 0x22u);
    EXPECT_GT(white[kWtTime], 1500000000u);
    EXPECT_EQ(white[10096 / 4 - 1], kWhiteMagic);
}

TEST(ShadingBlocks, CorruptOrShortBlocksAreRefused) {
    struct Case {
        const char* name;
        int word;        // -1: none; -2: the trailing magic
        uint32_t value;
    };
    // Each case spoils one word of an otherwise valid block. The 20 x 10 block has 504 bytes. A
    // height of 51 would need 2144, so the geometry must be checked against the stated size before
    // samples are read. The negative width is -16 when read as a signed number.
    const Case cases[] = {
        {"intact", -1, 0},
        {"front magic", 1, 0x12345678},
        {"trailing magic", -2, 0},
        {"size one byte short", 0, 0},
        {"size below the header", 0, 16},
        {"data offset", 2, 31},
        {"bit depth 8", 6, 8},
        {"bit depth 17", 6, 17},
        {"width 0", 4, 0},
        {"height beyond the size", 5, 51},
        {"negative width", 4, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        // A new block for each case keeps one case's damage out of the next.
        auto b = BlackBlock(20, 10, 14, 5);
        // Read before word 0 may be overwritten, because the place of the closing magic is
        // computed from it.
        const uint32_t size = b[0];
        // Word 0 with value 0 is a marker for "one byte short", not a size to store. It must be
        // tested before the general branch, which would write the 0 itself.
        if (c.word == -2) b[size / 4 - 1] = 0;
        else if (c.word == 0 && c.value == 0) b[0] = size - 1;
        else if (c.word >= 0) b[std::size_t(c.word)] = c.value;
        ShadingBlockView v;
        EXPECT_EQ(CheckBlackBlock(b.data(), v), c.word == -1 ? 0 : 2) << c.name;
    }
    auto w = WhiteBlock(20, 10, 14, 5);
    ShadingBlockView v;
    EXPECT_EQ(CheckWhiteBlock(w.data(), v), 0);
    EXPECT_EQ(CheckBlackBlock(w.data(), v), 2) << "a white block is no black block";
    EXPECT_EQ(CheckWhiteBlock(nullptr, v), 2);
    // Two bytes into a word array the address is no longer a multiple of 4, and the check refuses
    // it instead of reading words from there.
    EXPECT_EQ(CheckWhiteBlock(reinterpret_cast<uint8_t*>(w.data()) + 2, v), 2) << "misaligned";
    // Eight-bit blocks would be sized at one byte per sample but hold
    // 16-bit samples: they are not made.
    EXPECT_EQ(InitBlackShadingBlock(20, 10, 8, 0, 0, w.data()), 2);
    EXPECT_EQ(InitWhiteShadingBlock(20, 10, 8, 0, 0, w.data()), 2);
}

// The difference is held at 1 or more, because the gain map divides the channel level by these
// samples. 50 - 50 and 51 - 60 both become 1, while 65535 - 0 passes unchanged.
TEST(ShadingBlocks, SubtractBlackFrameNeverGivesZero) {
    uint16_t white[] = {100, 50, 51, 0, 65535, 1};
    const uint16_t black[] = {30, 50, 60, 0, 0, 1};
    const uint16_t expected[] = {70, 1, 1, 1, 65535, 1};
    SubtractBlackFrame(white, black, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(white[i], expected[i]) << i;
}

// The black taken off is the short column mean plus a share of the long black's excess over it.
// The share is (white - short) / (long - short), held between 0 and 1: 30 ticks between 20 and 40
// give 0.5, 90 would give 3.5 and counts as 1, and 5 would be negative and counts as 0. Equal
// exposures leave nothing to divide by, so the share is set to 1.
TEST(ShadingBlocks, BlackInterpolatedBetweenTwoExposures) {
    // Column means (short) 100, long black 300: at the middle exposure the
    // black is 100 + 200 / 2.
    struct Case {
        const char* name;
        int whiteTicks, longTicks, shortTicks;
        int expected;
    };
    const Case cases[] = {
        {"middle", 30, 40, 20, 1000 - 100 - 100},
        {"at the long exposure", 40, 40, 20, 1000 - 100 - 200},
        {"beyond the long one, clamped", 90, 40, 20, 1000 - 100 - 200},
        {"below the short one, clamped", 5, 40, 20, 1000 - 100},
        {"equal exposures use the long black", 7, 20, 20, 1000 - 100 - 200},
    };
    for (const Case& c : cases) {
        uint16_t white[4] = {1000, 1000, 1000, 1000};
        // The long black has one value per sample, the short black just one mean per column: four
        // entries against two for this 2 x 2 frame.
        const uint16_t longBlack[4] = {300, 300, 300, 300};
        const uint16_t shortMeans[2] = {100, 100};
        ASSERT_EQ(SubtractInterpolatedBlack(white, longBlack, shortMeans, 2, 2, c.whiteTicks, c.longTicks,
                                            c.shortTicks, 14),
                  0);
        for (uint16_t v : white) EXPECT_EQ(v, c.expected) << c.name;
    }
    uint16_t dark[1] = {50};
    const uint16_t longBlack[1] = {300}, shortMean[1] = {100};
    SubtractInterpolatedBlack(dark, longBlack, shortMean, 1, 1, 40, 40, 20, 14);
    EXPECT_EQ(dark[0], 1) << "at least 1";
    EXPECT_DOUBLE_EQ(BlackInterpolationFactor(50, 20, 20), 1.0);
}

// Computes both maps, then corrects single samples with them. A black sample must land on the
// common target g, and a white one on its channel's level times factor, plus g. For channel 0 that
// is 8000 * 1.0 + 22.8. The tolerances leave room for the rounding of maps that hold whole
// numbers.
TEST(ShadingBlocks, MapsBringBlackToTargetAndWhiteToChannelLevel) {
    const int w = 4, h = 4;
    std::vector<uint16_t> shortBlack(16), longBlack(16), white(16);
    // Each pixel gets a different black, black slope and white, so one shared gain or offset could
    // not pass.
    for (int i = 0; i < 16; ++i) {
        shortBlack[std::size_t(i)] = uint16_t(100 + i);
        longBlack[std::size_t(i)] = uint16_t(300 + 3 * i);
        white[std::size_t(i)] = uint16_t(4000 + 150 * i);
    }
    BlackPair pair{shortBlack.data(), false, longBlack.data(), 10, 30, 110, 330};
    const int levels[4] = {8000, 9000, 8500, 7000};
    const double factors[4] = {1.0, 0.9, 1.1, 1.2};
    std::vector<uint16_t> gain(16);
    std::vector<int16_t> offset(16);
    const int target = 20;   // halfway: black = S + (L - S) / 2
    ComputeShadingMaps(pair, white.data(), w, h, levels, factors, target, MapTarget{gain.data(), offset.data(), w});
    // The target black level: the square root of the mean black interpolated to the target
    // exposure, plus 8. Here sqrt(110 + 110) + 8 is about 22.8.
    const double g = std::sqrt(110 + 0.5 * 220) + 8;
    ShadingMaps maps{gain.data(), offset.data(), w, h};
    for (int i = 0; i < 16; ++i) {
        // Channel index from the parities of row and column: i = 6 is column 2, row 1, hence
        // channel 2.
        const int x = i % w, y = i / w, k = ((y & 1) << 1) | (x & 1);
        // The sum is 400 + 4 * i, which is even, so halving loses nothing: 200 for the first
        // pixel, 230 for the last.
        const uint16_t blackAtTarget = uint16_t((shortBlack[std::size_t(i)] + longBlack[std::size_t(i)]) / 2);
        uint16_t out = 0;
        // The frame is a single sample, while x and y say where it lies in the maps. So one
        // pixel's gain and offset can be tested alone. A depth of 16 bits keeps the result away
        // from the upper limit.
        ApplyShadingMono(nullptr, 0, &blackAtTarget, x, y, 1, 16, KernelRegion{0, 0, 1, 1}, 1, 1, maps, &out, 1, 1);
        EXPECT_NEAR(out, g, 2.0) << "black at " << i;
        uint16_t lit = 0;
        // The white reference already has its black removed, so the black is added back to get
        // what a raw sample would read.
        const uint16_t sample = uint16_t(white[std::size_t(i)] + blackAtTarget);
        ApplyShadingMono(nullptr, 0, &sample, x, y, 1, 16, KernelRegion{0, 0, 1, 1}, 1, 1, maps, &lit, 1, 1);
        EXPECT_NEAR(lit, levels[k] * factors[k] + g, 4.0) << "white at " << i;
    }
}

TEST(ShadingBlocks, GainAndOffsetMapEdges) {
    const uint16_t white[4] = {0, 2000, 16000, 4000};
    const int levels[4] = {4000, 4000, 4000, 4000};
    const double factors[4] = {1, 1, 1, 1};
    uint16_t gain[4] = {};
    // Gains are fixed-point with 4096 for 1.0: a level of 4000 over a sample of 2000 gives 8192,
    // and over 16000 gives 1024.
    ComputeWhiteGainMap(white, 2, 2, levels, factors, MapTarget{gain, nullptr, 2});
    EXPECT_EQ(gain[0], 65535) << "a white sample of 0 takes the level itself, limited";
    EXPECT_EQ(gain[1], 8192);
    EXPECT_EQ(gain[2], 1024);
    EXPECT_EQ(gain[3], 4096);

    // Through both maps a white sample of 0 has the largest gain.
    uint16_t g2[1] = {};
    int16_t o2[1] = {};
    const uint16_t zero[1] = {0}, s[1] = {0}, l[1] = {0};
    ComputeShadingMaps(BlackPair{s, false, l, 1, 2, 0, 0}, zero, 1, 1, levels, factors, 1, MapTarget{g2, o2, 1});
    EXPECT_EQ(g2[0], 65535);

    // A negative black estimate under the root counts as 0: G = 8.
    int16_t offset[1] = {};
    const uint16_t s3[1] = {10}, l3[1] = {10};
    // Exposure 15 lies halfway, so the means -500 and -400 give -450 and the root becomes 0. Both
    // blacks are 10, which leaves an offset of -2; the offset map is signed for such values.
    ComputeBlackOffsetMap(BlackPair{s3, false, l3, 10, 20, -500, -400}, 1, 1, 15, MapTarget{nullptr, offset, 1});
    EXPECT_EQ(offset[0], 8 - 10);
    // Equal exposures: the long black.
    const uint16_t s4[1] = {10}, l4[1] = {50};
    // With equal exposures the target of 99 has no influence: 20 + 8 - 50 = -22.
    ComputeBlackOffsetMap(BlackPair{s4, false, l4, 20, 20, 100, 400}, 1, 1, 99, MapTarget{nullptr, offset, 1});
    EXPECT_EQ(offset[0], int16_t(std::sqrt(400.0) + 8 - 50));

    // A channel factor that is no number (the caller's) corrects nothing:
    // gain and offset 0, not the offset map's lowest value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double nanFactors[4] = {nan, nan, nan, nan};
    const uint16_t lit[1] = {2000}, s5[1] = {100}, l5[1] = {120};
    // Starting from 77 shows that the zeros expected below are written by the call and not left
    // over.
    uint16_t g5[1] = {77};
    int16_t o5[1] = {77};
    ComputeShadingMaps(BlackPair{s5, false, l5, 10, 20, 100, 120}, lit, 1, 1, levels, nanFactors, 15,
                       MapTarget{g5, o5, 1});
    EXPECT_EQ(g5[0], 0);
    EXPECT_EQ(o5[0], 0);
}

TEST(ShadingBlocks, ModeAndBinningGeometries) {
    struct Case {
        const char* name;
        int mode, kind, xBin, yBin, width, height;
        bool even;
        int result, outW, outH, conversion;
    };
    // For mode 257 the expected heights follow 2 * ((height + 6) / 12): 1542 to 1553 give 258, one
    // row less gives 256 and one more gives 260. A misfit is reported as 1 or 3, yet the size is
    // filled in all the same. Without a mode, kind 1 divides the rows and ignores xBin, kind 2
    // divides both, and the even flag lowers 77 / 3 = 25 to 24.
    const Case cases[] = {
        {"292 any reference", 292, 0, 1, 1, 100, 80, false, 0, 1536, 232, 7},
        {"290", 290, 0, 1, 1, 3120, 2330, false, 0, 1536, 466, 6},
        {"257 fits at 1542", 257, 0, 1, 1, 2080, 1542, false, 0, 2080, 258, 1},
        {"257 fits at 1553", 257, 0, 1, 1, 2080, 1553, false, 0, 2080, 258, 1},
        {"257 too low", 257, 0, 1, 1, 2080, 1541, false, 1, 2080, 256, 1},
        {"257 too high", 257, 0, 1, 1, 2080, 1554, false, 1, 2080, 260, 1},
        {"257 too wide", 257, 0, 1, 1, 2084, 1542, false, 1, 2084, 258, 1},
        {"273", 273, 0, 1, 1, 2580, 1944, false, 0, 2580, 244, 2},
        {"275 wrong", 275, 0, 1, 1, 2580, 1000, false, 3, 2580, 500, 3},
        {"294", 294, 0, 1, 1, 3120, 2330, false, 0, 3072, 460, 5},
        {"312", 312, 0, 1, 1, 3120, 2330, false, 0, 3072, 2300, 8},
        {"mode with binning", 292, 1, 1, 2, 3120, 2330, false, 4, 0, 0, 0},
        {"no mode", 0, 0, 1, 1, 101, 77, false, 0, 101, 77, 0},
        {"rows binned", 0, 1, 3, 2, 101, 77, false, 0, 101, 38, 0},
        {"rows and columns", 0, 2, 3, 2, 101, 77, false, 0, 33, 38, 0},
        {"even height", 0, 2, 3, 3, 101, 77, true, 0, 33, 24, 0},
    };
    for (const Case& c : cases) {
        ReferenceGeometry g;
        EXPECT_EQ(GetModeReferenceGeometry(c.mode, c.kind, c.xBin, c.yBin, c.width, c.height, c.even, g), c.result)
            << c.name;
        // Result 4, a mode combined with binning, yields no geometry to compare.
        if (c.result == 4) continue;
        EXPECT_EQ(g.width, c.outW) << c.name;
        EXPECT_EQ(g.height, c.outH) << c.name;
        EXPECT_EQ(g.kind, c.conversion) << c.name;
    }
}

// In these cases an output row is built from source rows of its own parity, so the two row types
// of a colour mosaic never mix. Kind 2, for instance, averages rows 0 and 4 for output row 0, and
// rows 9 and 13 for output row 1.
TEST(ShadingBlocks, ModeConversionsOnSmallReferences) {
    const int w = 6, h = 40;
    const auto src = Ramp(w, h);
    auto row = [&](int r) { return r * 100; };   // value at column 0
    struct Case {
        const char* name;
        int kind;
        std::vector<int> firstColumn;   // expected column-0 value of each output row
    };
    // Kind 1: rows (r + r + 2) / 2 with r = 12 * (i / 2) - 4 or + 3; a row
    // below 0 goes to the row of the same parity at 0 or 1.
    const Case cases[] = {
        {"copy", 0, {row(0), row(1), row(2)}},
        {"kind 1", 1, {(row(0) + row(0)) / 2, (row(3) + row(5)) / 2, (row(8) + row(10)) / 2, (row(15) + row(17)) / 2}},
        {"kind 2", 2, {(row(0) + row(4)) / 2, (row(9) + row(13)) / 2, (row(16) + row(20)) / 2}},
        {"kind 3", 3, {row(0), row(1), row(4), row(5), row(8)}},
        {"kind 4", 4, {row(0), row(3), row(8), row(11), row(16)}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> dst(std::size_t(w) * 40, 0);
        ASSERT_EQ(ConvertReferenceToMode(c.kind, src.data(), w, h, dst.data(), w, 40), 0) << c.name;
        for (std::size_t i = 0; i < c.firstColumn.size(); ++i) {
            EXPECT_EQ(dst[i * w], c.firstColumn[i]) << c.name << " row " << i;
            // Column 5 must carry the same row value plus 5, which shows that the rows are
            // combined without shifting the columns.
            EXPECT_EQ(dst[i * w + 5], c.firstColumn[i] + 5) << c.name << " row " << i;
        }
    }
    // A row beyond the reference takes the last row pair of its parity.
    // Kind 2 over 12 rows: output row 1 reads rows 9 and 13, and 13 becomes
    // ((12 - 2) rounded down to even) + 1 = 11.
    std::vector<uint16_t> dst(std::size_t(w) * 8, 0);
    const auto small = Ramp(w, 12);
    ASSERT_EQ(ConvertReferenceToMode(2, small.data(), w, 12, dst.data(), w, 8), 0);
    EXPECT_EQ(dst[1 * w], (row(9) + row(11)) / 2);
    // A destination lower than the kind's rows is refused.
    EXPECT_EQ(ConvertReferenceToMode(0, src.data(), w, h, dst.data(), w, 8), 1);
    EXPECT_EQ(ConvertReferenceToMode(5, src.data(), w, h, dst.data(), w, 8), 2) << "needs the full sensor";
    EXPECT_EQ(ConvertReferenceToMode(7, src.data(), w, h, dst.data(), w, 8), 2) << "needs the full sensor";
    EXPECT_EQ(ConvertReferenceToMode(9, src.data(), w, h, dst.data(), w, 8), 2);
}

TEST(ShadingBlocks, BinnedModeReferenceSumsFourSamples) {
    const int w = 3120, h = 2330;
    std::vector<uint16_t> src(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[std::size_t(y) * w + std::size_t(x)] = uint16_t(100 + (y % 7) + (x % 5));
    auto at = [&](int y, int x) { return int(src[std::size_t(y) * w + std::size_t(x)]); };
    for (int variant = 1; variant <= 2; ++variant) {
        const int dh = variant == 1 ? 466 : 232;
        std::vector<uint16_t> dst(std::size_t(1536) * dh, 0);
        BuildBinnedModeReference(variant, src.data(), w, h, dst.data(), 1536, dh);
        // Band 1, even output row, output columns 2 (j = 28, even) and 3.
        const int r = variant == 1 ? 15 : 25;
        // Variant 1 pairs rows 15 and 17, variant 2 rows 27 and 33. Both rows of a pair are odd,
        // so they hold the same colours.
        const int ra = variant == 1 ? r : r + 2, rb = variant == 1 ? r + 2 : r + 8;
        // Four samples of one colour are summed, 144 is taken off and the quotient truncated. For
        // variant 1: 104 + 101 + 106 + 103 = 414, less 144 is 270, and 270 / 4 gives 67.
        const int even = (at(ra, 28) + at(ra, 30) + at(rb, 28) + at(rb, 30) - 144) / 4;
        const int odd = (at(ra, 29) + at(ra, 31) + at(rb, 29) + at(rb, 31) - 144) / 4;
        EXPECT_EQ(dst[2 * 1536 + 2], even) << variant;
        EXPECT_EQ(dst[2 * 1536 + 3], odd) << variant;
        if (variant == 2) {
            // The first band's even row uses row 13 doubled.
            EXPECT_EQ(dst[0], (2 * at(13, 24) + 2 * at(13, 26) - 144) / 4);
        }
        for (int x = 0; x < 1536; ++x) {
            // The last two rows repeat those two above them. A distance of two keeps the row
            // parity, and with it the colours.
            EXPECT_EQ(dst[std::size_t(dh - 1) * 1536 + std::size_t(x)], dst[std::size_t(dh - 3) * 1536 + std::size_t(x)]);
            EXPECT_EQ(dst[std::size_t(dh - 2) * 1536 + std::size_t(x)], dst[std::size_t(dh - 4) * 1536 + std::size_t(x)]);
        }
    }
}

TEST(ShadingBlocks, BinningConversionsTruncateMeans) {
    // 4 x 4 source, value = 10 * row + column.
    std::vector<uint16_t> src(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src[std::size_t(y * 4 + x)] = uint16_t(10 * y + x);
    struct Case {
        const char* name;
        BinningRequest r;
        bool bayerForm;
        int outW, outH;
        std::vector<int> expected;
    };
    // The means drop their fraction: the first 2 x 2 block is (0 + 1 + 10 + 11) / 4 = 5.5, stored
    // as 5. Counting 1 row of 2 takes the first row alone. With the mosaic kept, columns two apart
    // are averaged, (0 + 2) / 2 = 1, and the same-colour form pairs rows 0 and 2, then 1 and 3.
    const Case cases[] = {
        {"rows 2", {1, false, 1, 2, 1, 2, false}, false, 4, 2, {5, 6, 7, 8, 25, 26, 27, 28}},
        {"rows 2 counting 1", {1, false, 1, 2, 1, 1, false}, false, 4, 2, {0, 1, 2, 3, 20, 21, 22, 23}},
        {"2 x 2 blocks", {2, false, 2, 2, 2, 2, false}, false, 2, 2, {5, 7, 25, 27}},
        {"mosaic kept, 2 x 1", {2, true, 2, 1, 2, 1, false}, false, 2, 4, {1, 2, 11, 12, 21, 22, 31, 32}},
        {"same-colour rows", {1, false, 1, 2, 1, 2, true}, true, 4, 2, {10, 11, 12, 13, 20, 21, 22, 23}},
    };
    for (const Case& c : cases) {
        int ow = 0, oh = 0;
        ASSERT_TRUE(BinnedGeometry(c.r, 4, 4, ow, oh)) << c.name;
        EXPECT_EQ(ow, c.outW) << c.name;
        EXPECT_EQ(oh, c.outH) << c.name;
        std::vector<uint16_t> dst(std::size_t(ow * oh), 0xFFFF);
        if (c.bayerForm) BinReferenceBayer(c.r, src.data(), 4, 4, dst.data(), ow, oh);
        else BinReference(c.r, src.data(), 4, 4, dst.data(), ow, oh);
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(dst[i], c.expected[i]) << c.name << " " << i;
    }
}

TEST(ShadingBlocks, ChannelMixingForBinning) {
    const double in[4] = {100, 200, 300, 400};
    struct Case {
        const char* name;
        int kind, xBin, yBin;
        bool keep;
        double expected[4];
    };
    // Channels are numbered 2 * row + column, so binning rows mixes 0 with 2 and 1 with 3. Three
    // rows contain two of one type and one of the other, hence the weights 2/3 and 1/3: channel 0
    // becomes 66.7 + 100 = 166.7.
    const Case cases[] = {
        {"no binning copies", 0, 2, 2, false, {100, 200, 300, 400}},
        {"keep copies", 1, 1, 2, true, {100, 200, 300, 400}},
        {"rows by 2", 1, 1, 2, false, {200, 300, 200, 300}},
        {"rows by 3", 1, 1, 3, false, {100 * 2 / 3.0 + 100, 200 * 2 / 3.0 + 400 / 3.0, 300 * 2 / 3.0 + 100 / 3.0,
                                        400 * 2 / 3.0 + 200 / 3.0}},
        {"rows and columns by 2", 2, 2, 2, false, {250, 250, 250, 250}},
        {"by 1 copies", 2, 1, 1, false, {100, 200, 300, 400}},
    };
    for (const Case& c : cases) {
        double out[4];
        MixChannelValuesForBinning(c.kind, c.xBin, c.yBin, c.keep, in, out);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-9) << c.name << " " << k;
    }
    int32_t levels[4] = {100, 201, 300, 400};
    MixChannelLevelsForBinning(1, 1, 2, false, levels);
    EXPECT_EQ(levels[0], 200);
    EXPECT_EQ(levels[1], 301) << "300.5 rounds up";
    double factors[4] = {1.0, 2.0, 1.0, 2.0};
    MixChannelFactorsForBinning(2, 2, 2, false, factors);
    // Reciprocals 1, .5, 1, .5 mix to .75 each; back 4/3, normalised to 1.
    for (double f : factors) EXPECT_NEAR(f, 1.0, 1e-12);
    // A factor of 0 has no reciprocal. Channel 0 is mixed with channel 2 here, and the result must
    // still be a positive factor.
    double withZero[4] = {0.0, 2.0, 1.0, 2.0};
    MixChannelFactorsForBinning(1, 1, 2, false, withZero);
    EXPECT_GT(withZero[0], 0.0);
}

TEST(ShadingBlocks, ConvertedCopiesKeepHeaderAndColumnMeans) {
    auto black = BlackBlock(8, 6, 14, 0);
    ShadingBlockView v;
    ASSERT_EQ(CheckBlackBlock(black.data(), v), 0);
    for (int i = 0; i < 48; ++i) v.samples[i] = uint16_t(i);
    for (int x = 0; x < 8; ++x) v.columnMeans[x] = uint16_t(1000 + x);
    // The view points into the block itself, so this changes the header of the source that is
    // converted next.
    v.words[kBkExposure] = 77;
    BinningRequest r{2, false, 2, 2, 2, 2, false};
    CShadingBlockBuffer copy;
    ASSERT_EQ(copy.ForBinningBlack(r, black.data()), 0);
    // This view refers to memory owned by the copy, so it has to be taken again after each
    // conversion.
    ShadingBlockView c;
    ASSERT_EQ(CheckBlackBlock(copy.Block(), c), 0);
    EXPECT_EQ(c.width, 4);
    EXPECT_EQ(c.height, 3);
    EXPECT_EQ(c.size, GetBlackShadingBlockSize(4, 3, 2));
    EXPECT_EQ(c.words[kBkExposure], 77u);
    EXPECT_EQ(c.words[kBkValueA], 7u);
    EXPECT_EQ(c.samples[0], (0 + 1 + 8 + 9) / 4);
    // The column means are carried over from the first columns, not binned: averaging pairs would
    // give 1002 at column 1 instead of 1001.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.columnMeans[x], 1000 + x);

    auto white = WhiteBlock(8, 6, 14, 300);
    ASSERT_EQ(copy.ForBinningWhite(r, white.data()), 0);
    ASSERT_EQ(CheckWhiteBlock(copy.Block(), c), 0);
    // A white copy is sized like a raw frame, which is larger than header, samples and magic
    // together, 92 + 24 + 4 = 120 bytes.
    EXPECT_EQ(c.size, GetRawFrameSize(4, 3, 2));
    EXPECT_EQ(c.samples[11], 300);

    // A failed conversion releases the copy; a corrupt block is refused.
    ASSERT_EQ(copy.ForModeWhite(257, white.data()), 1);
    EXPECT_EQ(copy.Block(), nullptr);
    white[1] = 0;
    EXPECT_EQ(copy.ForBinningWhite(r, white.data()), 2);
    // No mode and no reference is a valid request: it succeeds and leaves no block, so a result of
    // 0 alone does not promise one.
    EXPECT_EQ(copy.ForModeBlack(0, nullptr), 0);
    EXPECT_EQ(copy.Block(), nullptr);
}
