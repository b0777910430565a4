/*
 * Exercises the operations on defect maps: union, set arithmetic, sorting, copying, drawing into
 * an image, and turning clusters into simpler defects. A map holds a list per defect kind and,
 * beside it, a count field of its own; the Add methods return the list's new count, and the tests
 * store it in that field so the two agree before an operation runs. The tests build small maps by
 * hand, run one operation and compare lists, counts or pixels with literal values. Columns and
 * Points flatten the lists for that comparison, in list order, so a wrong order fails as well as a
 * wrong entry.
 */
#include "pixcore/BlemishTestKarte.h"

#include "defects/BlemishOperationen.h"
#include "pixcore/BlemishPixel.h"

#include "pixcore/Matrizen.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using blemishtest::FillEveryKind;
using blemishtest::Flatten;

namespace {

using Lauf = std::tuple<int, int, int>;

// Walks the list's own count, not the map's columnDefectCount, so a stale count field cannot hide
// or invent runs; tests that care about the field compare it separately.
std::vector<Lauf> Columns(const CBlemishPixel& m) {
    std::vector<Lauf> out;
    for (int i = 0; i < m.columnDefects->count; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        out.emplace_back(s.column, s.firstRow, s.lastRow);
    }
    return out;
}

// Pairs are (row, column), the argument order of AddPunktDefekt, and come out in list order.
std::vector<std::pair<int, int>> Points(const CBlemishPixel& m) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < m.points->count; ++i) out.emplace_back(m.points->data[i].row, m.points->data[i].column);
    return out;
}

// A zeroed 16-bit image that frees itself.
using Bild = pixtest::Ebene;

} // namespace

TEST(BlemishPixel, CountsAndGeometryAfterResetAndUnion) {
    CBlemishPixel small;
    // 1024 * 1360 = 1392640, and 139 is one ten-thousandth of that, rounded down. In the next
    // check 1000 * 1500 = 1500000, and 1050 is seven ten-thousandths of it.
    EXPECT_EQ(small.GetMaxSendCount_Add(1024, 1360), 139);
    CBlemishPixel2 m;
    EXPECT_EQ(m.GetMaxSendCount_Add(1000, 1500), 1050);
    FillEveryKind(m);
    // Reset empties the lists and zeroes the counts but keeps rows, columns and correlation
    // length, so a map can be refilled for the same geometry.
    m.Reset();
    EXPECT_EQ(m.rows, 40);
    EXPECT_EQ(m.columns, 50);
    EXPECT_EQ(m.correlationLength, 6);
    EXPECT_EQ(m.pointCount + m.columnDefectCount + m.rowDefectCount + m.clusterCount + m.doubleColumnCount, 0);
    EXPECT_EQ(m.points->count + m.clusters->count + m.doubleColumns->count, 0);

    // The Add method changes the list alone; the map's count follows because the caller stores the
    // return value.
    m.pointCount = m.points->AddPunktDefekt(1, 1);
    PunktDefektVektor v(1);
    v.AddPunktDefekt(1, 1);
    v.AddPunktDefekt(0, 3);
    // The point (1, 1) is in both lists and is kept once, so 1 + 2 points give 2. The result is
    // ordered by row, which puts (0, 3) first, and the added vector keeps its two entries.
    EXPECT_EQ(m.AddPunktDefektVektor(&v), 2);
    EXPECT_EQ(m.pointCount, 2);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(Points(m), (std::vector<std::pair<int, int>>{{0, 3}, {1, 1}}));

    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(3, 0, 9);
    SpaltenDefektVektor s(1);
    s.AddSpaltenDefekt(3, 5, 20);
    // Rows 0-9 and 5-20 of column 3 overlap and are joined into one run 0-20. SummeBlemishPixel
    // treats overlaps differently: it cuts them into separate pieces.
    EXPECT_EQ(m.AddSpaltenDefektVektor(&s), 1);
    EXPECT_EQ(Columns(m), (std::vector<Lauf>{{3, 0, 20}}));
}

