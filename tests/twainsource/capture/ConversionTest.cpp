// The capture's pieces that need no camera: the conversion of delivered
// samples into bitmap rows against a conversion written out pixel by pixel
// from the planes, the gradation tables worked out by hand, and the length
// of the capture's wait.
#include "CaptureReference.h"
#include "ImageFitCases.h"
#include "HardwareCapture.h"

#include "core/Vektorpfad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace capturetest;

struct ConversionCase {
    const char* what;
    int width, height, channels, captureBits;
    pfui::RECT rect;   // right 0: the whole image
    int spp, bits;
    bool redFirst;
};

const ConversionCase kConversions[] = {
    {"colour, 8 bits, blue first", 8, 5, 3, 14, {0, 0, 0, 0}, 3, 8, false},
    {"colour, 8 bits, red first", 8, 5, 3, 14, {0, 0, 0, 0}, 3, 8, true},
    {"grey of colour, 8 bits", 8, 5, 3, 14, {0, 0, 0, 0}, 1, 8, false},
    {"grey of colour, 16 bits", 7, 5, 3, 14, {0, 0, 0, 0}, 1, 16, false},
    {"colour, 16 bits, rows wider than the input", 5, 6, 3, 14, {0, 0, 0, 0}, 3, 16, false},
    {"colour, 16 bits, red first", 4, 3, 3, 14, {0, 0, 0, 0}, 3, 16, true},
    {"grey, 16 bits, odd width", 5, 9, 1, 14, {0, 0, 0, 0}, 1, 16, false},
    {"grey, 16 bits, one column", 1, 7, 1, 14, {0, 0, 0, 0}, 1, 16, false},
    {"grey, 8 bits", 9, 4, 1, 14, {0, 0, 0, 0}, 1, 8, false},
    {"12 bits to 8", 6, 4, 3, 12, {0, 0, 0, 0}, 3, 8, false},
    {"12 bits to 16", 6, 4, 3, 12, {0, 0, 0, 0}, 3, 16, false},
    {"16 bits to 8", 4, 4, 1, 16, {0, 0, 0, 0}, 1, 8, false},
    {"region, colour, 8 bits", 10, 8, 3, 14, {3, 2, 8, 7}, 3, 8, false},
    {"region, colour, 16 bits", 10, 8, 3, 14, {1, 1, 6, 8}, 3, 16, true},
    {"region, grey, 16 bits, odd width", 9, 8, 1, 14, {0, 0, 9, 5}, 1, 16, false},
    {"region, grey of colour, 8 bits", 10, 8, 3, 14, {9, 7, 10, 8}, 1, 8, false},
};

CaptureLayout LayoutOf(const ConversionCase& c) {
    CaptureLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.channels = c.channels;
    layout.captureBits = c.captureBits;
    layout.rect = c.rect.right ? c.rect : pfui::RECT{0, 0, c.width, c.height};
    layout.samplesPerPixel = c.spp;
    layout.bitsPerSample = c.bits;
    layout.redFirst = c.redFirst;
    return layout;
}

TEST(CaptureConversion, GivesTheRowsTheConversionDefines) {
    unsigned seed = 1;
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.what);
        const CaptureLayout layout = LayoutOf(c);
        const Planes planes = MakePlanes(c.width, c.height, c.channels, c.captureBits, seed++);
        const std::vector<uint16_t> table = MakeTable(14);
        const std::vector<uint8_t> expected = Expected(planes, layout, table);
        ASSERT_EQ(CaptureRowBytes(layout) * size_t(layout.rect.bottom - layout.rect.top), expected.size());
        // The buffer is just large enough for whichever is larger, input or
        // output, as a bitmap sized for the capture is.
        const size_t bytes = std::max(size_t(c.width) * c.height * c.channels * 2, expected.size());
        std::vector<uint8_t> buffer = Interleave(planes, bytes);
        ASSERT_TRUE(ConvertCaptureImage(buffer.data(), buffer.size(), layout, table.data()));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    }
}

