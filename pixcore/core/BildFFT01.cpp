/*
 * Computes Fourier magnitudes and phases of vectors, image rows and square images, and convolves
 * or deconvolves an image with a kernel image. Pixels become a spectrum in double precision, the
 * spectrum is changed or turned back, and Scale writes the outcome as integers. Whole images are
 * done as a row transform followed by a column transform, and the inverse reuses the forward
 * transform on conjugated values. Operations share the transform object, whose length limit
 * decides which sizes are accepted. A size that does not fit gives -1, a result without a range
 * gives -2.
 */
#include "core/BildFFT01.h"

#include "pixcore/DMatrix.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

using Buffer = std::vector<double>;

// Row-major real and imaginary parts of equal size. The member order matters: im takes its size
// from re, which must therefore be constructed before it.
struct Spectrum {
    Spectrum(int rows, int columns) : rows(rows), columns(columns), re(size_t(rows) * columns), im(re.size()) {}
    int rows, columns;
    Buffer re, im;
};

bool LengthOk(const FFT01& f, int n) { return n >= 2 && n <= f.MaxLength(); }

bool SameSize(const CI2Matrix* a, const CI2Matrix* b) { return a->rows == b->rows && a->columns == b->columns; }

bool HasData(const CI2Matrix* m) { return m->data != nullptr; }

// Only the column count is checked against the transform, because the row operations never
// transform along columns. SquareOk covers the rows by requiring them to equal the columns.
bool RowsOk(const FFT01& f, const CI2Matrix* in, const CI2Matrix* out) {
    return SameSize(in, out) && in->rows >= 1 && LengthOk(f, in->columns) && HasData(in) && HasData(out);
}

bool SquareOk(const FFT01& f, const CI2Matrix* in, const CI2Matrix* out) {
    return RowsOk(f, in, out) && in->rows == in->columns;
}

bool VectorOk(const FFT01& f, const IVektor* in, const IVektor* out) {
    return in->n == out->n && LengthOk(f, in->n) && in->data && out->data;
}

// Row transform: real forward transform of n values minus m.
template <class T>
void RowForward(FFT01& f, const T* v, int n, double m, double* re, double* im, Buffer& x) {
    // The caller passes the same x for row after row, so it is allocated once.
    x.resize(size_t(n));
    // Subtracting the mean brings frequency 0 close to 0; otherwise it would usually be the
    // largest value and press the rest towards 0 when scaled. Callers that need the true level
    // pass 0.
    for (int i = 0; i < n; ++i) x[i] = double(v[i]) - m;
    f.TransformationReell(n, x.data(), re, im);
}

// Columns are transformed as rows of transposed copies, so every transform
// runs on contiguous values.
void ColumnsComplex(FFT01& f, Spectrum& s) {
    const int R = s.rows, C = s.columns;
    Buffer tre(s.re.size()), tim(s.im.size());
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            tre[size_t(c) * R + r] = s.re[size_t(r) * C + c];
            tim[size_t(c) * R + r] = s.im[size_t(r) * C + c];
        }
    // Input and output are the same arrays, so this relies on the transform working in place.
    for (int c = 0; c < C; ++c)
        f.TransformationKomplex(R, tre.data() + size_t(c) * R, tim.data() + size_t(c) * R, tre.data() + size_t(c) * R,
                                tim.data() + size_t(c) * R);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            s.re[size_t(r) * C + c] = tre[size_t(c) * R + r];
            s.im[size_t(r) * C + c] = tim[size_t(c) * R + r];
        }
}

// Two-dimensional transform of a square image: the row transform on every
// row, then the complex transform on every column.
Spectrum Forward2D(FFT01& f, const CI2Matrix* m, double mean) {
    Spectrum s(m->rows, m->columns);
    Buffer x;
    for (int r = 0; r < m->rows; ++r)
        RowForward(f, m->data + size_t(r) * m->columns, m->columns, mean, s.re.data() + size_t(r) * m->columns,
                   s.im.data() + size_t(r) * m->columns, x);
    ColumnsComplex(f, s);
    return s;
}

// Inverse: conjugate, forward complex transform, divide by the number of values.
void InverseRows(FFT01& f, Spectrum& s) {
    // One conjugation before the row pass serves both passes of Inverse2D. The closing conjugation
    // is left out, so im comes back with its sign reversed, while re and the magnitudes are the
    // same either way.
    for (double& v : s.im) v = -v;
    for (int r = 0; r < s.rows; ++r) {
        double* re = s.re.data() + size_t(r) * s.columns;
        double* im = s.im.data() + size_t(r) * s.columns;
        f.TransformationKomplex(s.columns, re, im, re, im);
    }
}

