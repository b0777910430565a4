#pragma once
// Image, matrix and region types. Every algorithm of the library takes and
// gives these; the camera core wraps its own buffers in them through Init.
#include <cstdint>

// 8-bit matrix. Row-major, rows x columns, no gap between rows.
class CI1Matrix {
public:
    CI1Matrix();
    virtual ~CI1Matrix();  // frees nothing: see Clear
    // Copies share the buffer but never own it, so it is freed once.
    CI1Matrix(const CI1Matrix& other);
    CI1Matrix& operator=(const CI1Matrix& other);
    // A move hands the ownership over (containers that relocate keep it).
    CI1Matrix(CI1Matrix&& other) noexcept;
    CI1Matrix& operator=(CI1Matrix&& other) noexcept;

    int Create(int rows, int columns);          // 0, or 1 when allocation failed
    int Init(int rows, int columns, uint8_t* data);  // adopt, never free
    int Clear();                                // 1

    int rows;
    int columns;
    uint8_t* data;
    // Set only by Create: Create and Clear free a buffer only when the matrix
    // allocated it itself, so a lent buffer (Init) is never freed by us.
    bool ownsData;
};

// The library's image type: 16-bit samples.
class CI2Matrix {
public:
    CI2Matrix();
    virtual ~CI2Matrix();
    // Copies share the buffer but never own it, so it is freed once.
    CI2Matrix(const CI2Matrix& other);
    CI2Matrix& operator=(const CI2Matrix& other);
    // A move hands the ownership over (containers that relocate keep it).
    CI2Matrix(CI2Matrix&& other) noexcept;
    CI2Matrix& operator=(CI2Matrix&& other) noexcept;

    int Create(int rows, int columns);
    int Init(int rows, int columns, uint16_t* data);
    int Clear();

    int rows;
    int columns;
    uint16_t* data;
    bool ownsData;
};

// Three 16-bit planes of one size.
class C3I2Matrizen {
public:
    C3I2Matrizen();
    virtual ~C3I2Matrizen();
    // Copies share the buffer but never own it, so it is freed once.
    C3I2Matrizen(const C3I2Matrizen& other);
    C3I2Matrizen& operator=(const C3I2Matrizen& other);
    // A move hands the ownership over (containers that relocate keep it).
    C3I2Matrizen(C3I2Matrizen&& other) noexcept;
    C3I2Matrizen& operator=(C3I2Matrizen&& other) noexcept;

    int Create(int rows, int columns);  // 0, or 1 when any plane failed (then none is kept)
    int Init(int rows, int columns, uint16_t* p1, uint16_t* p2, uint16_t* p3);
    int Clear();

    int rows;
    int columns;
    uint16_t* plane1;
    uint16_t* plane2;
    uint16_t* plane3;
    bool ownsData;
};

// 32-bit int matrix (also packed bit masks, 32 flags per word).
class CI4Matrix {
public:
    CI4Matrix();
    virtual ~CI4Matrix();
    CI4Matrix(const CI4Matrix&) = delete;  // would share owned memory
    CI4Matrix& operator=(const CI4Matrix&) = delete;

    int Create(int rows, int columns);  // 0 and owns; 1 and !owns on failure
    int Reset();                        // zero the elements; 1

    bool owns;
    int rows;
    int columns;
    int32_t* data;
};

class CF4Matrix {
public:
    CF4Matrix();
    virtual ~CF4Matrix();
    CF4Matrix(const CF4Matrix&) = delete;
    CF4Matrix& operator=(const CF4Matrix&) = delete;

    int Create(int rows, int columns);  // 1; exhaustion throws std::bad_alloc
    int Reset();

    bool owns;
    int rows;
    int columns;
    float* data;
};

class CD4Matrix {
public:
    CD4Matrix();
    virtual ~CD4Matrix();
    CD4Matrix(const CD4Matrix&) = delete;
    CD4Matrix& operator=(const CD4Matrix&) = delete;

    int Create(int rows, int columns);
    int Reset();

    bool owns;
    int rows;
    int columns;
    double* data;
};

class CI6Matrix {
public:
    CI6Matrix();
    virtual ~CI6Matrix();
    CI6Matrix(const CI6Matrix&) = default;
    CI6Matrix& operator=(const CI6Matrix&) = default;
    int32_t field0, field1, field2;
};

class CBayerMatrix {
public:
    CBayerMatrix();
    virtual ~CBayerMatrix();
    CBayerMatrix(const CBayerMatrix&) = default;
    CBayerMatrix& operator=(const CBayerMatrix&) = default;
    int32_t field0, field1, field2;
};

