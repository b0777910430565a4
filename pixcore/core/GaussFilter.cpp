#include "core/GaussFilter.h"

#include "base/Alloc.h"
#include "core/Vektorpfad.h"
#include "core/RandRegeln.h"

#include <cstddef>
#include <typeinfo>

namespace {

inline int32_t Mean(int32_t a, int32_t b) { return (a + b) >> 1; }

// Feeds one sample into a line cascade: level 0 is the mean of the newest
// two samples, each of the next `levels` levels the mean of the level below
// for this and for the previous sample.
inline void CascadeStep(int32_t* cur, const int32_t* prev, int32_t& last, int32_t sample, int levels) {
    cur[0] = Mean(last, sample);
    last = sample;
    for (int t = 0; t < levels; ++t) cur[t + 1] = Mean(cur[t], prev[t]);
}

// Sample j (1 .. n) of the start stage: only 2j levels exist yet, and the
// top one is copied, standing for the samples mirrored left of x(0).
inline void StartStep(int32_t* cur, const int32_t* prev, int32_t& last, int32_t sample, int j) {
    CascadeStep(cur, prev, last, sample, 2 * j - 2);
    cur[2 * j - 1] = cur[2 * j - 2];
}

// Both state blocks or neither: exhaustion is the library's int 2.
int32_t* AllocLevels(std::size_t count) {
    return static_cast<int32_t*>(pfbase::Calloc(count, sizeof(int32_t)));
}

// The size checks of both filters on the input's geometry, 0 when they
// pass; the rows count only where columns are smoothed.
template <class F>
int Pruefe(F& f, bool columnsSmoothed) {
    f.rows = f.in->rows;
    f.columns = f.in->columns;
    if (f.out->columns != f.columns || f.out->rows != f.rows) return -1;
    if (f.n < 1) return -2;
    if (f.n > f.columns - 2) return -3;
    // The bottom reflection reads rows R-2 .. R-1-n.
    if (columnsSmoothed && f.n > f.rows - 1) return -4;
    return 0;
}

// Read and write cursors at the starts of the planes.
template <class F>
void Cursor(F& f) {
    const std::size_t pixels = static_cast<std::size_t>(f.rows) * static_cast<std::size_t>(f.columns);
    f.inCursor = f.inLineStart = f.in->data;
    f.inEnd = f.in->data + pixels;
    f.outCursor = f.outStart = f.out->data;
    f.outEnd = f.out->data + pixels;
}

// The whole filter as row loops, with the results of the cascades above.
//
// Along a row, level 0 of the cascade at sample j is the mean of samples
// j - 1 and j, level t + 1 the mean of level t at j and at j - 1; level
// 2n - 1 at sample c + n is the result for column c. The start stage, which
// copies a top level where samples left of x(0) would be needed, gives what
// the full cascade gives on the line mirrored about x(0): the mirrored line
// makes every level symmetric about its own centre, floors included, and
// the copied level is exactly the mean of two equal values. The end stage
// feeds the mirror image about the last sample. So each row is: extend by n
// mirrored samples a side, then 2n passes of pair means over the whole
// extended row. The columns get the same cascade one level higher (level 0
// is the row result itself), on the rows mirrored about the first and last
// row: fed in the order of that extended sequence, every level of every
// column is one pass over a row of columns. Levels of the first 2n
// extended rows read states no row has written yet; they reach no result,
// which starts with extended row 2n.
//
// Work areas (all inside the column block the set-up allocates, 2 x (2n + 1)
// x columns values): 2n rows of column states (level t of the previous
// extended row) and two extended rows for the passes along a row.
void ZeilenLauf(const uint16_t* ein, uint16_t* aus, int rows, int columns, int n, int32_t* block) {
    const int breit = columns + 2 * n;
    int32_t* const spalten = block;
    int32_t* const a0 = block + static_cast<std::ptrdiff_t>(2 * n) * columns;
    int32_t* const b0 = a0 + breit;
    const int erweitert = rows + 2 * n;
    for (int e = 0; e < erweitert; ++e) {
        const uint16_t* zeile = ein + static_cast<std::ptrdiff_t>(pixcore::SpiegelOhneRand(e - n, rows)) * columns;
        for (int k = 0; k < n; ++k) {
            a0[k] = zeile[pixcore::SpiegelOhneRand(k - n, columns)];
            a0[n + columns + k] = zeile[pixcore::SpiegelOhneRand(columns + k, columns)];
        }
        pixcore::Vektorisiert([=]() PIXCORE_KERN {
            const uint16_t* __restrict von = zeile;
            int32_t* __restrict nach = a0 + n;
            for (int c = 0; c < columns; ++c) nach[c] = von[c];
        });
        int32_t* a = a0;
        int32_t* b = b0;
        // After pass t the entries from t + 1 on hold level t; those below
        // are never read again.
        for (int t = 0; t < 2 * n; ++t) {
            pixcore::Vektorisiert([=]() PIXCORE_KERN {
                const int32_t* __restrict von = a;
                int32_t* __restrict nach = b;
                for (int k = t + 1; k < breit; ++k) nach[k] = (von[k] + von[k - 1]) >> 1;
            });
            int32_t* w = a;
            a = b;
            b = w;
        }
        // Row result for column c at a[c + 2n]; up the column levels, each
        // pass keeps this row's level for the next row.
        int32_t* const h = a + 2 * n;
        for (int t = 0; t < 2 * n; ++t) {
            int32_t* const alt = spalten + static_cast<std::ptrdiff_t>(t) * columns;
            pixcore::Vektorisiert([=]() PIXCORE_KERN {
                int32_t* __restrict wert = h;
                int32_t* __restrict vorher = alt;
                for (int c = 0; c < columns; ++c) {
                    const int32_t v = wert[c];
                    wert[c] = (v + vorher[c]) >> 1;
                    vorher[c] = v;
                }
            });
        }
        if (e >= 2 * n) {
            uint16_t* ziel = aus + static_cast<std::ptrdiff_t>(e - 2 * n) * columns;
            pixcore::Vektorisiert([=]() PIXCORE_KERN {
                const int32_t* __restrict wert = h;
                uint16_t* __restrict z = ziel;
                for (int c = 0; c < columns; ++c) z[c] = static_cast<uint16_t>(wert[c]);
            });
        }
    }
}

} // namespace

