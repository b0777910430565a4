/*
 * Builds black and white shading blocks from small synthetic frames and checks their brightness
 * status, stored levels and factors, and the gain and offset maps computed from them. A black
 * block has to exist before a white one can be computed from an image, and ComputeShadingData then
 * turns the blocks into maps, which Shade applies to single samples. Blocks are word buffers that
 * begin with their size in bytes; a ShadingBlockView points into such a buffer, so writing through
 * it edits the block. The frame accumulator and the piezo record checks are tested on their own.
 */
#include "EngineFixture.h"

#include "engine/PiezoCalibration.h"
#include "engine/ShadingCalibration.h"
#include "kernels/Shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace devcore;
using enginetest::Mono;
using enginetest::Planes;

namespace {

// Frames of at least 400 samples: the 1 % levels of each Bayer channel
// then stand on at least one sample.

std::vector<uint32_t> Buffer(uint64_t bytes) {
    // Rounds up to whole words, so 1601 bytes take 401 words. The fill pattern makes untouched
    // words recognisable, and word 0 announces the exact byte size, which the compute functions
    // check. bytes must not be 0, since b[0] would not exist then.
    std::vector<uint32_t> b(std::size_t((bytes + 3) / 4), 0xCDCDCDCDu);
    b[0] = uint32_t(bytes);
    return b;
}

// Every sample has the same value, so level, column mean and channel level are all known in
// advance. The ticks matter because black is interpolated or matched by exposure.
Mono Flat(int width, int height, int bits, uint16_t value, int ticks) {
    Mono m(width, height, bits, 2, std::vector<uint16_t>(std::size_t(width) * std::size_t(height), value));
    m.image.exposureTicks = ticks;
    return m;
}

// A two-exposure black block built from flat frames.
std::vector<uint32_t> TwoExposureBlack(int width, int height, int bits, uint16_t shortValue, int shortTicks,
                                       uint16_t longValue, int longTicks) {
    auto block = Buffer(GetBlackShadingBlockSize(width, height, 2));
    Mono a = Flat(width, height, bits, shortValue, shortTicks), b = Flat(width, height, bits, longValue, longTicks);
    // The shorter exposure goes first. The check is an EXPECT because this function returns a
    // value.
    EXPECT_EQ(ComputeBlackShadingFromImages(a.image, b.image, block.data()), 0);
    return block;
}

// One sample through the maps of the descriptor at (x, y).
int Shade(const ShadingDescriptor& d, int x, int y, uint16_t sample) {
    // A null map tells the kernel to leave that correction out: modes 3 and 4 pass no gain map and
    // mode 0 no offset map, while modes 1 and 2 pass both.
    ShadingMaps maps{d.shadingMode >= 3 && d.shadingMode <= 4 ? nullptr : d.gainMap,
                     d.shadingMode == 0 ? nullptr : d.offsetMap, d.mapWidth, d.mapHeight};
    uint16_t out = 0;
    ApplyShadingMono(nullptr, 0, &sample, x, y, 1, 14, KernelRegion{0, 0, 1, 1}, 1, 1, maps, &out, 1, 1);
    return out;
}

// Owns the two maps that d points into. A copy would have its own vectors but a descriptor still
// pointing at the original's, so use an object where it was created. The vectors start at zero,
// which the refusal test relies on.
struct Maps {
    std::vector<uint16_t> gain;
    std::vector<int16_t> offset;
    ShadingDescriptor d{};
    Maps(int width, int height, int mode) : gain(std::size_t(width * height)), offset(std::size_t(width * height)) {
        d.gainMap = gain.data();
        d.offsetMap = offset.data();
        d.mapWidth = width;
        d.mapHeight = height;
        d.shadingMode = mode;
    }
};

} // namespace

