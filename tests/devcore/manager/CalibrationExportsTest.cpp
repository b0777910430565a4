// The calibration exports on the global engine: sizes, shading maps, the
// colour matrix and the calibration dispatch codes, and their names in
// DevCore.so.
#include "devcore/DvcCalibration.h"
#include "steps/StepCodes.h"
#include "kernels/ChartReference.h"
#include "kernels/ShadingBlocks.h"
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const char* const kCalibrationNames[] = {
    "DVC_GetDataSizeOffline", "DVC_BlackShading2FromRawImages", "DVC_WhiteShading2FromRawImage",
    "DVC_ComputeShadingData", "DVC_ComputeShadingDataEx", "DVC_ComputeShadingDataEx2", "DVC_ComputeShadingDataEx3",
    "DVC_ComputeShadingDataEx4", "DVC_GetShadingDataSize", "DVC_GetShadingDataSizeEx2",
    "DVC_GetShadingDataSizeEx3", "DVC_GetShadingDataSizeEx4", "DVC_SetAwbBitDepth", "DVC_SetAwbMatrix",
    "DVC_GetAwbLightCalibrationBright", "DVC_GetAwbLightCalibrationDark", "DVC_SetAwbCalibrationValues",
    "DVC_GetAwbFromImage", "DVC_SetAwbBlackOffset", "DVC_ComputeColorMatrix9",
};

