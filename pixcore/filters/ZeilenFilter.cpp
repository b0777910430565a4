/*
 * Averages a 16-bit image along its rows or its columns with a running window sum that is mirrored
 * at both ends. The public methods check the matrices, then call the virtual ZeilenFilter or
 * SpaltenFilter once per line and move the line starts on; those set the cursors and run Fenster
 * over the line. The derived classes reuse this frame and change what is summed or stored:
 * ZeilenFilter001 keeps the raw sum, ZeilenFilter005 weights the samples and divides by a supplied
 * plane.
 */
#include "filters/ZeilenFilter.h"

#include "core/RandRegeln.h"

#include <cstddef>

namespace {

bool GleichGross(const CI2Matrix* a, const CI2Matrix* b) {
    return a && b && a->rows == b->rows && a->columns == b->columns;
}

// The mirrored running window sum along one line of n values x(k); emit(i,
// S) receives the sum of the window around position i. The caller checked
// 2L + 1 <= n - 2, so every index stays inside the line. The sums are kept
// in 64 bits: the window may hold more samples than a 32-bit sum of 16-bit
// products can carry.
template <class X, class Emit>
void Fenster(int n, int L, X x, Emit emit) {
    // The window around position 0 holds x(1) to x(L) twice, once mirrored, and x(0) once. For L =
    // 1 and a line starting 1, 2 the sum is 2 + 1 + 2 = 5.
    int64_t s = x(0);
    for (int k = 1; k <= L; ++k) s += 2 * x(k);
    emit(0, s);
    for (int i = 1; i <= L; ++i) {
        // The leaving position is still before the line, so its mirror image is subtracted. It
        // must be the same value the start sum counted twice: for L = 2 and i = 1, position -2 is
        // x(2).
        s += x(i + L) - x(pixcore::SpiegelOhneRand(i - L - 1, n));
        emit(i, s);
    }
    for (int i = L + 1; i <= n - L - 1; ++i) {
        s += x(i + L) - x(i - L - 1);
        emit(i, s);
    }
    // From here the entering position lies past the end and is mirrored back, while the leaving
    // one is inside the line.
    for (int i = n - L; i <= n - 1; ++i) {
        s += x(pixcore::SpiegelOhneRand(i + L, n)) - x(i - L - 1);
        emit(i, s);
    }
}

}  // namespace

// ---------------------------------------------------------------- ZeilenFilter000

ZeilenFilter000::ZeilenFilter000()
    : in(nullptr), out(nullptr), rows(0), columns(0), readCursor(nullptr), writeCursor(nullptr),
      inRowStart(nullptr), outRowStart(nullptr), inColumnStart(nullptr), outColumnStart(nullptr), halfLength(0),
      windowLength(0) {}

ZeilenFilter000::~ZeilenFilter000() = default;

// Throws 8 for missing or unequal matrices and 7 for an unsuitable window. Both dimensions are
// tested whichever direction is filtered: halfLength 1 gives a window of 3 and needs at least 5
// rows and 5 columns.
int ZeilenFilter000::ParameterInitUndCheck() {
    if (!in || !GleichGross(in, out)) throw 8;
    rows = in->rows;
    columns = in->columns;
    const int64_t n = 2 * int64_t{halfLength} + 1;
    if (halfLength < 1 || n > int64_t{columns} - 2 || n > int64_t{rows} - 2) throw 7;
    windowLength = static_cast<int>(n);
    inRowStart = inColumnStart = in->data;
    outRowStart = outColumnStart = out->data;
    return 1;
}

int ZeilenFilter000::ParameterExit() { return 1; }

int ZeilenFilter000::ZeilenMittelung(int L, CI2Matrix* input, CI2Matrix* output) {
    halfLength = L;
    in = input;
    out = output;
    ParameterInitUndCheck();
    for (int r = 0; r < rows; ++r) {
        // A virtual call, so a derived class supplies its own line filter. It works on cursors and
        // leaves the line starts to this loop.
        ZeilenFilter();
        inRowStart += columns;
        outRowStart += columns;
    }
    ParameterExit();
    return 1;
}

int ZeilenFilter000::SpaltenMittelung(int L, CI2Matrix* input, CI2Matrix* output) {
    halfLength = L;
    in = input;
    out = output;
    ParameterInitUndCheck();
    for (int c = 0; c < columns; ++c) {
        SpaltenFilter();
        ++inColumnStart;
        ++outColumnStart;
    }
    ParameterExit();
    return 1;
}

// Runs Fenster over one line, where step is the distance between neighbouring values: 1 along a
// row, the column count along a column. Input and output must not share memory, because a value is
// read again when it leaves the window, after the output at its position has been written.
template <class Wert>
void ZeilenFilter000::Linie(std::ptrdiff_t step, int n, Wert wert) {
    const uint16_t* x = readCursor;
    uint16_t* y = writeCursor;
    Fenster(
        n, halfLength, [x, step](int k) { return int64_t{x[k * step]}; },
        [y, step, wert](int i, int64_t s) { y[i * step] = wert(s); });
}