// ---------------------------------------------------------------- GaussFilter000

GaussFilter000::GaussFilter000()
    : in(nullptr), out(nullptr), rows(0), columns(0), inCursor(nullptr), outCursor(nullptr),
      outEnd(nullptr), inLineStart(nullptr), inEnd(nullptr), outStart(nullptr), levelCount(0),
      lineBlock(nullptr), previous(nullptr), current(nullptr), columnBlock(nullptr),
      columnRead(nullptr), columnWrite(nullptr), writePlaneFlag(0), lastSample(0), n(0),
      columnStride(0), horizontalMiddleCount(0), startLevels(0), verticalMiddleCount(0) {}

GaussFilter000::~GaussFilter000() = default;

int GaussFilter000::GaussMittelung(int halfWidth, CI2Matrix* input, CI2Matrix* output) {
    n = halfWidth;
    in = input;
    out = output;
    const int rc = ParameterInitUndCheck();
    if (rc != 1) return rc;
    // Only this class has the row operations below; a derived class may
    // have replaced any of them, and runs them. Planes that share memory
    // (which the operations do not allow for either) keep their order too.
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * sizeof(uint16_t);
    if (typeid(*this) == typeid(GaussFilter000) && !pixcore::Ueberlappen(in->data, bytes, out->data, bytes)) {
        ZeilenLauf(in->data, out->data, rows, columns, n, columnBlock);
        ParameterExit();
        return 1;
    }
    ZeilenFilter0();
    for (int r = 1; r <= n - 1; ++r) {
        ZeilenFilter1();
        startLevels += 2;
    }
    startLevels = 2 * n - 2;
    ZeilenFilter1_();
    for (int r = n + 1; r < rows; ++r) ZeilenFilter2();
    // Rows, .. R-1-n reflect the bottom edge.
    inLineStart -= 2 * static_cast<std::ptrdiff_t>(columns);
    for (int t = 0; t < n && outCursor < outEnd; ++t) ZeilenFilter3();
    ParameterExit();
    return 1;
}

