/*
 * Stores image defects as points, runs along columns or rows, double columns and clusters with a
 * pixel mask, in vectors that grow on demand. In the vector frame, count is the number of valid
 * records, data holds the slots, and capacity says how many slots may be used before MakeRoom
 * extends them. Keyed points and runs carry their negated linear position as key, which lets two
 * sorted vectors be combined in one pass. Keyed clusters carry their box area instead, and adding
 * one can fuse it with clusters it overlaps. Plain vectors are converted to keyed ones by Create
 * and back by Copy.
 */
#include "pixcore/BlemishDefekte.h"

#include "base/Alloc.h"
#include "core/Numerik.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const int kGrowthStep = 500;

// Keys and linear positions are 32-bit in the stored formats; computing them
// in 64 bits and keeping the low 32 avoids signed overflow on extreme values.
int WrapToInt(long long v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The three run records share one shape: line, first, last.
int& First(SpaltenDefekt& r) { return r.firstRow; }
// On a mutable record First and Last return references, so Merge can move a run's start in place.
// The key is a separate field and stays as it was.
int& Last(SpaltenDefekt& r) { return r.lastRow; }
int& First(ZeilenDefekt& r) { return r.firstColumn; }
int& Last(ZeilenDefekt& r) { return r.lastColumn; }
int& First(DoppelSpaltenDefekt& r) { return r.firstRow; }
int& Last(DoppelSpaltenDefekt& r) { return r.lastRow; }
int Line(const SpaltenDefekt& r) { return r.column; }
int First(const SpaltenDefekt& r) { return r.firstRow; }
int Last(const SpaltenDefekt& r) { return r.lastRow; }
int Line(const ZeilenDefekt& r) { return r.row; }
int First(const ZeilenDefekt& r) { return r.firstColumn; }
int Last(const ZeilenDefekt& r) { return r.lastColumn; }
int Line(const DoppelSpaltenDefekt& r) { return r.column; }
int First(const DoppelSpaltenDefekt& r) { return r.firstRow; }
int Last(const DoppelSpaltenDefekt& r) { return r.lastRow; }

// The plain vectors name their add methods differently; these overloads let the single Copy
// template fill whichever of the three it is given.
int AddRun(SpaltenDefektVektor* v, int l, int f, int e) { return v->AddSpaltenDefekt(l, f, e); }
int AddRun(ZeilenDefektVektor* v, int l, int f, int e) { return v->AddZeilenDefekt(l, f, e); }
int AddRun(DoppelSpaltenDefektVektor* v, int l, int f, int e) { return v->AddSpaltenDefekt(l, f, e); }

long long Sum3(int a, int b, int c) { return static_cast<long long>(a) + b + c; }

// For points, kSum keeps what is in either vector, kDif what is in exactly one of them (from
// either side), and kCut what is in both.
enum MergeMode { kSum, kDif, kCut };

// Box at row/column with a fresh mask copied from `source` (nonzero = 1;
// no source: all clear). The key of a keyed record is left to the caller.
void MaskeAusBild(ClusterDefekt& c, int row, int column, int height, int width, const uint8_t* source,
                  int stride) {
    c.row = row;
    c.column = column;
    c.height = height;
    c.width = width;
    // The box must be set before this call, because NewMask takes its size from height and width.
    uint8_t* m = c.NewMask();
    if (source && c.Area() > 0)
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                m[static_cast<size_t>(i) * width + j] = source[static_cast<ptrdiff_t>(i) * stride + j] ? 1 : 0;
}

// Lets go of the masks the content holds; the slots stay.
template <class V>
int MaskenFrei(V& v) {
    for (int i = 0; i < v.count && i < static_cast<int>(v.data.size()); ++i) v.data[static_cast<size_t>(i)].FreeMask();
    v.count = 0;
    return 1;
}

// Sorts the first count records only; the slots behind them are spare and must not get mixed into
// the content.
template <class V>
int Sortiere(V& v) {
    std::sort(v.data.begin(), v.data.begin() + v.count);
    return v.count;
}

} // namespace