void Divide(Spectrum& s, double n) {
    for (double& v : s.re) v /= n;
    for (double& v : s.im) v /= n;
}

void Inverse2D(FFT01& f, Spectrum& s) {
    InverseRows(f, s);
    // Continues on the conjugated values, so InverseRows has to run first; the division comes once
    // at the end, by rows times columns.
    ColumnsComplex(f, s);
    Divide(s, double(s.rows) * s.columns);
}

double Magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

double Phase(double re, double im) {
    // Without this test atan2 could return pi for zeros that carry a minus sign.
    if (re == 0.0 && im == 0.0) return 0.0;
    const double p = std::atan2(im, re);
    // Moves the angle into 0 to 2 pi, for example -pi/2 to 3 pi/2. The phase outputs are scaled
    // from a lower end of 0 and need values that are not negative.
    return p < 0 ? p + kTwoPi : p;
}

Buffer Magnitudes(const Buffer& re, const Buffer& im) {
    Buffer out(re.size());
    for (size_t k = 0; k < re.size(); ++k) out[k] = Magnitude(re[k], im[k]);
    return out;
}

Buffer Phases(const Buffer& re, const Buffer& im) {
    Buffer out(re.size());
    for (size_t k = 0; k < re.size(); ++k) out[k] = Phase(re[k], im[k]);
    return out;
}

// Centring of vectors: the two halves of n / 2 values change places.
template <class T>
void CentreVector(T* v, int n) {
    // Stopping at n / 2 swaps each pair once; going on to n would undo the swap. With an odd n the
    // last value stays in place.
    for (int i = 0; i < n / 2; ++i) std::swap(v[i], v[i + n / 2]);
}

// Centring of images: the quadrants of rows / 2 x columns / 2 change places
// diagonally, bringing frequency 0 to the centre.
template <class T>
void CentreImage(T* v, int rows, int columns) {
    // Odd sizes leave the last row or column where it is.
    const int hr = rows / 2, hc = columns / 2;
    for (int r = 0; r < hr; ++r)
        for (int c = 0; c < hc; ++c) {
            // One pass over the upper left quadrant handles all four: it trades with the lower
            // right, and the upper right trades with the lower left.
            std::swap(v[size_t(r) * columns + c], v[size_t(r + hr) * columns + c + hc]);
            std::swap(v[size_t(r) * columns + c + hc], v[size_t(r + hr) * columns + c]);
        }
}

double Largest(const double* v, size_t n) { return *std::max_element(v, v + n); }
double Smallest(const double* v, size_t n) { return *std::min_element(v, v + n); }

// Scaling: out = trunc((x - lo) x scale / (hi - lo) + 0.5). A flat range has no
// scale: refused (-2) and nothing written.
template <class T>
int Scale(const double* x, size_t n, double lo, double hi, double scale, T* out) {
    const double range = hi - lo;
    // Written as a negation so that NaN is refused too, as is an infinite range. This happens
    // before the loop, so out is still untouched.
    if (!(range > 0.0) || !std::isfinite(range)) return -2;
    for (size_t k = 0; k < n; ++k) {
        // With lo 0, hi 200 and scale 16383, the value 50 gives 4095.75 + 0.5 and is stored as
        // 4096.
        const int64_t v = pixcore::TruncClamp<int64_t>((x[k] - lo) * scale / range + 0.5);
        out[k] = static_cast<T>(static_cast<uint64_t>(v));  // images keep the low 16 bits
    }
    return 0;
}

double ImageMean(const CI2Matrix* m) {
    double sum = 0.0;
    const size_t n = size_t(m->rows) * m->columns;
    for (size_t k = 0; k < n; ++k) sum += m->data[k];
    return sum / double(n);
}

template <class T>
double Mean(const T* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i];
    return sum / n;
}

double KernelSum(const CI2Matrix* k) {
    double sum = 0.0;
    const size_t n = size_t(k->rows) * k->columns;
    for (size_t i = 0; i < n; ++i) sum += k->data[i];
    return sum;
}

