/*
 * Exercises the matrix and vector routines, the iterative inverse, the interpolations, the byte
 * swaps and the integer lists on small inputs with known answers. Matrices are stored row by row
 * in one flat buffer, which the helpers fill and compare directly. Most matrix and interpolation
 * calls return 1 on success and a negative code on a size or range error, while several other
 * calls use 0 for success, so each test states the code it expects. Many tests pass one call's
 * output to the next, so the order of their steps matters.
 */
#include "pixcore/DMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A failed ASSERT here leaves only this helper; the calling test carries on with the matrix
// unfilled.
void Fill(DMatrix& m, std::initializer_list<double> values) {
    ASSERT_EQ(static_cast<int>(values.size()), m.rows * m.columns);
    int i = 0;
    for (double v : values) m.data[i++] = v;
}

// Row-major lookup without a range check: in a matrix of 4 columns, (2, 1) is data[9].
double At(const DMatrix& m, int r, int c) { return m.data[r * m.columns + c]; }

// Compares only as many leading elements as the list holds and does not check the size, so a short
// list can test just the first row. A tolerance of 0 demands exact equality.
void ExpectNear(const DMatrix& m, std::initializer_list<double> values, double tol) {
    int i = 0;
    for (double v : values) {
        EXPECT_NEAR(m.data[i], v, tol) << "element " << i;
        ++i;
    }
}

TEST(DMatrix, CreateAndCopies) {
    DMatrix empty(0, 5);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.Create(0, 5), 1);
    EXPECT_EQ(MNorm(&empty), 0.0);
    EXPECT_EQ(MNorm1(&empty), 0.0);

    DMatrix both_negative(-2, -3);  // no data: norms must not walk 6 elements
    EXPECT_EQ(MNorm(&both_negative), 0.0);

    DMatrix a(2, 2), b(1, 1);
    Fill(a, {1, -2, 3, 4});
    // The 1 x 1 target must be resized to 2 x 2 before the copy.
    EXPECT_EQ(b.Init(&a), 0);
    ASSERT_EQ(b.rows, 2);
    ExpectNear(b, {1, -2, 3, 4}, 0);
    EXPECT_EQ(b.Init(&b), 0);  // self-copy keeps the data
    ExpectNear(b, {1, -2, 3, 4}, 0);
    // MNorm is the sum of squares without a root: 1 + 4 + 9 + 16 = 30. MNorm1 gives 4, the largest
    // magnitude here.
    EXPECT_EQ(MNorm(&a), 30.0);
    EXPECT_EQ(MNorm1(&a), 4.0);

    IVektor mask, copy;
    mask.Create(3, 0);
    mask.data[1] = 1;
    EXPECT_EQ(copy.Create(&mask), 1);
    ASSERT_EQ(copy.n, 3);
    EXPECT_EQ(copy.data[1], 1);
    // Copying a vector onto itself must not release the data before it has been read.
    EXPECT_EQ(copy.Create(&copy), 1);
    EXPECT_EQ(copy.data[1], 1);

    DVektor v(0);
    EXPECT_EQ(v.data, nullptr);
    v.Create(3, 2.5);
    EXPECT_EQ(v.data[2], 2.5);
}

TEST(DMatrix, ProductSizeCodesLeaveOutputAlone) {
    // Each code names one mismatch: -1 when a's 4 columns meet b's 3 rows, -2 when the output has
    // the wrong row count, -3 when it has the wrong column count.
    DMatrix a(3, 4), b(3, 4), c(3, 4), c2(2, 4);
    c.data[0] = 77;
    EXPECT_EQ(MatrixMultiplikation(&a, &b, &c), -1);
    DMatrix b2(4, 4);
    EXPECT_EQ(MatrixMultiplikation(&a, &b2, &c2), -2);
    DMatrix c3(3, 3);
    EXPECT_EQ(MatrixMultiplikation(&a, &b2, &c3), -3);
    EXPECT_EQ(c.data[0], 77);

    DMatrix x(2, 2), y(2, 2);
    Fill(x, {1, 2, 3, 4});
    Fill(y, {0, 1, 1, 0});
    EXPECT_EQ(MatrixMultiplikation(&x, &y, &x), 1);  // output shares a's buffer
    ExpectNear(x, {2, 1, 4, 3}, 0);

    DVektor v(2), w(3);
    v.data[0] = 1;
    v.data[1] = 1;
    EXPECT_EQ(MatrixVektorMultiplikation(&x, &w, &v), -1);
    EXPECT_EQ(MatrixVektorMultiplikation(&x, &v, &w), -2);
    // x now holds the product {2, 1, 4, 3}. Input and output are the same vector, so the second
    // sum must still see the old first entry: 4 + 3 = 7, not 4 * 3 + 3 = 15.
    EXPECT_EQ(MatrixVektorMultiplikation(&x, &v, &v), 1);
    EXPECT_EQ(v.data[0], 3);
    EXPECT_EQ(v.data[1], 7);
}

