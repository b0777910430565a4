/*
 * Turns a sensor description, an acquisition mode and a processing record into a readout window,
 * reductions and an image size, and compares them with worked values, with no camera involved.
 * Small builders make the records, and a stub with a fixed verdict stands in for the binning
 * check, so a refusal can be provoked at will. Accepted requests are expected to give 0 and
 * refused ones 2; several tests also check the computed fields after a refusal. The later tests
 * cover the window rule for sensors made of two halves and the rewriting of mode codes, where the
 * values passed by reference carry over from one call to the next.
 */
#include "camera/ReadoutGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace devcore;

// Answers every binning request with one fixed verdict.
class FixedBinning final : public BinningSupport {
public:
    // A verdict of 0 accepts and any other value refuses.
    explicit FixedBinning(int32_t verdict) : verdict_(verdict) {}
    // A refusal hands back the caller's own `which` argument instead of the verdict, so the result
    // depends on which check was asked for.
    int32_t CheckBinning(int32_t, int32_t, int32_t which) const override { return verdict_ ? which : 0; }
    int32_t CheckSplitBinning(int32_t, int32_t, int32_t) const override { return verdict_; }
    int32_t CheckSplitBinning(int32_t, int32_t, int32_t, int32_t) const override { return verdict_; }

private:
    int32_t verdict_;
};

// The default phase 1 makes a colour sensor; a phase outside 1 to 4, such as 0, sets the mono
// flag, except on type 5. The alternative size is larger by 64 columns and 44 rows, so 1360 x 1024
// gets 1424 x 1068, which the readout kind test relies on.
SensorGeometry Sensor(int32_t type, int32_t width, int32_t height, int32_t phase = 1) {
    SensorGeometry s;
    s.sensorType = type;
    s.width = width;
    s.height = height;
    s.altWidth = width + 64;
    s.altHeight = height + 44;
    s.bitDepth = 12;
    s.modelBitDepth = 12;
    s.bayerPhase = phase;
    s.altBayerPhase = phase;
    s.framesPerImage = 1;
    s.mono = !(phase >= 1 && phase <= 4) && type != 5;
    return s;
}

// Steps fill the array from its start and the remaining entries stay zero. The list length is not
// checked against the array, so keep it within the size of `steps`.
DvcProcessParams Region(int32_t x, int32_t y, int32_t w, int32_t h, std::initializer_list<int32_t> steps = {},
                        int32_t binning = 1) {
    DvcProcessParams p{};
    int i = 0;
    for (int32_t s : steps) p.steps[i++] = s;
    p.regionLeft = x;
    p.regionTop = y;
    p.regionWidth = w;
    p.regionHeight = h;
    p.outputBinning = binning;
    return p;
}

// The values land in order, so the first list entry is what the tests call parameter 1, held in
// modeParam[0]. Parameters that are left out are zero, which matters for classes 1 and 2 because
// they divide by some of them.
DvcAcquisParams Mode(int32_t code, int32_t modeClass = 0, std::initializer_list<int32_t> params = {}) {
    DvcAcquisParams a{};
    a.modeCode = code;
    a.modeClass = modeClass;
    int i = 0;
    for (int32_t v : params) a.modeParam[i++] = v;
    return a;
}

const FixedBinning kAccept(0);
// The 7 only has to be nonzero. The tests expect ConfigureGeometry to answer 2 for such a refusal,
// so the stub's own number must not come through.
const FixedBinning kRefuse(7);

