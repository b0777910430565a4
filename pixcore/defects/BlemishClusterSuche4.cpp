/*
 * Sorts marks into points, row defects, column defects, double columns and clusters by looking at
 * which neighbours of a mark are marked too. Suchen and Erzeugen both go through Lauf, which fills
 * the mark buffer and then calls Sortierung. There the bytes carry the state from phase to phase:
 * direction flags are added to a mark, a phase that takes it adds 128, and the closing cluster
 * phase clears those bytes and gathers the rest. The order of the phases therefore matters.
 */
#include "defects/BlemishClusterSuche4.h"

#include "pixcore/Ablauf.h"
#include "pixcore/BlemishPixel.h"

#include <cstdio>

namespace {

// A mark of 1 plus the isolation flags 2 (row), 4 (column), 8 and 16 (diagonals): 31 is isolated
// in all four directions, 29 lacks the row flag, 27 the column flag. The halves 33 and 65 lie
// above 31 and cannot be mistaken for flag sums; with 128 added, each value still fits a byte.
enum : uint8_t {
    kPoint = 31,
    kRowPart = 29,
    kColumnPart = 27,
    kLeftHalf = 33,
    kRightHalf = 65,
    kClassified = 128,
};

} // namespace

int BlemishMarginLength(int correlationLength) {
    // A length from a file or buffer sizes the margin: at least one byte,
    // so the neighbour tests of the double-column phase stay inside, and at
    // most what the word buffer can carry.
    if (correlationLength < 1) return 1;
    if (correlationLength > kBlemishMaxKorrelationslaenge) return kBlemishMaxKorrelationslaenge;
    return correlationLength;
}

BlemishClusterSuche4::BlemishClusterSuche4(AblaufUeberwachung* m)
    : BlemishClusterSuche3(m), paddedRows(0), paddedColumns(0), paddedRows2(0), paddedColumns2(0),
      directionCountStep(10000), pointRowCountStep(10000), columnCountStep(10000), clusterSortCountStep(10000) {
    krlBase = 8;
    SetClusterKrlLen();
}

BlemishClusterSuche4::~BlemishClusterSuche4() = default;

// TakeImageAndMap has to run first, because it rejects a null map and sets rows and columns. An
// image of 100 x 200 with K = 8 needs 116 x 216 bytes; the origin shifts pixel 0,0 inside the
// margin, so small negative offsets stay in the buffer.
int BlemishClusterSuche4::ParameterInitUndCheck() {
    TakeImageAndMap();
    krlBase = BlemishMarginLength(map->correlationLength);
    SetClusterKrlLen();
    regionDistance = krlBase;
    paddedRows = rows + 2 * krlBase;
    paddedColumns = columns + 2 * krlBase;
    paddedRows2 = 2 * paddedRows;
    paddedColumns2 = 2 * paddedColumns;
    originRow = krlBase + borderRows;
    originColumn = krlBase + borderColumns;
    AllocateMarks(paddedRows, paddedColumns);
    return 1;
}

int BlemishClusterSuche4::InitPointer() { return BlemishClusterSuche3::InitPointer(); }
int BlemishClusterSuche4::InitPointerMM() { return InitPointer(); }
int BlemishClusterSuche4::InitPointerMM1() { return InitPointer(); }

// Bytes from 128 up were taken or bridged by an earlier phase and are cleared; what remains,
// unpaired halves included, joins a region.
int BlemishClusterSuche4::BlemishClusterung(int row, int column) {
    uint8_t& b = ByteAt(row, column);
    if (b >= kClassified) b = 0;
    else if (b) ClusterPixel(row, column);
    return 1;
}

int BlemishClusterSuche4::ClusterungBereichAussortierung(int row) {
    return CloseRegionsAbove(row - regionDistance, clusters);
}

int BlemishClusterSuche4::BlemishBereichsvergleich(CBereich* region, int row, int column, int distance) {
    return Near(region, row, column, distance);
}

// The direction step and the column step each serve two passes, hence the factor 2: 2000000 pixels
// with all steps at 10000 give 200 + 2 * (200 + 200) + 200 + 200 = 1400.
int BlemishClusterSuche4::GetMaxSendCount(int r, int c) {
    long long n = static_cast<long long>(r) * c;
    auto part = [n](int step) { return n / (step > 0 ? step : 1); };
    return static_cast<int>(part(markCountStep) + 2 * (part(columnCountStep) + part(directionCountStep)) +
                            part(pointRowCountStep) + part(clusterSortCountStep));
}