TEST(DMatrix, ElementWiseAndTranspose) {
    DMatrix a(2, 3), b(2, 3), c(3, 2), small(1, 3);
    Fill(a, {1, 2, 3, 4, 5, 6});
    Fill(b, {6, 5, 4, 3, 2, 1});
    EXPECT_EQ(MatrixAddition(&a, &b, &c), 1);  // same element count is enough
    ExpectNear(c, {7, 7, 7, 7, 7, 7}, 0);
    EXPECT_EQ(MatrixSubtraktion(&a, &b, &c), 1);
    EXPECT_EQ(c.data[0], -5);
    EXPECT_EQ(MatrixAddition(&a, &b, &small), -1);
    EXPECT_EQ(MatrixAddition(&a, &small, &c), -1);  // a short b is not read past its end
    EXPECT_EQ(MatrixMultiplikation(&a, 2.0, &c), 1);
    EXPECT_EQ(c.data[5], 12);
    EXPECT_EQ(MatrixMultiplikation(&a, 2.0, &small), -1);

    // The transpose of a 2 x 3 matrix needs 3 rows, else -1, and 2 columns, else -2.
    DMatrix t(3, 2), wrong(2, 2);
    EXPECT_EQ(MatrixTransponierung(&a, &wrong), -1);
    DMatrix wrong2(3, 3);
    EXPECT_EQ(MatrixTransponierung(&a, &wrong2), -2);
    EXPECT_EQ(MatrixTransponierung(&a, &t), 1);
    ExpectNear(t, {1, 4, 2, 5, 3, 6}, 0);

    DVektor p, q, r(3);
    p.Create(2, 1.0);
    q.Create(2, 2.0);
    EXPECT_EQ(VektorAddition(&p, &q, &r), -1);
    EXPECT_EQ(VektorAddition(&p, &q, &p), 1);
    EXPECT_EQ(p.data[1], 3.0);

    DMatrix id;
    // The call sizes the default-constructed matrix itself; its four ones give the norm 4.
    EXPECT_EQ(EinheitsMatrix(&id, 4), 1);
    EXPECT_EQ(MNorm(&id), 4.0);
    EXPECT_EQ(At(id, 2, 2), 1.0);
}

TEST(DMatrix, BlocksRowsAndColumns) {
    DMatrix m(3, 4), block(2, 2);
    // Each element equals its flat index, so expected blocks can be read off as row * 4 + column.
    for (int i = 0; i < 12; ++i) m.data[i] = i;
    EXPECT_EQ(MatrixAusschnitt(&m, &block, 1, 2), 1);
    ExpectNear(block, {6, 7, 10, 11}, 0);
    // A block must fit whole: two rows from row 2 would need row 3, and two columns from column 3
    // would need column 4.
    EXPECT_EQ(MatrixAusschnitt(&m, &block, 2, 0), -1);
    EXPECT_EQ(MatrixAusschnitt(&m, &block, 0, 3), -1);
    EXPECT_EQ(MatrixAusschnitt(&m, &block, -1, 0), -1);
    Fill(block, {-1, -2, -3, -4});
    EXPECT_EQ(MatrixEinbau(&m, &block, 0, 0), 1);
    EXPECT_EQ(At(m, 1, 1), -4);
    EXPECT_EQ(MatrixEinbau(&m, &block, 0, -1), -1);

    DVektor v(3);
    EXPECT_EQ(ZeilenAusschnitt(&m, &v, 2, 1), 1);
    EXPECT_EQ(v.data[0], 9);
    EXPECT_EQ(ZeilenAusschnitt(&m, &v, 2, 2), -1);
    EXPECT_EQ(ZeilenAusschnitt(&m, &v, 3, 0), -1);
    // Row comes before column in the row and the column calls alike. v becomes {3, 7, 11}, and the
    // two insertions below write these same values back into m.
    EXPECT_EQ(SpaltenAusschnitt(&m, &v, 0, 3), 1);
    EXPECT_EQ(v.data[2], 11);
    EXPECT_EQ(SpaltenAusschnitt(&m, &v, 1, 0), -1);
    EXPECT_EQ(SpaltenEinbau(&m, &v, 0, 0), 1);
    EXPECT_EQ(At(m, 2, 0), 11);
    EXPECT_EQ(ZeilenEinbau(&m, &v, 0, 1), 1);
    EXPECT_EQ(At(m, 0, 3), 11);
    EXPECT_EQ(ZeilenEinbau(&m, &v, -1, 0), -1);
}

