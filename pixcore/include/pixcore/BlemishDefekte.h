#pragma once
// Defect records and their growable vectors. The plain vectors are what maps
// hold, searches fill and corrections read; the keyed ("mS") vectors carry a
// sort key and exist only as temporaries for sorting and set arithmetic.
//
// A vector's slots 0 .. count - 1 are its content; `data` always has at least
// `capacity` slots. Appending to a full vector grows it by 500 slots.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CBereich;

// ---------------------------------------------------------------- records

struct PunktDefekt {
    PunktDefekt(int r = 0, int c = 0) : row(r), column(c) {}
    int row;
    int column;
};

// A run of defective pixels down one column.
struct SpaltenDefekt {
    SpaltenDefekt(int c = 0, int first = 0, int last = 0) : column(c), firstRow(first), lastRow(last) {}
    int column;
    int firstRow;
    int lastRow;
};

// A run along one row.
struct ZeilenDefekt {
    ZeilenDefekt(int r = 0, int first = 0, int last = 0) : row(r), firstColumn(first), lastColumn(last) {}
    int row;
    int firstColumn;
    int lastColumn;
};

// A run down the two adjacent columns `column` and `column + 1`.
struct DoppelSpaltenDefekt {
    DoppelSpaltenDefekt(int c = 0, int first = 0, int last = 0) : column(c), firstRow(first), lastRow(last) {}
    int column;
    int firstRow;
    int lastRow;
};

// The binning reads column defects as three consecutive int32.
static_assert(sizeof(PunktDefekt) == 2 * sizeof(int32_t), "point record layout");
static_assert(sizeof(SpaltenDefekt) == 3 * sizeof(int32_t), "run record layout");
static_assert(sizeof(ZeilenDefekt) == 3 * sizeof(int32_t), "run record layout");
static_assert(sizeof(DoppelSpaltenDefekt) == 3 * sizeof(int32_t), "run record layout");

bool operator<(const PunktDefekt& a, const PunktDefekt& b);
bool operator<(const SpaltenDefekt& a, const SpaltenDefekt& b);
bool operator<(const ZeilenDefekt& a, const ZeilenDefekt& b);
bool operator==(const PunktDefekt& a, const PunktDefekt& b);
bool operator==(const SpaltenDefekt& a, const SpaltenDefekt& b);
bool operator==(const ZeilenDefekt& a, const ZeilenDefekt& b);

// A rectangle with a height x width byte mask (row-major, nonzero = defective).
// Copies of a record share its mask; the mask is released when the last
// record holding it lets go, so a copy never frees what its source still uses.
class ClusterDefekt {
public:
    ClusterDefekt();  // row, column, height, width -1, no mask

    int Init(const ClusterDefekt* c);                            // fresh copy of c's mask; 1
    int Init(int row, int column, int height, int width);        // all-ones mask; 1
    int Area() const;                                            // 0 for a degenerate box

    // Gives the record a fresh zeroed mask of its area (old one let go).
    uint8_t* NewMask();
    void FreeMask();

    int row;
    int column;
    int height;
    int width;
    uint8_t* mask;

private:
    std::shared_ptr<uint8_t> maskOwner_;
};

struct PunktDefektmS : PunktDefekt {
    PunktDefektmS(int r = 0, int c = 0, int k = 0) : PunktDefekt(r, c), key(k) {}
    int key;
};
struct SpaltenDefektmS : SpaltenDefekt {
    SpaltenDefektmS(int c = 0, int first = 0, int last = 0, int k = 0) : SpaltenDefekt(c, first, last), key(k) {}
    int key;
};
struct ZeilenDefektmS : ZeilenDefekt {
    ZeilenDefektmS(int r = 0, int first = 0, int last = 0, int k = 0) : ZeilenDefekt(r, first, last), key(k) {}
    int key;
};
struct DoppelSpaltenDefektmS : DoppelSpaltenDefekt {
    DoppelSpaltenDefektmS(int c = 0, int first = 0, int last = 0, int k = 0)
        : DoppelSpaltenDefekt(c, first, last), key(k) {}
    int key;
};

class ClusterDefektmS : public ClusterDefekt {
public:
    ClusterDefektmS() : key(0) {}
    using ClusterDefekt::Init;
    int Init(const ClusterDefektmS* c);  // key = height x width; 1
    bool Ueberlagerung(const ClusterDefektmS* c) const;
    int Vereinigung(const ClusterDefektmS* c);
    int key;
};

