#include "core/GlaettungsFilter.h"

#include "pixcore/Ablauf.h"
#include "core/FilterPuffer.h"
#include "core/RandRegeln.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The stage arrays of the binomial cascade live on the stack; this bounds
// the length.
constexpr int kMaxGaussLength = 1000;

bool SameSize(const CI2Matrix* a, const CI2Matrix* b) {
    return a->columns == b->columns && a->rows == b->rows;
}

void Report(AblaufUeberwachung* monitor, int pixels) {
    if (monitor) monitor->UpdatePixelCounter(pixels);
}

// One binomial cascade of order 2 x length along `count` samples spaced
// `step` apart. src and dst may be the same line: every output lands at or
// before the sample just read, so nothing unread is overwritten.
// Needs count >= 2 x length (checked by the callers).
void GaussSequence(const uint16_t* src, uint16_t* dst, int count, std::ptrdiff_t step, int length) {
    const int n = 2 * length;
    // stage[k] holds stage k of the previous sample until it is replaced.
    int32_t stage[2 * kMaxGaussLength + 1];
    std::memset(stage, 0, sizeof(int32_t) * static_cast<std::size_t>(n + 1));
    for (int j = 0; j < count; ++j) {
        const int top = j < n ? j : n;
        int32_t lower = stage[0];  // stage k-1 of the previous sample
        stage[0] = src[j * step];
        for (int k = 1; k <= top; ++k) {
            const int32_t old = stage[k];
            stage[k] = (stage[k - 1] + lower) >> 1;
            lower = old;
        }
        if (j < n) {
            if ((j & 1) == 0) dst[(j / 2) * step] = static_cast<uint16_t>(stage[j]);
        } else {
            dst[(j - length) * step] = static_cast<uint16_t>(stage[n]);
        }
    }
    // The last samples get ever shorter kernels that end at the last sample.
    for (int d = length - 1; d >= 0; --d)
        dst[(count - 1 - d) * step] = static_cast<uint16_t>(stage[2 * d]);
}

int CheckGauss(int length, const CI2Matrix* in, const CI2Matrix* out, int columnSequence,
               int rowSequence) {
    if (!SameSize(in, out)) return -1;
    if (length < 1 || length > kMaxGaussLength) return -2;
    // A line shorter than the kernel would place border outputs outside it.
    if (columnSequence >= 0 && columnSequence < 2 * length) return -2;
    if (rowSequence < 2 * length) return -2;
    return 0;
}

void GaussRowsBM(int length, const CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    const int c = in->columns;
    for (int r = 0; r < in->rows; ++r) {
        const uint16_t* s = in->data + static_cast<std::ptrdiff_t>(r) * c;
        uint16_t* d = out->data + static_cast<std::ptrdiff_t>(r) * c;
        GaussSequence(s, d, (c + 1) / 2, 2, length);
        GaussSequence(s + 1, d + 1, c / 2, 2, length);
        Report(monitor, c);
    }
}

void GaussColumnsBM(int length, const CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    const int c = in->columns;
    const int r = in->rows;
    const std::ptrdiff_t step = 2 * static_cast<std::ptrdiff_t>(c);
    for (int col = 0; col < c; ++col) {
        GaussSequence(in->data + col, out->data + col, (r + 1) / 2, step, length);
        GaussSequence(in->data + c + col, out->data + c + col, r / 2, step, length);
        Report(monitor, r);
    }
}

int GaussBM(int length, CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    int rc = CheckGauss(length, in, out, in->columns / 2, in->rows / 2);
    if (rc) return rc;
    GaussRowsBM(length, in, out, monitor);
    GaussColumnsBM(length, out, out, monitor);
    return 0;
}

int GaussBMColumn(int length, CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    int rc = CheckGauss(length, in, out, -1, in->rows / 2);
    if (rc) return rc;
    GaussColumnsBM(length, in, out, monitor);
    return 0;
}

