/*
 * Transforms image rows or square images by wavelets and writes the result as a 16-bit image. An
 * operation checks sizes, loads pixels into double buffers, runs the current transform object, and
 * scales the outcome into out. Forward operations subtract a mean first and pass the coefficients
 * through the current rule, because the output cannot show signs. Reconstructions run the forward
 * transform and then its inverse on the same data, without mean or rule. SetParameter selects the
 * transform and the rule for the calls that follow.
 */
#include "core/BildDWT01.h"

#include "core/DWT.h"
#include "core/Numerik.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Passed to both transform classes; 2 to the power 14 is 16384, the forward length limit given in
// the header.
constexpr int kLevels = 14;

using Buffer = std::vector<double>;

void Absolute(int n, double* v) {
    for (int i = 0; i < n; ++i) v[i] = std::fabs(v[i]);
}

void NegativeToZero(int n, double* v) {
    for (int i = 0; i < n; ++i)
        if (v[i] < 0) v[i] = 0;
}

// Shows the negative side alone: -3 and 5 become 3 and 0.
void OnlyNegative(int n, double* v) {
    for (int i = 0; i < n; ++i) v[i] = v[i] < 0 ? -v[i] : 0.0;
}

// Both dimensions are held to maxLength, also for operations that transform rows only. Sizes of at
// least 1 matter to Scale and Mean, which need a nonempty array.
bool Fits(const CI2Matrix* in, const CI2Matrix* out, int maxLength, bool square) {
    return in->rows == out->rows && in->columns == out->columns && in->rows >= 1 && in->columns >= 1 &&
           in->columns <= maxLength && in->rows <= maxLength && in->data && out->data &&
           (!square || in->rows == in->columns);
}

// out = trunc(x x scale / max + 0.5), max the largest value; a maximum of 0
// has no scale: refused and nothing written.
int Scale(const double* x, size_t n, bool toItself, uint16_t* out) {
    const double max = *std::max_element(x, x + n);
    // The first test catches 0, the second infinity and NaN, so the division below has a usable
    // divisor.
    if (!(max != 0.0) || !std::isfinite(max)) return -2;
    // A maximum of 200.7 gives a scale of 200, so that a reconstruction keeps its own grey level
    // instead of being stretched to 16383.
    const double scale = toItself ? std::trunc(max) : 16383.0;
    // With a maximum of 300 and scale 16383, the value 150 gives 8191.5 + 0.5 and is stored as
    // 8192.
    for (size_t k = 0; k < n; ++k)
        out[k] = static_cast<uint16_t>(static_cast<uint64_t>(pixcore::TruncClamp<int64_t>(x[k] * scale / max + 0.5)));
    return 0;
}

double Mean(const uint16_t* v, size_t n) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += v[i];
    return sum / double(n);
}

void Load(const uint16_t* v, size_t n, double m, double* x) {
    for (size_t i = 0; i < n; ++i) x[i] = double(v[i]) - m;
}

// Every row of a rows x columns array through `step`, then (when columns
// too) every column of it, through a transposed copy so that each transform
// runs on contiguous values; the column pass takes the column count as its
// length, which is why the two-dimensional operations need square images.
template <class Step>
void RowsAndColumns(Buffer& a, int rows, int columns, bool alsoColumns, Step step) {
    // The step reads from the array and writes here, and the result is then copied back; one line
    // serves both passes, so it has the longer of the two lengths.
    Buffer line(size_t(std::max(rows, columns)));
    for (int r = 0; r < rows; ++r) {
        double* row = a.data() + size_t(r) * columns;
        step(columns, row, line.data());
        std::copy(line.begin(), line.begin() + columns, row);
    }
    if (!alsoColumns) return;
    Buffer t(a.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) t[size_t(c) * rows + r] = a[size_t(r) * columns + c];
    for (int c = 0; c < columns; ++c) {
        double* col = t.data() + size_t(c) * rows;
        step(columns, col, line.data());
        std::copy(line.begin(), line.begin() + rows, col);
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) a[size_t(r) * columns + c] = t[size_t(c) * rows + r];
}

} // namespace

BildDWT01::BildDWT01() : transformKind(0), coefficientRule(0), transform(new DWT01(kLevels)), rule(Absolute) {}

BildDWT01::~BildDWT01() { delete transform; }