int GaussFilter000::ParameterInitUndCheck() {
    if (const int rc = Pruefe(*this, true)) return rc;
    levelCount = 2 * n + 1;
    lineBlock = AllocLevels(2 * static_cast<std::size_t>(levelCount));
    columnBlock = AllocLevels(2 * static_cast<std::size_t>(columns) * static_cast<std::size_t>(levelCount));
    if (!lineBlock || !columnBlock) {
        ParameterExit();
        throw 2;
    }
    columnStride = levelCount;
    horizontalMiddleCount = 2 * n - 1;
    verticalMiddleCount = 2 * n - 1;
    startLevels = 0;
    writePlaneFlag = 0;
    Cursor(*this);
    return 1;
}

int GaussFilter000::ParameterExit() {
    pfbase::Free(lineBlock);
    pfbase::Free(columnBlock);
    lineBlock = previous = current = nullptr;
    columnBlock = columnRead = columnWrite = nullptr;
    return 1;
}

int GaussFilter000::RowOperation(int (GaussFilter000::*middle)(), int (GaussFilter000::*end)()) {
    Puffer_Initialisierung();
    ZR_Anfang();
    (this->*middle)();
    (this->*end)();
    writePlaneFlag ^= 1;
    return 1;
}

int GaussFilter000::ZeilenFilter0() {
    RowOperation(&GaussFilter000::ZR_Mitte0, &GaussFilter000::ZR_Ende0);
    inLineStart += columns;
    return 1;
}

int GaussFilter000::ZeilenFilter1() {
    RowOperation(&GaussFilter000::ZR_Mitte1, &GaussFilter000::ZR_Ende1);
    inLineStart += columns;
    return 1;
}

int GaussFilter000::ZeilenFilter1_() {
    RowOperation(&GaussFilter000::ZR_Mitte1_, &GaussFilter000::ZR_Ende1_);
    inLineStart += columns;
    return 1;
}

int GaussFilter000::ZeilenFilter2() {
    RowOperation(&GaussFilter000::ZR_Mitte2, &GaussFilter000::ZR_Ende2);
    inLineStart += columns;
    return 1;
}

int GaussFilter000::ZeilenFilter3() {
    RowOperation(&GaussFilter000::ZR_Mitte2, &GaussFilter000::ZR_Ende2);
    // Row 0 is the last reflected row; stay inside the plane after it.
    if (inLineStart - in->data >= columns) inLineStart -= columns;
    return 1;
}

int GaussFilter000::Puffer_Initialisierung() {
    current = lineBlock;
    previous = lineBlock + levelCount;
    // The plane written in the last row is read in this one.
    const std::size_t plane = static_cast<std::size_t>(columns) * static_cast<std::size_t>(levelCount);
    columnWrite = columnBlock + (writePlaneFlag ? plane : 0);
    columnRead = columnBlock + (writePlaneFlag ? 0 : plane);
    inCursor = inLineStart;
    return 1;
}

// Leaves the vector completed for x(n) as the current one: its level 2n-1 is
// the horizontal result of column 0, which the middle stage passes on first.
int GaussFilter000::ZR_Anfang() {
    lastSample = inCursor[0];
    for (int j = 1; j <= n; ++j) {
        StartStep(current, previous, lastSample, inCursor[j], j);
        if (j < n) Puffer_Umschaltung0();
    }
    inCursor += n + 1;
    return 1;
}

void GaussFilter000::Step(int32_t sample) {
    CascadeStep(current, previous, lastSample, sample, horizontalMiddleCount);
}

int GaussFilter000::Middle(int (GaussFilter000::*columnStep)()) {
    (this->*columnStep)();
    Puffer_Umschaltung0();
    for (int j = n + 1; j < columns; ++j) {
        Step(*inCursor++);
        (this->*columnStep)();
        Puffer_Umschaltung1();
    }
    return 1;
}

