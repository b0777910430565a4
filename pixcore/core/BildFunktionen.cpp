#include "core/BildFunktionen.h"

#include "core/Numerik.h"
#include "core/Vektorpfad.h"
#include "pixcore/DMatrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A plane "holds" its size when it has no pixels or has a buffer for them. A
// plane left by a failed Create claims a size without a buffer; treating it
// as a size mismatch keeps every function from writing through null.
template <class M>
bool Holds(const M* m) {
    return m->rows <= 0 || m->columns <= 0 || m->data != nullptr;
}

template <class M>
int64_t Pixels(const M* m) {
    if (m->rows <= 0 || m->columns <= 0 || !m->data) return 0;
    return static_cast<int64_t>(m->rows) * m->columns;
}

// Columns first, as every size test of the library.
template <class A, class B>
bool SameSize(const A* a, const B* b) {
    return a->columns == b->columns && a->rows == b->rows && Holds(a) && Holds(b);
}

template <class M>
auto Row(const M* m, int64_t r) -> decltype(m->data) {
    return m->data + r * m->columns;
}

// Region rectangle checks shared by the placed copies.
struct Rect {
    int firstRow, firstColumn, rows, columns;
};

bool GoodRect(const CBereich* region, int inRows, int inColumns, const CPunkt* at, int outRows, int outColumns,
              Rect& rect) {
    if (region->firstRow < 0 || region->firstColumn < 0 || at->row < 0 || at->column < 0) return false;
    if (region->lastRow < region->firstRow || region->lastColumn < region->firstColumn) return false;
    if (region->lastColumn >= inColumns || region->lastRow >= inRows) return false;
    rect.firstRow = region->firstRow;
    rect.firstColumn = region->firstColumn;
    rect.rows = region->lastRow - region->firstRow + 1;
    rect.columns = region->lastColumn - region->firstColumn + 1;
    return static_cast<int64_t>(at->row) + rect.rows <= outRows &&
           static_cast<int64_t>(at->column) + rect.columns <= outColumns;
}

// Walks the rectangle: f(source pixel pointer, target pixel pointer) per row.
template <class F>
void ForRect(const Rect& rect, const uint16_t* in, int inColumns, const CPunkt* at, uint16_t* out,
             int outColumns, F f) {
    for (int r = 0; r < rect.rows; ++r) {
        const uint16_t* src = in + static_cast<int64_t>(rect.firstRow + r) * inColumns + rect.firstColumn;
        uint16_t* dst = out + static_cast<int64_t>(at->row + r) * outColumns + at->column;
        f(src, dst);
    }
}

// Square-root coding table T(i) = (2^bits - 1) x sqrt(i / count) + 0.5 for
// i = 0 .. count, built per call. Sample values index it clamped to count;
// values of a 16-bit plane never need more than 65536 entries.
class WurzelCode {
public:
    WurzelCode(int count, int bits) : count_(count), scale_(static_cast<double>((1 << bits) - 1)) {
        const int entries = (count < 65535 ? count : 65535) + 1;
        try {
            table_.resize(static_cast<size_t>(entries));
            for (int i = 0; i < entries; ++i) table_[static_cast<size_t>(i)] = Compute(i);
        } catch (const std::bad_alloc&) {
            table_.clear();  // compute per pixel instead: same values
        }
    }
    int operator()(int v) const {
        if (v > count_) v = count_;
        return table_.empty() ? Compute(v) : table_[static_cast<size_t>(v)];
    }

private:
    int Compute(int i) const {
        return static_cast<int>(scale_ * std::sqrt(static_cast<double>(i) / count_) + 0.5);
    }
    int count_;
    double scale_;
    std::vector<int> table_;
};

// The decoder squares the code and scales back to 0 .. count. Done in 64 bits
// (the products leave 32 bits for codes wider than 8 bits) and saturated to
// the sample range.
uint16_t Dekodiere(int64_t code, int count, int bits) {
    const uint64_t m = (uint64_t(1) << bits) - 1;
    const uint64_t v = static_cast<uint64_t>(code);
    return pixcore::ToSample(static_cast<int64_t>(v * v * static_cast<uint64_t>(count) / (m * m)));
}

