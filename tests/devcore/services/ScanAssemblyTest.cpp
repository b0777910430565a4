/*
 * Checks CScanAssembly, which combines n x n displaced exposures of one scene into three full
 * planes, one packed plane or one monochrome plane. Each test sets phase, order and normalisation,
 * then calls Configure, attaches an output, adds the frames and calls Finish; attaching before
 * Configure or adding before an output is refused. GridPosition tells the tests where a frame
 * belongs, so they can synthesise what the sensor would see there and compare the result with the
 * scene itself. The last test covers how a list of processing steps is divided between raw and
 * assembled data.
 */
#include "services/ScanAssembly.h"

#include "steps/StepCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace devcore;

namespace {

// A 16-bit sensor frame whose sample (row, column) is given by `at`.
struct SensorFrame {
    std::vector<uint16_t> samples;
    DvcImage image{};
    // The callback takes the row first, then the column. The image points into this object's
    // vector, so the frame must stay alive while AddFrame reads it.
    SensorFrame(int w, int h, int bits, const std::function<int(int, int)>& at) {
        samples.resize(std::size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) samples[std::size_t(y * w + x)] = uint16_t(at(y, x));
        image.data = samples.data();
        image.format = DVC_FORMAT_SINGLE_PLANE;
        image.width = w;
        image.height = h;
        image.bitDepth = bits;
    }
};

// Turns a frame number into its column shift u and row shift v, counted down from the far corner.
// With n = 3, frame 5 and order 2 the index is 3, so u = 2 - 0 = 2 and v = 2 - 1 = 1. Index 0 is
// the position (n - 1, n - 1).
void GridPosition(int n, int frame, int order, int& u, int& v) {
    const int t = ScanPositionIndex(n, frame, order);
    u = n - 1 - t % n;
    v = n - 1 - t / n;
}

} // namespace

TEST(ScanAssembly, PositionIndexByOrder) {
    EXPECT_EQ(ScanPositionIndex(2, 1, 4), 2);
    EXPECT_EQ(ScanPositionIndex(3, 5, 2), 3);
    const struct {
        int n, b, order, t;
    } cases[] = {{3, 5, 0, 5}, {3, 0, 1, 8}, {3, 4, 1, 4}, {2, 3, 3, 1}, {3, 1, 5, 5},
                 {3, 1, 6, 5}, {3, 1, 7, 3}, {4, 6, 2, 5}};
    for (const auto& c : cases) EXPECT_EQ(ScanPositionIndex(c.n, c.b, c.order), c.t) << c.n << c.b << c.order;
    // Every order visits every grid position once.
    for (int n : {2, 3, 4, 6})
        for (int order = 0; order < 8; ++order) {
            // n * n distinct integers with minimum 0 and maximum n * n - 1 can only be the full
            // range, so these three checks prove that no position is skipped or repeated.
            std::set<int> seen;
            for (int b = 0; b < n * n; ++b) seen.insert(ScanPositionIndex(n, b, order));
            EXPECT_EQ(seen.size(), std::size_t(n * n));
            EXPECT_EQ(*seen.begin(), 0);
            EXPECT_EQ(*seen.rbegin(), n * n - 1);
        }
}

