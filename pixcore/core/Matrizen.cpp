/*
 * Manages image buffers and the small records for rectangles, points and sizes. The 8-bit and
 * 16-bit matrices and the three-plane bundle are handles with an ownership flag: Create allocates
 * and owns, Init borrows, a copy is a borrowing view, and a move passes the flag on. Their
 * destructors free nothing, so the owner has to call Clear once no view is in use. The 32-bit
 * integer, float and double matrices free their buffer on destruction. TImage pairs a 16-bit
 * buffer, its own or external, with a double buffer of equal length.
 */
#include "pixcore/Matrizen.h"

#include "base/Alloc.h"
#include "core/Numerik.h"

#include <cstring>
#include <utility>

namespace {

// Allocation of rows x columns elements; negative sizes or an overflowing
// product are treated as exhaustion rather than wrapped into a small buffer.
void* AllocElements(int rows, int columns, size_t elementSize) {
    if (rows < 0 || columns < 0) return nullptr;
    size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    // Dividing the limit avoids forming n * elementSize, the very product that might wrap.
    if (elementSize && n > SIZE_MAX / elementSize) return nullptr;
    return pfbase::Malloc(n * elementSize);
}

template <class M, class T>
int CreatePlain(M& m, int rows, int columns) {
    // The old buffer goes before the new one is requested, so its pixels are lost even if the
    // allocation fails, and views of it must no longer be used.
    if (m.ownsData) pfbase::Free(m.data);
    m.data = static_cast<T*>(AllocElements(rows, columns, sizeof(T)));
    m.rows = rows;
    m.columns = columns;
    // Rows and columns are stored even after a failed allocation; the null data pointer and the
    // result 1 are the signs of failure.
    m.ownsData = m.data != nullptr;
    return m.data ? 0 : 1;
}

template <class M>
void CopyPlain(M& to, const M& from) {
    if (&to == &from) return;
    to.rows = from.rows;
    to.columns = from.columns;
    // The pixels are shared, not duplicated: a write through the copy shows in the source, and the
    // copy must not outlive the buffer.
    to.data = from.data;
    to.ownsData = false;
}

template <class M>
void MovePlain(M& to, M& from) {
    if (&to == &from) return;
    const bool owned = from.ownsData;
    CopyPlain(to, from);
    // Set after CopyPlain, which clears the flag.
    to.ownsData = owned;
    // The source keeps pointer and size as a plain view, so exactly one of the two handles will
    // free the buffer.
    from.ownsData = false;
}

template <class M>
int ClearPlain(M& m) {
    if (m.ownsData) pfbase::Free(m.data);
    m.data = nullptr;
    m.rows = m.columns = 0;
    m.ownsData = false;
    return 1;
}

} // namespace

CI1Matrix::CI1Matrix() : rows(0), columns(0), data(nullptr), ownsData(false) {}
CI1Matrix::~CI1Matrix() = default;
CI1Matrix::CI1Matrix(const CI1Matrix& o) : CI1Matrix() { CopyPlain(*this, o); }
CI1Matrix& CI1Matrix::operator=(const CI1Matrix& o) {
    CopyPlain(*this, o);
    return *this;
}
CI1Matrix::CI1Matrix(CI1Matrix&& o) noexcept : CI1Matrix() { MovePlain(*this, o); }
CI1Matrix& CI1Matrix::operator=(CI1Matrix&& o) noexcept {
    MovePlain(*this, o);
    return *this;
}
int CI1Matrix::Create(int r, int c) { return CreatePlain<CI1Matrix, uint8_t>(*this, r, c); }
// Wraps memory that stays the caller's; a later Clear or Create drops the pointer without freeing
// it.
int CI1Matrix::Init(int r, int c, uint8_t* d) {
    rows = r;
    columns = c;
    data = d;
    ownsData = false;
    return 0;
}
int CI1Matrix::Clear() { return ClearPlain(*this); }

CI2Matrix::CI2Matrix() : rows(0), columns(0), data(nullptr), ownsData(false) {}
CI2Matrix::~CI2Matrix() = default;
CI2Matrix::CI2Matrix(const CI2Matrix& o) : CI2Matrix() { CopyPlain(*this, o); }
CI2Matrix& CI2Matrix::operator=(const CI2Matrix& o) {
    CopyPlain(*this, o);
    return *this;
}
CI2Matrix::CI2Matrix(CI2Matrix&& o) noexcept : CI2Matrix() { MovePlain(*this, o); }
CI2Matrix& CI2Matrix::operator=(CI2Matrix&& o) noexcept {
    MovePlain(*this, o);
    return *this;
}
int CI2Matrix::Create(int r, int c) { return CreatePlain<CI2Matrix, uint16_t>(*this, r, c); }
int CI2Matrix::Init(int r, int c, uint16_t* d) {
    rows = r;
    columns = c;
    data = d;
    ownsData = false;
    return 0;
}
int CI2Matrix::Clear() { return ClearPlain(*this); }