int CheckCoding(int count, int bits) {
    if (count < 1) return -1;
    if (bits < 1 || bits > 16) return -2;
    return 0;
}

// Gradient kernel: m = mean of |in(q) - in(p)| over the neighbours q at
// distance d that lie inside the plane; out(p) = f(m, in(p)).
template <class F>
int Gradient(int d, const CI2Matrix* in, CI2Matrix* out, F f) {
    if (!SameSize(in, out)) return -1;
    if (d < 1) return -2;
    if (d >= in->columns) return -3;
    if (d >= in->rows) return -4;
    const int rows = in->rows, cols = in->columns;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* line = Row(in, r);
        uint16_t* target = Row(out, r);
        for (int c = 0; c < cols; ++c) {
            const int p = line[c];
            int sum = 0, n = 0;
            // Below twice the distance in both sizes, a pixel near the
            // middle has no neighbour at distance d: it takes the nearest
            // shorter distance that has one. Distance 1 always has one,
            // since d is below both sizes.
            for (int e = d; n == 0 && e >= 1; --e) {
                if (r - e >= 0) { sum += std::abs(Row(in, r - e)[c] - p); ++n; }
                if (r + e < rows) { sum += std::abs(Row(in, r + e)[c] - p); ++n; }
                if (c - e >= 0) { sum += std::abs(line[c - e] - p); ++n; }
                if (c + e < cols) { sum += std::abs(line[c + e] - p); ++n; }
            }
            target[c] = f(sum / n, p);
        }
    }
    return 0;
}

} // namespace

// ---- Copies, conversion and arithmetic ----

int SchnelleBildCopy(const CI2Matrix* in, CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    if (in->data != out->data && Pixels(in) > 0)
        std::memcpy(out->data, in->data, static_cast<size_t>(Pixels(in)) * sizeof(uint16_t));
    return 0;
}

int SchnelleBildCopy(const CI1Matrix* in, CI1Matrix* out) {
    if (!SameSize(in, out)) return -1;
    if (in->data != out->data && Pixels(in) > 0) std::memcpy(out->data, in->data, static_cast<size_t>(Pixels(in)));
    return 0;
}

// The conversions run per developed frame. An 8-bit store may alias
// anything, so the element-by-element loop re-read its bound and pointers
// after every store; here they are local, and planes that share no memory
// go through restrict-qualified pointers, once per instruction set. Planes
// that overlap keep the element-by-element order, which defines what they
// get.
template <class Von, class Nach, class F>
void Wandle(const Von* in, Nach* out, F f) {
    const int64_t n = Pixels(in);
    const auto* von = in->data;
    auto* nach = out->data;
    if (pixcore::Ueberlappen(von, static_cast<size_t>(n) * sizeof *von, nach, static_cast<size_t>(n) * sizeof *nach)) {
        for (int64_t i = 0; i < n; ++i) nach[i] = f(von[i]);
        return;
    }
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        const auto* __restrict v = von;
        auto* __restrict z = nach;
        for (int64_t i = 0; i < n; ++i) z[i] = f(v[i]);
    });
}

int Convert(const CI1Matrix* in, CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    Wandle(in, out, [](uint8_t v) { return static_cast<uint16_t>(v); });
    return 0;
}

int Convert(const CI2Matrix* in, CI1Matrix* out) {
    if (!SameSize(in, out)) return -1;
    Wandle(in, out, [](uint16_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); });
    return 0;
}

int BildSpiegelung(const CI2Matrix* in, CI2Matrix* out) {
    if (out->columns != in->rows || out->rows != in->columns || !Holds(in) || !Holds(out)) return -1;
    if (Pixels(in) == 0) return 0;
    for (int r = 0; r < out->rows; ++r) {
        uint16_t* target = Row(out, r);
        for (int c = 0; c < out->columns; ++c) target[c] = Row(in, c)[r];
    }
    return 0;
}