TEST(MInvers, KnownInverses) {
    DMatrix a(2, 2), inv(2, 2);
    // The determinant is 10, so the inverse is {6, -7, -2, 4} / 10.
    Fill(a, {4, 7, 2, 6});
    EXPECT_EQ(MInvers(&a, &inv, 1e-9, 1000), 1);
    ExpectNear(inv, {0.6, -0.7, -0.2, 0.4}, 1e-8);

    DMatrix b(3, 3), binv(3, 3);
    Fill(b, {1, 2, 3, 0, 1, 4, 5, 6, 0});  // determinant 1
    EXPECT_EQ(MInvers(&b, &binv, 1e-10, 1000), 1);
    ExpectNear(binv, {-24, 18, 5, 20, -15, -4, -5, 4, 1}, 1e-7);

    DMatrix id, idinv(2, 2);
    EinheitsMatrix(&id, 2);
    EXPECT_EQ(MInvers(&id, &idinv, 1e-6, 1000), 1);
    ExpectNear(idinv, {1, 0, 0, 1}, 1e-6);

    // The result overwrites the input, so the routine must not need a after it starts writing
    // there.
    EXPECT_EQ(MInvers(&a, &a, 1e-9, 1000), 1);  // in place
    ExpectNear(a, {0.6, -0.7, -0.2, 0.4}, 1e-8);
}

TEST(MInvers, SizeCodesAndZeroIterations) {
    // One shape for each code: an input that is not square, an output with too many columns, an
    // output with too many rows.
    DMatrix rect(2, 3), inv(2, 2), cols(2, 3), rows(3, 2);
    EXPECT_EQ(MInvers(&rect, &inv, 1e-6, 1000), -1);
    DMatrix a(2, 2);
    Fill(a, {1, 2, 3, 4});
    EXPECT_EQ(MInvers(&a, &cols, 1e-6, 1000), -2);
    EXPECT_EQ(MInvers(&a, &rows, 1e-6, 1000), -3);

    // No iteration: f^2 times the transpose, f = 1 / (1.1 sqrt(30)).
    EXPECT_EQ(MInvers(&a, &inv, 1e-6, 0), 1);
    const double f2 = 1.0 / (1.21 * 30.0);
    ExpectNear(inv, {f2 * 1, f2 * 3, f2 * 2, f2 * 4}, 1e-15);
}

TEST(MInvers, SingularMatricesGiveTheirPseudoInverse) {
    // Rank one: the residual never falls below eps, so the iteration uses
    // its whole budget; a short budget ends near A^T / |A|^2.
    DMatrix s(2, 2), inv(2, 2);
    // For a rank-one matrix the pseudo-inverse is the transpose over the sum of squares, here 1 +
    // 4 + 4 + 16 = 25, so the first entry is 1 / 25 = 0.04.
    Fill(s, {1, 2, 2, 4});
    EXPECT_EQ(MInvers(&s, &inv, 1e-9, 30), 1);
    ExpectNear(inv, {0.04, 0.08, 0.08, 0.16}, 1e-6);
    // The full budget still ends and reports 1: no failure result exists.
    // Only the result is asserted, since rounding that lands in the null
    // space is not damped by the iteration.
    EXPECT_EQ(MInvers(&s, &inv, 1e-9, 1000), 1);

    // The zero matrix would divide by zero when scaled.
    DMatrix zero(2, 2);
    Fill(zero, {0, 0, 0, 0});
    EXPECT_EQ(MInvers(&zero, &inv, 1e-6, 1000), 1);
    ExpectNear(inv, {0, 0, 0, 0}, 0);
}