TEST(ModeTable, RowsOpenToSensorTypeTenAndRefusedElsewhere) {
    struct Case {
        int32_t type;
        int32_t code;
        int32_t modeClass;
        const BinningSupport* binning;
        int32_t result;
        int32_t decV;
        int32_t redH;
        int32_t colourMode;
    };
    // The decimation and reduction are expected even in rows with result 2: mode 277 on type 9 is
    // refused but still reports 4 and 4. The parameters are 2, 1, 2, 2 for every row, and only the
    // rows of class 1 and 2 change their result with the binning verdict.
    const Case cases[] = {
        {10, 277, 0, &kAccept, 0, 4, 4, 0},
        {10, 278, 0, &kAccept, 0, 4, 4, 0},
        {9, 277, 0, &kAccept, 2, 4, 4, 0},     // row of another sensor type
        {3, 278, 0, &kAccept, 2, 4, 4, 0},
        {10, 273, 0, &kAccept, 2, 8, 8, 0},
        // Output reduction = parameter 1; the camera bins the rows by
        // parameter 4, which the frame holds as a vertical skip.
        {10, 0, 1, &kAccept, 0, 2, 2, -1},
        {10, 0, 1, &kRefuse, 2, 2, 2, -1},
        {10, 0, 2, &kAccept, 0, 2, 1, -1},     // vertical skip becomes the decimation
        {10, 0, 2, &kRefuse, 2, 2, 1, -1},
    };
    const SensorGeometry s = Sensor(10, 1360, 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << c.code << " class " << c.modeClass);
        SensorGeometry sc = s;
        sc.sensorType = c.type;
        DvcProcessParams p = Region(0, 0, 400, 400);
        ReadoutSetup r;
        EXPECT_EQ(ConfigureGeometry(sc, Mode(c.code, c.modeClass, {2, 1, 2, 2}), 0, *c.binning, p, r), c.result);
        EXPECT_EQ(r.decimationV, c.decV);
        EXPECT_EQ(r.reductionH, c.redH);
        EXPECT_EQ(r.colourMode, c.colourMode);
    }
}

// With steps 1 and 7 mode 278 reports colour mode 8 and a horizontal reduction of 1, where the
// same mode without steps gives 0 and 4 in the table above. The camera still reads a quarter of
// the rows: 400 / 4 = 100.
TEST(ModeTable, InterpolatingListSelectsTheColourMode) {
    DvcProcessParams p = Region(0, 0, 400, 400, {1, 7});
    ReadoutSetup r;
    ASSERT_EQ(ConfigureGeometry(Sensor(10, 1360, 1024), Mode(278), 0, kAccept, p, r), 0);
    EXPECT_EQ(r.colourMode, 8);
    EXPECT_EQ(r.reductionH, 1);
    EXPECT_EQ(r.window.height, 100);
    // Post steps without an interpolation are refused.
    p = Region(0, 0, 400, 400, {1, 10});
    EXPECT_EQ(ConfigureGeometry(Sensor(10, 1360, 1024), Mode(278), 0, kAccept, p, r), 2);
}

// The requested 20 x 20 region at 10, 10 has no influence on the window, which comes out 1536 wide
// from column 0. The same mode on type 9 has to be refused.
TEST(ModeTable, FixedWindowOfSensorTypeTwenty) {
    DvcProcessParams p = Region(10, 10, 20, 20);
    ReadoutSetup r;
    ASSERT_EQ(ConfigureGeometry(Sensor(20, 1536, 1400), Mode(290), 0, kAccept, p, r), 0);
    EXPECT_EQ(r.window.x, 0);
    EXPECT_EQ(r.window.width, 1536);
    EXPECT_EQ(r.window.height, 466);
    EXPECT_EQ(r.reductionH, 2);
    EXPECT_EQ(r.reductionV, 1);
    p = Region(10, 10, 20, 20);
    EXPECT_EQ(ConfigureGeometry(Sensor(9, 1536, 1400), Mode(290), 0, kAccept, p, r), 2);
    // 292 reads two rows more than it delivers.
    p = Region(0, 0, 8, 8);
    ASSERT_EQ(ConfigureGeometry(Sensor(20, 1536, 1400), Mode(292), 0, kAccept, p, r), 0);
    EXPECT_EQ(r.window.height, 234);
}