// Looks at distances 1 to length - 1 on both sides, 1 to 7 for length 8, which the margin covers.
// Length 1 tests nothing and returns 0, so with that correlation length every mark ends up as 31,
// a point.
int BlemishClusterSuche4::RtgTest(uint8_t* p, int step, int length) {
    for (int k = 1; k < length; ++k)
        if (p[-static_cast<std::ptrdiff_t>(k) * step] || p[static_cast<std::ptrdiff_t>(k) * step]) return 1;
    return 0;
}

// Looks one way only: 2 for a mark at distance 2 or more, 1 when just the direct neighbour is
// marked, 0 for none. The far test comes first because a far mark outweighs a near one.
int BlemishClusterSuche4::RtgTest1(uint8_t* p, int step, int length) {
    for (int k = 2; k < length; ++k)
        if (p[static_cast<std::ptrdiff_t>(k) * step]) return 2;
    if (length > 1 && p[step]) return 1;
    return 0;
}

// Expects the byte to be 1, so that the sum stays within 31. Flags leave a nonzero byte nonzero,
// so rewriting in place does not change what later marks see as neighbours.
int BlemishClusterSuche4::BlemishMarkierungRtgAll(uint8_t* p) {
    int S = markStride;
    int add = 0;
    if (!RtgTest(p, 1, krlHorizontal)) add += 2;
    if (!RtgTest(p, S, krlVertical)) add += 4;
    if (!RtgTest(p, S - 1, krlDiagonalDownLeft)) add += 8;
    if (!RtgTest(p, S + 1, krlDiagonalDownRight)) add += 16;
    *p = static_cast<uint8_t>(*p + add);
    return 1;
}

// Joining the results with | leaves a side at 1 only if direct neighbours are all it has, since a
// 2 would make it 2 or 3. For a stripe in columns 5 and 6, column 5 has left 0 and right 1 and
// becomes 33, column 6 becomes 65. The column direction is not tested because a double column runs
// along it; a mark that fits neither case keeps its value.
int BlemishClusterSuche4::BlemishMarkierungRtgHalb(uint8_t* p) {
    int S = markStride;
    int a = RtgTest1(p, -1, krlHorizontal) | RtgTest1(p, S - 1, krlDiagonalDownLeft) |
            RtgTest1(p, -S - 1, krlDiagonalDownRight);
    int d = RtgTest1(p, 1, krlHorizontal) | RtgTest1(p, 1 - S, krlDiagonalDownLeft) |
            RtgTest1(p, S + 1, krlDiagonalDownRight);
    if (a == 0 && d == 1) *p = kLeftHalf;
    else if (a == 1 && d == 0) *p = kRightHalf;
    return 1;
}

void BlemishClusterSuche4::AddTimeEntry(const char* label) {
    char text[128];
    int rest = monitor ? monitor->pixelRest : 0;
    int count = monitor ? monitor->count : 0;
    std::snprintf(text, sizeof text, "%s : %d %d %d %d", label, rows, columns, rest, count);
    timeTable->AddEintrag(timeTableId++, text);
}

// A row run ends at the first other byte, without bridging: 29 29 0 29 from column 4 on gives the
// row defects 4 to 5 and 7 to 7.
void BlemishClusterSuche4::SortPointsAndRows() {
    for (int r = 0; r < rows; ++r) {
        int c = 0;
        while (c < columns) {
            uint8_t& b = ByteAt(r, c);
            if (b == kPoint) {
                points->AddPunktDefekt(r, c);
                b = static_cast<uint8_t>(b + kClassified);
                ++c;
            } else if (b == kRowPart) {
                int first = c;
                while (c < columns && ByteAt(r, c) == kRowPart) {
                    ByteAt(r, c) = static_cast<uint8_t>(kRowPart + kClassified);
                    ++c;
                }
                rowDefects->AddZeilenDefekt(r, first, c - 1);
            } else {
                ++c;
            }
        }
        Count(columns);
    }
}

// A single unmarked pixel between two column parts is bridged; it is marked
// 128 while the walk passes it.
void BlemishClusterSuche4::SortColumns() {
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            if (ByteAt(r, c) != kColumnPart) continue;
            int y = r, last = r;
            bool lastBridged = false;
            for (;;) {
                uint8_t& b = ByteAt(y, c);
                lastBridged = b == 0;
                b = static_cast<uint8_t>(b + kClassified);
                last = y;
                ++y;
                if (y >= rows) break;
                // If rows 4 to 9 are column parts except for an empty row 7, one defect from 4 to
                // 9 results and row 7 becomes 128; two empty rows in succession end the run.
                uint8_t next = ByteAt(y, c);
                // The byte below the last row is the zero margin.
                if (next == kColumnPart || (next == 0 && ByteAt(y + 1, c) == kColumnPart)) continue;
                break;
            }
            if (lastBridged) {
                ByteAt(last, c) = 0;
                --last;
            }
            columnDefects->AddSpaltenDefekt(c, r, last);
        }
        Count(rows);
    }
}

