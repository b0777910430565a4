/*
 * Runs the Fourier, wavelet and table routines on inputs whose results are known beforehand:
 * single peaks, cosines, constant rows and round trips that must return the image within 1.
 * Spectra and coefficients are scaled so that the largest reaches 16383, with the mean removed
 * from the Fourier magnitudes; input that leaves nothing to scale gives -2, unsuitable sizes -1.
 * Parameters set on a BildFFT01 or BildDWT01 object stay for later calls, so the tests start from
 * fresh objects.
 */
#include "core/BildDWT01.h"
#include "core/BildFFT01.h"
#include "core/BildLuts.h"
#include "pixcore/DMatrix.h"
#include "core/DWT.h"
#include "pixcore/Matrizen.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using pixtest::Ebene;

namespace {

using Plane = Ebene;

// A 4 x 4 image with distinct values and a delta kernel at the centre.
std::vector<uint16_t> Picture() { return {10, 200, 30, 40, 50, 60, 700, 80, 90, 100, 110, 120, 130, 140, 150, 999}; }

class BaiFourier : public ::testing::Test {
protected:
    BildFFT01 f;
};

TEST_F(BaiFourier, SingleValueGivesAFlatSpectrumWithoutItsMean) {
    IVektor in(8), out(8);
    // Moving a single peak changes only the phase of its spectrum, so the magnitudes are equal and
    // all scale to 16383; entry 0 goes with the mean.
    for (int i = 0; i < 8; ++i) in.data[i] = i == 3 ? 8 : 0;
    ASSERT_EQ(f.FourierBetragVektor(&in, &out), 0);
    EXPECT_EQ(out.data[0], 0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(out.data[i], 16383) << i;
}

TEST_F(BaiFourier, CentredCosinePeaks) {
    IVektor in(64), out(64);
    // Four periods in 64 samples give peaks at 4 and 60, which centring moves to 32 + 4 and 32 -
    // 4.
    for (int j = 0; j < 64; ++j) in.data[j] = int(1000 + 500 * std::cos(2 * M_PI * 4 * j / 64));
    ASSERT_EQ(f.FourierBetragVektorZentriert(&in, &out), 0);
    EXPECT_EQ(out.data[28], 16383);
    EXPECT_EQ(out.data[36], 16383);
    EXPECT_LT(out.data[32], 100);
}

TEST_F(BaiFourier, ReconstructionAndDeltaConvolutionReturnTheImage) {
    Plane in(4, 4, Picture()), out(4, 4), kernel(4, 4);
    kernel.pixels[2 * 4 + 2] = 1;
    ASSERT_EQ(f.FourierRueck(&in.m, &out.m), 0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.pixels[i], in.pixels[i], 1) << i;
    EXPECT_EQ(out.pixels[15], 999);
    // Cleared so that the convolution cannot pass on the values left by the reconstruction.
    out.pixels.assign(16, 0);
    ASSERT_EQ(f.FourierFaltung(&in.m, &kernel.m, &out.m), 0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.pixels[i], in.pixels[i], 1) << i;
    // Deconvolution with the delta and almost no regularisation, unsmoothed.
    const int ints[2] = {0, 0};
    // The second number is the regularisation. A delta has magnitude 1 at all frequencies, so
    // dividing by its spectrum changes nothing as long as this term stays tiny.
    const double doubles[2] = {0.0, 1e-12};
    f.SetParameter(ints, doubles);
    out.pixels.assign(16, 0);
    ASSERT_EQ(f.FourierEntfaltung(&in.m, &kernel.m, &out.m), 0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.pixels[i], in.pixels[i], 1) << i;
}

TEST_F(BaiFourier, SizesAreCheckedBeforeAnythingIsWritten) {
    Plane in(4, 4, Picture()), out(4, 4), wide(2, 8), kernel(4, 4);
    for (auto& v : out.pixels) v = 7;
    EXPECT_EQ(f.FourierBetrag(&wide.m, &wide.m), -1);       // not square
    EXPECT_EQ(f.FourierBetrag(&in.m, &wide.m), -1);         // sizes differ
    EXPECT_EQ(f.FourierFaltung(&in.m, &kernel.m, &out.m), -1);  // kernel sums to 0
    Plane flat(4, 4);
    for (auto& v : flat.pixels) v = 500;
    EXPECT_EQ(f.FourierBetrag(&flat.m, &out.m), -2);        // nothing to scale
    EXPECT_EQ(out.pixels, std::vector<uint16_t>(16, 7));
    Plane longRow(1, 16385), longOut(1, 16385);
    EXPECT_EQ(f.FourierBetragZeilen(&longRow.m, &longOut.m), -1);
    IVektor one(1), oneOut(1);
    EXPECT_EQ(f.FourierBetragVektor(&one, &oneOut), -1);
    // Row spectra of a constant row are refused per row; the others are written.
    Plane rows(2, 4, {5, 5, 5, 5, 0, 8, 0, 8}), rowsOut(2, 4);
    for (auto& v : rowsOut.pixels) v = 7;
    // The -2 does not mean that nothing was written: the constant first row keeps its 7s, while
    // the second row is transformed.
    EXPECT_EQ(f.FourierBetragZeilen(&rows.m, &rowsOut.m), -2);
    EXPECT_EQ(rowsOut.pixels[0], 7);
    EXPECT_EQ(rowsOut.pixels[4], 0);  // the mean is removed
}

TEST_F(BaiFourier, PowerIsTheSquaredMagnitudeShifted) {
    Plane in(4, 4, Picture()), mag(4, 4), power(4, 4);
    ASSERT_EQ(f.FourierBetragZentriert(&in.m, &mag.m), 0);
    ASSERT_EQ(f.FourierLeistungZentriert(&in.m, &power.m), 0);
    // The shift by 14 brings the square back to 16 bits: 16383 squared is 268402689, which becomes
    // 16382.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(power.pixels[i], (uint32_t(mag.pixels[i]) * mag.pixels[i]) >> 14);
    EXPECT_EQ(mag.pixels[2 * 4 + 2], 0);  // frequency 0 at the centre, mean removed
}

TEST(BaiWavelet, HaarRowWithAbsoluteValues) {
    BildDWT01 w;
    const int haar[2] = {1, 0};
    w.SetParameter(haar);
    Plane in(1, 4, {0, 0, 4, 4}), out(1, 4);
    // The overall sum term and the coarsest difference have the same size and opposite signs;
    // absolute values make both 16383, while the pairs 0, 0 and 4, 4 have no fine difference.
    ASSERT_EQ(w.WaveletZeilen(&in.m, &out.m), 0);
    EXPECT_EQ(out.pixels, (std::vector<uint16_t>{16383, 16383, 0, 0}));
    Plane flat(1, 4, {3, 3, 3, 3});
    // A constant row is refused, so out still holds the former result.
    EXPECT_EQ(w.WaveletZeilen(&flat.m, &out.m), -2);
    EXPECT_EQ(out.pixels[0], 16383);
}

TEST(BaiWavelet, ReconstructionReturnsTheImage) {
    for (int kind : {0, 1}) {
        BildDWT01 w;
        const int p[2] = {kind, 0};
        w.SetParameter(p);
        Plane in(8, 8), out(8, 8);
        // 251 is prime, so the 64 values are distinct, and the added 1 keeps them above 0.
        for (int i = 0; i < 64; ++i) in.pixels[i] = uint16_t((i * 37) % 251 + 1);
        ASSERT_EQ(w.WaveletRueck(&in.m, &out.m), 0);
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(out.pixels[i], in.pixels[i], 1) << kind << " " << i;
        ASSERT_EQ(w.WaveletRueckZeilen(&in.m, &out.m), 0);
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(out.pixels[i], in.pixels[i], 1) << kind << " " << i;
        Plane wide(2, 8), wideOut(2, 8);
        EXPECT_EQ(w.WaveletTransformation(&wide.m, &wideOut.m), -1);
    }
}

TEST(BaiWavelet, KindAndRuleSelection) {
    BildDWT01 w;
    DWT00* daubechies = w.transform;
    const int haar[2] = {1, 2};
    w.SetParameter(haar);
    DWT00* first = w.transform;
    EXPECT_NE(first, daubechies);
    EXPECT_NE(dynamic_cast<DWT02*>(first), nullptr);
    w.SetParameter(haar);
    EXPECT_EQ(w.transform, first);  // same kind: no new object
    double v[3] = {-3, 2, 0};
    // Rule 2 keeps the size of negative coefficients and clears positive ones: -3 becomes 3, 2
    // becomes 0.
    w.rule(3, v);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 0);
    // Unknown numbers fall back to kind 0 and rule 0.
    const int odd[2] = {7, 9};
    w.SetParameter(odd);
    EXPECT_EQ(w.transformKind, 0);
    EXPECT_EQ(w.coefficientRule, 0);
    EXPECT_NE(dynamic_cast<DWT01*>(w.transform), nullptr);
}

TEST(BaiLuts, InverseAndBezierTables) {
    std::vector<unsigned short> lut(11), inv(11);
    for (int i = 0; i <= 10; ++i) lut[i] = (unsigned short)i;
    ASSERT_EQ(CreateInverseLut(10, lut.data(), inv.data()), 0);
    EXPECT_EQ(inv, lut);
    std::vector<unsigned short> zero(11, 0);
    // No entry of the zero table reaches 1 to 10, so these places get the maximum 10.
    CreateInverseLut(10, zero.data(), inv.data());
    EXPECT_EQ(inv[0], 0);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(inv[i], 10);
    EXPECT_EQ(CreateInverseLut(-1, zero.data(), inv.data()), -1);

    const double p[5] = {0.3, 3.0, 5.0, 0.1, 2.0};
    std::vector<unsigned short> small(16, 99);
    ASSERT_EQ(CreateBezierLut2(15, p, small.data()), 0);
    for (int i = 0; i <= 15; ++i) EXPECT_EQ(small[i], i);

    const double knee[5] = {0.5, 0.5, 1.0, 1.0, 1.0};
    std::vector<unsigned short> curve(1001);
    ASSERT_EQ(CreateBezierLut2(1000, knee, curve.data()), 0);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[500], 250);
    EXPECT_EQ(curve[1000], 1000);
    for (int i = 0; i <= 1000; ++i) EXPECT_LE(curve[i], i);

    // Blend factor 1 copies the reference polygon.
    const double poly[5] = {0.5, 1.0, 1.0, 1.0, 1.0};
    std::vector<unsigned short> b(1001);
    ASSERT_EQ(CreateBezierLut(1000, poly, b.data()), 0);
    for (int i : {0, 250, 500, 999}) EXPECT_NEAR(b[i], i, 1) << i;
    // The entries are 16-bit, so 70000 could not be stored; it has to be refused before writing,
    // as b has only 1001 places.
    EXPECT_EQ(CreateBezierLut(70000, poly, b.data()), -1);
}

} // namespace
