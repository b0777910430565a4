/*
 * Drives CRawIntake::ProcessFrame with small synthetic frames and checks which buffer the first
 * step writes and with what values. A RawFrame carries the samples and the output image, and a
 * FirstStepContext names the step to run along with its descriptors and optional intermediates.
 * Samples, maps and images are held by pointer, so the test's vectors must outlive each call. A
 * return of 0 can also mean that the step wrote nothing, so the checks use the fill value 0xEEEE
 * to tell the two results apart.
 */
#include "services/RawIntake.h"

#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace devcore;

namespace {

// The image points into this object's own vector, so a copy would still write to the source's
// samples; pass it by reference. The fill 0xEEEE (61166) is above any 12-bit value and so marks a
// sample nobody wrote.
struct Output {
    std::vector<uint16_t> samples;
    DvcImage image{};
    Output(int w, int h) : samples(std::size_t(w * h), 0xEEEE) {
        image.data = samples.data();
        image.format = DVC_FORMAT_SINGLE_PLANE;
        image.width = w;
        image.height = h;
        image.bitDepth = 12;
        image.bayerPhase = 2;
    }
};

// The frame keeps pointers to s and out.image, so both must live until ProcessFrame returns. Input
// and output depth are both 12 here; tests overwrite single fields to reach other paths.
RawFrame Frame16(const std::vector<uint16_t>& s, int w, int h, Output& out) {
    RawFrame f;
    f.samples = s.data();
    f.width = w;
    f.height = h;
    f.inputWidth = 12;
    f.bits = 12;
    f.output = &out.image;
    return f;
}

// The longest ramp used here has 32 samples and ends at 10 + 3 * 31 = 103, so doubling it gives
// 206, far below 4095, and clipping never enters a comparison.
std::vector<uint16_t> Ramp(int n) {
    std::vector<uint16_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = uint16_t(10 + 3 * i);
    return v;
}

} // namespace

TEST(RawFirstStep, RawFactorsIntoTheOutputImage) {
    const std::vector<uint16_t> src = Ramp(8 * 4);
    Output out(8, 4);
    CRawIntake in;
    FirstStepContext c;
    for (double& f : c.rawFactors) f = 2.0;
    ASSERT_EQ(in.ProcessFrame(c, Frame16(src, 8, 4, out)), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out.samples[std::size_t(i)], 2 * src[std::size_t(i)]) << i;
    EXPECT_EQ(out.image.whiteLevel, 4095);

    // A 16-bit frame whose sample width differs and is 9 or more: nothing written.
    Output untouched(8, 4);
    RawFrame f = Frame16(src, 8, 4, untouched);
    f.inputWidth = 10;
    ASSERT_EQ(in.ProcessFrame(c, f), 0);
    EXPECT_EQ(untouched.samples[5], 0xEEEE);
    f.output = nullptr;
    EXPECT_EQ(in.ProcessFrame(c, f), DVC_BAD_ARGUMENT);
}

TEST(RawFirstStep, EightBitFrameRunsTheTransferExpansion) {
    std::vector<uint8_t> bytes(8 * 4, 10);
    Output out(8, 4);
    CRawIntake in;
    FirstStepContext c;
    c.transferMode = 2;   // shift by output bits - input bits
    RawFrame f;
    f.samples = bytes.data();
    f.width = 8;
    f.height = 4;
    f.inputWidth = 8;
    f.bits = 12;
    f.output = &out.image;
    ASSERT_EQ(in.ProcessFrame(c, f), 0);
    // 10 shifted left by 12 - 8 = 4 bits is 160.
    for (uint16_t v : out.samples) EXPECT_EQ(v, 160);
}

