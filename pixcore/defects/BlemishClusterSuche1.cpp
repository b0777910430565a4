/*
 * Searches an image for defect clusters in two sweeps over the area inside a 3-pixel border. The
 * first runs each work row forward and then backward and marks deviating pixels; the second
 * gathers the marks into regions, closes the ones left behind and offers the resulting clusters to
 * the point, column and row lists. The steps share the cursor, the row limits and the mark buffer,
 * so ParameterInitUndCheck has to come first and a row's means before its pair steps.
 */
#include "defects/BlemishClusterSuche1.h"

#include "defects/BlemishOperationen.h"
#include "pixcore/BlemishPixel.h"

#include <new>

BlemishClusterSuche1::BlemishClusterSuche1()
    : map(nullptr), points(nullptr), columnDefects(nullptr), rowDefects(nullptr), clusters(nullptr) {
    borderRows = 3;
    borderColumns = 3;
}

BlemishClusterSuche1::~BlemishClusterSuche1() = default;

// Throws 8 before the map is touched; an image without data passes if it has no rows or no
// columns. 10 rows give workRows 4, that is rows 3 to 6, while 6 or fewer leave the loops in
// Suchen nothing to do.
int BlemishClusterSuche1::ParameterInitUndCheck() {
    if (!image || !map || (!image->data && image->rows > 0 && image->columns > 0)) throw 8;
    rows = image->rows;
    columns = image->columns;
    rows2 = 2 * rows;
    columns2 = 2 * columns;
    borderRows = 3;
    borderColumns = 3;
    workRows = rows - 2 * borderRows;
    workColumns = columns - 2 * borderColumns;
    originRow = originColumn = 0;
    // The buffer first: when it cannot be had the map keeps its lists.
    AllocateMarks(rows, columns);
    points = map->points;
    columnDefects = map->columnDefects;
    rowDefects = map->rowDefects;
    clusters = map->clusters;
    clusters->Reset();
    map->clusterCount = 0;
    map->rows = rows;
    map->columns = columns;
    regionDistance = 8;
    openRegions = 0;
    return 1;
}

// With 11 columns the pass spans columns 3 to 7; a forward pair at 7 also tests 8, and a backward
// pair at 3 also tests 2.
void BlemishClusterSuche1::SelectWorkRow(int r) {
    SelectRow(r);
    passFirst = borderColumns;
    passEnd = borderColumns + workColumns;
    // The last pair of a pass may reach into the border, never outside the row.
    lowLimit = 0;
    highLimit = columns;
}

int BlemishClusterSuche1::InitPointer() {
    if (workRows > 0) SelectWorkRow(borderRows);
    cursor = borderColumns;
    return 1;
}

int BlemishClusterSuche1::InitMittelwerte() {
    InitMeans(10, true);
    return 1;
}

int BlemishClusterSuche1::InitMittelwerteInvers() {
    InitMeans(10, false);
    return 1;
}

// Steps by two columns, so the cursor pixel keeps to one Bayer phase and its neighbour to the
// other.
int BlemishClusterSuche1::BlemishMarkierung() {
    MarkStep(cursor, true);
    if (cursor + 1 < highLimit) MarkStep(cursor + 1, false);
    cursor += 2;
    return 1;
}

int BlemishClusterSuche1::BlemishMarkierungInvers() {
    MarkStep(cursor, true);
    if (cursor - 1 >= lowLimit) MarkStep(cursor - 1, false);
    cursor -= 2;
    return 1;
}

int BlemishClusterSuche1::BlemishClusterung(int row, int column) {
    if (ByteAt(row, column)) ClusterPixel(row, column);
    return 1;
}

// At row 20 the limit is 12, one less than BlemishClusterSuche3 passes for the same distance.
int BlemishClusterSuche1::ClusterungBereichAussortierung(int row) {
    return CloseRegionsAbove(row - regionDistance, clusters);
}

int BlemishClusterSuche1::ClusterungBereichReinigung(int index) { return RemoveRegion(index); }

int BlemishClusterSuche1::BlemishBereichsvergleich(CBereich* region, int row, int column, int distance) {
    return Near(region, row, column, distance);
}

int BlemishClusterSuche1::SetParameter(int*, double* values) {
    SetFactors(values);
    return 1;
}

int BlemishClusterSuche1::GetParameter(int*, double* values) {
    GetFactors(values);
    return 1;
}

void BlemishClusterSuche1::SetMapCounts() {
    map->pointCount = points->count;
    map->columnDefectCount = columnDefects->count;
    map->rowDefectCount = rowDefects->count;
    map->clusterCount = clusters->count;
}

int BlemishClusterSuche1::Suchen(CI2Matrix* img, CBlemishPixel1* target) {
    image = img;
    map = target;
    // Stays null until the map's lists are taken, which tells the handlers below whether there are
    // counts to set; after code 8 the map itself may be null.
    points = nullptr;
    try {
        ParameterInitUndCheck();
        InitPointer();
        for (int r = borderRows; r < borderRows + workRows; ++r) {
            SelectWorkRow(r);
            InitMittelwerte();
            while (cursor < passEnd) BlemishMarkierung();
            InitMittelwerteInvers();
            while (cursor >= passFirst) BlemishMarkierungInvers();
        }
        InitPointer();
        for (int r = borderRows; r < borderRows + workRows; ++r) {
            for (int c = borderColumns; c < borderColumns + workColumns; ++c) BlemishClusterung(r, c);
            ClusterungBereichAussortierung(r);
            ClusterAussortierung(clusters, points, markBuffer, columns);
            ClusterAussortierung(clusters, columnDefects, markBuffer, columns);
            ClusterAussortierung(clusters, rowDefects, markBuffer, columns);
        }
        CloseAllRegions(clusters);
        // Clusters from the regions closed just now have not been sorted yet, and sorting still
        // takes the mark buffer, so FreeMarks has to wait.
        ClusterAussortierung(clusters, points, markBuffer, columns);
        ClusterAussortierung(clusters, columnDefects, markBuffer, columns);
        ClusterAussortierung(clusters, rowDefects, markBuffer, columns);
    } catch (int code) {
        FreeMarks();
        if (points) SetMapCounts();
        return code;
    } catch (const std::bad_alloc&) {
        FreeMarks();
        if (points) SetMapCounts();
        return 2;
    }
    SetMapCounts();
    FreeMarks();
    return 1;
}