TEST(FrameAccumulator, RoundsTheMeanAndIgnoresOtherSizes) {
    struct Case {
        std::vector<uint16_t> frames;
        uint16_t expected;
    };
    // A half goes down, as 23 / 2 = 11.5 gives 11; otherwise the nearest value is taken, as 34 / 3
    // = 11.33 and 32 / 3 = 10.67 both give 11. The last case needs totals wider than 16 bits,
    // since 65535 + 65535 = 131070.
    const Case cases[] = {{{10, 13}, 11}, {{10, 11, 13}, 11}, {{10, 11, 11}, 11}, {{7}, 7}, {{65535, 65535}, 65535}};
    for (const Case& c : cases) {
        CFrameAccumulator acc;
        for (uint16_t v : c.frames) {
            const uint16_t frame[2] = {v, v};
            ASSERT_EQ(acc.Add(frame, 2, 1), 0);
        }
        const uint16_t other[4] = {1000, 1000, 1000, 1000};
        // Four samples of 1000 would shift the mean visibly if they were added, and the count that
        // Average returns would be one too high.
        acc.Add(other, 2, 2);
        uint16_t out[2] = {};
        EXPECT_EQ(acc.Average(out), int(c.frames.size())) << "frames of another size are not counted";
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[1], c.expected);
        EXPECT_EQ(acc.GetBlock(), nullptr) << "totals freed";
    }
    CFrameAccumulator empty;
    uint16_t untouched = 5;
    EXPECT_EQ(empty.Average(&untouched), 0);
    EXPECT_EQ(untouched, 5);
    EXPECT_EQ(empty.Add(nullptr, 2, 1), 2);
}

TEST(ShadingCalibration, BrightnessLimitsOnBothSidesOfEachThreshold) {
    struct BlackCase {
        int level5, bits, expected;
    };
    // The limit lies between the paired values: 12 % of 4095 is 491.4 and 12 % of 16383 is
    // 1965.96.
    const BlackCase blacks[] = {{491, 12, 0}, {492, 12, 30}, {1965, 14, 0}, {1966, 14, 30}};
    for (const BlackCase& c : blacks) EXPECT_EQ(BlackLevelStatus(c.level5, c.bits), c.expected) << c.level5;

    struct WhiteCase {
        int32_t levels[4];
        int bits, black, expected;
    };
    // The levels have black already taken off, so the dark limit moves with it: 10 % of 4095 is
    // 409.5, less 100 is 309.5, hence 309 fails and 310 passes. One channel out of range is enough
    // to set the status, whichever of the four it is.
    const WhiteCase whites[] = {
        {{3912, 1000, 1000, 1000}, 12, 100, 32},
        {{3911, 1000, 1000, 1000}, 12, 100, 0},
        {{1000, 309, 1000, 1000}, 12, 100, 31},
        {{1000, 310, 1000, 1000}, 12, 100, 0},
        {{3912, 309, 1000, 1000}, 12, 100, 31},   // dark wins
        {{15954, 5000, 5000, 5000}, 14, 100, 32},
        {{15953, 5000, 5000, 5000}, 14, 100, 0},
        {{5000, 5000, 5000, 1538}, 14, 100, 31},
        {{5000, 5000, 5000, 1539}, 14, 100, 0},
    };
    for (const WhiteCase& c : whites)
        EXPECT_EQ(WhiteLevelStatus(c.levels, c.bits, c.black), c.expected) << c.levels[0] << " " << c.levels[1];
}

TEST(ShadingCalibration, BlackBlockFromTwoRawImages) {
    auto block = TwoExposureBlack(20, 20, 14, 200, 10, 400, 40);
    ShadingBlockView v;
    ASSERT_EQ(CheckBlackBlock(block.data(), v), 0);
    EXPECT_EQ(v.words[kBkTwoExposures], 1u);
    EXPECT_EQ(v.words[kBkShortExposure], 10u);
    EXPECT_EQ(v.words[kBkShortLevel], 200u);
    EXPECT_EQ(v.words[kBkExposure], 40u);
    EXPECT_EQ(v.words[kBkLevel], 400u);
    // The samples of the block come from the longer exposure and the column means from the shorter
    // one, which is how a single block keeps two points for each column.
    EXPECT_EQ(v.samples[31], 400);
    EXPECT_EQ(v.columnMeans[7], 200);

    // Too bright: the block is complete, the status warns.
    auto bright = Buffer(GetBlackShadingBlockSize(20, 20, 2));
    Mono a = Flat(20, 20, 14, 100, 10), b = Flat(20, 20, 14, 1966, 40);
    EXPECT_EQ(ComputeBlackShadingFromImages(a.image, b.image, bright.data()), 30);
    ASSERT_EQ(CheckBlackBlock(bright.data(), v), 0);
    EXPECT_EQ(v.words[kBkLevel], 1966u);
    b = Flat(20, 20, 14, 1965, 40);
    EXPECT_EQ(ComputeBlackShadingFromImages(a.image, b.image, bright.data()), 0);

    // A block one byte short, images that do not match: 2, nothing written.
    auto shortBlock = Buffer(GetBlackShadingBlockSize(20, 20, 2) - 1);
    // The buffer may well have the same number of words as a full one; the size announced in word
    // 0 is what gets it refused. Word 1 still holding the fill pattern shows that nothing was
    // written.
    EXPECT_EQ(ComputeBlackShadingFromImages(a.image, b.image, shortBlock.data()), 2);
    EXPECT_EQ(shortBlock[1], 0xCDCDCDCDu);
    Mono other = Flat(20, 10, 14, 100, 10);
    EXPECT_EQ(ComputeBlackShadingFromImages(a.image, other.image, bright.data()), 2);
    Mono eight = Flat(20, 20, 8, 10, 10);
    EXPECT_EQ(ComputeBlackShadingFromImages(eight.image, eight.image, bright.data()), 2);
}