int BildDifferenzBetrag(const CI2Matrix* a, const CI2Matrix* b, CI2Matrix* out) {
    if (!SameSize(a, b) || !SameSize(a, out)) return -1;
    for (int64_t i = 0; i < Pixels(a); ++i)
        out->data[i] = static_cast<uint16_t>(std::abs(int(a->data[i]) - int(b->data[i])));
    return 0;
}

int BildTiefpass(int wNew, int wOld, const CI2Matrix* in, CI2Matrix* acc) {
    if (wNew <= 0) return 1;
    if (wOld <= 0) return 2;
    if (!SameSize(in, acc)) return 3;
    // 64-bit products: large weights must not overflow; the truncated weighted
    // mean is the same for every form of the weights.
    const int64_t sum = static_cast<int64_t>(wNew) + wOld;
    for (int64_t i = 0; i < Pixels(in); ++i)
        acc->data[i] = static_cast<uint16_t>((int64_t(wNew) * in->data[i] + int64_t(wOld) * acc->data[i]) / sum);
    return 0;
}

int BildMittelwert(const CI2Matrix* in, double& mean) {
    const int64_t n = Pixels(in);
    if (n == 0) {
        mean = -1;
        return -1;
    }
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) sum += in->data[i];
    mean = sum / static_cast<double>(n);
    return 0;
}

// ---- Point operations ----

int Digitalisierung(int threshold, int below, int above, CI2Matrix* m) {
    for (int64_t i = 0; i < Pixels(m); ++i) {
        const int v = m->data[i];
        const int to = v < threshold ? below : above;
        if (to >= 0) m->data[i] = static_cast<uint16_t>(to);
    }
    return 0;
}

int Segmentierung0(int low, int high, int vLow, int vMid, int vHigh, CI2Matrix* m) {
    for (int64_t i = 0; i < Pixels(m); ++i) {
        const int v = m->data[i];
        const int to = v < low ? vLow : v > high ? vHigh : vMid;
        if (to >= 0) m->data[i] = static_cast<uint16_t>(to);
    }
    return 0;
}

int WurzelTransformation(CI2Matrix* m, int count, int bits) {
    if (int code = CheckCoding(count, bits)) return code;
    const WurzelCode T(count, bits);
    for (int64_t i = 0; i < Pixels(m); ++i) m->data[i] = static_cast<uint16_t>(T(m->data[i]));
    return 0;
}

int QuadratTransformation(CI2Matrix* m, int count, int bits) {
    if (int code = CheckCoding(count, bits)) return code;
    for (int64_t i = 0; i < Pixels(m); ++i) m->data[i] = Dekodiere(m->data[i], count, bits);
    return 0;
}

int WurzelQuadratTransformation(CI2Matrix* m, int count, int bits) {
    if (int code = CheckCoding(count, bits)) return code;
    const WurzelCode T(count, bits);
    for (int64_t i = 0; i < Pixels(m); ++i) m->data[i] = Dekodiere(T(m->data[i]), count, bits);
    return 0;
}

// ---- Regions and borders ----

int BVA_CopyMatrix(const CBereich* region, const CI2Matrix* in, CI2Matrix* out) {
    const int r0 = region->firstRow, c0 = region->firstColumn;
    // The block must lie inside in: a region near in's edge would otherwise
    // read beyond the buffer.
    if (r0 < 0 || c0 < 0 || static_cast<int64_t>(r0) + out->rows > in->rows ||
        static_cast<int64_t>(c0) + out->columns > in->columns || !Holds(in) || !Holds(out))
        return -1;
    if (Pixels(out) == 0) return 0;
    if (r0 == 0 && c0 == 0 && in->rows == out->rows && in->columns == out->columns) {
        if (in->data != out->data)
            std::memcpy(out->data, in->data, static_cast<size_t>(Pixels(out)) * sizeof(uint16_t));
        return 0;
    }
    for (int r = 0; r < out->rows; ++r)
        std::memmove(Row(out, r), Row(in, r0 + r) + c0, static_cast<size_t>(out->columns) * sizeof(uint16_t));
    return 0;
}

