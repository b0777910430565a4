// What the simulated VXC410 reads for a frame configuration: the window the
// host's configuration chooses, the high-frame-rate read-out's rows 0 and 3
// of every eight and the binning's sums of rows, and the samples of a frame
// of that read-out.
#include "fw1394/SimVxc410.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using fw1394::SimVxc410;

struct ReadoutCase {
    const char* name;
    uint16_t f0, f1, f16, f18;
    int32_t left, top, width, height, rowStep, columns, rows;
};

TEST(SimVxc410Readout, TheConfigurationChoosesWindowRowsAndBinning) {
    // Normal window 8..1352 x 4..1020, second 0..1360 x 2..258, binned
    // 10..670 x 0..500 in every case.
    const ReadoutCase cases[] = {
        {"normal window", 0x0100, 0x1111, 0x0004, 0, 8, 4, 1344, 1016, 1, 1344, 1016},
        {"binned window", 0x0101, 0x1111, 0x0004, 0, 10, 0, 660, 500, 1, 660, 500},
        {"binned before second", 0x0101, 0x1111, 0x0005, 1, 10, 0, 660, 500, 1, 660, 500},
        {"second window", 0x0100, 0x1111, 0x0005, 0, 0, 2, 1360, 256, 1, 1360, 256},
        {"high frame rate", 0x0100, 0x1111, 0x0004, 1, 0, 2, 1360, 256, 4, 1360, 256},
        {"binned 3 down", 0x0100, 0x1311, 0x0004, 0, 8, 4, 1344, 1016, 1, 1344, 338},
        {"binned 5 down, across left alone", 0x0100, 0x5511, 0x0004, 0, 8, 4, 1344, 1016, 1, 1344, 203},
        {"factor 0 counts as 1", 0x0100, 0x0011, 0x0004, 0, 8, 4, 1344, 1016, 1, 1344, 1016},
    };
    for (const ReadoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimVxc410 cam;
        const int k = 3;
        const uint16_t windows[12] = {8, 1352, 4, 1020, 0, 1360, 2, 258, 10, 670, 0, 500};
        for (int i = 0; i < 12; ++i) cam.setValue(k, uint8_t(64 + i), windows[i]);
        cam.setValue(k, 0, c.f0);
        cam.setValue(k, 1, c.f1);
        cam.setValue(k, 16, c.f16);
        cam.setValue(k, 18, c.f18);
        const SimVxc410::Readout r = cam.readout(k);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.rowStep, c.rowStep);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.rows, c.rows);
        // Another configuration keeps the power-up read-out.
        const SimVxc410::Readout other = cam.readout(k + 1);
        EXPECT_EQ(other.columns, 1360);
        EXPECT_EQ(other.rows, 1024);
    }
}

// The high-frame-rate read-out sends rows 0 and 3 of every eight sensor
// rows, a red row and a blue one; a row binned by n sums n consecutive
// sensor rows, so an odd n starts its rows alternately on a red and a blue
// row and keeps the filter's phase.
TEST(SimVxc410Readout, HighFrameRateRowsAreRowsZeroAndThreeOfEveryEightAndABinnedRowSumsItsRows) {
    SimVxc410::Readout fast = SimVxc410::Window(0, 2, 1360, 256);
    fast.rowStep = 4;
    const int32_t rows[][2] = {{0, 8}, {1, 11}, {2, 16}, {3, 19}, {4, 24}, {253, 1019}};
    for (const auto& r : rows) EXPECT_EQ(fast.sensorY(r[0]), r[1]) << "read-out row " << r[0];
    SimVxc410::Readout binned = SimVxc410::Window(2, 0, 1350, 1020);
    binned.binY = 3;
    binned.rows = 340;
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(binned.sensorX(i), 2 + i);
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(binned.sensorY(i, k), 3 * i + k) << "row " << i << " part " << k;
        EXPECT_EQ(binned.sensorY(i) & 1, i & 1);
    }
}