TEST(ShadingCalibration, WhiteBlockLimitsAtFourteenBits) {
    // Black is 100 at both exposures, so it is 100 at the white image's 25 ticks as well, and the
    // stored level must be exactly value - 100.
    const auto black = TwoExposureBlack(20, 20, 14, 100, 10, 100, 40);
    struct Case {
        const char* name;
        double fraction;   // of full scale minus black
        int expected;
    };
    const Case cases[] = {{"0.97 passes", 0.97, 0}, {"0.99 too bright", 0.99, 32}, {"0.08 too dark", 0.08, 31}};
    for (const Case& c : cases) {
        auto white = Buffer(GetWhiteShadingBlockSize(20, 20, 2));
        // For 0.97 this is 100 + 15890 = 15990 after truncation, a level of 15890 and still below
        // the bright limit; 0.99 gives a level of 16218 and 0.08 one of 1310, outside the limits
        // on either side.
        const uint16_t value = uint16_t(100 + c.fraction * 16382);
        Mono image = Flat(20, 20, 14, value, 25);
        EXPECT_EQ(ComputeWhiteShadingFromImage(image.image, black.data(), white.data()), c.expected) << c.name;
        ShadingBlockView v;
        // A brightness warning does not spoil the block: it must still be complete and valid after
        // status 31 or 32.
        ASSERT_EQ(CheckWhiteBlock(white.data(), v), 0) << c.name;
        EXPECT_EQ(v.words[kWtLevels], uint32_t(value - 100)) << c.name;
        double factors[4];
        GetWhiteFactors(v.words, factors);
        EXPECT_DOUBLE_EQ(factors[2], 1.0) << c.name;
    }
    // A black block of another depth or smaller than the image: 2.
    auto white = Buffer(GetWhiteShadingBlockSize(20, 20, 2));
    Mono deeper = Flat(20, 20, 16, 5000, 25);
    EXPECT_EQ(ComputeWhiteShadingFromImage(deeper.image, black.data(), white.data()), 2);
    Mono larger = Flat(20, 24, 14, 5000, 25);
    EXPECT_EQ(ComputeWhiteShadingFromImage(larger.image, black.data(), white.data()), 2);
}