// Y and K of convolution and deconvolution, K divided by the kernel sum;
// false for sizes that do not fit or a kernel summing to 0.
bool KernelSpectra(FFT01& f, const CI2Matrix* in, const CI2Matrix* kernel, const CI2Matrix* out, Spectrum& y,
                   Spectrum& k) {
    // The kernel must be an image of the same size as in, so that both spectra can be combined
    // value by value.
    if (!SquareOk(f, in, out) || !SameSize(in, kernel) || !HasData(kernel)) return false;
    const double sum = KernelSum(kernel);
    // Pixels are unsigned, so a sum of 0 means an empty kernel, and the division below would have
    // no divisor.
    if (sum == 0.0) return false;
    // No mean is subtracted, because the result has to keep the brightness of the input.
    y = Forward2D(f, in, 0.0);
    k = Forward2D(f, kernel, 0.0);
    // After this the kernel spectrum is 1 at frequency 0, so blurring does not change the overall
    // brightness, whatever the scale of the kernel pixels.
    for (double& v : k.re) v /= sum;
    for (double& v : k.im) v /= sum;
    return true;
}

} // namespace

BildFFT01::BildFFT01()
    : transform(14), smoothing(true), spareFactor(1.0 / 16383.0), regularisation(255.0), outputMode(0) {}

BildFFT01::~BildFFT01() = default;

// Reads two values from each array and stores them unchecked. A regularisation that is not
// positive is allowed and makes FourierEntfaltung derive one from the image; outputMode selects
// magnitude (0), phase (1) or real part (any other value) there.
int BildFFT01::SetParameter(const int* ints, const double* doubles) {
    smoothing = ints[0] != 0;
    outputMode = ints[1];
    spareFactor = doubles[0];
    regularisation = doubles[1];
    return 0;
}

// ---- vectors ----

int BildFFT01::Vector(IVektor* in, IVektor* out, bool phase, bool centred) {
    if (!VectorOk(transform, in, out)) return -1;
    const int n = in->n;
    Buffer re(n), im(n), x;
    // The mean is removed here as well, so a constant vector has next to nothing left to scale.
    RowForward(transform, in->data, n, Mean(in->data, n), re.data(), im.data(), x);
    Buffer v = phase ? Phases(re, im) : Magnitudes(re, im);
    // Centring after taking magnitude or phase gives the same as centring the spectrum, since it
    // only moves values.
    if (centred) CentreVector(v.data(), n);
    return Scale(v.data(), v.size(), 0.0, Largest(v.data(), v.size()), 16383.0, out->data);
}

int BildFFT01::FourierBetragVektor(IVektor* in, IVektor* out) { return Vector(in, out, false, false); }
// A single vector has only one maximum, so this form has nothing to do differently from the one
// above.
int BildFFT01::FourierBetragVektorGesamt(IVektor* in, IVektor* out) { return Vector(in, out, false, false); }
int BildFFT01::FourierBetragVektorZentriert(IVektor* in, IVektor* out) { return Vector(in, out, false, true); }
int BildFFT01::FourierPhaseVektor(IVektor* in, IVektor* out) { return Vector(in, out, true, false); }
int BildFFT01::FourierPhaseVektorGesamt(IVektor* in, IVektor* out) { return Vector(in, out, true, false); }
int BildFFT01::FourierPhaseVektorZentriert(IVektor* in, IVektor* out) { return Vector(in, out, true, true); }

int BildFFT01::FourierRueckVektor(IVektor* in, IVektor* out) {
    if (!VectorOk(transform, in, out)) return -1;
    const int n = in->n;
    // A vector is treated as a spectrum of one row, which lets InverseRows and Divide serve it
    // unchanged.
    Spectrum s(1, n);
    Buffer x;
    RowForward(transform, in->data, n, 0.0, s.re.data(), s.im.data(), x);
    InverseRows(transform, s);
    Divide(s, n);
    const Buffer v = Magnitudes(s.re, s.im);
    // The result is stretched to 16383, whereas the row and image reconstructions keep their own
    // maximum.
    return Scale(v.data(), v.size(), 0.0, Largest(v.data(), v.size()), 16383.0, out->data);
}

// ---- rows ----