C3I2Matrizen::C3I2Matrizen()
    : rows(0), columns(0), plane1(nullptr), plane2(nullptr), plane3(nullptr), ownsData(false) {}
C3I2Matrizen::~C3I2Matrizen() = default;
C3I2Matrizen::C3I2Matrizen(const C3I2Matrizen& o) : C3I2Matrizen() { *this = o; }
C3I2Matrizen& C3I2Matrizen::operator=(const C3I2Matrizen& o) {
    if (this == &o) return *this;
    rows = o.rows;
    columns = o.columns;
    plane1 = o.plane1;
    plane2 = o.plane2;
    plane3 = o.plane3;
    ownsData = false;
    return *this;
}
// Inside the body o is an lvalue; without std::move the copy assignment would be chosen and
// ownership would not pass on.
C3I2Matrizen::C3I2Matrizen(C3I2Matrizen&& o) noexcept : C3I2Matrizen() { *this = std::move(o); }
C3I2Matrizen& C3I2Matrizen::operator=(C3I2Matrizen&& o) noexcept {
    if (this == &o) return *this;
    const bool owned = o.ownsData;
    *this = static_cast<const C3I2Matrizen&>(o);
    // The copy assignment called above has just cleared the flag, so it is restored from the saved
    // value.
    ownsData = owned;
    o.ownsData = false;
    return *this;
}

int C3I2Matrizen::Create(int r, int c) {
    // One flag covers all three planes: they are owned and freed together.
    if (ownsData) {
        pfbase::Free(plane1);
        pfbase::Free(plane2);
        pfbase::Free(plane3);
    }
    rows = r;
    columns = c;
    plane1 = static_cast<uint16_t*>(AllocElements(r, c, sizeof(uint16_t)));
    plane2 = static_cast<uint16_t*>(AllocElements(r, c, sizeof(uint16_t)));
    plane3 = static_cast<uint16_t*>(AllocElements(r, c, sizeof(uint16_t)));
    if (plane1 && plane2 && plane3) {
        ownsData = true;
        return 0;
    }
    // Keep nothing of a partial success: the caller sees 1 and an empty bundle.
    pfbase::Free(plane1);
    pfbase::Free(plane2);
    pfbase::Free(plane3);
    plane1 = plane2 = plane3 = nullptr;
    ownsData = false;
    return 1;
}

int C3I2Matrizen::Init(int r, int c, uint16_t* p1, uint16_t* p2, uint16_t* p3) {
    rows = r;
    columns = c;
    plane1 = p1;
    plane2 = p2;
    plane3 = p3;
    ownsData = false;
    return 0;
}

int C3I2Matrizen::Clear() {
    if (ownsData) {
        pfbase::Free(plane1);
        pfbase::Free(plane2);
        pfbase::Free(plane3);
    }
    rows = columns = 0;
    plane1 = plane2 = plane3 = nullptr;
    ownsData = false;
    return 1;
}

CI4Matrix::CI4Matrix() : owns(false), rows(0), columns(0), data(nullptr) {}
CI4Matrix::~CI4Matrix() {
    if (owns) pfbase::Free(data);
}
int CI4Matrix::Create(int r, int c) {
    if (owns) pfbase::Free(data);
    data = static_cast<int32_t*>(AllocElements(r, c, sizeof(int32_t)));
    rows = r;
    columns = c;
    owns = data != nullptr;
    return data ? 0 : 1;
}
int CI4Matrix::Reset() {
    // Converting rows to size_t first makes the whole product a size_t, so it is not limited to
    // the int range.
    if (data) std::memset(data, 0, static_cast<size_t>(rows) * columns * sizeof(int32_t));
    return 1;
}