int BVA_CopyMatrix(const CBereich* region, const CI2Matrix* in, const CPunkt* at, CI2Matrix* out) {
    Rect rect;
    if (!Holds(in) || !Holds(out) || !GoodRect(region, in->rows, in->columns, at, out->rows, out->columns, rect))
        return -1;
    ForRect(rect, in->data, in->columns, at, out->data, out->columns, [&](const uint16_t* s, uint16_t* d) {
        std::memmove(d, s, static_cast<size_t>(rect.columns) * sizeof(uint16_t));
    });
    return 0;
}

int BVA_CopyMatrix2(const CBereich* region, const CI2Matrix* in, const CPunkt* at, CI2Matrix* out,
                    int threshold) {
    Rect rect;
    if (!Holds(in) || !Holds(out) || !GoodRect(region, in->rows, in->columns, at, out->rows, out->columns, rect))
        return -1;
    ForRect(rect, in->data, in->columns, at, out->data, out->columns, [&](const uint16_t* s, uint16_t* d) {
        for (int c = 0; c < rect.columns; ++c)
            if (s[c] > threshold) d[c] = s[c];
    });
    return 0;
}

int BVA_CopyMatrix2(const CBereich* region, const C3I2Matrizen* in, const CPunkt* at, C3I2Matrizen* out,
                    int t1, int t2, int t3) {
    auto holds = [](const C3I2Matrizen* m) {
        return m->rows <= 0 || m->columns <= 0 || (m->plane1 && m->plane2 && m->plane3);
    };
    Rect rect;
    if (!holds(in) || !holds(out) || !GoodRect(region, in->rows, in->columns, at, out->rows, out->columns, rect))
        return -1;
    if (t2 < 0) t2 = t1;
    if (t3 < 0) t3 = t1;
    for (int r = 0; r < rect.rows; ++r) {
        const int64_t src = static_cast<int64_t>(rect.firstRow + r) * in->columns + rect.firstColumn;
        const int64_t dst = static_cast<int64_t>(at->row + r) * out->columns + at->column;
        for (int c = 0; c < rect.columns; ++c) {
            const uint16_t a = in->plane1[src + c], b = in->plane2[src + c], d = in->plane3[src + c];
            if (a >= t1 && b >= t2 && d >= t3) {
                out->plane1[dst + c] = a;
                out->plane2[dst + c] = b;
                out->plane3[dst + c] = d;
            }
        }
    }
    return 0;
}

int BVA_XORMatrix(const CBereich* region, const CI2Matrix* in, const CPunkt* at, CI2Matrix* out, int) {
    Rect rect;
    if (!Holds(in) || !Holds(out) || !GoodRect(region, in->rows, in->columns, at, out->rows, out->columns, rect))
        return -1;
    ForRect(rect, in->data, in->columns, at, out->data, out->columns, [&](const uint16_t* s, uint16_t* d) {
        for (int c = 0; c < rect.columns; ++c) d[c] = static_cast<uint16_t>((s[c] ^ d[c]) & 0x3FFF);
    });
    return 0;
}

int BVA_RandSpiegelung(const CBereich* region, CI2Matrix* m) {
    const int rows = m->rows, cols = m->columns;
    if (region->firstColumn > cols / 2 || region->firstRow > rows / 2 || region->lastColumn < cols / 2 ||
        region->lastRow < rows / 2 || !Holds(m))
        return -1;
    if (Pixels(m) == 0) return 0;
    const size_t lineBytes = static_cast<size_t>(cols) * sizeof(uint16_t);
    const int firstRow = region->firstRow, lastRow = region->lastRow;
    const int firstCol = region->firstColumn, lastCol = region->lastColumn;
    // The checks above keep every source row and column inside the plane.
    for (int k = 0; k < firstRow; ++k) std::memcpy(Row(m, firstRow - 1 - k), Row(m, firstRow + k), lineBytes);
    for (int k = 0; lastRow + 1 + k < rows; ++k) std::memcpy(Row(m, lastRow + 1 + k), Row(m, lastRow - k), lineBytes);
    for (int r = 0; r < rows; ++r) {
        uint16_t* line = Row(m, r);
        for (int k = 0; k < firstCol; ++k) line[firstCol - 1 - k] = line[firstCol + k];
        for (int k = 0; lastCol + 1 + k < cols; ++k) line[lastCol + 1 + k] = line[lastCol - k];
    }
    return 0;
}