// Type 1 keeps the region's size, types 2 and 4 triple it and type 3 makes it four times as large.
// The bayer phase also decides the result: type 2 with phase 2 gives a packed plane, while phase 0
// gives a monochrome one. The region must lie inside the 2000 x 1000 sensor, so x 1100 with width
// 1000 is refused.
TEST(ScanAssembly, ConfigureStatesAndOutputSizes) {
    const struct {
        int phase, type, x, y, w, h;
        int state, outW, outH, planes, kind;
    } cases[] = {
        {2, 0, 0, 0, 1000, 800, kScanNone, -1, -1, -1, kScanThreePlanes},
        {2, 5, 0, 0, 1000, 800, kScanBadType, -1, -1, -1, kScanThreePlanes},
        {2, 1, -1, 0, 1000, 800, kScanBadRegion, -1, -1, -1, kScanThreePlanes},
        {2, 1, 0, 0, 1, 800, kScanBadRegion, -1, -1, -1, kScanThreePlanes},
        {2, 1, 1100, 0, 1000, 800, kScanBadRegion, -1, -1, -1, kScanThreePlanes},
        {2, 1, 0, 0, 1000, 800, kScanConfigured, 1000, 800, 3, kScanThreePlanes},
        {2, 4, 0, 0, 1000, 800, kScanConfigured, 3000, 2400, 3, kScanThreePlanes},
        {2, 1, 1, 0, 1000, 800, kScanConfigured, 1000, 800, 3, kScanThreePlanes},   // x moved to 0
        {2, 2, 1, 3, 100, 80, kScanConfigured, 300, 240, 1, kScanPacked},
        {0, 3, 5, 3, 100, 80, kScanConfigured, 400, 320, 1, kScanMonochrome},
    };
    for (const auto& c : cases) {
        CScanAssembly s;
        s.SetBayerPhase(c.phase);
        EXPECT_EQ(s.Configure(c.type, 2000, 1000, 12, c.x, c.y, c.w, c.h), c.state);
        // After a refused configuration the sizes must come back as the -1 they went in with.
        int w = -1, h = -1, p = -1;
        EXPECT_EQ(s.GetOutputSize(w, h, p), c.state);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        EXPECT_EQ(p, c.planes);
        EXPECT_EQ(s.GetResultKind(), c.kind);
    }
    // 9 + 2 = 11 passes the limit 10, while 8 + 2 = 10 just fits.
    EXPECT_TRUE(CScanAssembly::IsBadRange(10, 9, 2));
    EXPECT_FALSE(CScanAssembly::IsBadRange(10, 8, 2));
}

TEST(ScanAssembly, AttachRefusesTooSmallMissingOrUnconfigured) {
    CScanAssembly s;
    s.SetBayerPhase(2);
    std::vector<uint16_t> a(64), b(64), c(64);
    EXPECT_EQ(s.AttachOutput(a.data(), b.data(), c.data(), 8, 8), 1);   // not configured
    ASSERT_EQ(s.Configure(1, 16, 16, 12, 0, 0, 8, 8), 0);
    EXPECT_EQ(s.AttachOutput(a.data(), b.data(), c.data(), 7, 8), 1);
    // A three-plane scan needs all three pointers.
    EXPECT_EQ(s.AttachOutput(a.data(), nullptr, c.data(), 8, 8), 1);
    EXPECT_EQ(s.AttachPackedOutput(a.data(), 8, 8), 1);   // not a packed scan
    // Each dimension is raised on its own: 3 grows to the required 8, while 9 is already large
    // enough and stays.
    int w = 3, h = 9;
    EXPECT_EQ(s.FitOutputSize(w, h), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 9);
    // The refused calls above leave the configuration intact, so a correct attach still succeeds.
    EXPECT_EQ(s.AttachOutput(a.data(), b.data(), c.data(), 8, 8), 0);
}

TEST(ScanAssembly, ColourScanOfShiftedFramesReconstructsTheScene) {
    // Phase 2: red at (0, 0), blue at (1, 1). The scene's colour at (Y, X);
    // the frame taken at grid position (u, v) sees scene point (r + v, c + u)
    // at region sample (r, c).
    auto red = [](int Y, int X) { return 100 + 3 * Y + 5 * X; };
    auto green = [](int Y, int X) { return 900 + 7 * Y + X; };
    auto blue = [](int Y, int X) { return 2000 + (Y * X) % 50; };
    // The region starts at an even column and row, so its first sample is red, like the sensor's.
    const int sw = 14, sh = 12, rx = 2, ry = 4, rw = 8, rh = 6;
    // Combine modes count from 1 and the orders of ScanPositionIndex from 0, hence order - 1
    // below.
    for (int order = 1; order <= 8; ++order) {
        CScanAssembly s;
        s.SetBayerPhase(2);
        s.SetCombineMode(order);
        // The frames see different scene points and so differ in mean; normalising them would
        // change values that are compared exactly.
        s.SetNormalisation(0, 2.0);
        ASSERT_EQ(s.Configure(1, sw, sh, 12, rx, ry, rw, rh), 0);
        std::vector<uint16_t> R(std::size_t(rw * rh)), G(R.size()), B(R.size());
        ASSERT_EQ(s.AttachOutput(R.data(), G.data(), B.data(), rw, rh), 0);
        for (int f = 0; f < 4; ++f) {
            int u, v;
            GridPosition(2, f, order - 1, u, v);
            SensorFrame frame(sw, sh, 12, [&](int y, int x) {
                const int r = y - ry, c = x - rx;
                // Row parity is the high bit and column parity the low one: 0 is red, 1 and 2 are
                // green, 3 is blue.
                const int k = ((y & 1) << 1) | (x & 1);
                return k == 0 ? red(r + v, c + u) : k == 3 ? blue(r + v, c + u) : green(r + v, c + u);
            });
            // Checked before every frame, so the scan may not report completion after only three
            // of four.
            EXPECT_FALSE(s.IsComplete());
            ASSERT_EQ(s.AddFrame(frame.image), 0);
        }
        EXPECT_TRUE(s.IsComplete());
        ASSERT_EQ(s.Finish(), 0);
        for (int Y = 0; Y < rh; ++Y)
            for (int X = 0; X < rw; ++X) {
                const std::size_t i = std::size_t(Y * rw + X);
                // Blue and the greens of the second row or column lack the
                // first row or column, which the completion copies in.
                EXPECT_EQ(R[i], red(Y, X)) << Y << "," << X;
                // Blue sits on odd region rows and columns, and shifts of 0 or 1 only move it
                // further, so scene row 0 and column 0 are never seen. Output (0, 0) therefore
                // holds blue(1, 1) = 2001.
                EXPECT_EQ(B[i], blue(std::max(Y, 1), std::max(X, 1))) << Y << "," << X;
                // Two green samples meet at each point and are averaged, rounding down. At (0, 0)
                // they are green(0, 1) = 901 and green(1, 0) = 907, which gives 904.
                EXPECT_EQ(G[i], (green(Y, std::max(X, 1)) + green(std::max(Y, 1), X)) >> 1) << Y << "," << X;
            }
    }
}