TEST(ShadingCalibration, PlainBlackSubtractionNeedsMatchingExposure) {
    const auto black = TwoExposureBlack(20, 20, 12, 50, 10, 100, 100);
    struct Case {
        int whiteTicks;
        int expected;
    };
    // The long exposure of the black block is 100 ticks, and a white exposure may differ from it
    // by up to 5 either way.
    const Case cases[] = {{106, 2}, {105, 0}, {95, 0}, {94, 2}};
    for (const Case& c : cases) {
        auto white = Buffer(GetWhiteShadingBlockSize(20, 20, 2));
        ASSERT_EQ(InitWhiteShadingBlock(20, 20, 12, 0, 0, white.data()), 0);
        ShadingBlockView v;
        ASSERT_EQ(CheckWhiteBlock(white.data(), v), 0);
        // The width is even, so even and odd indexes are even and odd columns, and two
        // neighbouring channels differ by 100. The exposure word is set by hand too, because no
        // image was passed in.
        for (int i = 0; i < 400; ++i) v.samples[i] = uint16_t(1000 + 100 * (i & 1));
        v.words[kWtExposure] = uint32_t(c.whiteTicks);
        EXPECT_EQ(PrepareWhiteShadingBlock(false, black.data(), white.data()), c.expected) << c.whiteTicks;
        if (c.expected != 0) {
            EXPECT_EQ(v.samples[0], 1000) << "nothing changed";
            continue;
        }
        // The long level of 100 is subtracted as it is, not scaled to the exposure: at 95 ticks
        // the line through 50 and 100 would give about 97 and leave 903.
        EXPECT_EQ(v.samples[0], 900);
        EXPECT_EQ(v.words[kWtLevels + 1], 1000u);
        double factors[4];
        GetWhiteFactors(v.words, factors);
        // The factors lift each channel to the brightest one: channel 0 is at 900 against 1000 in
        // channel 1, which itself keeps 1.
        EXPECT_NEAR(factors[0], 1000.0 / 900.0, 1e-12);
        EXPECT_DOUBLE_EQ(factors[1], 1.0);
    }
}

TEST(ShadingCalibration, ComputedMapsCorrectBlackAndWhite) {
    const int w = 20, h = 20;
    const auto black = TwoExposureBlack(w, h, 14, 100, 10, 300, 30);
    auto white = Buffer(GetWhiteShadingBlockSize(w, h, 2));
    // At 20 ticks the black lies halfway between 100 and 300, so the white level comes to about
    // 6000 - 200 = 5800.
    Mono lit = Flat(w, h, 14, 6000, 20);
    ASSERT_EQ(ComputeWhiteShadingFromImage(lit.image, black.data(), white.data()), 0);
    ShadingBlockView wv;
    ASSERT_EQ(CheckWhiteBlock(white.data(), wv), 0);

    // Mode 2: both maps from the two-exposure block; at exposure 20 the
    // black is 200 and goes to about sqrt(200) + 8.
    Maps m(w, h, 2);
    ShadingDataRequest r;
    r.black = black.data();
    r.white = white.data();
    r.targetExposure = 20;
    ASSERT_EQ(ComputeShadingData(r, m.d), 0);
    EXPECT_EQ(m.d.targetExposure, 20);
    const double g = std::sqrt(200.0) + 8;
    // Black 200 comes out near 14.1 + 8 = 22, and 6000 near 5800 + 22. The tolerances allow for
    // the maps holding whole numbers.
    EXPECT_NEAR(Shade(m.d, 3, 1, 200), g, 2);
    EXPECT_NEAR(Shade(m.d, 3, 1, 6000), double(wv.words[kWtLevels + 3]) + g, 3);

    // Mode 4: offset only; mode 0: gain only.
    Maps offsetOnly(w, h, 4);
    ASSERT_EQ(ComputeShadingData(r, offsetOnly.d), 0);
    EXPECT_NEAR(Shade(offsetOnly.d, 0, 0, 200), g, 1);
    Maps gainOnly(w, h, 0);
    ASSERT_EQ(ComputeShadingData(r, gainOnly.d), 0);
    // 4096 stands for a gain of 1, which a uniform white frame must give.
    EXPECT_EQ(gainOnly.gain[0], 4096);

    // Mode 1 from two single blocks in either order.
    auto shortBlack = Buffer(GetBlackShadingBlockSize(w, h, 2));
    auto longBlack = Buffer(GetBlackShadingBlockSize(w, h, 2));
    Mono s = Flat(w, h, 14, 100, 10), l = Flat(w, h, 14, 300, 30);
    // The same image passed twice gives a block with a single exposure, so the second point has to
    // come from black2. The maps must then equal those of mode 2, which takes both points from one
    // block.
    ASSERT_EQ(ComputeBlackShadingFromImages(s.image, s.image, shortBlack.data()), 0);
    ASSERT_EQ(ComputeBlackShadingFromImages(l.image, l.image, longBlack.data()), 0);
    Maps two(w, h, 1);
    r.black = longBlack.data();
    r.black2 = shortBlack.data();
    ASSERT_EQ(ComputeShadingData(r, two.d), 0);
    EXPECT_EQ(two.gain, m.gain);
    EXPECT_EQ(two.offset, m.offset);
    // Equal exposures cannot be told apart: 2 and a target of 0.
    r.black2 = longBlack.data();
    EXPECT_EQ(ComputeShadingData(r, two.d), 2);
    // The successful call before left 20 here, so the 0 shows that a failure overwrites the old
    // target.
    EXPECT_EQ(two.d.targetExposure, 0);
}