int BildFFT01::Rows(CI2Matrix* in, CI2Matrix* out, bool phase, bool whole) {
    if (!RowsOk(transform, in, out)) return -1;
    const int R = in->rows, C = in->columns;
    // Values of all rows are collected before anything is written, so in and out may be the same
    // image.
    Buffer v(size_t(R) * C), re(C), im(C), x;
    for (int r = 0; r < R; ++r) {
        const uint16_t* row = in->data + size_t(r) * C;
        RowForward(transform, row, C, Mean(row, C), re.data(), im.data(), x);
        for (int c = 0; c < C; ++c) v[size_t(r) * C + c] = phase ? Phase(re[c], im[c]) : Magnitude(re[c], im[c]);
    }
    // A common maximum keeps rows comparable with each other; the loop below gives each row the
    // full range instead.
    if (whole) return Scale(v.data(), v.size(), 0.0, Largest(v.data(), v.size()), 16383.0, out->data);
    int result = 0;
    for (int r = 0; r < R; ++r) {
        const double* row = v.data() + size_t(r) * C;
        // A row without a range is skipped and stays unwritten in out. Later rows are still done,
        // and the last code is reported.
        if (int code = Scale(row, C, 0.0, Largest(row, C), 16383.0, out->data + size_t(r) * C)) result = code;
    }
    return result;
}

int BildFFT01::FourierBetragZeilen(CI2Matrix* in, CI2Matrix* out) { return Rows(in, out, false, false); }
int BildFFT01::FourierBetragZeilenGesamt(CI2Matrix* in, CI2Matrix* out) { return Rows(in, out, false, true); }
int BildFFT01::FourierPhaseZeilen(CI2Matrix* in, CI2Matrix* out) { return Rows(in, out, true, false); }
int BildFFT01::FourierPhaseZeilenGesamt(CI2Matrix* in, CI2Matrix* out) { return Rows(in, out, true, true); }

int BildFFT01::FourierRueckZeilen(CI2Matrix* in, CI2Matrix* out) {
    if (!RowsOk(transform, in, out)) return -1;
    const int R = in->rows, C = in->columns;
    int result = 0;
    // Reused for each row: RowForward overwrites both parts, so nothing of the previous row
    // remains.
    Spectrum s(1, C);
    Buffer x;
    for (int r = 0; r < R; ++r) {
        RowForward(transform, in->data + size_t(r) * C, C, 0.0, s.re.data(), s.im.data(), x);
        InverseRows(transform, s);
        Divide(s, C);
        const Buffer v = Magnitudes(s.re, s.im);
        const double max = Largest(v.data(), v.size());
        // Scaling to trunc(max) keeps the grey level: with a maximum of 200.6 the brightest pixel
        // is stored as 200.
        if (int code = Scale(v.data(), v.size(), 0.0, max, std::trunc(max), out->data + size_t(r) * C)) result = code;
    }
    return result;
}

// ---- whole images ----

int BildFFT01::Image(CI2Matrix* in, CI2Matrix* out, bool phase, bool centred) {
    if (!SquareOk(transform, in, out)) return -1;
    Spectrum s = Forward2D(transform, in, ImageMean(in));
    // Both parts get the same exchange, so each real value keeps its imaginary partner.
    if (centred) {
        CentreImage(s.re.data(), s.rows, s.columns);
        CentreImage(s.im.data(), s.rows, s.columns);
    }
    const Buffer v = phase ? Phases(s.re, s.im) : Magnitudes(s.re, s.im);
    return Scale(v.data(), v.size(), 0.0, Largest(v.data(), v.size()), 16383.0, out->data);
}

int BildFFT01::FourierBetrag(CI2Matrix* in, CI2Matrix* out) { return Image(in, out, false, false); }
int BildFFT01::FourierBetragZentriert(CI2Matrix* in, CI2Matrix* out) { return Image(in, out, false, true); }
int BildFFT01::FourierPhase(CI2Matrix* in, CI2Matrix* out) { return Image(in, out, true, false); }
int BildFFT01::FourierPhaseZentriert(CI2Matrix* in, CI2Matrix* out) { return Image(in, out, true, true); }

int BildFFT01::FourierLeistungZentriert(CI2Matrix* in, CI2Matrix* out) {
    const int result = FourierBetragZentriert(in, out);
    // On a refusal or a flat result out holds no new magnitudes, so the product must not run.
    if (result != 0) return result;
    return BildProduktShift(14, out, out);
}

int BildFFT01::FourierRueck(CI2Matrix* in, CI2Matrix* out) {
    if (!SquareOk(transform, in, out)) return -1;
    Spectrum s = Forward2D(transform, in, 0.0);
    // Forward and inverse follow each other directly, so the input returns apart from rounding.
    Inverse2D(transform, s);
    const Buffer v = Magnitudes(s.re, s.im);
    const double max = Largest(v.data(), v.size());
    return Scale(v.data(), v.size(), 0.0, max, std::trunc(max), out->data);
}