TEST(ScanAssembly, MonochromeScanInterleavesTheFrames) {
    auto scene = [](int Y, int X) { return 10 * Y + X; };
    const int n = 3, sw = 6, sh = 5;
    CScanAssembly s;
    s.SetBayerPhase(0);
    s.SetCombineMode(2);
    s.SetNormalisation(0, 1.0);
    ASSERT_EQ(s.Configure(2, sw, sh, 12, 1, 1, 4, 3), 0);
    std::vector<uint16_t> out(std::size_t(12 * 9));
    // A monochrome result has one plane, so the other two pointers may be null.
    ASSERT_EQ(s.AttachOutput(out.data(), nullptr, nullptr, 12, 9), 0);
    for (int f = 0; f < n * n; ++f) {
        int u, v;
        GridPosition(n, f, 1, u, v);
        // Neighbouring sensor samples lie n scene points apart and the shifts fill the gaps. Frame
        // 0 has index 8 in this order, so u = v = 0, and its region samples 0 and 1 see scene
        // columns 0 and 3.
        SensorFrame frame(sw, sh, 12, [&](int y, int x) { return scene(n * (y - 1) + v, n * (x - 1) + u); });
        ASSERT_EQ(s.AddFrame(frame.image), 0);
    }
    // A tenth frame is refused.
    SensorFrame extra(sw, sh, 12, [](int, int) { return 1; });
    // The refusal must also leave the nine stored frames untouched, since Finish and the full
    // comparison follow.
    EXPECT_EQ(s.AddFrame(extra.image), 1);
    ASSERT_EQ(s.Finish(), 0);
    for (int Y = 0; Y < 9; ++Y)
        for (int X = 0; X < 12; ++X) EXPECT_EQ(out[std::size_t(Y * 12 + X)], scene(Y, X)) << Y << "," << X;
}

