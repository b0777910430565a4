/*
 * Checks the colour matrix and colour model kernels, the helpers that size their output and
 * multiply matrices, and the chart reference data. Most kernel tests fill small planes, run one
 * kernel and compare the samples with values worked out by hand, while one compares random
 * matrices with a floating-point product. Extra samples with a known mark behind some outputs show
 * writes past the end.
 */
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/ChartReference.h"
#include "kernels/ColourMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace devcore;

namespace {

// Owns three planes of equal size and lends them out as kernel input or output. The stride is in
// samples, and the views hold bare pointers, so the planes must outlive them and keep their size.
struct ThreePlanes {
    std::vector<uint16_t> r, g, b;
    // g and b are copied from r, which works because r is declared first and so is initialised
    // first.
    ThreePlanes(int n, uint16_t fill = 0) : r(std::size_t(n), fill), g(r), b(r) {}
    PlaneSet In(int stride) const { return PlaneSet{r.data(), g.data(), b.data(), stride}; }
    OutputPlanes Out(int stride) { return OutputPlanes{r.data(), g.data(), b.data(), stride}; }
};

} // namespace

TEST(FixedPoint, IdentityOnFourteenBitsUsesShift14) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const FixedMatrix fm(identity, nullptr, 14);
    EXPECT_EQ(fm.shift, 14);
    EXPECT_EQ(fm.c[0], 16384);
    const double half[9] = {1, -0.5, 0, 0, 1, 0, 0, 0, 1};
    // The coefficient is -0.5 * 16384 = -8192. Adding 0.5 and truncating toward zero gives -8191,
    // not -8192.
    EXPECT_EQ(FixedMatrix(half, nullptr, 14).c[1], -8191);
    ThreePlanes in(4), out(4);
    // Samples 0, 5000, 10000 and 15000, all within the 14-bit maximum of 16383.
    for (int i = 0; i < 4; ++i) in.r[std::size_t(i)] = in.g[std::size_t(i)] = in.b[std::size_t(i)] = uint16_t(i * 5000);
    const double ones[3] = {1, 1, 1};
    ApplyColourMatrixPlanes(in.In(2), 14, KernelRegion{0, 0, 2, 2}, 1, 1, ones, identity, out.Out(2));
    EXPECT_EQ(out.r, in.r);
    EXPECT_EQ(out.b, in.b);
}

TEST(FixedPoint, MatricesMatchTheDoubleProductWithinOneGreyLevel) {
    // A fixed seed lets a failure be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coef(-1.5, 2.5), factor(0.5, 2.0);
    struct Case {
        int bits;
        double scale;   // large scales need the 64-bit shift
    };
    for (Case c : {Case{8, 1}, Case{12, 1}, Case{14, 1}, Case{16, 1}, Case{14, 1e5}, Case{16, 1e-3}}) {
        const int m = (1 << c.bits) - 1;
        std::uniform_int_distribution<int> sample(0, m);
        for (int trial = 0; trial < 20; ++trial) {
            double matrix[9], wb[3];
            for (double& v : matrix) v = coef(rng) * c.scale;
            for (double& v : wb) v = factor(rng);
            ThreePlanes in(64), out(64);
            for (int i = 0; i < 64; ++i) {
                in.r[std::size_t(i)] = uint16_t(sample(rng));
                in.g[std::size_t(i)] = uint16_t(sample(rng));
                in.b[std::size_t(i)] = uint16_t(sample(rng));
            }
            ApplyColourMatrixPlanes(in.In(8), c.bits, KernelRegion{0, 0, 8, 8}, 1, 1, wb, matrix, out.Out(8));
            const std::vector<uint16_t>* o[3] = {&out.r, &out.g, &out.b};
            // Each coefficient is within one unit of 2^-shift (trunc(x + 0.5)
            // rounds negative values toward zero): up to 12 bits that stays
            // below one grey level over three terms, so the result is the
            // truncated exact product or a neighbour of it. Deeper samples
            // carry that rounding times the sample.
            const int shift = FixedMatrix(matrix, wb, c.bits).shift;
            // With 14-bit samples and a shift of 14, for example, the tolerance is 1 + 3 * 16383 /
            // 16384, or about 4 grey levels.
            const double tolerance = c.bits <= 12 ? 1.0 : 1.0 + 3.0 * m / std::ldexp(1.0, shift);
            for (int i = 0; i < 64; ++i)
                for (int r = 0; r < 3; ++r) {
                    // Each white balance factor belongs to an input channel, so it scales a column
                    // of the matrix and not a row.
                    const double v = matrix[3 * r] * wb[0] * in.r[std::size_t(i)] +
                                     matrix[3 * r + 1] * wb[1] * in.g[std::size_t(i)] +
                                     matrix[3 * r + 2] * wb[2] * in.b[std::size_t(i)];
                    // Clamped before rounding down, so products below zero or above the sample
                    // maximum are expected at the limits.
                    const double want = std::floor(std::clamp(v, 0.0, double(m)));
                    ASSERT_NEAR((*o[r])[std::size_t(i)], want, tolerance)
                        << "bits " << c.bits << " scale " << c.scale << " output " << r;
                }
        }
    }
}