// Every layout's rows on the vector copy in force, against its pin.
void ExpectPinnedOutput() {
    const uint64_t pinned[] = {
        0x3cc648952d01ea27ull, 0x45e3f66d8567f8baull, 0x472228a20c987cb5ull, 0x5fe2698b5c24a048ull,
        0x2023f75346f335a3ull, 0x862d1285f1408e75ull, 0x809170ee885c63faull, 0xba6a74f76521f23ull,
        0xf43baafa071b7863ull, 0x75c49b9bd2f9fb2full, 0xa0976fb8aab0aec6ull, 0x4c75544f0282be7cull,
        0xee329741ebbd3f0dull, 0x7ce6cdd11d54c6f4ull, 0xf3d393c6ec2aa0f3ull, 0xca90ca895fd56a31ull,
    };
    static_assert(sizeof pinned / sizeof pinned[0] == sizeof kConversions / sizeof kConversions[0],
                  "one pin per layout");
    GradationSettings settings;
    settings.shadow = 12;
    settings.highlight = 230;
    settings.gamma = 0.8;
    std::vector<uint16_t> table(65536, 0);
    std::vector<uint8_t> table8(65536, 0);
    ASSERT_TRUE(FillGradationTables(settings, table.data(), table8.data()));
    for (size_t i = 1u << settings.bits; i < table.size(); ++i) table[i] = table[(1u << settings.bits) - 1];
    uint32_t state = 2463534242u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (size_t k = 0; k < sizeof kConversions / sizeof kConversions[0]; ++k) {
        const ConversionCase& c = kConversions[k];
        SCOPED_TRACE(c.what);
        const CaptureLayout layout = LayoutOf(c);
        const size_t rows = CaptureRowBytes(layout) * size_t(layout.rect.bottom - layout.rect.top);
        const size_t samples = size_t(c.width) * c.height * c.channels;
        std::vector<uint8_t> buffer(std::max(samples * 2, rows));
        for (size_t i = 0; i < samples; ++i) {
            const uint16_t v = uint16_t(next() >> (32 - c.captureBits));
            std::memcpy(&buffer[i * 2], &v, 2);
        }
        ASSERT_TRUE(ConvertCaptureImage(buffer.data(), buffer.size(), layout, table.data()));
        uint64_t hash = 14695981039346656037ull;
        for (size_t i = 0; i < rows; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
        EXPECT_EQ(hash, pinned[k]) << std::hex << "0x" << hash;
    }
}

// The conversion's output as it stands, pinned byte for byte (FNV-1a of the
// rows) for every layout above, on samples of the capture's bits through a
// gradation table of the product's own making: any faster conversion must
// give these rows again, on every vector copy this processor can run. The
// samples come from a generator of the test's own, so the pin does not move
// with the standard library.
TEST(CaptureConversion, KeepsItsPinnedOutput) {
    const pixcore::Vektorpfad paths[] = {pixcore::Vektorpfad::Basis, pixcore::Vektorpfad::Avx2,
                                         pixcore::Vektorpfad::Avx512};
    int pathsRun = 0;
    for (const pixcore::Vektorpfad path : paths) {
        if (!pixcore::SetzeVektorpfad(path)) continue;
        SCOPED_TRACE("vector path " + std::to_string(int(path)));
        ++pathsRun;
        ExpectPinnedOutput();
    }
    pixcore::SetzeVektorpfad(pixcore::BesterVektorpfad());
    EXPECT_GE(pathsRun, 1);
}

TEST(CaptureConversion, RefusesLayoutsAndBuffersItCannotServe) {
    const std::vector<uint16_t> table = MakeTable(14);
    CaptureLayout good;
    good.width = 4;
    good.height = 3;
    good.channels = 3;
    good.rect = pfui::RECT{0, 0, 4, 3};
    const size_t bytes = 4 * 3 * 3 * 2;
    struct Bad {
        const char* what;
        void (*spoil)(CaptureLayout&);
        size_t bytes;
    } cases[] = {
        {"buffer one byte short", [](CaptureLayout&) {}, bytes - 1},
        {"region beyond the right edge", [](CaptureLayout& l) { l.rect.right = 5; }, bytes},
        {"region above the top", [](CaptureLayout& l) { l.rect.top = -1; }, bytes},
        {"empty region", [](CaptureLayout& l) { l.rect.left = l.rect.right; }, bytes},
        {"turned region", [](CaptureLayout& l) { l.rect = pfui::RECT{3, 0, 1, 3}; }, bytes},
        {"colour out of one channel", [](CaptureLayout& l) { l.channels = 1; }, bytes},
        {"two channels", [](CaptureLayout& l) { l.channels = 2; }, bytes},
        {"12-bit output", [](CaptureLayout& l) { l.bitsPerSample = 12; }, bytes},
        {"7-bit capture", [](CaptureLayout& l) { l.captureBits = 7; }, bytes},
        {"17-bit capture", [](CaptureLayout& l) { l.captureBits = 17; }, bytes},
        {"no pixels", [](CaptureLayout& l) { l.width = 0; }, bytes},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureLayout layout = good;
        c.spoil(layout);
        std::vector<uint8_t> buffer(c.bytes);
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 7);
        const auto before = buffer;
        EXPECT_FALSE(ConvertCaptureImage(buffer.data(), buffer.size(), layout, table.data()));
        EXPECT_EQ(buffer, before);
    }
    std::vector<uint8_t> buffer(bytes);
    EXPECT_FALSE(ConvertCaptureImage(buffer.data(), buffer.size(), good, nullptr));
    EXPECT_FALSE(ConvertCaptureImage(nullptr, bytes, good, table.data()));
}