// Frames move by two output samples per grid step but repeat every three. Shifts 0, 2 and 4 leave
// remainders 0, 2 and 1 modulo 3, so together they reach every row and column except number 1.
TEST(ScanAssembly, PackedScanPlacesFramesWithPeriodThree) {
    const int sw = 8, sh = 6, w = 4, h = 3;
    CScanAssembly s;
    s.SetBayerPhase(1);
    s.SetCombineMode(1);
    s.SetNormalisation(0, 5);
    ASSERT_EQ(s.Configure(2, sw, sh, 14, 2, 1, w, h), 0);
    std::vector<uint16_t> out(std::size_t(3 * w * 3 * h), 0xFFFF);
    EXPECT_EQ(s.AttachPackedOutput(out.data(), 3 * w - 1, 3 * h), 1);
    ASSERT_EQ(s.AttachPackedOutput(out.data(), 3 * w, 3 * h), 0);
    for (int f = 0; f < 9; ++f) {
        // The value encodes frame, region row and region column, so each output sample names its
        // source; the largest, 8023, fits in 14 bits.
        SensorFrame frame(sw, sh, 14, [&](int y, int x) { return 1000 * f + 10 * (y - 1) + (x - 2); });
        ASSERT_EQ(s.AddFrame(frame.image), 0);
    }
    ASSERT_EQ(s.Finish(), 0);
    const int W = 3 * w;
    for (int f = 0; f < 9; ++f) {
        int u, v;
        GridPosition(3, f, 0, u, v);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int Y = 2 * v + 3 * r, X = 2 * u + 3 * c;
                // With v = 2 and r = 2 the row is 4 + 6 = 10, outside the 9 output rows, so such
                // samples are dropped. Row and column 1 receive no frame sample and are checked
                // below.
                if (Y >= 3 * h || X >= W || Y == 1 || X == 1) continue;
                EXPECT_EQ(out[std::size_t(Y * W + X)], 1000 * f + 10 * r + c) << f << ":" << r << "," << c;
            }
    }
    // Column 1 and row 1 are filled from column 3 and row 3, the next ones with the same
    // remainder.
    for (int Y = 0; Y < 3 * h; ++Y) EXPECT_EQ(out[std::size_t(Y * W + 1)], out[std::size_t(Y * W + 3)]);
    for (int X = 0; X < W; ++X) EXPECT_EQ(out[std::size_t(W + X)], out[std::size_t(3 * W + X)]);
}

// A set flag equalises in any case; otherwise the second parameter is the relative spread above
// which frames are equalised. Brightness 0.5 against 1.0 exceeds a limit of 0.1 but not one of
// 1.0. Each channel is flat, so the position of a frame does not matter and the combine mode can
// keep its default.
TEST(ScanAssembly, NormalisationEqualisesFramesOfDifferentBrightness) {
    const int sw = 8, sh = 8;
    const double channel[4] = {1000, 2000, 2000, 3000};
    struct Case {
        int flag;
        double gain;
        std::vector<double> brightness;
        bool equalised;
    };
    const Case cases[] = {
        {1, 1.0, {1.0, 0.5, 0.5, 1.0}, true},
        {0, 0.1, {1.0, 0.5, 0.5, 1.0}, true},     // spread above 10 %: due
        {0, 0.1, {1.0, 0.95, 0.92, 1.0}, false},  // within 10 %: left as it is
        {0, 1.0, {1.0, 0.5, 0.5, 1.0}, false},    // off
        {1, 1.0, {1.0, 0.0, 0.5, 1.0}, true},     // a dark frame keeps its zeros
    };
    for (const Case& c : cases) {
        CScanAssembly s;
        s.SetBayerPhase(2);
        s.SetNormalisation(c.flag, c.gain);
        ASSERT_EQ(s.Configure(1, sw, sh, 12, 0, 0, sw, sh), 0);
        std::vector<uint16_t> R(64), G(64), B(64);
        ASSERT_EQ(s.AttachOutput(R.data(), G.data(), B.data(), 8, 8), 0);
        for (int f = 0; f < 4; ++f) {
            SensorFrame frame(sw, sh, 12, [&](int y, int x) {
                return int(channel[((y & 1) << 1) | (x & 1)] * c.brightness[std::size_t(f)]);
            });
            ASSERT_EQ(s.AddFrame(frame.image), 0);
        }
        ASSERT_EQ(s.Finish(), 0);
        // Each red sample comes from one frame, so the distinct values show whether the frames
        // ended at the same level.
        std::set<int> reds(R.begin(), R.end());
        // No factor can lift a frame of zeros, so its zeros remain beside the other frames' reds,
        // which may lose one count to rounding.
        if (c.brightness[1] == 0) {
            EXPECT_TRUE(reds.count(0));
            EXPECT_TRUE(reds.count(1000) || reds.count(999));
        } else if (c.equalised) {
            // The dim frames are raised from 500 to 1000; the level is not the mean of the four,
            // which would be 750.
            for (int v : reds) EXPECT_NEAR(v, 1000, 1);
            for (uint16_t v : B) EXPECT_NEAR(v, 3000, 1);
        } else {
            EXPECT_GT(reds.size(), 1u);
        }
    }
}