TEST(CalibrationExports, NamesAreExported) {
    void* lib = dlopen("./DevCore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : kCalibrationNames) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

TEST(CalibrationExports, OfflineSizes) {
    struct Case {
        int32_t width, height, bits, kind, result, size;
    };
    const Case cases[] = {
        {100, 50, 14, 0, 0, (100 * 50 * 2 + 611) & ~3},
        {100, 50, 14, 1, 0, 10264},
        {1536, 232, 12, 1, 0, 721984},
        {1536, 232, 12, 0, 0, 719456},
        {100, 50, 8, 1, 0, (100 * 51 + 67) & ~3},
        {100, 50, 14, 2, 2, -1},
        {0, 50, 14, 0, 2, -1},
        {70000, 70000, 16, 0, 2, -1},
    };
    for (const Case& c : cases) {
        int32_t size = -1;
        EXPECT_EQ(DVC_GetDataSizeOffline(c.width, c.height, c.bits, c.kind, &size), c.result) << c.width;
        EXPECT_EQ(size, c.size) << c.width << " kind " << c.kind;
    }
    EXPECT_EQ(DVC_GetDataSizeOffline(10, 10, 14, 0, nullptr), DVC_BAD_ARGUMENT);
}

TEST(CalibrationExports, ShortFormsEqualTheFullForm) {
    const int w = 20, h = 20;
    std::vector<uint16_t> a(w * h, 100), b(w * h, 300), lit(w * h);
    for (int i = 0; i < w * h; ++i) lit[std::size_t(i)] = uint16_t(5000 + 37 * (i % 11));
    DvcImage ia{}, ib{}, il{};
    for (auto [img, data, ticks] : {std::tuple{&ia, &a, 10}, std::tuple{&ib, &b, 30}, std::tuple{&il, &lit, 20}}) {
        img->data = data->data();
        img->format = DVC_FORMAT_SINGLE_PLANE;
        img->width = w;
        img->height = h;
        img->bitDepth = 14;
        img->exposureTicks = ticks;
    }
    std::vector<uint32_t> black(devcore::GetBlackShadingBlockSize(w, h, 2) / 4), white(devcore::GetWhiteShadingBlockSize(w, h, 2) / 4);
    black[0] = uint32_t(black.size() * 4);
    white[0] = uint32_t(white.size() * 4);
    ASSERT_EQ(DVC_BlackShading2FromRawImages(&ia, &ib, black.data()), 0);
    ASSERT_EQ(DVC_WhiteShading2FromRawImage(&il, black.data(), white.data()), 0);
    EXPECT_EQ(DVC_BlackShading2FromRawImages(nullptr, &ib, black.data()), DVC_BAD_ARGUMENT);

    for (int mode = 0; mode <= 4; ++mode) {
        std::vector<uint16_t> g1(w * h), g2(w * h);
        std::vector<int16_t> o1(w * h), o2(w * h);
        devcore::ShadingDescriptor d1{}, d2{};
        for (auto [d, g, o] : {std::tuple{&d1, &g1, &o1}, std::tuple{&d2, &g2, &o2}}) {
            d->gainMap = g->data();
            d->offsetMap = o->data();
            d->mapWidth = w;
            d->mapHeight = h;
            d->shadingMode = mode;
        }
        void* second = mode == 1 || mode == 3 ? black.data() : nullptr;
        const int32_t r1 = DVC_ComputeShadingData(black.data(), second, white.data(), 20, &d1);
        const int32_t r2 = DVC_ComputeShadingDataEx4(0, 0, 1, 1, 1, 1, 0, 0, black.data(), second, white.data(), 20, &d2);
        EXPECT_EQ(r1, r2) << mode;
        EXPECT_EQ(g1, g2) << mode;
        EXPECT_EQ(o1, o2) << mode;
        EXPECT_EQ(d1.targetExposure, d2.targetExposure) << mode;
    }
    EXPECT_EQ(DVC_ComputeShadingData(black.data(), nullptr, white.data(), 20, nullptr), DVC_BAD_ARGUMENT);

    int32_t sw = 0, sh = 0, fw = 0, fh = 0;
    ASSERT_EQ(DVC_GetShadingDataSizeEx2(0, 2, 2, 3, 101, 77, &sw, &sh), 0);
    ASSERT_EQ(DVC_GetShadingDataSizeEx4(0, 2, 2, 3, 2, 3, 101, 77, 0, 12345, &fw, &fh), 0);
    EXPECT_EQ(sw, fw);
    EXPECT_EQ(sh, fh);
    EXPECT_EQ(sw, 50);
    EXPECT_EQ(sh, 25);
    ASSERT_EQ(DVC_GetShadingDataSizeEx3(0, 2, 2, 3, 101, 77, 1, &sw, &sh), 0);
    EXPECT_EQ(sh, 24);
    ASSERT_EQ(DVC_GetShadingDataSize(292, 3120, 2330, &sw, &sh), 0);
    EXPECT_EQ(sw, 1536);
    EXPECT_EQ(sh, 232);
    EXPECT_EQ(DVC_GetShadingDataSize(257, 2000, 2000, &sw, &sh), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_GetShadingDataSize(0, 10, 10, nullptr, &sh), DVC_BAD_ARGUMENT);
}

// Product of two row-major 3 x 3 matrices.
void Multiply(const double* a, const double* b, double* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            out[r * 3 + c] = 0;
            for (int k = 0; k < 3; ++k) out[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
        }
}

TEST(CalibrationExports, ColourMatrixCountCheckAndAKnownChannelMix) {
    const devcore::ChartReference* chart = devcore::GetChartReferenceXYZ(1);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->patchCount, 24);
    // The camera sees the chart through a known mix of its channels.
    const double toSensor[9] = {0.8, 0.15, 0.05, 0.02, 0.9, 0.08, 0.1, 0.3, 0.6};
    std::vector<double> base(72), mixed(72);
    for (int i = 0; i < 24; ++i)
        for (int c = 0; c < 3; ++c) {
            base[std::size_t(i * 3 + c)] = chart->xyz[i][c] * 30;
            mixed[std::size_t(i * 3 + c)] = 0;
        }
    for (int i = 0; i < 24; ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) mixed[std::size_t(i * 3 + r)] += toSensor[r * 3 + c] * base[std::size_t(i * 3 + c)];

    double matrix[9], stats[3];
    for (double& v : matrix) v = -99;
    for (double& v : stats) v = -99;
    EXPECT_EQ(DVC_ComputeColorMatrix9(1, nullptr, base.data(), 23, 0, 0, matrix, stats), DVC_BAD_ARGUMENT);
    EXPECT_EQ(matrix[0], -99);
    EXPECT_EQ(stats[0], -99);
    EXPECT_EQ(DVC_ComputeColorMatrix9(2, nullptr, base.data(), 140, 0, 0, matrix, stats), DVC_BAD_ARGUMENT)
        << "no reference table for this chart";

    double direct[9], throughMix[9], statsMix[3];
    ASSERT_EQ(DVC_ComputeColorMatrix9(1, nullptr, base.data(), 24, 0, 0, direct, stats), 0);
    ASSERT_EQ(DVC_ComputeColorMatrix9(1, nullptr, mixed.data(), 24, 0, 0, throughMix, statsMix), 0);
    EXPECT_LE(stats[0], stats[2]);
    EXPECT_LE(stats[2], stats[1]);
    // The matrix found through the mix undoes it: throughMix x toSensor
    // gives the matrix of the unmixed chart. The fit weighs its errors in
    // Lab, which a mix of the channels moves a little, so it is close, not
    // exact; a transposed or misplaced matrix is far off.
    double undone[9];
    Multiply(throughMix, toSensor, undone);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(undone[i], direct[i], 0.1) << i;
    EXPECT_GT(std::fabs(throughMix[1] - direct[1]), 0.3) << "the mix changed the matrix";

    // Another chart type takes the caller's reference.
    ASSERT_EQ(DVC_ComputeColorMatrix9(7, &chart->xyz[0][0], base.data(), 24, 3, 0, matrix, stats), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix[i], direct[i], 1e-9) << i;
    EXPECT_EQ(DVC_ComputeColorMatrix9(7, nullptr, base.data(), 24, 3, 0, matrix, stats), DVC_BAD_ARGUMENT);
}

// A caller's chart whose white patch has a reference component of 0 gives
// no colour matrix: the call fails and leaves the caller's arrays alone.
TEST(CalibrationExports, ColourMatrixOfAChartWithADarkReferenceWhiteIsRefused) {
    const devcore::ChartReference* chart = devcore::GetChartReferenceXYZ(1);
    ASSERT_NE(chart, nullptr);
    std::vector<double> reference(&chart->xyz[0][0], &chart->xyz[0][0] + 72), measured(72);
    for (int i = 0; i < 72; ++i) measured[std::size_t(i)] = reference[std::size_t(i)] * 30;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        std::vector<double> dark = reference;
        dark[std::size_t(3 * 3 + c)] = 0;  // white patch 3
        double matrix[9], stats[3];
        for (double& v : matrix) v = -99;
        for (double& v : stats) v = -99;
        EXPECT_EQ(DVC_ComputeColorMatrix9(7, dark.data(), measured.data(), 24, 3, 0, matrix, stats),
                  DVC_BAD_ARGUMENT);
        for (double v : matrix) EXPECT_EQ(v, -99);
        for (double v : stats) EXPECT_EQ(v, -99);
    }
}