TEST(BlemishPixel, SortOrdersEveryList) {
    CBlemishPixel2 m;
    m.rows = 10;
    m.columns = 10;
    m.pointCount = m.points->AddPunktDefekt(2, 1);
    m.pointCount = m.points->AddPunktDefekt(0, 7);
    m.pointCount = m.points->AddPunktDefekt(1, 0);
    // Cluster arguments are row, column, height, width: this one covers 1 * 2 = 2 pixels, the next
    // 2 * 2 = 4.
    m.clusterCount = m.clusters->AddClusterDefekt(0, 0, 1, 2);
    m.clusterCount = m.clusters->AddClusterDefekt(5, 5, 2, 2);
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(4, 3, 5);
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(2, 0, 1);
    EXPECT_EQ(m.Sort(), 1);
    EXPECT_EQ(Points(m), (std::vector<std::pair<int, int>>{{0, 7}, {1, 0}, {2, 1}}));
    // Clusters are ordered by area with the larger first, so the 2 x 2 cluster added last moves to
    // the front. Points go by row, and double columns by column.
    EXPECT_EQ(m.clusters->data[0].height * m.clusters->data[0].width, 4);
    EXPECT_EQ(m.doubleColumns->data[0].column, 2);
}

// The copy constructor hands on the same list objects rather than duplicating them, so several
// maps may own one list, and the lists must outlive the map they came from.
TEST(BlemishPixel, CopiesShareVectorsAndReleaseThemOnce) {
    auto source = std::make_unique<CBlemishPixel2>();
    FillEveryKind(*source);
    CBlemishPixel2 copy(*source);
    EXPECT_EQ(copy.points, source->points);
    copy.pointCount = copy.points->DelPunktDefekt(0);
    // The deletion through the copy shows in the source because both point to the same list, which
    // held two points before.
    EXPECT_EQ(source->points->count, 1);
    // A copy of a map using its built-in monitor uses its own.
    EXPECT_EQ(copy.monitor, &copy.builtInMonitor);
    // Declared before second, so it is destroyed after the map that still points to it.
    AblaufUeberwachung outside(5);
    source->SetAblaufUeberwachung(&outside);
    CBlemishPixel2 second;
    // An outside monitor is passed on by pointer, unlike the built-in one, where the copy must not
    // point into a source that may die first.
    second = *source;
    EXPECT_EQ(second.monitor, &outside);
    // Destroys the first owner while the copy lives on. Reading the point list and a cluster mask
    // afterwards shows that the lists were not freed with it.
    source.reset();
    EXPECT_EQ(copy.points->count, 1);
    EXPECT_EQ(copy.clusters->data[0].mask[0], 1);
}

TEST(BlemishPixel, ClusterVectorMergeJoinsOverlaps) {
    CBlemishPixel1 m;
    m.clusterCount = m.clusters->AddClusterDefekt(0, 0, 2, 2);
    m.clusterCount = m.clusters->AddClusterDefekt(0, 5, 2, 2);
    ClusterDefektVektor v(1);
    v.AddClusterDefekt(1, 1, 1, 5);  // touches both
    // The new cluster covers row 1, columns 1-5, and meets both the one at columns 0-1 and the one
    // at columns 5-6. The three become their bounding box: rows 0-1 and columns 0-6, hence height
    // 2 and width 7.
    EXPECT_EQ(m.AddClusterDefektVektor(&v), 1);
    EXPECT_EQ(m.clusters->data[0].width, 7);
    EXPECT_EQ(m.clusters->data[0].height, 2);
}