// The samples left of the last one, in reverse: the reflection about the
// last sample, which is not repeated.
int GaussFilter000::End(int (GaussFilter000::*columnStep)()) {
    const uint16_t* reflected = inLineStart + columns - 2;
    for (int t = 0; t < n; ++t) {
        Step(reflected[-t]);
        (this->*columnStep)();
        Puffer_Umschaltung1();
    }
    return 1;
}

int GaussFilter000::ZR_Mitte0() { return Middle(&GaussFilter000::StoreLevel0); }
int GaussFilter000::ZR_Mitte1() { return Middle(&GaussFilter000::SR_Anfang); }
int GaussFilter000::ZR_Mitte1_() { return Middle(&GaussFilter000::SR_Anfang_); }
int GaussFilter000::ZR_Mitte2() { return Middle(&GaussFilter000::SR_Mitte); }
int GaussFilter000::ZR_Ende0() { return End(&GaussFilter000::StoreLevel0); }
int GaussFilter000::ZR_Ende1() { return End(&GaussFilter000::SR_Anfang); }
int GaussFilter000::ZR_Ende1_() { return End(&GaussFilter000::SR_Anfang_); }
int GaussFilter000::ZR_Ende2() { return End(&GaussFilter000::SR_Mitte); }

// Row 0 only seeds level 0 of every column.
int GaussFilter000::StoreLevel0() {
    columnWrite[0] = current[2 * n - 1];
    columnWrite += columnStride;
    columnRead += columnStride;
    return 1;
}

// In the vertical cascade level 0 is the horizontal result itself, so its
// levels sit one above the horizontal ones.
int GaussFilter000::ColumnStart(int k, bool emit) {
    const int32_t h = current[2 * n - 1];
    int32_t* d = columnWrite;
    const int32_t* e = columnRead;
    d[0] = h;
    d[1] = Mean(e[0], h);
    for (int i = 1; i <= k; ++i) d[i + 1] = Mean(d[i], e[i]);
    d[k + 2] = d[k + 1];
    if (emit) *outCursor++ = static_cast<uint16_t>(d[2 * n - 1]);
    columnWrite += columnStride;
    columnRead += columnStride;
    return 1;
}

int GaussFilter000::SR_Anfang() { return ColumnStart(startLevels, false); }
int GaussFilter000::SR_Anfang_() { return ColumnStart(2 * n - 2, true); }

int GaussFilter000::SR_Mitte() {
    const int32_t h = current[2 * n - 1];
    int32_t* d = columnWrite;
    const int32_t* e = columnRead;
    d[0] = h;
    d[1] = Mean(e[0], h);
    for (int i = 1; i <= verticalMiddleCount; ++i) d[i + 1] = Mean(d[i], e[i]);
    *outCursor++ = static_cast<uint16_t>(d[2 * n]);
    columnWrite += columnStride;
    columnRead += columnStride;
    return 1;
}

int GaussFilter000::Puffer_Umschaltung0() {
    int32_t* written = current;
    current = previous;
    previous = written;
    return 1;
}

int GaussFilter000::Puffer_Umschaltung1() { return GaussFilter000::Puffer_Umschaltung0(); }

// ---------------------------------------------------------- GaussZeilenFilter000

GaussZeilenFilter000::GaussZeilenFilter000()
    : in(nullptr), out(nullptr), rows(0), columns(0), inCursor(nullptr), outCursor(nullptr),
      outEnd(nullptr), inLineStart(nullptr), inEnd(nullptr), outStart(nullptr),
      inColumnStart(nullptr), firstRowEnd(nullptr), outColumnStart(nullptr), levelCount(0),
      lineBlock(nullptr), firstHalf(nullptr), secondHalf(nullptr), current(nullptr),
      previous(nullptr), lastSample(0), n(0), columnStride(0), middleCount(0), columnsPass(false) {}

GaussZeilenFilter000::~GaussZeilenFilter000() = default;

int GaussZeilenFilter000::ZeilenMittelung(int halfWidth, CI2Matrix* input, CI2Matrix* output) {
    n = halfWidth;
    in = input;
    out = output;
    columnsPass = false;
    const int rc = ParameterInitUndCheck();
    if (rc != 0) return rc;
    for (int r = 0; r < rows; ++r) ZeilenFilter();
    ParameterExit();
    return 1;
}