// Box mean of 2r + 1 samples of one sequence with mirrored ends.
// Needs r <= count - 1.
void BoxSequenceMirrored(const uint16_t* src, uint16_t* dst, int count, std::ptrdiff_t step, int r) {
    if (count <= 0) return;
    auto at = [&](int i) -> int64_t { return src[pixcore::SpiegelOhneRand(i, count) * step]; };
    const int64_t divisor = 2 * static_cast<int64_t>(r) + 1;
    int64_t sum = at(0);
    for (int k = 1; k <= r; ++k) sum += 2 * at(k);
    dst[0] = static_cast<uint16_t>(sum / divisor);
    for (int j = 1; j < count; ++j) {
        sum += at(j + r) - at(j - r - 1);
        dst[j * step] = static_cast<uint16_t>(sum / divisor);
    }
}

int CheckBox(int radius, const CI2Matrix* in, const CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    if (radius < 1) return -2;
    if (radius > in->columns - 2) return -3;
    if (radius > in->rows - 2) return -4;
    return 0;
}

int CheckBoxBM(int radius, const CI2Matrix* in, const CI2Matrix* out) {
    int rc = CheckBox(radius, in, out);
    if (rc) return rc;
    // The mirrored window must stay within each colour sequence.
    if (radius > in->columns / 2 - 1) return -3;
    if (radius > in->rows / 2 - 1) return -4;
    return 0;
}

int CheckBoxBMColumn(int radius, const CI2Matrix* in, const CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    if (radius < 1) return -2;
    if (radius > in->rows / 4 - 4) return -4;
    return 0;
}

void BoxColumnsBM(int radius, const CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    const int c = in->columns;
    const int r = in->rows;
    const std::ptrdiff_t step = 2 * static_cast<std::ptrdiff_t>(c);
    for (int col = 0; col < c; ++col) {
        BoxSequenceMirrored(in->data + col, out->data + col, (r + 1) / 2, step, radius);
        BoxSequenceMirrored(in->data + c + col, out->data + c + col, r / 2, step, radius);
        Report(monitor, r);
    }
}

int BoxBM(int radius, CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    int rc = CheckBoxBM(radius, in, out);
    if (rc) return rc;
    const int c = in->columns;
    const std::size_t pixels = static_cast<std::size_t>(in->rows) * static_cast<std::size_t>(c);
    FilterPuffer<uint16_t> temp(pixels);
    CI2Matrix tmp;
    tmp.Init(in->rows, c, temp.get());
    for (int r = 0; r < in->rows; ++r) {
        const uint16_t* s = in->data + static_cast<std::ptrdiff_t>(r) * c;
        uint16_t* d = temp.get() + static_cast<std::ptrdiff_t>(r) * c;
        BoxSequenceMirrored(s, d, (c + 1) / 2, 2, radius);
        BoxSequenceMirrored(s + 1, d + 1, c / 2, 2, radius);
        Report(monitor, c);
    }
    BoxColumnsBM(radius, &tmp, out, monitor);
    return 0;
}

int BoxBMColumn(int radius, CI2Matrix* in, CI2Matrix* out, AblaufUeberwachung* monitor) {
    int rc = CheckBoxBMColumn(radius, in, out);
    if (rc) return rc;
    BoxColumnsBM(radius, in, out, monitor);
    return 0;
}