// Overlapping column runs are cut at each other's ends instead of being joined: 10-20 and 15-30
// sum to 10-14, 15-20 and 21-30. The difference is symmetric and keeps 10-14 and 21-30, the parts
// found in one map. The intersection keeps a run that both maps hold with the same ends; a partial
// overlap such as 15-20 yields nothing.
TEST(SetArithmetic, ColumnRunsAndPoints) {
    enum Op { kSum, kDif, kCut };
    struct Case {
        Op op;
        // Runs are column, first row, last row, with both ends included.
        std::vector<Lauf> a, b, expected;
    } cases[] = {
        {kSum, {{5, 10, 20}}, {{5, 15, 30}}, {{5, 10, 14}, {5, 15, 20}, {5, 21, 30}}},
        {kDif, {{5, 10, 20}}, {{5, 15, 30}}, {{5, 10, 14}, {5, 21, 30}}},
        {kCut, {{5, 10, 20}}, {{5, 15, 30}}, {}},
        {kSum, {{5, 10, 20}}, {{5, 10, 15}}, {{5, 10, 15}, {5, 16, 20}}},
        {kDif, {{5, 10, 20}}, {{5, 10, 15}}, {{5, 16, 20}}},
        {kCut, {{5, 10, 20}}, {{5, 10, 15}}, {}},
        {kCut, {{5, 10, 20}, {6, 0, 1}}, {{5, 10, 20}}, {{5, 10, 20}}},
        {kSum, {{1, 0, 2}}, {{4, 0, 2}}, {{1, 0, 2}, {4, 0, 2}}},
    };
    for (const Case& c : cases) {
        CBlemishPixel a, b, r;
        // The inputs need equal geometry, since a size mismatch makes the operation return 0.
        for (CBlemishPixel* m : {&a, &b, &r}) m->rows = 40, m->columns = 10;
        for (const Lauf& l : c.a) a.columnDefectCount = a.columnDefects->AddSpaltenDefekt(std::get<0>(l), std::get<1>(l), std::get<2>(l));
        for (const Lauf& l : c.b) b.columnDefectCount = b.columnDefects->AddSpaltenDefekt(std::get<0>(l), std::get<1>(l), std::get<2>(l));
        a.pointCount = a.points->AddPunktDefekt(1, 1);
        b.pointCount = b.points->AddPunktDefekt(1, 1);
        // The point (0, 2) is in b alone. It must turn up in the difference as well as in the sum,
        // which shows that the difference works in both directions.
        b.pointCount = b.points->AddPunktDefekt(0, 2);
        int result = c.op == kSum ? SummeBlemishPixel(&a, &b, &r)
                     : c.op == kDif ? DifferenzBlemishPixel(&a, &b, &r)
                                    : DurchschnittBlemishPixel(&a, &b, &r);
        EXPECT_EQ(result, 1);
        // The pointer difference is the index in the case table, as c is a reference into the
        // array.
        EXPECT_EQ(Columns(r), c.expected) << "case " << (&c - cases);
        EXPECT_EQ(r.columnDefectCount, r.columnDefects->count);
        std::vector<std::pair<int, int>> points =
            c.op == kSum ? std::vector<std::pair<int, int>>{{0, 2}, {1, 1}}
                         : c.op == kDif ? std::vector<std::pair<int, int>>{{0, 2}} : std::vector<std::pair<int, int>>{{1, 1}};
        EXPECT_EQ(Points(r), points);
        EXPECT_EQ(a.columnDefects->count, static_cast<int>(c.a.size()));  // inputs unchanged
    }
}

TEST(SetArithmetic, SelfAndSizeMismatch) {
    CBlemishPixel2 m;
    FillEveryKind(m);
    CBlemishPixel sum, dif, cut;
    // A map combined with itself is the plainest identity check: sum and intersection give the map
    // back, the difference is empty.
    EXPECT_EQ(SummeBlemishPixel(&m, &m, &sum), 1);
    EXPECT_EQ(sum.columnDefects->count, 1);
    EXPECT_EQ(sum.rowDefects->count, 1);
    EXPECT_EQ(sum.pointCount, 2);
    EXPECT_EQ(DifferenzBlemishPixel(&m, &m, &dif), 1);
    EXPECT_EQ(dif.pointCount + dif.columnDefectCount + dif.rowDefectCount, 0);
    EXPECT_EQ(DurchschnittBlemishPixel(&m, &m, &cut), 1);
    EXPECT_EQ(cut.pointCount, 2);
    EXPECT_EQ(Columns(cut), (std::vector<Lauf>{{7, 2, 20}}));

    // One row more than m's 40 is enough to be refused. The result map still holds the earlier sum
    // here, and the refusal must empty both its count fields and its lists.
    CBlemishPixel other;
    other.rows = 41;
    other.columns = 50;
    EXPECT_EQ(SummeBlemishPixel(&m, &other, &sum), 0);
    EXPECT_EQ(sum.pointCount + sum.columnDefectCount + sum.rowDefectCount, 0);
    EXPECT_EQ(sum.points->count + sum.columnDefects->count + sum.rowDefects->count, 0);

    // The result may be one of the inputs.
    EXPECT_EQ(SummeBlemishPixel(&m, &cut, &m), 1);
    EXPECT_EQ(m.pointCount, 2);
    EXPECT_EQ(Columns(m), (std::vector<Lauf>{{7, 2, 20}}));
}