// ---------------------------------------------------------------- records

bool operator<(const PunktDefekt& a, const PunktDefekt& b) {
    // The operands are swapped on purpose of order: a record with the larger row + column counts
    // as smaller and sorts first. (1,2) and (2,1) both sum to 3, so neither precedes the other
    // although == tells them apart.
    return static_cast<long long>(b.row) + b.column < static_cast<long long>(a.row) + a.column;
}
bool operator<(const SpaltenDefekt& a, const SpaltenDefekt& b) {
    return Sum3(b.column, b.firstRow, b.lastRow) < Sum3(a.column, a.firstRow, a.lastRow);
}
bool operator<(const ZeilenDefekt& a, const ZeilenDefekt& b) {
    return Sum3(b.row, b.firstColumn, b.lastColumn) < Sum3(a.row, a.firstColumn, a.lastColumn);
}
bool operator==(const PunktDefekt& a, const PunktDefekt& b) { return a.row == b.row && a.column == b.column; }
bool operator==(const SpaltenDefekt& a, const SpaltenDefekt& b) {
    return a.column == b.column && a.firstRow == b.firstRow && a.lastRow == b.lastRow;
}
bool operator==(const ZeilenDefekt& a, const ZeilenDefekt& b) {
    return a.row == b.row && a.firstColumn == b.firstColumn && a.lastColumn == b.lastColumn;
}

// A height and width of -1 mean no box yet; Area() then returns 0.
ClusterDefekt::ClusterDefekt() : row(-1), column(-1), height(-1), width(-1), mask(nullptr) {}

// The product is formed in 64 bits, since two large int sides would overflow before the
// conversion.
int ClusterDefekt::Area() const {
    if (height <= 0 || width <= 0) return 0;
    long long a = static_cast<long long>(height) * width;
    return pixcore::ToInt(a);
}

// Allocates at least one byte, so mask is not null even for an empty box, and clears it.
// maskOwner_ owns the memory and mask is just a raw view of it. The array deleter is needed
// because shared_ptr<uint8_t> would otherwise use plain delete on an array. Another record sharing
// the old mask keeps it alive.
uint8_t* ClusterDefekt::NewMask() {
    size_t n = static_cast<size_t>(Area());
    uint8_t* p = pfbase::NewArray<uint8_t>(n ? n : 1);
    std::memset(p, 0, n ? n : 1);
    maskOwner_.reset(p, std::default_delete<uint8_t[]>());
    mask = p;
    return p;
}

void ClusterDefekt::FreeMask() {
    maskOwner_.reset();
    mask = nullptr;
}

// Deep copy: the record gets a mask of its own. A source without a mask yields a cleared one;
// otherwise the source mask must hold at least Area() bytes for its box.
int ClusterDefekt::Init(const ClusterDefekt* c) {
    int r = c->row, co = c->column, h = c->height, w = c->width;
    const uint8_t* src = c->mask;
    // c may be this record or share our mask: keep it alive while copying.
    std::shared_ptr<uint8_t> keep = c->maskOwner_;
    row = r;
    column = co;
    height = h;
    width = w;
    uint8_t* m = NewMask();
    if (src) std::memcpy(m, src, static_cast<size_t>(Area()));
    return 1;
}

// Marks the whole box as defective, unlike NewMask alone, which leaves it clear.
int ClusterDefekt::Init(int r, int c, int h, int w) {
    row = r;
    column = c;
    height = h;
    width = w;
    uint8_t* m = NewMask();
    std::memset(m, 1, static_cast<size_t>(Area()));
    return 1;
}

int ClusterDefektmS::Init(const ClusterDefektmS* c) {
    ClusterDefekt::Init(static_cast<const ClusterDefekt*>(c));
    // The cluster key is the box area, for example 12 for 3 x 4, not a position as with points and
    // runs.
    key = WrapToInt(static_cast<long long>(height) * width);
    return 1;
}

