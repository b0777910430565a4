/*
 * Searches a whole image, without a border, for defects: MarkRows marks deviating pixels, then
 * ClusterRows gathers the marks into regions and sorts the resulting clusters into the map's
 * lists. Erzeugen takes its marks from a mark image instead, and SwlHistgramm reuses the forward
 * pass to count ratios without marks or map. Begin has to precede Guarded, which cleans up when a
 * step throws an int or an allocation fails; inside it ParameterInitUndCheck comes first, since it
 * takes the lists and allocates the buffer that the later steps use.
 */
#include "defects/BlemishClusterSuche3.h"

#include "core/Numerik.h"
#include "pixcore/Ablauf.h"
#include "defects/BlemishOperationen.h"
#include "pixcore/BlemishPixel.h"

#include <new>

BlemishClusterSuche3::BlemishClusterSuche3(AblaufUeberwachung* m)
    : krlBase(8), krlHorizontal(8), krlVertical(8), krlDiagonalDownLeft(8), krlDiagonalDownRight(8),
      timeTable(nullptr), timeTableId(0), monitor(m), markCountStep(10000), clusterCountStep(10000), map(nullptr),
      histogramBins(0), binValues(nullptr), binCounts(nullptr), points(nullptr), columnDefects(nullptr),
      rowDefects(nullptr), clusters(nullptr), doubleColumns(nullptr), timeTableOwner_(std::make_shared<CTimeTable>()) {
    // timeTable is declared ahead of its owner and so initialised before it, which is why it gets
    // its address only here. Copies take over both pointers, and the shared owner keeps the
    // address valid.
    timeTable = timeTableOwner_.get();
}

BlemishClusterSuche3::~BlemishClusterSuche3() = default;

// An int is rethrown unchanged and a failed allocation becomes 2, so both reach the caller as an
// int code.
void BlemishClusterSuche3::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (int) {
        ParameterExit();
        SetMapCounts();
        throw;
    } catch (const std::bad_alloc&) {
        ParameterExit();
        SetMapCounts();
        throw 2;
    }
}

void BlemishClusterSuche3::Count(int pixels) {
    if (monitor) monitor->UpdatePixelCounter(pixels);
}

void BlemishClusterSuche3::CountStep(int pixelsPerCount) {
    if (monitor) monitor->SetSendCountIntervall(pixelsPerCount);
}

void BlemishClusterSuche3::SetMapCounts() {
    // After TakeImageAndMap has thrown 8, points is still null from Begin and there is nothing to
    // count.
    if (!map || !points) return;
    map->pointCount = points->count;
    map->columnDefectCount = columnDefects->count;
    map->rowDefectCount = rowDefects->count;
    map->clusterCount = clusters->count;
    map->doubleColumnCount = doubleColumns->count;
}

int BlemishClusterSuche3::ParameterInitUndCheck() {
    TakeImageAndMap();
    regionDistance = 8;
    krlBase = 8;
    originRow = originColumn = 0;
    AllocateMarks(rows, columns);
    return 1;
}

// The check comes before any access to the map. The map is reset here, before
// ParameterInitUndCheck asks for the buffer, so a run that ends with 2 leaves it already reset.
void BlemishClusterSuche3::TakeImageAndMap() {
    if (!image || !map || (!image->data && image->rows > 0 && image->columns > 0)) throw 8;
    TakeWholeImage();
    openRegions = 0;
    points = map->points;
    columnDefects = map->columnDefects;
    rowDefects = map->rowDefects;
    clusters = map->clusters;
    doubleColumns = map->doubleColumns;
    map->Reset();
    map->rows = rows;
    map->columns = columns;
}

int BlemishClusterSuche3::ParameterInitUndCheckSwlHist() {
    TakeWholeImage();
    for (int i = 0; i < histogramBins; ++i) {
        binValues[i] = i;
        binCounts[i] = 0;
    }
    return 1;
}

int BlemishClusterSuche3::ParameterExit() {
    FreeMarks();
    return 0;
}