TEST(FixedPoint, OddStepsNeverWritePastTheSubsampledSize) {
    ThreePlanes in(100 * 9, 100);
    int ow = 0, oh = 0;
    ASSERT_EQ(GetSubsampledSize(100, 9, 0, 0, 100, 9, 3, 3, ow, oh), 0);
    // Step 3 is taken as 4, so 100 columns give 25. Dividing by 3 would give 34 and overrun planes
    // of this size.
    EXPECT_EQ(ow, 25);
    ThreePlanes out(ow * oh + 1, 0xBEEF);
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, ones[3] = {1, 1, 1};
    ApplyColourMatrixPlanes(in.In(100), 12, KernelRegion{0, 0, 100, 9}, 3, 3, ones, id, out.Out(ow));
    EXPECT_EQ(out.r[std::size_t(ow * oh)], 0xBEEF);
    // The last regular sample must be written, so the untouched mark behind it does not merely
    // come from a kernel that stopped early.
    EXPECT_EQ(out.r[std::size_t(ow * oh - 1)], 100);
}

TEST(FixedPoint, DibOutputGoesThroughTheColourTablesBottomUp) {
    ThreePlanes in(4);
    in.r = {10, 20, 30, 40};
    in.g = {50, 60, 70, 80};
    in.b = {90, 100, 110, 120};
    CDibLuts luts;
    ASSERT_EQ(luts.Init(256), 0);
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, ones[3] = {1, 1, 1};
    // A DIB row is padded to a multiple of four bytes: two pixels take 6 bytes and the row 8, so
    // image row 0 starts at byte 8. One byte too few is refused with 1.
    std::vector<uint8_t> dib(GetDibSize(2, 2), 0xEE);
    EXPECT_EQ(ApplyColourMatrixToDib(in.In(2), 8, KernelRegion{0, 0, 2, 2}, 1, 1, ones, id, luts.Table(1), luts.Table(2),
                                     luts.Table(3), 256, dib.data(), dib.size() - 1),
              1);
    ASSERT_EQ(ApplyColourMatrixToDib(in.In(2), 8, KernelRegion{0, 0, 2, 2}, 1, 1, ones, id, luts.Table(1),
                                     luts.Table(2), luts.Table(3), 256, dib.data(), dib.size()),
              0);
    // Image row 0 is the last DIB row: pixel (0, 0) as blue, green, red.
    EXPECT_EQ(dib[8], 90);
    EXPECT_EQ(dib[9], 50);
    EXPECT_EQ(dib[10], 10);
    EXPECT_EQ(dib[6], 0xEE);   // bytes behind the row's last pixel are not written
}

TEST(MosaicMatrix, GreenModesKeepOrMergeTheTwoGreens) {
    // Layout code 1: red (0,0), G1 (0,1), G2 (1,0), blue (1,1).
    const uint16_t m[4] = {1000, 400, 800, 2000};
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint16_t keep[4], merge[4];
    // The argument after the matrix is the green mode: 1 keeps the two greens apart, 0 replaces
    // both by their mean, (400 + 800) / 2 = 600.
    ApplyColourMatrixMosaic(m, 2, 2, 12, 1, id, 1, keep);
    ApplyColourMatrixMosaic(m, 2, 2, 12, 1, id, 0, merge);
    EXPECT_EQ(keep[1], 400);
    EXPECT_EQ(keep[2], 800);
    EXPECT_EQ(merge[1], 600);
    EXPECT_EQ(merge[2], 600);
    EXPECT_EQ(keep[0], 1000);
    EXPECT_EQ(keep[3], 2000);
    // An odd mosaic: the last column and row have no whole cell and are copied.
    const uint16_t odd[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint16_t out[10];
    out[9] = 0xBEEF;
    ApplyColourMatrixMosaic(odd, 3, 3, 12, 1, id, 1, out);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[8], 9);
    EXPECT_EQ(out[9], 0xBEEF);
}