CF4Matrix::CF4Matrix() : owns(false), rows(0), columns(0), data(nullptr) {}
CF4Matrix::~CF4Matrix() {
    if (owns) delete[] data;
}
// A negative size throws std::bad_alloc, and 1 means success, whereas CI4Matrix::Create returns 1
// for failure.
int CF4Matrix::Create(int r, int c) {
    if (owns) delete[] data;
    // Pointer and flag are reset before anything can throw; otherwise the destructor would free
    // the old buffer a second time.
    data = nullptr;
    owns = false;
    if (r < 0 || c < 0) throw std::bad_alloc();
    data = pfbase::NewArray<float>(static_cast<size_t>(r) * c);
    rows = r;
    columns = c;
    owns = true;
    return 1;
}
int CF4Matrix::Reset() {
    // All-zero bytes are 0.0 in IEEE floating point, so memset is enough.
    if (data) std::memset(data, 0, static_cast<size_t>(rows) * columns * sizeof(float));
    return 1;
}

CD4Matrix::CD4Matrix() : owns(false), rows(0), columns(0), data(nullptr) {}
CD4Matrix::~CD4Matrix() {
    if (owns) delete[] data;
}
int CD4Matrix::Create(int r, int c) {
    if (owns) delete[] data;
    // Reset before a possible throw, as in CF4Matrix::Create.
    data = nullptr;
    owns = false;
    if (r < 0 || c < 0) throw std::bad_alloc();
    data = pfbase::NewArray<double>(static_cast<size_t>(r) * c);
    rows = r;
    columns = c;
    owns = true;
    return 1;
}
int CD4Matrix::Reset() {
    if (data) std::memset(data, 0, static_cast<size_t>(rows) * columns * sizeof(double));
    return 1;
}

CI6Matrix::CI6Matrix() : field0(0), field1(0), field2(0) {}
CI6Matrix::~CI6Matrix() = default;
CBayerMatrix::CBayerMatrix() : field0(0), field1(0), field2(0) {}
CBayerMatrix::~CBayerMatrix() = default;

CBereich::CBereich() : firstRow(0), firstColumn(0), lastRow(0), lastColumn(0) {}
// Column comes before row in the arguments: Init(2, 5, 10, 20) sets rows 5 and 20, columns 2 and
// 10.
int CBereich::Init(int fc, int fr, int lc, int lr) {
    firstRow = fr;
    firstColumn = fc;
    lastRow = lr;
    lastColumn = lc;
    return 1;
}
int CBereich::Set(const CBereich* o) {
    firstRow = o->firstRow;
    firstColumn = o->firstColumn;
    lastRow = o->lastRow;
    lastColumn = o->lastColumn;
    return 1;
}

CGBereich::CGBereich() : firstRow(0), firstColumn(0), lastRow(0), lastColumn(0) {}
int CGBereich::Init(int fc, int fr, int lc, int lr) {
    firstRow = fr;
    firstColumn = fc;
    lastRow = lr;
    lastColumn = lc;
    return 1;
}
int CGBereich::Set(const CGBereich* o) {
    firstRow = o->firstRow;
    firstColumn = o->firstColumn;
    lastRow = o->lastRow;
    lastColumn = o->lastColumn;
    return 1;
}

CBereich1::CBereich1() : firstRow(0), firstColumn(0), lastRow(0), lastColumn(0), flag(0) {}
// Takes column before row as well and leaves flag as it is.
int CBereich1::Init(int fc, int fr, int lc, int lr) {
    firstRow = fr;
    firstColumn = fc;
    lastRow = lr;
    lastColumn = lc;
    return 1;
}

CBereich_Offset::CBereich_Offset() : CBereich(), flag(0), redPhase(0) {}
// Sets the four inherited corners, column before row; flag and redPhase keep their values.
int CBereich_Offset::Init(int fc, int fr, int lc, int lr) {
    firstRow = fr;
    firstColumn = fc;
    lastRow = lr;
    lastColumn = lc;
    return 1;
}

CBereichsAbbildung::CBereichsAbbildung()
    : inputRows(0), inputColumns(0), firstRow(0), firstColumn(0), rowCount(0), columnCount(0),
      reserved1(0), outputRows(0), outputColumns(0), outputFirstRow(0), outputFirstColumn(0),
      outputRowCount(0), outputColumnCount(0), reserved2(0) {}

CBildGeometrie::CBildGeometrie() : values{} {}

CPunkt::CPunkt() : row(0), column(0) {}
int CPunkt::Set(const CPunkt* o) {
    row = o->row;
    column = o->column;
    return 1;
}
CBildDimension::CBildDimension() : row(0), column(0) {}
int CBildDimension::Set(const CBildDimension* o) {
    row = o->row;
    column = o->column;
    return 1;
}

// ---- TImage ----

TImage::TImage()
    : wrapsExternal(false), width(0), height(0), planes(0), lineLength(0), data(nullptr),
      twin(nullptr), count(0) {
    // Describes a single sample without allocating; both buffers stay null until one is created or
    // attached.
    SetImageParams(1, 1, 1, 1, false);
}