// Compares the boxes with inclusive edges and does not look at the masks. Boxes that merely touch
// do not overlap: rows 2 to 4 against a box starting at row 5 fail because 5 <= 4 is false.
bool ClusterDefektmS::Ueberlagerung(const ClusterDefektmS* c) const {
    long long bottom = static_cast<long long>(row) + height - 1;
    long long right = static_cast<long long>(column) + width - 1;
    long long cBottom = static_cast<long long>(c->row) + c->height - 1;
    long long cRight = static_cast<long long>(c->column) + c->width - 1;
    return row <= cBottom && c->row <= bottom && column <= cRight && c->column <= right;
}

// Grows this record to the bounding box of both and joins the masks; pixels of the new box that
// neither mask covers stay 0. Two full 2 x 2 boxes at (0,0) and (1,1) become a 3 x 3 box with key
// 9 and 7 set pixels. The result is built in u, so both source masks stay readable until the end.
int ClusterDefektmS::Vereinigung(const ClusterDefektmS* c) {
    int top = std::min(row, c->row);
    int left = std::min(column, c->column);
    int bottom = std::max(row + height - 1, c->row + c->height - 1);
    int right = std::max(column + width - 1, c->column + c->width - 1);
    ClusterDefektmS u;
    u.row = top;
    u.column = left;
    u.height = bottom - top + 1;
    u.width = right - left + 1;
    uint8_t* m = u.NewMask();
    if (mask) {
        for (int i = 0; i < height; ++i)
            std::memcpy(m + static_cast<size_t>(row - top + i) * u.width + (column - left),
                        mask + static_cast<size_t>(i) * width, static_cast<size_t>(width));
    }
    if (c->mask) {
        for (int i = 0; i < c->height; ++i)
            for (int j = 0; j < c->width; ++j) {
                uint8_t v = c->mask[static_cast<size_t>(i) * c->width + j];
                // Only set pixels are written, so a clear pixel of c cannot erase one already
                // copied from this mask.
                if (v) m[static_cast<size_t>(c->row - top + i) * u.width + (c->column - left + j)] = v;
            }
    }
    u.key = WrapToInt(static_cast<long long>(u.height) * u.width);
    *this = u;
    return key;
}

// ---------------------------------------------------------------- vector frame

template <class R>
DefektVektorBasis<R>::DefektVektorBasis(int initialCapacity)
    : capacity(initialCapacity < 0 ? 0 : initialCapacity), count(0) {
    data.resize(static_cast<size_t>(capacity));
}

template <class R>
R& DefektVektorBasis<R>::operator[](int i) {
    // An index outside the content yields the first record. An empty vector yields spare_, which
    // is reset on each such access, so anything written to it is lost.
    if (i >= 0 && i < count) return data[static_cast<size_t>(i)];
    if (count > 0) return data[0];
    spare_ = R();
    return spare_;
}

template <class R>
const R& DefektVektorBasis<R>::operator[](int i) const {
    if (i >= 0 && i < count) return data[static_cast<size_t>(i)];
    if (count > 0) return data[0];
    spare_ = R();
    return spare_;
}

template <class R>
void DefektVektorBasis<R>::MakeRoom() {
    if (count < 0) count = 0;
    // A capacity left below the count (Create with a negative size) must
    // still end with room for the next record.
    while (count >= capacity) capacity += kGrowthStep;
    // Storage is only enlarged here, because data may already be longer than capacity. Enlarging
    // can move the records, so references into data do not survive an Append.
    if (data.size() < static_cast<size_t>(capacity)) data.resize(static_cast<size_t>(capacity));
}

// The returned slot may still hold an old record, so callers assign a whole record to it.
template <class R>
R& DefektVektorBasis<R>::Append() {
    MakeRoom();
    return data[static_cast<size_t>(count++)];
}

// Fills the gap with the last record, so the order changes: removing index 1 from a, b, c, d
// leaves a, d, c. An index outside the content is ignored.
template <class R>
void DefektVektorBasis<R>::RemoveByLast(int i) {
    if (i < 0 || i >= count) return;
    if (i != count - 1) data[static_cast<size_t>(i)] = data[static_cast<size_t>(count - 1)];
    // Overwriting the vacated slot releases what it still holds, such as a cluster's mask.
    data[static_cast<size_t>(count - 1)] = R();
    --count;
}