// Box mean without the window's extremes along one sequence, with the same
// mirror as BoxSequenceMirrored. `histogram` has 65536 zeroed bins and is
// left zeroed. Needs r <= count - 1.
void TrimmedSequence(const uint16_t* src, uint16_t* dst, int count, std::ptrdiff_t step, int r,
                     int32_t* histogram) {
    if (count <= 0) return;
    auto at = [&](int i) -> int { return src[pixcore::SpiegelOhneRand(i, count) * step]; };
    int64_t sum = 0;
    int minimum = 65536;
    int maximum = -1;
    auto add = [&](int v) {
        sum += v;
        ++histogram[v];
        if (v < minimum) minimum = v;
        if (v > maximum) maximum = v;
    };
    auto remove = [&](int v) {
        sum -= v;
        --histogram[v];
        // The window never empties here: a sample was added just before.
        while (histogram[minimum] == 0) ++minimum;
        while (histogram[maximum] == 0) --maximum;
    };
    auto emit = [&](int j) {
        int64_t s = sum - minimum - maximum;
        int64_t divisor = 2 * static_cast<int64_t>(r) - 1;
        if (j <= r || j >= count - r) {
            // Mirrored samples come twice; a duplicated extreme leaves the
            // window with its twin, so a flat window gives itself back.
            int64_t s2 = sum;
            int64_t d2 = 2 * static_cast<int64_t>(r) + 1;
            if (histogram[minimum] > 1) { s2 -= 2 * static_cast<int64_t>(minimum); d2 -= 2; }
            else { s2 -= minimum; d2 -= 1; }
            if (histogram[maximum] > 1) { s2 -= 2 * static_cast<int64_t>(maximum); d2 -= 2; }
            else { s2 -= maximum; d2 -= 1; }
            // With r = 1 the rule can remove every sample; the plain trimmed
            // mean (the median of three) stands in rather than a division by 0.
            if (d2 >= 1) {
                s = s2;
                divisor = d2;
            }
        }
        dst[j * step] = static_cast<uint16_t>(s / divisor);
    };
    add(at(0));
    for (int k = 1; k <= r; ++k) {
        add(at(k));
        add(at(k));
    }
    emit(0);
    for (int j = 1; j < count; ++j) {
        add(at(j + r));
        remove(at(j - r - 1));
        emit(j);
    }
    // Empty the histogram by taking out what the last window still holds.
    for (int i = count - 1 - r; i <= count - 1 + r; ++i) --histogram[at(i)];
}

// Horizontal running sums of 2r + 1 row neighbours into temp; the outer r
// pixels of each row are copied. `sumsOnly` keeps the raw sum (modulo 65536)
// instead of the mean.
void HorizontalBoxPass(int radius, const CI2Matrix* in, uint16_t* temp, bool sumsOnly) {
    const int c = in->columns;
    const int64_t divisor = sumsOnly ? 1 : 2 * static_cast<int64_t>(radius) + 1;
    for (int row = 0; row < in->rows; ++row) {
        const uint16_t* x = in->data + static_cast<std::ptrdiff_t>(row) * c;
        uint16_t* t = temp + static_cast<std::ptrdiff_t>(row) * c;
        for (int p = 0; p < c; ++p)
            if (p < radius || p > c - 1 - radius) t[p] = x[p];
        if (c < 2 * radius + 1) continue;
        int64_t sum = 0;
        for (int p = 0; p <= 2 * radius; ++p) sum += x[p];
        t[radius] = static_cast<uint16_t>(sum / divisor);
        for (int p = radius + 1; p <= c - 1 - radius; ++p) {
            sum += x[p + radius] - x[p - radius - 1];
            t[p] = static_cast<uint16_t>(sum / divisor);
        }
    }
}

// Vertical running sums of 2r + 1 temp values per column; `inner` receives
// each complete window sum, `border` each of the first and last r rows.
template <class Inner, class Border>
void VerticalPass(int radius, int rows, int columns, const uint16_t* temp, uint16_t* out,
                  Inner inner, Border border) {
    const std::ptrdiff_t c = columns;
    for (int col = 0; col < columns; ++col) {
        const uint16_t* t = temp + col;
        uint16_t* o = out + col;
        for (int q = 0; q < rows; ++q)
            if (q < radius || q > rows - 1 - radius) o[q * c] = border(t[q * c]);
        if (rows < 2 * radius + 1) continue;
        int64_t sum = 0;
        for (int q = 0; q <= 2 * radius; ++q) sum += t[q * c];
        o[radius * c] = inner(sum);
        for (int q = radius + 1; q <= rows - 1 - radius; ++q) {
            sum += static_cast<int64_t>(t[(q + radius) * c]) - t[(q - radius - 1) * c];
            o[q * c] = inner(sum);
        }
    }
}