TEST(MarkImage, DrawsDefectsInsideTheImageOnly) {
    CBlemishPixel2 m;
    m.rows = 6;
    m.columns = 8;
    m.pointCount = m.points->AddPunktDefekt(0, 0);
    m.pointCount = m.points->AddPunktDefekt(9, 0);  // outside: skipped
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(7, 1, 3);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(2, 3, 9);  // reaches outside: skipped
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(5, 0, 2);
    // Marks the diagonal of the 2 x 2 cluster at (1, 3): pixels (1, 3) and (2, 4) are drawn, (1,
    // 4) and (2, 3) are not.
    const uint8_t mask[] = {1, 0, 0, 1};
    m.clusterCount = m.clusters->AddClusterDefekt(1, 3, 2, 2, mask, 2);
    m.clusterCount = m.clusters->AddClusterDefekt(5, 7, 2, 2);  // not wholly inside
    Bild b(6, 8);
    // A value none of the marks use, placed on an unmarked pixel of the cluster, to tell an
    // untouched pixel from one written with 0.
    b.at(1, 4) = 77;
    // The four values are for points, columns, rows and clusters in that order, then the
    // background.
    EXPECT_EQ(ErzeugeBlemishMatrix(&m, &b.m, 1, 2, 3, 4, -1), 1);
    EXPECT_EQ(b.at(0, 0), 1);
    EXPECT_EQ(b.at(1, 7), 2);
    EXPECT_EQ(b.at(3, 7), 2);
    EXPECT_EQ(b.at(4, 7), 0);
    EXPECT_EQ(b.at(5, 1), 3);
    EXPECT_EQ(b.at(1, 3), 4);
    EXPECT_EQ(b.at(1, 4), 77);  // negative background leaves it
    EXPECT_EQ(b.at(2, 4), 4);
    EXPECT_EQ(b.at(5, 7), 0);
    // The run in column 2 starts inside at row 3, but it is dropped as a whole and not clipped to
    // the image.
    EXPECT_EQ(b.at(3, 2), 0);
    // The cast selects the call for the base type. With a background of 9 the pixel that kept its
    // 77 before is overwritten.
    ErzeugeBlemishMatrix(static_cast<CBlemishPixel1*>(&m), &b.m, 1, 2, 3, 4, 9);
    EXPECT_EQ(b.at(1, 4), 9);
}

TEST(MarkImage, DoubleColumnEndsGiveWayToDiagonalMarks) {
    CBlemishPixel2 m;
    m.rows = 8;
    m.columns = 8;
    // A column mark diagonally below-left of the double column's last row.
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(4, 0, 1);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(2, 6, 7);
    // Covers columns 2 and 3, rows 2-5. The column mark at (1, 4) lies diagonally beside the upper
    // end but not directly above either pixel, so it takes nothing away.
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(2, 2, 5);
    Bild b(8, 8);
    ErzeugeBlemishMatrix(&m, &b.m, 1, 1, 1, 1, -1);
    // First row 2: the pixel above the right one (1, 3) is clear, above the
    // left one (1, 2) is clear too: both drawn.
    EXPECT_EQ(b.at(2, 2), 1);
    EXPECT_EQ(b.at(2, 3), 1);
    // Last row 5: below-left (6, 2) is marked, below-right (6, 3) is not:
    // the right pixel gives way, the left one is drawn.
    EXPECT_EQ(b.at(5, 2), 1);
    EXPECT_EQ(b.at(5, 3), 0);

    CBlemishPixel2 n;
    n.rows = 8;
    n.columns = 8;
    // The mark ends at (1, 3), directly above the right pixel of the double column's first row:
    // the same rule as at the lower end, mirrored.
    n.columnDefectCount = n.columnDefects->AddSpaltenDefekt(3, 0, 1);
    n.doubleColumnCount = n.doubleColumns->AddSpaltenDefekt(2, 2, 3);
    n.doubleColumnCount = n.doubleColumns->AddSpaltenDefekt(7, 2, 3);  // right column outside
    Bild c(8, 8);
    ErzeugeBlemishMatrix(&n, &c.m, 1, 1, 1, 1, -1);
    EXPECT_EQ(c.at(2, 2), 0);  // above-right marked: left pixel gives way
    EXPECT_EQ(c.at(2, 3), 1);
    // A double column at 7 needs column 8 as well, which an image 8 wide does not have, so its
    // left half is not drawn either.
    EXPECT_EQ(c.at(2, 7), 0);
}