template <class R>
int DefektVektorBasis<R>::ResizeSlots(int n) {
    // A negative size sets only capacity to 0 and leaves storage and content as they are; MakeRoom
    // raises capacity again at the next Append.
    if (n < 0) {
        capacity = 0;
        return capacity;
    }
    data.resize(static_cast<size_t>(n));
    capacity = n;
    // The content must stay inside the storage.
    if (count > n) count = n;
    return capacity;
}

template <class R>
int DefektVektorBasis<R>::Uebernimm(const DefektVektorBasis& v) {
    // Without this check, the reset of count below would empty the vector when it is copied onto
    // itself.
    if (&v == this) return count;
    count = 0;
    // Capacity can lie below count after a negative resize, so the larger of the two is needed to
    // hold all records.
    ResizeSlots(std::max(v.capacity, v.count));
    std::copy(v.data.begin(), v.data.begin() + v.count, data.begin());
    count = v.count;
    return count;
}

// The member bodies live in this source file, so other translation units can link only against the
// types instantiated here; a new record type needs its own line.
template class DefektVektorBasis<PunktDefekt>;
template class DefektVektorBasis<SpaltenDefekt>;
template class DefektVektorBasis<ZeilenDefekt>;
template class DefektVektorBasis<DoppelSpaltenDefekt>;
template class DefektVektorBasis<ClusterDefekt>;
template class DefektVektorBasis<PunktDefektmS>;
template class DefektVektorBasis<SpaltenDefektmS>;
template class DefektVektorBasis<ZeilenDefektmS>;
template class DefektVektorBasis<DoppelSpaltenDefektmS>;
template class DefektVektorBasis<ClusterDefektmS>;

// ---------------------------------------------------------------- plain vectors

int PunktDefektVektor::AddPunktDefekt(int row, int column) {
    Append() = PunktDefekt(row, column);
    return count;
}
// Returns the remaining count, which is unchanged for an invalid index. The last record moves into
// the gap, so an index kept by the caller may afterwards mean another point.
int PunktDefektVektor::DelPunktDefekt(int i) {
    RemoveByLast(i);
    return count;
}

int SpaltenDefektVektor::AddSpaltenDefekt(int column, int firstRow, int lastRow) {
    Append() = SpaltenDefekt(column, firstRow, lastRow);
    return count;
}
int SpaltenDefektVektor::DelSpaltenDefekt(int i) {
    RemoveByLast(i);
    return count;
}

int ZeilenDefektVektor::AddZeilenDefekt(int row, int firstColumn, int lastColumn) {
    Append() = ZeilenDefekt(row, firstColumn, lastColumn);
    return count;
}
int ZeilenDefektVektor::DelZeilenDefekt(int i) {
    RemoveByLast(i);
    return count;
}

int DoppelSpaltenDefektVektor::AddSpaltenDefekt(int column, int firstRow, int lastRow) {
    Append() = DoppelSpaltenDefekt(column, firstRow, lastRow);
    return count;
}
int DoppelSpaltenDefektVektor::DelSpaltenDefekt(int i) {
    RemoveByLast(i);
    return count;
}

// source points at the top-left pixel of the box, not at the start of the image, and stride is the
// distance between image rows. Nonzero pixels become 1, and a null source gives a clear mask.
int ClusterDefektVektor::AddClusterDefekt(int row, int column, int height, int width, const uint8_t* source,
                                          int stride) {
    ClusterDefekt c;
    MaskeAusBild(c, row, column, height, width, source, stride);
    Append() = c;
    return count;
}

int ClusterDefektVektor::AddClusterDefekt(int row, int column, int height, int width) {
    ClusterDefekt c;
    c.Init(row, column, height, width);
    Append() = c;
    return count;
}