TEST(ModeTable, ReadoutWindowRounding) {
    struct Case {
        int32_t phase;
        int32_t code;
        Rect region;
        Rect window;
    };
    // Odd values show the order of the steps. For a colour sensor in mode 277 the height 41 is
    // raised to 42 and then divided by 4, giving 10, while the width 101 becomes 102. In mode 320
    // the same kind of sensor rounds down instead, so 3, 5, 101, 51 becomes 2, 4, 100, 50.
    const Case cases[] = {
        {1, 320, {3, 5, 101, 51}, {2, 4, 100, 50}},   // colour: down to even
        {0, 320, {3, 5, 101, 51}, {3, 5, 101, 51}},   // mono: as given
        {1, 277, {0, 0, 101, 41}, {0, 0, 102, 10}},   // raised to even first
        {0, 277, {0, 0, 101, 41}, {0, 0, 101, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " code " << c.code);
        DvcProcessParams p = Region(c.region.x, c.region.y, c.region.width, c.region.height);
        ReadoutSetup r;
        ASSERT_EQ(ConfigureGeometry(Sensor(10, 1360, 1024, c.phase), Mode(c.code), 0, kAccept, p, r), 0);
        EXPECT_EQ(r.window.x, c.window.x);
        EXPECT_EQ(r.window.y, c.window.y);
        EXPECT_EQ(r.window.width, c.window.width);
        EXPECT_EQ(r.window.height, c.window.height);
    }
}

// The first two regions start inside the sensor and end outside it: 1300 + 100 is beyond 1360 and
// 1000 + 100 is beyond 1024. The left edge of -2 is already even, so rounding for a colour sensor
// cannot move it to 0 and hide the error.
TEST(ModeTable, WindowOutsideTheSensorIsRefused) {
    ReadoutSetup r;
    DvcProcessParams p = Region(1300, 0, 100, 100);
    EXPECT_EQ(ConfigureGeometry(Sensor(10, 1360, 1024), Mode(320), 0, kAccept, p, r), 2);
    p = Region(0, 1000, 100, 100);
    EXPECT_EQ(ConfigureGeometry(Sensor(10, 1360, 1024), Mode(320), 0, kAccept, p, r), 2);
    p = Region(-2, 0, 100, 100);
    EXPECT_EQ(ConfigureGeometry(Sensor(10, 1360, 1024), Mode(320), 0, kAccept, p, r), 2);
}

TEST(ModeTable, ZeroModeParametersAreRefused) {
    // Class 1 divides by parameters 1 and 4, class 2 by 3 and 4.
    struct Case {
        int32_t modeClass;
        int32_t p[4];
    };
    const Case cases[] = {{1, {0, 1, 2, 2}}, {1, {2, 1, 2, 0}}, {2, {1, 1, 0, 2}}, {2, {1, 1, 2, 0}},
                          {2, {1, 1, -2, 2}}};
    // Type 16 is read as two halves and type 10 is not, so both paths must catch the bad divisor.
    // The 200 x 200 region fits easily into 5040 x 3000, which leaves the parameters as the reason
    // for the refusal. A negative divisor is refused like a zero one.
    for (int32_t type : {10, 16}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " class " << c.modeClass);
            DvcAcquisParams a = Mode(0, c.modeClass);
            for (int i = 0; i < 4; ++i) a.modeParam[i] = c.p[i];
            DvcProcessParams p = Region(0, 0, 200, 200);
            ReadoutSetup r;
            // Both entry points are checked because each takes the mode parameters directly; a
            // guard in one would not protect a caller of the other.
            EXPECT_EQ(ConfigureGeometry(Sensor(type, 5040, 3000), a, 0, kAccept, p, r), 2);
            DvcImageInfo info{};
            EXPECT_EQ(GetImageInfo(Sensor(type, 5040, 3000), a, Region(0, 0, 200, 200), info), 2);
        }
    }
}