TEST(Interpolation, LinesBetweenKnots) {
    DMatrix m(5, 5);
    for (int i = 0; i < 25; ++i) m.data[i] = -1;
    m.data[0] = 0;
    m.data[4] = 8;
    // The arguments are start row, start column, two knot positions and the number of entries to
    // fill. Knots 0 and 8 lie four columns apart, so the step is 2.
    EXPECT_EQ(SpaltenInterpolation(&m, 0, 0, 0, 4, 5), 1);
    ExpectNear(m, {0, 2, 4, 6, 8}, 0);

    m.data[4 * 5 + 0] = 16;  // column 0: rows 0 and 4 are the knots
    // Only rows 1 to 3 are filled, while the knots sit at rows 0 and 4: knots need not lie in the
    // filled range.
    EXPECT_EQ(ZeilenInterpolation(&m, 1, 0, 0, 4, 3), 1);
    EXPECT_EQ(At(m, 2, 0), 8);

    // Main diagonal: knots (0, 0) = 0 and (4, 4) = 20.
    m.data[24] = 20;
    EXPECT_EQ(DiagonaleLORUInterpolation(&m, 0, 0, 0, 4, 5), 1);
    EXPECT_EQ(At(m, 3, 3), 15);
    // Anti-diagonal from (0, 4) = 8 to (4, 0) = 16.
    EXPECT_EQ(DiagonaleROLUInterpolation(&m, 0, 4, 0, 4, 5), 1);
    // This replaces the 10 that the main diagonal had put in the shared centre: 8 + 2 * (16 - 8) /
    // 4 = 12.
    EXPECT_EQ(At(m, 2, 2), 12);
    EXPECT_EQ(At(m, 1, 3), 10);

    DVektor v(5);
    v.data[1] = 1;
    v.data[3] = 5;
    // Entries outside the knots are extrapolated with the same slope of 2, giving -1 at entry 0
    // and 7 at entry 4.
    EXPECT_EQ(VektorInterpolation(&v, 0, 1, 3, 5), 1);
    EXPECT_EQ(v.data[0], -1);
    EXPECT_EQ(v.data[4], 7);
}