int ClusterDefektVektor::AddClusterDefekt(const CBereich* region, const uint8_t* image, int stride) {
    return AddClusterDefekt(region, image, stride, 0, 0);
}

int ClusterDefektVektor::AddClusterDefekt(const CBereich* region, const uint8_t* image, int stride,
                                          int rowOffset, int columnOffset) {
    // The region's last row and column are inclusive, hence the + 1 below: rows 4 to 6 give height
    // 3.
    int r0 = region->firstRow, c0 = region->firstColumn;
    const uint8_t* start = image ? image + static_cast<ptrdiff_t>(r0) * stride + c0 : nullptr;
    AddClusterDefekt(r0, c0, region->lastRow - r0 + 1, region->lastColumn - c0 + 1, start, stride);
    ClusterDefekt& c = data[static_cast<size_t>(count - 1)];
    // The offsets are taken off only now, because the mask had to be read at the region's position
    // in the image. They shift the stored box and leave the mask alone.
    c.row = r0 - rowOffset;
    c.column = c0 - columnOffset;
    return count;
}

int ClusterDefektVektor::DelClusterDefekt(int i) {
    RemoveByLast(i);  // the removed record lets go of its mask, the vacated slot holds none
    return count;
}

int ClusterDefektVektor::Reset() { return MaskenFrei(*this); }

int ClusterDefektVektor::Create(int n) {
    count = 0;
    if (n < 0) {
        capacity = 0;
        return 1;
    }
    // Replaces all slots with empty records, so the old ones let go of their masks; Reset instead
    // keeps the slots.
    data.assign(static_cast<size_t>(n), ClusterDefekt());
    capacity = n;
    return 1;
}

// ---------------------------------------------------------------- keyed points

int PunktDefektVektormS::AddPunktDefekt(int row, int column, int key) {
    Append() = PunktDefektmS(row, column, key);
    return count;
}

int PunktDefektVektormS::Create(const PunktDefektVektor* v, int columns) {
    count = 0;
    ResizeSlots(v->capacity < 0 ? 0 : v->capacity);
    for (int i = 0; i < v->count; ++i) {
        const PunktDefekt& p = v->data[static_cast<size_t>(i)];
        // The key is the negated linear position: with 100 columns, row 2, column 5 gives -205.
        // Vectors to be merged need keys built with the same column count, or equal keys would not
        // mean the same point.
        AddPunktDefekt(p.row, p.column, WrapToInt(-(p.column + static_cast<long long>(columns) * p.row)));
    }
    return count;
}

int PunktDefektVektormS::Create(const PunktDefektVektormS* v) { return Uebernimm(*v); }

// Replaces the target's content and drops the keys. Should capacity be below count, the add calls
// extend the target.
int PunktDefektVektormS::Copy(PunktDefektVektor* target) const {
    target->count = 0;
    target->Create(capacity < 0 ? 0 : capacity);
    for (int i = 0; i < count; ++i) target->AddPunktDefekt(data[static_cast<size_t>(i)].row, data[static_cast<size_t>(i)].column);
    return target->count;
}

int PunktDefektVektormS::Sort() { return Sortiere(*this); }

namespace {

// Walks both vectors by ascending position and collects into tmp, since self is still being read.
// Both get sorted, so other's order changes too. Duplicates within a vector are matched one to
// one: positions {5, 5} and {5} give two points for kSum and one for kDif.
int MergePoints(PunktDefektVektormS* self, PunktDefektVektormS* other, int mode) {
    self->Sort();
    other->Sort();
    PunktDefektVektormS tmp(1);
    tmp.Create(100);
    int a = 0, b = 0;
    while (a < self->count && b < other->count) {
        const PunktDefektmS& A = self->data[static_cast<size_t>(a)];
        const PunktDefektmS& B = other->data[static_cast<size_t>(b)];
        // Undoing the sign in 64 bits also works for the smallest int, whose negative does not fit
        // in 32 bits.
        long long sa = -static_cast<long long>(A.key), sb = -static_cast<long long>(B.key);
        if (sa < sb) {
            if (mode != kCut) tmp.AddPunktDefekt(A.row, A.column, A.key);
            ++a;
        } else if (sb < sa) {
            if (mode != kCut) tmp.AddPunktDefekt(B.row, B.column, B.key);
            ++b;
        } else {
            if (mode != kDif) tmp.AddPunktDefekt(B.row, B.column, B.key);
            ++a;
            ++b;
        }
    }
    if (mode != kCut) {
        for (; a < self->count; ++a) {
            const PunktDefektmS& A = self->data[static_cast<size_t>(a)];
            tmp.AddPunktDefekt(A.row, A.column, A.key);
        }
        for (; b < other->count; ++b) {
            const PunktDefektmS& B = other->data[static_cast<size_t>(b)];
            tmp.AddPunktDefekt(B.row, B.column, B.key);
        }
    }
    return self->Create(&tmp);
}

} // namespace