TEST(TwoHalfWindow, RegionsOnBothSensors) {
    struct Case {
        int32_t type;
        int32_t p1, p3, p4;
        Rect in;
        Rect out;
        int32_t specialW, specialH;
    };
    // On type 16 the halves meet at column 2520, so the region from 2490 to 2550 has 30 columns on
    // each side. On type 25 the top row 7 moves to 8 and the height 9000 shrinks to 7992, so that
    // the region ends exactly at the cap of 8000.
    const Case cases[] = {
        {16, 1, 2, 2, {0, 0, 100, 100}, {0, 0, 100, 100}, 50, 50},
        {16, 1, 3, 3, {10, 3, 101, 50}, {6, 4, 102, 48}, 34, 16},
        {16, 1, 3, 1, {2490, 0, 60, 10}, {2490, 0, 60, 10}, 20, 10},   // across the seam
        {25, 2, 2, 2, {3100, 7, 200, 9000}, {3100, 8, 200, 7992}, 100, 3996},   // right half, capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " x " << c.in.x);
        // Parameter 2 is zero in every row and the calls still succeed, so unlike parameters 3 and
        // 4 it may be zero here.
        const int32_t mp[4] = {c.p1, 0, c.p3, c.p4};
        Rect r = c.in;
        ASSERT_EQ(ApplyTwoHalfWindow(c.type, mp, r), 0);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
        int32_t w = 0, h = 0;
        // The size is taken from the region as ApplyTwoHalfWindow left it, so the order of the two
        // calls matters. In the second row the width 101 has become 102 and the height 50 has
        // become 48, which divide by 3 into 34 and 16.
        ASSERT_EQ(SpecialOutputSize(c.type, mp, r, w, h), 0);
        EXPECT_EQ(w, c.specialW);
        EXPECT_EQ(h, c.specialH);
    }
    // A zero step would walk forever.
    const int32_t zero3[4] = {1, 0, 0, 2}, zero4[4] = {1, 0, 2, 0};
    Rect r{0, 0, 100, 100};
    EXPECT_EQ(ApplyTwoHalfWindow(16, zero3, r), 2);
    EXPECT_EQ(ApplyTwoHalfWindow(25, zero4, r), 2);
    // A refused request leaves the caller's region as it was.
    EXPECT_EQ(r.width, 100);
}

TEST(ImageInfo, TableOfModesRegionsAndSteps) {
    struct Case {
        const char* name;
        SensorGeometry sensor;
        DvcAcquisParams acq;
        DvcProcessParams process;
        int32_t result, width, height, bits, bytes, format;
    };
    // Mode() has no argument for the output kind, so this record is prepared before the table.
    // Kind 4 brings the 12-bit sensor down to 8 bits and one byte per sample.
    DvcAcquisParams eightBit = Mode(320);
    eightBit.outputKind = 4;
    // Refused rows carry sizes too: 1400 columns in mode 278 exceed the sensor but still report
    // 1400 / 2 = 700. Class 2 divides the width by parameter 3 and the height by parameter 4, so
    // 200 x 60 with 4 and 2 gives 50 x 30. Output binning 3 is not a plain division of the width:
    // 100 gives 25 in colour and 99 gives 32 in mono. Mode 290 on type 20 reports 614 x 288
    // although the region is 8 x 8.
    const Case cases[] = {
        {"277 plain", Sensor(10, 1360, 1024), Mode(277), Region(0, 0, 400, 400), 0, 100, 100, 12, 2, 1},
        {"278 colour", Sensor(10, 1360, 1024), Mode(278), Region(0, 0, 400, 400, {1, 7}), 0, 200, 200, 12, 2, 3},
        {"278 too wide", Sensor(10, 1360, 1024), Mode(278), Region(0, 0, 1400, 400, {1, 7}), 2, 700, 200, 12, 2,
         3},
        {"277 wrong type", Sensor(9, 1360, 1024), Mode(277), Region(0, 0, 400, 400), 2, 100, 100, 12, 2, 1},
        {"class 1", Sensor(3, 1360, 1024), Mode(0, 1, {2, 1, 1, 2}), Region(0, 0, 100, 60), 0, 50, 30, 12, 2, 1},
        {"class 2", Sensor(3, 1360, 1024), Mode(0, 2, {1, 1, 4, 2}), Region(0, 0, 200, 60), 0, 50, 30, 12, 2, 1},
        {"class 2 beyond", Sensor(3, 1360, 1024), Mode(0, 2, {1, 1, 4, 2}), Region(1200, 0, 200, 60), 2, 50, 30,
         12, 2, 1},
        {"binned colour", Sensor(3, 1360, 1024), Mode(320), Region(0, 0, 100, 50, {1, 7}, 3), 0, 25, 13, 12, 2, 3},
        {"DIB", Sensor(3, 1360, 1024), Mode(320), Region(0, 0, 100, 50, {1, 7, 34}), 0, 100, 50, 8, 1,
         DVC_FORMAT_DIB},
        {"8-bit", Sensor(3, 1360, 1024), eightBit, Region(0, 0, 100, 50), 0, 100, 50, 8, 1, 1},
        {"mono binned", Sensor(3, 1360, 1024, 0), Mode(320), Region(0, 0, 99, 50, {}, 3), 0, 32, 16, 12, 2, 1},
        {"type 20 290", Sensor(20, 1536, 1400), Mode(290), Region(0, 0, 8, 8), 0, 614, 288, 12, 2, 1},
        {"type 20 313", Sensor(20, 1536, 1400), Mode(313), Region(0, 0, 100, 55), 2, 100, 55, 12, 2, 1},
        {"two-half", Sensor(16, 5040, 3000), Mode(0, 2, {1, 0, 3, 1}), Region(2490, 0, 60, 10), 0, 20, 10, 12, 2,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvcImageInfo info{};
        EXPECT_EQ(GetImageInfo(c.sensor, c.acq, c.process, info), c.result);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bitDepth, c.bits);
        EXPECT_EQ(info.bytesPerSample, c.bytes);
        EXPECT_EQ(info.format, c.format);
    }
}