int SetMatrixRand(const CBereich* region, int fill, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) {
    // The three planes are filled with p1's geometry: smaller ones would be
    // written past their end.
    if (!SameSize(p1, p2) || !SameSize(p1, p3)) return -1;
    if (Pixels(p1) == 0) return 0;
    const int rows = p1->rows, cols = p1->columns;
    const int byte = fill < 0 ? 0 : (fill & 0xFF);
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    const int top = clamp(region->firstRow, 0, rows);          // rows 0 .. top - 1
    const int bottom = clamp(region->lastRow + 1, 0, rows);    // rows bottom .. rows - 1
    const int left = clamp(region->firstColumn, 0, cols);      // columns 0 .. left - 1
    const int right = clamp(region->lastColumn + 1, 0, cols);  // columns right .. cols - 1
    for (CI2Matrix* p : {p1, p2, p3}) {
        const size_t lineBytes = static_cast<size_t>(cols) * sizeof(uint16_t);
        for (int r = 0; r < top; ++r) std::memset(Row(p, r), byte, lineBytes);
        for (int r = bottom; r < rows; ++r) std::memset(Row(p, r), byte, lineBytes);
        for (int r = top; r < bottom; ++r) {
            std::memset(Row(p, r), byte, static_cast<size_t>(left) * sizeof(uint16_t));
            if (right < cols) std::memset(Row(p, r) + right, byte, static_cast<size_t>(cols - right) * sizeof(uint16_t));
        }
    }
    return 0;
}

// ---- Bayer lattices, subsampling, statistics ----

namespace {
int LatticeCheck(int phase, const CI2Matrix* bayer, const CI2Matrix* plane) {
    if (plane->columns < bayer->columns / 2 || plane->rows < bayer->rows / 2 || !Holds(plane) || !Holds(bayer))
        return -1;
    // Another phase would address rows or columns outside the mosaic.
    if (phase < 0 || phase > 3) return -2;
    return 0;
}
} // namespace

int ExtractFarbeAusBayermatrix(int phase, const CI2Matrix* bayer, CI2Matrix* plane) {
    if (int code = LatticeCheck(phase, bayer, plane)) return code;
    const int r0 = phase / 2, c0 = phase % 2;
    for (int i = 0; i < bayer->rows / 2; ++i) {
        const uint16_t* src = Row(bayer, r0 + 2 * i) + c0;
        uint16_t* dst = Row(plane, i);
        for (int j = 0; j < bayer->columns / 2; ++j) dst[j] = src[2 * j];
    }
    return 0;
}

int CopyFarbeInBayermatrix(int phase, const CI2Matrix* plane, CI2Matrix* bayer) {
    if (int code = LatticeCheck(phase, bayer, plane)) return code;
    const int r0 = phase / 2, c0 = phase % 2;
    for (int i = 0; i < bayer->rows / 2; ++i) {
        uint16_t* dst = Row(bayer, r0 + 2 * i) + c0;
        const uint16_t* src = Row(plane, i);
        for (int j = 0; j < bayer->columns / 2; ++j) dst[2 * j] = src[j];
    }
    return 0;
}

int CopyBayermatrixToRGB(int type, const CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    if (!SameSize(bayer, red) || !SameSize(bayer, green) || !SameSize(bayer, blue)) return -1;
    for (CI2Matrix* p : {red, green, blue})
        if (Pixels(p) > 0) std::memset(p->data, 0, static_cast<size_t>(Pixels(p)) * sizeof(uint16_t));
    // Colour of each cell position, top row first.
    CI2Matrix* cell[4];
    switch (type) {
    case 1: cell[0] = green; cell[1] = red; cell[2] = blue; cell[3] = green; break;
    case 2: cell[0] = green; cell[1] = blue; cell[2] = red; cell[3] = green; break;
    case 3: cell[0] = blue; cell[1] = green; cell[2] = green; cell[3] = red; break;
    default: cell[0] = red; cell[1] = green; cell[2] = green; cell[3] = blue; break;
    }
    const int rows = bayer->rows / 2 * 2, cols = bayer->columns / 2 * 2;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* src = Row(bayer, r);
        for (int c = 0; c < cols; ++c) Row(cell[(r & 1) * 2 + (c & 1)], r)[c] = src[c];
    }
    return 1;
}