// ---------------------------------------------------------------------------
// The gradation tables.

struct Tables {
    std::vector<uint16_t> t16 = std::vector<uint16_t>(65536, 0xEEEE);
    std::vector<uint8_t> t8 = std::vector<uint8_t>(65536, 0xEE);
};

TEST(GradationTables, TenBitsWithoutShadowOrHighlightByHand) {
    // N 1024, S 4: entry i = trunc(1024 i / 1020.001), so 256 is skipped
    // and the top four inputs all give 1023.
    GradationSettings s;
    s.bits = 10;
    Tables t;
    ASSERT_TRUE(FillGradationTables(s, t.t16.data(), t.t8.data()));
    const struct {
        int i, v;
    } points[] = {{0, 0}, {1, 1}, {255, 255}, {256, 257}, {1019, 1022}, {1020, 1023}, {1023, 1023}};
    for (const auto& p : points) EXPECT_EQ(t.t16[size_t(p.i)], p.v) << p.i;
    EXPECT_EQ(t.t16[1024], 0xEEEE) << "beyond 2^bits the caller's";
    // The 8-bit table: trunc(256 i / 255.001).
    EXPECT_EQ(t.t8[1], 1);
    EXPECT_EQ(t.t8[128], 128);
    EXPECT_EQ(t.t8[254], 254);
    EXPECT_EQ(t.t8[255], 255);

    s.negative = true;
    ASSERT_TRUE(FillGradationTables(s, t.t16.data(), t.t8.data()));
    for (const auto& p : points) EXPECT_EQ(t.t16[size_t(p.i)], 1023 - p.v) << p.i;
    EXPECT_EQ(t.t8[1], 254);
    EXPECT_EQ(t.t8[255], 0);
}

TEST(GradationTables, ShadowAndHighlightStretchTheRangeBetweenThem) {
    // 8 bits, shadow 64, highlight 192: k = 256 / 128.001, entry
    // trunc(i k - 64 k), 0 below the shadow and 255 from the highlight on.
    GradationSettings s;
    s.bits = 8;
    s.shadow = 64;
    s.highlight = 192;
    Tables t;
    ASSERT_TRUE(FillGradationTables(s, t.t16.data(), t.t8.data()));
    const struct {
        int i, v;
    } points[] = {{0, 0}, {63, 0}, {64, 0}, {100, 71}, {128, 127}, {192, 255}, {255, 255}};
    for (const auto& p : points) {
        EXPECT_EQ(t.t16[size_t(p.i)], p.v) << p.i;
        EXPECT_EQ(t.t8[size_t(p.i)], p.v) << p.i;
    }
}

TEST(GradationTables, AGammaBelowATenthIsATenth) {
    // 8 bits, gamma 0.1: c = 256 / 256^0.1 = 147.03; entry 1 is
    // trunc(147.03 x (256 / 255.001)^0.1) = 147.
    GradationSettings s;
    s.bits = 8;
    s.gamma = 0.05;
    Tables low;
    ASSERT_TRUE(FillGradationTables(s, low.t16.data(), low.t8.data()));
    EXPECT_EQ(low.t16[0], 0);
    EXPECT_EQ(low.t16[1], 147);
    EXPECT_EQ(low.t8[1], 147);
    EXPECT_EQ(low.t16[255], 255);
    s.gamma = 0.1;
    Tables tenth;
    ASSERT_TRUE(FillGradationTables(s, tenth.t16.data(), tenth.t8.data()));
    EXPECT_EQ(low.t16, tenth.t16);
    EXPECT_EQ(low.t8, tenth.t8);
    s.gamma = -3;
    Tables negative;
    ASSERT_TRUE(FillGradationTables(s, negative.t16.data(), negative.t8.data()));
    EXPECT_EQ(negative.t16, tenth.t16);
}