int PunktDefektVektormS::Sum(PunktDefektVektormS* other) { return MergePoints(this, other, kSum); }
int PunktDefektVektormS::Dif(PunktDefektVektormS* other) { return MergePoints(this, other, kDif); }
int PunktDefektVektormS::Cut(PunktDefektVektormS* other) { return MergePoints(this, other, kCut); }

// ---------------------------------------------------------------- keyed runs

template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::AddLine(int line, int first, int last, int key) {
    this->Append() = Rk(line, first, last, key);
    return this->count;
}

template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Create(const PV* v, int L) {
    this->count = 0;
    this->ResizeSlots(v->capacity < 0 ? 0 : v->capacity);
    for (int i = 0; i < v->count; ++i) {
        const auto& r = v->data[static_cast<size_t>(i)];
        AddLine(Line(r), First(r), Last(r), WrapToInt(-(First(r) + static_cast<long long>(L) * Line(r))));
    }
    return this->count;
}

template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Create(const LinienDefektVektormS* v) {
    return this->Uebernimm(*v);
}

// Passes line, first and last on and drops the key. A target built this way has the start a merge
// may have moved, not the one in the key.
template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Copy(PV* target) const {
    target->count = 0;
    target->Create(this->capacity < 0 ? 0 : this->capacity);
    for (int i = 0; i < this->count; ++i) {
        const Rk& r = this->data[static_cast<size_t>(i)];
        AddRun(target, Line(r), First(r), Last(r));
    }
    return target->count;
}

template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Sort() {
    return Sortiere(*this);
}

