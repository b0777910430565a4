/*
 * Runs the matrix inverse and product on small matrices whose results can be worked out by hand.
 * Owned supplies both the storage and the DoubleMatrix view that the functions take, and the tests
 * read the results back from the storage. An inverse is compared with known values or multiplied
 * by its matrix to give the identity. Several error cases fill the output with a marker such as 7
 * first, to show that a refusal wrote nothing.
 */
#include "Matrix.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ucx::DoubleMatrix;

struct Owned {
    // Without values the matrix starts as rows * columns zeros.
    Owned(int32_t rows, int32_t columns, std::vector<double> values = {})
        : data(values.empty() ? std::vector<double>(std::size_t(rows * columns), 0.0) : values),
          m{data.data(), rows, columns} {}
    double at(int r, int c) const { return data[std::size_t(r * m.columns + c)]; }
    // Must stay declared before m, whose pointer is taken from it during construction. The view of
    // a copied Owned would still point at the original's memory, so pass it by reference.
    std::vector<double> data;
    DoubleMatrix m;
};

void ExpectIdentityProduct(const Owned& a, const Owned& inverse) {
    Owned product(a.m.rows, a.m.columns);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(ucx::MultiplyMatrix(&product.m, &a.m, &inverse.m), ucx::kMatrixOk);
    for (int r = 0; r < a.m.rows; ++r)
        for (int c = 0; c < a.m.columns; ++c) EXPECT_NEAR(product.at(r, c), r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
}

TEST(InvertMatrix, IdentityStaysIdentity) {
    Owned in(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The nines show that the zeros of the result are really written.
    Owned out(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    ASSERT_EQ(ucx::InvertMatrix(&out.m, &in.m), ucx::kMatrixOk);
    EXPECT_EQ(out.data, in.data);
}

TEST(InvertMatrix, ExchangeMatrixPivotsByRowSwapAndIsItsOwnInverse) {
    Owned in(2, 2, {0, 1, 1, 0});
    Owned out(2, 2);
    ASSERT_EQ(ucx::InvertMatrix(&out.m, &in.m), ucx::kMatrixOk);
    EXPECT_EQ(out.data, in.data);
}

TEST(InvertMatrix, MatrixWithZeroDiagonalNeedsPivoting) {
    // Every diagonal element is 0; without full pivoting the first step
    // would divide by zero.
    Owned in(3, 3, {0, 2, 1, 1, 0, 3, 4, 1, 0});
    Owned out(3, 3);
    ASSERT_EQ(ucx::InvertMatrix(&out.m, &in.m), ucx::kMatrixOk);
    ExpectIdentityProduct(in, out);
    // det = 25: the (0, 0) entry of the inverse is (0*0 - 3*1) / 25.
    EXPECT_NEAR(out.at(0, 0), -3.0 / 25.0, 1e-15);
}

TEST(InvertMatrix, SingularMatrixIsRefused) {
    Owned zeroRow(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
    // The second row is twice the first, so the determinant 1*4 - 2*2 is exactly 0, with no
    // rounding involved.
    Owned dependent(2, 2, {1, 2, 2, 4});
    Owned out3(3, 3), out2(2, 2);
    EXPECT_EQ(ucx::InvertMatrix(&out3.m, &zeroRow.m), ucx::kMatrixSingular);
    EXPECT_EQ(ucx::InvertMatrix(&out2.m, &dependent.m), ucx::kMatrixSingular);
}

TEST(InvertMatrix, SizeErrorsLeaveTheOutputUntouched) {
    Owned nonSquare(2, 3, {1, 2, 3, 4, 5, 6});
    // The output has the input's size, so the refusal can only come from the shape not being
    // square.
    Owned out(2, 3, {7, 7, 7, 7, 7, 7});
    EXPECT_EQ(ucx::InvertMatrix(&out.m, &nonSquare.m), ucx::kMatrixNotSquare);
    EXPECT_EQ(out.data, std::vector<double>(6, 7.0));

    // An output of another size would be overrun (or underread).
    Owned in(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Owned small(2, 2, {7, 7, 7, 7});
    Owned large(4, 4);
    EXPECT_EQ(ucx::InvertMatrix(&small.m, &in.m), ucx::kMatrixSizeMismatch);
    EXPECT_EQ(small.data, std::vector<double>(4, 7.0));
    EXPECT_EQ(ucx::InvertMatrix(&large.m, &in.m), ucx::kMatrixSizeMismatch);
    EXPECT_EQ(ucx::InvertMatrix(nullptr, &in.m), ucx::kMatrixSizeMismatch);
    EXPECT_EQ(ucx::InvertMatrix(&small.m, nullptr), ucx::kMatrixSizeMismatch);
    // The size fits here; the missing data pointer alone causes the refusal.
    DoubleMatrix noData{nullptr, 3, 3};
    EXPECT_EQ(ucx::InvertMatrix(&noData, &in.m), ucx::kMatrixSizeMismatch);
}

TEST(InvertMatrix, FailedWorkArrayAllocationIsReported) {
    Owned in(2, 2, {2, 0, 0, 2});
    // Refuses the first, second and third allocation in turn. The scope ends with each round, so
    // one round's refusal does not reach the next.
    for (int n = 1; n <= 3; ++n) {
        Owned out(2, 2, {7, 7, 7, 7});
        pfbase::AllocationFailureScope fail(n);
        EXPECT_EQ(ucx::InvertMatrix(&out.m, &in.m), ucx::kMatrixNoMemory) << "allocation " << n;
        EXPECT_EQ(out.data, std::vector<double>(4, 7.0));
    }
}

TEST(MultiplyMatrix, ProductOverTheOutputsSize) {
    Owned a(2, 3, {1, 2, 3, 4, 5, 6});
    Owned b(3, 2, {7, 8, 9, 10, 11, 12});
    Owned c(2, 2, {-1, -1, -1, -1});   // cleared before the sums
    ASSERT_EQ(ucx::MultiplyMatrix(&c.m, &a.m, &b.m), ucx::kMatrixOk);
    // The first element is 1*7 + 2*9 + 3*11 = 58, the last 4*8 + 5*10 + 6*12 = 154.
    EXPECT_EQ(c.data, (std::vector<double>{58, 64, 139, 154}));

    // A smaller output computes its corner only.
    Owned corner(1, 1, {5});
    ASSERT_EQ(ucx::MultiplyMatrix(&corner.m, &a.m, &b.m), ucx::kMatrixOk);
    EXPECT_EQ(corner.data[0], 58);
}

TEST(MultiplyMatrix, SizesThatDoNotFitAreRefused) {
    Owned a(3, 3), b(2, 3), c(3, 3, std::vector<double>(9, 4.0));
    // A has 3 columns but B only 2 rows, so the inner sizes disagree.
    EXPECT_EQ(ucx::MultiplyMatrix(&c.m, &a.m, &b.m), ucx::kMatrixSizeMismatch);
    EXPECT_EQ(c.data, std::vector<double>(9, 4.0));
    // More output rows than A has, or columns than B has, would read beyond them.
    Owned b3(3, 2), tall(4, 2), wide(3, 3);
    // A and B fit each other here, 3 columns to 3 rows; it is the output's fourth row, and below
    // its third column, that has no source.
    EXPECT_EQ(ucx::MultiplyMatrix(&tall.m, &a.m, &b3.m), ucx::kMatrixSizeMismatch);
    EXPECT_EQ(ucx::MultiplyMatrix(&wide.m, &a.m, &b3.m), ucx::kMatrixSizeMismatch);
    EXPECT_EQ(ucx::MultiplyMatrix(nullptr, &a.m, &b3.m), ucx::kMatrixSizeMismatch);
}

} // namespace