TEST(Interpolation, OutOfRangeOrEqualKnotsAreRefused) {
    DMatrix m(4, 4);
    for (int i = 0; i < 16; ++i) m.data[i] = i;
    DVektor v;
    v.Create(4, 1.0);
    // The calls run while the table is being initialised, so every one has finished before the
    // first check. Equal knots have to be refused because the slope divides by their distance.
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"row beyond columns", SpaltenInterpolation(&m, 0, 2, 0, 3, 3)},
        {"equal knots", SpaltenInterpolation(&m, 0, 0, 1, 1, 4)},
        {"knot outside", SpaltenInterpolation(&m, 0, 0, 0, 9, 4)},
        {"negative first", ZeilenInterpolation(&m, -1, 0, 0, 3, 2)},
        {"column outside", ZeilenInterpolation(&m, 0, 4, 0, 3, 4)},
        {"diagonal leaves right edge", DiagonaleLORUInterpolation(&m, 0, 1, 0, 2, 4)},
        {"diagonal leaves left edge", DiagonaleROLUInterpolation(&m, 0, 2, 0, 2, 4)},
        {"vector too short", VektorInterpolation(&v, 2, 0, 1, 3)},
        {"vector equal knots", VektorInterpolation(&v, 0, 2, 2, 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
    // Refused calls must not have written a partial line.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.data[i], i);
}

TEST(Interpolation, BorderVectorRamps) {
    using Fn = int (*)(DVektor*, int);
    const struct {
        const char* what;
        Fn fn;
        // With two segments the knots at 0, 3 and 6 bound the ramps, and what follows entry 6 is
        // the tail that the variants treat differently. Variant 1 starts at entry 1, and its last
        // ramp falls from 6 to 0 in steps of 2.
        int segments;
        std::vector<std::pair<int, double>> knots;  // every other entry starts at -100
        std::vector<double> expected;
    } cases[] = {
        {"2: two segments on seven entries, nothing after", RandVektorInterpolation2, 2,
         {{0, 0}, {3, 3}, {6, 9}}, {0, 1, 2, 3, 5, 7, 9, -100}},
        // Position 10 = a6 + 4 (a9 - a6) / 3: the fifth entry extrapolated.
        {"0: tail extrapolated", RandVektorInterpolation0, 2,
         {{0, 0}, {3, 3}, {6, 6}, {9, 12}}, {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14}},
        {"3: tail in quarter steps", RandVektorInterpolation3, 2,
         {{0, 0}, {3, 3}, {6, 6}, {10, 10}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"1: knots at 1, 4, 7, entry 0 extrapolated", RandVektorInterpolation1, 1,
         {{1, 3}, {4, 6}, {7, 0}}, {2, 3, 4, 5, 6, 4, 2, 0}},
        {"0: too short for anything", RandVektorInterpolation0, 2, {}, {-100, -100, -100}},
        {"1: too short for anything", RandVektorInterpolation1, 2, {}, {-100, -100, -100}},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.expected.size());
        DVektor v;
        // The -100 shows which entries were left unwritten, such as the last one of the first
        // case.
        v.Create(n, -100.0);
        for (const auto& k : c.knots) v.data[k.first] = k.second;
        // The result is 1 even for a vector too short to be filled, so the code alone does not
        // show that anything was written.
        EXPECT_EQ(c.fn(&v, c.segments), 1) << c.what;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(v.data[i], c.expected[i], 1e-12) << c.what << " entry " << i;
    }
}

TEST(ByteOrder, Swaps) {
    uint16_t words[3] = {0x1234, 0xABCD, 0x00FF};
    // The count comes first: two words are swapped and the third keeps its order.
    EXPECT_EQ(EndianConvertierungShortVektor(2, words), 1);
    EXPECT_EQ(words[0], 0x3412);
    EXPECT_EQ(words[1], 0xCDAB);
    EXPECT_EQ(words[2], 0x00FF);
    uint16_t s = 0x0102;
    EXPECT_EQ(EndianConvertierungShort(&s), 0);
    EXPECT_EQ(s, 0x0201);
    int32_t l = 0x01020304;
    EXPECT_EQ(EndianConvertierungLong(&l), 0);
    EXPECT_EQ(l, 0x04030201);
    double d = 1.0, back = 1.0;
    EndianConvertierungDouble(&d);
    // Reversing the bytes of 1.0 gives a different, tiny number; a second swap must restore the
    // original bits.
    EXPECT_NE(d, 1.0);
    EndianConvertierungDouble(&d);
    EXPECT_EQ(d, back);
}

// Copies only the used entries, not the whole capacity.
std::vector<int> Items(const IntVektorListe& l) { return std::vector<int>(l.items, l.items + l.count); }

TEST(IntList, InsertAndDeleteRules) {
    // The list works directly in this array, with capacity 4 and 3 entries in use. Declared before
    // the list, it is also destroyed after it.
    int buffer[4] = {1, 2, 3, 0};
    std::unique_ptr<IntVektorListe> l(CreateIntVektorListe());
    EXPECT_EQ(l->Init(4, 3, buffer), 0);
    EXPECT_EQ(l->Insert(-1, 5), 1);
    EXPECT_EQ(l->Insert(0, 9), 0);
    EXPECT_EQ(Items(*l), (std::vector<int>{9, 1, 2, 3}));
    // A full list also answers 0, so 0 does not prove that the value was stored; only a negative
    // index gives 1.
    EXPECT_EQ(l->Insert(1, 8), 0);  // full: nothing changes
    EXPECT_EQ(l->Append(7), 0);     // full: dropped
    EXPECT_EQ(Items(*l), (std::vector<int>{9, 1, 2, 3}));
    // Index 4 is one past the last entry and is ignored without an error code.
    EXPECT_EQ(l->Delete(4), 0);
    EXPECT_EQ(l->Delete(-1), 1);
    EXPECT_EQ(Items(*l), (std::vector<int>{9, 1, 2, 3}));
    EXPECT_EQ(l->Delete(1), 0);
    EXPECT_EQ(Items(*l), (std::vector<int>{9, 2, 3}));
    EXPECT_EQ(l->Insert(10, 4), 0);  // beyond the end: appended
    EXPECT_EQ(Items(*l), (std::vector<int>{9, 2, 3, 4}));
    EXPECT_EQ(l->Clear(), 0);
    EXPECT_EQ(l->items, nullptr);
    EXPECT_EQ(buffer[3], 4);  // the caller's buffer outlives the list
}

TEST(IntList, FirstUnusedIndex) {
    // The answer is the smallest non-negative number absent from the entries. It comes back
    // through the reference, and an empty list gives 0.
    IntVektorListe2 l;
    int out = -1;
    EXPECT_EQ(l.FindFirstUnusedIndex(out), 0);
    EXPECT_EQ(out, 0);
    int a[3] = {0, 1, 2};
    l.Init(3, 3, a);
    l.FindFirstUnusedIndex(out);
    EXPECT_EQ(out, 3);
    // Only one entry is in use. The zeros behind it must be ignored, otherwise 0 would count as
    // taken and the answer would be 1.
    int b[3] = {5};
    l.Init(3, 1, b);
    l.FindFirstUnusedIndex(out);
    EXPECT_EQ(out, 0);
    // The entries need not be sorted: 0, 2 and 3 are taken, which leaves 1.
    int c[4] = {2, 0, 3};
    l.Init(4, 3, c);
    l.FindFirstUnusedIndex(out);
    EXPECT_EQ(out, 1);
}

} // namespace
