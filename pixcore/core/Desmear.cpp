/*
 * Takes a share of the column's signal out of each sample, in place. Each function first derives
 * its factors and refuses zero divisors, then allocates its per-column memory, and only then
 * changes samples. The recursive and differential forms go from the top row down, since each row
 * needs what the rows above left in that memory. They remember results as they were before
 * rounding and limiting, so that the error of the stored samples does not build up down a column.
 * The column-sum forms need two passes, one to add up the untouched columns and one to subtract.
 */
#include "core/Desmear.h"

#include "core/FilterPuffer.h"
#include "core/Numerik.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kRefused = -2;

// Upper limit of a stored sample: max, but never past what 16 bits hold.
inline int Ceiling(int max) { return pixcore::Clamp(max, 0, 65535); }

// A stored sample: truncated (or rounded) and held in 0 .. max.
inline uint16_t Sample(double v, int max) {
    return pixcore::TruncClamp<uint16_t>(v, 0, static_cast<uint16_t>(Ceiling(max)));
}
inline uint16_t RoundedSample(double v, int max) { return Sample(v + 0.5, max); }

// Sums and estimates truncated into 64 bits, held far outside the range any
// sample arithmetic can reach.
constexpr int64_t kSummenGrenze = INT64_C(4000000000000000000);
inline int64_t Trunc64(double v) { return pixcore::TruncClamp<int64_t>(v, -kSummenGrenze, kSummenGrenze); }

inline uint16_t* Row(CI2Matrix* image, int r) {
    return image->data + static_cast<std::ptrdiff_t>(r) * image->columns;
}

// Column sums in one pass over the image.
void ColumnSums(CI2Matrix* image, int64_t* sums) {
    for (int r = 0; r < image->rows; ++r) {
        const uint16_t* x = Row(image, r);
        for (int c = 0; c < image->columns; ++c) sums[c] += x[c];
    }
}

inline std::size_t Columns(const CI2Matrix* image) {
    return static_cast<std::size_t>(image->columns > 0 ? image->columns : 0);
}

// The differential forms start each column's memories with its row-0 sample.
template <class In>
void SeedFromRow0(CI2Matrix* image, In* previousIn, float* previousOut) {
    if (image->rows <= 0) return;
    const uint16_t* x = Row(image, 0);
    for (int c = 0; c < image->columns; ++c) {
        previousIn[c] = static_cast<In>(x[c]);
        previousOut[c] = static_cast<float>(x[c]);
    }
}

} // namespace

int DesmearPurRekursiv(CI2Matrix* image, double a, double b, int max) {
    if (a == 0.0) return kRefused;
    // With k = 0.1 a column read as 100, 110, 120 becomes 100, 100, 100: row 1 loses 0.1 x 100 and
    // row 2 loses 0.1 x 200.
    const double k = b / a;
    FilterPuffer<double> sum(Columns(image));
    if (image->rows > 0)
        for (int c = 0; c < image->columns; ++c) sum[c] = Row(image, 0)[c];
    for (int r = 1; r < image->rows; ++r) {
        uint16_t* x = Row(image, r);
        for (int c = 0; c < image->columns; ++c) {
            const double v = x[c] - k * sum[c];
            x[c] = RoundedSample(v, max);
            sum[c] += v;
        }
    }
    return 0;
}

int DesmearPurDifferenz(CI2Matrix* image, double a, double b, int max) {
    if (a == 0.0) return kRefused;
    // The sum in the recursive form grows by the previous output per row, so subtracting two
    // neighbouring rows of it leaves x - previous x + (1 - k) x previous o. The column 100, 110,
    // 120 gives 10 + 0.9 x 100 = 100 again.
    const float f = static_cast<float>(1.0 - b / a);
    FilterPuffer<uint16_t> previousIn(Columns(image));
    FilterPuffer<float> previousOut(Columns(image));
    SeedFromRow0(image, previousIn.get(), previousOut.get());
    for (int r = 1; r < image->rows; ++r) {
        uint16_t* x = Row(image, r);
        for (int c = 0; c < image->columns; ++c) {
            const float o = static_cast<float>(static_cast<int>(x[c]) - previousIn[c]) + f * previousOut[c];
            previousIn[c] = x[c];
            previousOut[c] = o;
            x[c] = RoundedSample(o, max);
        }
    }
    return 0;
}

