/*
 * Box filters on 16-bit planes, built from running sums. A run stores its planes, checks sizes and
 * radius and allocates its buffers; then Zeilendurchlauf drives four row passes: load, first
 * output row, middle rows, mirrored bottom rows. The passes keep row sums in a ring and their
 * vertical total in column sums, and SchreibeZeile turns each total into an output row. They
 * advance inputRow and outputRow themselves and read the rows to exchange from members the driver
 * sets, so their order is fixed. Buffers last for one run. The mosaic filter uses the same driver
 * once per row parity.
 */
#include "filters/KastenFilter.h"

#include "filters/KastenKern.h"

#include "base/Alloc.h"
#include "pixcore/Ablauf.h"
#include "core/BildFunktionen.h"
#include "core/Numerik.h"
#include "core/RandRegeln.h"

#include <cmath>
#include <cstring>

namespace {

// A count of 0 is raised to 1, so a null result means that memory ran out. The zeros matter too:
// the first passes add onto the column sums without clearing them.
template <class T>
T* Zeroed(std::size_t count) {
    return static_cast<T*>(pfbase::Calloc(count ? count : 1, sizeof(T)));
}

// Window of output row o covers input rows o-r .. o+r, mirrored; the ring
// keeps the row sums of the last 2r + 2 input rows. Rows of the top mirror
// leave in the order r, r-1, .. 1; at the bottom the sums of rows R-2,
// R-3, .. enter again.
template <class F>
void Zeilendurchlauf(F& f, int rowCount, int progressPixels) {
    const int r = f.r;
    for (int i = 0; i < r; ++i) f.ZeilenFilter0();
    f.ZeilenFilter1();
    for (int i = r + 1; i < rowCount; ++i) {
        // With r = 2 the rows leaving at i = 3, 4, 5, 6 are -2, -1, 0, 1, which the mirror maps to
        // 2, 1, 0, 1.
        f.leavingRow = pixcore::SpiegelOhneRand(i - 2 * r - 1, rowCount);
        f.ZeilenFilter2();
        // An abort thrown here leaves through MitFreigabe. The first output row is not counted, so
        // a run makes rowCount - 1 of these calls over both loops.
        if (f.monitor) f.monitor->UpdatePixelCounter(progressPixels);
    }
    for (int o = rowCount - r; o < rowCount; ++o) {
        // For 10 rows and r = 2, output row 8 takes in row 8 (10 mirrored) and drops 5, row 9
        // takes in 7 and drops 6. The ring then holds rows 4 to 9, so all of them are at hand.
        f.enteringRow = pixcore::SpiegelOhneRand(o + r, rowCount);
        f.leavingRow = o - 1 - r;
        f.ZeilenFilter3();
        if (f.monitor) f.monitor->UpdatePixelCounter(progressPixels);
    }
}

using kastenkern::RingVon;

// The four row passes of the plane filters (000 to 003 and 002), on the
// filter's own ring; `load` turns a sample into the accumulator.
template <class F, class Load>
void Pass0(F& f, Load load) {
    auto k = RingVon(f.ring, f.columnSums, f.r, f.columns);
    kastenkern::Zeilensummen(f.in->data + static_cast<std::ptrdiff_t>(f.inputRow) * f.columns, f.columns, 1, f.r,
                             f.pad, k.Zeile(f.inputRow), 1, load);
    k.Addiere(f.inputRow);
    ++f.inputRow;
}

// Output row 0 sees the rows below it twice and itself once: 2, 1, 0, 1, 2 for r = 2. The sum of
// rows 0 to r therefore has to be doubled, less one row 0, before it is written.
template <class F, class Load, class Write>
void Pass1(F& f, Load load, Write write) {
    Pass0(f, load);
    RingVon(f.ring, f.columnSums, f.r, f.columns).Verdopple(0);
    write();
    ++f.outputRow;
}

// The new row is loaded first because the exchange takes both rows from the ring. It replaces row
// inputRow - 2r - 2, one older than the oldest row that can still leave; a ring of 2r + 1 rows
// would lose the leaving row here.
template <class F, class Load, class Write>
void Pass2(F& f, Load load, Write write) {
    auto k = RingVon(f.ring, f.columnSums, f.r, f.columns);
    kastenkern::Zeilensummen(f.in->data + static_cast<std::ptrdiff_t>(f.inputRow) * f.columns, f.columns, 1, f.r,
                             f.pad, k.Zeile(f.inputRow), 1, load);
    k.Tausche(f.inputRow, f.leavingRow);
    ++f.inputRow;
    write();
    ++f.outputRow;
}

// Reads no input: the rows that the mirrored bottom windows need are already summed in the ring,
// so inputRow stays where it is.
template <class F, class Write>
void Pass3(F& f, Write write) {
    RingVon(f.ring, f.columnSums, f.r, f.columns).Tausche(f.enteringRow, f.leavingRow);
    write();
    ++f.outputRow;
}

// Ring, column sums and one padded row for a run; throws 2 (after freeing
// what it got) when any cannot be had.
template <class Acc, class F>
void Puffer(F& f) {
    // Counted in elements, not bytes; ringEnd below relies on that.
    f.ringSize = static_cast<std::size_t>(f.columns) * static_cast<std::size_t>(2 * f.r + 2);
    f.ring = Zeroed<Acc>(f.ringSize);
    f.columnSums = Zeroed<Acc>(static_cast<std::size_t>(f.columns));
    f.pad = Zeroed<Acc>(static_cast<std::size_t>(f.columns) + 2 * static_cast<std::size_t>(f.r));
    if (!f.ring || !f.columnSums || !f.pad) {
        f.ParameterExit();
        throw 2;
    }
    f.ringEnd = f.ring + f.ringSize;
    f.inputRow = 0;
    f.outputRow = 0;
}

// Runs `body` and gives the run's buffers back, also when a stage throws.
template <class F, class Body>
void MitFreigabe(F& f, Body body) {
    try {
        body();
    } catch (...) {
        f.ParameterExit();
        // The bare throw passes on the same exception, so an int code reaches the caller
        // unchanged.
        throw;
    }
    f.ParameterExit();
}

// ringEnd points into ring and is not freed by itself. All four pointers are nulled so that none
// keeps the address of freed memory between runs.
template <class F>
int Freigabe(F& f) {
    pfbase::Free(f.ring);
    pfbase::Free(f.columnSums);
    pfbase::Free(f.pad);
    f.ring = f.ringEnd = f.columnSums = f.pad = nullptr;
    return 1;
}

inline int64_t Wert(uint16_t v) { return v; }

// A float holds whole numbers exactly only up to 2^24, so squares of samples above 4096 may
// already be rounded.
inline float Quadrat(uint16_t v) {
    const float f = static_cast<float>(v);
    return f * f;
}

} // namespace