// Counting erosion and dilation differ only in the comparison.
template <class Test>
int CountingMorphology(int radius, int value, CI2Matrix* in, CI2Matrix* out, Test test) {
    int rc = CheckBox(radius, in, out);
    if (rc) return rc;
    const std::size_t pixels = static_cast<std::size_t>(in->rows) * static_cast<std::size_t>(in->columns);
    FilterPuffer<uint16_t> temp(pixels);
    HorizontalBoxPass(radius, in, temp.get(), true);
    const uint16_t hit = static_cast<uint16_t>(value);
    VerticalPass(
        radius, in->rows, in->columns, temp.get(), out->data,
        [&](int64_t sum) { return test(sum) ? hit : uint16_t(0); },
        [](uint16_t) { return uint16_t(0); });
    return 0;
}

} // namespace

int SchnelleGaussMittelung(int length, CI2Matrix* in, CI2Matrix* out) {
    int rc = CheckGauss(length, in, out, in->columns, in->rows);
    if (rc) return rc;
    const int c = in->columns;
    for (int r = 0; r < in->rows; ++r)
        GaussSequence(in->data + static_cast<std::ptrdiff_t>(r) * c,
                      out->data + static_cast<std::ptrdiff_t>(r) * c, c, 1, length);
    for (int col = 0; col < c; ++col)
        GaussSequence(out->data + col, out->data + col, in->rows, c, length);
    return 0;
}

int SchnelleGaussMittelung(int length, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                           CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3) {
    SchnelleGaussMittelung(length, in1, out1);
    SchnelleGaussMittelung(length, in2, out2);
    SchnelleGaussMittelung(length, in3, out3);
    return 0;
}

int SchnelleGaussMittelungBM(int length, CI2Matrix* in, CI2Matrix* out) {
    return GaussBM(length, in, out, nullptr);
}

int SchnelleGaussMittelungBMSpalte(int length, CI2Matrix* in, CI2Matrix* out) {
    return GaussBMColumn(length, in, out, nullptr);
}

int SchnelleKastenMittelung(int radius, CI2Matrix* in, CI2Matrix* out) {
    int rc = CheckBox(radius, in, out);
    if (rc) return rc;
    const std::size_t pixels = static_cast<std::size_t>(in->rows) * static_cast<std::size_t>(in->columns);
    FilterPuffer<uint16_t> temp(pixels);
    HorizontalBoxPass(radius, in, temp.get(), false);
    const int64_t divisor = 2 * static_cast<int64_t>(radius) + 1;
    VerticalPass(
        radius, in->rows, in->columns, temp.get(), out->data,
        [divisor](int64_t sum) { return static_cast<uint16_t>(sum / divisor); },
        [](uint16_t t) { return t; });
    return 0;
}

int SchnelleKastenMittelung(int radius, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                            CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3) {
    SchnelleKastenMittelung(radius, in1, out1);
    SchnelleKastenMittelung(radius, in2, out2);
    SchnelleKastenMittelung(radius, in3, out3);
    return 0;
}

int SchnelleKastenMittelungBM(int radius, CI2Matrix* in, CI2Matrix* out) {
    return BoxBM(radius, in, out, nullptr);
}

int SchnelleKastenMittelungBMSpalte(int radius, CI2Matrix* in, CI2Matrix* out) {
    return BoxBMColumn(radius, in, out, nullptr);
}

int SchnelleErosion(int radius, int threshold, int value, CI2Matrix* in, CI2Matrix* out) {
    return CountingMorphology(radius, value, in, out, [threshold](int64_t s) { return s > threshold; });
}