int DesmearPurDifferenzMitSaettigung(CI2Matrix* image, double a, double b, int max) {
    if (a == 0.0) return kRefused;
    const double k = b / a;
    const float f = static_cast<float>(1.0 - k);
    FilterPuffer<float> previousIn(Columns(image));
    FilterPuffer<float> previousOut(Columns(image));
    SeedFromRow0(image, previousIn.get(), previousOut.get());
    for (int r = 1; r < image->rows; ++r) {
        uint16_t* x = Row(image, r);
        for (int c = 0; c < image->columns; ++c) {
            const int sample = x[c];
            const float o = (static_cast<float>(sample) - previousIn[c]) + f * previousOut[c];
            if (sample >= max && r >= 2) {
                const int y2 = Row(image, r - 2)[c];
                // Above row 4 there is no second sample for the trend: hold y2.
                const int y4 = r >= 4 ? Row(image, r - 4)[c] : y2;
                if (o - static_cast<float>(y2) < 8000.0f) {
                    // A rise of 8000 or more is not continued: 12000 after 11000 gives 13000, but
                    // 12000 after 2000 stays at 12000.
                    const int v = (y2 - y4 < 8000) ? y2 + (y2 - y4) : y2;
                    x[c] = RoundedSample(v, max);
                    // Continue the recursion as if the input had produced v.
                    const double oldOut = previousOut[c];
                    // Solves v = (input - previousIn) + (1 - k) x previousOut for the input. With
                    // k = 0.1, previousIn 1000, previousOut 900 and v = 950 that is 1140, and 140
                    // + 810 gives 950 back.
                    previousIn[c] = static_cast<float>(previousIn[c] + v + (k - 1.0) * oldOut);
                    previousOut[c] = static_cast<float>(v);
                    continue;
                }
            }
            previousIn[c] = static_cast<float>(sample);
            previousOut[c] = o;
            x[c] = RoundedSample(o, max);
        }
    }
    return 0;
}

int DesmearPurSpaltenMittel(CI2Matrix* image, double a, double b, int max) {
    const double d1 = a - b;
    if (d1 == 0.0) return kRefused;
    const double d2 = d1 + image->rows * b;
    if (d2 == 0.0) return kRefused;
    const double l = a / d1;
    // If a reading holds (1 - b / a) of its own signal plus b / a of the whole column's, these
    // factors recover the signal: a = 2, b = 1 and readings 40, 40, 60 give l = 2, m = 0.5, s = 70
    // and the results 10, 10, 50.
    const double m = b * l / d2;
    FilterPuffer<int64_t> sums(Columns(image));
    ColumnSums(image, sums.get());
    for (int c = 0; c < image->columns; ++c) {
        const double s = static_cast<double>(Trunc64(static_cast<double>(sums[c]) * m));
        for (int r = 0; r < image->rows; ++r) {
            uint16_t& x = Row(image, r)[c];
            x = Sample(l * x - s, max);
        }
    }
    return 0;
}

int DesmearRekursiv(CI2Matrix* image, double a, double b, double c, int n, int max) {
    const double t = a + (n - 1) * c / 2;
    if (t == 0.0) return kRefused;
    const double v = a / t;
    // With n = 1 or c = 0 this leaves v = 1 and u = b / a, the same recursion as
    // DesmearPurRekursiv.
    const double u = ((n - 1) * c + b) / t;
    FilterPuffer<double> sum(Columns(image));
    if (image->rows > 0) {
        uint16_t* x = Row(image, 0);
        for (int col = 0; col < image->columns; ++col) {
            sum[col] = v * x[col];
            // Not limited: the value wraps to 16 bits as stored.
            x[col] = static_cast<uint16_t>(Trunc64(v * x[col] + 0.5));
        }
    }
    for (int r = 1; r < image->rows; ++r) {
        uint16_t* x = Row(image, r);
        for (int col = 0; col < image->columns; ++col) {
            const double w = v * x[col] - u * sum[col];
            x[col] = RoundedSample(w, max);
            sum[col] += w;
        }
    }
    return 0;
}

int DesmearSpaltenMittel(CI2Matrix* image, double a, double b, double c, int n, int max) {
    const double d1 = (n - 1) * c + b;
    if (d1 == 0.0) return kRefused;
    const double d2 = a / d1 + image->rows;
    if (d2 == 0.0) return kRefused;
    const double m = 1 / d2;
    FilterPuffer<int64_t> sums(Columns(image));
    ColumnSums(image, sums.get());
    const int hi = Ceiling(max);
    for (int col = 0; col < image->columns; ++col) {
        const int64_t s = Trunc64(static_cast<double>(sums[col]) * m);
        for (int r = 0; r < image->rows; ++r) {
            uint16_t& x = Row(image, r)[col];
            // One amount for the entire column and no scaling, so differences between rows survive
            // unless a limit cuts them. The subtraction is signed and 64 bits wide, so x below s
            // gives 0 instead of wrapping.
            x = static_cast<uint16_t>(pixcore::Clamp<int64_t>(x - s, 0, hi));
        }
    }
    return 0;
}