// ---------------------------------------------------------------- KastenFilter000

KastenFilter000::KastenFilter000()
    : in(nullptr), out(nullptr), rows(0), columns(0), inputRow(0), outputRow(0), enteringRow(0),
      leavingRow(0), monitor(nullptr), ringSize(0), ring(nullptr), ringEnd(nullptr),
      columnSums(nullptr), pad(nullptr), r(0), n(0), divisor(0) {}

KastenFilter000::~KastenFilter000() = default;

// The arguments are stored first because the check reads them from the members. Failures arrive as
// thrown ints; the return value is 1 whenever the run completes.
int KastenFilter000::KastenMittelung(int radius, CI2Matrix* input, CI2Matrix* output) {
    r = radius;
    in = input;
    out = output;
    ParameterInitUndCheck();
    return Lauf();
}

int KastenFilter000::Lauf() {
    MitFreigabe(*this, [this] { Zeilendurchlauf(*this, rows, columns); });
    return 1;
}

// Throws before any buffer exists, so there is nothing to give back. The window is formed in 64
// bits so that a huge radius cannot overflow before it is compared. r = 3 gives a window of 7 and
// needs at least 9 rows and 9 columns.
int KastenFilter000::Pruefe() {
    if (out->rows != in->rows || out->columns != in->columns) throw 8;
    rows = in->rows;
    columns = in->columns;
    if (r < 1) throw 7;
    const int64_t window = 2 * static_cast<int64_t>(r) + 1;
    if (window > columns - 2 || window > rows - 2) throw 7;
    n = static_cast<int>(window);
    return 1;
}

int KastenFilter000::ParameterInitUndCheck() {
    Pruefe();
    divisor = n * n;
    Puffer<int64_t>(*this);
    return 1;
}

int KastenFilter000::ParameterExit() { return Freigabe(*this); }

int KastenFilter000::ZeilenFilter0() {
    Pass0(*this, Wert);
    return 1;
}

int KastenFilter000::ZeilenFilter1() {
    Pass1(*this, Wert, [this] { SchreibeZeile(); });
    return 1;
}

int KastenFilter000::ZeilenFilter2() {
    Pass2(*this, Wert, [this] { SchreibeZeile(); });
    return 1;
}

int KastenFilter000::ZeilenFilter3() {
    Pass3(*this, [this] { SchreibeZeile(); });
    return 1;
}