TEST(ShadingCalibration, BadBlocksAndMapsAreRefused) {
    const int w = 20, h = 20;
    auto black = TwoExposureBlack(w, h, 14, 100, 10, 300, 30);
    auto white = Buffer(GetWhiteShadingBlockSize(w, h, 2));
    Mono lit = Flat(w, h, 14, 6000, 20);
    ASSERT_EQ(ComputeWhiteShadingFromImage(lit.image, black.data(), white.data()), 0);
    ShadingDataRequest r;
    r.black = black.data();
    r.white = white.data();
    r.targetExposure = 20;
    struct Case {
        const char* name;
        int mode;
        int mapWidth;
        bool dropGain;
        uint32_t* corrupt;
    };
    // The pointers reach into the two vectors that all cases share. black[0] / 4 - 1 turns the
    // byte size into the index of the last word, so damage at the very end has to be noticed too.
    const Case cases[] = {
        {"maps too narrow", 2, w - 1, false, nullptr},
        {"gain map missing", 0, w, true, nullptr},
        {"corrupt white", 0, w, false, &white[1]},
        {"corrupt black", 4, w, false, &black[black[0] / 4 - 1]},
    };
    for (const Case& c : cases) {
        Maps m(w, h, c.mode);
        m.d.mapWidth = c.mapWidth;
        m.d.targetExposure = 77;
        if (c.dropGain) m.d.gainMap = nullptr;
        uint32_t saved = 0;
        if (c.corrupt) {
            saved = *c.corrupt;
            *c.corrupt = 0;
        }
        EXPECT_EQ(ComputeShadingData(r, m.d), 2) << c.name;
        EXPECT_EQ(m.d.targetExposure, 0) << c.name;
        for (uint16_t v : m.gain) EXPECT_EQ(v, 0) << c.name;
        // Puts the word back, or the following cases would be refused for this damage instead of
        // their own.
        if (c.corrupt) *c.corrupt = saved;
    }
}

TEST(ShadingCalibration, BinningMixesFactorsAndRestoresThem) {
    const int w = 20, h = 20;
    const auto black = TwoExposureBlack(w, h, 14, 100, 10, 300, 30);
    auto white = Buffer(GetWhiteShadingBlockSize(w, h, 2));
    Mono lit = Flat(w, h, 14, 6000, 20);
    // Even columns get 3000 and odd ones 6000, so the channels really differ and even mixing has
    // something to level out.
    for (int i = 0; i < w * h; ++i) lit.samples[std::size_t(i)] = uint16_t((i & 1) ? 6000 : 3000);
    ASSERT_EQ(ComputeWhiteShadingFromImage(lit.image, black.data(), white.data()), 0);
    const auto whiteBefore = white;
    Maps m(w / 2, h / 2, 0);
    m.d.channelFactors[0] = 3.0;
    ShadingDataRequest r;
    r.binningKind = 2;
    r.xBin = r.yBin = r.xBin2 = r.yBin2 = 2;
    r.black = black.data();
    r.white = white.data();
    r.targetExposure = 20;
    ASSERT_EQ(ComputeShadingData(r, m.d), 0);
    EXPECT_EQ(m.d.factorMark, 0) << "mark restored";
    EXPECT_EQ(m.d.channelFactors[0], 3.0) << "factors restored";
    EXPECT_EQ(white, whiteBefore) << "the caller's white block is not changed";
    // 2 x 2 binning mixes the channels evenly: one gain everywhere.
    for (uint16_t v : m.gain) EXPECT_EQ(v, m.gain[0]);
    EXPECT_GT(m.gain[0], 0);
    int sw = 0, sh = 0;
    // 100 / 1 = 100 and 50 / 2 = 25 come from the second pair of factors; the first pair, 3 and 3,
    // would have given 33 by 16.
    ASSERT_EQ(GetShadingDataSize(0, 1, 3, 3, 1, 2, 100, 50, false, sw, sh), 0);
    EXPECT_EQ(sw, 100);
    EXPECT_EQ(sh, 25) << "kind 1 takes the second vertical factor";
    EXPECT_EQ(GetShadingDataSize(292, 1, 1, 2, 1, 2, 3120, 2330, false, sw, sh), 2);
}