// A frame of a binned read-out: each sent sample is the black level plus
// what the n sensor rows of its block hold above it (the ramp scene's
// signal of each), clipped at 14 bits; every column of the window is sent.
// A fast read-out's rows are sensor rows 0 and 3 of every eight.
TEST(SimVxc410Readout, ABinnedFrameSumsItsRowsAboveTheBlackLevelAndClips) {
    struct Case {
        const char* name;
        int32_t binY, rowStep;
        uint32_t exposure;
    } cases[] = {
        {"3 down", 3, 1, 300}, {"5 down", 5, 1, 200}, {"3 down, clipped", 3, 1, 1500}, {"fast", 1, 4, 1000}};
    constexpr int32_t kLeft = 6, kTop = 2, kWidth = 24, kHeight = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimVxc410::Readout r = SimVxc410::Window(kLeft, kTop, kWidth, kHeight);
        r.binY = c.binY;
        r.rowStep = c.rowStep;
        r.rows = kHeight / c.binY;
        const uint32_t samples = uint32_t(r.columns * r.rows);
        std::vector<uint8_t> frame(SimVxc410::kHeaderBytes + 2 * samples, 0);
        SimVxc410::WriteCameraFrame(0, r, c.exposure, frame.data(), uint32_t(frame.size()));
        size_t clipped = 0;
        for (int32_t row = 0; row < r.rows; ++row)
            for (int32_t col = 0; col < r.columns; ++col) {
                const size_t at = SimVxc410::kHeaderBytes + 2 * size_t(row * r.columns + col);
                const uint16_t got = uint16_t(frame[at] | frame[at + 1] << 8);
                int64_t want = SimVxc410::kBlackLevel;
                for (int32_t k = 0; k < c.binY; ++k) {
                    const int32_t readoutRow = kTop + row * c.binY + k;
                    const int32_t y = c.rowStep == 1 ? readoutRow : 8 * (readoutRow / 2) + 3 * (readoutRow % 2);
                    want += SimVxc410::Signal(kLeft + col, y, c.exposure) - SimVxc410::kBlackLevel;
                }
                clipped += want > 16383;
                ASSERT_EQ(got, std::min<int64_t>(want, 16383)) << "row " << row << " column " << col;
            }
        if (c.exposure == 1500) {
            EXPECT_GT(clipped, 0u);
        }
    }
}

TEST(SimVxc410Readout, AFrameHoldsTheReadoutsSamplesAndNothingBeyond) {
    SimVxc410::Readout r = SimVxc410::Window(4, 1, 20, 12);
    r.rowStep = 4;
    const uint32_t samples = uint32_t(r.columns * r.rows);
    std::vector<uint8_t> frame(SimVxc410::kHeaderBytes + 2 * samples + 16, 0xAA);
    SimVxc410::WriteCameraFrame(5, r, 1500, frame.data(), uint32_t(frame.size()));
    auto word = [&](size_t i) { return uint16_t(frame[2 * i] | frame[2 * i + 1] << 8); };
    EXPECT_EQ(word(0), 0xFFFF);
    EXPECT_EQ(word(6), 5);
    const size_t first = SimVxc410::kHeaderBytes / 2;
    for (int32_t row = 0; row < r.rows; ++row)
        for (int32_t col = 0; col < r.columns; ++col)
            ASSERT_EQ(word(first + size_t(row * r.columns + col)),
                      SimVxc410::Signal(r.sensorX(col), r.sensorY(row), 1500))
                << "row " << row << " column " << col;
    for (size_t i = first + samples; i < frame.size() / 2; ++i) EXPECT_EQ(word(i), 0) << "word " << i;
}

// The analogue gain scales what lies above the black level and clips at
// 14 bits; a gain of 1 is the plain signal.
TEST(SimVxc410Readout, TheGainScalesTheSignalAboveTheBlackLevel) {
    const SimVxc410::Readout r = SimVxc410::Window(0, 0, 16, 4);
    for (double gain : {1.0, 2.0, 5.0}) {
        SCOPED_TRACE(gain);
        std::vector<uint8_t> frame(SimVxc410::kHeaderBytes + 2 * 64, 0);
        SimVxc410::WriteCameraFrame(0, r, 1000, frame.data(), uint32_t(frame.size()), gain);
        for (int32_t i = 0; i < 64; ++i) {
            const size_t at = SimVxc410::kHeaderBytes + 2 * size_t(i);
            const uint16_t got = uint16_t(frame[at] | frame[at + 1] << 8);
            const double scene = SimVxc410::SceneSample(i % 16, i / 16);
            const double want = std::min(SimVxc410::kBlackLevel + scene * gain, 16383.0);
            EXPECT_NEAR(got, want, 1.0) << "sample " << i;
            if (gain == 1.0) {
                EXPECT_EQ(got, SimVxc410::Signal(i % 16, i / 16, 1000));
            }
        }
    }
    // Without a gain written the camera's gain is 1.
    EXPECT_EQ(SimVxc410().gain(), 1.0);
}