// The division drops the fraction: for r = 2 the divisor is 25, and a sum of 249 gives 9. A mean
// of 16-bit samples fits the output type.
void KastenFilter000::SchreibeZeile() {
    uint16_t* o = out->data + static_cast<std::ptrdiff_t>(outputRow) * columns;
    for (int j = 0; j < columns; ++j) o[j] = static_cast<uint16_t>(columnSums[j] / divisor);
}

// ---------------------------------------------------------------- KastenFilter001

KastenFilter001::KastenFilter001() = default;
KastenFilter001::~KastenFilter001() = default;

// Writes the window sum itself, not a mean, and keeps its low 16 bits: 70000 is stored as 4464.
void KastenFilter001::SchreibeZeile() {
    uint16_t* o = out->data + static_cast<std::ptrdiff_t>(outputRow) * columns;
    for (int j = 0; j < columns; ++j) o[j] = static_cast<uint16_t>(columnSums[j] & 0xffff);
}

// ---------------------------------------------------------------- KastenFilter002

KastenFilter002::KastenFilter002()
    : in(nullptr), out(nullptr), rows(0), columns(0), inputRow(0), outputRow(0), enteringRow(0),
      leavingRow(0), monitor(nullptr), ringSize(0), ring(nullptr), ringEnd(nullptr),
      columnSums(nullptr), pad(nullptr), r(0), n(0), divisor(0) {}

KastenFilter002::~KastenFilter002() = default;

// Reports a bad size or radius as a negative return value, unlike 000, which throws. No buffers
// exist at that point, so the early return skips the release. Lack of memory and a monitor abort
// are still thrown.
int KastenFilter002::KastenMittelung(int radius, CI2Matrix* input, CI2Matrix* output) {
    r = radius;
    in = input;
    out = output;
    const int rc = ParameterInitUndCheck();
    if (rc != 1) return rc;
    MitFreigabe(*this, [this] { Zeilendurchlauf(*this, rows, columns); });
    return 1;
}

int KastenFilter002::ParameterInitUndCheck() {
    if (out->rows != in->rows || out->columns != in->columns) return -1;
    rows = in->rows;
    columns = in->columns;
    if (r < 1) return -2;
    const int64_t window = 2 * static_cast<int64_t>(r) + 1;
    if (window > columns - 2) return -3;
    if (window > rows - 2) return -4;
    n = static_cast<int>(window);
    // One less than the number of samples; with r at least 1 it is 8 or more, so the division
    // cannot meet 0.
    divisor = n * n - 1;
    Puffer<float>(*this);
    return 1;
}

int KastenFilter002::ParameterExit() { return Freigabe(*this); }

int KastenFilter002::ZeilenFilter0() {
    Pass0(*this, Quadrat);
    return 1;
}

int KastenFilter002::ZeilenFilter1() {
    Pass1(*this, Quadrat, [this] { SchreibeZeile(); });
    return 1;
}

int KastenFilter002::ZeilenFilter2() {
    Pass2(*this, Quadrat, [this] { SchreibeZeile(); });
    return 1;
}

int KastenFilter002::ZeilenFilter3() {
    Pass3(*this, [this] { SchreibeZeile(); });
    return 1;
}

// Ten times the root of the sum of squares, over the divisor. For r = 1 and nine samples of 100
// the sum is 90000, its root 300, and 3000 / 8 gives 375.
void KastenFilter002::SchreibeZeile() {
    uint16_t* o = out->data + static_cast<std::ptrdiff_t>(outputRow) * columns;
    const float d = static_cast<float>(divisor);
    for (int j = 0; j < columns; ++j) {
        // Running float sums can drift a hair below 0 when large squares leave.
        const float s = columnSums[j] > 0.0f ? columnSums[j] : 0.0f;
        o[j] = pixcore::TruncClamp<uint16_t>(10.0f * std::sqrt(s) / d, 0, 16383);
    }
}

// ---------------------------------------------------------------- KastenFilter003

KastenFilter003::KastenFilter003() : divisorMatrix(nullptr), divisorCursor(nullptr), divisorData(nullptr) {}
KastenFilter003::~KastenFilter003() = default;

// The divisor plane must be set before the base run starts, because the set-up checks it.
int KastenFilter003::KastenMittelung(int radius, CI2Matrix* input, CI2Matrix* output, CI2Matrix* divisorPlane) {
    divisorMatrix = divisorPlane;
    return KastenFilter000::KastenMittelung(radius, input, output);
}

