#pragma once
// Small dense linear algebra in double precision: the colour science, the
// calibration code and the camera core keep their colour matrices, patch
// masks and normal equations in these. Each class owns its buffer; none of
// them may be copied member-wise (the buffer would be released twice), so
// copies go through DMatrix::Init, IVektor::Create(IVektor*) or the block
// functions.
//
// Element (r, c) of a DMatrix is data[r * columns + c]. `data` is null
// whenever a size is not positive. Allocation failure raises std::bad_alloc.
#include <cstdint>

class DMatrix {
public:
    DMatrix(int rows = 3, int columns = 3);
    virtual ~DMatrix();
    DMatrix(const DMatrix&) = delete;
    DMatrix& operator=(const DMatrix&) = delete;

    int Create(int rows, int columns);  // contents undefined; 1
    int Init(const DMatrix* other);     // become a copy of other; 0

    int rows;
    int columns;
    double* data;
};

class DVektor {
public:
    DVektor(int n = 1);
    virtual ~DVektor();
    DVektor(const DVektor&) = delete;
    DVektor& operator=(const DVektor&) = delete;

    int Create(int n);                // contents undefined; 1
    int Create(int n, double value);  // every element = value; 1

    int n;
    double* data;
};

class IVektor {
public:
    IVektor(int n = 1);
    virtual ~IVektor();
    IVektor(const IVektor&) = delete;
    IVektor& operator=(const IVektor&) = delete;

    int Create(int n);
    int Create(int n, int value);
    int Create(const IVektor* other);  // element-wise copy; 1

    int n;
    int* data;
};

// Bounded list of ints in a buffer the caller supplies and keeps; the list
// never frees it, so member-wise copies are harmless.
class IntVektorListe {
public:
    IntVektorListe();
    virtual ~IntVektorListe();

    virtual int Append(int value) = 0;
    virtual int Insert(int index, int value) = 0;
    virtual int Delete(int index) = 0;
    virtual int FindFirstUnusedIndex(int& out) = 0;

    int Init(int capacity, int count, int* items);  // 0
    int Clear();                                    // 0

    int capacity;
    int count;
    int* items;
};

class IntVektorListe2 : public IntVektorListe {
public:
    IntVektorListe2();
    ~IntVektorListe2() override;

    // A full list drops the value; 0.
    int Append(int value) override;
    // index < 0: 1, unchanged. Full: 0, unchanged. Else value goes to index
    // (or to the end for index >= count); 0.
    int Insert(int index, int value) override;
    // index < 0: 1. index >= count: 0, unchanged. Else removes it; 0.
    int Delete(int index) override;
    // Smallest non-negative int no element holds; 0.
    int FindFirstUnusedIndex(int& out) override;
};

// A new empty list; the caller deletes it.
IntVektorListe* CreateIntVektorListe();

// ---- Block copies (1, or -1 when the block does not fit) ----
int MatrixAusschnitt(const DMatrix* source, DMatrix* block, int row, int column);
int MatrixEinbau(DMatrix* target, const DMatrix* block, int row, int column);
int ZeilenAusschnitt(const DMatrix* m, DVektor* v, int row, int firstColumn);
int ZeilenEinbau(DMatrix* m, const DVektor* v, int row, int firstColumn);
int SpaltenAusschnitt(const DMatrix* m, DVektor* v, int firstRow, int column);
int SpaltenEinbau(DMatrix* m, const DVektor* v, int firstRow, int column);

// ---- Norms ----
double MNorm(const DMatrix* m);   // sum of squares (squared Frobenius norm)
double MNorm1(const DMatrix* m);  // largest absolute element

// ---- Arithmetic (1, or the negative size code) ----
int MatrixMultiplikation(const DMatrix* a, double factor, DMatrix* c);
int MatrixMultiplikation(const DMatrix* a, const DMatrix* b, DMatrix* c);
int MatrixVektorMultiplikation(const DMatrix* a, const DVektor* x, DVektor* y);
int MatrixAddition(const DMatrix* a, const DMatrix* b, DMatrix* c);
int MatrixSubtraktion(const DMatrix* a, const DMatrix* b, DMatrix* c);
int VektorAddition(const DVektor* a, const DVektor* b, DVektor* c);
int MatrixTransponierung(const DMatrix* a, DMatrix* b);
int EinheitsMatrix(DMatrix* m, int n);
// Newton-Schulz iteration; no failure result for singular input (it then
// converges towards the pseudo-inverse).
int MInvers(const DMatrix* a, DMatrix* inverse, double eps, int maxIterations);

// ---- Byte order ----
int EndianConvertierungShortVektor(int n, uint16_t* words);  // 1
int EndianConvertierungShort(uint16_t* value);               // 0
// "long" is the 4-byte value of the stored formats, not the 8-byte C++ long.
int EndianConvertierungLong(int32_t* value);                 // 0
int EndianConvertierungDouble(double* value);                // 0

// ---- Linear interpolation between two knots a and b (1, or -1) ----
int SpaltenInterpolation(DMatrix* m, int row, int first, int a, int b, int count);
int ZeilenInterpolation(DMatrix* m, int first, int column, int a, int b, int count);
int DiagonaleLORUInterpolation(DMatrix* m, int first, int column, int a, int b, int count);
int DiagonaleROLUInterpolation(DMatrix* m, int first, int column, int a, int b, int count);
int VektorInterpolation(DVektor* v, int first, int a, int b, int count);

// Straight-line ramps between knots three entries apart, for the border
// vectors of the colour charts' norm matrices; 1.
int RandVektorInterpolation0(DVektor* v, int n);
int RandVektorInterpolation1(DVektor* v, int n);
int RandVektorInterpolation2(DVektor* v, int n);
int RandVektorInterpolation3(DVektor* v, int n);
