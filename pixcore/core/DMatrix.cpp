#include "pixcore/DMatrix.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Number of elements a matrix really holds: a size that is not positive (or
// a missing buffer) holds none, so two negative sizes never multiply into a
// positive count.
int64_t Elements(const DMatrix* m) {
    if (!m->data || m->rows <= 0 || m->columns <= 0) return 0;
    return static_cast<int64_t>(m->rows) * m->columns;
}

int64_t Length(const DVektor* v) { return v->data && v->n > 0 ? v->n : 0; }

// Allocates first and releases afterwards, so an exhausted heap leaves the
// object as it was.
template <class T>
T* NewElements(int64_t n) {
    return n > 0 ? new T[static_cast<size_t>(n)] : nullptr;
}

bool Inside(int64_t value, int64_t limit) { return value >= 0 && value < limit; }

// Copy of a matrix's elements, for products whose output shares a buffer
// with an input.
std::vector<double> Snapshot(const DMatrix* m) {
    return std::vector<double>(m->data, m->data + Elements(m));
}

template <class T>
void ReverseBytes(T* value) {
    unsigned char* b = reinterpret_cast<unsigned char*>(value);
    for (size_t i = 0, j = sizeof(T) - 1; i < j; ++i, --j) {
        unsigned char t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

// Ramp over `length` entries from v[s]: v[s + k] = v[s] + k * d.
void Ramp(DVektor* v, int64_t s, int length, double d) {
    const double base = v->data[s];
    for (int k = 0; k < length; ++k) v->data[s + k] = base + k * d;
}

// The segments of three steps starting at first, first + 3, ... (n of them);
// a segment is written only when its four entries exist.
void Segments(DVektor* v, int64_t first, int n) {
    const int64_t len = Length(v);
    for (int k = 0; k < n; ++k) {
        const int64_t s = first + 3 * static_cast<int64_t>(k);
        if (len < s + 4) continue;
        Ramp(v, s, 4, (v->data[s + 3] - v->data[s]) / 3);
    }
}

} // namespace

// ---- DMatrix, DVektor, IVektor ----

DMatrix::DMatrix(int r, int c) : rows(0), columns(0), data(nullptr) { Create(r, c); }

DMatrix::~DMatrix() { delete[] data; }

int DMatrix::Create(int r, int c) {
    double* fresh = (r > 0 && c > 0) ? NewElements<double>(static_cast<int64_t>(r) * c) : nullptr;
    delete[] data;
    data = fresh;
    rows = r;
    columns = c;
    return 1;
}

int DMatrix::Init(const DMatrix* other) {
    // Re-creating itself would release the source before the copy.
    if (other == this) return 0;
    Create(other->rows, other->columns);
    if (data && other->data) std::memcpy(data, other->data, Elements(this) * sizeof(double));
    return 0;
}

namespace {
// DVektor and IVektor share their life cycle; only the element type differs.
template <class V, class T>
int CreateVector(V& v, int len) {
    T* fresh = NewElements<T>(len);
    delete[] v.data;
    v.data = fresh;
    v.n = len;
    return 1;
}

template <class V, class T>
int CreateVector(V& v, int len, T value) {
    CreateVector<V, T>(v, len);
    for (int i = 0; v.data && i < len; ++i) v.data[i] = value;
    return 1;
}
} // namespace

DVektor::DVektor(int len) : n(0), data(nullptr) { Create(len); }
DVektor::~DVektor() { delete[] data; }
int DVektor::Create(int len) { return CreateVector<DVektor, double>(*this, len); }
int DVektor::Create(int len, double value) { return CreateVector(*this, len, value); }

IVektor::IVektor(int len) : n(0), data(nullptr) { Create(len); }
IVektor::~IVektor() { delete[] data; }
int IVektor::Create(int len) { return CreateVector<IVektor, int>(*this, len); }
int IVektor::Create(int len, int value) { return CreateVector(*this, len, value); }

int IVektor::Create(const IVektor* other) {
    if (other == this) return 1;
    Create(other->n);
    if (data && other->data) std::memcpy(data, other->data, static_cast<size_t>(n) * sizeof(int));
    return 1;
}

// ---- Bounded int lists ----

IntVektorListe::IntVektorListe() : capacity(0), count(0), items(nullptr) {}
IntVektorListe::~IntVektorListe() = default;

int IntVektorListe::Init(int cap, int used, int* buffer) {
    capacity = cap;
    count = used;
    items = buffer;
    return 0;
}

int IntVektorListe::Clear() {
    capacity = 0;
    count = 0;
    items = nullptr;
    return 0;
}

IntVektorListe2::IntVektorListe2() = default;
IntVektorListe2::~IntVektorListe2() = default;

int IntVektorListe2::Append(int value) {
    if (count < capacity) items[count++] = value;
    return 0;
}

int IntVektorListe2::Insert(int index, int value) {
    if (index < 0) return 1;
    if (count >= capacity) return 0;
    if (index < count) {
        std::memmove(items + index + 1, items + index, static_cast<size_t>(count - index) * sizeof(int));
        items[index] = value;
    } else {
        items[count] = value;
    }
    ++count;
    return 0;
}

int IntVektorListe2::Delete(int index) {
    if (index < 0) return 1;
    if (index >= count) return 0;
    std::memmove(items + index, items + index + 1, static_cast<size_t>(count - index - 1) * sizeof(int));
    --count;
    return 0;
}

int IntVektorListe2::FindFirstUnusedIndex(int& out) {
    // The answer is at most count, so only candidates 0 .. count are tried;
    // no scratch memory is needed.
    for (int candidate = 0;; ++candidate) {
        bool used = false;
        for (int i = 0; i < count && !used; ++i) used = items[i] == candidate;
        if (!used) {
            out = candidate;
            return 0;
        }
    }
}

IntVektorListe* CreateIntVektorListe() { return new IntVektorListe2(); }

// ---- Block copies ----
// Besides the sizes, negative positions are refused: they would address
// memory in front of the matrix.

int MatrixAusschnitt(const DMatrix* source, DMatrix* block, int row, int column) {
    if (row < 0 || column < 0) return -1;
    if (source->rows < static_cast<int64_t>(row) + block->rows ||
        source->columns < static_cast<int64_t>(column) + block->columns)
        return -1;
    if (Elements(block) == 0) return 1;
    for (int r = 0; r < block->rows; ++r)
        std::memcpy(block->data + static_cast<int64_t>(r) * block->columns,
                    source->data + static_cast<int64_t>(row + r) * source->columns + column,
                    static_cast<size_t>(block->columns) * sizeof(double));
    return 1;
}

int MatrixEinbau(DMatrix* target, const DMatrix* block, int row, int column) {
    if (row < 0 || column < 0) return -1;
    if (target->rows < static_cast<int64_t>(row) + block->rows ||
        target->columns < static_cast<int64_t>(column) + block->columns)
        return -1;
    if (Elements(block) == 0) return 1;
    for (int r = 0; r < block->rows; ++r)
        std::memcpy(target->data + static_cast<int64_t>(row + r) * target->columns + column,
                    block->data + static_cast<int64_t>(r) * block->columns,
                    static_cast<size_t>(block->columns) * sizeof(double));
    return 1;
}

namespace {
bool RowFits(const DMatrix* m, const DVektor* v, int row, int firstColumn) {
    return row >= 0 && firstColumn >= 0 && row < m->rows &&
           static_cast<int64_t>(firstColumn) + v->n <= m->columns;
}
bool ColumnFits(const DMatrix* m, const DVektor* v, int firstRow, int column) {
    return firstRow >= 0 && column >= 0 && column < m->columns &&
           static_cast<int64_t>(firstRow) + v->n <= m->rows;
}
} // namespace

int ZeilenAusschnitt(const DMatrix* m, DVektor* v, int row, int firstColumn) {
    if (!RowFits(m, v, row, firstColumn)) return -1;
    for (int64_t i = 0; i < Length(v); ++i)
        v->data[i] = m->data[static_cast<int64_t>(row) * m->columns + firstColumn + i];
    return 1;
}

int ZeilenEinbau(DMatrix* m, const DVektor* v, int row, int firstColumn) {
    if (!RowFits(m, v, row, firstColumn)) return -1;
    for (int64_t i = 0; i < Length(v); ++i)
        m->data[static_cast<int64_t>(row) * m->columns + firstColumn + i] = v->data[i];
    return 1;
}

int SpaltenAusschnitt(const DMatrix* m, DVektor* v, int firstRow, int column) {
    if (!ColumnFits(m, v, firstRow, column)) return -1;
    for (int64_t i = 0; i < Length(v); ++i)
        v->data[i] = m->data[(firstRow + i) * m->columns + column];
    return 1;
}

int SpaltenEinbau(DMatrix* m, const DVektor* v, int firstRow, int column) {
    if (!ColumnFits(m, v, firstRow, column)) return -1;
    for (int64_t i = 0; i < Length(v); ++i)
        m->data[(firstRow + i) * m->columns + column] = v->data[i];
    return 1;
}

// ---- Norms ----

double MNorm(const DMatrix* m) {
    double sum = 0.0;
    for (int64_t i = 0; i < Elements(m); ++i) sum += m->data[i] * m->data[i];
    return sum;
}

double MNorm1(const DMatrix* m) {
    double largest = 0.0;
    for (int64_t i = 0; i < Elements(m); ++i)
        if (std::fabs(m->data[i]) > largest) largest = std::fabs(m->data[i]);
    return largest;
}

// ---- Arithmetic ----

int MatrixMultiplikation(const DMatrix* a, double factor, DMatrix* c) {
    if (static_cast<int64_t>(a->rows) * a->columns != static_cast<int64_t>(c->rows) * c->columns ||
        Elements(a) != Elements(c))
        return -1;
    for (int64_t i = 0; i < Elements(c); ++i) c->data[i] = factor * a->data[i];
    return 1;
}

int MatrixMultiplikation(const DMatrix* a, const DMatrix* b, DMatrix* c) {
    if (a->columns != b->rows) return -1;
    if (c->rows != a->rows) return -2;
    if (b->columns != c->columns) return -3;
    if (Elements(c) == 0) return 1;
    // An output that shares a buffer with an input would be read after it
    // was overwritten: multiply from copies then.
    std::vector<double> ca, cb;
    const double* pa = a->data;
    const double* pb = b->data;
    if (c->data == a->data) { ca = Snapshot(a); pa = ca.data(); }
    if (c->data == b->data) { cb = Snapshot(b); pb = cb.data(); }
    const int n = a->columns, cols = b->columns;
    for (int i = 0; i < c->rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += pa[static_cast<int64_t>(i) * n + k] * pb[static_cast<int64_t>(k) * cols + j];
            c->data[static_cast<int64_t>(i) * cols + j] = sum;
        }
    return 1;
}

int MatrixVektorMultiplikation(const DMatrix* a, const DVektor* x, DVektor* y) {
    if (a->columns != x->n) return -1;
    if (a->rows != y->n) return -2;
    if (Length(y) == 0) return 1;
    std::vector<double> cx;
    const double* px = x->data;
    if (y->data == x->data) {
        cx.assign(x->data, x->data + Length(x));
        px = cx.data();
    }
    for (int i = 0; i < a->rows; ++i) {
        double sum = 0.0;
        for (int k = 0; k < a->columns; ++k) sum += a->data[static_cast<int64_t>(i) * a->columns + k] * px[k];
        y->data[i] = sum;
    }
    return 1;
}

namespace {
// The caller's "b must hold as many" is checked too: a shorter b would be
// read past its end.
template <class Op>
int ElementWise(const DMatrix* a, const DMatrix* b, DMatrix* c, Op op) {
    const int64_t n = Elements(a);
    if (static_cast<int64_t>(a->rows) * a->columns != static_cast<int64_t>(c->rows) * c->columns ||
        n != Elements(c) || n != Elements(b))
        return -1;
    for (int64_t i = 0; i < n; ++i) c->data[i] = op(a->data[i], b->data[i]);
    return 1;
}
} // namespace

int MatrixAddition(const DMatrix* a, const DMatrix* b, DMatrix* c) {
    return ElementWise(a, b, c, [](double x, double y) { return x + y; });
}

int MatrixSubtraktion(const DMatrix* a, const DMatrix* b, DMatrix* c) {
    return ElementWise(a, b, c, [](double x, double y) { return x - y; });
}

int VektorAddition(const DVektor* a, const DVektor* b, DVektor* c) {
    if (a->n != b->n || a->n != c->n) return -1;
    for (int64_t i = 0; i < Length(c); ++i) c->data[i] = a->data[i] + b->data[i];
    return 1;
}

int MatrixTransponierung(const DMatrix* a, DMatrix* b) {
    if (a->columns != b->rows) return -1;
    if (b->columns != a->rows) return -2;
    if (Elements(b) == 0) return 1;
    std::vector<double> ca;
    const double* pa = a->data;
    if (b->data == a->data) {
        ca = Snapshot(a);
        pa = ca.data();
    }
    for (int r = 0; r < b->rows; ++r)
        for (int c = 0; c < b->columns; ++c)
            b->data[static_cast<int64_t>(r) * b->columns + c] = pa[static_cast<int64_t>(c) * a->columns + r];
    return 1;
}

int EinheitsMatrix(DMatrix* m, int n) {
    m->Create(n, n);
    for (int64_t i = 0; i < Elements(m); ++i) m->data[i] = 0.0;
    for (int i = 0; m->data && i < n; ++i) m->data[static_cast<int64_t>(i) * n + i] = 1.0;
    return 1;
}

int MInvers(const DMatrix* a, DMatrix* inverse, double eps, int maxIterations) {
    if (a->rows != a->columns) return -1;
    const int n = a->rows;
    if (inverse->columns != n) return -2;
    if (inverse->rows != n) return -3;
    if (Elements(inverse) == 0) return 1;

    const size_t nn = static_cast<size_t>(n) * n;
    const double norm = MNorm(a);
    if (norm == 0.0) {
        // The zero matrix has no inverse and its scale factor would divide by
        // zero; its pseudo-inverse, the limit the iteration reaches for any
        // other singular matrix, is zero.
        std::memset(inverse->data, 0, nn * sizeof(double));
        return 1;
    }
    const double f = 1.0 / (1.1 * std::sqrt(norm));

    // E = f a; X starts as the transpose of E. Working on local copies keeps
    // the result right when inverse is a itself.
    std::vector<double> E(nn), X(nn), M(nn), L(nn), Xn(nn);
    for (size_t i = 0; i < nn; ++i) E[i] = f * a->data[i];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) X[static_cast<size_t>(r) * n + c] = E[static_cast<size_t>(c) * n + r];

    auto multiply = [n](const std::vector<double>& p, const std::vector<double>& q, std::vector<double>& out) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int k = 0; k < n; ++k) sum += p[static_cast<size_t>(i) * n + k] * q[static_cast<size_t>(k) * n + j];
                out[static_cast<size_t>(i) * n + j] = sum;
            }
    };

    if (eps + 1 > eps) {
        for (int it = 0; it < maxIterations; ++it) {
            multiply(X, E, M);
            multiply(M, X, L);
            for (size_t i = 0; i < nn; ++i) Xn[i] = 2 * X[i] - L[i];
            multiply(Xn, E, M);
            double residual = 0.0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double d = std::fabs(M[static_cast<size_t>(i) * n + j] - (i == j ? 1.0 : 0.0));
                    if (d > residual) residual = d;
                }
            X.swap(Xn);
            if (residual <= eps) break;
        }
    }
    for (size_t i = 0; i < nn; ++i) inverse->data[i] = f * X[i];
    return 1;
}