// Keyed records: a < b when b's key is smaller, so sorting puts the largest
// key first (ascending position for points and runs, largest area for clusters).
inline bool operator<(const PunktDefektmS& a, const PunktDefektmS& b) { return b.key < a.key; }
inline bool operator<(const SpaltenDefektmS& a, const SpaltenDefektmS& b) { return b.key < a.key; }
inline bool operator<(const ZeilenDefektmS& a, const ZeilenDefektmS& b) { return b.key < a.key; }
inline bool operator<(const DoppelSpaltenDefektmS& a, const DoppelSpaltenDefektmS& b) { return b.key < a.key; }
inline bool operator<(const ClusterDefektmS& a, const ClusterDefektmS& b) { return b.key < a.key; }

// ---------------------------------------------------------------- vectors

template <class R>
class DefektVektorBasis {
public:
    explicit DefektVektorBasis(int initialCapacity);

    // Slot i; an index outside the content gives slot 0, or a default record
    // when the vector is empty (never storage that holds nothing).
    R& operator[](int i);
    const R& operator[](int i) const;

    int capacity;
    int count;
    std::vector<R> data;

protected:
    void MakeRoom();          // grows by 500 when full
    R& Append();              // the slot after the content, count raised
    void RemoveByLast(int i); // last record moves into slot i
    int ResizeSlots(int n);   // Create(n) of the point and line vectors
    int Uebernimm(const DefektVektorBasis& v);  // copy of v's content (v may be this); count

    mutable R spare_;
};

class PunktDefektVektor : public DefektVektorBasis<PunktDefekt> {
public:
    explicit PunktDefektVektor(int capacity = 1) : DefektVektorBasis(capacity) {}
    int AddPunktDefekt(int row, int column);
    int DelPunktDefekt(int i);
    int Create(int n) { return ResizeSlots(n); }
};

class SpaltenDefektVektor : public DefektVektorBasis<SpaltenDefekt> {
public:
    explicit SpaltenDefektVektor(int capacity = 1) : DefektVektorBasis(capacity) {}
    int AddSpaltenDefekt(int column, int firstRow, int lastRow);
    int DelSpaltenDefekt(int i);
    int Create(int n) { return ResizeSlots(n); }
};

class ZeilenDefektVektor : public DefektVektorBasis<ZeilenDefekt> {
public:
    explicit ZeilenDefektVektor(int capacity = 1) : DefektVektorBasis(capacity) {}
    int AddZeilenDefekt(int row, int firstColumn, int lastColumn);
    int DelZeilenDefekt(int i);
    int Create(int n) { return ResizeSlots(n); }
};

class DoppelSpaltenDefektVektor : public DefektVektorBasis<DoppelSpaltenDefekt> {
public:
    explicit DoppelSpaltenDefektVektor(int capacity = 1) : DefektVektorBasis(capacity) {}
    int AddSpaltenDefekt(int column, int firstRow, int lastRow);
    int DelSpaltenDefekt(int i);
    int Create(int n) { return ResizeSlots(n); }
};

class ClusterDefektVektor : public DefektVektorBasis<ClusterDefekt> {
public:
    explicit ClusterDefektVektor(int capacity = 1) : DefektVektorBasis(capacity) {}

    int AddClusterDefekt(int row, int column, int height, int width, const uint8_t* source, int stride);
    int AddClusterDefekt(int row, int column, int height, int width);
    int AddClusterDefekt(const CBereich* region, const uint8_t* image, int stride);
    int AddClusterDefekt(const CBereich* region, const uint8_t* image, int stride, int rowOffset,
                         int columnOffset);
    int DelClusterDefekt(int i);
    int Reset();
    int Create(int n);
};

// Keyed vectors.

class PunktDefektVektormS : public DefektVektorBasis<PunktDefektmS> {
public:
    explicit PunktDefektVektormS(int capacity = 1) : DefektVektorBasis(capacity) {}
    int AddPunktDefekt(int row, int column, int key);
    int Create(int n) { return ResizeSlots(n); }
    int Create(const PunktDefektVektor* v, int columns);
    int Create(const PunktDefektVektormS* v);
    int Copy(PunktDefektVektor* target) const;
    int Sort();
    int Sum(PunktDefektVektormS* other);
    int Dif(PunktDefektVektormS* other);
    int Cut(PunktDefektVektormS* other);
};