void BlemishClusterSuche3::SelectPassRow(int r) {
    currentRow = r;
    pixRow = image->data + static_cast<std::ptrdiff_t>(r) * image->columns;
    byteRow = markBuffer ? &ByteAt(r, 0) : nullptr;
    passFirst = 0;
    passEnd = columns;
    // No border: a pair step must not leave the row, whatever its length.
    lowLimit = 0;
    highLimit = columns;
}

int BlemishClusterSuche3::InitPointer() {
    if (rows > 0) SelectPassRow(0);
    cursor = 0;
    return 1;
}

int BlemishClusterSuche3::InitMittelwerte() { return InitMeans(10, true); }
int BlemishClusterSuche3::InitMittelwerteInvers() { return InitMeans(10, false); }

int BlemishClusterSuche3::BlemishMarkierung() {
    MarkStep(cursor, true);
    if (cursor + 1 < highLimit) MarkStep(cursor + 1, false);
    cursor += 2;
    return 1;
}

int BlemishClusterSuche3::BlemishMarkierungInvers() {
    MarkStep(cursor, true);
    if (cursor - 1 >= lowLimit) MarkStep(cursor - 1, false);
    cursor -= 2;
    return 1;
}

namespace {

// Bin 1000 stands for a pixel equal to its mean: pixel 1100 against mean 1000 gives 1000 * (1 +
// 0.1), bin 1100. Ratios beyond the last bin are counted in bin n - 1. A zero mean is replaced by
// 0.001 to avoid a division by zero, so pixel 5 then yields 5001000 before the clamp.
void HistogramPixel(double p, double& mean, double updateAbove, double updateBelow, int n, int* counts,
                    bool& update) {
    double d = p - mean;
    double m = mean == 0.0 ? 0.001 : mean;
    double v = 1000.0 * (1.0 + d / m);
    ++counts[pixcore::TruncClamp(v, 0, n - 1)];
    update = d > -updateBelow && d < updateAbove;
}

} // namespace

// Only pixels inside the update limits move the mean, so an outlier is counted but does not shift
// it. With weight 0.9, mean 1000 and pixel 1010 the mean becomes 101 + 900 = 1001, and the
// thresholds are renewed to match.
int BlemishClusterSuche3::BlemishSwlHistogramm() {
    bool update = false;
    HistogramPixel(pixRow[cursor], meanA, updateAboveA, updateBelowA, histogramBins, binCounts, update);
    if (update) {
        meanA = pixRow[cursor] * (1.0 - weight) + meanA * weight;
        UpdateThresholdsA();
    }
    if (cursor + 1 < highLimit) {
        HistogramPixel(pixRow[cursor + 1], meanB, updateAboveB, updateBelowB, histogramBins, binCounts, update);
        if (update) {
            meanB = pixRow[cursor + 1] * (1.0 - weight) + meanB * weight;
            UpdateThresholdsB();
        }
    }
    cursor += 2;
    return 1;
}

int BlemishClusterSuche3::BlemishClusterung(int row, int column) {
    if (ByteAt(row, column)) ClusterPixel(row, column);
    return 1;
}

// At row 20 with distance 8 the limit is 13, so a region ending in row 12 is closed.
int BlemishClusterSuche3::ClusterungBereichAussortierung(int row) {
    // Regions whose last row lies the region distance or more above.
    return CloseRegionsAbove(row - regionDistance + 1, clusters);
}

int BlemishClusterSuche3::ClusterungBereichReinigung(int index) { return RemoveRegion(index); }

int BlemishClusterSuche3::BlemishBereichsvergleich(CBereich* region, int row, int column, int distance) {
    return Near(region, row, column, distance);
}

int BlemishClusterSuche3::SetClusterKrlLen() {
    krlHorizontal = krlVertical = krlDiagonalDownLeft = krlDiagonalDownRight = krlBase;
    return 1;
}

int BlemishClusterSuche3::SetSpaltenKrlLen() { return SetClusterKrlLen(); }

int BlemishClusterSuche3::SetParameter(int*, double* values) {
    SetFactors(values);
    return 1;
}

int BlemishClusterSuche3::GetParameter(int*, double* values) {
    GetFactors(values);
    return 1;
}