// Inclusive rectangular region.
class CBereich {
public:
    CBereich();
    // Column before row, as every caller passes them.
    int Init(int firstColumn, int firstRow, int lastColumn, int lastRow);
    int Set(const CBereich* other);
    int Rows() const { return lastRow - firstRow + 1; }
    int Columns() const { return lastColumn - firstColumn + 1; }

    int firstRow;
    int firstColumn;
    int lastRow;
    int lastColumn;
};

class CGBereich {
public:
    CGBereich();
    int Init(int firstColumn, int firstRow, int lastColumn, int lastRow);
    int Set(const CGBereich* other);

    int firstRow;
    int firstColumn;
    int lastRow;
    int lastColumn;
};

class CBereich1 {
public:
    CBereich1();
    int Init(int firstColumn, int firstRow, int lastColumn, int lastRow);

    int firstRow;
    int firstColumn;
    int lastRow;
    int lastColumn;
    uint8_t flag;
};

// Region of a Bayer mosaic with the phase of its red pixels (bit 0 column
// parity, bit 1 row parity, counted from the matrix origin). It begins with
// the four bounds of a CBereich, so it serves wherever only those are read.
class CBereich_Offset : public CBereich {
public:
    CBereich_Offset();
    int Init(int firstColumn, int firstRow, int lastColumn, int lastRow);
    int Rows() const { return lastRow - firstRow + 1; }
    int Columns() const { return lastColumn - firstColumn + 1; }
    // Phase of the red pixels in a matrix whose origin is this region's
    // first row and column.
    int PhaseAtOrigin() const {
        return ((redPhase & 1) ^ (firstColumn & 1)) | (((redPhase >> 1) & 1) ^ (firstRow & 1)) << 1;
    }

    uint8_t flag;
    int redPhase;
};

class CBereichsAbbildung {
public:
    CBereichsAbbildung();
    int inputRows, inputColumns;
    int firstRow, firstColumn, rowCount, columnCount;
    int reserved1;
    int outputRows, outputColumns;
    int outputFirstRow, outputFirstColumn, outputRowCount, outputColumnCount;
    int reserved2;
};

class CBildGeometrie {
public:
    CBildGeometrie();
    int values[7];
};

class CPunkt {
public:
    CPunkt();
    CPunkt(int r, int c) : row(r), column(c) {}
    int Set(const CPunkt* other);
    int row;
    int column;
};

class CBildDimension {
public:
    CBildDimension();
    int Set(const CBildDimension* other);
    int row;
    int column;
};

enum TImgPicBufSel { TImgShort = 0, TImgDouble = 1, TImgBoth = 2 };

// Multi-plane 16-bit image with an optional double twin buffer.
// wrapsExternal covers the 16-bit buffer lent through SetData. The double
// buffer can only ever come from this class, so it is always freed by it:
// otherwise a twin made before or during wrapping would be lost.
class TImage {
public:
    TImage();
    TImage(unsigned width, unsigned height, int lineLength, int planes);
    TImage(const TImage* other, bool copyData);
    ~TImage();
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    void SetImageParams(unsigned width, unsigned height, int lineLength, int planes, bool allocate);
    void CreateData();
    void SetData(uint16_t* external);
    void CreateDoubleData();
    void CreateDoubleImage() { CreateDoubleData(); }
    void ZeroDoubleImage();
    void FreeImage();
    void FreeDoubleImage();
    void CopyFrom(const uint16_t* src);
    void CopyFrom(const double* src);
    void CopyFrom(const TImage* other, TImgPicBufSel which);
    void Short2Double();
    void Double2Short(uint16_t max);

    uint16_t* GetLinePtr(int plane, int line) const {
        return data + (static_cast<long>(height) * plane + line) * lineLength;
    }
    uint16_t* GetPlanePtr(int plane) const {
        return data + static_cast<long>(plane) * height * lineLength;
    }
    double* GetDoubleDataPtr() const { return twin; }
    double* GetDoublePlanePtr(int plane) const {
        return twin + static_cast<long>(plane) * height * lineLength;
    }
    double* GetDoubleLinePtr(int plane, int line) const {
        return twin + (static_cast<long>(height) * plane + line) * lineLength;
    }
    bool HasDouble() const { return twin != nullptr; }
    unsigned GetWidth() const { return width; }
    unsigned GetHeight() const { return height; }
    int GetPlanes() const { return planes; }
    int GetLineLength() const { return lineLength; }
    uint16_t* GetDataPtr() const { return data; }
    unsigned GetCount() const { return count; }

    bool wrapsExternal;
    unsigned width;
    unsigned height;
    int planes;
    int lineLength;
    uint16_t* data;
    double* twin;
    unsigned count;
};