// One pass over both sorted vectors. Starts come from the keys, which a
// trimmed record keeps, so decisions follow the record's original start.
template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Merge(LinienDefektVektormS* other, int L, int mode) {
    // Sorts both vectors and moves starts inside their records while walking, so other may come
    // out changed as well. Both key sets must have been built with the same L that is passed here.
    Sort();
    other->Sort();
    LinienDefektVektormS tmp(1);
    tmp.Create(100);
    auto start = [](const Rk& r) { return -static_cast<long long>(r.key); };
    // The end is computed from the record's fields, while the start comes from its key, so
    // trimming a start leaves the comparisons unchanged.
    auto end = [L](const Rk& r) { return static_cast<long long>(Last(r)) + static_cast<long long>(L) * Line(r); };
    auto put = [&tmp](const Rk& r) { tmp.AddLine(Line(r), First(r), Last(r), r.key); };
    // The part of x before y starts, under x's key.
    auto head = [&tmp](const Rk& x, const Rk& y) { tmp.AddLine(Line(x), First(x), First(y) - 1, x.key); };

    int a = 0, b = 0;
    while (a < this->count && b < other->count) {
        Rk& A = this->data[static_cast<size_t>(a)];
        Rk& B = other->data[static_cast<size_t>(b)];
        long long sa = start(A), sb = start(B), ea = end(A), eb = end(B);
        // A starts first. The branches below cover A ending before B begins, ending inside B,
        // enclosing B, and ending together with B; the sb < sa block mirrors them with the roles
        // exchanged.
        if (sa < sb) {
            // Runs that merely touch count as separate: 0 to 2 and 3 to 5 stay two runs in a sum.
            if (ea < sb) {
                if (mode != kCut) put(A);
                ++a;
            } else if (ea < eb) {
                if (mode == kSum) {
                    // B takes over A's start and stays in play, since a later run of this vector
                    // may extend it further. From 0 to 5 and 3 to 10, B becomes 0 to 10, still
                    // under the key for 3.
                    First(B) = First(A);
                } else {
                    // For 0 to 5 and 3 to 10 this emits 0 to 2, and the next statement cuts B down
                    // to 6 to 10, so the shared part 3 to 5 drops out.
                    if (mode == kDif) head(A, B);
                    First(B) = Last(A) + 1;
                }
                ++a;
            } else if (eb < ea) {
                // In a sum B lies wholly inside A and is simply passed over; A stays current
                // because it may reach further runs.
                if (mode != kSum) {
                    if (mode == kDif) head(A, B);
                    First(A) = Last(B) + 1;
                }
                ++b;
            } else {
                if (mode == kSum) put(A);
                else if (mode == kDif) head(A, B);
                ++a;
                ++b;
            }
        } else if (sb < sa) {
            if (eb < sa) {
                if (mode != kCut) put(B);
                ++b;
            } else if (eb < ea) {
                if (mode == kSum) {
                    First(A) = First(B);
                } else {
                    if (mode == kDif) head(B, A);
                    First(A) = Last(B) + 1;
                }
                ++b;
            } else if (ea < eb) {
                if (mode != kSum) {
                    if (mode == kDif) head(B, A);
                    First(B) = Last(A) + 1;
                }
                ++a;
            } else {
                if (mode == kSum) put(B);
                else if (mode == kDif) head(B, A);
                ++a;
                ++b;
            }
        } else {
            if (ea < eb) {
                // With equal starts there is no leading part to emit. For 3 to 5 and 3 to 10 a sum
                // keeps the longer B, and a difference leaves 6 to 10 of it.
                if (mode != kSum) First(B) = Last(A) + 1;
                ++a;
            } else if (eb < ea) {
                if (mode == kSum) {
                    ++b;
                } else {
                    First(A) = Last(B) + 1;
                    if (mode == kDif) ++b;
                    else ++a;
                }
            } else {
                if (mode != kDif) put(B);
                ++a;
                ++b;
            }
        }
    }
    // One vector is used up, so the rest of the other has no partner. Its first record may carry a
    // start moved by the loop, which put passes on with the original key.
    if (mode != kCut) {
        for (; a < this->count; ++a) put(this->data[static_cast<size_t>(a)]);
        for (; b < other->count; ++b) put(other->data[static_cast<size_t>(b)]);
    }
    return Create(&tmp);
}

template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Sum(LinienDefektVektormS* other, int L) { return Merge(other, L, kSum); }
template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Dif(LinienDefektVektormS* other, int L) { return Merge(other, L, kDif); }
template <class Rk, class PV>
int LinienDefektVektormS<Rk, PV>::Cut(LinienDefektVektormS* other, int L) { return Merge(other, L, kCut); }

template class LinienDefektVektormS<SpaltenDefektmS, SpaltenDefektVektor>;
template class LinienDefektVektormS<ZeilenDefektmS, ZeilenDefektVektor>;
template class LinienDefektVektormS<DoppelSpaltenDefektmS, DoppelSpaltenDefektVektor>;

// ---------------------------------------------------------------- keyed clusters

int ClusterDefektVektormS::AddClusterDefekt(int row, int column, int height, int width, const uint8_t* source,
                                            int stride) {
    ClusterDefektmS c;
    MaskeAusBild(c, row, column, height, width, source, stride);
    c.key = WrapToInt(static_cast<long long>(height) * width);
    Append() = c;
    return count;
}

// The deep copy is made before Append, so c may point into this vector even if the storage moves.
int ClusterDefektVektormS::AddClusterDefektEnd(const ClusterDefektmS* c) {
    ClusterDefektmS copy;
    copy.Init(c);
    Append() = copy;
    return count;
}