TEST(MarkImage, ColumnCorrelationClosesShortGaps) {
    Bild b(20, 4);
    b.at(2, 0) = 5;
    b.at(9, 0) = 6;  // gap of 6 rows: closed
    b.at(2, 1) = 5;
    b.at(10, 1) = 6;  // gap of 7 rows: stays
    b.at(17, 2) = 7;  // last mark 3 rows above the end: extended
    b.at(1, 3) = 8;   // never extended upward
    // A gap is closed when the distance between the marks is below the length: rows 2 and 9 are 7
    // apart, rows 2 and 10 are 8 apart.
    EXPECT_EQ(KorreliereBlemishSpalten(&b.m, 8), 1);
    // The filled rows take the value of the lower mark, 6, not the 5 above them.
    for (int r = 3; r <= 8; ++r) EXPECT_EQ(b.at(r, 0), 6) << r;
    for (int r = 3; r <= 9; ++r) EXPECT_EQ(b.at(r, 1), 0) << r;
    EXPECT_EQ(b.at(18, 2), 7);
    EXPECT_EQ(b.at(19, 2), 7);
    EXPECT_EQ(b.at(0, 3), 0);
    // Any length is safe, negative or huge.
    KorreliereBlemishSpalten(&b.m, -2147483647 - 1);
    KorreliereBlemishSpalten(&b.m, 2147483647);
    // Even the largest length does not fill upward from the first mark at row 1.
    EXPECT_EQ(b.at(0, 3), 0);
}

TEST(ClusterSortOut, ShapesBecomePointsAndRuns) {
    ClusterDefektVektor k(1);
    // Arguments are row, column, height, width. The four shapes are a single pixel, a column
    // piece, a row piece and a real 2 x 2 cluster; the last matches no simpler kind and stays in
    // the list.
    k.AddClusterDefekt(1, 1, 1, 1);
    k.AddClusterDefekt(2, 3, 5, 1);
    k.AddClusterDefekt(4, 0, 1, 3);
    k.AddClusterDefekt(0, 6, 2, 2);
    PunktDefektVektor p(1);
    SpaltenDefektVektor s(1);
    ZeilenDefektVektor z(1);
    EXPECT_EQ(ClusterAussortierung(&k, &p), 1);
    EXPECT_EQ(ClusterAussortierung(&k, &s), 1);
    EXPECT_EQ(ClusterAussortierung(&k, &z), 1);
    EXPECT_EQ(k.count, 1);
    // Row 2 with height 5 ends at row 2 + 5 - 1 = 6; likewise the row piece from column 0 with
    // width 3 ends at column 2.
    EXPECT_EQ(s[0].firstRow, 2);
    EXPECT_EQ(s[0].lastRow, 6);
    EXPECT_EQ(z[0].lastColumn, 2);

    // Buffer forms: one run per stretch of marked bytes, bytes cleared.
    const int W = 6;
    std::vector<uint8_t> buf(static_cast<size_t>(W) * 8, 0);
    // The buffer is a byte image of W columns and 8 rows; the three clusters below occupy separate
    // areas of it, so clearing one leaves the marks of the others.
    auto at = [&](int r, int c) -> uint8_t& { return buf[static_cast<size_t>(r) * W + c]; };
    ClusterDefektVektor kb(1);
    kb.AddClusterDefekt(0, 0, 7, 1);  // column 0, rows 0-6
    at(0, 0) = at(1, 0) = at(4, 0) = 1;
    kb.AddClusterDefekt(7, 0, 1, 6);  // row 7
    at(7, 1) = at(7, 3) = at(7, 4) = 1;
    kb.AddClusterDefekt(0, 3, 5, 2);  // double column at 3, rows 0-4
    at(0, 3) = at(1, 4) = at(3, 3) = 1;
    SpaltenDefektVektor sb(1);
    ZeilenDefektVektor zb(1);
    DoppelSpaltenDefektVektor db(1);
    // Marks at rows 0, 1 and 4 give the runs 0-1 and 4-4. The row cluster with marks at columns 1,
    // 3 and 4 gives 1-1 and 3-4.
    EXPECT_EQ(ClusterAussortierung(&kb, &sb, buf.data(), W), 2);
    EXPECT_EQ(ClusterAussortierung(&kb, &zb, buf.data(), W), 2);
    // A row of a double column counts as marked if either of its two bytes is set: row 0 by the
    // left, row 1 by the right, row 3 by the left. That gives the runs 0-1 and 3-3.
    EXPECT_EQ(ClusterAussortierung(&kb, &db, buf.data(), W), 2);
    EXPECT_EQ(kb.count, 0);
    EXPECT_EQ(sb[1].firstRow, 4);
    EXPECT_EQ(zb[1].firstColumn, 3);
    EXPECT_EQ(zb[1].lastColumn, 4);
    EXPECT_EQ(db[0].lastRow, 1);
    EXPECT_EQ(db[1].firstRow, 3);
    EXPECT_EQ(at(1, 4), 1);  // only the left byte of a double-column row is cleared
    EXPECT_EQ(at(0, 0) + at(7, 3) + at(3, 3), 0);
}