int BildFFT01::FourierFaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out) {
    // Placeholders without values; KernelSpectra replaces them once the sizes are accepted, and
    // they are not used if it fails.
    Spectrum y(0, 0), k(0, 0);
    if (!KernelSpectra(transform, in, kernel, out, y, k)) return -1;
    const int R = y.rows, C = y.columns;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            // (-1)^(r + c) puts the kernel's origin at the kernel image's centre.
            const double s = ((r + c) & 1) ? -1.0 : 1.0;
            const size_t i = size_t(r) * C + c;
            // The four values are copied first because the imaginary part still needs the old real
            // part after y.re[i] has been overwritten.
            const double yr = y.re[i], yi = y.im[i], kr = k.re[i], ki = k.im[i];
            y.re[i] = s * (yr * kr - yi * ki);
            y.im[i] = s * (yi * kr + yr * ki);
        }
    Inverse2D(transform, y);
    const Buffer v = Magnitudes(y.re, y.im);
    const double max = Largest(v.data(), v.size());
    return Scale(v.data(), v.size(), 0.0, max, std::trunc(max), out->data);
}

int BildFFT01::FourierEntfaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out) {
    Spectrum y(0, 0), k(0, 0);
    if (!KernelSpectra(transform, in, kernel, out, y, k)) return -1;
    const int R = y.rows, C = y.columns;
    if (smoothing) {
        // Only magnitudes are smoothed; the phases are kept aside, since they carry the positions
        // of edges and details.
        Buffer m = Magnitudes(y.re, y.im);
        const Buffer p = Phases(y.re, y.im);
        // Each value but the last becomes the mean of itself and its right
        // (then lower) neighbour, both as they were before the pass.
        for (int r = 0; r < R; ++r)
            for (int c = 0; c + 1 < C; ++c) m[size_t(r) * C + c] = 0.5 * (m[size_t(r) * C + c] + m[size_t(r) * C + c + 1]);
        // The direction of the loops makes a copy unnecessary: the neighbour ahead has not been
        // changed yet. In one pass 4, 8, 2 becomes 6, 5, 2. This pass works on the result of the
        // row pass.
        for (int c = 0; c < C; ++c)
            for (int r = 0; r + 1 < R; ++r) m[size_t(r) * C + c] = 0.5 * (m[size_t(r) * C + c] + m[size_t(r + 1) * C + c]);
        for (size_t i = 0; i < m.size(); ++i) {
            // Back from magnitude and phase to real and imaginary parts, as the filter below needs
            // them.
            y.re[i] = m[i] * std::cos(p[i]);
            y.im[i] = m[i] * std::sin(p[i]);
        }
    }
    double c0 = regularisation;
    if (!(c0 > 0.0)) {
        // Magnitude at frequency 0, taken after any smoothing, so the automatic constant grows
        // with the brightness and size of the image.
        c0 = Magnitude(y.re[0], y.im[0]);
        // For an image without brightness this keeps c0 positive, on which the division in the
        // filter depends.
        if (c0 == 0.0) c0 = 1.0;
    }
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const double s = ((r + c) & 1) ? -1.0 : 1.0;
            const size_t i = size_t(r) * C + c;
            const double yr = y.re[i], yi = y.im[i], kr = k.re[i], ki = k.im[i];
            // Product with the conjugated kernel, which cancels the kernel's phase; the sign s
            // undoes the centred kernel position as in FourierFaltung.
            const double xr = s * (yr * kr + yi * ki), xi = s * (yi * kr - yr * ki);
            const double x2 = xr * xr + xi * xi, k2 = kr * kr + ki * ki;
            // c / |X|^2 is the noise-to-signal term of the Wiener filter.
            const double w = i == 0 ? 1.0 : x2 / (c0 + k2 * x2);
            y.re[i] = w * xr;
            y.im[i] = w * xi;
        }
    Inverse2D(transform, y);
    if (outputMode == 0) {
        const Buffer v = Magnitudes(y.re, y.im);
        const double max = Largest(v.data(), v.size());
        return Scale(v.data(), v.size(), 0.0, max, std::trunc(max), out->data);
    }
    const Buffer v = outputMode == 1 ? Phases(y.re, y.im) : y.re;
    // The real part can be negative, so the lower end is measured here instead of being taken as
    // 0.
    const double lo = Smallest(v.data(), v.size()), hi = Largest(v.data(), v.size());
    // The smallest value maps to 0 and the largest to trunc(hi).
    return Scale(v.data(), v.size(), lo, hi, std::trunc(hi), out->data);
}