// Shared frame of the three keyed run vectors; `Plain` is the matching plain
// vector, `L` the multiplier that puts runs of different lines apart.
template <class Rk, class PlainVec>
class LinienDefektVektormS : public DefektVektorBasis<Rk> {
public:
    explicit LinienDefektVektormS(int capacity) : DefektVektorBasis<Rk>(capacity) {}
    int Create(int n) { return this->ResizeSlots(n); }
    int Create(const PlainVec* v, int L);
    int Create(const LinienDefektVektormS* v);
    int Copy(PlainVec* target) const;
    int Sort();
    int Sum(LinienDefektVektormS* other, int L);
    int Dif(LinienDefektVektormS* other, int L);
    int Cut(LinienDefektVektormS* other, int L);
    int AddLine(int line, int first, int last, int key);

private:
    int Merge(LinienDefektVektormS* other, int L, int mode);
};

class SpaltenDefektVektormS : public LinienDefektVektormS<SpaltenDefektmS, SpaltenDefektVektor> {
public:
    explicit SpaltenDefektVektormS(int capacity = 1) : LinienDefektVektormS(capacity) {}
    int AddSpaltenDefekt(int column, int firstRow, int lastRow, int key) {
        return AddLine(column, firstRow, lastRow, key);
    }
};

class ZeilenDefektVektormS : public LinienDefektVektormS<ZeilenDefektmS, ZeilenDefektVektor> {
public:
    explicit ZeilenDefektVektormS(int capacity = 1) : LinienDefektVektormS(capacity) {}
    int AddZeilenDefekt(int row, int firstColumn, int lastColumn, int key) {
        return AddLine(row, firstColumn, lastColumn, key);
    }
};

class DoppelSpaltenDefektVektormS
    : public LinienDefektVektormS<DoppelSpaltenDefektmS, DoppelSpaltenDefektVektor> {
public:
    explicit DoppelSpaltenDefektVektormS(int capacity = 1) : LinienDefektVektormS(capacity) {}
    int AddSpaltenDefekt(int column, int firstRow, int lastRow, int key) {
        return AddLine(column, firstRow, lastRow, key);
    }
};

class ClusterDefektVektormS : public DefektVektorBasis<ClusterDefektmS> {
public:
    explicit ClusterDefektVektormS(int capacity = 1) : DefektVektorBasis(capacity) {}
    int AddClusterDefekt(int row, int column, int height, int width, const uint8_t* source, int stride);
    int AddClusterDefektEnd(const ClusterDefektmS* c);
    int AddClusterDefektEnd(const ClusterDefekt* c);
    int AddClusterDefekt(const ClusterDefektmS* c);  // merging append
    int Delete(int i);
    int Sum(const ClusterDefektVektormS* other);
    int Create(const ClusterDefektVektor* v);
    int Copy(ClusterDefektVektor* target) const;
    int Sort();
    int Reset();
};

// Mask word conversion of the word buffer: bit i of the word is byte i.
int ConvertNcharTo1short(uint16_t& word, const uint8_t* bytes, int n);
int Convert1shortToNchar(uint16_t word, uint8_t* bytes, int n);

extern template class DefektVektorBasis<PunktDefekt>;
extern template class DefektVektorBasis<SpaltenDefekt>;
extern template class DefektVektorBasis<ZeilenDefekt>;
extern template class DefektVektorBasis<DoppelSpaltenDefekt>;
extern template class DefektVektorBasis<ClusterDefekt>;
extern template class DefektVektorBasis<PunktDefektmS>;
extern template class DefektVektorBasis<SpaltenDefektmS>;
extern template class DefektVektorBasis<ZeilenDefektmS>;
extern template class DefektVektorBasis<DoppelSpaltenDefektmS>;
extern template class DefektVektorBasis<ClusterDefektmS>;
extern template class LinienDefektVektormS<SpaltenDefektmS, SpaltenDefektVektor>;
extern template class LinienDefektVektormS<ZeilenDefektmS, ZeilenDefektVektor>;
extern template class LinienDefektVektormS<DoppelSpaltenDefektmS, DoppelSpaltenDefektVektor>;