// Marking and clustering each report a pixel once, so one quotient per sweep is added: 1000 x 2000
// pixels with both steps at 10000 give 200 + 200 = 400. A step of zero or less counts as 1, and
// the product is formed as long long so that it does not overflow an int.
int BlemishClusterSuche3::GetMaxSendCount(int r, int c) {
    long long n = static_cast<long long>(r) * c;
    long long total = n / (markCountStep > 0 ? markCountStep : 1) + n / (clusterCountStep > 0 ? clusterCountStep : 1);
    return static_cast<int>(total);
}

void BlemishClusterSuche3::MarkRows(bool withMonitor) {
    for (int r = 0; r < rows; ++r) {
        SelectPassRow(r);
        int forward = InitMittelwerte();
        while (cursor < passEnd) BlemishMarkierung();
        int backward = InitMittelwerteInvers();
        // The backward pass must reach the pixels the forward one skipped. With 30 columns, 14
        // skipped in front and 17 at the back, the passes would cover 14 to 29 and 0 to 12; column
        // 13 would stay untested, so the run ends with 6.
        if (static_cast<long long>(forward) + backward > columns) throw 6;
        while (cursor >= passFirst) BlemishMarkierungInvers();
        if (withMonitor) Count(columns);
    }
}

void BlemishClusterSuche3::ClusterRows(bool withMonitor) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) BlemishClusterung(r, c);
        ClusterungBereichAussortierung(r);
        ClusterAussortierung(clusters, points, markBuffer, columns);
        ClusterAussortierung(clusters, columnDefects, markBuffer, columns);
        ClusterAussortierung(clusters, rowDefects, markBuffer, columns);
        ClusterAussortierung(clusters, doubleColumns, markBuffer, columns);
        if (withMonitor) Count(columns);
    }
    // Regions still open after the last row are closed here, and their clusters need one more
    // round of sorting.
    CloseAllRegions(clusters);
    ClusterAussortierung(clusters, points, markBuffer, columns);
    ClusterAussortierung(clusters, columnDefects, markBuffer, columns);
    ClusterAussortierung(clusters, rowDefects, markBuffer, columns);
    ClusterAussortierung(clusters, doubleColumns, markBuffer, columns);
}

void BlemishClusterSuche3::Begin(CI2Matrix* img, CBlemishPixel2* target) {
    image = img;
    map = target;
    points = nullptr;  // no counts to set until the map's vectors are taken
}

void BlemishClusterSuche3::CopyMarks(bool withMonitor) {
    for (int r = 0; r < rows; ++r) {
        const uint16_t* src = image->data + static_cast<std::ptrdiff_t>(r) * columns;
        // Reduces any nonzero pixel to 1, the value on which the direction flags of
        // BlemishClusterSuche4 build.
        for (int c = 0; c < columns; ++c) ByteAt(r, c) = src[c] ? 1 : 0;
        if (withMonitor) Count(columns);
    }
}

int BlemishClusterSuche3::Suchen(CI2Matrix* img, CBlemishPixel2* target) {
    Begin(img, target);
    Guarded([&] {
        ParameterInitUndCheck();
        CountStep(markCountStep);
        InitPointer();
        MarkRows(true);
        CountStep(clusterCountStep);
        InitPointer();
        ClusterRows(true);
        SetMapCounts();
        ParameterExit();
    });
    return 1;
}

int BlemishClusterSuche3::Erzeugen(CI2Matrix* markImage, CBlemishPixel2* target) {
    Begin(markImage, target);
    Guarded([&] {
        ParameterInitUndCheck();
        InitPointer();
        CopyMarks(false);
        ClusterRows(false);
        SetMapCounts();
        ParameterExit();
    });
    return 1;
}

int BlemishClusterSuche3::SwlHistgramm(CI2Matrix* img, int n, int* values, int* counts) {
    image = img;
    histogramBins = n;
    binValues = values;
    binCounts = counts;
    // Missing input also returns 1 and leaves both arrays untouched.
    if (!image || !image->data || n <= 0 || !values || !counts) return 1;
    ParameterInitUndCheckSwlHist();
    for (int r = 0; r < rows; ++r) {
        SelectPassRow(r);
        // Only the forward pass runs, so the pixels skipped at the start of the row are not
        // counted.
        InitMittelwerte();
        while (cursor < passEnd) BlemishSwlHistogramm();
    }
    return 1;
}