int KastenFilter003::ParameterInitUndCheck() {
    // Without a divisor plane of the input's size the run would read past it.
    if (!divisorMatrix || divisorMatrix->rows != in->rows || divisorMatrix->columns != in->columns) throw 8;
    // Called after the divisor plane is accepted, since this call allocates the buffers and a
    // later throw would leave them behind.
    KastenFilter000::ParameterInitUndCheck();
    divisorData = divisorMatrix->data;
    divisorCursor = divisorData;
    return 1;
}

// Each pixel has its own divisor, taken from the same position in the divisor plane; where it is 0
// the output is 0. The quotient has to fit 16 bits, as higher bits are dropped.
void KastenFilter003::SchreibeZeile() {
    uint16_t* o = out->data + static_cast<std::ptrdiff_t>(outputRow) * columns;
    divisorCursor = divisorData + static_cast<std::ptrdiff_t>(outputRow) * columns;
    for (int j = 0; j < columns; ++j) {
        const int q = divisorCursor[j];
        o[j] = q == 0 ? 0 : static_cast<uint16_t>(columnSums[j] / q);
    }
}

// ---------------------------------------------------------------- KastenFilterBM000

KastenFilterBM000::KastenFilterBM000()
    : in(nullptr), out(nullptr), rows(0), columns(0), parity(0), inputRow(0), outputRow(0),
      enteringRow(0), leavingRow(0), evenSums(nullptr), oddSums(nullptr), ring(nullptr), pad(nullptr),
      r(0), halfWindow(0), divisor(0) {}

KastenFilterBM000::~KastenFilterBM000() = default;

namespace {
// Adapter that lets the shared row driver run one row parity of the mosaic.
struct BMParitaet {
    KastenFilterBM000& f;
    int64_t* sums;
    int r;
    int leavingRow = 0;
    int enteringRow = 0;
    AblaufUeberwachung* monitor = nullptr;  // the BM filter reports nothing
    void ZeilenFilter0() { f.ZeilenFilter0(sums); }
    void ZeilenFilter1() { f.ZeilenFilter1(sums); }
    // The driver sets the row numbers on the adapter, while the filter's passes read their own
    // members, so they are copied over before each call.
    void ZeilenFilter2() {
        f.leavingRow = leavingRow;
        f.ZeilenFilter2(sums);
    }
    void ZeilenFilter3() {
        f.enteringRow = enteringRow;
        f.leavingRow = leavingRow;
        f.ZeilenFilter3(sums);
    }
};
} // namespace

// Returns 1, or a negative code for a bad size or radius; lack of memory is thrown as 2.
int KastenFilterBM000::KastenMittelung(int radius, CI2Matrix* input, CI2Matrix* output) {
    r = radius;
    in = input;
    out = output;
    const int rc = ParameterInitUndCheck();
    if (rc != 1) return rc;
    MitFreigabe(*this, [this] {
        // The loop variable is the member itself: the ring, load and write steps read parity to
        // find their rows. Both row counters restart because each parity counts its own lattice
        // rows from 0.
        for (parity = 0; parity < 2; ++parity) {
            inputRow = 0;
            outputRow = 0;
            BMParitaet p{*this, parity == 0 ? evenSums : oddSums, r};
            Zeilendurchlauf(p, rows / 2, 0);
        }
    });
    // Only the even part is filtered; a 7 x 9 plane has 6 x 8 filtered pixels, and its last row
    // and column are taken over from the input.
    if (in->rows & 1) CopyLetzteZeile();
    if (in->columns & 1) CopyLetzteSpalte();
    return 1;
}

int KastenFilterBM000::ParameterInitUndCheck() {
    if (out->rows != in->rows || out->columns != in->columns) return -1;
    if (r < 1) return -2;
    rows = in->rows & ~1;
    columns = in->columns & ~1;
    // Each colour lattice must hold the whole window, or the mirror would
    // step outside it.
    const int64_t window = 2 * static_cast<int64_t>(r) + 1;
    // With r = 2 the window is 5 samples of one colour, so at least 10 columns are needed, and
    // likewise 10 rows below.
    if (r > in->columns - 2 || window > columns / 2) return -3;
    if (r > in->rows - 2 || window > rows / 2) return -4;
    halfWindow = 2 * r;
    divisor = static_cast<int>(window * window);
    const std::size_t w = static_cast<std::size_t>(columns);
    evenSums = Zeroed<int64_t>(w);
    oddSums = Zeroed<int64_t>(w);
    // One ring of 2r + 2 rows for each parity, back to back. The padded row holds only half a
    // line, as each colour is summed separately.
    ring = Zeroed<int64_t>(2 * static_cast<std::size_t>(2 * r + 2) * w);
    pad = Zeroed<int64_t>(w / 2 + 2 * static_cast<std::size_t>(r));
    if (!evenSums || !oddSums || !ring || !pad) {
        ParameterExit();
        throw 2;
    }
    return 1;
}