TEST(RawFirstStep, ShadingPathUsesTheBinnedMapPosition) {
    // Gain map 2.0 everywhere but 1.0 in the map rows from 2 on.
    const int mw = 16, mh = 8;
    // Gains are fixed-point with 4096 as 1.0, so 8192 doubles a sample.
    std::vector<uint16_t> gain(std::size_t(mw * mh), 8192);
    for (int y = 2; y < mh; ++y)
        for (int x = 0; x < mw; ++x) gain[std::size_t(y * mw + x)] = 4096;
    ShadingDescriptor d{};
    d.gainMap = gain.data();
    d.mapWidth = mw;
    d.mapHeight = mh;
    d.shadingMode = 1;
    const std::vector<uint16_t> src = Ramp(4 * 2);
    CRawIntake in;
    // The row factor 2 halves the frame's y for the map lookup: y 0 starts at map row 0 with gain
    // 2.0, y 4 at row 2 with gain 1.0.
    in.SetBinning(kBinningRows, 1, 2, 0, 0);
    FirstStepContext c;
    c.firstCode = kStepShading;
    c.shading = &d;
    for (int y : {0, 4}) {   // y 4 lies at map row 2 once binned
        Output out(4, 2);
        RawFrame f = Frame16(src, 4, 2, out);
        f.y = y;
        ASSERT_EQ(in.ProcessFrame(c, f), 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out.samples[std::size_t(i)], (y == 0 ? 2 : 1) * src[std::size_t(i)]) << y << ":" << i;
    }
    // Mode 0 (a white block alone) uses the gain map, as the engine's
    // shading stage does; modes 3 and 4 (black data alone) only an offset
    // map, which this descriptor lacks: nothing is written.
    d.shadingMode = 0;
    Output white(4, 2);
    ASSERT_EQ(in.ProcessFrame(c, Frame16(src, 4, 2, white)), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(white.samples[std::size_t(i)], 2 * src[std::size_t(i)]) << i;
    // The context points at d, so changing d is enough for the next call to see the new mode.
    d.shadingMode = 3;
    Output none(4, 2);
    ASSERT_EQ(in.ProcessFrame(c, Frame16(src, 4, 2, none)), 0);
    EXPECT_EQ(none.samples[0], 0xEEEE);
    // Black data alone with channel factors: offset, then the factors.
    std::vector<int16_t> offset(std::size_t(mw * mh), 10);
    // The mode is still 3, now with an offset map. The order matters: the first sample must give
    // (10 + 10) * 2 = 40, while factors first would give 10 * 2 + 10 = 30.
    d.gainMap = nullptr;
    d.offsetMap = offset.data();
    d.factorMark = 1;
    for (double& f : d.channelFactors) f = 2.0;
    Output black(4, 2);
    ASSERT_EQ(in.ProcessFrame(c, Frame16(src, 4, 2, black)), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(black.samples[std::size_t(i)], 2 * (src[std::size_t(i)] + 10)) << i;
}

TEST(RawFirstStep, LinearityTablesAndIntermediates) {
    // One entry for each 12-bit code, so any sample of the frame can index the table directly.
    std::vector<double> table(4096);
    for (int i = 0; i < 4096; ++i) table[std::size_t(i)] = i + 100;
    const std::vector<uint16_t> src = Ramp(4 * 2);
    CRawIntake in;
    CImageBuffer rawA;
    ASSERT_EQ(rawA.Create(4, 2, 12), 0);
    FirstStepContext c;
    c.firstCode = kStepLinearity;
    c.linearity = LinearityDescriptor{1, 4096, table.data()};
    c.target = kBufRawA;
    c.rawA = &rawA;
    Output out(4, 2);
    ASSERT_EQ(in.ProcessFrame(c, Frame16(src, 4, 2, out)), 0);
    const auto* a = static_cast<const uint16_t*>(rawA.image.data);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], src[std::size_t(i)] + 100) << i;
    // The target replaces the output image: the result is in rawA alone.
    EXPECT_EQ(out.samples[0], 0xEEEE);
    c.target = kBufRawB;   // no intermediate B
    EXPECT_EQ(in.ProcessFrame(c, Frame16(src, 4, 2, out)), DVC_BAD_ARGUMENT);
}

TEST(RawFirstStep, LinePairFramesGoThroughAnIntermediateAndTheFacade) {
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3FFF));
    const std::vector<uint16_t> src = Ramp(8 * 2);
    CRawIntake in;
    // Not created here, so ProcessFrame has to size the intermediate itself.
    CImageBuffer rawA;
    FirstStepContext c;
    c.rawA = &rawA;
    c.facade = facade.get();
    Output out(4, 4);
    RawFrame f = Frame16(src, 8, 2, out);
    f.mono = true;
    f.reductionX = 2;
    ASSERT_EQ(in.ProcessFrame(c, f), 0);
    // The step ran at full width into the intermediate, and the facade's
    // line-pair interpolation wrote the output from it.
    ASSERT_EQ(rawA.image.width, 8);
    ASSERT_EQ(rawA.image.height, 2);
    const auto* a = static_cast<const uint16_t*>(rawA.image.data);
    // The raw factors keep their defaults, which must pass the samples through unchanged.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], src[std::size_t(i)]);
    EXPECT_NE(out.samples[0], 0xEEEE);
    EXPECT_EQ(out.image.whiteLevel, 4095);
}

TEST(RawFirstStep, PhaseFramesWaitForTheLastPhase) {
    CRawIntake in;
    // Five phases of 2 rows each fill the 10 buffer rows.
    ASSERT_EQ(in.SetReadoutReorder(kReorderFivePhases, 4, 10, 1, 1), 0);
    in.SetPhaseCorrection(false);
    FirstStepContext c;
    c.transferMode = 2;
    Output out(4, 10);
    std::vector<uint8_t> phase(8, 1);
    for (int a = 0; a < 5; ++a) {
        in.SetPhaseIndex(a);
        RawFrame f;
        f.samples = phase.data();
        f.width = 4;
        f.height = 2;
        f.inputWidth = 8;
        f.bits = 12;
        f.output = &out.image;
        // 1 means that phases are still missing; only phase 4 completes the frame and returns 0.
        EXPECT_EQ(in.ProcessFrame(c, f), a < 4 ? 1 : 0) << a;
    }
    // Each input sample is 1, and 1 shifted left by 4 bits is 16.
    for (uint16_t v : out.samples) EXPECT_EQ(v, 16);
}
