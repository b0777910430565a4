#pragma once
// Small dense matrices of doubles for the colour and saturation matrices and
// the exposure search. The caller owns the data.
#include <cstdint>

namespace ucx {

// Element (r, c) is data[r * columns + c].
struct DoubleMatrix {
    double* data;
    int32_t rows;
    int32_t columns;
};

enum : int32_t {
    kMatrixOk = 0,
    kMatrixNoMemory = -1001,      // a work array could not be allocated
    kMatrixNotSquare = -1037,
    kMatrixSingular = -1038,      // a pivot of magnitude 1e-12 or less
    kMatrixSizeMismatch = -1039,  // sizes that do not fit together, or a missing matrix
};

// Gauss-Jordan elimination with full pivoting, in place in `out`, which must
// have the size of `in`. On a failure after the size checks `out` holds a
// partly transformed copy of `in`.
int32_t InvertMatrix(DoubleMatrix* out, const DoubleMatrix* in);

// C = A x B over C's own rows and columns (at most A's rows and B's
// columns); C is cleared first. B's rows must equal A's columns.
int32_t MultiplyMatrix(DoubleMatrix* C, const DoubleMatrix* A, const DoubleMatrix* B);

} // namespace ucx