int ClusterDefektVektormS::AddClusterDefektEnd(const ClusterDefekt* c) {
    ClusterDefektmS copy;
    copy.Init(c);
    // Init for a plain record sets no key, so the area is filled in here.
    copy.key = WrapToInt(static_cast<long long>(copy.height) * copy.width);
    Append() = copy;
    return count;
}

// Works on a private copy w that absorbs overlapping clusters as it goes: each hit is united into
// w and removed from the vector, and the grown box is used for the tests that follow. The result
// goes to the end, so count can shrink when one new cluster bridges several old ones.
int ClusterDefektVektormS::AddClusterDefekt(const ClusterDefektmS* c) {
    if (count == 0) return AddClusterDefektEnd(c);
    ClusterDefektmS w;
    w.Init(c);
    int i = 0;
    while (i < count) {
        ClusterDefektmS& slot = data[static_cast<size_t>(i)];
        if (slot.Ueberlagerung(&w)) {
            w.Vereinigung(&slot);
            // The records behind i move down by one, so i must not advance; it already points at
            // the next one to test.
            Delete(i);
        } else {
            ++i;
        }
    }
    AddClusterDefektEnd(&w);
    // The appended record has its own mask, so releasing this one does not touch it.
    w.FreeMask();
    return count;
}

// Keeps the order of the remaining records, unlike RemoveByLast, and returns the new count, or -1
// for an invalid index. The vacated last slot is reset so that it does not hold on to a mask.
int ClusterDefektVektormS::Delete(int i) {
    if (i < 0 || i >= count) return -1;
    std::move(data.begin() + i + 1, data.begin() + count, data.begin() + i);
    data[static_cast<size_t>(count - 1)] = ClusterDefektmS();
    --count;
    return count;
}

int ClusterDefektVektormS::Sum(const ClusterDefektVektormS* other) {
    // Copy first: other may be this vector.
    std::vector<ClusterDefektmS> add(other->data.begin(), other->data.begin() + other->count);
    for (const ClusterDefektmS& c : add) AddClusterDefekt(&c);
    return count;
}

// Appends deep copies to whatever the vector already holds; count is not reset, and overlapping
// clusters are not united.
int ClusterDefektVektormS::Create(const ClusterDefektVektor* v) {
    for (int i = 0; i < v->count; ++i) AddClusterDefektEnd(&v->data[static_cast<size_t>(i)]);
    return count;
}

int ClusterDefektVektormS::Copy(ClusterDefektVektor* target) const {
    target->Reset();
    // The slots are written by index below rather than through Append, so there must be at least
    // count of them. Create sets the target's count to 0, which is why it is assigned last.
    target->Create(std::max(capacity, count));
    for (int i = 0; i < count; ++i) target->data[static_cast<size_t>(i)].Init(&data[static_cast<size_t>(i)]);
    target->count = count;
    return count;
}

int ClusterDefektVektormS::Sort() { return Sortiere(*this); }

int ClusterDefektVektormS::Reset() { return MaskenFrei(*this); }

// ---------------------------------------------------------------- mask words

int ConvertNcharTo1short(uint16_t& word, const uint8_t* bytes, int n) {
    // A word has 16 bits, so other lengths are refused with -1 and word stays untouched.
    if (n < 1 || n > 16) return -1;
    uint16_t w = 0;
    // Byte i becomes bit i, lowest bit first, and a nonzero byte counts as 1: the bytes 1, 0, 7
    // give 5.
    for (int i = 0; i < n; ++i)
        if (bytes[i]) w = static_cast<uint16_t>(w | (1u << i));
    word = w;
    return n;
}

int Convert1shortToNchar(uint16_t word, uint8_t* bytes, int n) {
    if (n < 1 || n > 16) return -1;
    // The reverse direction yields only 0 or 1: word 5 with n = 3 gives 1, 0, 1. Bits from n
    // upwards are ignored.
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((word >> i) & 1u);
    return n;
}
