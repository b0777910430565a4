// What the simulated VXC410 reads for a frame configuration: the window the
// host's configuration chooses, the high-frame-rate read-out's row pairs and
// the binning factors, and the samples of a frame of that read-out.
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
        {"binned 5 by 5", 0x0100, 0x5511, 0x0004, 0, 8, 4, 1344, 1016, 1, 268, 203},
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

TEST(SimVxc410Readout, HighFrameRateRowsArePairsOfEveryEightAndBinningKeepsThePhase) {
    SimVxc410::Readout fast = SimVxc410::Window(0, 2, 1360, 256);
    fast.rowStep = 4;
    const int32_t rows[][2] = {{0, 8}, {1, 9}, {2, 16}, {3, 17}, {253, 1017}};
    for (const auto& r : rows) EXPECT_EQ(fast.sensorY(r[0]), r[1]) << "read-out row " << r[0];
    SimVxc410::Readout binned = SimVxc410::Window(2, 0, 1350, 1020);
    binned.binX = binned.binY = 3;
    binned.columns = 450;
    binned.rows = 340;
    for (int32_t i = 0; i < 6; ++i) {
        // Red stays at even positions: column i shows sensor column 2 + 3 i.
        EXPECT_EQ(binned.sensorX(i), 2 + 3 * i);
        EXPECT_EQ(binned.sensorX(i) & 1, i & 1);
        EXPECT_EQ(binned.sensorY(i) & 1, i & 1);
    }
}

TEST(SimVxc410Readout, AFrameHoldsTheReadoutsSamplesAndNothingBeyond) {
    SimVxc410::Readout r = SimVxc410::Window(4, 1, 20, 12);
    r.rowStep = 4;
    r.binX = 3;
    r.columns = 6;
    r.rows = 12;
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

} // namespace