// ---- Byte order ----

int EndianConvertierungShortVektor(int n, uint16_t* words) {
    for (int i = 0; words && i < n; ++i) words[i] = static_cast<uint16_t>((words[i] >> 8) | (words[i] << 8));
    return 1;
}

int EndianConvertierungShort(uint16_t* value) {
    ReverseBytes(value);
    return 0;
}

int EndianConvertierungLong(int32_t* value) {
    ReverseBytes(value);
    return 0;
}

int EndianConvertierungDouble(double* value) {
    ReverseBytes(value);
    return 0;
}

// ---- Interpolation ----
// Besides the defined range test (first + count against the line's size),
// every cell that is read or written must lie inside the matrix and the
// knots must differ (a = b would divide by zero); otherwise -1 and nothing
// is written.

namespace {
// Every matrix interpolation runs along a straight line of cells: position t
// is the cell (r0 + t dr, c0 + t dc). first, a, b and count are positions;
// `limit` is the size the defined range test checks first + count against. The line is
// straight, so its two written ends and the two knots inside the matrix put
// every touched cell inside.
int LineInterpolation(DMatrix* m, int64_t r0, int64_t c0, int dr, int dc, int limit, int first, int a, int b,
                      int count) {
    if (static_cast<int64_t>(first) + count > limit) return -1;
    auto inside = [&](int64_t t) { return Inside(r0 + t * dr, m->rows) && Inside(c0 + t * dc, m->columns); };
    if (first < 0 || a == b || !m->data || !inside(a) || !inside(b)) return -1;
    if (count > 0 && (!inside(first) || !inside(static_cast<int64_t>(first) + count - 1))) return -1;
    auto cell = [&](int64_t t) -> double& { return m->data[(r0 + t * dr) * m->columns + c0 + t * dc]; };
    const double va = cell(a);
    const double slope = (cell(b) - va) / (b - a);
    for (int i = 0; i < count; ++i) cell(first + i) = va + slope * (first + i - a);
    return 1;
}
} // namespace