int BildUnterAbtastung(int step, int firstRow, int firstColumn, const CI2Matrix* in, CI2Matrix* out) {
    if (step < 2) return -1;
    if (out->rows <= 0 || out->columns <= 0 || !out->data) return -2;
    if (Pixels(in) == 0) return 0;
    for (int i = 0; i < out->rows; ++i) {
        const int64_t sr = firstRow + static_cast<int64_t>(i) * step;
        if (sr < 0) continue;
        if (sr >= in->rows) break;
        const uint16_t* src = Row(in, sr);
        uint16_t* dst = Row(out, i);
        for (int j = 0; j < out->columns; ++j) {
            const int64_t sc = firstColumn + static_cast<int64_t>(j) * step;
            if (sc < 0) continue;
            if (sc >= in->columns) break;
            dst[j] = src[sc];
        }
    }
    return 0;
}

int MatrixZeilenKorrelation(const CI2Matrix* in, double tolerance, IVektor* out) {
    const int rows = in->rows > 0 ? in->rows : 0;
    const int cols = in->columns > 0 ? in->columns : 0;
    try {
        out->Create(rows, 0);
        IVektor sums(rows);
        for (int r = 0; r < rows; ++r) {
            // 64-bit while summing: the scratch keeps 32-bit sums, which hold
            // any row of up to 32768 full-scale samples.
            int64_t s = 0;
            const uint16_t* line = Pixels(in) ? Row(in, r) : nullptr;
            for (int c = 0; line && c < cols; ++c) s += line[c];
            sums.data[r] = static_cast<int>(pixcore::Clamp<int64_t>(s, 0, INT32_MAX));
        }
        // Truncated to an int; a tolerance beyond the int range is held at
        // the range's ends.
        const int T = pixcore::TruncClamp<int>(cols * tolerance);
        for (int r = 0; r < rows; ++r)
            if (sums.data[r] < T) out->data[r] = -1;
        const double limit = cols * tolerance * tolerance;
        for (int j = 0; j < rows; ++j) {
            if (out->data[j] != 0) continue;
            for (int k = j + 1; k < rows; ++k) {
                // An all-zero row has no ratio; as in IEEE arithmetic (which
                // would give a NaN distance) it is never a repeat.
                if (out->data[k] != 0 || sums.data[k] == 0) continue;
                const double q = static_cast<double>(sums.data[j]) / sums.data[k];
                const uint16_t* a = Row(in, j);
                const uint16_t* b = Row(in, k);
                double e = 0.0;
                for (int c = 0; c < cols; ++c) {
                    const double diff = a[c] - q * b[c];
                    e += diff * diff;
                }
                if (limit > e) out->data[k] = j + 1;
            }
        }
        int independent = 0;
        for (int r = 0; r < rows; ++r) independent += out->data[r] == 0;
        return independent;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int ParallelerGradientenBetrag(int d, const CI2Matrix* in, CI2Matrix* out) {
    return Gradient(d, in, out, [](int m, int) { return static_cast<uint16_t>(m); });
}

int ParallelerGradientenBetragRelativ(int d, const CI2Matrix* in, CI2Matrix* out) {
    return Gradient(d, in, out, [](int m, int p) { return pixcore::ToSample(int64_t(m) * 100 / (p + 1)); });
}

int ParallelerGradientenBetragRelativ1(int d, const CI2Matrix* in, CI2Matrix* out) {
    return Gradient(d, in, out,
                    [](int m, int p) { return p >= 100 ? static_cast<uint16_t>(m) : pixcore::ToSample(int64_t(m) * 100 / (p + 1)); });
}