TImage::TImage(unsigned w, unsigned h, int ll, int p)
    : wrapsExternal(false), width(0), height(0), planes(0), lineLength(0), data(nullptr),
      twin(nullptr), count(0) {
    SetImageParams(w, h, ll, p, false);
}

TImage::TImage(const TImage* other, bool copyData)
    : wrapsExternal(false), width(other->width), height(other->height), planes(other->planes),
      lineLength(other->lineLength), data(nullptr), twin(nullptr),
      count(static_cast<unsigned>(other->lineLength) * other->height * other->planes) {
    // The parentheses zero the buffer, so without copyData the new image is all 0. The double
    // buffer of the other image is not taken over.
    data = new uint16_t[count]();
    if (copyData && other->data) std::memcpy(data, other->data, count * sizeof(uint16_t));
}

TImage::~TImage() {
    // An external buffer belongs to whoever passed it to SetData, while twin is always the
    // object's own.
    if (!wrapsExternal) delete[] data;
    delete[] twin;
}

void TImage::SetImageParams(unsigned w, unsigned h, int ll, int p, bool allocate) {
    // With both buffers present and the same shape nothing is touched, so the contents survive. If
    // either buffer is absent, the call goes on and drops the other one too.
    if (data && twin && w == width && h == height && ll == lineLength && p == planes) return;
    if (!wrapsExternal) delete[] data;
    delete[] twin;
    width = w;
    height = h;
    lineLength = ll;
    planes = p;
    // Counts samples by line length, not width, so row padding is included: 640 x 480 x 3 planes
    // gives 921600.
    count = h * static_cast<unsigned>(ll) * static_cast<unsigned>(p);
    // Cleared before allocating, so that an exception from new leaves no dangling pointer for the
    // destructor.
    data = nullptr;
    twin = nullptr;
    wrapsExternal = false;
    if (allocate) {
        CreateData();
        // These doubles are uninitialised, unlike the zeroed 16-bit samples; fill them with
        // ZeroDoubleImage, CopyFrom or Short2Double before reading.
        twin = new double[count];
    }
}

void TImage::CreateData() {
    if (!wrapsExternal) delete[] data;
    data = nullptr;
    wrapsExternal = false;
    data = new uint16_t[count]();
}

// The external buffer must hold at least count samples and stay valid while attached; an owned
// buffer is freed first.
void TImage::SetData(uint16_t* external) {
    if (!wrapsExternal) delete[] data;
    data = external;
    wrapsExternal = true;
}

void TImage::CreateDoubleData() {
    delete[] twin;
    twin = nullptr;
    twin = new double[count];
}

void TImage::ZeroDoubleImage() {
    if (twin) std::memset(twin, 0, count * sizeof(double));
}

void TImage::FreeImage() {
    // A wrapped buffer stays attached. Dimensions and count remain, so CreateData can allocate
    // again at the same size.
    if (!wrapsExternal) {
        delete[] data;
        data = nullptr;
    }
}

void TImage::FreeDoubleImage() {
    delete[] twin;
    twin = nullptr;
}

void TImage::CopyFrom(const uint16_t* src) {
    // Copies count samples, so src must hold that many; if either buffer is null the call does
    // nothing.
    if (src && data) std::memcpy(data, src, count * sizeof(uint16_t));
}

void TImage::CopyFrom(const double* src) {
    if (src && twin) std::memcpy(twin, src, count * sizeof(double));
}

void TImage::CopyFrom(const TImage* other, TImgPicBufSel which) {
    // The total length is compared, not the shape: a 100 x 20 image can be copied into a 200 x 10
    // one. On a mismatch the call returns without a sign.
    if (other->count != count) return;
    if ((which == TImgShort || which == TImgBoth) && other->data) CopyFrom(other->data);
    if ((which == TImgDouble || which == TImgBoth) && other->twin) CopyFrom(other->twin);
}

void TImage::Short2Double() {
    if (!data || !twin) return;
    // Every 16-bit value is exact as a double, so this direction loses nothing.
    for (unsigned i = 0; i < count; ++i) twin[i] = data[i];
}

void TImage::Double2Short(uint16_t max) {
    if (!data || !twin) return;
    // Limiting comes before the narrowing because converting an out-of-range double to uint16_t is
    // undefined. With max 4095, 5000.0 becomes 4095 and -2.0 becomes 0.
    for (unsigned i = 0; i < count; ++i) data[i] = pixcore::RoundClamp<uint16_t>(twin[i], 0, max);
}