TEST(ColourModel, BlackPixelGivesZeroAndTheLinearPartActsAlone) {
    double model[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The first nine entries are the linear matrix and the last nine weigh the cross terms.
    for (int i = 9; i < 18; ++i) model[i] = 1000;
    ThreePlanes in(2), out(2, 0xBEEF);
    in.r[1] = 30;
    in.g[1] = 60;
    in.b[1] = 90;
    // Pixel 0 is black, so the channel sum that divides the cross terms is 0, and the kernel must
    // still give 0.
    ApplyColourModelPlanes(in.In(2), 12, KernelRegion{0, 0, 2, 1}, 1, 1, model, out.Out(2));
    EXPECT_EQ(out.r[0], 0);
    EXPECT_EQ(out.g[0], 0);
    EXPECT_EQ(out.b[0], 0);
    // Cross terms 30*60/180 + 30*90/180 + 60*90/180 = 10 + 15 + 30 = 55, weighted by 1000.
    EXPECT_EQ(out.r[1], 4095);
    for (int i = 9; i < 18; ++i) model[i] = 0;
    ApplyColourModelPlanes(in.In(2), 12, KernelRegion{0, 0, 2, 1}, 1, 1, model, out.Out(2));
    EXPECT_EQ(out.g[1], 60);
}

TEST(MatrixProducts, ProductsMayShareTheirOutput) {
    double a[9] = {1, 2, 0, 0, 1, 0, 0, 0, 3};
    const double b[9] = {1, 0, 0, 1, 1, 0, 0, 0, 1};
    MultiplyMatrix3x3(a, b, a);
    // Row 0 of a times column 0 of b: 1 * 1 + 2 * 1 = 3. The opposite order would give 1, so this
    // also fixes the order of the factors.
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[8], 3);
    double model[18];
    for (int i = 0; i < 18; ++i) model[i] = i + 1;
    // Only the first nine entries are the matrix; the array has 18 because it also receives the
    // resulting model.
    double scaleRows[18] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    MultiplyMatrixModel(model, scaleRows, scaleRows);
    EXPECT_EQ(scaleRows[0], 2);
    EXPECT_EQ(scaleRows[4], 5);
    EXPECT_EQ(scaleRows[9], 20);   // term 0, output 0 doubled
    EXPECT_EQ(scaleRows[10], 11);
}

TEST(SubsampledSize, RegionChecksAndOutputSizes) {
    struct Case {
        int x0, y0, rw, rh, sx, sy;
        int result, ow, oh;
    };
    // A region that reaches outside the 100 x 50 image or has no width is refused with 1, not
    // trimmed. A region narrower than its step still gives one column, as the last case shows.
    const Case cases[] = {
        {0, 0, 100, 50, 3, 1, 0, 25, 50},   // step 3 is taken as 4
        {1, 0, 100, 50, 1, 1, 1, 0, 0},     // x0 = 1 with the full width
        {0, 0, 100, 50, 2, 2, 0, 50, 25},
        {-1, 0, 10, 10, 1, 1, 1, 0, 0},
        {0, 50, 10, 1, 1, 1, 1, 0, 0},
        {0, 0, 0, 10, 1, 1, 1, 0, 0},
        {98, 0, 2, 50, 4, 1, 0, 1, 50},     // one cell at the right edge
    };
    for (const Case& c : cases) {
        int ow = 0, oh = 0;
        EXPECT_EQ(GetSubsampledSize(100, 50, c.x0, c.y0, c.rw, c.rh, c.sx, c.sy, ow, oh), c.result) << c.x0 << " " << c.rw;
        // The output sizes are compared only on success, so the zeros in the refused cases are not
        // checked.
        if (c.result == 0) {
            EXPECT_EQ(ow, c.ow);
            EXPECT_EQ(oh, c.oh);
        }
    }
}

TEST(ChartReference, RenditionChartAndPrimaries) {
    const ChartReference* chart = GetChartReferenceXYZ(1);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->patchCount, 24);
    // The first number of each row is a patch index, kept as a double and converted back for the
    // lookup; the other three are the expected X, Y and Z.
    const double expected[3][4] = {{0, 11.542857, 10.1, 7.214286},
                                   {3, 88.291139, 90.0, 106.518987},
                                   {23, 3.041139, 3.1, 3.668987}};
    for (const auto& e : expected)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(chart->xyz[int(e[0])][k], e[k + 1], 1e-6) << e[0];
    // An unknown chart number gives null, so a caller has to test the pointer before using it.
    EXPECT_EQ(GetChartReferenceXYZ(4), nullptr);
    EXPECT_EQ(GetChartPrimaries(2)[2], 0.21);
    EXPECT_EQ(GetChartPrimaries(9)[2], 0.29);
    EXPECT_EQ(GetChartPrimaries(1)[7], 0.3297);
}
