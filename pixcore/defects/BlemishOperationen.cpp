/*
 * Works on defect maps that hold points, column runs, row runs and, in the richer map types,
 * clusters and double columns. Maps are painted into 16-bit mark images, clusters one or two
 * pixels wide are turned into points or runs, and two maps are combined by laying their runs on
 * one linear axis and sweeping both sorted lists together. The lists carry their own count and the
 * map repeats it in fields such as pointCount; functions that change a whole map bring these back
 * in step, while functions given bare vectors cannot, so their caller must.
 * BlemishClusterReinigung chains most of the parts: sorting out, union, separation, difference.
 */
#include "defects/BlemishOperationen.h"

#include "pixcore/Matrizen.h"

#include <algorithm>
#include <vector>

namespace {

// Takes 64-bit coordinates so that callers can pass sums such as row + height - 1 without int
// overflow before the test.
bool Inside(const CI2Matrix* img, long long r, long long c) {
    return r >= 0 && c >= 0 && r < img->rows && c < img->columns;
}

// Row-major access without a bounds check; callers test with Inside first or loop within the
// image's own size.
uint16_t& Px(CI2Matrix* img, int r, int c) {
    return img->data[static_cast<size_t>(r) * static_cast<size_t>(img->columns) + static_cast<size_t>(c)];
}

void DrawPlain(CBlemishPixel* map, CI2Matrix* img, int pointMark, int columnMark, int rowMark) {
    // Marks are cut to their low 16 bits, so 65537 would be written as 1.
    uint16_t pm = static_cast<uint16_t>(pointMark), cm = static_cast<uint16_t>(columnMark),
             rm = static_cast<uint16_t>(rowMark);
    for (int i = 0; i < map->points->count; ++i) {
        const PunktDefekt& p = map->points->data[static_cast<size_t>(i)];
        if (Inside(img, p.row, p.column)) Px(img, p.row, p.column) = pm;
    }
    for (int i = 0; i < map->columnDefects->count; ++i) {
        const SpaltenDefekt& s = map->columnDefects->data[static_cast<size_t>(i)];
        // Testing the two ends is enough, because every row between them is then inside as well. A
        // run with one end outside is skipped whole, not clipped: with 100 rows, a run 90..100
        // draws nothing.
        if (!Inside(img, s.firstRow, s.column) || !Inside(img, s.lastRow, s.column)) continue;
        for (int r = s.firstRow; r <= s.lastRow; ++r) Px(img, r, s.column) = cm;
    }
    // Rows are drawn last, so a pixel where a column and a row defect cross ends up with the row
    // mark.
    for (int i = 0; i < map->rowDefects->count; ++i) {
        const ZeilenDefekt& z = map->rowDefects->data[static_cast<size_t>(i)];
        if (!Inside(img, z.row, z.firstColumn) || !Inside(img, z.row, z.lastColumn)) continue;
        for (int c = z.firstColumn; c <= z.lastColumn; ++c) Px(img, z.row, c) = rm;
    }
}

void DrawClusters(CBlemishPixel1* map, CI2Matrix* img, int clusterMark, int background) {
    uint16_t km = static_cast<uint16_t>(clusterMark), bg = static_cast<uint16_t>(background);
    for (int k = 0; k < map->clusters->count; ++k) {
        const ClusterDefekt& c = map->clusters->data[static_cast<size_t>(k)];
        // Must precede the corner test: with a height of 0 the far corner would lie one row above
        // the near one, and the box would have no pixels to draw.
        if (c.height <= 0 || c.width <= 0) continue;
        // The near and far corners together prove the whole box inside; a box that sticks out is
        // left out entirely.
        if (!Inside(img, c.row, c.column) ||
            !Inside(img, static_cast<long long>(c.row) + c.height - 1, static_cast<long long>(c.column) + c.width - 1))
            continue;
        for (int i = 0; i < c.height; ++i)
            for (int j = 0; j < c.width; ++j) {
                // The mask is row-major with c.width entries per row, independent of the image
                // width. For a box 3 wide, entry (1, 2) is mask[5]. A null mask counts as nothing
                // set, so the box gets background or stays as it was.
                bool set = c.mask && c.mask[static_cast<size_t>(i) * c.width + j];
                // The sign is tested on the int, since -1 cast to 16 bits would be the valid value
                // 65535. With a background of 0 or more, marks drawn earlier inside the box,
                // including those of an earlier overlapping cluster, are overwritten wherever this
                // mask is clear.
                if (set) Px(img, c.row + i, c.column + j) = km;
                else if (background >= 0) Px(img, c.row + i, c.column + j) = bg;
            }
    }
}

// A double column's end rows give way to a column or cluster mark already
// standing diagonally next to them, so that two defects that meet at a
// slant are not joined into one block.
void DrawDoubleColumns(CBlemishPixel2* map, CI2Matrix* img, int columnMark, int clusterMark) {
    uint16_t cm = static_cast<uint16_t>(columnMark), km = static_cast<uint16_t>(clusterMark);
    // Reads the image itself, not the lists, so clusters and single columns must already be drawn.
    // Double columns drawn earlier in the loop count too, which makes the result depend on list
    // order. Row and point marks count only if they share one of the two values.
    auto marked = [&](int r, int c) {
        uint16_t v = Px(img, r, c);
        return v == cm || v == km;
    };
    int rows = img->rows;
    for (int i = 0; i < map->doubleColumns->count; ++i) {
        const DoppelSpaltenDefekt& d = map->doubleColumns->data[static_cast<size_t>(i)];
        int c = d.column, r1 = d.firstRow, r2 = d.lastRow;
        // Checks the top left and bottom right pixel; c + 1 is formed in 64 bits so that it cannot
        // overflow.
        if (!Inside(img, r1, c) || !Inside(img, r2, static_cast<long long>(c) + 1)) continue;
        if (r2 < r1) continue;
        // The first image row has nothing above it to look at, and reading r1 - 1 would leave the
        // image.
        if (r1 == 0) {
            Px(img, r1, c) = cm;
            Px(img, r1, c + 1) = cm;
        } else {
            bool aboveLeft = marked(r1 - 1, c), aboveRight = marked(r1 - 1, c + 1);
            // With both pixels above marked, the defect continues straight upwards and gets its
            // full width. Without this case, the two tests below would each withhold a pixel and
            // leave the row undrawn.
            if (aboveLeft && aboveRight) {
                Px(img, r1, c) = cm;
                Px(img, r1, c + 1) = cm;
            } else {
                // With one mark above, only the pixel directly beneath it is drawn. For c = 7 and
                // a mark above at column 7, pixel 7 is set and pixel 8 is not, as 8 would touch
                // that mark diagonally. With no mark above, both are set. A withheld pixel keeps
                // its former value; it is not erased.
                if (!aboveLeft) Px(img, r1, c + 1) = cm;
                if (!aboveRight) Px(img, r1, c) = cm;
            }
        }
        // The inner rows have no neighbours to respect and take both columns; the two end rows are
        // left to the code around this loop.
        for (int r = r1 + 1; r < r2; ++r) {
            Px(img, r, c) = cm;
            Px(img, r, c + 1) = cm;
        }
        // A defect of a single row was settled by the look upwards; handling it again as a bottom
        // row could set the pixel just withheld.
        if (r2 > r1) {
            if (r2 == rows - 1) {
                Px(img, r2, c) = cm;
                Px(img, r2, c + 1) = cm;
            } else {
                // Mirror image of the top row: the look goes to the row below, which exists
                // because r2 is not the last one.
                bool belowLeft = marked(r2 + 1, c), belowRight = marked(r2 + 1, c + 1);
                if (belowLeft && belowRight) {
                    Px(img, r2, c) = cm;
                    Px(img, r2, c + 1) = cm;
                } else {
                    if (!belowLeft) Px(img, r2, c + 1) = cm;
                    if (!belowRight) Px(img, r2, c) = cm;
                }
            }
        }
    }
}

// The row is widened before multiplying, so that on a 64-bit platform a large buffer does not
// overflow int. Rows and columns are those of the defect coordinates, so buffer[0] belongs to
// pixel (0, 0).
uint8_t& Byte(uint8_t* buffer, int stride, int r, int c) {
    return buffer[static_cast<ptrdiff_t>(r) * stride + c];
}

// Linear-axis view of a run list for the set arithmetic.
struct Run {
    // Kept beside the axis positions because it is needed to turn them back into coordinates.
    int line;
    // Both positions are inclusive.
    long long start, end;
};

// Places position x of a line at x + L * line. With L = 100, column 3 with rows 10..20 becomes
// 310..320. As long as positions stay within 0..L - 1, different lines never overlap on the axis,
// and sorting by start orders by line first, then by position. `get` hides whether the elements
// are column or row defects.
template <class V, class Get>
std::vector<Run> Runs(const V* v, long long L, Get get) {
    std::vector<Run> out;
    out.reserve(static_cast<size_t>(v->count));
    for (int i = 0; i < v->count; ++i) {
        int line, first, last;
        get(v->data[static_cast<size_t>(i)], line, first, last);
        out.push_back({line, first + L * line, last + L * line});
    }
    std::stable_sort(out.begin(), out.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    return out;
}

// For runs, kUnion covers what either list covers, kDifference what exactly one of them covers,
// and kIntersection keeps only runs found identically in both.
enum SetOp { kUnion, kDifference, kIntersection };

// Sweeps two sorted run lists; emit(line, first, last) receives each part.
template <class Emit>
void SweepRuns(const std::vector<Run>& P, const std::vector<Run>& Q, long long L, SetOp op, Emit emit) {
    auto put = [&](int line, long long s, long long e) {
        emit(line, static_cast<int>(s - L * line), static_cast<int>(e - L * line));
    };
    if (op == kIntersection) {
        size_t i = 0, j = 0;
        bool have = false;
        Run lastOut{0, 0, 0};
        while (i < P.size() && j < Q.size()) {
            const Run &p = P[i], &q = Q[j];
            // Whole runs are compared, not their overlap: 2..5 against 4..8 yields nothing, while
            // 2..5 against 2..5 yields 2..5.
            if (p.start == q.start && p.end == q.end && p.line == q.line) {
                // Suppresses a repeat when both lists hold the same run twice in succession;
                // `have` keeps the initial zeros of lastOut from being taken for a run already
                // emitted.
                if (!have || lastOut.start != p.start || lastOut.end != p.end || lastOut.line != p.line) {
                    put(p.line, p.start, p.end);
                    lastOut = p;
                    have = true;
                }
                ++i;
                ++j;
            } else if (p.start < q.start || (p.start == q.start && p.end < q.end)) {
                ++i;
            } else {
                ++j;
            }
        }
        return;
    }
    // Union and difference share one sweep and differ only in whether the common stretch is
    // emitted. Take P = 2..5 and Q = 4..8: 2..3 comes out first, then 4..5 for the union only,
    // then 6..8. The union's parts therefore abut but are not merged into one run. The runs within
    // one list are expected not to overlap each other.
    bool keepCommon = op == kUnion;
    size_t i = 0, j = 0;
    // sp and sq are the starts of what is still unprocessed in the current runs. They move forward
    // inside a run, so from here on they, not the stored start, say where it begins.
    long long sp = P.empty() ? 0 : P[0].start, sq = Q.empty() ? 0 : Q[0].start;
    while (i < P.size() && j < Q.size()) {
        long long ep = P[i].end, eq = Q[j].end;
        if (ep < sq) {
            put(P[i].line, sp, ep);
            if (++i < P.size()) sp = P[i].start;
        } else if (eq < sp) {
            put(Q[j].line, sq, eq);
            if (++j < Q.size()) sq = Q[j].start;
        } else {
            // First emits the stretch before the overlap, which belongs to one list alone, and
            // brings both starts to the same position.
            if (sp < sq) {
                put(P[i].line, sp, sq - 1);
                sp = sq;
            } else if (sq < sp) {
                put(Q[j].line, sq, sp - 1);
                sq = sp;
            }
            // The common stretch ends with the shorter run. That run is used up, and the longer
            // one continues at m + 1; if both end together, both lists advance.
            long long m = std::min(ep, eq);
            if (keepCommon) put(P[i].line, sp, m);
            if (ep < eq) {
                sq = m + 1;
                if (++i < P.size()) sp = P[i].start;
            } else if (eq < ep) {
                sp = m + 1;
                if (++j < Q.size()) sq = Q[j].start;
            } else {
                if (++i < P.size()) sp = P[i].start;
                if (++j < Q.size()) sq = Q[j].start;
            }
        }
    }
    // One list is exhausted here. The first leftover run may be partly consumed, hence sp instead
    // of its stored start; later runs begin at their own start. The loop for Q works alike.
    for (; i < P.size(); ++i) {
        put(P[i].line, sp, P[i].end);
        if (i + 1 < P.size()) sp = P[i + 1].start;
    }
    for (; j < Q.size(); ++j) {
        put(Q[j].line, sq, Q[j].end);
        if (j + 1 < Q.size()) sq = Q[j + 1].start;
    }
}

// Empties the three basic lists together with the map's copies of their counts. Clusters and
// double columns of a richer map passed as its base are untouched, which BlemishClusterReinigung
// relies on.
void ClearResult(CBlemishPixel* r) {
    r->pointCount = r->columnDefectCount = r->rowDefectCount = 0;
    r->points->count = 0;
    r->columnDefects->count = 0;
    r->rowDefects->count = 0;
}

int SetArithmetic(CBlemishPixel* a, CBlemishPixel* b, CBlemishPixel* result, SetOp op) {
    // Axis positions from maps of different size would not be comparable. The result is emptied
    // even when it is one of the inputs, and its own size stays as it was.
    if (a->rows != b->rows || a->columns != b->columns) {
        ClearResult(result);
        return 0;
    }
    int R = a->rows, C = a->columns;
    // Everything is read before the result is touched: the result may be one
    // of the inputs or share their vectors.
    PunktDefektVektormS pa(1), pb(1);
    pa.Create(a->points, C);
    pb.Create(b->points, C);
    auto col = [](const SpaltenDefekt& s, int& l, int& f, int& e) { l = s.column; f = s.firstRow; e = s.lastRow; };
    auto row = [](const ZeilenDefekt& z, int& l, int& f, int& e) { l = z.row; f = z.firstColumn; e = z.lastColumn; };
    // The axis length is the extent along the defect: the row count for column runs, the column
    // count for row runs. Exchanging them would let neighbouring lines overlap on the axis.
    std::vector<Run> ca = Runs(a->columnDefects, R, col), cb = Runs(b->columnDefects, R, col);
    std::vector<Run> za = Runs(a->rowDefects, C, row), zb = Runs(b->rowDefects, C, row);

    if (op == kUnion) pa.Sum(&pb);
    else if (op == kDifference) pa.Dif(&pb);
    else pa.Cut(&pb);

    ClearResult(result);
    result->rows = R;
    result->columns = C;
    result->points->Create(100);
    for (int i = 0; i < pa.count; ++i)
        result->points->AddPunktDefekt(pa.data[static_cast<size_t>(i)].row, pa.data[static_cast<size_t>(i)].column);
    SweepRuns(ca, cb, R, op, [&](int l, int f, int e) { result->columnDefects->AddSpaltenDefekt(l, f, e); });
    SweepRuns(za, zb, C, op, [&](int l, int f, int e) { result->rowDefects->AddZeilenDefekt(l, f, e); });
    // The Add calls above worked on the vectors, so the map's own counts are taken over only now.
    result->pointCount = result->points->count;
    result->columnDefectCount = result->columnDefects->count;
    result->rowDefectCount = result->rowDefects->count;
    return 1;
}

// Replaces the target's elements by the first `count` of the source. Equal pointers return at
// once, since the target is emptied before it is filled. The final copy needs Create to have left
// room for source->count elements in target->data.
template <class V>
void CopyVector(const V* source, V* target) {
    if (source == target) return;
    std::vector<typename std::decay<decltype(source->data[0])>::type> content(
        source->data.begin(), source->data.begin() + source->count);
    target->count = 0;
    target->Create(source->count);
    std::copy(content.begin(), content.end(), target->data.begin());
    target->count = source->count;
}

} // namespace

// ---------------------------------------------------------------- mark images

int ErzeugeBlemishMatrix(CBlemishPixel* map, CI2Matrix* image, int pointMark, int columnMark, int rowMark) {
    DrawPlain(map, image, pointMark, columnMark, rowMark);
    return 1;
}

int ErzeugeBlemishMatrix(CBlemishPixel1* map, CI2Matrix* image, int pointMark, int columnMark, int rowMark,
                         int clusterMark, int clusterBackground) {
    DrawPlain(map, image, pointMark, columnMark, rowMark);
    DrawClusters(map, image, clusterMark, clusterBackground);
    return 1;
}

int ErzeugeBlemishMatrix(CBlemishPixel2* map, CI2Matrix* image, int pointMark, int columnMark, int rowMark,
                         int clusterMark, int clusterBackground) {
    DrawPlain(map, image, pointMark, columnMark, rowMark);
    DrawClusters(map, image, clusterMark, clusterBackground);
    // Has to come last, because its end rows are decided by the column and cluster marks already
    // in the image.
    DrawDoubleColumns(map, image, columnMark, clusterMark);
    return 1;
}

int KorreliereBlemishSpalten(CI2Matrix* image, int L) {
    int rows = image->rows, columns = image->columns;
    long long len = L;
    for (int c = 0; c < columns; ++c) {
        // f is the row of the last mark seen. Starting at -len makes m - f at least len for the
        // first mark, so nothing is filled above it.
        long long f = -len;
        for (int m = 0; m < rows; ++m) {
            uint16_t v = Px(image, m, c);
            if (!v) continue;
            // With L = 4, marks in rows 2 and 5 are 3 apart and rows 3 and 4 are filled; marks in
            // rows 2 and 6 are 4 apart and stay separate. The filling takes the value of the lower
            // mark. It lies behind m, so filled pixels are not read again as marks.
            if (1 < m - f && m - f < len)
                for (long long r = f + 1; r < m; ++r) Px(image, static_cast<int>(r), c) = v;
            f = m;
        }
        // Treats the row just past the image as if it were marked, and fills down to the edge with
        // the last mark's value. f >= 0 holds only if the column had a mark whose value can be
        // read.
        if (1 < rows - f && rows - f < len && f >= 0) {
            uint16_t v = Px(image, static_cast<int>(f), c);
            for (long long r = f + 1; r < rows; ++r) Px(image, static_cast<int>(r), c) = v;
        }
    }
    return 1;
}

int KonvertiereDoppelspaltenToCluster(CBlemishPixel2* map, int maximumLength) {
    DoppelSpaltenDefektVektor* d = map->doubleColumns;
    std::vector<int> gone;
    for (int i = 0; i < d->count; ++i) {
        const DoppelSpaltenDefekt& r = d->data[static_cast<size_t>(i)];
        long long length = static_cast<long long>(r.lastRow) - r.firstRow + 1;
        // Strictly shorter: with maximumLength 10, rows 5..13 (length 9) become a cluster 9 high
        // and 2 wide, while rows 5..14 stay a double column.
        if (length < maximumLength) {
            map->clusters->AddClusterDefekt(r.firstRow, r.column, static_cast<int>(length), 2);
            gone.push_back(i);
        }
    }
    // Deleting from the highest index down keeps the smaller recorded indices valid, whichever way
    // the list closes its gap.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) d->DelSpaltenDefekt(*it);
    map->clusterCount = map->clusters->count;
    map->doubleColumnCount = d->count;
    return 0;
}

// ---------------------------------------------------------------- sorting clusters out

namespace {

// Moves every cluster that `takes` accepts out of the list through
// `convert`; the last cluster moves into the gap, so the same index is
// examined again.
template <class Takes, class Convert>
void SortOut(ClusterDefektVektor* clusters, Takes takes, Convert convert) {
    int i = 0;
    while (i < clusters->count) {
        ClusterDefekt c = clusters->data[static_cast<size_t>(i)];
        if (takes(c)) {
            convert(c);
            clusters->DelClusterDefekt(i);
        } else {
            ++i;
        }
    }
}

// Splits positions from .. end - 1 into runs of marked positions and hands
// each run to `emit`; `clear` is called for every position of a run.
template <class Marked, class Clear, class Emit>
void SplitRuns(int from, int end, Marked marked, Clear clear, Emit emit) {
    // Every position is tested before it is cleared, and the stop position stays unmarked. Bytes 1
    // 1 0 1 at positions 10..13 give the runs 10..11 and 13..13.
    int i = from;
    while (i < end) {
        if (!marked(i)) {
            ++i;
            continue;
        }
        int first = i;
        while (i < end && marked(i)) clear(i++);
        emit(first, i - 1);
    }
}

// The three shapes exclude one another, so the overloads using them can be called in any order. A
// box of height 1 and width 2 is a row, not a double column.
bool IsPoint(const ClusterDefekt& c) { return c.height == 1 && c.width == 1; }
bool IsColumn(const ClusterDefekt& c) { return c.width == 1 && c.height > 1; }
bool IsRow(const ClusterDefekt& c) { return c.height == 1 && c.width > 1; }

} // namespace

int ClusterAussortierung(ClusterDefektVektor* clusters, PunktDefektVektor* points) {
    int before = points->count;
    SortOut(clusters, IsPoint, [&](const ClusterDefekt& c) { points->AddPunktDefekt(c.row, c.column); });
    return points->count - before;
}

// The byte is cleared without being tested: the cluster becomes a point whatever the buffer holds
// there.
int ClusterAussortierung(ClusterDefektVektor* clusters, PunktDefektVektor* points, uint8_t* buffer, int stride) {
    int before = points->count;
    SortOut(clusters, IsPoint, [&](const ClusterDefekt& c) {
        points->AddPunktDefekt(c.row, c.column);
        Byte(buffer, stride, c.row, c.column) = 0;
    });
    return points->count - before;
}

int ClusterAussortierung(ClusterDefektVektor* clusters, SpaltenDefektVektor* columns) {
    int before = columns->count;
    SortOut(clusters, IsColumn,
            [&](const ClusterDefekt& c) { columns->AddSpaltenDefekt(c.column, c.row, c.row + c.height - 1); });
    return columns->count - before;
}

// The buffer decides which rows survive, so one cluster can give several runs, or none if its
// bytes are all zero. It leaves the cluster list in either case; the return value counts runs, not
// clusters.
int ClusterAussortierung(ClusterDefektVektor* clusters, SpaltenDefektVektor* columns, uint8_t* buffer, int stride) {
    int before = columns->count;
    SortOut(clusters, IsColumn, [&](const ClusterDefekt& c) {
        SplitRuns(
            c.row, c.row + c.height, [&](int r) { return Byte(buffer, stride, r, c.column) != 0; },
            [&](int r) { Byte(buffer, stride, r, c.column) = 0; },
            [&](int first, int last) { columns->AddSpaltenDefekt(c.column, first, last); });
    });
    return columns->count - before;
}

int ClusterAussortierung(ClusterDefektVektor* clusters, ZeilenDefektVektor* rows) {
    int before = rows->count;
    SortOut(clusters, IsRow,
            [&](const ClusterDefekt& c) { rows->AddZeilenDefekt(c.row, c.column, c.column + c.width - 1); });
    return rows->count - before;
}

int ClusterAussortierung(ClusterDefektVektor* clusters, ZeilenDefektVektor* rows, uint8_t* buffer, int stride) {
    int before = rows->count;
    SortOut(clusters, IsRow, [&](const ClusterDefekt& c) {
        SplitRuns(
            c.column, c.column + c.width, [&](int x) { return Byte(buffer, stride, c.row, x) != 0; },
            [&](int x) { Byte(buffer, stride, c.row, x) = 0; },
            [&](int first, int last) { rows->AddZeilenDefekt(c.row, first, last); });
    });
    return rows->count - before;
}

int ClusterAussortierung(ClusterDefektVektor* clusters, DoppelSpaltenDefektVektor* doubleColumns, uint8_t* buffer,
                         int stride) {
    int before = doubleColumns->count;
    // Height 1 is left to the row overload.
    auto isDouble = [](const ClusterDefekt& c) { return c.width == 2 && c.height > 1; };
    SortOut(clusters, isDouble, [&](const ClusterDefekt& c) {
        // A row belongs when either byte is marked; only the left one is cleared.
        SplitRuns(
            c.row, c.row + c.height,
            [&](int r) { return Byte(buffer, stride, r, c.column) || Byte(buffer, stride, r, c.column + 1); },
            [&](int r) { Byte(buffer, stride, r, c.column) = 0; },
            [&](int first, int last) { doubleColumns->AddSpaltenDefekt(c.column, first, last); });
    });
    return doubleColumns->count - before;
}

// ---------------------------------------------------------------- defects inside clusters

int ClusterTrennung(PunktDefektVektor* in, ClusterDefektVektor* clusters, PunktDefektVektor* out) {
    int before = out->count;
    // The count is read beforehand and the entry copied, so that entries appended to `out` are not
    // walked, even if it is the same list as `in`.
    int n = in->count;
    for (int i = 0; i < n; ++i) {
        PunktDefekt p = in->data[static_cast<size_t>(i)];
        for (int k = 0; k < clusters->count; ++k) {
            ClusterDefekt& c = clusters->data[static_cast<size_t>(k)];
            if (p.row < c.row || p.row >= c.row + c.height || p.column < c.column || p.column >= c.column + c.width)
                continue;
            // Image coordinates become mask coordinates by subtracting the cluster's corner: point
            // (12, 7) in a cluster at (10, 5) of width 4 is mask[2 * 4 + 2]. Without a mask, the
            // point is still reported.
            if (c.mask) c.mask[static_cast<size_t>(p.row - c.row) * c.width + (p.column - c.column)] = 1;
            out->AddPunktDefekt(p.row, p.column);
        }
    }
    return out->count - before;
}

int ClusterTrennung(SpaltenDefektVektor* in, ClusterDefektVektor* clusters, SpaltenDefektVektor* out) {
    int before = out->count;
    int n = in->count;
    for (int i = 0; i < n; ++i) {
        SpaltenDefekt s = in->data[static_cast<size_t>(i)];
        for (int k = 0; k < clusters->count; ++k) {
            ClusterDefekt& c = clusters->data[static_cast<size_t>(k)];
            if (s.column < c.column || s.column >= c.column + c.width) continue;
            // Clips the run to the cluster's rows: rows 3..20 against a cluster in rows 10..14
            // give 10..14, and only this part goes to the mask and to `out`. first > last means
            // that they do not meet.
            int first = std::max(s.firstRow, c.row), last = std::min(s.lastRow, c.row + c.height - 1);
            if (first > last) continue;
            if (c.mask)
                for (int r = first; r <= last; ++r)
                    c.mask[static_cast<size_t>(r - c.row) * c.width + (s.column - c.column)] = 1;
            out->AddSpaltenDefekt(s.column, first, last);
        }
    }
    return out->count - before;
}

int ClusterTrennung(ZeilenDefektVektor* in, ClusterDefektVektor* clusters, ZeilenDefektVektor* out) {
    int before = out->count;
    int n = in->count;
    for (int i = 0; i < n; ++i) {
        ZeilenDefekt z = in->data[static_cast<size_t>(i)];
        for (int k = 0; k < clusters->count; ++k) {
            ClusterDefekt& c = clusters->data[static_cast<size_t>(k)];
            if (z.row < c.row || z.row >= c.row + c.height) continue;
            // Same clipping as for column runs, along the columns.
            int first = std::max(z.firstColumn, c.column), last = std::min(z.lastColumn, c.column + c.width - 1);
            if (first > last) continue;
            if (c.mask)
                for (int x = first; x <= last; ++x)
                    c.mask[static_cast<size_t>(z.row - c.row) * c.width + (x - c.column)] = 1;
            out->AddZeilenDefekt(z.row, first, last);
        }
    }
    return out->count - before;
}

// Trims double columns to the area at least b pixels from the edge, judging the column position by
// the left column. With 100 rows and b = 2, a run 0..99 becomes 2..97. Returns how many remain; a
// map owning the vector needs its doubleColumnCount set afterwards.
int RandBegrenzung(DoppelSpaltenDefektVektor* d, int rows, int columns, int b) {
    int i = 0;
    while (i < d->count) {
        DoppelSpaltenDefekt& r = d->data[static_cast<size_t>(i)];
        if (r.column < b || r.column > columns - b - 1 || r.firstRow > rows - b - 1 || r.lastRow < b) {
            // The index stays put, because another entry now occupies this slot.
            d->DelSpaltenDefekt(i);
            continue;
        }
        if (r.firstRow < b) r.firstRow = b;
        if (r.lastRow > rows - b - 1) r.lastRow = rows - b - 1;
        ++i;
    }
    return d->count;
}

// ---------------------------------------------------------------- copying and sorting

int CopyBlemishPixel(CBlemishPixel* source, CBlemishPixel* target) {
    CopyVector(source->points, target->points);
    CopyVector(source->columnDefects, target->columnDefects);
    CopyVector(source->rowDefects, target->rowDefects);
    target->pointCount = target->points->count;
    target->columnDefectCount = target->columnDefects->count;
    target->rowDefectCount = target->rowDefects->count;
    target->rows = source->rows;
    target->columns = source->columns;
    return 1;
}

int CopyBlemishPixel(CBlemishPixel1* source, CBlemishPixel1* target) {
    // The casts select the base overload; without them this function would call itself without
    // end.
    CopyBlemishPixel(static_cast<CBlemishPixel*>(source), static_cast<CBlemishPixel*>(target));
    // With a shared cluster list there is nothing to copy, and the Reset below would empty the
    // source as well.
    if (source->clusters != target->clusters) {
        ClusterDefektVektormS copy(1);
        copy.Create(source->clusters);
        target->clusters->Reset();
        for (int i = 0; i < copy.count; ++i) {
            const ClusterDefektmS& c = copy.data[static_cast<size_t>(i)];
            // The last argument is the row width of the mask being passed, here the cluster's own
            // width.
            target->clusters->AddClusterDefekt(c.row, c.column, c.height, c.width, c.mask, c.width);
        }
    }
    target->clusterCount = target->clusters->count;
    return 1;
}

// Sorts through temporary vectors that are loaded, sorted and written back, with Copy supplying
// the new count. They are given the map's rows and columns as line lengths, so these must be set
// before the call.
int SortiereBlemishPixel(CBlemishPixel* map) {
    PunktDefektVektormS p(1);
    p.Create(map->points, map->columns);
    p.Sort();
    map->pointCount = p.Copy(map->points);
    SpaltenDefektVektormS s(1);
    s.Create(map->columnDefects, map->rows);
    s.Sort();
    map->columnDefectCount = s.Copy(map->columnDefects);
    ZeilenDefektVektormS z(1);
    z.Create(map->rowDefects, map->columns);
    z.Sort();
    map->rowDefectCount = z.Copy(map->rowDefects);
    return 1;
}

int SortiereBlemishPixel(CBlemishPixel1* map) {
    SortiereBlemishPixel(static_cast<CBlemishPixel*>(map));
    ClusterDefektVektormS k(1);
    k.Create(map->clusters);
    k.Sort();
    map->clusterCount = k.Copy(map->clusters);
    return 1;
}

// ---------------------------------------------------------------- set arithmetic

int SummeBlemishPixel(CBlemishPixel* first, CBlemishPixel* second, CBlemishPixel* result) {
    return SetArithmetic(first, second, result, kUnion);
}

int DifferenzBlemishPixel(CBlemishPixel* first, CBlemishPixel* second, CBlemishPixel* result) {
    return SetArithmetic(first, second, result, kDifference);
}

int DurchschnittBlemishPixel(CBlemishPixel* first, CBlemishPixel* second, CBlemishPixel* result) {
    return SetArithmetic(first, second, result, kIntersection);
}

// Makes the basic lists and the clusters free of overlap. A takes the clusters that are really
// points or single runs, S is the map joined with A, and T is whatever part of S lies in a
// remaining cluster, which ClusterTrennung also enters in that cluster's mask. The map then gets S
// without T. A column run 3..20 crossing a cluster in rows 10..14 ends up as 3..9 and 15..20.
int BlemishClusterReinigung(CBlemishPixel1* map) {
    CBlemishPixel A(1000);
    // The size must be set by hand, since the union below gives an empty result for maps of
    // different size. S needs no such step, as it receives its size from the union.
    A.rows = map->rows;
    A.columns = map->columns;
    ClusterAussortierung(map->clusters, A.points);
    ClusterAussortierung(map->clusters, A.columnDefects);
    ClusterAussortierung(map->clusters, A.rowDefects);
    A.pointCount = A.points->count;
    A.columnDefectCount = A.columnDefects->count;
    A.rowDefectCount = A.rowDefects->count;

    CBlemishPixel S(1000);
    SummeBlemishPixel(map, &A, &S);

    CBlemishPixel T(1000);
    T.rows = map->rows;
    T.columns = map->columns;
    // Runs after the sorting out, so only real clusters absorb defects; otherwise a point taken
    // from a 1 x 1 cluster would be swallowed by it again.
    ClusterTrennung(S.points, map->clusters, T.points);
    ClusterTrennung(S.columnDefects, map->clusters, T.columnDefects);
    ClusterTrennung(S.rowDefects, map->clusters, T.rowDefects);
    T.pointCount = T.points->count;
    T.columnDefectCount = T.columnDefects->count;
    T.rowDefectCount = T.rowDefects->count;

    // The difference also emits what only its second operand covers, but T was cut out of S, so
    // just the parts of S outside the clusters remain. Writing into the map replaces its basic
    // lists and leaves its clusters alone.
    DifferenzBlemishPixel(&S, &T, map);
    map->clusterCount = map->clusters->count;
    return 1;
}

// ---------------------------------------------------------------- column-defect accessors

int GetSpaBlemishAnz(int firstColumn, int firstRow, int columnCount, int rowCount, CBlemishPixel2* map) {
    long long lastColumn = static_cast<long long>(firstColumn) + columnCount - 1;
    long long lastRow = static_cast<long long>(firstRow) + rowCount - 1;
    int n = 0;
    for (int i = 0; i < map->columnDefects->count; ++i) {
        const SpaltenDefekt& s = map->columnDefects->data[static_cast<size_t>(i)];
        if (s.column >= firstColumn && s.column <= lastColumn && s.firstRow <= lastRow && s.lastRow >= firstRow) ++n;
    }
    return n;
}

int GetSpaBlemish(int firstColumn, int firstRow, int columnCount, int rowCount, CBlemishPixel2* map,
                  int maximumCount, uint16_t* columnsOut, uint16_t* firstRowsOut, uint16_t* lengthsOut) {
    if (!columnsOut || !firstRowsOut || !lengthsOut) return 0;
    long long lastColumn = static_cast<long long>(firstColumn) + columnCount - 1;
    long long lastRow = static_cast<long long>(firstRow) + rowCount - 1;
    int n = 0;
    // Stops quietly once maximumCount entries are written; a return value equal to it may mean
    // that more exist.
    for (int i = 0; i < map->columnDefects->count && n < maximumCount; ++i) {
        const SpaltenDefekt& s = map->columnDefects->data[static_cast<size_t>(i)];
        if (s.column < firstColumn || s.column > lastColumn || s.firstRow > lastRow || s.lastRow < firstRow) continue;
        // Reports only the part inside the region, in image rather than region coordinates: for
        // region rows 10..19, a run 5..14 yields first row 10 and length 5.
        long long from = std::max(s.firstRow, firstRow);
        long long to = std::min<long long>(s.lastRow, lastRow);
        columnsOut[n] = static_cast<uint16_t>(s.column);
        firstRowsOut[n] = static_cast<uint16_t>(from);
        lengthsOut[n] = static_cast<uint16_t>(to - from + 1);
        ++n;
    }
    return n;
}

// Appends to the existing column defects without emptying them first. If an array is null, nothing
// is added and only the map's count is refreshed. The last row is computed in int, so 60000 +
// 10000 - 1 does not wrap at 16 bits.
int SetSpaBlemish(int n, const uint16_t* columns, const uint16_t* firstRows, const uint16_t* lengths,
                  CBlemishPixel2* map) {
    if (columns && firstRows && lengths)
        for (int i = 0; i < n; ++i)
            map->columnDefects->AddSpaltenDefekt(columns[i], firstRows[i], firstRows[i] + lengths[i] - 1);
    map->columnDefectCount = map->columnDefects->count;
    return map->columnDefectCount;
}

int SetSpaBlemish2(CBlemishPixel2* source, CBlemishPixel2* target) {
    // Taken before the reset: the two maps may share their vectors.
    std::vector<SpaltenDefekt> columns(source->columnDefects->data.begin(),
                                       source->columnDefects->data.begin() + source->columnDefects->count);
    std::vector<DoppelSpaltenDefekt> doubles(source->doubleColumns->data.begin(),
                                             source->doubleColumns->data.begin() + source->doubleColumns->count);
    target->Reset();
    for (const SpaltenDefekt& s : columns) target->columnDefects->AddSpaltenDefekt(s.column, s.firstRow, s.lastRow);
    // A double column is split into two single ones: column 7 with rows 2..9 becomes columns 7 and
    // 8 with the same rows.
    for (const DoppelSpaltenDefekt& d : doubles) {
        target->columnDefects->AddSpaltenDefekt(d.column, d.firstRow, d.lastRow);
        target->columnDefects->AddSpaltenDefekt(d.column + 1, d.firstRow, d.lastRow);
    }
    target->columnDefectCount = target->columnDefects->count;
    return target->columnDefectCount;
}