TEST(GradationTables, GainAndOddSettingsNeverLeaveTheRange) {
    const struct {
        const char* what;
        GradationSettings s;
    } cases[] = {
        {"gain 0", {14, 0, 255, 1, 0, false}},
        {"gain 4", {14, 0, 255, 1, 4, false}},
        {"highlight below shadow", {12, 200, 20, 2.2, 1, false}},
        {"negative gain 0", {14, 10, 255, 1, 0, true}},
        {"one bit", {1, 0, 255, 1, 1, false}},
        {"sixteen bits", {16, 0, 255, 1, 1, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tables t;
        ASSERT_TRUE(FillGradationTables(c.s, t.t16.data(), t.t8.data()));
        const int n = 1 << c.s.bits;
        for (int i = 0; i < n; ++i) ASSERT_LT(t.t16[size_t(i)], n) << i;
    }
    // Gain 4 on 14 bits: a quarter of the range already reaches the top.
    Tables t;
    GradationSettings s;
    s.gain = 4;
    ASSERT_TRUE(FillGradationTables(s, t.t16.data(), t.t8.data()));
    EXPECT_EQ(t.t16[4096], 16383);
    EXPECT_EQ(t.t16[1000], 4015);   // trunc(4 x 16384 x 1000 / 16320.001)
    EXPECT_EQ(t.t8[64], 255);
    for (int bits : {0, 17, -1}) {
        s.bits = bits;
        EXPECT_FALSE(FillGradationTables(s, t.t16.data(), t.t8.data())) << bits;
    }
}

// ---------------------------------------------------------------------------
// The wait.

TEST(CaptureWait, LastsSixtySecondsOrSixtyTimesTheEffectiveExposure) {
    const struct {
        double seconds, factor;
        bool qvora;
        int64_t ms;
    } cases[] = {
        {0.5, 1.0, false, 60000},     {1.0, 1.0, false, 60000},      {0.5, 1.0, true, 60000},
        {2.0, 1.0, false, 120000},    {2.0, 2.0, false, 240000},     {2.0, 2.0, true, 2400000},
        {0.6, 2.0, false, 72000},     {1.0005, 1.0, false, 60000},   {0.0, 1.0, false, 60000},
        {-5.0, 1.0, false, 60000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureWaitLimitMs(c.seconds, c.factor, c.qvora), c.ms)
            << c.seconds << " s x " << c.factor << (c.qvora ? " Qvora" : "");
}

} // namespace

// The rule a delivered image must meet before the capture copies it, on a
// 2 x 2 image: anything but the capture format's size and channels in 16-bit
// planes that are all there, as long as their samples and within the buffer,
// is refused.
TEST(CaptureImageFit, OnlyTheCaptureFormatsFullPlanesFit) {
    ColourImage2x2 planes;
    std::vector<uint16_t>& blue = planes.blue;
    std::vector<uint16_t>& green = planes.green;
    std::vector<uint8_t> buffer(2 * 2 * 3 * 2);
    const CaptureTarget target{buffer.data(), 2, 2, 3, buffer.size()};
    const CaptureTarget grey{buffer.data(), 2, 2, 1, buffer.size()};
    for (const ImageFitCase& c : kImageFitCases) {
        SCOPED_TRACE(c.what);
        UcxImage image = planes.Image();
        CaptureTarget spoiled = target;
        c.spoil(image, spoiled);
        EXPECT_EQ(CaptureImageFits(&image, spoiled), c.fits);
    }
    EXPECT_FALSE(CaptureImageFits(nullptr, target));
    // A grey capture takes the grey plane alone.
    UcxImage mono{};
    mono.dimX = 2;
    mono.dimY = 2;
    mono.channels = 1;
    mono.bytesperPixel = 2;
    mono.pBw = green.data();
    EXPECT_TRUE(CaptureImageFits(&mono, grey));
    mono.pBw = nullptr;
    mono.pBlue = blue.data();
    EXPECT_FALSE(CaptureImageFits(&mono, grey));
    EXPECT_FALSE(CaptureImageFits(&mono, target));
}