TEST(ShadingCalibration, OtherRowPhaseModesExchangeChannelPairs) {
    const int w = 3120, h = 2330;
    auto white = Buffer(GetWhiteShadingBlockSize(w, h, 2));
    ASSERT_EQ(InitWhiteShadingBlock(w, h, 14, 0, 0, white.data()), 0);
    ShadingBlockView v;
    ASSERT_EQ(CheckWhiteBlock(white.data(), v), 0);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) v.samples[i] = 1036;   // binned: (4 * 1036 - 144) / 4 = 1000
    // Four different levels make each exchange visible: the gain is level * 4096 / 1000, so
    // channel 0 gets 12288 from level 2 instead of 4096 from its own.
    const uint32_t levels[4] = {1000, 2000, 3000, 4000};
    for (int k = 0; k < 4; ++k) v.words[kWtLevels + k] = levels[k];
    const double ones[4] = {1, 1, 1, 1};
    // Factors of 1 keep the white block from adding anything to the expected gains.
    SetWhiteFactors(v.words, ones);
    const auto before = white;
    Maps m(1536, 232, 0);
    m.d.channelFactors[0] = 5.0;
    ShadingDataRequest r;
    r.readoutMode = 293;
    r.white = white.data();
    r.targetExposure = 20;
    ASSERT_EQ(ComputeShadingData(r, m.d), 0);
    EXPECT_EQ(m.gain[0], 3000 * 4096 / 1000) << "channel 0 takes level 2";
    EXPECT_EQ(m.gain[1536 + 1], 2000 * 4096 / 1000) << "channel 3 takes level 1";
    EXPECT_EQ(white, before) << "white block as it was";
    // The 5.0 was stored at index 0 and is found at index 2, so a caller that reuses the
    // descriptor gets the pairs exchanged, unlike the white block, which is put back.
    EXPECT_EQ(m.d.channelFactors[2], 5.0) << "the descriptor's factors stay exchanged";
    r.binningKind = 1;
    EXPECT_EQ(ComputeShadingData(r, m.d), 2);
}

TEST(ShadingCalibration, PiezoMeasurementRefusesBadRecords) {
    std::vector<uint16_t> a(64 * 64, 100), b(64 * 64, 100);
    struct Case {
        const char* name;
        bool nullA;
        int width, x0, y0, x1, y1;
    };
    // Each entry breaks a single condition. The end column and row are exclusive: 64 fits a width
    // of 64, 65 does not, and 10 to 10 is empty.
    const Case cases[] = {
        {"no image", true, 64, 0, 0, 64, 64},
        {"region beyond the frame", false, 64, 0, 0, 65, 64},
        {"empty region", false, 64, 10, 10, 10, 20},
        {"negative start", false, 64, -2, 0, 20, 20},
        {"no width", false, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        DvcPiezoCalibrationRecord r{};
        r.imageA = c.nullA ? nullptr : a.data();
        r.imageB = b.data();
        r.width = c.width;
        r.height = 64;
        r.firstColumn = c.x0;
        r.firstRow = c.y0;
        r.endColumn = c.x1;
        r.endRow = c.y1;
        r.bayerPhase = 2;
        // A value preset by the caller must survive the refusal, so the shifts may be used only
        // after status 0.
        r.shiftX = r.shiftY = 42;
        EXPECT_EQ(SetupPiezoCalibration(nullptr, r), 2) << c.name;
        EXPECT_EQ(r.shiftX, 42) << c.name;
    }
    // Phases 1 to 4 have codes of their own (1, 0, 2, 3), while 0 and 5 lie outside that range and
    // get the code of phase 1.
    const int codes[] = {1, 1, 0, 2, 3, 1};
    for (int phase = 0; phase <= 5; ++phase) EXPECT_EQ(RedPhaseCode(phase), codes[phase]) << phase;
}