// A moved mosaic: each sample shows its own colour's samples at the moved
// position, interpolated between them (exact for a field that is linear in
// each colour), the window's edge repeated beyond it; the header stays and
// the samples of a row that did not arrive whole are left as they are.
TEST(SimVxc410Readout, AMovedMosaicMovesEachColoursOwnSamples) {
    constexpr int32_t kColumns = 16, kRows = 12;
    const SimVxc410::Readout r = SimVxc410::Window(100, 50, kColumns, kRows);
    // Colour k (2 x row parity + column parity) of the source at (x, y).
    auto field = [](int k, double x, double y) { return 1000.0 * (k + 1) + 10 * x + 7 * y; };
    // Half a row short of the last one.
    const uint32_t bytes = SimVxc410::kHeaderBytes + 2 * uint32_t(kColumns * kRows - kColumns / 2);
    std::vector<uint8_t> source(bytes, 0);
    for (uint32_t i = 0; i < SimVxc410::kHeaderBytes; ++i) source[i] = uint8_t(i * 7);
    auto at = [](int32_t x, int32_t y) { return SimVxc410::kHeaderBytes + 2 * size_t(y * kColumns + x); };
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kColumns; ++x) {
            if (at(x, y) + 1 >= bytes) continue;
            const uint16_t v = uint16_t(field(2 * (y & 1) + (x & 1), x, y));
            source[at(x, y)] = uint8_t(v);
            source[at(x, y) + 1] = uint8_t(v >> 8);
        }
    const double shifts[][2] = {{0, 0}, {2, 0}, {0.5, -1.5}, {-2.25, 0.75}, {7, -9}};
    for (const auto& d : shifts) {
        SCOPED_TRACE(testing::Message() << d[0] << ", " << d[1]);
        std::vector<uint8_t> out(bytes, 0);
        SimVxc410::ShiftMosaic(source.data(), out.data(), bytes, r, d[0], d[1]);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + SimVxc410::kHeaderBytes, out.begin()));
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kColumns; ++x) {
                if (at(x, y) + 1 >= bytes) continue;
                const int k = 2 * (y & 1) + (x & 1);
                const uint16_t got = uint16_t(out[at(x, y)] | out[at(x, y) + 1] << 8);
                if (y == kRows - 1) {
                    EXPECT_EQ(got, uint16_t(field(k, x, y))) << "row that did not arrive whole, column " << x;
                    continue;
                }
                // The colour's own samples span its first to its last
                // position in the whole rows (0 to kRows - 2).
                const int32_t lastX = kColumns - 2 + (x & 1), lastY = (y & 1) ? kRows - 3 : kRows - 2;
                const double sx = std::clamp(x - d[0], double(x & 1), double(lastX));
                const double sy = std::clamp(y - d[1], double(y & 1), double(lastY));
                EXPECT_NEAR(got, field(k, sx, sy), 0.5 + 1e-9) << "column " << x << " row " << y;
            }
    }
}

// A position written to the camera lands on the range its features
// announce: command 0x17 and the configuration's features 50 and 51 alike,
// read back corrected.
TEST(SimVxc410Readout, AWrittenPositionLandsOnThePiezosRange) {
    struct Camera : SimVxc410 {
        using SimVxc410::answerCommand;
        using SimVxc410::answerFrameRequest;
    };
    int announced = 0;
    for (const fw1394::SimFeature& f : SimVxc410::Features())
        if (f.code == 46 || f.code == 47 || f.code == 50 || f.code == 51) {
            ++announced;
            EXPECT_EQ(f.minimum, 0) << int(f.code);
            EXPECT_EQ(f.maximum, 255) << int(f.code);
        }
    EXPECT_EQ(announced, 4);
    struct Case {
        int16_t x, y;
        uint8_t wantX, wantY;
    } cases[] = {{137, 64, 137, 64}, {0, 255, 0, 255}, {300, -5, 255, 0}, {-1, 256, 0, 255}, {-32768, 32767, 0, 255}};
    Camera cam;
    constexpr uint32_t kConfigure = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        uint32_t command[8] = {};
        auto* bytes = reinterpret_cast<uint8_t*>(command);
        bytes[0] = 0x17;
        bytes[1] = 0x05;
        bytes[4] = uint8_t(c.x);
        bytes[5] = uint8_t(uint16_t(c.x) >> 8);
        bytes[6] = uint8_t(c.y);
        bytes[7] = uint8_t(uint16_t(c.y) >> 8);
        uint8_t answer[128] = {};
        cam.answerCommand(command, answer);
        EXPECT_EQ(answer[1], 0);
        EXPECT_EQ(cam.scannerMoves().back(), std::make_pair(c.wantX, c.wantY));
        std::fill(std::begin(command), std::end(command), 0u);
        bytes[0] = 0x17;
        bytes[1] = 0x0C;
        std::fill(std::begin(answer), std::end(answer), uint8_t(0xEE));
        cam.answerCommand(command, answer);
        EXPECT_EQ(answer[4], c.wantX);
        EXPECT_EQ(answer[5], 0);
        EXPECT_EQ(answer[6], c.wantY);
        EXPECT_EQ(answer[7], 0);
        // Frame configuration 3 gets the pair, with the exposure beside it
        // taken as it is.
        uint32_t request[12] = {kConfigure | (12u << 8) | (3u << 16),
                                (50u << 24) | uint16_t(c.x), (51u << 24) | uint16_t(c.y), (48u << 24) | 4321u};
        std::vector<uint32_t> reply;
        cam.answerFrameRequest(request, &reply);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply[0] >> 24, 0u);
        EXPECT_EQ(cam.value(3, 50), c.wantX);
        EXPECT_EQ(cam.value(3, 51), c.wantY);
        EXPECT_EQ(cam.value(3, 48), 4321);
    }
}

} // namespace