int GaussZeilenFilter000::SpaltenMittelung(int halfWidth, CI2Matrix* input, CI2Matrix* output) {
    n = halfWidth;
    in = input;
    out = output;
    columnsPass = true;
    const int rc = ParameterInitUndCheck();
    if (rc != 0) return rc;
    for (int c = 0; c < columns; ++c) SpaltenFilter();
    ParameterExit();
    return 1;
}

int GaussZeilenFilter000::ParameterInitUndCheck() {
    if (const int rc = Pruefe(*this, columnsPass)) return rc;
    levelCount = 2 * n + 1;
    lineBlock = AllocLevels(2 * static_cast<std::size_t>(levelCount));
    if (!lineBlock) throw 2;
    firstHalf = lineBlock;
    secondHalf = lineBlock + levelCount;
    columnStride = levelCount;
    middleCount = 2 * n - 1;
    Cursor(*this);
    inColumnStart = in->data;
    firstRowEnd = in->data + columns;
    outColumnStart = out->data;
    return 0;
}

int GaussZeilenFilter000::ParameterExit() {
    pfbase::Free(lineBlock);
    lineBlock = firstHalf = secondHalf = current = previous = nullptr;
    return 1;
}

int GaussZeilenFilter000::Puffer_Initialisierung() {
    current = firstHalf;
    previous = secondHalf;
    inCursor = inLineStart;
    return 1;
}

int GaussZeilenFilter000::ZeilenFilter() {
    Puffer_Initialisierung();
    ZR_Anfang();
    ZR_Mitte();
    ZR_Ende();
    inLineStart += columns;
    return 1;
}

int GaussZeilenFilter000::SpaltenFilter() {
    Puffer_Initialisierung();
    inCursor = inColumnStart;
    outCursor = outColumnStart;
    SR_Anfang();
    SR_Mitte();
    SR_Ende();
    ++inColumnStart;
    ++outColumnStart;
    return 1;
}

void GaussZeilenFilter000::Step(int32_t sample) {
    CascadeStep(current, previous, lastSample, sample, middleCount);
}

int GaussZeilenFilter000::Puffer_Umschaltung1() {
    int32_t* written = current;
    current = previous;
    previous = written;
    return 1;
}

void GaussZeilenFilter000::Emit(std::ptrdiff_t outStep) {
    *outCursor = static_cast<uint16_t>(current[2 * n - 1]);
    outCursor += outStep;
    Puffer_Umschaltung1();
}

void GaussZeilenFilter000::Start(const uint16_t* line, std::ptrdiff_t step, std::ptrdiff_t outStep) {
    lastSample = line[0];
    for (int j = 1; j <= n; ++j) {
        StartStep(current, previous, lastSample, line[j * step], j);
        if (j < n) Puffer_Umschaltung1();
    }
    Emit(outStep);
}

void GaussZeilenFilter000::Middle(const uint16_t* line, int count, std::ptrdiff_t step,
                                  std::ptrdiff_t outStep) {
    for (int j = n + 1; j < count; ++j) {
        Step(line[j * step]);
        Emit(outStep);
    }
}

void GaussZeilenFilter000::End(const uint16_t* line, int count, std::ptrdiff_t step,
                               std::ptrdiff_t outStep) {
    for (int j = count - 2; j >= count - 1 - n; --j) {
        Step(line[j * step]);
        Emit(outStep);
    }
}

int GaussZeilenFilter000::ZR_Anfang() {
    Start(inCursor, 1, 1);
    return 1;
}

int GaussZeilenFilter000::ZR_Mitte() {
    Middle(inCursor, columns, 1, 1);
    return 1;
}

int GaussZeilenFilter000::ZR_Ende() {
    End(inCursor, columns, 1, 1);
    return 1;
}

int GaussZeilenFilter000::SR_Anfang() {
    Start(inCursor, columns, columns);
    return 1;
}

int GaussZeilenFilter000::SR_Mitte() {
    Middle(inCursor, rows, columns, columns);
    return 1;
}

int GaussZeilenFilter000::SR_Ende() {
    End(inCursor, rows, columns, columns);
    return 1;
}