// A chart whose measured white is not positive in every channel, or whose
// fit gives differences that are not numbers, is no calibration: DevCore.so
// refuses it as a host calls it, and the matrix and figures of the last good
// calibration stay in the caller's arrays.
TEST(CalibrationExports, ColourMatrixOfAChartWithoutAUsableMeasuredWhiteIsRefused) {
    void* lib = dlopen(testmodules::BesideTestProgram("DevCore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using ComputeFn = int32_t (*)(int32_t, const double*, const double*, int32_t, int32_t, int32_t, double*, double*);
    const auto compute = reinterpret_cast<ComputeFn>(dlsym(lib, "DVC_ComputeColorMatrix9"));
    ASSERT_NE(compute, nullptr);
    const devcore::ChartReference* chart = devcore::GetChartReferenceXYZ(1);
    ASSERT_NE(chart, nullptr);
    const std::vector<double> reference(&chart->xyz[0][0], &chart->xyz[0][0] + 72);
    std::vector<double> good(72);
    for (int i = 0; i < 72; ++i) good[std::size_t(i)] = reference[std::size_t(i)] * 30;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int white = 3;  // the white patch of the 24-patch chart
    struct Case {
        const char* what;
        int32_t chartType, whiteIndex;
        int patch, channel;  // the measured value changed; channel -1: all three
        double value;
    };
    const Case cases[] = {
        {"black white", 1, 0, white, -1, 0},
        {"white without red", 1, 0, white, 0, 0},
        {"white without blue", 1, 0, white, 2, 0},
        {"white with negative green", 1, 0, white, 1, -40},
        {"white NaN", 1, 0, white, 0, nan},
        {"patch NaN", 1, 0, 11, 2, nan},
        // Positive, but the white-normalised chart is too large for the fit:
        // it comes out as a zero matrix with differences that are not numbers.
        {"white with a vanishing red", 1, 0, white, 0, 1e-100},
        {"caller's black white", 7, white, white, -1, 0},
        {"caller's white index past the chart", 7, 24, 0, 0, 1},
        {"caller's white index negative", 7, -1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double matrix[9], stats[3];
        ASSERT_EQ(compute(1, nullptr, good.data(), 24, 0, 0, matrix, stats), 0);
        const std::vector<double> goodMatrix(matrix, matrix + 9), goodStats(stats, stats + 3);
        std::vector<double> measured = good;
        for (int k = 0; k < 3; ++k)
            if (c.channel < 0 || c.channel == k) measured[std::size_t(3 * c.patch + k)] = c.value;
        EXPECT_EQ(compute(c.chartType, reference.data(), measured.data(), 24, c.whiteIndex, 0, matrix, stats),
                  DVC_BAD_ARGUMENT);
        EXPECT_EQ(std::vector<double>(matrix, matrix + 9), goodMatrix);
        EXPECT_EQ(std::vector<double>(stats, stats + 3), goodStats);
    }
    dlclose(lib);
}

TEST(CalibrationExports, CalibrationDispatchCodes) {
    EXPECT_EQ(DVC_Dispatch(0, 0, 34, nullptr), DVC_BAD_ARGUMENT);
    int32_t level = -1;
    EXPECT_EQ(DVC_Dispatch(0, 0, 34, &level), DVC_SUCCESS);
    EXPECT_GE(level, 0);
    EXPECT_EQ(DVC_Dispatch(0, 0, 18, nullptr), DVC_BAD_ARGUMENT);
    DvcPiezoCalibrationRecord record{};
    EXPECT_EQ(DVC_Dispatch(0, 0, 18, &record), DVC_BAD_ARGUMENT) << "no images";
    // Two frames of a bright disc, the second moved by (0.6, -0.4): the
    // measurement runs on the global engine's facade with the interface's
    // default settings, whose edge-pixel minimum this small scene does not
    // reach, so the failure of the measurement is what comes back.
    const int w = 96, h = 96;
    std::vector<uint16_t> a(w * h), b(w * h);
    auto disc = [](std::vector<uint16_t>& m, double ox, double oy) {
        for (int r = 0; r < 96; ++r)
            for (int c = 0; c < 96; ++c) {
                const double d = std::hypot(c - 47.5 - ox, r - 47.5 - oy);
                m[std::size_t(r * 96 + c)] = uint16_t(std::lround(1000 + 4000 * (1 - std::tanh((d - 26) / 3.0))));
            }
    };
    disc(a, 0, 0);
    disc(b, 0.6, -0.4);
    record.imageA = a.data();
    record.imageB = b.data();
    record.width = w;
    record.height = h;
    record.firstColumn = 12;
    record.firstRow = 12;
    record.endColumn = 84;
    record.endRow = 84;
    record.bayerPhase = 2;
    record.shiftX = record.shiftY = 42;
    EXPECT_EQ(DVC_Dispatch(0, 0, 18, &record), 1);
    EXPECT_EQ(record.shiftX, 42) << "a failed measurement leaves the results";
    std::fill(b.begin(), b.end(), uint16_t(1000));
    std::fill(a.begin(), a.end(), uint16_t(1000));
    EXPECT_EQ(DVC_Dispatch(0, 0, 18, &record), 1);
}

} // namespace