TEST(ClusterSortOut, ShortDoubleColumnsBecomeClusters) {
    CBlemishPixel2 m;
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(1, 0, 2);
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(5, 0, 3);
    // Runs shorter than 4 rows are converted: rows 0-2 are 3 rows and become a 3 x 2 cluster, rows
    // 0-3 are exactly 4 and stay.
    EXPECT_EQ(KonvertiereDoppelspaltenToCluster(&m, 4), 0);
    EXPECT_EQ(m.doubleColumnCount, 1);
    EXPECT_EQ(m.doubleColumns->data[0].column, 5);
    ASSERT_EQ(m.clusterCount, 1);
    EXPECT_EQ(m.clusters->data[0].height, 3);
    EXPECT_EQ(m.clusters->data[0].width, 2);
}

TEST(ClusterSortOut, SeparationBorderAndCleanUp) {
    ClusterDefektVektor k(1);
    const uint8_t zero[9] = {};
    k.AddClusterDefekt(2, 2, 3, 3, zero, 3);
    PunktDefektVektor p(1), pOut(1);
    p.AddPunktDefekt(3, 3);
    p.AddPunktDefekt(0, 0);
    EXPECT_EQ(ClusterTrennung(&p, &k, &pOut), 1);
    // The point (3, 3) sits one row and one column into the 3 x 3 cluster at (2, 2), so it sets
    // mask byte 1 * 3 + 1 = 4.
    EXPECT_EQ(k[0].mask[4], 1);
    SpaltenDefektVektor s(1), sOut(1);
    s.AddSpaltenDefekt(2, 0, 3);
    EXPECT_EQ(ClusterTrennung(&s, &k, &sOut), 1);
    // The cluster covers rows 2-4, the run rows 0-3; the output list receives the shared part,
    // rows 2-3.
    EXPECT_EQ(sOut[0].firstRow, 2);
    EXPECT_EQ(sOut[0].lastRow, 3);

    DoppelSpaltenDefektVektor d(1);
    d.AddSpaltenDefekt(0, 0, 5);   // left of the border: removed
    d.AddSpaltenDefekt(4, 0, 20);  // clipped
    // A border of 2 in a 10 x 10 image leaves rows 2-7. The run 0-20 at column 4 is cut to that,
    // and the one at column 0 disappears.
    EXPECT_EQ(RandBegrenzung(&d, 10, 10, 2), 1);
    EXPECT_EQ(d[0].firstRow, 2);
    EXPECT_EQ(d[0].lastRow, 7);

    CBlemishPixel1 m;
    m.rows = m.columns = 20;
    m.pointCount = m.points->AddPunktDefekt(11, 11);  // inside the cluster below
    m.clusterCount = m.clusters->AddClusterDefekt(10, 10, 3, 3, zero, 3);
    m.clusterCount = m.clusters->AddClusterDefekt(0, 0, 1, 1);  // degenerate: a point
    // Two moves in opposite directions: the point (11, 11) is absorbed into the mask of the
    // cluster at (10, 10), and the 1 x 1 cluster becomes the point (0, 0).
    EXPECT_EQ(BlemishClusterReinigung(&m), 1);
    EXPECT_EQ(Points(m), (std::vector<std::pair<int, int>>{{0, 0}}));
    ASSERT_EQ(m.clusterCount, 1);
    EXPECT_EQ(m.clusters->data[0].mask[4], 1);
}