TEST(ScanAssembly, RefusesFramesThatDifferFromTheConfiguredInput) {
    CScanAssembly s;
    s.SetBayerPhase(2);
    ASSERT_EQ(s.Configure(1, 8, 8, 12, 0, 0, 8, 8), 0);
    std::vector<uint16_t> R(64), G(64), B(64);
    SensorFrame good(8, 8, 12, [](int, int) { return 5; });
    EXPECT_EQ(s.AddFrame(good.image), 1);   // no output yet
    ASSERT_EQ(s.AttachOutput(R.data(), G.data(), B.data(), 8, 8), 0);
    SensorFrame wide(10, 8, 12, [](int, int) { return 5; }), deep(8, 8, 14, [](int, int) { return 5; });
    EXPECT_EQ(s.AddFrame(wide.image), 1);
    EXPECT_EQ(s.AddFrame(deep.image), 1);
    EXPECT_NE(s.IsDifferentInput(10, 8, 12), 0);
    EXPECT_EQ(s.IsDifferentInput(8, 8, 12), 0);
    int added = -1, expected = -1;
    s.GetFrameCounts(added, expected);
    // Refused frames are not counted, so a scan can go on after a bad one. Type 1 expects 2 * 2 =
    // 4 frames.
    EXPECT_EQ(added, 0);
    EXPECT_EQ(expected, 4);
}

// A list without a raw step gets step 1 added. Step 7 is kept for a packed result and silently
// left out for three planes. Steps that lack their data are removed and reported as
// kScanStepDropped, while 30, 11 and 99 vanish in the third case with result 0.
TEST(ScanAssembly, SplitProcessingSteps) {
    ShadingDescriptor shading{};
    uint16_t map = 4096;
    int32_t something = 1;
    struct Case {
        std::vector<int32_t> steps;
        bool packed, withData;
        std::vector<int32_t> raw, dib;
        int32_t result;
        int hasFilter;
    };
    const Case cases[] = {
        {{7, 10}, false, true, {1}, {10}, 0, 0},
        {{7, 10}, true, true, {1}, {7, 10}, 0, 1},
        {{1, 3, 5, 32, 30, 14, 15, 12, 13, 11, 99}, false, true, {1, 3, 5, 32}, {14, 15, 12, 13}, 0, 0},
        {{1, 3, 5, 32, 14, 15, 12, 13, 11}, false, false, {1}, {}, kScanStepDropped, 0},
        {{2, 31, 10}, true, false, {2}, {31, 10}, 0, 1},
    };
    for (const Case& c : cases) {
        CScanAssembly s;
        s.SetBayerPhase(2);
        ASSERT_EQ(s.Configure(c.packed ? 2 : 1, 100, 100, 12, 0, 0, 10, 10), 0);
        // Zero-initialised, so the shorter copied list is ended by a 0, which the searches below
        // rely on.
        DvcProcessParams record{};
        std::copy(c.steps.begin(), c.steps.end(), record.steps);
        record.rawFactors[0] = 2.5;
        // Only null against non-null matters here, so single values are enough as step data.
        shading.gainMap = c.withData ? &map : nullptr;
        record.stepData[kDataShading] = &shading;
        for (int k = 1; k < 6; ++k) record.stepData[k] = c.withData ? &something : nullptr;
        record.step13Data = c.withData ? &something : nullptr;
        DvcProcessParams raw{}, dib{};
        EXPECT_EQ(s.SplitProcessingSteps(record, raw, dib), c.result);
        std::vector<int32_t> rawList(raw.steps, std::find(raw.steps, raw.steps + kMaxSteps, 0));
        std::vector<int32_t> dibList(dib.steps, std::find(dib.steps, dib.steps + kMaxSteps, 0));
        EXPECT_EQ(rawList, c.raw);
        EXPECT_EQ(dibList, c.dib);
        // An added step 1 must be neutral and gets factor 1.0. The condition finds it as a lone 1
        // in the raw list when the record did not begin with 1; otherwise the record's 2.5 is
        // passed on.
        EXPECT_EQ(raw.rawFactors[0], c.raw.size() == 1 && c.raw[0] == 1 && c.steps[0] != 1 ? 1.0 : 2.5);
        EXPECT_EQ(dib.stepData[1], record.stepData[1]);
        EXPECT_EQ(s.HasDibFilterStep(record), c.hasFilter);
    }
}