namespace {

// The window sums are non-negative: the mean truncates.
struct Mittel {
    int64_t n;
    // A mean of 16-bit values fits 16 bits again, so the cast loses nothing but the fraction: 5 /
    // 3 gives 1.
    uint16_t operator()(int64_t sum) const { return static_cast<uint16_t>(sum / n); }
};

// The sum is kept as its low 16 bits, without division or clamping.
struct Summe16 {
    uint16_t operator()(int64_t sum) const { return static_cast<uint16_t>(sum & 0xffff); }
};

}  // namespace

int ZeilenFilter000::ZeilenFilter() {
    readCursor = inRowStart;
    writeCursor = outRowStart;
    Linie(1, columns, Mittel{windowLength});
    return 1;
}

int ZeilenFilter000::SpaltenFilter() {
    readCursor = inColumnStart;
    writeCursor = outColumnStart;
    Linie(columns, rows, Mittel{windowLength});
    return 1;
}

// ---------------------------------------------------------------- ZeilenFilter001

ZeilenFilter001::ZeilenFilter001() = default;
ZeilenFilter001::~ZeilenFilter001() = default;

int ZeilenFilter001::ZeilenFilter() {
    readCursor = inRowStart;
    writeCursor = outRowStart;
    Linie(1, columns, Summe16{});
    return 1;
}

int ZeilenFilter001::SpaltenFilter() {
    readCursor = inColumnStart;
    writeCursor = outColumnStart;
    Linie(columns, rows, Summe16{});
    return 1;
}

// ---------------------------------------------------------------- ZeilenFilter005

ZeilenFilter005::ZeilenFilter005()
    : sums(nullptr), weights(nullptr), sumCursor(nullptr), sumRowStart(nullptr), sumColumnStart(nullptr),
      weightCursor(nullptr), weightRowStart(nullptr), weightColumnStart(nullptr) {}

ZeilenFilter005::~ZeilenFilter005() = default;

// N and W are read at every input position: planes of another size would
// be read past their ends.
void ZeilenFilter005::PruefeGewichte() const {
    // Relies on ParameterInitUndCheck having run first, which has established that the input is
    // not null.
    if (!GleichGross(in, sums) || !GleichGross(in, weights)) throw 8;
}

// Sums x times weight over the window and divides by the value of the sums plane at the centre. If
// that plane holds the window sums of the weights, taken with the same length and direction, the
// result is the weighted mean: 10, 20, 30 with weights 1, 2, 1 and divisor 4 give 80 / 4 = 20.
void ZeilenFilter005::Gewichtet(std::ptrdiff_t step, int n) {
    const uint16_t* x = readCursor;
    const uint16_t* w = weightCursor;
    const uint16_t* nn = sumCursor;
    uint16_t* y = writeCursor;
    Fenster(
        n, halfLength, [x, w, step](int k) { return int64_t{x[k * step]} * w[k * step]; },
        [x, nn, y, step](int i, int64_t p) {
            const int64_t d = nn[i * step];
            // Where the divisor is 0 there is no weighted mean, and the input value is passed
            // through.
            y[i * step] = d > 0 ? static_cast<uint16_t>(p / d) : x[i * step];
        });
}

// Needs sumRowStart and weightRowStart, which GewichteteZeilenMittelung sets; the inherited
// ZeilenMittelung does not.
int ZeilenFilter005::ZeilenFilter() {
    readCursor = inRowStart;
    writeCursor = outRowStart;
    sumCursor = sumRowStart;
    weightCursor = weightRowStart;
    Gewichtet(1, columns);
    return 1;
}

int ZeilenFilter005::SpaltenFilter() {
    readCursor = inColumnStart;
    writeCursor = outColumnStart;
    sumCursor = sumColumnStart;
    weightCursor = weightColumnStart;
    Gewichtet(columns, rows);
    return 1;
}

int ZeilenFilter005::GewichteteZeilenMittelung(int L, CI2Matrix* input, CI2Matrix* output, CI2Matrix* N,
                                               CI2Matrix* W) {
    halfLength = L;
    in = input;
    out = output;
    sums = N;
    weights = W;
    ParameterInitUndCheck();
    PruefeGewichte();
    // Read after PruefeGewichte, which has ruled out null for N and W. The four row starts must
    // advance together, or samples would meet the weights of another row.
    sumRowStart = N->data;
    weightRowStart = W->data;
    for (int r = 0; r < rows; ++r) {
        ZeilenFilter();
        inRowStart += columns;
        outRowStart += columns;
        sumRowStart += columns;
        weightRowStart += columns;
    }
    ParameterExit();
    return 1;
}

int ZeilenFilter005::GewichteteSpaltenMittelung(int L, CI2Matrix* input, CI2Matrix* output, CI2Matrix* N,
                                                CI2Matrix* W) {
    halfLength = L;
    in = input;
    out = output;
    sums = N;
    weights = W;
    ParameterInitUndCheck();
    PruefeGewichte();
    // The column pass sets and advances the column starts by one element per line; SpaltenFilter
    // takes the column count as its step down the image.
    sumColumnStart = N->data;
    weightColumnStart = W->data;
    for (int c = 0; c < columns; ++c) {
        SpaltenFilter();
        ++inColumnStart;
        ++outColumnStart;
        ++sumColumnStart;
        ++weightColumnStart;
    }
    ParameterExit();
    return 1;
}