int SchnelleErosion(int radius, int threshold, int value, CI2Matrix* in1, CI2Matrix* in2,
                    CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3) {
    SchnelleErosion(radius, threshold, value, in1, out1);
    SchnelleErosion(radius, threshold, value, in2, out2);
    SchnelleErosion(radius, threshold, value, in3, out3);
    return 0;
}

int SchnelleDilatation(int radius, int minimum, int value, CI2Matrix* in, CI2Matrix* out) {
    return CountingMorphology(radius, value, in, out, [minimum](int64_t s) { return s >= minimum; });
}

int SchnelleDilatation(int radius, int minimum, int value, CI2Matrix* in1, CI2Matrix* in2,
                       CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3) {
    SchnelleDilatation(radius, minimum, value, in1, out1);
    SchnelleDilatation(radius, minimum, value, in2, out2);
    SchnelleDilatation(radius, minimum, value, in3, out3);
    return 0;
}

SchnelleFilterBMmitAbbruch::SchnelleFilterBMmitAbbruch(AblaufUeberwachung* m)
    : monitor(m), gaussInterval(10000), boxInterval(20000) {}

SchnelleFilterBMmitAbbruch::~SchnelleFilterBMmitAbbruch() = default;

// The step size is set before the arguments are checked, as callers expect
// it even from a rejected run.
int SchnelleFilterBMmitAbbruch::SchnelleGaussMittelungBM(int length, CI2Matrix* in, CI2Matrix* out) {
    if (monitor) monitor->SetSendCountIntervall(gaussInterval);
    return GaussBM(length, in, out, monitor);
}

int SchnelleFilterBMmitAbbruch::SchnelleGaussMittelungBMSpalte(int length, CI2Matrix* in, CI2Matrix* out) {
    if (monitor) monitor->SetSendCountIntervall(gaussInterval);
    return GaussBMColumn(length, in, out, monitor);
}

int SchnelleFilterBMmitAbbruch::GetMaxSendCount_SGM(int, int a, int b) {
    return static_cast<int>(static_cast<int64_t>(a) * b / gaussInterval);
}

int SchnelleFilterBMmitAbbruch::GetMaxSendCount_SKM(int, int a, int b) {
    return static_cast<int>(static_cast<int64_t>(a) * b / boxInterval);
}

int SchnelleFilterBMmitAbbruch::SchnelleKastenMittelungBM(int radius, CI2Matrix* in, CI2Matrix* out) {
    if (monitor) monitor->SetSendCountIntervall(boxInterval);
    return BoxBM(radius, in, out, monitor);
}

int SchnelleFilterBMmitAbbruch::SchnelleKastenMittelungBMSpalte(int radius, CI2Matrix* in, CI2Matrix* out) {
    if (monitor) monitor->SetSendCountIntervall(boxInterval);
    return BoxBMColumn(radius, in, out, monitor);
}

int SchnelleFilterBMmitAbbruch::SchnelleKastenMittelungOhneMinMaxBMSpalte(int radius, CI2Matrix* in,
                                                                         CI2Matrix* out) {
    if (monitor) monitor->SetSendCountIntervall(boxInterval);
    int rc = CheckBoxBMColumn(radius, in, out);
    if (rc) return rc;
    // 65536 bins are too many for the stack of a worker thread.
    FilterPuffer<int32_t> histogram(65536);
    const int c = in->columns;
    const int r = in->rows;
    const std::ptrdiff_t step = 2 * static_cast<std::ptrdiff_t>(c);
    for (int col = 0; col < c; ++col) {
        TrimmedSequence(in->data + col, out->data + col, (r + 1) / 2, step, radius, histogram.get());
        TrimmedSequence(in->data + c + col, out->data + c + col, r / 2, step, radius, histogram.get());
        Report(monitor, r);
    }
    return 0;
}