int BildDWT01::SetParameter(const int* ints) {
    const int kind = ints[0] == 1 ? 1 : 0;
    if (kind != transformKind) {
        // The new object is built before the old one is deleted, so a bad_alloc here leaves the
        // transform, its kind and the rule as they were.
        std::unique_ptr<DWT00> next(kind == 1 ? static_cast<DWT00*>(new DWT02(kLevels))
                                              : static_cast<DWT00*>(new DWT01(kLevels)));
        delete transform;
        transform = next.release();
        transformKind = kind;
    }
    // The stored number and the function pointer are set as a pair; the operations use only the
    // pointer.
    switch (ints[1]) {
    case 1: coefficientRule = 1; rule = NegativeToZero; break;
    case 2: coefficientRule = 2; rule = OnlyNegative; break;
    default: coefficientRule = 0; rule = Absolute; break;
    }
    return 0;
}

int BildDWT01::WaveletZeilen(CI2Matrix* in, CI2Matrix* out) {
    if (!Fits(in, out, transform->MaxLength(), false)) return -1;
    const int C = in->columns;
    Buffer x(C), y(C);
    int result = 0;
    for (int r = 0; r < in->rows; ++r) {
        const uint16_t* row = in->data + size_t(r) * C;
        // Each row loses its own mean, so a constant row turns into zeros before the transform.
        Load(row, C, Mean(row, C), x.data());
        transform->Transformation(C, x.data(), y.data());
        rule(C, y.data());
        // A row that cannot be scaled does not stop the others. Its part of out stays unwritten,
        // and the last such code is returned.
        if (int code = Scale(y.data(), C, false, out->data + size_t(r) * C)) result = code;
    }
    return result;
}

int BildDWT01::WaveletZeilenGesamt(CI2Matrix* in, CI2Matrix* out) {
    if (!Fits(in, out, transform->MaxLength(), false)) return -1;
    const int C = in->columns;
    Buffer x(C), all(size_t(in->rows) * C);
    for (int r = 0; r < in->rows; ++r) {
        const uint16_t* row = in->data + size_t(r) * C;
        Load(row, C, Mean(row, C), x.data());
        transform->Transformation(C, x.data(), all.data() + size_t(r) * C);
    }
    rule(static_cast<int>(all.size()), all.data());
    // One maximum serves all rows, so their coefficients stay comparable; WaveletZeilen stretches
    // each row separately.
    return Scale(all.data(), all.size(), false, out->data);
}

int BildDWT01::WaveletRueckZeilen(CI2Matrix* in, CI2Matrix* out) {
    if (!Fits(in, out, transform->MaxInverseLength(), false)) return -1;
    const int C = in->columns;
    Buffer x(C), y(C);
    int result = 0;
    for (int r = 0; r < in->rows; ++r) {
        // No mean is taken off, since the reconstruction has to return at the level of the input.
        Load(in->data + size_t(r) * C, C, 0.0, x.data());
        transform->Transformation(C, x.data(), y.data());
        transform->RueckTransformation(C, y.data(), x.data());
        if (int code = Scale(x.data(), C, true, out->data + size_t(r) * C)) result = code;
    }
    return result;
}

int BildDWT01::WaveletTransformation(CI2Matrix* in, CI2Matrix* out) {
    if (!Fits(in, out, transform->MaxLength(), true)) return -1;
    const size_t n = size_t(in->rows) * in->columns;
    Buffer a(n);
    // One mean for the whole image, unlike the row operations, so differences between rows survive
    // into the column pass.
    Load(in->data, n, Mean(in->data, n), a.data());
    DWT00* t = transform;
    RowsAndColumns(a, in->rows, in->columns, true,
                   [t](int len, const double* src, double* dst) { t->Transformation(len, src, dst); });
    rule(static_cast<int>(n), a.data());
    return Scale(a.data(), n, false, out->data);
}

int BildDWT01::WaveletRueck(CI2Matrix* in, CI2Matrix* out) {
    // The inverse limit applies, not the larger forward one, because both directions run on this
    // length.
    if (!Fits(in, out, transform->MaxInverseLength(), true)) return -1;
    const size_t n = size_t(in->rows) * in->columns;
    Buffer a(n);
    Load(in->data, n, 0.0, a.data());
    DWT00* t = transform;
    RowsAndColumns(a, in->rows, in->columns, true,
                   [t](int len, const double* src, double* dst) { t->Transformation(len, src, dst); });
    // The forward passes must be complete before this starts: it reads the coefficients that they
    // left in a.
    RowsAndColumns(a, in->rows, in->columns, true,
                   [t](int len, const double* src, double* dst) { t->RueckTransformation(len, src, dst); });
    return Scale(a.data(), n, true, out->data);
}
