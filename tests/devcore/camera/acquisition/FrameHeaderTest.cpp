/*
 * Checks header decoding and status mapping on byte buffers built in memory, with no camera or
 * running acquisition. Header() lays out a frame as 16-bit words, ParseFrameHeader() decodes it
 * into a FrameInfo, a packing code and an optional 64-byte extension, and the result is compared
 * with values worked out by hand. The parser answers with the header length in words, or 0 when it
 * refuses the frame. The tests share no state, so they can run in any order.
 */
#include "camera/Acquisition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace devcore;

namespace {

// A header of `type` and `length` words with the given words set.
std::vector<uint8_t> Header(uint16_t type, uint16_t length, const std::map<int, uint16_t>& words,
                            std::size_t frameBytes = 0) {
    // The buffer must reach past the highest word set, because put() does not check its index.
    // Words 0 to 2 are written each time, so a length below 3 needs frameBytes of at least 6.
    std::vector<uint8_t> f(std::max<std::size_t>(frameBytes, std::size_t(length) * 2), 0);
    auto put = [&f](int n, uint16_t v) {
        // Low byte first: 0x1234 in word 5 becomes 0x34 at byte 10 and 0x12 at byte 11.
        f[std::size_t(2 * n)] = uint8_t(v);
        f[std::size_t(2 * n + 1)] = uint8_t(v >> 8);
    };
    put(0, 0xFFFF);
    put(1, type);
    put(2, length);
    // Runs after the three fixed words, so an entry for word 0, 1 or 2 would replace the marker,
    // type or length.
    for (const auto& w : words) put(w.first, w.second);
    return f;
}

// The table fills this by position, and the expected values are nearly all int32_t: a member added
// or moved shifts the numbers without a compile error.
struct Case {
    const char* name;
    uint16_t type;
    std::map<int, uint16_t> words;
    int32_t frameNumber, exposure, remainder, bits, packing;
    int32_t flagA, flagB, flagC;
};

// In row "3", the low byte 0x34 of word 5 and 0x0102 shifted by 8 give frame number 0x10234. Row
// "15" takes seven bits per word instead: 0x7F, 2 << 7 and 1 << 14 make up the exposure.
TEST(FrameHeader, EveryTypeReadsItsFields) {
    // The high byte of each word is set where the table reads only the low
    // byte, so a parser that takes whole words shows.
    const Case cases[] = {
        {"3", 3, {{5, 0x1234}, {6, 0x0102}, {15, 0xAB78}, {16, 0x0203}}, 0x10234, 0x20378, 0, 14, 0, 0, 0, 0},
        {"4 packed", 4, {{4, 0x11}, {11, 0x0155}, {12, 0x0007}}, 0, 0x755, 0, 8, 4, 0, 0, 0},
        {"4 plain", 4, {{4, 0x01}}, 0, 0, 0, 8, 3, 0, 0, 0},
        {"5", 5, {{4, 0x2}, {15, 0x11}, {16, 0x0322}, {17, 0x0145}}, 0, 0x452211, 0, 14, 0, 0, 0, 1},
        {"6", 6, {{4, 0x40}, {15, 0x01}}, 0, 1, 0, 14, 1, 0, 0, 0},
        {"7", 7, {{15, 0x09}, {16, 0x01}, {17, 0x02}}, 0, 0x020109, 0, 14, 0, 0, 0, 0},
        {"8 eight bit", 8, {{4, 0x60}, {6, 0x33}, {7, 0x01}, {16, 0x05}, {17, 0x06}, {18, 0x07}}, 0x133, 0x070605, 0,
         8, 2, 0, 0, 0},
        {"8", 8, {{16, 0x05}}, 0, 5, 0, 14, 0, 0, 0, 0},
        {"9", 9, {{4, 0x02}, {15, 0x44}, {16, 0x01}}, 0, 0x144, 0, 14, 0, 0, 0, 1},
        {"10", 10, {{6, 0x22}, {7, 0x03}, {16, 0xE8}, {17, 0x03}}, 0x322, 1000, 0, 14, 0, 0, 0, 0},
        {"10 eight bit", 10, {{4, 0x60}}, 0, 0, 0, 8, 2, 0, 0, 0},
        {"11", 11, {{4, 0x4}, {15, 0x10}}, 0, 0x10, 0, 8, 3, 0, 0, 0},
        {"11 b=3", 11, {{4, 0x6}}, 0, 0, 0, 8, 2, 0, 0, 0},
        {"11 fourteen", 11, {}, 0, 0, 0, 14, 0, 0, 0, 0},
        {"12", 12, {{4, 0x0A}, {16, 0x02}}, 0, 2, 0, 8, 1, 0, 0, 0},
        {"13", 13, {{5, 0x08}, {14, 0x03}, {15, 0x01}}, 0, 0x103, 0, 8, 2, 0, 0, 0},
        {"14", 14, {{4, 0x06}}, 0, 0, 0, 8, 2, 0, 0, 0},
        {"15", 15, {{4, 0x2}, {5, 0x85}, {6, 0x03}, {15, 0xFF}, {16, 0x02}, {17, 0x01}}, 0x185, 16384 | 256 | 0x7F,
         0, 7, 3, 0, 0, 0},
        {"16", 16, {{4, 0x2}, {15, 0x10}, {18, 0x05}, {19, 0x01}}, 0, 0x10, 0x105, 8, 1, 0, 0, 0},
        {"16 split", 16, {{4, 0x200}, {15, (3582 + 5) & 0xFF}, {16, (3582 + 5) >> 8}}, 0, 2, 5, 14, 0, 0, 0, 0},
        {"17", 17, {{4, 0x5B}, {5, 0x20}, {16, 0x01}, {19, 0x02}}, 0, 0x02000001, 0, 8, 1, 1, 5, 5},
        {"17 twelve", 17, {{5, 0x00}}, 0, 0, 0, 12, 0, 0, 0, 0},
        {"other", 42, {{16, 0x55}}, 0, 0, 0, 14, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = Header(c.type, 32, c.words);
        FrameInfo info{};
        // Rows expecting 7, 8 or 12 show that the parser replaced this depth; the unlisted type 42
        // expects 14 to stand.
        info.bitsPerSample = 14;
        int32_t packing = 0;
        uint8_t extension[64] = {};
        ASSERT_EQ(ParseFrameHeader(f.data(), f.size(), info, packing, extension), 32);
        EXPECT_EQ(info.frameNumber, c.frameNumber);
        EXPECT_EQ(info.exposureTicks, c.exposure);
        // In "16 split", words 15 and 16 hold 3587 and must come out as exposure 2, remainder 5;
        // in "16", the remainder 0x105 comes from words 18 and 19.
        EXPECT_EQ(info.exposureRemainder, c.remainder);
        EXPECT_EQ(info.bitsPerSample, c.bits);
        EXPECT_EQ(packing, c.packing);
        EXPECT_EQ(info.flagA, c.flagA);
        EXPECT_EQ(info.flagB, c.flagB);
        EXPECT_EQ(info.flagC, c.flagC);
    }
}

// Window sizes are end minus start: 0x44 - 4 = 0x40 for A, and 0x120 - 0x10 = 0x110 for B, each
// bound spread over two words.
TEST(FrameHeader, WindowAndExtensionOfType12) {
    std::map<int, uint16_t> w{{8, 0x10}, {9, 0x00}, {10, 0x20}, {11, 0x01}, {12, 0x04}, {13, 0x00}, {14, 0x44},
                              {15, 0x00}};
    // Both bytes of word 22 + k hold k, so a copy displaced by a word differs. The 32 words fill
    // the 64 extension bytes from byte 44.
    for (int k = 0; k < 32; ++k) w[22 + k] = uint16_t(0x0100 * k + k);
    std::vector<uint8_t> f = Header(12, 60, w);
    FrameInfo info{};
    int32_t packing = 0;
    uint8_t extension[64] = {};
    ASSERT_EQ(ParseFrameHeader(f.data(), f.size(), info, packing, extension), 60);
    EXPECT_EQ(info.windowStartA, 4);
    EXPECT_EQ(info.windowSizeA, 0x40);
    EXPECT_EQ(info.windowStartB, 0x10);
    EXPECT_EQ(info.windowSizeB, 0x110);
    EXPECT_EQ(std::memcmp(extension, f.data() + 44, 64), 0);
    // A header that ends inside the extension gives only what it holds.
    std::vector<uint8_t> shorter = Header(12, 30, w, 200);
    // The fill shows that the parser itself clears the tail. Thirty words end at byte 60, leaving
    // 16 extension bytes, while the frame goes on with nonzero pattern bytes that must not be
    // copied.
    std::memset(extension, 0xEE, sizeof extension);
    ASSERT_EQ(ParseFrameHeader(shorter.data(), shorter.size(), info, packing, extension), 30);
    EXPECT_EQ(std::memcmp(extension, shorter.data() + 44, 16), 0);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(extension[i], 0) << i;
}

TEST(FrameHeader, MalformedHeadersAreRefusedWithoutReadingBeyond) {
    FrameInfo info{};
    int32_t packing = 0;
    // Longer than the frame.
    std::vector<uint8_t> f = Header(10, 304, {});
    // 304 words need 608 bytes, so the header now claims 8 more than the frame has.
    f.resize(600);
    EXPECT_EQ(ParseFrameHeader(f.data(), f.size(), info, packing, nullptr), 0);
    // Too short to be a header, and not a header at all.
    const std::vector<uint8_t> tiny = Header(10, 2, {}, 6);
    EXPECT_EQ(ParseFrameHeader(tiny.data(), tiny.size(), info, packing, nullptr), 0);
    std::vector<uint8_t> g = Header(10, 32, {});
    g[0] = 0xFE;
    EXPECT_EQ(ParseFrameHeader(g.data(), g.size(), info, packing, nullptr), 0);
    EXPECT_EQ(ParseFrameHeader(g.data(), 4, info, packing, nullptr), 0);
    // A header of five words: the exposure words lie beyond it and read 0,
    // in a frame that goes on with other bytes (ASan guards the copy).
    std::vector<uint8_t> h = Header(10, 5, {}, 10);
    // Type 10 keeps its exposure in words 16 and 17, from byte 32 on, far outside these 10 bytes.
    std::vector<uint8_t> exact(h.begin(), h.begin() + 10);
    info = FrameInfo{};
    EXPECT_EQ(ParseFrameHeader(exact.data(), exact.size(), info, packing, nullptr), 5);
    EXPECT_EQ(info.exposureTicks, 0);
}

// The mapping is no plain copy: 6 and 7 change places, and 0, 9 and 99 all give 256.
TEST(FrameHeader, TransportStatusesMapToReportCodes) {
    const std::pair<int32_t, int32_t> table[] = {{1, 1}, {5, 5},  {8, 8},   {7, 6},   {6, 7},   {32, 32}, {41, 41},
                                                 {42, 48}, {51, 57}, {52, 64}, {99, 256}, {0, 256}, {9, 256}};
    for (const auto& t : table) EXPECT_EQ(MapFrameStatus(t.first), t.second) << t.first;
}

} // namespace