void BlemishClusterSuche4::SortDoubleColumns() {
    // One marked half is enough if the other is its counterpart or empty, so a gap in one of the
    // two columns does not split the defect.
    auto belongs = [this](int r, int left) {
        uint8_t l = ByteAt(r, left), rt = ByteAt(r, left + 1);
        return (l == kLeftHalf || l == 0) && (rt == kRightHalf || rt == 0) && !(l == 0 && rt == 0);
    };
    auto take = [this](int r, int left) {
        ByteAt(r, left) = static_cast<uint8_t>(ByteAt(r, left) + kClassified);
        ByteAt(r, left + 1) = static_cast<uint8_t>(ByteAt(r, left + 1) + kClassified);
    };
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            uint8_t b = ByteAt(r, c);
            if (b == kLeftHalf && (ByteAt(r, c + 1) == 0 || ByteAt(r, c + 1) == kRightHalf)) {
                take(r, c);
                // The left column's scan passes over rows where only the right half is marked, so
                // the walk goes up as well: with 65 alone in row 4 and both halves in rows 5 and
                // 6, it starts at 5 and the defect becomes 4 to 6.
                int first = r;
                // Up to, not into, the buffer's first row.
                while (first - 1 + originRow > 0 && belongs(first - 1, c)) take(--first, c);
                int last = r;
                while (last + 1 < rows && belongs(last + 1, c)) take(++last, c);
                doubleColumns->AddSpaltenDefekt(c, first, last);
            } else if (b == kRightHalf && (ByteAt(r, c - 1) == 0 || ByteAt(r, c - 1) == kLeftHalf)) {
                take(r, c - 1);
                // Downward only, since this scan has already visited the rows above in the same
                // column.
                int last = r;
                while (last + 1 < rows && belongs(last + 1, c - 1)) take(++last, c - 1);
                doubleColumns->AddSpaltenDefekt(c - 1, r, last);
            }
        }
        Count(rows);
    }
}

void BlemishClusterSuche4::SortClusters() {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) BlemishClusterung(r, c);
        ClusterungBereichAussortierung(r);
        Count(columns);
    }
    CloseAllRegions(clusters);
}

int BlemishClusterSuche4::Sortierung() {
    CountStep(directionCountStep);
    // The flags of the whole image have to be complete before sorting starts, because a run looks
    // ahead to bytes that must already hold their final sums.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            uint8_t* p = &ByteAt(r, c);
            if (*p) BlemishMarkierungRtgAll(p);
        }
        Count(columns);
    }
    AddTimeEntry("BlemishMarkierungRtgAll");

    CountStep(pointRowCountStep);
    SortPointsAndRows();
    AddTimeEntry("Punkt-Zeilen-Sort");

    CountStep(columnCountStep);
    SortColumns();
    AddTimeEntry("Spalten-Sort");

    CountStep(directionCountStep);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            uint8_t* p = &ByteAt(r, c);
            uint8_t v = *p;
            // Marks already taken as points, rows or columns are left alone; a half value would
            // drop their 128 and offer them to the later phases again.
            if (v != 0 && v != kColumnPart + kClassified && v != kRowPart + kClassified &&
                v != kPoint + kClassified)
                BlemishMarkierungRtgHalb(p);
        }
        Count(columns);
    }
    AddTimeEntry("BlemishMarkierungRtgHalb");

    CountStep(columnCountStep);
    SortDoubleColumns();
    AddTimeEntry("Doppelspalten-Sort");

    CountStep(clusterSortCountStep);
    SortClusters();
    AddTimeEntry("Cluster-Sort");

    SetMapCounts();
    return 1;
}

// Search and rebuild differ only in how the marks come about: classified
// from the image, or taken over from a mark image.
int BlemishClusterSuche4::Lauf(CI2Matrix* img, CBlemishPixel2* target, bool fromMarkImage) {
    Begin(img, target);
    // Copies of the object share this table, so the reset affects them too.
    timeTable->Reset();
    timeTableId = 0;
    Guarded([&] {
        ParameterInitUndCheck();
        AddTimeEntry("ParameterInitUndCheck");
        CountStep(markCountStep);
        if (fromMarkImage) {
            CopyMarks(true);
            AddTimeEntry("Markierung");
        } else {
            InitPointer();
            MarkRows(true);
            AddTimeEntry("BlemishMarkierung");
        }
        Sortierung();
        ParameterExit();
    });
    return 1;
}

int BlemishClusterSuche4::Suchen(CI2Matrix* img, CBlemishPixel2* target) { return Lauf(img, target, false); }

int BlemishClusterSuche4::Erzeugen(CI2Matrix* markImage, CBlemishPixel2* target) {
    return Lauf(markImage, target, true);
}