int KastenFilterBM000::ParameterExit() {
    pfbase::Free(evenSums);
    pfbase::Free(oddSums);
    pfbase::Free(ring);
    pfbase::Free(pad);
    evenSums = oddSums = ring = pad = nullptr;
    return 1;
}

// For r = 2 the ring of odd rows starts at slot 6, so lattice row 7 of parity 1 lies in slot 6 + 7
// % 6 = 7. The row must not be negative; the driver mirrors it beforehand.
int64_t* KastenFilterBM000::Ringzeile(int latticeRow) const {
    const std::size_t slot = static_cast<std::size_t>(parity) * static_cast<std::size_t>(2 * r + 2) +
                             static_cast<std::size_t>(latticeRow % (2 * r + 2));
    return ring + slot * static_cast<std::size_t>(columns);
}

// Row sums of lattice row `row` of the current parity, both colours of the
// row interleaved, into its ring slot.
int64_t* KastenFilterBM000::LadeZeile(int row) {
    // The step is the full input width, including an odd last column that the sums leave out.
    const uint16_t* line = in->data + static_cast<std::ptrdiff_t>(2 * row + parity) * in->columns;
    int64_t* z = Ringzeile(row);
    auto load = [](uint16_t v) { return static_cast<int64_t>(v); };
    kastenkern::Zeilensummen(line, columns / 2, 2, r, pad, z, 2, load);
    // The second colour starts one sample later and fills the odd places, so z[j] belongs to image
    // column j. The padded row is free again after the first call.
    kastenkern::Zeilensummen(line + 1, columns / 2, 2, r, pad, z + 1, 2, load);
    return z;
}

int KastenFilterBM000::ZeilenFilter0(int64_t* sums) {
    const int64_t* z = LadeZeile(inputRow);
    for (int j = 0; j < columns; ++j) sums[j] += z[j];
    ++inputRow;
    return 1;
}

int KastenFilterBM000::ZeilenFilter1(int64_t* sums) {
    ZeilenFilter0(sums);
    const int64_t* z0 = Ringzeile(0);
    // With row sums 10, 20, 30 the total 60 becomes 110, which is 30 + 20 + 10 + 20 + 30.
    for (int j = 0; j < columns; ++j) sums[j] = 2 * sums[j] - z0[j];
    SchreibeZeile(sums);
    ++outputRow;
    return 1;
}

// Both rows must already be in the ring of the current parity. The sums are integers, so repeated
// exchanges add no rounding error.
void KastenFilterBM000::Tausche(int64_t* sums, int entering, int leaving) {
    const int64_t* e = Ringzeile(entering);
    const int64_t* l = Ringzeile(leaving);
    for (int j = 0; j < columns; ++j) sums[j] += e[j] - l[j];
}

int KastenFilterBM000::ZeilenFilter2(int64_t* sums) {
    const int row = inputRow;
    LadeZeile(row);
    Tausche(sums, row, leavingRow);
    ++inputRow;
    SchreibeZeile(sums);
    ++outputRow;
    return 1;
}

int KastenFilterBM000::ZeilenFilter3(int64_t* sums) {
    Tausche(sums, enteringRow, leavingRow);
    SchreibeZeile(sums);
    ++outputRow;
    return 1;
}

// Lattice row 3 of parity 1 goes to image row 7. Both colours share the divisor, as each sum
// covers the same number of samples.
void KastenFilterBM000::SchreibeZeile(const int64_t* sums) {
    uint16_t* o = out->data + static_cast<std::ptrdiff_t>(2 * outputRow + parity) * out->columns;
    for (int j = 0; j < columns; ++j) o[j] = static_cast<uint16_t>(sums[j] / divisor);
}

int KastenFilterBM000::CopyLetzteZeile() {
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(in->rows - 1) * in->columns;
    std::memcpy(out->data + last, in->data + last, static_cast<std::size_t>(in->columns) * sizeof(uint16_t));
    return 1;
}

int KastenFilterBM000::CopyLetzteSpalte() {
    const int c = in->columns - 1;
    for (int i = 0; i < in->rows; ++i)
        out->data[static_cast<std::ptrdiff_t>(i) * in->columns + c] = in->data[static_cast<std::ptrdiff_t>(i) * in->columns + c];
    return 1;
}