int SpaltenInterpolation(DMatrix* m, int row, int first, int a, int b, int count) {
    return LineInterpolation(m, row, 0, 0, 1, m->columns, first, a, b, count);
}

int ZeilenInterpolation(DMatrix* m, int first, int column, int a, int b, int count) {
    return LineInterpolation(m, 0, column, 1, 0, m->rows, first, a, b, count);
}

// The diagonal through (first, column): row r holds the cell at column
// column + (r - first) going down to the right, column - (r - first) going
// down to the left.
int DiagonaleLORUInterpolation(DMatrix* m, int first, int column, int a, int b, int count) {
    return LineInterpolation(m, 0, static_cast<int64_t>(column) - first, 1, 1, m->rows, first, a, b, count);
}

int DiagonaleROLUInterpolation(DMatrix* m, int first, int column, int a, int b, int count) {
    return LineInterpolation(m, 0, static_cast<int64_t>(column) + first, 1, -1, m->rows, first, a, b, count);
}

int VektorInterpolation(DVektor* v, int first, int a, int b, int count) {
    if (static_cast<int64_t>(first) + count > v->n) return -1;
    const int64_t len = Length(v);
    if (first < 0 || !Inside(a, len) || !Inside(b, len) || a == b) return -1;
    const double va = v->data[a];
    const double slope = (v->data[b] - va) / (b - a);
    for (int i = 0; i < count; ++i) v->data[first + i] = va + slope * (first + i - a);
    return 1;
}

int RandVektorInterpolation0(DVektor* v, int n) {
    Segments(v, 0, n);
    const int64_t s = 3 * static_cast<int64_t>(n);
    if (n >= 0 && Length(v) >= s + 5) Ramp(v, s, 5, (v->data[s + 3] - v->data[s]) / 3);
    return 1;
}

int RandVektorInterpolation1(DVektor* v, int n) {
    if (Length(v) >= 5) {
        const double d = (v->data[4] - v->data[1]) / 3;
        v->data[0] = v->data[1] - d;
        Ramp(v, 1, 4, d);
    }
    Segments(v, 4, n);
    return 1;
}

int RandVektorInterpolation2(DVektor* v, int n) {
    Segments(v, 0, n);
    return 1;
}

int RandVektorInterpolation3(DVektor* v, int n) {
    Segments(v, 0, n);
    const int64_t s = 3 * static_cast<int64_t>(n);
    if (n >= 0 && Length(v) >= s + 5) Ramp(v, s, 5, (v->data[s + 4] - v->data[s]) / 4);
    return 1;
}
