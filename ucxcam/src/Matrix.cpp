/*
 * Inverts and multiplies dense matrices held in the caller's memory, reporting problems by return
 * code. Both functions check sizes and pointers before touching any data. Inversion copies the
 * input into the output and transforms it there, recording its row swaps in small work arrays so
 * that they can be undone at the end.
 */
#include "Matrix.h"

#include "base/Alloc.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace ucx {
namespace {

// Compared with the pivot's magnitude as it stands, without scaling by the size of the other
// elements.
constexpr double kSingularPivot = 1e-12;

// A zeroed work array from the allocation hook, freed on every exit.
class IndexArray {
public:
    // The extra element keeps the request above zero for n = 0, where a null result would
    // otherwise pass for a failed allocation.
    explicit IndexArray(int32_t n) : p_(static_cast<int32_t*>(pfbase::Calloc(std::size_t(n) + 1, sizeof(int32_t)))) {}
    ~IndexArray() { pfbase::Free(p_); }
    IndexArray(const IndexArray&) = delete;
    IndexArray& operator=(const IndexArray&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    int32_t& operator[](int32_t i) { return p_[i]; }

private:
    int32_t* p_;
};

// An empty matrix may come without data; otherwise a null data pointer is refused.
bool Usable(const DoubleMatrix* m) {
    return m && m->rows >= 0 && m->columns >= 0 && (m->data || std::size_t(m->rows) * std::size_t(m->columns) == 0);
}

} // namespace

int32_t InvertMatrix(DoubleMatrix* out, const DoubleMatrix* in) {
    if (in && in->rows != in->columns) return kMatrixNotSquare;
    // The elimination runs over out's size: an out of another size than in
    // would be read and written beyond one of the two.
    if (!Usable(in) || !Usable(out) || out->rows != in->rows || out->columns != in->columns)
        return kMatrixSizeMismatch;

    const int32_t n = out->columns;
    IndexArray used(n), rowIndex(n), columnIndex(n);
    if (!used || !rowIndex || !columnIndex) return kMatrixNoMemory;

    double* a = out->data;
    const std::size_t count = std::size_t(n) * std::size_t(n);
    for (std::size_t i = 0; i < count; ++i) a[i] = in->data[i];
    auto at = [a, n](int32_t r, int32_t c) -> double& { return a[std::size_t(r) * std::size_t(n) + std::size_t(c)]; };

    for (int32_t i = 0; i < n; ++i) {
        // Largest remaining element; of equal candidates the last one wins.
        double best = 0.0;
        int32_t pivotRow = 0, pivotColumn = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (used[j] == 1) continue;
            for (int32_t k = 0; k < n; ++k) {
                if (used[k] == 1) continue;
                // Starting from 0 with >= means a candidate is taken even if all remaining
                // elements are 0; the pivot test below then reports the matrix as singular.
                if (std::fabs(at(j, k)) >= best) {
                    best = std::fabs(at(j, k));
                    pivotRow = j;
                    pivotColumn = k;
                }
            }
        }
        used[pivotColumn] = 1;
        // Brings the pivot onto the diagonal.
        if (pivotRow != pivotColumn)
            for (int32_t c = 0; c < n; ++c) std::swap(at(pivotRow, c), at(pivotColumn, c));
        rowIndex[i] = pivotRow;
        columnIndex[i] = pivotColumn;

        const double pivot = at(pivotColumn, pivotColumn);
        if (std::fabs(pivot) <= kSingularPivot) return kMatrixSingular;
        // Writing 1 before the division leaves 1 / pivot in this cell, so the inverse grows in the
        // same storage: a 1 x 1 matrix of 4 becomes 0.25.
        at(pivotColumn, pivotColumn) = 1.0;
        for (int32_t c = 0; c < n; ++c) at(pivotColumn, c) /= pivot;

        for (int32_t r = 0; r < n; ++r) {
            if (r == pivotColumn) continue;
            const double f = at(r, pivotColumn);
            // Cleared after f is read, so the subtraction leaves -f / pivot here, the inverse's
            // own element.
            at(r, pivotColumn) = 0.0;
            for (int32_t c = 0; c < n; ++c) at(r, c) -= at(pivotColumn, c) * f;
        }
    }

    // Row swaps of the input become column swaps of the inverse, undone last to first. For {0, 2;
    // 4, 0} the elimination leaves {0.25, 0; 0, 0.5}, and swapping the columns gives {0, 0.25;
    // 0.5, 0}.
    for (int32_t l = n - 1; l >= 0; --l) {
        if (rowIndex[l] == columnIndex[l]) continue;
        for (int32_t r = 0; r < n; ++r) std::swap(at(r, rowIndex[l]), at(r, columnIndex[l]));
    }
    return kMatrixOk;
}

int32_t MultiplyMatrix(DoubleMatrix* C, const DoubleMatrix* A, const DoubleMatrix* B) {
    if (!Usable(A) || !Usable(B) || !Usable(C) || B->rows != A->columns) return kMatrixSizeMismatch;
    // C's size chooses how much is computed; more rows than A or columns
    // than B would read beyond them.
    if (C->rows > A->rows || C->columns > B->columns) return kMatrixSizeMismatch;

    const std::size_t cCols = std::size_t(C->columns), aCols = std::size_t(A->columns),
                      bCols = std::size_t(B->columns);
    // C must not share its data with A or B, whose values would be lost here.
    for (std::size_t i = 0; i < std::size_t(C->rows) * cCols; ++i) C->data[i] = 0.0;
    for (std::size_t j = 0; j < std::size_t(C->rows); ++j)
        for (std::size_t k = 0; k < cCols; ++k) {
            double& sum = C->data[j * cCols + k];
            for (std::size_t l = 0; l < aCols; ++l) sum += A->data[j * aCols + l] * B->data[l * bCols + k];
        }
    return kMatrixOk;
}

} // namespace ucx