TEST(ClusterSortOut, CopyAndSortMaps) {
    CBlemishPixel2 source;
    FillEveryKind(source);
    CBlemishPixel1 target;
    target.pointCount = target.points->AddPunktDefekt(9, 9);
    // Replaces the target's contents, so the point (9, 9) is gone, and leaves the point list with
    // room for exactly its two entries. Unlike the copy constructor it duplicates the masks, which
    // is why their pointers must differ.
    EXPECT_EQ(CopyBlemishPixel(&source, &target), 1);
    EXPECT_EQ(target.rows, 40);
    EXPECT_EQ(target.pointCount, 2);
    EXPECT_EQ(target.points->capacity, 2);
    EXPECT_EQ(target.clusterCount, 2);
    EXPECT_NE(target.clusters->data[0].mask, source.clusters->data[0].mask);
    EXPECT_EQ(target.clusters->data[0].mask[1], 1);
    CBlemishPixel1 shared(target);
    // Source and target own the same lists here; emptying the target before reading the source
    // would wipe both.
    EXPECT_EQ(CopyBlemishPixel(&target, &shared), 1);  // shared vectors: nothing lost
    EXPECT_EQ(shared.pointCount, 2);
    EXPECT_EQ(shared.clusterCount, 2);

    target.pointCount = target.points->AddPunktDefekt(0, 1);
    EXPECT_EQ(SortiereBlemishPixel(&target), 1);
    EXPECT_EQ(Points(target).front(), std::make_pair(0, 1));
    // The 1 x 17 cluster has area 17 and goes before the 3 x 5 one with area 15.
    EXPECT_EQ(target.clusters->data[0].width, 17);
}

TEST(ColumnAccessors, RangeReadsAndWrites) {
    CBlemishPixel2 m;
    m.rows = m.columns = 100;
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(10, 5, 50);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(60, 0, 3);
    EXPECT_EQ(GetSpaBlemishAnz(0, 10, 20, 20, &m), 1);
    EXPECT_EQ(GetSpaBlemishAnz(0, 0, 100, 100, &m), 2);
    uint16_t c[4], f[4], l[4];
    // The range is first column, first row, last column, last row, ends included. Columns 5-10 and
    // rows 10-20 meet the run 5-50 of column 10, which is returned clipped to 10-20. The 4 is the
    // room in the output arrays.
    EXPECT_EQ(GetSpaBlemish(5, 10, 10, 20, &m, 4, c, f, l), 1);
    EXPECT_EQ(c[0], 10);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(l[0], 20);
    // With no room in the arrays the result is 0, although two runs match the range.
    EXPECT_EQ(GetSpaBlemish(0, 0, 100, 100, &m, 0, c, f, l), 0);

    const uint16_t cols[] = {1, 2}, firsts[] = {3, 4}, lengths[] = {5, 1};
    // Takes lengths, not last rows: 3 + 5 - 1 = 7 and 4 + 1 - 1 = 4. The runs are appended to the
    // two already there, and the new total is returned.
    EXPECT_EQ(SetSpaBlemish(2, cols, firsts, lengths, &m), 4);
    EXPECT_EQ(m.columnDefects->data[2].lastRow, 7);
    EXPECT_EQ(m.columnDefects->data[3].lastRow, 4);

    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(7, 20, 30);
    CBlemishPixel2 t;
    t.rows = 100;
    t.pointCount = t.points->AddPunktDefekt(1, 1);
    // The double column becomes two single runs, in columns 7 and 8, after the 4 plain ones: 4 + 2
    // = 6. The target's old point is dropped, its rows stay.
    EXPECT_EQ(SetSpaBlemish2(&m, &t), 6);
    EXPECT_EQ(t.pointCount, 0);
    EXPECT_EQ(t.rows, 100);
    EXPECT_EQ(Columns(t)[4], Lauf(7, 20, 30));
    EXPECT_EQ(Columns(t)[5], Lauf(8, 20, 30));
    EXPECT_EQ(SetSpaBlemish2(&m, &m), 6);  // its own source
}