// Output kind 4 and step 34 are each accepted alone in the table above; only their combination is
// refused.
TEST(ImageInfo, EightBitDibOutputIsRefused) {
    DvcAcquisParams a = Mode(320);
    a.outputKind = 4;
    DvcImageInfo info{};
    EXPECT_EQ(GetImageInfo(Sensor(3, 1360, 1024), a, Region(0, 0, 100, 50, {1, 7, 34}), info), 2);
}

TEST(ModeCodes, TranslationAndReadoutKind) {
    const SensorGeometry s = Sensor(15, 1360, 1024);
    // Mode and variant are both read and written by the calls, and the checks build on each other.
    // The 9 is a starting value that the first call must replace with 1.
    int32_t mode = 769, variant = 9;
    TranslateModeCode(s, true, mode, variant);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(variant, 1);
    mode = 305;
    TranslateModeCode(s, false, mode, variant);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(variant, 5);
    mode = 320;
    TranslateModeCode(s, true, mode, variant);
    // Mode 320 with the flag true keeps the variant 5 left by the 305 call, and with the flag
    // false it resets the variant to 0. Reordering these calls would change the expected values.
    EXPECT_EQ(variant, 5);
    TranslateModeCode(s, false, mode, variant);
    EXPECT_EQ(variant, 0);
    mode = 0;
    TranslateModeCode(Sensor(20, 1536, 1400), false, mode, variant);
    EXPECT_EQ(mode, 312);

    const SensorGeometry s5 = Sensor(5, 1360, 1024);
    // The call rewrites 512 to 0, so the mode is set again before each further check.
    mode = 512;
    EXPECT_EQ(ComputeReadoutKind(s5, mode, 0, Region(0, 0, 1360, 1024)), 1);
    EXPECT_EQ(mode, 0);
    mode = 512;
    // With a third argument of 1 the region is matched against the alternative size, 1360 + 64 by
    // 1024 + 44, and the kind is 2 instead of 1.
    EXPECT_EQ(ComputeReadoutKind(s5, mode, 1, Region(0, 0, 1424, 1068)), 2);
    mode = 512;
    // A region of full size that starts at column 2 does not count as the whole sensor.
    EXPECT_EQ(ComputeReadoutKind(s5, mode, 0, Region(2, 0, 1360, 1024)), 0);
    mode = 512;
    // Type 25 gives kind 3 even for an 8 x 8 region, so the whole-sensor condition does not apply
    // to it.
    EXPECT_EQ(ComputeReadoutKind(Sensor(25, 6048, 4000), mode, 0, Region(0, 0, 8, 8)), 3);
    mode = 320;
    // A mode other than 512 gives kind 0 even for the whole sensor, and its code stays unchanged.
    EXPECT_EQ(ComputeReadoutKind(s5, mode, 0, Region(0, 0, 1360, 1024)), 0);
    EXPECT_EQ(mode, 320);
}

} // namespace
